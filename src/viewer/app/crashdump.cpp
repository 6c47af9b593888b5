#include "viewer/app/crashdump.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include <execinfo.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace viewer {

namespace {

std::atomic<int> g_kind{0};
// Filled outside the signal path; the handler reads them only.
char g_minimalPath[4096];
char g_extendedPath[4096];
std::atomic<bool> g_pathsReady{false};

constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

void writeText(int fd, const char *text) { [[maybe_unused]] auto n = ::write(fd, text, std::strlen(text)); }

void writeNumber(int fd, long value)
{
    char digits[24];
    int i = sizeof digits;
    const bool negative = value < 0;
    unsigned long v = negative ? 0ul - static_cast<unsigned long>(value) : static_cast<unsigned long>(value);
    do {
        digits[--i] = char('0' + v % 10);
        v /= 10;
    } while (v && i > 1);
    if (negative)
        digits[--i] = '-';
    [[maybe_unused]] auto n = ::write(fd, digits + i, sizeof digits - i);
}

// Async-signal-safe: open, write, read, close, unlink and backtrace_symbols_fd
// (the back trace was loaded once before any signal could arrive).
bool writeDump(int signalNumber)
{
    const int kind = g_kind.load();
    if ((kind != MinimalCrashDump && kind != ExtendedCrashDump) || !g_pathsReady.load())
        return false;
    const char *path = kind == ExtendedCrashDump ? g_extendedPath : g_minimalPath;
    // A second dump of the same process replaces the first; the folder is
    // private, and the file is made anew without following a link.
    ::unlink(path);
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    writeText(fd, "Solvane Viewer crash report\nsignal ");
    writeNumber(fd, signalNumber);
    writeText(fd, "\nprocess ");
    writeNumber(fd, long(::getpid()));
    writeText(fd, "\nback trace:\n");
    void *frames[64];
    const int count = ::backtrace(frames, 64);
    ::backtrace_symbols_fd(frames, count, fd);
    if (kind == ExtendedCrashDump) {
        writeText(fd, "memory map:\n");
        const int maps = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
        if (maps >= 0) {
            char buffer[4096];
            ssize_t n;
            while ((n = ::read(maps, buffer, sizeof buffer)) > 0)
                [[maybe_unused]] auto w = ::write(fd, buffer, size_t(n));
            ::close(maps);
        }
    }
    ::close(fd);
    return true;
}

void onFatalSignal(int signalNumber)
{
    writeDump(signalNumber);
    // The default action ends the process with the signal, as it would have
    // without the writer.
    std::signal(signalNumber, SIG_DFL);
    ::raise(signalNumber);
}

// A folder of the user's own: created 0700, and refused when it is a link,
// belongs to someone else or is open to others.
QString privateFolder()
{
    const QString folder = QDir::tempPath() + QStringLiteral("/solvane-crash-%1").arg(::getuid());
    const QByteArray native = QFile::encodeName(folder);
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        return {};
    struct stat st {};
    if (::lstat(native.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid() ||
        (st.st_mode & 077) != 0)
        return {};
    return folder;
}

bool copyPath(char *target, const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    if (native.size() >= 4096)
        return false;
    std::memcpy(target, native.constData(), size_t(native.size()) + 1);
    return true;
}

} // namespace

bool setCrashDumpKind(int kind)
{
    if (kind == MinimalCrashDump || kind == ExtendedCrashDump) {
        g_pathsReady = false;
        const QString folder = privateFolder();
        const QString pid = QString::number(::getpid());
        if (folder.isEmpty() ||
            !copyPath(g_minimalPath, folder + QStringLiteral("/solvane_minimal_debug-") + pid + ".mdmp") ||
            !copyPath(g_extendedPath, folder + QStringLiteral("/Solvane_extended_debug-") + pid + ".mdmp")) {
            g_kind = NoCrashDump;
            return false;
        }
        g_pathsReady = true;
    }
    g_kind = kind;
    return true;
}

int crashDumpKind() { return g_kind.load(); }

void installCrashDumpWriter()
{
    // backtrace loads its unwinder on first use, which may allocate: do it
    // here rather than in the signal path.
    void *frame[1];
    ::backtrace(frame, 1);
    struct sigaction action {};
    action.sa_handler = onFatalSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND | SA_NODEFER;
    for (int s : kFatalSignals)
        ::sigaction(s, &action, nullptr);
}

QString crashDumpFolder()
{
    const QString path = crashDumpPath();
    return path.isEmpty() ? QString() : QFileInfo(path).absolutePath();
}

QString crashDumpPath()
{
    const int kind = g_kind.load();
    if (!g_pathsReady || (kind != MinimalCrashDump && kind != ExtendedCrashDump))
        return {};
    return QFile::decodeName(kind == ExtendedCrashDump ? g_extendedPath : g_minimalPath);
}

bool writeCrashDump(int signalNumber) { return writeDump(signalNumber); }

} // namespace viewer
