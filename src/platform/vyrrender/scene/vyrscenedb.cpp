/*
 * Registers a scene's records, finds them again by id, name or list, and frees them at the scene's
 * end. The registering calls take state->registryMutex themselves, while idTaken and freshId
 * expect it to be held already. Items and objects draw fresh ids from one counter,
 * model->nextItemId; materials are numbered by their own table. A new item is first linked into
 * its group and then registered, which brings its object under the same id. At the end groups and
 * items go first, then objects, materials and images from their tables.
 */
#include "vyrrender/scene/vyrscenedb.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <unordered_set>

#include "vyrrender/scene/vyrscenemodel.h"
#include "vyrrender/scene/vyrscenestate.h"
#include "vyrrender/shaders/vyrshader.h"
#include "vyrrender/render/vyrtraceworld.h"

namespace {

vyrGroup *newRootGroup()
{
    vyrGroup *root = new vyrGroup;
    // Must be a vyr_malloc copy, not the literal, because deleteGroup releases it with vyr_free.
    root->name = vyr_string_dup("root");
    return root;
}

// Groups are reached through items of kind VYR_ITEM_GROUP; the visited set
// keeps a malformed hierarchy (a group listed twice) from being freed twice.
void deleteGroup(vyrGroup *group, std::unordered_set<vyrGroup *> &visited)
{
    // A group is marked before its items are walked, so one that contains itself ends the
    // recursion too.
    if (!group || !visited.insert(group).second)
        return;
    for (vyrGroup_item *item = group->first_item; item;) {
        vyrGroup_item *next = item->next;
        if (item->kind == VYR_ITEM_GROUP)
            deleteGroup(static_cast<vyrGroup *>(item->ref), visited);
        if (item->kind == VYR_ITEM_BINARY_CHUNK && item->ref) {
            auto *chunk = static_cast<vyrBinary_chunk *>(item->ref);
            vyr_free(chunk->data);
            vyr_free(chunk);
        }
        // For other kinds only the item goes. Objects are freed from the id table in ~vyrScene, so
        // one that several instance items refer to is still deleted once.
        delete item;
        item = next;
    }
    vyr_free(group->name);
    delete group;
}

void deleteRecord(vyrObject *object)
{
    // The field is gone after the delete, so the pointer is saved first; the name stays valid
    // while the destructor runs.
    char *name = object->name;
    delete object;
    vyr_free(name);
}

void deleteRecord(vyrMaterial *material)
{
    delete material->related;
    vyr_free(material->name);
    delete material;
}

void deleteRecord(vyrImage *image)
{
    vyr_free(image->name);
    delete image;
}

// The list getters return references, so a null scene needs an empty list that outlives the call.
const std::vector<vyrImage *> kNoImages;
const std::vector<vyrCamera *> kNoCameras;
constexpr uint32_t kNone = 0xFFFFFFFFu;

vyrObject *itemObject(const vyrGroup_item *item)
{
    if (item && (item->kind == VYR_ITEM_OBJECT || item->kind == VYR_ITEM_INSTANCE))
        return static_cast<vyrObject *>(item->ref);
    return nullptr;
}

// Ids of group items and objects, with the registry mutex held. An id is
// taken when another item or another object holds it.
bool idTaken(vyrScene *scene, uint32_t id, const vyrGroup_item *item, const vyrObject *object)
{
    // The "no id" value counts as taken, which makes the callers replace it with a fresh one.
    if (id == kNone)
        return true;
    auto it = scene->model->items.find(id);
    if (it != scene->model->items.end() && it->second != item)
        return true;
    vyrObject *known = scene->state->objects.find(id);
    return known && known != object;
}

// Steps the shared counter past ids in use: with next at 4 and ids 4 and 5 taken it returns 6 and
// leaves 7 for the following call. Ids given explicitly do not move the counter, hence the test
// for each candidate.
uint32_t freshId(vyrScene *scene, const vyrGroup_item *item, const vyrObject *object)
{
    uint32_t &next = scene->model->nextItemId;
    while (idTaken(scene, next, item, object))
        ++next;
    return next++;
}

} // namespace

vyrScene::vyrScene() : root(newRootGroup()), state(new State), model(new Model) {}

vyrScene::~vyrScene()
{
    vyr_scene_release_renderers(this);
    // A later scene at this address must not find this one's world.
    vyr_scene_set_trace_world(this, nullptr);
    std::unordered_set<vyrGroup *> visited;
    deleteGroup(root, visited);
    // The table must hold each object under one id only, or it would be deleted twice here;
    // vyr_scene_add_item keeps to that when it renumbers an object.
    for (auto &entry : state->objects.byId)
        deleteRecord(entry.second);
    for (auto &entry : state->materials.byId)
        deleteRecord(entry.second);
    for (vyrImage *image : state->images)
        deleteRecord(image);
    delete model;
    delete state;
}

