// Shared by the image readers and writers of vyrimageio.
#pragma once

#include "vyrrender/core/vyrtempfile.h"

#include <string>

#include "vyrrender/images/vyrimageio.h"

namespace vyrimageio {

inline bool fail(std::string *error, const std::string &text)
{
    if (error)
        *error = text;
    return false;
}

inline bool sizeAllowed(long long width, long long height)
{
    return width > 0 && height > 0 && width <= kVyrImageMaxSide && height <= kVyrImageMaxSide &&
           size_t(width) * size_t(height) <= kVyrImageMaxPixels;
}

bool commitTemporary(vyrTemp_file &temporary, std::string *error);

bool decodeExr(const uint8_t *data, size_t size, vyrImage_data &out, std::string *error);
bool saveExr(const std::string &path, const vyrImage_data &image, std::string *error);

} // namespace vyrimageio
