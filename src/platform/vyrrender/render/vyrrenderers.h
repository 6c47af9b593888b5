// A scene's registries of illumination modules, image samplers and
// renderers, the plug-ins that fill them, and the scene's current camera.
//
// Registering does not hand over the object unless the call says so; an
// owned object is deleted with the scene. Calls are thread-safe.
#pragma once

#include "vyrrender/shaders/vyrillum.h"
#include "vyrrender/render/vyrimagesampler.h"

struct vyrScene;
struct vyrCamera;

// Entry a plug-in exports with C linkage under this name: it registers its
// modules, samplers and renderers into the scene. False refuses.
using vyrPluginInstallFn = bool (*)(vyrScene *scene);
#define VYR_PLUGIN_INSTALL "vyr_plugin_install"

// Loads the plug-in (once per process, see vyr_plugin_load) and installs it
// into the scene (once per scene). `optional`: a missing file is not an
// error message, only a false result.
bool vyr_load_shared_library(vyrScene *scene, const char *name, bool optional);

// Modules by name; a second module of a name replaces the first.
void vyr_add_illum_api(vyrScene *scene, vyrIllum_api *module);
void vyr_adopt_illum_api(vyrScene *scene, vyrIllum_api *module);
vyrIllum_api *vyr_find_illum_api(vyrScene *scene, const char *name);
// The scene's current module (null when none).
vyrIllum_api *vyr_get_illum_api(vyrScene *scene);
void vyr_set_illum_api(vyrScene *scene, vyrIllum_api *module);

void vyr_add_image_sampler(vyrScene *scene, vyrImage_sampler *sampler);
void vyr_adopt_image_sampler(vyrScene *scene, vyrImage_sampler *sampler);
vyrImage_sampler *vyr_find_image_sampler(vyrScene *scene, const char *name);
vyrImage_sampler *vyr_get_image_sampler(vyrScene *scene);
void vyr_set_image_sampler(vyrScene *scene, vyrImage_sampler *sampler);

// A renderer pairs a module with a sampler; either may be null. A second
// renderer of a name replaces the first.
void vyr_add_renderer(vyrScene *scene, const char *name, vyrIllum_api *module, vyrImage_sampler *sampler);
// Makes the named renderer's module and sampler current (a null half leaves
// the current one); a name that is only a module's makes that module
// current. False when the name is unknown.
bool vyr_use_renderer(vyrScene *scene, const char *name);
bool vyr_renderer_exists(vyrScene *scene, const char *name);

// The current camera (name null) or the camera of that name; null when none.
// Without a current camera the first of the list stands in.
vyrCamera *vyr_camera_get(vyrScene *scene, const char *name = nullptr);
// The image point of the scene options' resolution, (0, 0) at the top left,
// where the current camera sees the world point; false without a camera,
// for a point behind it and for a non-finite point. Panoramas and stereo
// pairs count as their plain view.
bool vyr_pixel_location(vyrScene *scene, const vyrVector &point, double *x, double *y);
// Makes the named camera current; false when there is none of that name.
bool vyr_camera_use(vyrScene *scene, const char *name);
// Camera and shader changes reach the next frame: marks every registered
// sampler changed.
void vyr_render_update(vyrScene *scene);
// Only the current camera changed: samplers that can follow it keep what
// they built of the rest.
void vyr_render_update_camera(vyrScene *scene);
// Only the camera's environment settings changed (its map, background or
// ground): samplers that can follow them keep the meshes they built.
void vyr_render_update_environment(vyrScene *scene);
// Only materials changed: samplers that can follow them keep the meshes they
// built.
void vyr_render_update_materials(vyrScene *scene);
