// The library's side of importing a further file into a loaded scene: the
// live hierarchy is parked while the file is parsed into the empty root,
// then the parsed hierarchy is taken out again, merged, cloned from and
// deleted. The ids the parse had to give anew are remembered until the next
// import begins.
#pragma once

#include <cstdint>
#include <string>

#include "vyrrender/scene/vyrscene.h"

// Object flag: the object serves as the source of instances.
enum : uint32_t {
    VYR_OBJECT_SOURCE = 0x1,
};

// Starts the bookkeeping of one import: forgets the ids of the previous one
// and notes the materials the scene has now.
void vyr_initialize_import(vyrScene *scene);
// Ends it: recounts the instances of every object under the root and marks
// the scene changed for the next frame.
void vyr_finalize_import(vyrScene *scene, bool update_mode);
// Build flags the import hands the library; kept for the import's callers.
void vyr_import_build_flags_set(vyrScene *scene, uint32_t flags);
uint32_t vyr_import_build_flags_get(vyrScene *scene);

// Moves the root's items, flags and attributes into a new group with an
// owning item of its own, which the caller holds until it hands it back with
// vyr_scene_hierarchy_put or deletes it with vyr_group_delete. The root stays
// (its address is the scene's), empty, so that the next parse fills it.
vyrGroup *vyr_scene_hierarchy_take(vyrScene *scene);
// Puts a taken group's items, flags and attributes back into the root (in
// front of whatever the root holds) and frees the group and its item.
void vyr_scene_hierarchy_put(vyrScene *scene, vyrGroup *group);

// Deletes the group, its owning item and everything still below it. An
// object that instances still use stays registered (without an item) so
// that no instance is left pointing at freed memory.
void vyr_group_delete(vyrScene *scene, vyrGroup *group);
// Unlinks the item and deletes it with what it stands for, as
// vyr_group_delete does for a group's items.
void vyr_group_item_delete(vyrScene *scene, vyrGroup_item *item);
// Same-named sibling groups are merged into the first (with `groups`);
// same-named sibling meshes with the same material and placement are merged
// into the first (with `objects`); sub-groups follow the same rules.
void vyr_scene_hierarchy_merge(vyrScene *scene, vyrGroup *group, bool groups, bool objects);
// Marks the objects that instances below the item use as sources and
// recounts the instances of every object under the item and the root.
void vyr_make_hierarchy_instances(vyrScene *scene, vyrGroup_item *item);

// A registered copy of the item (fresh id, in no list): objects, instances,
// cameras and installer items are copied with what is attached to them, a
// group without its items, a chunk with its own bytes. An instance's copy
// uses the same source, counted once more.
vyrGroup_item *vyr_group_item_clone(vyrScene *scene, const vyrGroup_item *item);

// An instance's source, and a change of it that keeps both sources' instance
// counts in step.
vyrObject *vyr_instance_source_get(vyrObject *instance);
void vyr_instance_source_set(vyrObject *instance, vyrObject *source);

// The id the last import's parse gave an item or a material of the file
// whose own id was taken; 0xFFFFFFFF when the id was kept.
uint32_t vyr_group_item_id_remapped(vyrScene *scene, uint32_t file_id);
uint32_t vyr_material_id_remapped(vyrScene *scene, uint32_t file_id);
// Called by the parse as it moves a file into the scene.
void vyr_import_note_remap(vyrScene *scene, bool material, uint32_t file_id, uint32_t scene_id);
// Deletes the materials added since vyr_initialize_import.
void vyr_extra_materials_clear(vyrScene *scene);

// The file being imported, for the library's messages.
void vyr_set_file_name(const char *name);
std::string vyr_get_file_name();