vyrScene *vyr_scene_new()
{
    return new vyrScene;
}

void vyr_scene_delete(vyrScene *scene)
{
    vyr_progress_class_register(scene, nullptr);
    delete scene;
}

uint32_t vyr_scene_add_object(vyrScene *scene, vyrObject *object)
{
    if (!scene || !object)
        return 0xFFFFFFFFu;
    std::lock_guard<std::mutex> lock(scene->state->registryMutex);
    // Needed for an object registered through its item: idTaken gets a null item below, so the
    // object's own item would count as another holder and the object would be renumbered.
    if (scene->state->objects.find(object->id) == object)
        return object->id;
    if (idTaken(scene, object->id, nullptr, object))
        object->id = freshId(scene, nullptr, object);
    return scene->state->objects.add(object);
}

uint32_t vyr_scene_add_item(vyrScene *scene, vyrGroup_item *item)
{
    if (!scene || !item)
        return kNone;
    std::lock_guard<std::mutex> lock(scene->state->registryMutex);
    auto &items = scene->model->items;
    auto known = items.find(item->id);
    if (known != items.end() && known->second == item)
        return item->id;
    vyrObject *object = itemObject(item);
    uint32_t id = item->id;
    // An item without an id takes over its object's. An object registered as 12 and then given an
    // item with id 0xFFFFFFFF leaves both at 12, since idTaken ignores this very object.
    if (id == kNone && object)
        id = object->id;
    if (idTaken(scene, id, item, object))
        id = freshId(scene, item, object);
    item->id = id;
    items[id] = item;
    // The item's id wins. If the item has 9 and the object was registered as 12, entry 12 is
    // erased and the object moves to 9. The comparison with the found record keeps another object
    // that holds the old id in place.
    if (object) {
        auto &objects = scene->state->objects.byId;
        auto old = objects.find(object->id);
        if (old != objects.end() && old->second == object)
            objects.erase(old);
        object->id = id;
        objects[id] = object;
    }
    if (item->kind == VYR_ITEM_CAMERA && item->ref)
        static_cast<vyrCamera *>(item->ref)->id = id;
    return id;
}

uint32_t vyr_group_add_item(vyrScene *scene, vyrGroup *group, vyrGroup_item *item)
{
    if (!scene || !group || !item)
        return kNone;
    // The item must not be in a list yet: clearing next would cut off the items behind it.
    item->parent = group;
    item->next = nullptr;
    // Walks the links rather than the items, so an empty group needs no case of its own. The cost
    // grows with the length of the list.
    vyrGroup_item **tail = &group->first_item;
    while (*tail)
        tail = &(*tail)->next;
    *tail = item;
    if (item->kind == VYR_ITEM_GROUP && item->ref) {
        auto *sub = static_cast<vyrGroup *>(item->ref);
        sub->parent = group;
        sub->own_item = item;
    }
    // An object shared by several items ends up with the group of the item added last.
    if (vyrObject *object = itemObject(item))
        object->parent = group;
    return vyr_scene_add_item(scene, item);
}

// On null input the chunk stays with the caller; otherwise it belongs to the scene and is freed in
// deleteGroup. The item's id can differ from the one passed in when that is taken or 0xFFFFFFFF,
// so read it from the returned item.
vyrGroup_item *vyrGroup::add_binary_chunk(vyrScene *scene, vyrBinary_chunk *chunk, uint32_t id)
{
    if (!scene || !chunk)
        return nullptr;
    auto *item = new vyrGroup_item;
    item->kind = VYR_ITEM_BINARY_CHUNK;
    item->ref = chunk;
    item->id = id;
    vyr_group_add_item(scene, this, item);
    return item;
}

vyrGroup_item *vyr_group_item_from_id(vyrScene *scene, uint32_t id)
{
    if (!scene)
        return nullptr;
    std::lock_guard<std::mutex> lock(scene->state->registryMutex);
    auto it = scene->model->items.find(id);
    return it == scene->model->items.end() ? nullptr : it->second;
}

namespace {

// The member pointer selects which list of the model to extend. Repeats are dropped by a linear
// search, because a record listed twice in an owning list would be freed twice.
template <typename Record>
void addOwned(vyrScene *scene, std::vector<Record *> vyrScene::Model::*list, Record *record)
{
    if (!scene || !record)
        return;
    std::lock_guard<std::mutex> lock(scene->state->registryMutex);
    auto &records = scene->model->*list;
    for (Record *known : records)
        if (known == record)
            return;
    records.push_back(record);
}

} // namespace

void vyr_scene_add_shader(vyrScene *scene, vyrShader *shader)
{
    addOwned(scene, &vyrScene::Model::shaders, shader);
}

