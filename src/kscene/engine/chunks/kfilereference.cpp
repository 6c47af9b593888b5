/*
 * Resolves a file name to a path when constructed, then offers a character check on that path and
 * the ordering that sets of references use.
 */
#include "kscene/engine/chunks/kfilereference.h"

#include <algorithm>

#include "vyrrender/core/vyrrender.h"

namespace {
constexpr size_t kPathBufferSize = 1024;
constexpr char kInvalidPathChars[] = "<>:\"|\\?*.";
}

KFileReference::KFileReference(const std::string &fileName) : name(fileName)
{
    char buffer[kPathBufferSize] = {};
    found = vyr_fpath(fileName.c_str(), buffer, sizeof buffer);
    path = found ? std::string(buffer) : fileName;
    // Done after the lookup, so the library sees the name unchanged, while hasValidPath does not
    // refuse a path for its original backslashes.
    std::replace(path.begin(), path.end(), '\\', '/');
}

bool KFileReference::hasValidPath() const
{
    return path.find_first_of(kInvalidPathChars) == std::string::npos;
}

bool KFileReference::operator<(const KFileReference &other) const
{
    if (!name.empty() && !other.name.empty())
        return name < other.name;
    return path < other.path;
}
