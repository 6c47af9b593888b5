/*
 * Creates and edits the scene's animations and ties them to what they move. An animation is made
 * by the installer interface or cloned, is registered with the scene, and only then gets a group
 * item that places it in a group or on an instance or camera. Its settings live in a typed
 * parameter list that the number and text writers fill, and attaching also records the target
 * there by id. Two small camera edits, replacing the transform and scaling lengths, stand apart
 * from this.
 */
#include "vyrrender/scene/vyranimationedit.h"

#include <cstring>

#include "vyrrender/core/vyrrender.h"
#include "vyrrender/scene/vyrscenedb.h"
#include "vyrrender/scene/vyrscenedoc.h"
#include "vyrrender/shaders/vyrshader.h"
#include "vyrrender/shaders/vyrtype.h"

namespace {

struct DefaultEntry {
    // Null: every kind.
    const char *kind;
    const char *key;
    int32_t type;
    // Kept as a double for both types, since it holds each int32 and each float exactly;
    // writeNumber converts it to the entry's type.
    double value;
};

// The entries an installer gives a new animation.
constexpr DefaultEntry kDefaults[] = {
    {nullptr, "start", VYR_TYPE_FLOAT, 0.0},
    {nullptr, "duration", VYR_TYPE_FLOAT, 0.0},
    {nullptr, "animation_flags", VYR_TYPE_INT, 0.0},
    {nullptr, "link_id", VYR_TYPE_INT, -1.0},
    {"vr", "begin_azimuth", VYR_TYPE_FLOAT, -180.0},
    {"vr", "end_azimuth", VYR_TYPE_FLOAT, 180.0},
    {"vr", "begin_inclination", VYR_TYPE_FLOAT, 0.0},
    {"vr", "end_inclination", VYR_TYPE_FLOAT, 0.0},
    {"vr", "hframes", VYR_TYPE_INT, 18.0},
    {"vr", "vframes", VYR_TYPE_INT, 9.0},
    {"vr", "center_mode", VYR_TYPE_INT, 2.0},
    // No studio until the program names them.
    {"studio_switch_event", "from_studio", VYR_TYPE_INT, -1.0},
    {"studio_switch_event", "to_studio", VYR_TYPE_INT, -1.0},
};

// Text entries a new animation starts with, empty: an edit can only fill in
// entries the animation has, so a switch event made in the program needs
// both camera names from the start.
constexpr struct {
    const char *kind;
    const char *key;
} kTextDefaults[] = {
    {"camera_switch_event", "camera1"},
    {"camera_switch_event", "camera2"},
};

void writeText(vyrAnimation *animation, const char *key, const char *text)
{
    vyrParam_list::Entry *e = animation->parameters.set(key, VYR_TYPE_STRING);
    if (e && e->slot)
        *static_cast<char **>(e->slot) = vyr_string_dup(text);
}

// Sets the entry's type and then writes through its slot, whose pointed-to type must match. Any
// type but float is written as int32, so callers pass only those two; a fraction would be cut off
// towards zero. Returns false when the list gives no slot.
bool writeNumber(vyrAnimation *animation, const char *key, int32_t type, double value)
{
    vyrParam_list::Entry *e = animation->parameters.set(key, type);
    if (!e || !e->slot)
        return false;
    if (type == VYR_TYPE_FLOAT)
        *static_cast<float *>(e->slot) = float(value);
    else
        *static_cast<int32_t *>(e->slot) = int32_t(value);
    return true;
}

// Keeps the pointer and the stored id in step. The id is that of the target's own item, not of the
// item that carries the animation, and a null target leaves the stored entry untouched.
void setTarget(vyrAnimation *animation, vyrGroup_item *target)
{
    animation->target = target;
    // The evaluator finds the target by this entry.
    if (target)
        writeNumber(animation, "target", VYR_TYPE_INT, double(int32_t(target->id)));
}

vyrGroup_item *newAnimationItem(vyrScene *scene, vyrAnimation *animation)
{
    auto *item = new vyrGroup_item;
    item->kind = VYR_ITEM_ANIMATION;
    item->ref = animation;
    item->id = vyr_group_item_get_id(scene);
    return item;
}

// Walks the links themselves rather than the items, so an empty list needs no special case: the
// first link is then the caller's head pointer, which receives the item.
void appendTo(vyrGroup_item *&first, vyrGroup_item *item)
{
    vyrGroup_item **link = &first;
    while (*link)
        link = &(*link)->next;
    *link = item;
}

} // namespace

bool vyrInstaller_interface::create(const char *kind, const char *name)
{
    // Cleared before the checks, so a refused call doesn't leave the result of an earlier one
    // behind.
    m_result = nullptr;
    if (!m_scene || m_category != VYR_INSTALLER_ANIMATION || !kind || !*kind)
        return false;
    auto *animation = new vyrAnimation;
    animation->installer = vyr_string_dup(kind);
    animation->name = vyr_string_dup(name ? name : "");
    // Rows without a kind apply to all, the others on an exact match: "vr" gets the 4 common
    // entries and its own 7, while a kind with no rows gets just the 4.
    for (const DefaultEntry &row : kDefaults)
        if (!row.kind || std::strcmp(row.kind, kind) == 0)
            writeNumber(animation, row.key, row.type, row.value);
    for (const auto &row : kTextDefaults)
        if (std::strcmp(row.kind, kind) == 0)
            writeText(animation, row.key, "");
    // Added once the defaults are in place, so the scene receives an animation that already has
    // its starting entries.
    vyr_scene_add_animation(m_scene, animation);
    m_result = animation;
    return true;
}

