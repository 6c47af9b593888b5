/*
 * Moves the content of one scene into another and frees the records that a scene's model owns.
 * vyr_scene_take locks both registries and then runs the helpers in turn: materials, items with
 * their objects, the root's list, images, cameras, and last the plain record lists and settings.
 * Each step empties its source, so a record has one owner when the source scene is destroyed. An
 * id is kept if it is free in the target; changed ids of materials and items are passed to
 * vyr_import_note_remap.
 */
#include "vyrrender/scene/vyrscenemodel.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "vyrrender/scene/vyrimportmerge.h"
#include "vyrrender/scene/vyrscenestate.h"
#include "vyrrender/shaders/vyrshader.h"

namespace {

constexpr uint32_t kNone = 0xFFFFFFFFu;

// Hash tables have no fixed order, and the order decides who keeps an id and who gets which new
// one. Sorting makes the outcome repeatable.
template <typename Table>
std::vector<uint32_t> sortedIds(const Table &table)
{
    std::vector<uint32_t> ids;
    ids.reserve(table.size());
    for (const auto &entry : table)
        ids.push_back(entry.first);
    std::sort(ids.begin(), ids.end());
    return ids;
}

// For raw pointers the move is a plain copy, so it is the clear that ends the source's ownership.
template <typename Record>
void moveAll(std::vector<Record> &to, std::vector<Record> &from)
{
    for (auto &record : from)
        to.push_back(std::move(record));
    from.clear();
}

// Materials keep their ids when free; the new ids of the others.
std::unordered_map<uint32_t, uint32_t> takeMaterials(vyrScene *scene, vyrScene *from)
{
    std::unordered_map<uint32_t, uint32_t> renamed;
    auto &materials = from->state->materials.byId;
    std::vector<vyrMaterial *> moved;
    for (uint32_t id : sortedIds(materials)) {
        vyrMaterial *material = materials[id];
        const uint32_t newId = scene->state->materials.add(material);
        if (newId != id) {
            renamed[id] = newId;
            vyr_import_note_remap(scene, true, id, newId);
        }
        moved.push_back(material);
    }
    materials.clear();
    // Runs after all materials were added, because a list may name one that is renamed later. If 7
    // became 12, an entry 7 turns into 12; each entry is looked up once by its old id, so a rename
    // of 12 is not applied on top.
    for (vyrMaterial *material : moved)
        if (material->related)
            for (uint32_t &id : *material->related) {
                auto it = renamed.find(id);
                if (it != renamed.end())
                    id = it->second;
            }
    return renamed;
}

vyrObject *itemObject(vyrGroup_item *item)
{
    if (item->kind == VYR_ITEM_OBJECT || item->kind == VYR_ITEM_INSTANCE)
        return static_cast<vyrObject *>(item->ref);
    return nullptr;
}

// The caller must hold registryMutex, as both tables are read without a lock here.
bool taken(vyrScene *scene, uint32_t id)
{
    return id == kNone || scene->model->items.count(id) || scene->state->objects.find(id);
}

// Keeps the wanted id when it can. Otherwise, with next at 10 and 10 in use, it answers 11 and
// leaves next at 12. It takes no lock because vyr_scene_take already holds the mutex.
uint32_t freeId(vyrScene *scene, uint32_t wanted)
{
    if (!taken(scene, wanted))
        return wanted;
    uint32_t &next = scene->model->nextItemId;
    while (taken(scene, next))
        ++next;
    return next++;
}

// Items and their objects share ids; objects outside items follow.
void takeItems(vyrScene *scene, vyrScene *from)
{
    auto &items = from->model->items;
    auto &objects = from->state->objects.byId;
    for (uint32_t id : sortedIds(items)) {
        vyrGroup_item *item = items[id];
        vyrObject *object = itemObject(item);
        // Removes the object from the source table so that the second loop does not move it again.
        // The pointer is compared because another object may be registered under that id.
        if (object && objects.count(object->id) && objects[object->id] == object)
            objects.erase(object->id);
        item->id = freeId(scene, id);
        if (item->id != id)
            vyr_import_note_remap(scene, false, id, item->id);
        scene->model->items[item->id] = item;
        if (object) {
            object->id = item->id;
            scene->state->objects.byId[object->id] = object;
        }
        if (item->kind == VYR_ITEM_CAMERA && item->ref)
            static_cast<vyrCamera *>(item->ref)->id = item->id;
    }
    items.clear();
    // What remains was not reached through an item. It comes second, so items have first claim on
    // the ids.
    for (uint32_t id : sortedIds(objects)) {
        vyrObject *object = objects[id];
        object->id = freeId(scene, id);
        scene->state->objects.byId[object->id] = object;
    }
    objects.clear();
}

void takeRootItems(vyrScene *scene, vyrScene *from)
{
    // tail points at the link to fill, not at an item, so an empty root list needs no special
    // case.
    vyrGroup_item **tail = &scene->root->first_item;
    while (*tail)
        tail = &(*tail)->next;
    *tail = from->root->first_item;
    from->root->first_item = nullptr;
    // *tail is now the first moved item, so the target's earlier items are not touched. Only this
    // top level changes parent; deeper items stay in their groups.
    for (vyrGroup_item *item = *tail; item; item = item->next) {
        item->parent = scene->root;
        if (item->kind == VYR_ITEM_GROUP && item->ref)
            static_cast<vyrGroup *>(item->ref)->parent = scene->root;
        if (vyrObject *object = itemObject(item))
            object->parent = scene->root;
    }
}

// With counts 2 and 3 for the same name, the target's image ends at 5 and the other record is
// deleted. Images without a name match nothing and are moved over.
void takeImages(vyrScene *scene, vyrScene *from)
{
    for (vyrImage *image : from->state->images) {
        vyrImage *known = nullptr;
        for (vyrImage *mine : scene->state->images)
            if (mine->name && image->name && std::strcmp(mine->name, image->name) == 0)
                known = mine;
        if (!known) {
            scene->state->images.push_back(image);
            continue;
        }
        known->ref_count += image->ref_count;
        vyr_free(image->name);
        delete image;
    }
    from->state->images.clear();
}

void takeCameras(vyrScene *scene, vyrScene *from)
{
    auto &cameras = scene->model->cameras;
    for (vyrCamera *camera : from->model->cameras) {
        // Cameras are also chained through next, so the last one held must be linked to the
        // newcomer to keep chain and vector in the same order.
        if (!cameras.empty())
            cameras.back()->next = camera;
        cameras.push_back(camera);
    }
    from->model->cameras.clear();
}

} // namespace

