// The render library's scene: its root group, options, abort flag and the
// registry of the records in vyrscene.h.
//
// Ownership: a scene owns every record added to it through
// vyr_scene_add_object / _material / _image / _camera / _animation /
// _placement / _attached_item and deletes them (with `delete`) in
// vyr_scene_delete; a record's `name` (and an animation's `installer`) is
// vyr_malloc memory (vyr_string_dup) that goes with the record and is
// released with vyr_free, and a material's `related` vector goes with the
// material. Shaders added with vyr_scene_add_shader go with the scene through
// vyr_shader_delete. The scene also owns its root group and, below it, every
// group item, every group that an item of kind VYR_ITEM_GROUP refers to (with
// their names) and every binary chunk that an item of kind
// VYR_ITEM_BINARY_CHUNK refers to (record and data, with vyr_free). Anything
// else a record points to stays with whoever made it. Records must therefore
// be allocated with `new` (chunks with vyr_malloc), must not be added to two
// scenes, and subclass destructors must not free `name`.
//
// Group items, objects and instances share one space of ids: an object's id
// is the id of its item.
//
// Registry calls and lookups are thread-safe. vyr_image_list hands out the
// list itself: read it while nobody adds images (under the scene lock).
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "vyrrender/scene/vyrscene.h"

struct vyrScene {
    vyrScene();
    ~vyrScene();
    vyrScene(const vyrScene &) = delete;
    vyrScene &operator=(const vyrScene &) = delete;

    // Root of the scene hierarchy; never null.
    vyrGroup *const root;
    vyrScene_options options;
    // Nonzero asks the render loop and the library to stop what they do.
    std::atomic<int32_t> abort_flag{0};

    // The library's inner state of the scene (registry, repository,
    // per-thread state, mode text, progress, pending error).
    struct State;
    State *const state;
    // The records of the scene model beyond the registry (vyrscenemodel.h).
    struct Model;
    Model *const model;
};

// A new, empty scene with a root group.
vyrScene *vyr_scene_new();
// Deletes the scene and everything it owns (see above); null is ignored.
void vyr_scene_delete(vyrScene *scene);

// Registers a record and returns its id, unique per scene and kind. A record
// whose id is 0xFFFFFFFF, or whose id is already taken, gets a fresh id
// (written into the record); otherwise it keeps its own. Adding a record
// twice returns its id again. Null gives 0xFFFFFFFF.
uint32_t vyr_scene_add_object(vyrScene *scene, vyrObject *object);
uint32_t vyr_scene_add_material(vyrScene *scene, vyrMaterial *material);
// Appends an image to the scene's list; null and repeats are ignored.
void vyr_scene_add_image(vyrScene *scene, vyrImage *image);
// The image of that file name, or null.
vyrImage *vyr_scene_find_image(vyrScene *scene, const char *name);

// Registers a group item's id as vyr_scene_add_object does for objects. For
// items of kinds 0 and 2 the object is registered under the same id; a
// camera item gives its id to the camera.
uint32_t vyr_scene_add_item(vyrScene *scene, vyrGroup_item *item);
// Appends the item to the group's list (the group then owns it), links a
// group item's group to its parent and registers the item.
uint32_t vyr_group_add_item(vyrScene *scene, vyrGroup *group, vyrGroup_item *item);
vyrGroup_item *vyr_group_item_from_id(vyrScene *scene, uint32_t id);

void vyr_scene_add_shader(vyrScene *scene, vyrShader *shader);
// Also appends the camera to the scene's list of cameras.
void vyr_scene_add_camera(vyrScene *scene, vyrCamera *camera);
void vyr_scene_add_animation(vyrScene *scene, vyrAnimation *animation);
void vyr_scene_add_placement(vyrScene *scene, vyrPlacement *placement);
// An item outside every group (attached to an object or a camera).
void vyr_scene_add_attached_item(vyrScene *scene, vyrGroup_item *item);

// The scene's cameras in list order; read it under the scene lock.
const std::vector<vyrCamera *> &vyr_camera_list(vyrScene *scene);
// Takes the camera out of the scene's list, turns its group item into a
// removed one (kind VYR_ITEM_REMOVED, no record) and deletes the camera;
// its shaders stay with the scene. False when the scene does not list it.
bool vyr_scene_remove_camera(vyrScene *scene, vyrCamera *camera);
// Scene-level settings; never null for a scene. Read and change them under
// the scene lock.
struct vyrScene_settings;
vyrScene_settings *vyr_scene_settings(vyrScene *scene);
// The scene's preview icon (image file bytes); null when it has none.
const std::vector<uint8_t> *vyr_icon_get(vyrScene *scene);
// Names of the plug-in sections of the scene, in order.
std::vector<std::string> vyr_get_custom_modules(vyrScene *scene);

// The group-to-world frame to draw an object's item in: for an item the
// evaluator placed (VYR_ITEM_FLAG_MOTION) the frame in which the object's
// own placement gives its evaluated object-to-world; otherwise
// `group_to_world`.
// Defined with the animation calls (vyrshadercalls.h).
vyrMatrix vyr_item_motion_frame(const vyrGroup_item *item, const vyrMatrix &group_to_world);

// Empties the scene in place (vyrsceneclear.cpp). `what` 3 (hierarchy 1 and
// materials 2) frees every record the scene owns, as its end does, and starts
// ids afresh. `what` 1 frees the hierarchy alone: groups, objects, instances,
// placements, chunks and their items go (object and item ids start afresh);
// materials, shaders, images and cameras stay, the camera items moved to the
// root. Options, renderers, repository and thread state stay. False for a
// null scene or another `what` (materials alone would leave objects dangling).
bool vyr_clear_scene(vyrScene *scene, int32_t what);

// Lookups (declared in vyrscene.h): vyr_scene_options, vyr_object_from_id,
// vyr_material_get, vyr_image_list, vyr_call_info_shader. Each takes a null
// scene and answers null, an empty list or 0; so do the lookups above.
