// The program started on a render job: "-render", "-remove" and "-nowait"
// in any order, then the job file. It loads the job through an engine host
// in batch mode, renders the one image (or animation) the job asks for and
// ends; the program that wrote the job waits for none of it.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

class KRTModule;

namespace KRenderProcess {

struct Arguments {
    std::string job;
    // The job file goes once its render completed.
    bool remove = false;
    // No waiting for the display at the end.
    bool noWait = false;
};

enum ExitCode : int { kRendered = 0, kBadArguments = 1, kLoadFailed = 2, kRenderFailed = 3 };

// Whether the command line asks for a job render at all (its first
// argument after the program is "-render").
bool isRenderCommand(int argc, const char *const *argv);
// The arguments after the program; nothing without "-render", without a
// job file, with an unknown option or with more than one file.
std::optional<Arguments> parse(const std::vector<std::string> &arguments);

// The modules a job's engine host registers after its own (those of the
// program that renders it, such as the image styles); null for none.
using ModuleFactory = std::vector<std::shared_ptr<KRTModule>> (*)();
void setModuleFactory(ModuleFactory factory);

// Renders the job; `applicationPath` is the running program (its folder
// holds the render plug-ins).
int run(const Arguments &arguments, const std::string &applicationPath);
// parse and run over a main's arguments.
int main(int argc, const char *const *argv);

} // namespace KRenderProcess
