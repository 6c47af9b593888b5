/*
 * Replaces a file as a whole: the content goes to a temporary in the target's folder, which commit
 * renames over the target. The constructor settles the target, removes leftovers of ended
 * processes and creates the temporary; commit or discard then ends the work. Once m_done is set,
 * discard leaves the temporary's name alone, so the destructor can always call it. tempPrefix,
 * randomPart and the constructor build the names that writerOf takes apart, so they must change
 * together.
 */
#include "vyrrender/core/vyrtempfile.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include "vyrrender/core/vyrrender.h"

namespace {

constexpr size_t kRandomLength = 12;
// ".~" + a process id + "." + the random part + ".tmp" fit in this.
constexpr size_t kSuffixRoom = 2 + 10 + 1 + kRandomLength + 4;
constexpr int kCreateAttempts = 100;

std::string folderOf(const std::string &path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    // "a.png" gives ".", "/a.png" gives "/" and "x/a.png" gives "x".
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string leafOf(const std::string &path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The start of every temporary name of a file called `leaf`: cut so that
// the whole name stays within the system's limit.
std::string tempPrefix(const std::string &leaf)
{
    // With a NAME_MAX of 255 and a suffix room of 29, up to 226 bytes of the leaf are kept.
    const size_t room = NAME_MAX - kSuffixRoom;
    return (leaf.size() > room ? leaf.substr(0, room) : leaf) + ".~";
}

std::string randomPart()
{
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char bytes[kRandomLength];
    if (::getrandom(bytes, sizeof bytes, 0) != ssize_t(sizeof bytes)) {
        std::random_device device;
        for (unsigned char &b : bytes)
            b = static_cast<unsigned char>(device());
    }
    std::string out;
    // The - 1 leaves out the literal's NUL. writerOf accepts only these letters and digits in the
    // random part.
    for (const unsigned char b : bytes)
        out += kAlphabet[b % (sizeof kAlphabet - 1)];
    return out;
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

// What the umask leaves of 0666, read without changing the process's mask
// (which another thread may be creating a file under).
mode_t newFileMode()
{
    // Read once per process, so a later umask change is not seen. A umask of 022 gives 0644, which
    // is also the answer when the line cannot be found.
    static const mode_t mode = [] {
        std::ifstream status("/proc/self/status");
        std::string line;
        while (std::getline(status, line))
            if (line.compare(0, 6, "Umask:") == 0)
                return mode_t(0666 & ~std::strtoul(line.c_str() + 6, nullptr, 8));
        return mode_t(0644);
    }();
    return mode;
}

// The file a chain of links at `path` ends at (`path` itself when it is no
// link); empty when the chain does not end.
std::string linkEnd(const std::string &path)
{
    std::string current = path;
    // The limit ends links that point at each other.
    for (int depth = 0; depth < 40; ++depth) {
        struct stat st {};
        // A missing file ends the chain too, so a link to a file not yet written gives that file's
        // name.
        if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return current;
        char buffer[PATH_MAX];
        const ssize_t n = ::readlink(current.c_str(), buffer, sizeof buffer - 1);
        if (n <= 0)
            return std::string();
        const std::string next(buffer, size_t(n));
        // A relative link counts from its own folder: "/a/b" pointing to "../c" becomes "/a/../c".
        current = next[0] == '/' ? next : folderOf(current) + "/" + next;
    }
    return std::string();
}

// The writer's process id in a temporary name for `prefix`, or 0 when the
// name is not one.
pid_t writerOf(const std::string &name, const std::string &prefix)
{
    const std::string suffix = ".tmp";
    if (name.size() <= prefix.size() + suffix.size() || name.compare(0, prefix.size(), prefix) != 0 ||
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
        return 0;
    // For the prefix "x.png.~", the name "x.png.~123.AbC.tmp" leaves "123.AbC": the dot is at 3
    // and the writer is 123.
    const std::string middle = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
    const size_t dot = middle.find('.');
    // At most nine digits are taken, so the number fits a pid_t.
    if (dot == 0 || dot == std::string::npos || dot > 9 || dot + 1 == middle.size())
        return 0;
    for (size_t i = 0; i < dot; ++i)
        if (middle[i] < '0' || middle[i] > '9')
            return 0;
    for (size_t i = dot + 1; i < middle.size(); ++i) {
        const char c = middle[i];
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')))
            return 0;
    }
    return pid_t(std::atol(middle.substr(0, dot).c_str()));
}

} // namespace

vyrTemp_file::vyrTemp_file(const std::string &path, const char *mode, Link_policy links)
    : m_path(path), m_target(path), m_follow(links == write_through_link)
{
    if (m_follow) {
        m_target = linkEnd(path);
        if (m_target.empty()) {
            m_error = ELOOP;
            m_done = true;
            return;
        }
    }
    if (refuse_if_link()) {
        m_done = true;
        return;
    }
    remove_stale(m_target);
    const std::string start = folderOf(m_target) + "/" + tempPrefix(leafOf(m_target)) + std::to_string(::getpid()) + ".";
    for (int attempt = 0; attempt < kCreateAttempts && m_fd < 0; ++attempt) {
        m_temp = start + randomPart() + ".tmp";
        // O_EXCL makes sure the file is new, never one that already has the name; a taken name
        // (EEXIST) is the one failure worth another random part. Mode 0600 keeps other users out
        // until commit sets the final mode.
        m_fd = ::open(m_temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (m_fd < 0 && errno != EEXIST)
            break;
    }
    if (m_fd < 0) {
        m_error = errno;
        m_done = true;
        return;
    }
    const std::string own = "/proc/self/fd/" + std::to_string(m_fd);
    m_open_name = ::access(own.c_str(), F_OK) == 0 ? own : m_temp;
    if (mode) {
        // From here the FILE owns the descriptor: fclose closes both, so m_fd must not be closed
        // as well.
        m_file = ::fdopen(m_fd, mode);
        if (!m_file) {
            m_error = errno;
            discard();
        }
    }
}

vyrTemp_file::~vyrTemp_file()
{
    discard();
}

bool vyrTemp_file::refuse_if_link()
{
    struct stat st {};
    // lstat looks at the name itself, not at what it points to. A missing target is no link and
    // may be created.
    if (::lstat(m_target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
        return false;
    // Both the constructor and commit come here; the flag keeps the warning to one.
    if (!m_link_refused)
        vyr_warning("'%s' is a link: it is not replaced\n", m_target.c_str());
    m_link_refused = true;
    m_error = ELOOP;
    return true;
}

std::string vyrTemp_file::error_text() const
{
    if (m_link_refused)
        return "'" + m_target + "' is a link, which is not replaced";
    return std::strerror(m_error);
}

bool vyrTemp_file::commit(bool *close_failed)
{
    if (close_failed)
        *close_failed = false;
    if (m_done || m_fd < 0)
        return false;
    // Set before the work, so that commit runs once, whatever its outcome.
    m_done = true;
    struct stat old {};
    // A mode set by the caller wins, then the permissions of the file being replaced, then the
    // umask's default.
    const mode_t mode = m_mode_set                                ? m_mode
                        : ::stat(m_target.c_str(), &old) == 0 ? (old.st_mode & 07777)
                                                                  : newFileMode();
    errno = 0;
    // The stdio buffer must reach the descriptor before fsync, which knows nothing of it.
    bool written = !m_file || (std::fflush(m_file) == 0 && !std::ferror(m_file));
    written = written && (!m_sync || ::fsync(m_fd) == 0) && ::fchmod(m_fd, mode) == 0;
    if (!written)
        m_error = errno;
    struct stat own {};
    // The file's identity is taken while the descriptor is open, to compare with the name after
    // closing.
    const bool known = ::fstat(m_fd, &own) == 0;
    const bool closed = m_file ? std::fclose(m_file) == 0 : ::close(m_fd) == 0;
    // An earlier write error is kept over the one from closing.
    if (!closed && m_error == 0)
        m_error = errno;
    m_file = nullptr;
    m_fd = -1;
    if (!written || !closed) {
        if (close_failed)
            *close_failed = true;
        ::unlink(m_temp.c_str());
        return false;
    }
    // The name must still be the file written: one swapped in meanwhile is
    // not moved over the target.
    struct stat named {};
    // Device and inode together identify a file. On a mismatch the name is not unlinked, as it
    // belongs to another file.
    if (!known || ::lstat(m_temp.c_str(), &named) != 0 || named.st_dev != own.st_dev || named.st_ino != own.st_ino) {
        m_error = EEXIST;
        return false;
    }
    // Asked again because a link may have appeared since the constructor; rename would replace the
    // link itself.
    if (refuse_if_link() || std::rename(m_temp.c_str(), m_target.c_str()) != 0) {
        if (!m_link_refused)
            m_error = errno;
        ::unlink(m_temp.c_str());
        return false;
    }
    if (m_sync)
        syncFolder(m_target);
    return true;
}

void vyrTemp_file::discard()
{
    if (m_file) {
        std::fclose(m_file);
        m_file = nullptr;
        m_fd = -1;
    } else if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (!m_done) {
        m_done = true;
        ::unlink(m_temp.c_str());
    }
}

int vyrTemp_file::remove_stale(const std::string &path)
{
    const std::string prefix = tempPrefix(leafOf(path));
    DIR *dir = ::opendir(folderOf(path).c_str());
    if (!dir)
        return 0;
    int removed = 0;
    while (const dirent *entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        const pid_t writer = writerOf(name, prefix);
        // Zero means the name is no temporary of this file. One with this process's id may belong
        // to another object still writing.
        if (writer <= 0 || writer == ::getpid())
            continue;
        // Signal 0 only asks whether the process exists. Any error but ESRCH, such as EPERM for
        // another user's process, counts as alive and keeps the file.
        if (::kill(writer, 0) == 0 || errno != ESRCH)
            continue;
        struct stat st {};
        // Only regular files of the effective user are removed; a link with a matching name is
        // left.
        if (::fstatat(::dirfd(dir), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
            st.st_uid != ::geteuid())
            continue;
        if (::unlinkat(::dirfd(dir), name.c_str(), 0) == 0)
            ++removed;
    }
    ::closedir(dir);
    return removed;
}
