// Library calls of the material previews beyond the scene records: option
// and camera updates, temporary material clones and the test whether a
// material is in use.
#pragma once

struct vyrScene;
struct vyrScene_options;
struct vyrMaterial;

// Derived values of changed options (and camera state) are recomputed: the
// published trace world is stale until its sampler rebuilds it.
void vyr_options_update(vyrScene *scene);
void vyr_camera_update(vyrScene *scene);
// Whether an object or instance of the hierarchy renders with it.
bool vyr_material_active(vyrScene *scene, const vyrMaterial *material);
// A copy outside the scene's registry sharing the source's shaders; free it
// with vyr_material_temporary_free. Null for a null source.
vyrMaterial *vyr_material_clone_temporary(vyrScene *scene, const vyrMaterial *material);
void vyr_material_temporary_free(vyrMaterial *clone);
// The scene's material of that name with the lowest id (the first one a
// parse made), or null.
vyrMaterial *vyr_extra_material_find(vyrScene *scene, const char *name);
