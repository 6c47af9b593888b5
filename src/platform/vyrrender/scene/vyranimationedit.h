// Animation records the scene document makes, copies and edits: installer
// items made by kind name, clones with their parameters, parameter writes,
// and the animation items that hold them on groups, objects and cameras.
#pragma once

#include <cstdint>

#include "vyrrender/scene/vyrscene.h"

enum : uint32_t {
    // Installer category of the animations.
    VYR_INSTALLER_ANIMATION = 0x20000,
    // Flag word bit of a disabled animation: kept, but never evaluated.
    VYR_ANIMATION_FLAG_DISABLED = 0x2,
    // Item flag of an animation item outside the group lists.
    VYR_ITEM_FLAG_ATTACHED_ANIMATION = 0x1,
};

// The scene's installer interface: select a category, create an installer
// by kind name and name, take the animation it made.
class vyrInstaller_interface {
public:
    explicit vyrInstaller_interface(vyrScene *scene) : m_scene(scene) {}

    void select_category(uint32_t category) { m_category = category; }
    // False for an empty kind name, outside the animation category or
    // without a scene. The animation starts with the kind's default entries.
    bool create(const char *kind, const char *name);
    // The animation of the last successful create, registered with the
    // scene and held by no item; null otherwise.
    vyrAnimation *result() const { return m_result; }

private:
    vyrScene *m_scene = nullptr;
    uint32_t m_category = 0;
    vyrAnimation *m_result = nullptr;
};

// Types 3 (float) and 6 (int) only; false for another type, a null
// animation, name or value.
bool vyrInstaller_set_parameter(vyrAnimation *animation, const char *name, int32_t type, const void *value);
// The name of the installer that made the animation; "" when none.
const char *vyrInstaller_get_name(const vyrAnimation *animation);

// A copy with every parameter, registered with the scene, held by no item.
vyrAnimation *vyr_animation_clone(vyrScene *scene, const vyrAnimation *animation);
// Plays the animation backwards (its "mirrored" entry toggles).
void vyr_animation_mirror(vyrAnimation *animation);

// A new animation item (fresh id) at the end of the group's list; the
// animation targets the group's own item.
vyrGroup_item *vyr_group_add_animation(vyrScene *scene, vyrGroup *group, vyrAnimation *animation);
// For an instance or a camera item: a new attached animation item (fresh
// id) at the end of the object's or the camera's animation list, the
// animation targeting that item. Null for any other target.
vyrGroup_item *vyr_item_attach_animation(vyrScene *scene, vyrGroup_item *target, vyrAnimation *animation);
// Writes the camera's placement (camera to world) and marks it applied.
void vyr_camera_update_transform(vyrCamera *camera, const vyrMatrix &transform);
// Scales the camera's lengths that follow the scene's size: the orthographic
// window and the focus distance of a depth-of-field lens.
void vyr_camera_scale_lengths(vyrCamera *camera, float factor);
