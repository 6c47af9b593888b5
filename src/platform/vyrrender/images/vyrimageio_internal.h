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

// The size of at most `maxPixels` pixels with the aspect of width x height
// (never larger than it).
void fitted(long long width, long long height, size_t maxPixels, int &outWidth, int &outHeight);

bool isPng(const uint8_t *data, size_t size);
// At most `maxPixels` pixels, RGB or RGBA (RGB alone with `dropAlpha`);
// `fileWidth` x `fileHeight` is the size the file has.
bool decodePng(const uint8_t *data, size_t size, size_t maxPixels, bool dropAlpha, vyrImage_data &out,
               int &fileWidth, int &fileHeight, std::string *error);

bool decodeExr(const uint8_t *data, size_t size, vyrImage_data &out, std::string *error);
bool saveExr(const std::string &path, const vyrImage_data &image, std::string *error);

} // namespace vyrimageio
