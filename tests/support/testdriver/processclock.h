// Seconds since this process started, from the kernel's start time: what a
// user waits from the program's launch, before main() runs.
#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QFile>
#include <QtCore/QList>

#include <ctime>

#include <unistd.h>

namespace viewer {

inline double sinceProcessStart()
{
    QFile stat(QStringLiteral("/proc/self/stat"));
    timespec now{};
    if (!stat.open(QIODevice::ReadOnly) || clock_gettime(CLOCK_BOOTTIME, &now) != 0)
        return -1.0;
    const QByteArray line = stat.readAll();
    // Fields after the command name, which ends at the last ')'.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    constexpr int kStartTime = 19; // field 22 of the whole line
    if (fields.size() <= kStartTime)
        return -1.0;
    const double started = fields.at(kStartTime).toDouble() / double(sysconf(_SC_CLK_TCK));
    return double(now.tv_sec) + now.tv_nsec * 1e-9 - started;
}

// The process's peak resident memory so far in MiB (VmHWM), -1 unknown.
inline double peakResidentMiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1.0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return -1.0;
}

// CPU seconds spent so far by the calling thread, or by the whole process
// (every thread); -1 unknown.
inline double cpuSeconds(clockid_t clock)
{
    timespec used{};
    if (clock_gettime(clock, &used) != 0)
        return -1.0;
    return double(used.tv_sec) + used.tv_nsec * 1e-9;
}
inline double threadCpuSeconds() { return cpuSeconds(CLOCK_THREAD_CPUTIME_ID); }
inline double processCpuSeconds() { return cpuSeconds(CLOCK_PROCESS_CPUTIME_ID); }

} // namespace viewer
