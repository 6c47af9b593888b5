// Shader trees of a scene file into material graphs: the input is the
// scene's shader text, with a material on shader 40; whatever the scene
// reader accepts loads into a graph or into none, and a graph prints;
// the scene's other materials (multi-materials among them) load and commit.
// The engine starts once: each input's text goes from memory into the
// emptied scene, as the material preview reads file after file, without the
// file, header checks and options section of a scene load, which cost more
// than the graphs.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <QtWidgets/QApplication>

#include "kscene/materialgraph/core/graph/kshadergraph.h"
#include "kscene/materialgraph/core/manager/kmaterialmanager.h"
#include "rtapi/api/vyrrt_api.h"
#include "vyrcore/kundostack.h"
#include "vyrrender/core/vyrrender.h"
#include "vyrrender/scene/vyrscenedb.h"
#include "vyrrender/scenefile/vyrsceneparser.h"
#include "pinlibraries.h"
#include "scratchfolder.h"

namespace {

void quiet(vyrMessageLevel, const char *, void *) {}

std::string g_folder;
std::string g_scene;
std::string g_exe;
vyrRT_api *g_api = nullptr;

// Every record the scene owns goes, ids start afresh.
constexpr int32_t kClearAll = 3;

const char *const kHead = "//---tovrin:oss:010---\nload \"vyrrtopt.so\" {\n  \"ext\" 10,\n}\n";

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    new QApplication(*argc, *argv);
    vyr_set_message_sink(quiet, nullptr);
    g_folder = makeScratchFolder("fuzz_graph_loader");
    g_scene = g_folder + "/scene.qsn";
    g_exe = *argc > 0 ? (*argv)[0] : "fuzz_graph_loader";
    writeScratchFile(g_scene, kHead, std::strlen(kHead));
    g_api = new vyrRT_api;
    g_api->set_version(9, 0, 0);
    vyrRT_init_record record;
    record.scene_file = g_scene.c_str();
    record.executable_path = g_exe.c_str();
    record.major_version = 9;
    if (g_api->init(record) != VYR_RT_SUCCESS || g_api->scene_load(g_scene.c_str()) != VYR_RT_SUCCESS ||
        g_api->setup(false) != VYR_RT_SUCCESS)
        std::abort();
    pinLoadedLibraries();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string text = std::string(reinterpret_cast<const char *>(data), size) +
                             "\nmaterial \"Fuzzed\" {\n  slot 0 @40\n  id 0\n}\n";
    vyrScene *scene = g_api->scene_get();
    vyr_clear_scene(scene, kClearAll);
    vyr_error_clear(scene);
    std::string error;
    if (!vyr_scene_parse_text(scene, text, error))
        return 0;
    {
        vyrMaterialGraph::KMaterialManager manager(g_api);
        KUndoStack stack;
        manager.setUndoStack(&stack);
        if (vyrMaterialGraph::KShaderGraph *graph = manager.graphOf(vyr::MaterialId(0)))
            graph->dump();
        // Every other material too: multi-materials load sub-material by
        // sub-material.
        std::vector<uint32_t> ids;
        g_api->material_ids_get(ids);
        for (uint32_t id : ids)
            if (vyrMaterialGraph::KShaderGraph *graph = manager.graphOf(vyr::MaterialId(int32_t(id))))
                graph->commitGraph(false);
    }
    // No event loop deletes the graphs that did not load, and no render loop
    // takes the commits and releases: both happen here, before the next
    // input empties the scene they point into.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    g_api->events_flush(true);
    return 0;
}
