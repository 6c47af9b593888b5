/*
 * Reads and edits the objects, groups, cameras and animations of a scene through plain pointers,
 * with null pointers mostly answered by a neutral value. Optional texts and the render layer are
 * named entries in an attribute list, so a missing entry means "none"; animation fields are typed
 * slots in a parameter list. Bounds and transforms come from recursive walks down the group tree
 * that start at depth 0. The downward walk stores its result in each group's full_transform, while
 * vyr_group_to_world works the same product out afresh from the parent links.
 */
#include "vyrrender/scene/vyrscenedoc.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "vyrrender/scene/vyrobjectinfo.h"
#include "vyrrender/scene/vyrscenedb.h"
#include "vyrrender/scene/vyrscenemodel.h"
#include "vyrrender/scene/vyrscenestate.h"

namespace {

// Limits tree recursion, the climb through parents and the walk along instance sources, so a chain
// that loops back on itself still ends.
constexpr int kMaxDepth = 256;
constexpr const char *kModelSetName = "model set";
constexpr const char *kRenderLayer = "render layer";
constexpr const char *kOriginalMaterialName = "original_material_name";
// Attribute names of a group's three texts.
constexpr const char *kGroupTexts[3] = {"group text 1", "group text 2", "group text 3"};

// The answer points into the list, so it is good only until the list is next changed.
const vyrAttribute *findAttribute(const std::vector<vyrAttribute> &list, const char *name)
{
    for (const vyrAttribute &a : list)
        if (a.name == name)
            return &a;
    return nullptr;
}

// Replaces in place when the name is present, so repeated calls leave one entry per name. A null
// value removes the entry, while an empty text is kept as a value.
void setAttribute(std::vector<vyrAttribute> &list, const char *name, const char *value)
{
    auto it = std::find_if(list.begin(), list.end(), [&](const vyrAttribute &a) { return a.name == name; });
    if (!value) {
        if (it != list.end())
            list.erase(it);
        return;
    }
    if (it != list.end())
        it->value = value;
    else
        list.push_back({name, value});
}

// The copy is made before the old name is freed, so text may be the current name itself. Null is
// stored as an empty text.
void replaceName(char *&name, const char *text)
{
    char *copy = vyr_string_dup(text ? text : "");
    vyr_free(name);
    name = copy;
}

void grow(vyrVector &low, vyrVector &high, const vyrVector &l, const vyrVector &h)
{
    low = {std::min(low.x, l.x), std::min(low.y, l.y), std::min(low.z, l.z)};
    high = {std::max(high.x, h.x), std::max(high.y, h.y), std::max(high.z, h.z)};
}

// Joins the world boxes of the objects below a group, nested groups included. low and high are
// written only when something was found, so callers must not read them after false.
bool groupBounds(vyrGroup *group, vyrVector &low, vyrVector &high, int depth)
{
    // The first call has depth 0, so levels 0 to 256 are visited and anything deeper adds nothing.
    if (!group || depth > kMaxDepth)
        return false;
    bool any = false;
    for (vyrGroup_item *item = group->first_item; item; item = item->next) {
        vyrVector l, h;
        bool got = false;
        if (item->kind == VYR_ITEM_GROUP) {
            got = groupBounds(static_cast<vyrGroup *>(item->ref), l, h, depth + 1);
        } else if (item->kind == VYR_ITEM_OBJECT || item->kind == VYR_ITEM_INSTANCE) {
            auto *object = static_cast<vyrObject *>(item->ref);
            // Visibility belongs to the item and deletion to the object, so both are tested, and
            // before the bounds are asked for.
            got = object && (item->own_flags & VYR_ITEM_OWN_VISIBLE) && !(object->flags & VYR_OBJECT_DELETED) &&
                  vyr_object_world_bounds(object, l, h);
        }
        if (!got)
            continue;
        // low and high may arrive unset, so the first box is copied and only later ones are joined
        // to it.
        if (!any) {
            low = l;
            high = h;
        } else {
            grow(low, high, l, h);
        }
        any = true;
    }
    return any;
}

void updateLocations(vyrGroup *group, const vyrMatrix &parentToWorld, int depth)
{
    if (!group || depth > kMaxDepth)
        return;
    // The group's own matrix stands on the left: for group g in a under root r the result is g * a
    // * r. It must be written before the loop, since each child group multiplies by it.
    group->full_transform = vyr_group_in_parent(group) * parentToWorld;
    for (vyrGroup_item *item = group->first_item; item; item = item->next)
        if (item->kind == VYR_ITEM_GROUP)
            updateLocations(static_cast<vyrGroup *>(item->ref), group->full_transform, depth + 1);
}

// A null animation reads like one that lacks the key, which spares the callers a separate test.
const vyrParam_list::Entry *animationEntry(const vyrAnimation *animation, const char *key)
{
    return animation ? animation->parameters.find(key) : nullptr;
}

} // namespace

