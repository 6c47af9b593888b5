/*
 * Keeps the bookkeeping of an import and carries out the edits that delete, merge, copy and swap
 * parts of the scene hierarchy. vyr_initialize_import hangs fresh state on the scene, id remaps
 * are noted while it is active, and vyr_finalize_import recounts the instances and closes it. The
 * edits walk singly linked item lists, recursing into groups, and have to keep the links, the
 * parent pointers and the objects' ref_count in step. That count decides whether deleteObject may
 * free an object and whether mergeableMesh may join a mesh. Entries erased here from the scene's
 * registries are erased under registryMutex.
 */
#include "vyrrender/scene/vyrimportmerge.h"

#include <cstring>
#include <mutex>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "vyrrender/scene/vyrmeshobject.h"
#include "vyrrender/render/vyrrenderers.h"
#include "vyrrender/scene/vyrscenemodel.h"
#include "vyrrender/scene/vyrscenestate.h"
#include "vyrrender/render/vyrtraceworld.h"

struct vyrImport_state {
    // Held while the two id maps are read or written.
    std::mutex mutex;
    // True from vyr_initialize_import to vyr_finalize_import; remaps noted outside that span are
    // dropped.
    bool active = false;
    uint32_t buildFlags = 0;
    // From an id in the file to the id in the scene, filled by vyr_import_note_remap.
    std::unordered_map<uint32_t, uint32_t> itemIds;
    std::unordered_map<uint32_t, uint32_t> materialIds;
    // Ids of the materials registered when the import began; vyr_extra_materials_clear spares
    // these.
    std::unordered_set<uint32_t> materialsBefore;
};

