// Emptying a scene in place: the API object, its renderers and the scene's
// address stay, so that a further file can be parsed into the same scene.
#include <mutex>

#include "vyrrender/vyrscenedb.h"
#include "vyrrender/vyrscenemodel.h"
#include "vyrrender/vyrscenestate.h"
#include "vyrrender/vyrtraceworld.h"

namespace {

constexpr int32_t kClearHierarchy = 1;
constexpr int32_t kClearMaterials = 2;
constexpr int32_t kClearAll = kClearHierarchy | kClearMaterials;

// Fresh ids again, as in a new scene; only valid once the tables are empty.
void resetIds(vyrScene *scene)
{
    std::lock_guard<std::mutex> lock(scene->state->registryMutex);
    scene->state->objects.next = 0;
    scene->state->materials.next = 0;
    scene->model->nextItemId = 0;
}

} // namespace

bool vyr_clear_scene(vyrScene *scene, int32_t what)
{
    // Objects point at their materials and materials are shared by the
    // hierarchy: clearing one half alone would leave dangling pointers.
    if (!scene || (what & kClearAll) != kClearAll)
        return false;
    {
        std::lock_guard<std::mutex> lock(scene->state->renderers.mutex);
        scene->state->renderers.camera = nullptr;
    }
    // The published world still points into the records about to go.
    vyr_scene_set_trace_world(scene, nullptr);
    // Moving everything into a scratch scene and deleting that one frees the
    // records exactly as a scene's end does.
    vyrScene *scratch = vyr_scene_new();
    vyr_scene_take(scratch, scene);
    vyr_scene_delete(scratch);
    // The root stays (its address is the scene's), with none of its former state.
    char *rootName = scene->root->name;
    *scene->root = vyrGroup();
    scene->root->name = rootName;
    resetIds(scene);
    return true;
}