void vyr_scene_add_camera(vyrScene *scene, vyrCamera *camera)
{
    if (!scene || !camera)
        return;
    std::lock_guard<std::mutex> lock(scene->state->registryMutex);
    auto &cameras = scene->model->cameras;
    for (vyrCamera *known : cameras)
        if (known == camera)
            return;
    // The cameras are also chained through next in list order: after A and B, adding C sets B's
    // next to C. The search for repeats has to come first, since adding A again would clear its
    // next and break the chain.
    if (!cameras.empty())
        cameras.back()->next = camera;
    camera->next = nullptr;
    cameras.push_back(camera);
}

void vyr_scene_add_animation(vyrScene *scene, vyrAnimation *animation)
{
    addOwned(scene, &vyrScene::Model::animations, animation);
}

void vyr_scene_add_placement(vyrScene *scene, vyrPlacement *placement)
{
    addOwned(scene, &vyrScene::Model::placements, placement);
}

void vyr_scene_add_attached_item(vyrScene *scene, vyrGroup_item *item)
{
    addOwned(scene, &vyrScene::Model::attached, item);
}

const std::vector<vyrCamera *> &vyr_camera_list(vyrScene *scene)
{
    return scene ? scene->model->cameras : kNoCameras;
}

vyrScene_settings *vyr_scene_settings(vyrScene *scene)
{
    return scene ? &scene->model->settings : nullptr;
}

const std::vector<uint8_t> *vyr_icon_get(vyrScene *scene)
{
    if (!scene || scene->model->settings.icon.empty())
        return nullptr;
    return &scene->model->settings.icon;
}

std::vector<std::string> vyr_get_custom_modules(vyrScene *scene)
{
    // Filled with copies, so the names stay valid when the settings change later.
    std::vector<std::string> names;
    if (scene)
        for (const vyrScene_section &section : scene->model->settings.sections)
            names.push_back(section.name);
    return names;
}

uint32_t vyr_scene_add_material(vyrScene *scene, vyrMaterial *material)
{
    if (!scene || !material)
        return 0xFFFFFFFFu;
    std::lock_guard<std::mutex> lock(scene->state->registryMutex);
    // Materials have a table of their own, so a material and an object may carry the same number.
    return scene->state->materials.add(material);
}

void vyr_scene_add_image(vyrScene *scene, vyrImage *image)
{
    if (!scene || !image)
        return;
    std::lock_guard<std::mutex> lock(scene->state->registryMutex);
    auto &images = scene->state->images;
    for (vyrImage *known : images)
        if (known == image)
            return;
    images.push_back(image);
}

vyrScene_options *vyr_scene_options(vyrScene *scene)
{
    return scene ? &scene->options : nullptr;
}

vyrObject *vyr_object_from_id(vyrScene *scene, uint32_t id)
{
    if (!scene)
        return nullptr;
    std::lock_guard<std::mutex> lock(scene->state->registryMutex);
    return scene->state->objects.find(id);
}

vyrMaterial *vyr_material_get(vyrScene *scene, uint32_t id)
{
    if (!scene)
        return nullptr;
    std::lock_guard<std::mutex> lock(scene->state->registryMutex);
    return scene->state->materials.find(id);
}

std::vector<vyrMaterial *> vyr_in_project_materials(vyrScene *scene)
{
    std::vector<vyrMaterial *> out;
    if (!scene)
        return out;
    {
        std::lock_guard<std::mutex> lock(scene->state->registryMutex);
        for (const auto &entry : scene->state->materials.byId)
            out.push_back(entry.second);
    }
    // Sorting by id gives callers an order that does not depend on the table's. It works on the
    // copied pointers, after the lock is released.
    std::sort(out.begin(), out.end(), [](const vyrMaterial *a, const vyrMaterial *b) { return a->id < b->id; });
    return out;
}

vyrImage *vyr_scene_find_image(vyrScene *scene, const char *name)
{
    if (!scene || !name)
        return nullptr;
    std::lock_guard<std::mutex> lock(scene->state->registryMutex);
    // Names are compared exactly, case included; unnamed images are passed over, and the first
    // match in list order wins.
    for (vyrImage *image : scene->state->images)
        if (image->name && std::strcmp(image->name, name) == 0)
            return image;
    return nullptr;
}

const std::vector<vyrImage *> &vyr_image_list(vyrScene *scene)
{
    return scene ? scene->state->images : kNoImages;
}

int64_t vyr_call_info_shader(vyrRay *ray, vyrShader *shader, int request, void *data)
{
    // A shader without an info function answers 0 to any request. The ray is passed on untested,
    // so whether it may be null is up to that function.
    if (!shader || !shader->info)
        return 0;
    return shader->info(ray, shader, request, data);
}