namespace {

constexpr uint32_t kNone = 0xFFFFFFFFu;

// Separate from the scene locks, as the name belongs to the process and not to a scene.
std::mutex g_fileNameMutex;
std::string g_fileName;

// Null without a scene or when no import state was set up. Finalizing leaves the state in place,
// so remaps can still be looked up afterwards.
vyrImport_state *importState(vyrScene *scene)
{
    return scene ? scene->model->import.get() : nullptr;
}

vyrObject *itemObject(const vyrGroup_item *item)
{
    if (item && item->ref && (item->kind == VYR_ITEM_OBJECT || item->kind == VYR_ITEM_INSTANCE))
        return static_cast<vyrObject *>(item->ref);
    return nullptr;
}

// Repairs the direct children only: a subgroup that moved still holds its own items, so the parent
// pointers below it remain right.
void relink(vyrGroup *group)
{
    for (vyrGroup_item *item = group->first_item; item; item = item->next) {
        item->parent = group;
        if (vyrGroup *sub = vyr_item_group(item))
            sub->parent = group;
        if (vyrObject *object = itemObject(item))
            object->parent = group;
    }
}

// Moves the contents (items and the group's own state) from one group to
// another; the name and the owning item stay where they are.
void moveContents(vyrGroup &to, vyrGroup &from)
{
    // Overwrites the list `to` had, so a caller with items there must save them first, as
    // vyr_scene_hierarchy_put does.
    to.first_item = from.first_item;
    from.first_item = nullptr;
    to.flags = from.flags;
    to.attributes = std::move(from.attributes);
    to.thumbnail = std::move(from.thumbnail);
    to.input_transform = from.input_transform;
    to.local_transform = from.local_transform;
    to.full_transform = from.full_transform;
    to.texture_to_world = from.texture_to_world;
    to.transform_mode = from.transform_mode;
    to.has_contents = from.has_contents;
    relink(&to);
}

// Adds one to the source's count for each instance item. The visited set ends cycles and keeps a
// group reached twice in one walk from counting twice. The source flag is only set here; a recount
// that ends at 0 does not clear it.
void countInstances(vyrGroup *group, std::unordered_map<vyrObject *, uint32_t> &counts,
                    std::unordered_set<vyrGroup *> &visited)
{
    if (!group || !visited.insert(group).second)
        return;
    for (vyrGroup_item *item = group->first_item; item; item = item->next) {
        if (vyrGroup *sub = vyr_item_group(item))
            countInstances(sub, counts, visited);
        vyrObject *object = itemObject(item);
        if (!object || item->kind != VYR_ITEM_INSTANCE)
            continue;
        if (vyrObject *source = object->instance_source()) {
            ++counts[source];
            source->flags |= VYR_OBJECT_SOURCE;
        }
    }
}

void collectObjects(vyrGroup *group, std::vector<vyrObject *> &out, std::unordered_set<vyrGroup *> &visited)
{
    if (!group || !visited.insert(group).second)
        return;
    for (vyrGroup_item *item = group->first_item; item; item = item->next) {
        if (vyrGroup *sub = vyr_item_group(item))
            collectObjects(sub, out, visited);
        if (vyrObject *object = itemObject(item))
            out.push_back(object);
    }
}

// Counts of instances under the given groups, written into every object
// found there (0 for objects no instance uses).
void recount(std::initializer_list<vyrGroup *> groups)
{
    std::unordered_map<vyrObject *, uint32_t> counts;
    std::vector<vyrObject *> objects;
    for (vyrGroup *group : groups) {
        std::unordered_set<vyrGroup *> visited;
        countInstances(group, counts, visited);
        std::unordered_set<vyrGroup *> seen;
        collectObjects(group, objects, seen);
    }
    // Zero first, counts second: an object no instance uses ends at 0, while a source that lies
    // outside the groups still gets its number. Three instances of one mesh give that mesh 3.
    for (vyrObject *object : objects)
        object->ref_count = 0;
    for (const auto &[object, count] : counts)
        object->ref_count = count;
}

// ------------------------------------------------------------- deleting

void eraseFromList(std::vector<vyrAnimation *> &list, vyrAnimation *record)
{
    for (auto it = list.begin(); it != list.end(); ++it)
        if (*it == record) {
            // Erasing invalidates the iterator, so the loop must end here.
            list.erase(it);
            return;
        }
}

// Erases the id's entry only if it still points to this item, so an item sharing an id with
// another cannot unregister that other one.
void forgetItem(vyrScene *scene, vyrGroup_item *item)
{
    std::lock_guard<std::mutex> lock(scene->state->registryMutex);
    auto it = scene->model->items.find(item->id);
    if (it != scene->model->items.end() && it->second == item)
        scene->model->items.erase(it);
}

// Objects no instance uses go; the others stay registered.
void deleteObject(vyrScene *scene, vyrObject *object)
{
    // An instance lets go of its source first, so that a source deleted later in the same walk can
    // find its count at 0 and be freed too.
    if (auto *instance = dynamic_cast<vyrInstance_object *>(object))
        vyr_instance_source_set(instance, nullptr);
    // Instances still point to this object: with two of them left it only loses its parent and
    // lives on for them.
    if (object->ref_count > 0) {
        object->parent = nullptr;
        return;
    }
    {
        // The lock ends with this block, so the object's destructor runs without the registry
        // being held.
        std::lock_guard<std::mutex> lock(scene->state->registryMutex);
        auto &objects = scene->state->objects.byId;
        auto it = objects.find(object->id);
        if (it == objects.end() || it->second != object)
            return; // not the scene's to free
        objects.erase(it);
    }
    char *name = object->name;
    delete object;
    vyr_free(name);
}

// Frees both strings with the record, which is why cloneAnimation must give each copy strings of
// its own.
void deleteAnimation(vyrScene *scene, vyrAnimation *animation)
{
    {
        std::lock_guard<std::mutex> lock(scene->state->registryMutex);
        eraseFromList(scene->model->animations, animation);
    }
    vyr_free(animation->name);
    vyr_free(animation->installer);
    delete animation;
}

void deleteItems(vyrScene *scene, vyrGroup *group, std::unordered_set<vyrGroup *> &visited);

// Frees the item and, depending on its kind, what it refers to. It does not mend the list around
// the item: the caller has either unlinked it already or is dropping the whole list.
void deleteItem(vyrScene *scene, vyrGroup_item *item, std::unordered_set<vyrGroup *> &visited)
{
    forgetItem(scene, item);
    switch (item->kind) {
    case VYR_ITEM_OBJECT:
    case VYR_ITEM_INSTANCE:
        if (item->ref)
            deleteObject(scene, static_cast<vyrObject *>(item->ref));
        break;
    case VYR_ITEM_GROUP:
        if (vyrGroup *sub = vyr_item_group(item)) {
            // Contents go before the group record, because the walk reads the group's list.
            deleteItems(scene, sub, visited);
            vyr_free(sub->name);
            delete sub;
        }
        break;
    case VYR_ITEM_CAMERA:
        if (item->ref)
            vyr_scene_remove_camera(scene, static_cast<vyrCamera *>(item->ref));
        break;
    case VYR_ITEM_ANIMATION:
        if (item->ref)
            deleteAnimation(scene, static_cast<vyrAnimation *>(item->ref));
        break;
    case VYR_ITEM_BINARY_CHUNK:
        if (auto *chunk = static_cast<vyrBinary_chunk *>(item->ref)) {
            vyr_free(chunk->data);
            vyr_free(chunk);
        }
        break;
    // A placement falls in here: its item goes, the placement itself is left alone.
    default:
        break;
    }
    delete item;
}

void deleteItems(vyrScene *scene, vyrGroup *group, std::unordered_set<vyrGroup *> &visited)
{
    if (!visited.insert(group).second)
        return;
    for (vyrGroup_item *item = group->first_item; item;) {
        // Read before deleteItem, which frees the item and its link.
        vyrGroup_item *next = item->next;
        deleteItem(scene, item, visited);
        item = next;
    }
    group->first_item = nullptr;
}

// -------------------------------------------------------------- merging

bool sameName(const char *a, const char *b)
{
    // A missing name matches nothing, not even another missing name, so unnamed groups and meshes
    // are not merged; two empty strings do match.
    return a && b && std::strcmp(a, b) == 0;
}

// A missing transform counts as identity, so a mesh without one can merge with a mesh whose local
// transform is the identity matrix.
bool sameMatrix(const vyrObject_transform *a, const vyrObject_transform *b)
{
    const vyrMatrix identity;
    return (a ? a->local_transform : identity) == (b ? b->local_transform : identity);
}

// Appends `from`'s mesh to `to`'s; both in the same placement.
void appendMesh(vyrMesh_object &to, const vyrMesh_object &from)
{
    // The number of vertices already in `to`, three floats each. This and the checks below must
    // come before the positions are appended, which changes the size they compare against.
    const auto base = uint32_t(to.positions.size() / 3);
    // An optional array survives only if it is complete on both sides (three floats per vertex for
    // normals, two for uvs, four for colors). A partly filled one would no longer line up with the
    // vertices, so it is cleared instead.
    const bool normals = to.normals.size() == to.positions.size() && from.normals.size() == from.positions.size();
    const bool uvs = to.uvs.size() / 2 == base && from.uvs.size() / 2 == from.positions.size() / 3;
    const bool colors = to.colors.size() / 4 == base && from.colors.size() / 4 == from.positions.size() / 3;
    to.positions.insert(to.positions.end(), from.positions.begin(), from.positions.end());
    if (normals)
        to.normals.insert(to.normals.end(), from.normals.begin(), from.normals.end());
    else
        to.normals.clear();
    if (uvs)
        to.uvs.insert(to.uvs.end(), from.uvs.begin(), from.uvs.end());
    else
        to.uvs.clear();
    if (colors)
        to.colors.insert(to.colors.end(), from.colors.begin(), from.colors.end());
    else
        to.colors.clear();
    // The appended vertices start at `base`: with 4 vertices already in `to`, a triangle 0, 1, 2
    // becomes 4, 5, 6.
    for (uint32_t index : from.indices)
        to.indices.push_back(index + base);
}

vyrMesh_object *mergeableMesh(vyrGroup_item *item)
{
    if (!item || item->kind != VYR_ITEM_OBJECT || !(item->own_flags & VYR_ITEM_OWN_VISIBLE))
        return nullptr;
    auto *mesh = dynamic_cast<vyrMesh_object *>(static_cast<vyrObject *>(item->ref));
    // An object with instances is ruled out because they point to it and would show the joined
    // mesh or lose their source. This relies on ref_count being current, see recount. Attached
    // animations rule a mesh out as well.
    return mesh && mesh->ref_count == 0 && !mesh->first_animation ? mesh : nullptr;
}

// Where an item appended to the group's list goes.
vyrGroup_item **tailOf(vyrGroup &group)
{
    // Ends on the address of the null link itself, so an empty group needs no case of its own.
    vyrGroup_item **tail = &group.first_item;
    while (*tail)
        tail = &(*tail)->next;
    return tail;
}

void unlinkFrom(vyrGroup *group, vyrGroup_item *item)
{
    for (vyrGroup_item **link = &group->first_item; *link; link = &(*link)->next)
        if (*link == item) {
            *link = item->next;
            item->next = nullptr;
            return;
        }
}

// Compares each item with its later siblings and folds the matching ones into the earlier item,
// which keeps its place: groups a, b, a with equal flags become a, b, with the contents of the
// second a behind those of the first.
void mergeGroup(vyrScene *scene, vyrGroup *group, bool groups, bool objects, std::unordered_set<vyrGroup *> &visited)
{
    if (!visited.insert(group).second)
        return;
    for (vyrGroup_item *item = group->first_item; item; item = item->next) {
        for (vyrGroup_item *other = item->next; other;) {
            // Taken now, since `other` may be deleted below.
            vyrGroup_item *next = other->next;
            vyrGroup *a = vyr_item_group(item), *b = vyr_item_group(other);
            vyrMesh_object *ma = objects ? mergeableMesh(item) : nullptr;
            vyrMesh_object *mb = objects ? mergeableMesh(other) : nullptr;
            bool merged = false;
            if (groups && a && b && sameName(a->name, b->name) && a->flags == b->flags) {
                *tailOf(*a) = b->first_item;
                // Emptied before the deletion below, which would otherwise free the items that
                // have just passed to `a`.
                b->first_item = nullptr;
                relink(a);
                merged = true;
            } else if (ma && mb && sameName(ma->name, mb->name) && ma->material == mb->material &&
                       ma->materials == mb->materials && sameMatrix(ma->transform, mb->transform)) {
                appendMesh(*ma, *mb);
                merged = true;
            }
            if (merged) {
                unlinkFrom(group, other);
                std::unordered_set<vyrGroup *> none;
                deleteItem(scene, other, none);
            }
            other = next;
        }
        // Descends only after the siblings are joined, so children brought together by that are
        // compared too: two groups a, each holding a group x, first become one a with two x, then
        // one a with one x.
        if (vyrGroup *sub = vyr_item_group(item))
            mergeGroup(scene, sub, groups, objects, visited);
    }
}

// --------------------------------------------------------------- cloning

char *dup(const char *text)
{
    // Each copy needs a string of its own, because deleting a record frees its name.
    return text ? vyr_string_dup(text) : nullptr;
}

// The id and the list links are not carried over: the copy starts outside any list, and
// vyr_group_item_clone adds it to the scene.
vyrGroup_item *newItemLike(const vyrGroup_item *item, void *ref)
{
    auto *copy = new vyrGroup_item;
    copy->ref = ref;
    copy->kind = item->kind;
    copy->flags = item->flags;
    copy->local_center = item->local_center;
    copy->own_flags = item->own_flags;
    return copy;
}

vyrAnimation *cloneAnimation(vyrScene *scene, const vyrAnimation *animation)
{
    auto *copy = new vyrAnimation;
    // Still the original's target; vyr_group_clone redirects it when the target was copied along.
    copy->target = animation->target;
    copy->name = dup(animation->name);
    copy->installer = dup(animation->installer);
    copy->parameters = animation->parameters;
    vyr_scene_add_animation(scene, copy);
    return copy;
}

// Copies of the attached items of a chain, attached to the scene.
vyrGroup_item *cloneAttached(vyrScene *scene, const vyrGroup_item *first)
{
    vyrGroup_item *head = nullptr;
    vyrGroup_item **link = &head;
    for (const vyrGroup_item *item = first; item; item = item->next) {
        // Recursive by way of cloneRef, as an attached item may be an animation that needs a
        // record of its own.
        vyrGroup_item *copy = vyr_group_item_clone(scene, item);
        if (!copy)
            continue;
        vyr_scene_add_attached_item(scene, copy);
        *link = copy;
        link = &copy->next;
    }
    return head;
}

void copyObjectFields(vyrScene *scene, vyrObject &to, const vyrObject &from)
{
    to.material = from.material;
    to.name = dup(from.name);
    // No instance uses the new object yet, so the source mark must not come along;
    // vyr_instance_source_set adds it when one does.
    to.flags = from.flags & ~VYR_OBJECT_SOURCE;
    to.materials = from.materials;
    to.attributes = from.attributes;
    to.rounded_edges[0] = from.rounded_edges[0];
    to.rounded_edges[1] = from.rounded_edges[1];
    to.first_animation = cloneAttached(scene, from.first_animation);
}

vyrObject *cloneObject(vyrScene *scene, vyrObject *object)
{
    if (auto *mesh = dynamic_cast<vyrMesh_object *>(object)) {
        auto *copy = new vyrMesh_object;
        copyObjectFields(scene, *copy, *mesh);
        copy->positions = mesh->positions;
        copy->normals = mesh->normals;
        copy->uvs = mesh->uvs;
        copy->colors = mesh->colors;
        copy->indices = mesh->indices;
        if (mesh->transform)
            copy->own_transform() = *mesh->transform;
        return copy;
    }
    if (auto *instance = dynamic_cast<vyrInstance_object *>(object)) {
        auto *copy = new vyrInstance_object;
        copyObjectFields(scene, *copy, *instance);
        copy->flags |= VYR_OBJECT_INSTANCE;
        if (instance->transform)
            copy->own_transform() = *instance->transform;
        // The copy shows the same source as the original and must be counted there: a source with
        // 2 instances goes to 3. Assigning the pointer directly would leave the count short, and
        // deleteObject could free the source too early.
        vyr_instance_source_set(copy, instance->source);
        return copy;
    }
    // An object of neither class: vyr_group_item_clone still makes an item, with a null ref.
    return nullptr;
}

// The group's own state; no items, in no hierarchy.
vyrGroup *cloneGroup(const vyrGroup *group)
{
    // The copy constructor also takes over the pointers, so the ones below are replaced or
    // cleared; otherwise two groups would hold the same items and the same name string.
    // vyr_group_item_clone sets own_item afterwards.
    auto *copy = new vyrGroup(*group);
    copy->name = dup(group->name);
    copy->parent = nullptr;
    copy->first_item = nullptr;
    copy->own_item = nullptr;
    return copy;
}

vyrCamera *cloneCamera(vyrScene *scene, const vyrCamera *camera)
{
    auto *copy = new vyrCamera(*camera);
    copy->name = dup(camera->name);
    // The original's list link and id must not stay on the copy when it is added to the scene.
    copy->next = nullptr;
    copy->id = kNone;
    copy->first_item = cloneAttached(scene, camera->first_item);
    vyr_scene_add_camera(scene, copy);
    return copy;
}

vyrBinary_chunk *cloneChunk(const vyrBinary_chunk *chunk)
{
    // Taken from vyr_malloc because deleteItem returns both chunk and data with vyr_free.
    auto *copy = static_cast<vyrBinary_chunk *>(vyr_malloc(sizeof(vyrBinary_chunk)));
    if (!copy)
        return nullptr;
    // Size stays 0 until the data is really there: if its allocation fails, the result is a valid
    // empty chunk and not a length without bytes.
    copy->size = 0;
    copy->type_id = chunk->type_id;
    copy->data = nullptr;
    if (chunk->data && chunk->size) {
        copy->data = static_cast<uint8_t *>(vyr_malloc(chunk->size));
        if (copy->data) {
            std::memcpy(copy->data, chunk->data, chunk->size);
            copy->size = chunk->size;
        }
    }
    return copy;
}

vyrPlacement *clonePlacement(vyrScene *scene, const vyrPlacement *placement)
{
    auto *copy = new vyrPlacement(*placement);
    copy->name = dup(placement->name);
    vyr_scene_add_placement(scene, copy);
    return copy;
}

// Expects a non-null ref, which vyr_group_item_clone checks. Kinds not listed give null.
void *cloneRef(vyrScene *scene, const vyrGroup_item *item)
{
    switch (item->kind) {
    case VYR_ITEM_OBJECT:
    case VYR_ITEM_INSTANCE:
        return cloneObject(scene, static_cast<vyrObject *>(item->ref));
    case VYR_ITEM_ANIMATION:
        return cloneAnimation(scene, static_cast<const vyrAnimation *>(item->ref));
    case VYR_ITEM_GROUP:
        return cloneGroup(static_cast<const vyrGroup *>(item->ref));
    case VYR_ITEM_CAMERA:
        return cloneCamera(scene, static_cast<const vyrCamera *>(item->ref));
    case VYR_ITEM_BINARY_CHUNK:
        return cloneChunk(static_cast<const vyrBinary_chunk *>(item->ref));
    case VYR_ITEM_PLACEMENT:
        return clonePlacement(scene, static_cast<const vyrPlacement *>(item->ref));
    default:
        return nullptr;
    }
}

} // namespace

