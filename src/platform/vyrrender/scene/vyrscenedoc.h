// Library calls the scene document makes on the scene hierarchy: object
// resolution and counts, group names, texts and bounds, render layers,
// animation fields, new groups and fresh item ids.
#pragma once

#include <cstdint>
#include <vector>

#include "vyrrender/scene/vyrscene.h"

// The scene's root group; null without a scene.
vyrGroup *vyr_scene_hierarchy_get(vyrScene *scene);
// Mode 1: an instance's master (null for a plain object); mode 2: the object
// whose mesh is read (the object itself when it is no instance).
vyrObject *vyr_object_resolve(vyrObject *object, int mode);
// Triangles of the object's mesh (an instance counts its master's); 0
// without a mesh.
int64_t vyr_object_primitive_count(vyrObject *object);
// The object's materials: its list, or its one material.
std::vector<vyrMaterial *> vyr_object_material_list(const vyrObject *object);
void vyr_object_set_name(vyrObject *object, const char *name);
// The name the object's material had where the object came from; null when
// it keeps none. Kept as its attribute "original_material_name"; null
// forgets it.
const char *vyr_object_original_material_name(const vyrObject *object);
void vyr_object_original_material_name_set(vyrObject *object, const char *name);
void vyr_camera_set_name(vyrCamera *camera, const char *name);

void vyr_group_set_name(vyrGroup *group, const char *name);
// The name a model set is shown by; null when none.
const char *vyr_group_model_set_name(const vyrGroup *group);
void vyr_group_model_set_name_set(vyrGroup *group, const char *name);
// Texts 0 and 1 and a third (2); null when the group has none.
const char *vyr_group_text(const vyrGroup *group, int index);
void vyr_group_text_set(vyrGroup *group, int index, const char *text);
// Group-to-world through every parent.
vyrMatrix vyr_group_to_world(const vyrGroup *group);
// World box of the group's visible geometry; false when it has none.
bool vyr_group_world_bounds(vyrGroup *group, vyrVector &low, vyrVector &high);
// World box of the scene's visible geometry; false when it has none.
bool vyr_scene_bounds_get(vyrScene *scene, vyrVector &low, vyrVector &high);
// Writes every group's full_transform (group-to-world).
void vyr_scene_hierarchy_update_locations(vyrScene *scene);

// -2: none, or no such object.
int32_t vyr_object_render_layer_get(vyrScene *scene, uint32_t object_id);
bool vyr_object_render_layer_set(vyrScene *scene, uint32_t object_id, int32_t layer);

// A new empty group at the end of the parent's list with a fresh id; its
// own item is returned.
vyrGroup_item *vyr_group_add(vyrScene *scene, vyrGroup *parent, const char *name);
// An id no item of the scene uses.
uint32_t vyr_group_item_get_id(vyrScene *scene);

// Entries of an animation item the scene document edits: its flag word
// ("animation_flags"), start and duration ("start", "duration"), link id
// ("link_id", -1 when none) and second text ("text").
uint32_t vyr_animation_flag_word(const vyrAnimation *animation);
void vyr_animation_flag_word_set(vyrAnimation *animation, uint32_t flags);
void vyr_animation_time_set(vyrAnimation *animation, const char *key, float value);
int32_t vyr_animation_link_id(const vyrAnimation *animation);
void vyr_animation_link_id_set(vyrAnimation *animation, int32_t id);
const char *vyr_animation_text(const vyrAnimation *animation, const char *key);
void vyr_animation_text_set(vyrAnimation *animation, const char *key, const char *text);
void vyr_animation_set_name(vyrAnimation *animation, const char *name);
