// Shared by the image readers and writers of vyrimageio.
#pragma once

#include <string>

#include "vyrrender/vyrimageio.h"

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

// A temporary name in the same folder, so the final rename stays on one
// file system.
inline std::string temporaryPath(const std::string &path) { return path + ".part"; }
// Moves the finished temporary file over `path`; removes it on failure.
bool commitTemporary(const std::string &temporary, const std::string &path, std::string *error);

bool decodeExr(const uint8_t *data, size_t size, vyrImage_data &out, std::string *error);
bool saveExr(const std::string &path, const vyrImage_data &image, std::string *error);

} // namespace vyrimageio