// ------------------------------------------------------------ the calls

void vyr_initialize_import(vyrScene *scene)
{
    if (!scene)
        return;
    auto state = std::make_shared<vyrImport_state>();
    state->active = true;
    {
        std::lock_guard<std::mutex> lock(scene->state->registryMutex);
        // The snapshot that later tells the import's materials from those the scene already had.
        for (const auto &entry : scene->state->materials.byId)
            state->materialsBefore.insert(entry.first);
    }
    // Replaces the state of an earlier import, so its remaps and material snapshot are gone from
    // here on.
    scene->model->import = state;
}

void vyr_finalize_import(vyrScene *scene, bool)
{
    if (!scene)
        return;
    // Derives the counts from the finished hierarchy instead of relying on the steps that built
    // it.
    recount({scene->root});
    // Only closes the state for new remaps; the maps, build flags and material snapshot remain
    // usable.
    if (vyrImport_state *state = importState(scene))
        state->active = false;
    vyr_render_update(scene);
}

void vyr_import_build_flags_set(vyrScene *scene, uint32_t flags)
{
    if (vyrImport_state *state = importState(scene))
        state->buildFlags = flags;
}

uint32_t vyr_import_build_flags_get(vyrScene *scene)
{
    vyrImport_state *state = importState(scene);
    return state ? state->buildFlags : 0;
}

