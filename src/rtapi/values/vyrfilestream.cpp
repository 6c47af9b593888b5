/*
 * Opens standard file streams by UTF-8 name and takes file names apart. The overloads for the
 * three stream types share two templates; the resolving one looks the name up with vyr_fpath and
 * passes the result to the plain one. The name functions work on the text alone and never touch
 * the disk.
 */
#include "rtapi/values/vyrfilestream.h"

#include <filesystem>

#include "vyrrender/core/vyrrender.h"

namespace {

constexpr size_t kPathBufferSize = 4096;

template <class Stream>
bool openUtf8(Stream &s, const char *path, std::ios_base::openmode mode)
{
    // No open is attempted here, so the failed state has to be set by hand.
    if (!path) {
        s.setstate(std::ios_base::failbit);
        return false;
    }
    // u8path converts to the platform's wide form where it has one; the
    // standard streams open files shared.
    s.open(std::filesystem::u8path(path), mode);
    return s.is_open();
}

template <class Stream>
bool openResolved(Stream &s, const char *name, std::ios_base::openmode mode)
{
    char resolved[kPathBufferSize];
    // Returns before the stream is touched, so its state flags do not show this failure; callers
    // need the return value.
    if (!name || !vyr_fpath(name, resolved, sizeof resolved))
        return false;
    return openUtf8(s, resolved, mode);
}

// Changes ASCII letters only, so the bytes of multi-byte UTF-8 characters pass unchanged whatever
// the locale.
char lowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

std::string lower(std::string s)
{
    for (char &c : s)
        c = lowerAscii(c);
    return s;
}

} // namespace

bool vyr_fstream_open_utf8(std::ifstream &s, const char *path, std::ios_base::openmode mode)
{
    return openUtf8(s, path, mode);
}

bool vyr_fstream_open_utf8(std::ofstream &s, const char *path, std::ios_base::openmode mode)
{
    return openUtf8(s, path, mode);
}

// Unlike the other two stream types, std::fstream adds neither in nor out to the mode itself.
bool vyr_fstream_open_utf8(std::fstream &s, const char *path, std::ios_base::openmode mode)
{
    return openUtf8(s, path, mode);
}

bool vyr_fstream_open_resolved(std::ifstream &s, const char *name, std::ios_base::openmode mode)
{
    return openResolved(s, name, mode);
}

bool vyr_fstream_open_resolved(std::ofstream &s, const char *name, std::ios_base::openmode mode)
{
    return openResolved(s, name, mode);
}

bool vyr_fstream_open_resolved(std::fstream &s, const char *name, std::ios_base::openmode mode)
{
    return openResolved(s, name, mode);
}

std::string vyr_file_extension_lower(const std::string &name)
{
    const size_t dot = name.rfind('.');
    return lower(dot == std::string::npos ? name : name.substr(dot + 1));
}

std::string vyr_file_base_name(const std::string &name)
{
    size_t folderEnd = name.rfind('/');
    if (folderEnd == std::string::npos)
        folderEnd = name.rfind('\\');
    const size_t start = folderEnd == std::string::npos ? 0 : folderEnd + 1;
    const size_t dot = name.rfind('.');
    // A dot before the start belongs to a folder: "v1.2/shot" gives "shot", while "a/b.c.exr"
    // gives "b.c".
    const size_t end = (dot != std::string::npos && dot >= start) ? dot : name.size();
    return name.substr(start, end - start);
}

bool vyr_file_extension_is(const std::string &path, const std::string &extension)
{
    // The extension is given without its dot; ".exr" would match nothing.
    return vyr_file_extension_lower(path) == lower(extension);
}