vyrGroup *vyr_scene_hierarchy_get(vyrScene *scene)
{
    return scene ? scene->root : nullptr;
}

// For an instance A of B, where B is an instance of C, mode 1 takes one step and gives B, while
// any other mode follows the chain and gives C.
vyrObject *vyr_object_resolve(vyrObject *object, int mode)
{
    if (!object)
        return nullptr;
    if (mode == 1)
        return object->instance_source();
    vyrObject *source = object;
    // When the step limit is reached, the object arrived at is returned even if it still has a
    // source.
    for (int i = 0; i < kMaxDepth && source && source->instance_source(); ++i)
        source = source->instance_source();
    return source;
}

int64_t vyr_object_primitive_count(vyrObject *object)
{
    vyrObject *source = vyr_object_resolve(object, 2);
    if (!source)
        return 0;
    auto *mesh = static_cast<vyrMesh_interface *>(source->query_interface(2));
    vyrTrimesh trimesh;
    if (!mesh || !mesh->get_mesh(&trimesh))
        return 0;
    return int64_t(trimesh.triangle_count);
}

// A non-empty list hides the single material. The result is a new vector, but it holds the same
// material pointers as the object.
std::vector<vyrMaterial *> vyr_object_material_list(const vyrObject *object)
{
    if (!object)
        return {};
    if (!object->materials.empty())
        return object->materials;
    if (object->material)
        return {object->material};
    return {};
}

void vyr_object_set_name(vyrObject *object, const char *name)
{
    if (object)
        replaceName(object->name, name);
}

void vyr_camera_set_name(vyrCamera *camera, const char *name)
{
    if (camera)
        replaceName(camera->name, name);
}

void vyr_group_set_name(vyrGroup *group, const char *name)
{
    if (group)
        replaceName(group->name, name);
}

const char *vyr_object_original_material_name(const vyrObject *object)
{
    const vyrAttribute *a = object ? findAttribute(object->attributes, kOriginalMaterialName) : nullptr;
    // Points into the attribute's own string, so the caller must copy it before the attribute is
    // set or removed.
    return a ? a->value.c_str() : nullptr;
}

void vyr_object_original_material_name_set(vyrObject *object, const char *name)
{
    if (object)
        setAttribute(object->attributes, kOriginalMaterialName, name);
}

const char *vyr_group_model_set_name(const vyrGroup *group)
{
    const vyrAttribute *a = group ? findAttribute(group->attributes, kModelSetName) : nullptr;
    return a ? a->value.c_str() : nullptr;
}

void vyr_group_model_set_name_set(vyrGroup *group, const char *name)
{
    if (group)
        setAttribute(group->attributes, kModelSetName, name);
}

const char *vyr_group_text(const vyrGroup *group, int index)
{
    // The index goes straight into kGroupTexts, which has three entries.
    if (!group || index < 0 || index > 2)
        return nullptr;
    const vyrAttribute *a = findAttribute(group->attributes, kGroupTexts[index]);
    return a ? a->value.c_str() : nullptr;
}

void vyr_group_text_set(vyrGroup *group, int index, const char *text)
{
    if (group && index >= 0 && index <= 2)
        setAttribute(group->attributes, kGroupTexts[index], text);
}

// Climbs from the group outwards and multiplies each parent on the right, the same order as
// updateLocations. It does not read full_transform, so it is right even when that field is out of
// date.
vyrMatrix vyr_group_to_world(const vyrGroup *group)
{
    vyrMatrix placement;
    int depth = 0;
    for (; group && depth < kMaxDepth; group = group->parent, ++depth)
        placement = placement * vyr_group_in_parent(group);
    return placement;
}

bool vyr_group_world_bounds(vyrGroup *group, vyrVector &low, vyrVector &high)
{
    return groupBounds(group, low, high, 0);
}

bool vyr_scene_bounds_get(vyrScene *scene, vyrVector &low, vyrVector &high)
{
    return groupBounds(vyr_scene_hierarchy_get(scene), low, high, 0);
}

// The root starts from a default matrix, so its own placement counts too. Nothing else here
// refreshes full_transform; call this again after groups have moved.
void vyr_scene_hierarchy_update_locations(vyrScene *scene)
{
    if (scene)
        updateLocations(scene->root, vyrMatrix(), 0);
}

// The layer is kept as decimal text and must parse to its end: "12" gives 12, while "12a" gives
// -2.
int32_t vyr_object_render_layer_get(vyrScene *scene, uint32_t object_id)
{
    vyrObject *object = vyr_object_from_id(scene, object_id);
    const vyrAttribute *a = object ? findAttribute(object->attributes, kRenderLayer) : nullptr;
    if (!a)
        return -2;
    char *end = nullptr;
    const long layer = std::strtol(a->value.c_str(), &end, 10);
    // For an empty text strtol leaves end at the terminator, which looks like a full parse; the
    // empty test tells the two apart.
    return end && *end == '\0' && !a->value.empty() ? int32_t(layer) : -2;
}