vyrGroup *vyr_scene_hierarchy_take(vyrScene *scene)
{
    if (!scene)
        return nullptr;
    auto *group = new vyrGroup;
    group->name = dup(scene->root->name);
    // Passes the items over without copying them; their parent pointers now name the new group.
    moveContents(*group, *scene->root);
    // Gives the detached group an owning item that is in no list and not registered;
    // vyr_scene_hierarchy_put deletes it again.
    auto *item = new vyrGroup_item;
    item->kind = VYR_ITEM_GROUP;
    item->ref = group;
    group->own_item = item;
    // The root keeps its name and nothing else.
    char *name = scene->root->name;
    *scene->root = vyrGroup();
    scene->root->name = name;
    return group;
}

void vyr_scene_hierarchy_put(vyrScene *scene, vyrGroup *group)
{
    if (!scene || !group || group == scene->root)
        return;
    // Items the root gained in the meantime are set aside, because moveContents overwrites the
    // list. They return behind the group's: a root with C and a group with A, B give A, B, C.
    vyrGroup_item *rest = scene->root->first_item;
    scene->root->first_item = nullptr;
    moveContents(*scene->root, *group);
    *tailOf(*scene->root) = rest;
    // moveContents has relinked only the group's items; the ones appended after it need their
    // parent set too.
    relink(scene->root);
    delete group->own_item;
    vyr_free(group->name);
    delete group;
}

