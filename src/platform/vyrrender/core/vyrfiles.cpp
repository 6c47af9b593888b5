// Files, search paths, environment variables and the application path.
#include "vyrrender/core/vyrrender.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <cstdlib>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

#include "vyrrender/core/vyrinternal.h"
#include "vyrrender/core/vyrscenefolder.h"

namespace {

// Process-wide path settings; the mutex guards the three strings and lists beside it, and the
// getters return copies so that nothing refers into them after the lock ends.
struct Paths {
    std::mutex mutex;
    std::vector<std::string> search;
    std::string application; // empty: the program's folder
    std::string scene;       // the folder of the scene file; empty: none
};

Paths &paths()
{
    // Built on first use, so it is ready even for callers that run during static initialisation.
    static Paths s;
    return s;
}

bool exists(const std::string &path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

bool isFolder(const char *path)
{
    struct stat st;
    return ::stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

std::string joinPath(const std::string &folder, const char *name)
{
    if (folder.empty() || folder.back() == '/')
        return folder + name;
    return folder + "/" + name;
}

std::string programFolder()
{
    char buffer[4096];
    // readlink writes no terminating NUL, so the string is built from the returned length.
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0)
        return ".";
    const std::string exe(buffer, size_t(n));
    const size_t slash = exe.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : exe.substr(0, slash);
}

} // namespace

FILE *vyr_fopen(const char *path, const char *mode)
{
    if (!path || !mode)
        return nullptr;
    return std::fopen(path, mode);
}

FILE *vyr_fopen_path(const char *name, const char *mode)
{
    if (!name)
        return nullptr;
    char resolved[4096];
    // An unresolved name is opened as given, which lets a writing mode create a new file; a name
    // whose resolved path does not fit the buffer is opened this way too.
    return vyr_fopen(vyr_fpath(name, resolved, sizeof resolved) ? resolved : name, mode);
}

bool vyr_cwd(char *out, size_t size)
{
    if (!out || size == 0)
        return false;
    if (::getcwd(out, size))
        return true;
    out[0] = '\0';
    return false;
}

bool vyr_fpath(const char *name, char *out, size_t size)
{
    // Emptied before any test, so a name that is not found leaves an empty string; name must
    // therefore not be the same buffer as out.
    if (out && size)
        out[0] = '\0';
    if (!name || !*name)
        return false;
    // A relative name belongs to the scene (its package's files lie beside
    // it), before the working folder.
    if (name[0] != '/') {
        // vyr_scene_folder returns a copy, so the file checks below run without the lock.
        const std::string folder = vyr_scene_folder();
        const std::string candidate = folder.empty() ? std::string() : joinPath(folder, name);
        if (!candidate.empty() && exists(candidate))
            return vyrinternal::copyText(candidate.c_str(), out, size);
    }
    // A relative name is taken from the working folder here. With the scene folder /s and the
    // search path /p, "a.png" is tried as /s/a.png, then a.png, then /p/a.png. The first that
    // exists ends the search, even when it does not fit out and the result is false.
    if (exists(name))
        return vyrinternal::copyText(name, out, size);
    if (name[0] == '/')
        return false;
    for (const std::string &folder : vyr_search_paths()) {
        const std::string candidate = joinPath(folder, name);
        if (exists(candidate))
            return vyrinternal::copyText(candidate.c_str(), out, size);
    }
    return false;
}

bool vyr_add_path(const char *path)
{
    if (!path || !*path)
        return false;
    Paths &p = paths();
    std::lock_guard<std::mutex> lock(p.mutex);
    // Compared as text, so "/p" and "/p/" count as two paths. Paths are searched in the order they
    // were added.
    for (const std::string &known : p.search)
        if (known == path)
            return false;
    p.search.emplace_back(path);
    return true;
}

bool vyr_add_valid_path(const char *path)
{
    return path && isFolder(path) && vyr_add_path(path);
}

void vyr_scene_folder_set(const char *folder)
{
    Paths &p = paths();
    std::lock_guard<std::mutex> lock(p.mutex);
    p.scene = folder ? folder : "";
}

std::string vyr_scene_folder()
{
    Paths &p = paths();
    std::lock_guard<std::mutex> lock(p.mutex);
    return p.scene;
}

std::vector<std::string> vyr_search_paths()
{
    Paths &p = paths();
    std::lock_guard<std::mutex> lock(p.mutex);
    return p.search;
}

bool vyr_getenv(const char *name, char *buffer, size_t size)
{
    const char *value = name ? std::getenv(name) : nullptr;
    if (buffer && size)
        buffer[0] = '\0';
    if (!value)
        return false;
    // Cut text still counts as success, and a null buffer makes this a plain test for the
    // variable.
    vyrinternal::copyText(value, buffer, size);
    return true;
}

void vyr_application_path_set(vyrScene *, const char *path)
{
    Paths &p = paths();
    std::lock_guard<std::mutex> lock(p.mutex);
    p.application = path ? path : "";
}

std::string vyr_application_path_get()
{
    {
        Paths &p = paths();
        std::lock_guard<std::mutex> lock(p.mutex);
        if (!p.application.empty())
            return p.application;
    }
    // Worked out once and kept, after the lock is released; a path set later still wins, because
    // it is tested first on each call.
    static const std::string program = programFolder();
    return program;
}

namespace vyrinternal {

// vyr_exit calls this when the last library ends; the program folder kept by
// vyr_application_path_get stays.
void resetPaths()
{
    Paths &p = paths();
    std::lock_guard<std::mutex> lock(p.mutex);
    p.search.clear();
    p.application.clear();
    p.scene.clear();
}

} // namespace vyrinternal

bool vyrinternal::readWholeFile(const char *path, std::string &text)
{
    FILE *f = vyr_fopen(path, "rb");
    if (!f)
        return false;
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        text.append(buffer, n);
    // fread returns 0 at the end and on an error alike, so ferror decides. What was read before an
    // error stays appended to text.
    const bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

vyrinternal::ReadResult vyrinternal::readRegularFile(const char *path, uint64_t limit, std::string &text)
{
    if (!path)
        return ReadResult::Missing;
    // O_NONBLOCK keeps the open of a pipe without a writer from waiting; O_NOCTTY keeps a terminal
    // from becoming the controlling one.
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return errno == ENOENT || errno == ENOTDIR ? ReadResult::Missing : ReadResult::Failed;
    struct stat st;
    ReadResult result = ReadResult::Ok;
    // Asked of the open descriptor, not the path, so the file checked is the file read even if the
    // path is replaced meanwhile.
    if (::fstat(fd, &st) != 0)
        result = ReadResult::Failed;
    else if (!S_ISREG(st.st_mode))
        result = ReadResult::NotRegular;
    else if (uint64_t(st.st_size) > limit)
        result = ReadResult::TooLarge;
    if (result == ReadResult::Ok) {
        // Marks the end of the caller's own text; the limit counts only what is appended after it.
        const size_t start = text.size();
        text.reserve(start + size_t(st.st_size));
        char buffer[65536];
        for (;;) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                result = ReadResult::Failed;
                break;
            }
            if (n == 0)
                break;
            // A file that grows while it is read still stops at the limit.
            if (uint64_t(text.size() - start) + uint64_t(n) > limit) {
                result = ReadResult::TooLarge;
                break;
            }
            text.append(buffer, size_t(n));
        }
        // Drops a partial read, so on failure text holds just what the caller passed in.
        if (result != ReadResult::Ok)
            text.resize(start);
    }
    ::close(fd);
    return result;
}
