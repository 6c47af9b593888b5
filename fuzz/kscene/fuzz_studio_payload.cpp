// Feeds bytes to the studio drag payload reader as a drop would bring them.
// What it reads must write back to the same bytes; what it refuses leaves
// no ids behind.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "kscene/studios/studiopayload.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const char *bytes = reinterpret_cast<const char *>(data);
    std::vector<vyr::StudioId> ids{7};
    if (!studios::readStudioIds(bytes, size, ids)) {
        if (!ids.empty() || size % 4 == 0)
            std::abort();
        return 0;
    }
    if (ids.size() != size / 4 || studios::writeStudioIds(ids) != std::string(bytes, size))
        std::abort();
    return 0;
}
