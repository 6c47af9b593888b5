/*
 * Spawns a program on a job file and either polls until it ends or keeps its pid so that a later
 * start can reap it. One mutex guards both the pid list and the program override. Success means
 * the process was started; its exit status is not read.
 */
#include "rtapi/render/vyrrt_render_process.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "vyrrender/core/vyrrender.h"

extern char **environ;

namespace {

constexpr uint32_t kWaitStepMs = 10;

// Processes started without waiting; reaped when they have ended so none
// stays behind as a zombie.
std::mutex g_started_mutex;
std::vector<pid_t> g_started;
std::string g_program;

void reapFinished()
{
    std::lock_guard<std::mutex> lock(g_started_mutex);
    // waitpid returns 0 only for a child still running, which stays listed. Ended children are
    // reaped by the call itself, and pids it reports an error for are dropped too.
    g_started.erase(std::remove_if(g_started.begin(), g_started.end(),
                                   [](pid_t pid) { return ::waitpid(pid, nullptr, WNOHANG) != 0; }),
                    g_started.end());
}

void keepForReaping(pid_t pid)
{
    std::lock_guard<std::mutex> lock(g_started_mutex);
    g_started.push_back(pid);
}

// True once the process ended within the limit.
bool waitFor(pid_t pid, double limit_seconds)
{
    const double deadline = vyr_get_time() + limit_seconds;
    for (;;) {
        const pid_t done = ::waitpid(pid, nullptr, WNOHANG);
        // An error other than EINTR means there is no child left to wait for, so it counts as
        // ended.
        if (done == pid || (done < 0 && errno != EINTR))
            return true;
        if (vyr_get_time() >= deadline)
            return false;
        vyr_sleep(kWaitStepMs);
    }
}

// The child gets no descriptor of ours beyond the standard three.
void closeInherited(posix_spawn_file_actions_t &actions)
{
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
#else
    (void)actions;
#endif
}

} // namespace

std::string vyr_render_process_program()
{
    {
        std::lock_guard<std::mutex> lock(g_started_mutex);
        if (!g_program.empty())
            return g_program;
    }
    std::vector<char> buffer(4096);
    for (;;) {
        const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0)
            return {};
        // readlink neither adds a terminator nor reports truncation. A completely filled buffer
        // may hold a cut path, so 4096 bytes grow to 8192 and the link is read again.
        if (size_t(n) < buffer.size())
            return std::string(buffer.data(), size_t(n));
        buffer.resize(buffer.size() * 2);
    }
}

void vyr_render_process_program_set(const std::string &program)
{
    std::lock_guard<std::mutex> lock(g_started_mutex);
    g_program = program;
}

std::vector<std::string> vyr_render_process_arguments(const std::string &path, bool wait)
{
    std::vector<std::string> args{"-render", "-remove"};
    if (wait)
        args.push_back("-nowait");
    args.push_back(path);
    return args;
}

bool vyr_render_process_start(const char *path, bool wait)
{
    return vyr_render_process_start(vyr_render_process_program(), path, wait);
}

bool vyr_render_process_start(const std::string &program, const char *path, bool wait, double wait_limit_seconds)
{
    reapFinished();
    if (program.empty() || !path || !*path)
        return false;
    std::vector<std::string> args = vyr_render_process_arguments(path, wait);
    // The list must be complete before pointers are taken: argv borrows the strings' storage, and
    // a later insert could move them.
    args.insert(args.begin(), program);
    std::vector<char *> argv;
    for (std::string &arg : args)
        argv.push_back(&arg[0]);
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    closeInherited(actions);
    pid_t pid = 0;
    const int failed = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns the error number itself instead of setting errno, so anything but 0 is a
    // failure.
    if (failed != 0)
        return false;
    // waitFor has already reaped the child here, so its pid must not be kept.
    if (wait && waitFor(pid, wait_limit_seconds))
        return true;
    if (wait)
        vyr_warning("Render process still running after %d s\n", int(wait_limit_seconds));
    // Reached without waiting and also after the limit has passed; in both cases the child may
    // still run and needs reaping later.
    keepForReaping(pid);
    return true;
}
