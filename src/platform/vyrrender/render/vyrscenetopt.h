// Turns the scene model into the path tracer's plain-data scene: the group
// tree flattened into instances of shared meshes, the "rtrt_surface"
// materials, the camera and its "rtrt_environment" shader.
#pragma once

#include "vyrrender/pt/ptscene.h"

struct vyrScene;
struct vyrTrace_world;

// `width` x `height` gives the camera's aspect; 0 leaves it to the image.
// Hidden and removed items are left out; materials without an
// "rtrt_surface" shader render in a neutral grey (material 0).
// The camera is the scene's current one (vyr_camera_get). With `records`, its
// objects and materials get one entry per instance of the result.
// Without `environmentImage`, the environment's image is left out for
// vyr_scene_environment_image_to_pt, which a caller may run beside other work.
// The materials' texture images are read through `textures` when given
// (a set kept from one conversion to the next), else through a set of
// this conversion alone.
class vyrTexture_cache;
vyr::pt::SceneDesc vyr_scene_to_pt(vyrScene *scene, int width, int height, vyrTrace_world *records = nullptr,
                                   bool environmentImage = true, vyrTexture_cache *textures = nullptr);
// Of vyr_scene_to_pt, only the meshes, instances, materials and lights; of
// `records`, only the objects and materials are written.
vyr::pt::SceneDesc vyr_scene_objects_to_pt(vyrScene *scene, vyrTrace_world *records = nullptr,
                                           vyrTexture_cache *textures = nullptr);
// Of vyr_scene_to_pt, only the current camera's environment (with its image
// when `environmentImage`), background and ground, into `out`; backplate
// images are read through `textures` when given.
void vyr_scene_surroundings_to_pt(vyrScene *scene, vyr::pt::SceneDesc &out, vyrTexture_cache *textures = nullptr,
                                  vyrTrace_world *records = nullptr, bool environmentImage = true);
// The image of the current camera's environment into `environment` (made by
// vyr_scene_to_pt without it), and the records' mean of the environment, as
// vyr_scene_to_pt gives them with the image. Without `recordsMean` the
// records' mean is left to vyr_trace_world_take_mean, and the image's mean
// is not summed.
void vyr_scene_environment_image_to_pt(vyrScene *scene, vyr::pt::Environment &environment,
                                       vyrTrace_world *records = nullptr, bool recordsMean = true);