void vyr_group_delete(vyrScene *scene, vyrGroup *group)
{
    if (!scene || !group || group == scene->root)
        return;
    // The published world may point into what goes.
    vyr_scene_set_trace_world(scene, nullptr);
    vyrGroup_item *own = group->own_item;
    if (own && own->parent)
        unlinkFrom(own->parent, own);
    std::unordered_set<vyrGroup *> visited;
    // Going through the owning item also unregisters that item and frees the group with it.
    // Without one, the contents and the record are freed directly below.
    if (own && own->kind == VYR_ITEM_GROUP && own->ref == group) {
        deleteItem(scene, own, visited);
        return;
    }
    deleteItems(scene, group, visited);
    vyr_free(group->name);
    delete group;
}

void vyr_group_item_delete(vyrScene *scene, vyrGroup_item *item)
{
    if (!scene || !item)
        return;
    // Done before anything is freed, for the same reason as in vyr_group_delete.
    vyr_scene_set_trace_world(scene, nullptr);
    if (item->parent)
        unlinkFrom(item->parent, item);
    std::unordered_set<vyrGroup *> visited;
    deleteItem(scene, item, visited);
}

void vyr_scene_hierarchy_merge(vyrScene *scene, vyrGroup *group, bool groups, bool objects)
{
    if (!scene || !group || (!groups && !objects))
        return;
    std::unordered_set<vyrGroup *> visited;
    mergeGroup(scene, group, groups, objects, visited);
}

