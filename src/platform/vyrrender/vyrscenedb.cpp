/*
 * Creates and frees scenes and keeps the registry of objects, materials and images behind them.
 * Adding a record and looking one up by id take the registry mutex, while the image list is handed
 * out by reference without it. Destruction frees the group tree first and the registered records
 * after it; group items merely point at objects, so no object is freed through the tree.
 */
#include "vyrrender/vyrscenedb.h"

#include <unordered_set>

#include "vyrrender/vyrscenestate.h"

namespace {

vyrGroup *newRootGroup()
{
    vyrGroup *root = new vyrGroup;
    root->name = vyr_string_dup("root");
    return root;
}

// Groups are reached through items of kind VYR_ITEM_GROUP; the visited set
// keeps a malformed hierarchy (a group listed twice) from being freed twice.
void deleteGroup(vyrGroup *group, std::unordered_set<vyrGroup *> &visited)
{
    if (!group || !visited.insert(group).second)
        return;
    for (vyrGroup_item *item = group->first_item; item;) {
        // Read before the item is deleted, since the link lives inside the item.
        vyrGroup_item *next = item->next;
        if (item->kind == VYR_ITEM_GROUP)
            deleteGroup(static_cast<vyrGroup *>(item->ref), visited);
        delete item;
        item = next;
    }
    vyr_free(group->name);
    delete group;
}

void deleteRecord(vyrObject *object)
{
    // The name has to be picked up before the delete, because the record cannot be read
    // afterwards. The virtual destructor lets subclass records go through this path too.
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

// Gives vyr_image_list something lasting to refer to when the scene is null.
const std::vector<vyrImage *> kNoImages;

} // namespace

vyrScene::vyrScene() : root(newRootGroup()), state(new State) {}

vyrScene::~vyrScene()
{
    std::unordered_set<vyrGroup *> visited;
    deleteGroup(root, visited);
    for (auto &entry : state->objects.byId)
        deleteRecord(entry.second);
    for (auto &entry : state->materials.byId)
        deleteRecord(entry.second);
    for (vyrImage *image : state->images)
        deleteRecord(image);
    delete state;
}

vyrScene *vyr_scene_new()
{
    return new vyrScene;
}

void vyr_scene_delete(vyrScene *scene)
{
    delete scene;
}

uint32_t vyr_scene_add_object(vyrScene *scene, vyrObject *object)
{
    if (!scene || !object)
        return 0xFFFFFFFFu;
    std::lock_guard<std::mutex> lock(scene->state->registryMutex);
    // May write a new id into the object: in an empty scene the first one arriving with 0xFFFFFFFF
    // becomes 0 and the next such one 1.
    return scene->state->objects.add(object);
}

uint32_t vyr_scene_add_material(vyrScene *scene, vyrMaterial *material)
{
    if (!scene || !material)
        return 0xFFFFFFFFu;
    std::lock_guard<std::mutex> lock(scene->state->registryMutex);
    return scene->state->materials.add(material);
}

void vyr_scene_add_image(vyrScene *scene, vyrImage *image)
{
    if (!scene || !image)
        return;
    std::lock_guard<std::mutex> lock(scene->state->registryMutex);
    // Compared by address. A pointer listed twice would be deleted twice in the destructor.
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

const std::vector<vyrImage *> &vyr_image_list(vyrScene *scene)
{
    return scene ? scene->state->images : kNoImages;
}

int64_t vyr_call_info_shader(vyrRay *ray, vyrShader *shader, int request, void *data)
{
    if (!shader || !shader->info)
        return 0;
    return shader->info(ray, shader, request, data);
}
