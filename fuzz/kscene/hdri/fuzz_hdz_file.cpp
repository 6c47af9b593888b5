// Feeds bytes to the hdz reader as a whole file; an image that reads must
// have the header's size.
#include <cstdint>
#include <cstdlib>

#include "kscene/hdri/files/hdzfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    vyr::hdri::HdzFile file;
    if (!file.readBytes(data, size))
        return 0;
    if (file.image() && (file.image()->width() != file.width() || file.image()->height() != file.height()))
        std::abort();
    return 0;
}
