// The separate process that renders a job file: this program started again
// with "-render" and "-remove" on the job. It is started from an argument
// vector, never through a shell, so no path is ever re-parsed.
#pragma once

#include <string>
#include <vector>

// Longest a waiting caller waits for the process to end.
constexpr double kRenderProcessWaitLimitSeconds = 24.0 * 3600.0;

// The program render jobs are started with: the running program's own path
// (empty when it cannot be found) unless another one was set.
std::string vyr_render_process_program();
// A host (or a test) that renders jobs with another program names it here;
// empty restores the running program.
void vyr_render_process_program_set(const std::string &program);
// The arguments after the program: "-render", "-remove", "-nowait" when the
// caller waits, then the job path as one argument.
std::vector<std::string> vyr_render_process_arguments(const std::string &path, bool wait);

// Starts the running program on the job; false when it cannot be started.
// With `wait` it returns once the process ended (or the wait limit passed).
bool vyr_render_process_start(const char *path, bool wait);
// The same with the program given.
bool vyr_render_process_start(const std::string &program, const char *path, bool wait,
                              double wait_limit_seconds = kRenderProcessWaitLimitSeconds);
