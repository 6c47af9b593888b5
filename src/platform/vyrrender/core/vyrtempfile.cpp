#include "vyrrender/core/vyrtempfile.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

namespace {

std::string tempName(const std::string &path)
{
    static std::atomic<unsigned> counter{0};
    return path + ".~" + std::to_string(::getpid()) + "." + std::to_string(counter.fetch_add(1)) + ".tmp";
}

std::string folderOf(const std::string &path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The rename reaches the disk only with the folder's entry.
void syncFolder(const std::string &path)
{
    const int fd = ::open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

// The writer's process id in a temporary name of tempName's form for
// `base`, or 0 when the name is not one.
pid_t writerOf(const std::string &name, const std::string &base)
{
    const std::string prefix = base + ".~";
    const std::string suffix = ".tmp";
    if (name.size() <= prefix.size() + suffix.size() || name.compare(0, prefix.size(), prefix) != 0 ||
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
        return 0;
    const std::string middle = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
    const size_t dot = middle.find('.');
    if (dot == 0 || dot == std::string::npos || dot > 9)
        return 0;
    for (size_t i = 0; i < middle.size(); ++i)
        if (i != dot && (middle[i] < '0' || middle[i] > '9'))
            return 0;
    return pid_t(std::atol(middle.substr(0, dot).c_str()));
}

} // namespace

vyrTemp_file::vyrTemp_file(const std::string &path, const char *mode) : m_path(path), m_temp(tempName(path))
{
    if (mode) {
        m_file = std::fopen(m_temp.c_str(), mode);
        if (!m_file)
            m_error = errno;
    }
}

vyrTemp_file::~vyrTemp_file()
{
    discard();
}

bool vyrTemp_file::commit(bool *close_failed)
{
    if (close_failed)
        *close_failed = false;
    if (m_done)
        return false;
    m_done = true;
    if (m_file) {
        errno = 0;
        const bool written = std::fflush(m_file) == 0 && !std::ferror(m_file) &&
                             (!m_sync || ::fsync(::fileno(m_file)) == 0);
        if (!written)
            m_error = errno;
        const bool closed = std::fclose(m_file) == 0;
        if (!closed && m_error == 0)
            m_error = errno;
        m_file = nullptr;
        if (!written || !closed) {
            if (close_failed)
                *close_failed = true;
            std::remove(m_temp.c_str());
            return false;
        }
    }
    if (std::rename(m_temp.c_str(), m_path.c_str()) != 0) {
        m_error = errno;
        std::remove(m_temp.c_str());
        return false;
    }
    if (m_sync)
        syncFolder(m_path);
    return true;
}

void vyrTemp_file::discard()
{
    if (m_file) {
        std::fclose(m_file);
        m_file = nullptr;
    }
    if (!m_done) {
        m_done = true;
        std::remove(m_temp.c_str());
    }
}

int vyrTemp_file::remove_stale(const std::string &path)
{
    const std::string folder = folderOf(path);
    const size_t slash = path.rfind('/');
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    DIR *dir = ::opendir(folder.c_str());
    if (!dir)
        return 0;
    int removed = 0;
    while (const dirent *entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        const pid_t writer = writerOf(name, base);
        if (writer <= 0 || writer == ::getpid())
            continue;
        if (::kill(writer, 0) == 0 || errno != ESRCH)
            continue;
        if (::unlinkat(::dirfd(dir), name.c_str(), 0) == 0)
            ++removed;
    }
    ::closedir(dir);
    return removed;
}
