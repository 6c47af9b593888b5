// Shader trees of a scene file into material graphs: the input is the
// scene's shader text, with a material on shader 40; whatever the scene
// reader accepts loads into a graph or into none, and a graph prints;
// the scene's other materials (multi-materials among them) load and commit.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include <QtWidgets/QApplication>

#include "kscene/materialgraph/core/graph/kshadergraph.h"
#include "kscene/materialgraph/core/manager/kmaterialmanager.h"
#include "rtapi/api/vyrrt_api.h"
#include "vyrcore/kundostack.h"
#include "vyrrender/core/vyrrender.h"
#include "pinlibraries.h"
#include "scratchfolder.h"

namespace {

void quiet(vyrMessageLevel, const char *, void *) {}

std::string g_folder;
std::string g_exe;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    new QApplication(*argc, *argv);
    vyr_set_message_sink(quiet, nullptr);
    g_folder = makeScratchFolder("fuzz_graph_loader");
    g_exe = *argc > 0 ? (*argv)[0] : "fuzz_graph_loader";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string scene = g_folder + "/scene.qsn";
    const std::string text = "//---tovrin:oss:010---\nload \"vyrrtopt.so\" {\n  \"ext\" 10,\n}\n" +
                             std::string(reinterpret_cast<const char *>(data), size) +
                             "\nmaterial \"Fuzzed\" {\n  slot 0 @40\n  id 0\n}\n";
    writeScratchFile(scene, text.data(), text.size());
    vyrRT_api api;
    api.set_version(9, 0, 0);
    vyrRT_init_record record;
    record.scene_file = scene.c_str();
    record.executable_path = g_exe.c_str();
    record.major_version = 9;
    if (api.init(record) == VYR_RT_SUCCESS && api.scene_load(scene.c_str()) == VYR_RT_SUCCESS &&
        api.setup(false) == VYR_RT_SUCCESS) {
        pinLoadedLibraries();
        vyrMaterialGraph::KMaterialManager manager(&api);
        KUndoStack stack;
        manager.setUndoStack(&stack);
        if (vyrMaterialGraph::KShaderGraph *graph = manager.graphOf(vyr::MaterialId(0)))
            graph->dump();
        // Every other material too: multi-materials load sub-material by
        // sub-material.
        std::vector<uint32_t> ids;
        api.material_ids_get(ids);
        for (uint32_t id : ids)
            if (vyrMaterialGraph::KShaderGraph *graph = manager.graphOf(vyr::MaterialId(int32_t(id))))
                graph->commitGraph(false);
    }
    api.exit();
    return 0;
}
