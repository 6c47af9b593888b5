// Feeds bytes as an environment file imported into a loaded scene through
// the environment module. An import either fails and adds no environment or
// adds exactly one that is not current; the scene's own environment stays
// current and the engine is never left busy.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "kscene/engine/krtengine.h"
#include "kscene/hdri/files/environmentmodule.h"
#include "rtapi/api/vyrrt_api.h"
#include "vyrrender/core/vyrrender.h"
#include "pinlibraries.h"
#include "scratchfolder.h"

namespace {

const char kScene[] = R"(//---tovrin:oss:010---
camera "Camera 1" {
  position vec(3, 2.5, 4)
  direction vec(0, 0, -1)
  up vec(0, 1, 0)
  fov 40.0
  "id" 13
  nested {
    shader "rtrt_environment" 3 {
      color rgb(0.55, 0.7, 0.95)
    }
  }
  "reflection map" @3
}
)";

void quiet(vyrMessageLevel, const char *, void *) {}

struct Host {
    KRTEngine engine;
    std::shared_ptr<vyr::EnvironmentModule> module = vyr::EnvironmentModule::create();
    std::string folder;
    std::string scene;
    std::string input;
    int runs = 0;

    void start()
    {
        if (engine.init() != VYR_RT_SUCCESS || engine.loadScene(scene) != VYR_RT_SUCCESS ||
            engine.setupScene() != VYR_RT_SUCCESS)
            std::abort();
    }
};

Host *g_host = nullptr;

// Every import stays in the scene, and the engine's threads allocate as
// they go: nearly every input ends with more allocations than it freed.
// libFuzzer would then run each input a second time and scan the whole
// heap for leaks, which took most of the run. Leaks are still reported
// when the run ends; -detect_leaks=1 asks for the check per input.
void skipLeakCheckPerInput(int *argc, char ***argv)
{
    for (int i = 1; i < *argc; ++i)
        if (std::strncmp((*argv)[i], "-detect_leaks=", 14) == 0)
            return;
    static std::vector<char *> args;
    args.assign(*argv, *argv + *argc);
    static char flag[] = "-detect_leaks=0";
    args.push_back(flag);
    args.push_back(nullptr);
    *argc += 1;
    *argv = args.data();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    skipLeakCheckPerInput(argc, argv);
    vyr_set_message_sink(quiet, nullptr);
    g_host = new Host;
    g_host->folder = makeScratchFolder("fuzz_environment_file");
    g_host->scene = g_host->folder + "/scene.qsn";
    g_host->input = g_host->folder + "/input.zlf";
    writeScratchFile(g_host->scene, reinterpret_cast<const uint8_t *>(kScene), sizeof kScene - 1);
    g_host->engine.setVersion(9, 0, 0);
    g_host->engine.setApplicationPath(*argc > 0 ? (*argv)[0] : "fuzz_environment_file");
    g_host->engine.setSceneFile(g_host->scene);
    g_host->engine.addModule(g_host->module);
    g_host->start();
    pinLoadedLibraries();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Host &h = *g_host;
    // Imports pile up in the scene; a fresh start now and then keeps it small.
    if (++h.runs % 200 == 0) {
        h.engine.exit();
        h.start();
    }
    writeScratchFile(h.input, data, size);
    vyr::EnvironmentModule &m = *h.module;
    const vyr::EnvironmentId current = m.currentEnvironmentId();
    const size_t before = m.environmentIds().size();
    const std::shared_ptr<vyr::hdri::Environment> env = m.importFromSceneFile(h.input);
    const size_t after = m.environmentIds().size();
    if (after != before + (env ? 1 : 0))
        std::abort();
    if (env && (env->id() == current || !m.environment(env->id())))
        std::abort();
    if (m.currentEnvironmentId() != current || h.engine.api()->is_busy())
        std::abort();
    return 0;
}
