// Feeds bytes to the studio readers as a studio chunk would come from a
// scene file: a "studio" or a "studio_hierarchy" document. What reads must
// write, read back and write the same bytes again.
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "kscene/bop/boptreebuild.h"
#include "kscene/studios/studio.h"
#include "kscene/studios/studiohierarchy.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::istringstream in(std::string(reinterpret_cast<const char *>(data), size));
    const std::unique_ptr<bop::Object> root = bop::parse(in);
    if (!root)
        return 0;
    studios::Studio studio(1);
    if (studio.read(*root, nullptr)) {
        std::ostringstream first;
        studio.write(first, nullptr);
        std::istringstream back(first.str());
        const std::unique_ptr<bop::Object> again = bop::parse(back);
        studios::Studio copy(1);
        if (!again || !copy.read(*again, nullptr))
            std::abort();
        std::ostringstream second;
        copy.write(second, nullptr);
        if (second.str() != first.str())
            std::abort();
    }
    if (const studios::StudioHierarchyPtr hierarchy = studios::StudioHierarchy::load(1, *root)) {
        std::ostringstream first;
        hierarchy->write(first);
        std::istringstream back(first.str());
        const std::unique_ptr<bop::Object> again = bop::parse(back);
        const studios::StudioHierarchyPtr copy = again ? studios::StudioHierarchy::load(1, *again) : nullptr;
        if (!copy)
            std::abort();
        std::ostringstream second;
        copy->write(second);
        if (second.str() != first.str())
            std::abort();
    }
    return 0;
}
