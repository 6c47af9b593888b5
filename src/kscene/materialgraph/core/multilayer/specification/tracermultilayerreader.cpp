/*
 * Connects the render library to the specification parser and the cipher through one reader
 * object: decipher turns locked data into text, and stack turns text into layers.
 */
#include "kscene/materialgraph/core/multilayer/specification/tracermultilayerreader.h"

#include <algorithm>
#include <string>

#include <nlohmann/json.hpp>

#include "kscene/materialgraph/core/multilayer/cipher/specificationcipher.h"
#include "kscene/materialgraph/core/multilayer/cipher/specificationkey.h"
#include "kscene/materialgraph/core/multilayer/specification/layerstackbuilder.h"
#include "vyrrender/render/vyrspectralsurface.h"

namespace vyr {

namespace {

class TracerMultiLayerReader final : public vyrMultilayer_reader {
public:
    LayerStackPtr stack(const std::string &specification, bool locked) const override
    {
        // The parser's message would quote the text: a locked one that is
        // not JSON (a wrong key) is refused without one.
        if (locked && nlohmann::json::parse(specification, nullptr, false).is_discarded())
            return nullptr;
        return buildLayerStack(specification);
    }

    Unlock decipher(const std::string &data, std::string &specification) const override
    {
        // A missing key is told apart from a failed decryption, so the caller can distinguish the
        // two. The outcome is held in read so that the key is overwritten before either result is
        // returned.
        std::string key = specificationKey();
        if (key.empty())
            return Unlock::NoKey;
        const bool read = decryptFromHex(data, key, specification) == 0;
        std::fill(key.begin(), key.end(), '\0');
        return read ? Unlock::Read : Unlock::Failed;
    }
};

} // namespace

void installTracerMultiLayerReader()
{
    // The library is given a bare pointer, so the reader has static storage; repeated calls pass
    // the same address.
    static const TracerMultiLayerReader reader;
    vyr_set_multilayer_reader(&reader);
}

} // namespace vyr
