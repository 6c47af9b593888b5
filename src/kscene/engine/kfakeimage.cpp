/*
 * Answers a load with a kSide by kSide image filled with kValue, or null when none can be created;
 * read() is a load without a name.
 */
#include "kscene/engine/kfakeimage.h"

#include <algorithm>

#include "vyrrender/core/vyrrender.h"

vyrByte_image *KFakeImage::read()
{
    return load(nullptr);
}

vyrByte_image *KFakeImage::load(const char *file_name)
{
    vyr_warning("Loading fake image for '%s'\n", file_name ? file_name : "");
    vyrByte_image *image = vyr_image_create_rgb_byte(kSide, kSide);
    if (image)
        std::fill(image->pixels.begin(), image->pixels.end(), kValue);
    return image;
}
