// Image files by content: PNG, JPEG, EXR and Radiance HDR.
#include <cstddef>
#include <cstdint>

#include "vyrrender/images/vyrimageio.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    vyrImage_data image;
    if (vyr_image_decode(data, size, image) && !image.valid())
        __builtin_trap();
    return 0;
}