void vyr_make_hierarchy_instances(vyrScene *scene, vyrGroup_item *item)
{
    if (!scene)
        return;
    // The item's group is walked besides the root, so sources used only from a group held outside
    // the root do not end at 0.
    recount({scene->root, vyr_item_group(item)});
}

vyrGroup_item *vyr_group_item_clone(vyrScene *scene, const vyrGroup_item *item)
{
    if (!scene || !item)
        return nullptr;
    void *ref = item->ref ? cloneRef(scene, item) : nullptr;
    vyrGroup_item *copy = newItemLike(item, ref);
    // A copied group must point back to its new item. It comes without children; copyTree in the
    // hierarchy edits adds those.
    if (vyrGroup *group = vyr_item_group(copy))
        group->own_item = copy;
    vyr_scene_add_item(scene, copy);
    return copy;
}

vyrObject *vyr_instance_source_get(vyrObject *instance)
{
    return instance ? instance->instance_source() : nullptr;
}

void vyr_instance_source_set(vyrObject *instance, vyrObject *source)
{
    auto *target = dynamic_cast<vyrInstance_object *>(instance);
    // Setting the same source again must not count it twice; objects that are not instances are
    // ignored.
    if (!target || target->source == source)
        return;
    // A recount may have left the source at 0 while this instance lay outside the counted groups,
    // so the count is kept from dropping below zero. Reaching 0 does not free the source here.
    if (target->source && target->source->ref_count > 0)
        --target->source->ref_count;
    target->source = source;
    if (source) {
        ++source->ref_count;
        source->flags |= VYR_OBJECT_SOURCE;
    }
}