bool vyr_object_render_layer_set(vyrScene *scene, uint32_t object_id, int32_t layer)
{
    vyrObject *object = vyr_object_from_id(scene, object_id);
    if (!object)
        return false;
    // Layer -2 stands for "none" and removes the attribute. The temporary string lives until the
    // call has returned, so its c_str stays good throughout.
    setAttribute(object->attributes, kRenderLayer, layer == -2 ? nullptr : std::to_string(layer).c_str());
    return true;
}

// Item and group are linked in both directions before vyr_group_add_item puts the item under the
// parent.
vyrGroup_item *vyr_group_add(vyrScene *scene, vyrGroup *parent, const char *name)
{
    if (!scene || !parent)
        return nullptr;
    auto *group = new vyrGroup;
    group->name = vyr_string_dup(name ? name : "");
    auto *item = new vyrGroup_item;
    item->kind = VYR_ITEM_GROUP;
    item->ref = group;
    group->own_item = item;
    vyr_group_add_item(scene, parent, item);
    return item;
}

// Takes registryMutex, which is not recursive, so the caller must not hold it. The answer
// 0xFFFFFFFF means failure and is therefore skipped as an id.
uint32_t vyr_group_item_get_id(vyrScene *scene)
{
    if (!scene)
        return 0xFFFFFFFFu;
    std::lock_guard<std::mutex> lock(scene->state->registryMutex);
    uint32_t &next = scene->model->nextItemId;
    // Items and objects share one range of ids, so both tables are asked. With next at 5, an item
    // 5 and an object 6, the answer is 7 and next becomes 8, so 7 is not offered again even before
    // it is registered.
    while (next == 0xFFFFFFFFu || scene->model->items.count(next) || scene->state->objects.find(next))
        ++next;
    return next++;
}

uint32_t vyr_animation_flag_word(const vyrAnimation *animation)
{
    const vyrParam_list::Entry *e = animationEntry(animation, "animation_flags");
    if (!e || !e->slot)
        return 0;
    // The number is converted, not its bits: 5.0 gives 5. The step through int32_t keeps negative
    // values defined, so -1.0 gives 0xFFFFFFFF.
    if (e->type == VYR_TYPE_FLOAT)
        return uint32_t(int32_t(*static_cast<const float *>(e->slot)));
    if (e->type == VYR_TYPE_INT || e->type == VYR_TYPE_BOOL)
        return uint32_t(*static_cast<const int32_t *>(e->slot));
    return 0;
}

// The bits survive the signed slot: 0x80000000 is stored as a negative int and reads back
// unchanged.
void vyr_animation_flag_word_set(vyrAnimation *animation, uint32_t flags)
{
    if (!animation)
        return;
    if (vyrParam_list::Entry *e = animation->parameters.set("animation_flags", VYR_TYPE_INT))
        *static_cast<int32_t *>(e->slot) = int32_t(flags);
}

void vyr_animation_time_set(vyrAnimation *animation, const char *key, float value)
{
    if (!animation || !key)
        return;
    if (vyrParam_list::Entry *e = animation->parameters.set(key, VYR_TYPE_FLOAT))
        *static_cast<float *>(e->slot) = value;
}

// A stored -1 cannot be told from a missing entry or one of another type.
int32_t vyr_animation_link_id(const vyrAnimation *animation)
{
    const vyrParam_list::Entry *e = animationEntry(animation, "link_id");
    if (!e || !e->slot)
        return -1;
    if (e->type == VYR_TYPE_INT)
        return *static_cast<const int32_t *>(e->slot);
    if (e->type == VYR_TYPE_FLOAT)
        return int32_t(*static_cast<const float *>(e->slot));
    return -1;
}

void vyr_animation_link_id_set(vyrAnimation *animation, int32_t id)
{
    if (!animation)
        return;
    if (vyrParam_list::Entry *e = animation->parameters.set("link_id", VYR_TYPE_INT))
        *static_cast<int32_t *>(e->slot) = id;
}

const char *vyr_animation_text(const vyrAnimation *animation, const char *key)
{
    const vyrParam_list::Entry *e = animationEntry(animation, key ? key : "text");
    if (!e || e->type != VYR_TYPE_STRING || !e->slot)
        return nullptr;
    // The slot holds a char pointer, which is handed out as it is, without a copy.
    return *static_cast<char *const *>(e->slot);
}

// Null text is stored as an empty text and does not remove the entry, unlike in setAttribute. A
// null key means "text", as in the reader.
void vyr_animation_text_set(vyrAnimation *animation, const char *key, const char *text)
{
    if (!animation)
        return;
    if (vyrParam_list::Entry *e = animation->parameters.set(key ? key : "text", VYR_TYPE_STRING))
        *static_cast<char **>(e->slot) = vyr_string_dup(text ? text : "");
}

void vyr_animation_set_name(vyrAnimation *animation, const char *name)
{
    if (animation)
        replaceName(animation->name, name);
}
