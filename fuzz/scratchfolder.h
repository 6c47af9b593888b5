// The scratch folder of a target that hands its readers files: in memory
// where there is a memory file system. Rewriting a file on disk for every
// input costs a write-back each time, often more than the reader under test.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

// A new folder named `name`.XXXXXX, removed with what it holds when the
// run ends (memory is not left holding it); aborts when none can be made.
inline std::string makeScratchFolder(const char *name)
{
    static std::vector<std::string> made;
    std::string folder = std::string(access("/dev/shm", W_OK) == 0 ? "/dev/shm/" : "/tmp/") + name + ".XXXXXX";
    if (!mkdtemp(&folder[0]))
        std::abort();
    if (made.empty())
        std::atexit([] {
            std::error_code ignored;
            for (const std::string &each : made)
                std::filesystem::remove_all(each, ignored);
        });
    made.push_back(folder);
    return folder;
}

// Replaces the file's bytes in one call; aborts on failure.
inline void writeScratchFile(const std::string &path, const void *data, size_t size)
{
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0 || (size && write(fd, data, size) != ssize_t(size)) || close(fd) != 0)
        std::abort();
}