// The definitions are freed by their own vector after this body, so they still exist while the
// shaders are deleted. items does not own, so nothing is deleted through it.
vyrScene::Model::~Model()
{
    for (vyrShader *shader : shaders)
        vyr_shader_delete(shader);
    for (vyrCamera *camera : cameras) {
        vyr_free(camera->name);
        delete camera;
    }
    for (vyrAnimation *animation : animations) {
        vyr_free(animation->name);
        vyr_free(animation->installer);
        delete animation;
    }
    for (vyrPlacement *placement : placements) {
        vyr_free(placement->name);
        delete placement;
    }
    for (vyrGroup_item *item : attached)
        delete item;
    vyr_animation_evaluator_release(animationEvaluator.exchange(nullptr));
}

const vyrShader_definition *vyr_scene_add_definition(vyrScene *scene,
                                                     std::unique_ptr<vyrShader_definition_store> store)
{
    if (!scene || !store)
        return nullptr;
    std::lock_guard<std::mutex> lock(scene->state->registryMutex);
    scene->model->definitions.push_back(std::move(store));
    // The store sits behind a unique_ptr, so this address holds when the vector grows and when
    // moveAll hands the store to another scene.
    return &scene->model->definitions.back()->definition;
}

void vyr_scene_take(vyrScene *scene, vyrScene *from)
{
    if (!scene || !from || scene == from)
        return;
    // Both mutexes are taken together without risk of deadlock against a take in the opposite
    // direction. The test for the same scene above matters here, since one mutex cannot be locked
    // twice.
    std::scoped_lock lock(scene->state->registryMutex, from->state->registryMutex);
    takeMaterials(scene, from);
    takeItems(scene, from);
    takeRootItems(scene, from);
    takeImages(scene, from);
    takeCameras(scene, from);
    vyrScene::Model &to = *scene->model;
    vyrScene::Model &src = *from->model;
    moveAll(to.shaders, src.shaders);
    moveAll(to.definitions, src.definitions);
    moveAll(to.animations, src.animations);
    moveAll(to.placements, src.placements);
    moveAll(to.attached, src.attached);
    to.settings.merge(std::move(src.settings));
}