// Accepts only float and int, and `value` must point to exactly that type because it is read
// through a cast. Other types and null arguments are refused before the animation is touched.
bool vyrInstaller_set_parameter(vyrAnimation *animation, const char *name, int32_t type, const void *value)
{
    if (!animation || !name || !value || (type != VYR_TYPE_FLOAT && type != VYR_TYPE_INT))
        return false;
    const double number =
        type == VYR_TYPE_FLOAT ? double(*static_cast<const float *>(value)) : double(*static_cast<const int32_t *>(value));
    return writeNumber(animation, name, type, number);
}

// Gives an empty string instead of null, so callers can compare or duplicate the result directly.
// The text belongs to the animation; callers must not free it.
const char *vyrInstaller_get_name(const vyrAnimation *animation)
{
    return animation && animation->installer ? animation->installer : "";
}

// The copy gets its own name and kind strings and is registered with the scene, but no group item
// is made for it: it points at the same target, and placing it is left to the caller.
vyrAnimation *vyr_animation_clone(vyrScene *scene, const vyrAnimation *animation)
{
    if (!scene || !animation)
        return nullptr;
    auto *copy = new vyrAnimation;
    copy->target = animation->target;
    copy->name = vyr_string_dup(animation->name ? animation->name : "");
    copy->installer = vyr_string_dup(vyrInstaller_get_name(animation));
    copy->parameters = animation->parameters;
    vyr_scene_add_animation(scene, copy);
    return copy;
}

void vyr_animation_mirror(vyrAnimation *animation)
{
    if (!animation)
        return;
    // A missing entry, or one of another type, counts as not mirrored. The first call on a new
    // animation therefore writes 1, the next 0, and so on; any non-zero value flips to 0.
    const vyrParam_list::Entry *e = animation->parameters.find("mirrored");
    const bool mirrored = e && e->type == VYR_TYPE_INT && e->slot && *static_cast<const int32_t *>(e->slot);
    writeNumber(animation, "mirrored", VYR_TYPE_INT, mirrored ? 0 : 1);
}

vyrGroup_item *vyr_group_add_animation(vyrScene *scene, vyrGroup *group, vyrAnimation *animation)
{
    if (!scene || !group || !animation)
        return nullptr;
    vyrGroup_item *item = newAnimationItem(scene, animation);
    vyr_group_add_item(scene, group, item);
    // The target is the group's own item, so the animation acts on the group as a whole and not on
    // one member.
    setTarget(animation, group->own_item);
    return item;
}

// The target's kind decides what `ref` is cast to, so other kinds are refused, and this happens
// before anything is allocated or linked. The new item goes to the end of the object's or camera's
// own list, which keeps the order of attachment.
vyrGroup_item *vyr_item_attach_animation(vyrScene *scene, vyrGroup_item *target, vyrAnimation *animation)
{
    if (!scene || !target || !target->ref || !animation ||
        (target->kind != VYR_ITEM_INSTANCE && target->kind != VYR_ITEM_CAMERA))
        return nullptr;
    vyrGroup_item *item = newAnimationItem(scene, animation);
    item->flags = VYR_ITEM_FLAG_ATTACHED_ANIMATION;
    if (target->kind == VYR_ITEM_INSTANCE) {
        auto *object = static_cast<vyrObject *>(target->ref);
        // An instance's animation shares the parent of the object, not the object itself; the
        // camera branch sets no parent.
        item->parent = object->parent;
        appendTo(object->first_animation, item);
    } else {
        appendTo(static_cast<vyrCamera *>(target->ref)->first_item, item);
    }
    vyr_scene_add_attached_item(scene, item);
    vyr_scene_add_item(scene, item);
    setTarget(animation, target);
    return item;
}

void vyr_camera_update_transform(vyrCamera *camera, const vyrMatrix &transform)
{
    if (camera)
        camera->transform = transform;
}

// Multiplies in place, so repeated calls compound: with a factor of 0.5 a focal distance of 8
// becomes 4, then 2. The transform isn't touched and has to be updated separately.
void vyr_camera_scale_lengths(vyrCamera *camera, float factor)
{
    if (!camera)
        return;
    for (float &edge : camera->window)
        edge *= factor;
    // Without a lens shader, or where it has no float "focal_dist", only the window edges are
    // scaled.
    if (camera->lens_shader)
        if (auto *focus = static_cast<float *>(
                vyr_shader_parameter_slot_typed(camera->lens_shader, "focal_dist", VYR_TYPE_FLOAT)))
            *focus *= factor;
}
