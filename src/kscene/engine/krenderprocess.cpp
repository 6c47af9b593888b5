/*
 * Turns a command line into one batch render and an exit code. main gathers the arguments after
 * the program name, parse accepts or rejects them as a whole, and run drives a local engine
 * through init, scene load, scene setup and render_begin, in that order. A failing stage skips the
 * later ones, but the engine is still shut down before the code is returned. The module factory is
 * the state shared between calls, and it has to be set before run, which reads it once.
 */
#include "kscene/engine/krenderprocess.h"

#include <atomic>
#include <cstdio>

#include "kscene/engine/krtengine.h"
#include "rtapi/api/vyrrt_api.h"
#include "rtapi/render/vyrrt_render_process.h"
#include "vyrrender/core/vyrrender.h"

namespace KRenderProcess {

bool isRenderCommand(int argc, const char *const *argv)
{
    // Looks at the first argument only: "-nowait -render job" is refused here, although parse
    // would accept it.
    return argc > 1 && argv[1] && std::string(argv[1]) == "-render";
}

std::optional<Arguments> parse(const std::vector<std::string> &arguments)
{
    Arguments parsed;
    bool render = false;
    for (const std::string &argument : arguments) {
        if (argument == "-render") {
            render = true;
        } else if (argument == "-remove") {
            parsed.remove = true;
        } else if (argument == "-nowait") {
            parsed.noWait = true;
        } else if (!argument.empty() && argument[0] == '-') {
            return std::nullopt;
        } else if (parsed.job.empty() && !argument.empty()) {
            // The first word without a dash becomes the job. A second one, or an empty argument,
            // falls through to the last branch and rejects the whole line.
            parsed.job = argument;
        } else {
            return std::nullopt;
        }
    }
    if (!render || parsed.job.empty())
        return std::nullopt;
    return parsed;
}

namespace {
std::atomic<ModuleFactory> g_moduleFactory{nullptr};
} // namespace

void setModuleFactory(ModuleFactory factory)
{
    g_moduleFactory.store(factory);
}

int run(const Arguments &arguments, const std::string &applicationPath)
{
    KRTEngine engine;
    // Modules have to be added before engine.init, which initialises the ones registered by then.
    if (const ModuleFactory factory = g_moduleFactory.load())
        for (const std::shared_ptr<KRTModule> &module : factory())
            engine.addModule(module);
    engine.setApplicationPath(applicationPath);
    engine.setBatchMode(true);
    engine.setSceneFile(arguments.job);
    int code = kRendered;
    if (engine.init() != VYR_RT_SUCCESS || engine.loadScene(arguments.job) != VYR_RT_SUCCESS ||
        engine.setupScene() != VYR_RT_SUCCESS) {
        vyr_critical("Cannot load render job \"%s\"\n", arguments.job.c_str());
        code = kLoadFailed;
    } else {
        vyrRT_api *api = engine.api();
        if (arguments.noWait) {
            vyrRT_render_options options;
            api->render_options_get(options);
            options.no_wait = true;
            api->render_options_set(options);
        }
        // In batch mode this renders the job's image on this thread.
        if (api->render_begin() != 1) {
            vyr_critical("Cannot render job \"%s\"\n", arguments.job.c_str());
            code = kRenderFailed;
        }
    }
    engine.exit();
    // A job that did not render stays, so that it can be run again.
    if (code == kRendered && arguments.remove && std::remove(arguments.job.c_str()) != 0)
        vyr_warning("Cannot remove render job \"%s\"\n", arguments.job.c_str());
    return code;
}

int main(int argc, const char *const *argv)
{
    std::vector<std::string> arguments;
    // A null entry becomes an empty string, which parse rejects.
    for (int i = 1; i < argc; ++i)
        arguments.emplace_back(argv[i] ? argv[i] : "");
    const std::optional<Arguments> parsed = parse(arguments);
    if (!parsed) {
        vyr_critical("Usage: -render [-remove] [-nowait] <job file>\n");
        return kBadArguments;
    }
    std::string program = vyr_render_process_program();
    if (program.empty() && argc > 0 && argv[0])
        program = argv[0];
    return run(*parsed, program);
}

} // namespace KRenderProcess