// Gives 0xFFFFFFFF for an id that was not noted or without an import state, so callers must check
// before using the result.
uint32_t vyr_group_item_id_remapped(vyrScene *scene, uint32_t file_id)
{
    vyrImport_state *state = importState(scene);
    if (!state)
        return kNone;
    std::lock_guard<std::mutex> lock(state->mutex);
    auto it = state->itemIds.find(file_id);
    return it == state->itemIds.end() ? kNone : it->second;
}

uint32_t vyr_material_id_remapped(vyrScene *scene, uint32_t file_id)
{
    vyrImport_state *state = importState(scene);
    if (!state)
        return kNone;
    std::lock_guard<std::mutex> lock(state->mutex);
    auto it = state->materialIds.find(file_id);
    return it == state->materialIds.end() ? kNone : it->second;
}

// After a call with material false, file id 7 and scene id 42, vyr_group_item_id_remapped gives 42
// for 7. A second call for the same file id replaces the first.
void vyr_import_note_remap(vyrScene *scene, bool material, uint32_t file_id, uint32_t scene_id)
{
    vyrImport_state *state = importState(scene);
    if (!state || !state->active)
        return;
    std::lock_guard<std::mutex> lock(state->mutex);
    (material ? state->materialIds : state->itemIds)[file_id] = scene_id;
}

// Deletes each material registered since the last vyr_initialize_import: with 1 and 2 in the
// snapshot and 1, 2, 5 registered now, 5 goes. Whoever added it does not matter.
void vyr_extra_materials_clear(vyrScene *scene)
{
    vyrImport_state *state = importState(scene);
    if (!state)
        return;
    // Collected under the lock and freed after it, so the registry is not held during the deletes.
    std::vector<vyrMaterial *> extra;
    {
        std::lock_guard<std::mutex> lock(scene->state->registryMutex);
        auto &materials = scene->state->materials.byId;
        for (auto it = materials.begin(); it != materials.end();) {
            if (state->materialsBefore.count(it->first)) {
                ++it;
                continue;
            }
            extra.push_back(it->second);
            it = materials.erase(it);
        }
    }
    for (vyrMaterial *material : extra) {
        delete material->related;
        vyr_free(material->name);
        delete material;
    }
}

void vyr_set_file_name(const char *name)
{
    std::lock_guard<std::mutex> lock(g_fileNameMutex);
    g_fileName = name ? name : "";
}

std::string vyr_get_file_name()
{
    // Returned by value: the copy is made while the lock is held, so a later vyr_set_file_name
    // cannot change it.
    std::lock_guard<std::mutex> lock(g_fileNameMutex);
    return g_fileName;
}
