/*
 * Holds the fixed list of operation names with an availability flag each, and answers questions
 * about it. An entry is known by its position: index_of turns a name into one, and table gives the
 * array to use it on. The list is constant, so lookups need no set-up and no locking. The warning
 * for unavailable operations stands apart and does not consult the list.
 */
#include "rtapi/vyrrt_operations.h"

#include <cstring>

#include "vyrrender/vyrrender.h"

namespace vyrRT_operations {

namespace {

// Positions count from zero, so "init" is 0 and "scene_load" is 2. Inserting or moving a row
// shifts the index of each row after it, which matters to whoever stores or hard-codes one.
constexpr vyrRT_operation kTable[] = {
    {"init", true},
    {"set_version", true},
    {"scene_load", true},
    {"scene_import", true},
    {"scene_header_read", true},
    {"setup", true},
    {"render_begin", true},
    {"render_stop", true},
    {"exit", true},
    {"abort_set", true},
    {"abort_get", true},
    {"abort_clear", true},
    {"is_busy", true},
    {"busy_set", true},
    {"sync", true},
    {"events_flush", true},
    {"refresh_render", true},
    {"call_back", true},
    {"pause_render", true},
    {"is_paused", true},
    {"pause_state_get", true},
    {"lock", true},
    {"unlock", true},
    {"in_hierarchy_update", true},
    {"hierarchy_update_begin", true},
    {"hierarchy_update_end", true},
    {"realtime_image_get", true},
    {"realtime_frame_take", true},
    {"realtime_frame_take2", true},
    {"realtime_sampler_query", true},
    {"fps_get", true},
    {"render_image", true},
    {"render_options_get", true},
    {"render_options_set", true},
    {"render_info_get", true},
    {"output_begin", false},
    {"output_block", false},
    {"output_end", false},
    {"scene_get", true},
    {"scene_save", true},
    {"scene_link", true},
    {"scene_set_save", true},
    {"texture_name_mapping_set", true},
    {"model_clear", false},
    {"scene_modified", true},
    {"export_obj", true},
    {"settings_get", true},
    {"settings_set", true},
    {"environment_settings_get", true},
    {"environment_settings_set", true},
    {"camera_get_active", true},
    {"camera_get", true},
    {"camera_use", true},
    {"camera_create", true},
    {"camera_set_active", true},
    {"camera_set", true},
    {"camera_remove", true},
    {"camera_set_environment_lock", true},
    {"pick", true},
    {"primary_ray_get", true},
    {"ray_get", true},
    {"object_mesh_set", true},
    {"object_mesh_get", true},
    {"object_hide", true},
    {"object_unhide", true},
    {"object_delete", true},
    {"object_undelete", true},
    {"object_center_get", true},
    {"object_bounds_get", true},
    {"object_rounded_edges", true},
    {"object_rounded_edges_get", true},
    {"object_transform2", true},
    {"group_transform", true},
    {"group_item_transform", true},
    {"set_time", true},
    {"animation_edit_get", true},
    {"animation_edit_set", true},
    {"animation_edit_free", true},
    {"feedback_event_push", true},
    {"feedback_event_pop", true},
    {"material_assign", true},
    {"material_delete", true},
    {"material_rename", true},
    {"material_select", true},
    {"execute_geometry_shaders", true},
    {"material_clone", true},
    {"material_edit_get", true},
    {"material_edit_set", true},
    {"material_edit_free", true},
    {"material_ids_get", true},
    {"material_file_read", true},
    {"material_file_save", false},
    {"material_sphere_begin", true},
    {"material_sphere_render", true},
    {"material_sphere_end", true},
    {"material_scene_begin", true},
    {"material_scene_render", true},
    {"material_scene_end", true},
    {"material_textures_get", true},
    {"textures_get", true},
    {"texture_reload", true},
    {"texture_rename", true},
    {"move_group_item", true},
    {"camera_switch", true},
    {"scene_update_class_set", true},
};

// Adding or dropping a row without changing kCount in the header stops the build. The loop in
// index_of relies on this, as kCount is its only bound.
static_assert(sizeof(kTable) / sizeof(kTable[0]) == kCount, "the table has a fixed size");

} // namespace

// Only a pointer comes back, without a length, so callers must stop at kCount. The array is static
// and must not be freed.
const vyrRT_operation *table()
{
    return kTable;
}

// Compares names exactly, case included, from the front. The not-found answer kCount is one past
// the last row, so it must be tested before it is used as an index into table().
size_t index_of(const char *name)
{
    // The null test sits in the loop condition, so a null name falls through to kCount and never
    // reaches strcmp.
    for (size_t i = 0; name && i < kCount; ++i) {
        if (std::strcmp(kTable[i].name, name) == 0)
            return i;
    }
    return kCount;
}

// The name is only printed, so a misspelt one shows up in the message and nowhere else.
void report_unavailable(const char *name)
{
    vyr_warning("Operation \"%s\" is not available\n", name);
}

} // namespace vyrRT_operations
