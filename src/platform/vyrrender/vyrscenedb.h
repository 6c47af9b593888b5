// The render library's scene: its root group, options, abort flag and the
// registry of the records in vyrscene.h.
//
// Ownership: a scene owns every record added to it through
// vyr_scene_add_object / _material / _image and deletes them (with `delete`)
// in vyr_scene_delete; a record's `name` is vyr_malloc memory
// (vyr_string_dup) that goes with the record and is released with vyr_free,
// and a material's `related` vector goes with the material. The scene also
// owns its root group and, below it, every group item and every group that a
// group item of kind VYR_ITEM_GROUP refers to (with their names). Anything
// else a record points to (shaders, animations, cameras, binary chunks) stays
// with whoever made it. Records must therefore be allocated with `new`, must
// not be added to two scenes, and subclass destructors must not free `name`.
//
// Registry calls and lookups are thread-safe. vyr_image_list hands out the
// list itself: read it while nobody adds images (under the scene lock).
#pragma once

#include <atomic>
#include <cstdint>

#include "vyrrender/vyrscene.h"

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

// Lookups (declared in vyrscene.h): vyr_scene_options, vyr_object_from_id,
// vyr_material_get, vyr_image_list, vyr_call_info_shader. Each takes a null
// scene and answers null, an empty list or 0.
