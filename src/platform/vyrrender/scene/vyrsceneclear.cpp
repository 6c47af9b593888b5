// Emptying a scene in place: the API object, its renderers and the scene's
// address stay, so that a further file can be parsed into the same scene.
#include <mutex>
#include <unordered_set>

#include "vyrrender/scene/vyrscenedb.h"
#include "vyrrender/scene/vyrscenemodel.h"
#include "vyrrender/scene/vyrscenestate.h"
#include "vyrrender/render/vyrtraceworld.h"

namespace {

constexpr int32_t kClearHierarchy = 1;
constexpr int32_t kClearMaterials = 2;
constexpr int32_t kClearAll = kClearHierarchy | kClearMaterials;

// The root stays (its address is the scene's), with none of its former state.
void resetRoot(vyrScene *scene, vyrGroup_item *items)
{
    char *rootName = scene->root->name;
    *scene->root = vyrGroup();
    scene->root->name = rootName;
    scene->root->first_item = items;
}

// Fresh ids again, as in a new scene; the tables skip ids still taken.
void resetIds(vyrScene *scene, bool materials)
{
    std::lock_guard<std::mutex> lock(scene->state->registryMutex);
    scene->state->objects.next = 0;
    if (materials)
        scene->state->materials.next = 0;
    scene->model->nextItemId = 0;
}

void clearAll(vyrScene *scene)
{
    {
        std::lock_guard<std::mutex> lock(scene->state->renderers.mutex);
        scene->state->renderers.camera = nullptr;
    }
    // Moving everything into a scratch scene and deleting that one frees the
    // records exactly as a scene's end does.
    vyrScene *scratch = vyr_scene_new();
    vyr_scene_take(scratch, scene);
    vyr_scene_delete(scratch);
    resetRoot(scene, nullptr);
    resetIds(scene, true);
}

// Takes the camera items out of every group list below `group`, in order;
// the visited set guards against a group listed twice.
void takeCameraItems(vyrGroup *group, std::vector<vyrGroup_item *> &out, std::unordered_set<vyrGroup *> &visited)
{
    if (!group || !visited.insert(group).second)
        return;
    for (vyrGroup_item **link = &group->first_item; *link;) {
        vyrGroup_item *item = *link;
        if (item->kind == VYR_ITEM_CAMERA) {
            *link = item->next;
            item->next = nullptr;
            out.push_back(item);
            continue;
        }
        if (item->kind == VYR_ITEM_GROUP)
            takeCameraItems(static_cast<vyrGroup *>(item->ref), out, visited);
        link = &item->next;
    }
}

// Moves out of `list` every record not in `keep` into `to`.
template <typename Record>
void moveUnkept(std::vector<Record *> &list, std::vector<Record *> &to, const std::unordered_set<const void *> &keep)
{
    std::vector<Record *> kept;
    for (Record *record : list)
        (keep.count(record) ? kept : to).push_back(record);
    list.swap(kept);
}

// The view stays with the materials: cameras (their items move to the root),
// the items attached to them and those items' animations. Everything else of
// the hierarchy moves into the scratch scene, whose end frees it.
void moveHierarchy(vyrScene *scene, vyrScene *scratch)
{
    std::lock_guard<std::mutex> lock(scene->state->registryMutex);
    vyrScene::Model &model = *scene->model;
    std::unordered_set<const void *> keep;
    for (vyrCamera *camera : model.cameras)
        for (vyrGroup_item *item = camera->first_item; item; item = item->next) {
            keep.insert(item);
            keep.insert(item->ref);
        }
    std::vector<vyrGroup_item *> cameraItems;
    std::unordered_set<vyrGroup *> visited;
    takeCameraItems(scene->root, cameraItems, visited);
    vyrGroup_item *kept = nullptr;
    for (auto it = cameraItems.rbegin(); it != cameraItems.rend(); ++it) {
        (*it)->parent = scene->root;
        (*it)->next = kept;
        kept = *it;
    }
    scratch->root->first_item = scene->root->first_item;
    scene->root->first_item = nullptr;
    scratch->state->objects.byId.swap(scene->state->objects.byId);
    moveUnkept(model.animations, scratch->model->animations, keep);
    moveUnkept(model.attached, scratch->model->attached, keep);
    scratch->model->placements.swap(model.placements);
    model.items.clear();
    for (vyrGroup_item *item : cameraItems)
        model.items[item->id] = item;
    resetRoot(scene, kept);
}

void clearHierarchy(vyrScene *scene)
{
    vyrScene *scratch = vyr_scene_new();
    moveHierarchy(scene, scratch);
    vyr_scene_delete(scratch);
    resetIds(scene, false);
}

} // namespace

bool vyr_clear_scene(vyrScene *scene, int32_t what)
{
    // Objects point at their materials: the materials alone cannot go.
    if (!scene || (what != kClearAll && what != kClearHierarchy))
        return false;
    // The published world still points into the records about to go.
    vyr_scene_set_trace_world(scene, nullptr);
    if (what == kClearAll)
        clearAll(scene);
    else
        clearHierarchy(scene);
    return true;
}
