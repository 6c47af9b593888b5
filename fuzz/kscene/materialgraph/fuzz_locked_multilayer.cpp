// Feeds bytes to the tracer's reader of locked multi-layer films, as a scene
// hands it a film's "data": hexadecimal to decipher with the configured key,
// then the deciphered text read as a stack. An odd first byte makes the rest
// a plain specification locked here first, which must decipher to itself.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "kscene/materialgraph/core/multilayer/cipher/specificationcipher.h"
#include "kscene/materialgraph/core/multilayer/cipher/specificationkey.h"
#include "kscene/materialgraph/core/multilayer/specification/tracermultilayerreader.h"
#include "vyrrender/core/vyrrender.h"
#include "vyrrender/render/vyrspectralsurface.h"

namespace {

void quiet(vyrMessageLevel, const char *, void *) {}

// A key for this run only; the seeds in the corpus are locked with it.
const char kKey[] = "FuzzKey0123456789abcdefghijklmno";

const vyrMultilayer_reader *reader()
{
    static const vyrMultilayer_reader *installed = [] {
        vyr_set_message_sink(quiet, nullptr);
        setenv(vyr::kSpecificationKeyVariable, kKey, 1);
        vyr::installTracerMultiLayerReader();
        return vyr_multilayer_reader();
    }();
    return installed;
}

void readStack(const vyrMultilayer_reader &films, const std::string &text)
{
    if (const vyr::LayerStackPtr stack = films.stack(text, true)) {
        if (stack->base.empty())
            std::abort();
        stack->reverseResponse(550.0, 0.8, 1.0);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const vyrMultilayer_reader *films = reader();
    if (!films || size == 0)
        return 0;
    std::string rest(reinterpret_cast<const char *>(data) + 1, size - 1);
    std::string specification;
    if (data[0] & 1) {
        std::string hex;
        if (vyr::encryptToHex(rest, kKey, hex) != 0)
            return 0;
        if (films->decipher(hex, specification) != vyrMultilayer_reader::Unlock::Read)
            std::abort();
        while (!rest.empty() && rest.back() == '\0')
            rest.pop_back();
        if (specification != rest)
            std::abort();
    } else if (films->decipher(rest, specification) != vyrMultilayer_reader::Unlock::Read) {
        return 0;
    }
    readStack(*films, specification);
    return 0;
}
