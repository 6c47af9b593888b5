/*
 * Gives the named operations of the API fixed positions and translates between the two. The names
 * sit in one constant array that is never written, so lookups need no lock or set-up call. A
 * caller either walks the array up to kCount or asks for the position of one name and compares the
 * answer with kCount before using it as an index.
 */
#include "rtapi/api/vyrrt_operations.h"

#include <cstring>

namespace vyrRT_operations {

namespace {

// An entry's position is its place in this list: "init" is 0, "setup" is 5 and
// "scene_update_class_set" is 104. Inserting, removing or moving a line shifts the positions of
// the entries after it.
constexpr vyrRT_operation kTable[] = {
    {"init"},
    {"set_version"},
    {"scene_load"},
    {"scene_import"},
    {"scene_header_read"},
    {"setup"},
    {"render_begin"},
    {"render_stop"},
    {"exit"},
    {"abort_set"},
    {"abort_get"},
    {"abort_clear"},
    {"is_busy"},
    {"busy_set"},
    {"sync"},
    {"events_flush"},
    {"refresh_render"},
    {"call_back"},
    {"pause_render"},
    {"is_paused"},
    {"pause_state_get"},
    {"lock"},
    {"unlock"},
    {"in_hierarchy_update"},
    {"hierarchy_update_begin"},
    {"hierarchy_update_end"},
    {"realtime_image_get"},
    {"realtime_frame_take"},
    {"realtime_frame_take2"},
    {"realtime_sampler_query"},
    {"fps_get"},
    {"render_image"},
    {"render_options_get"},
    {"render_options_set"},
    {"render_info_get"},
    {"output_begin"},
    {"output_block"},
    {"output_end"},
    {"scene_get"},
    {"scene_save"},
    {"scene_link"},
    {"scene_set_save"},
    {"texture_name_mapping_set"},
    {"model_clear"},
    {"scene_modified"},
    {"export_obj"},
    {"settings_get"},
    {"settings_set"},
    {"environment_settings_get"},
    {"environment_settings_set"},
    {"camera_get_active"},
    {"camera_get"},
    {"camera_use"},
    {"camera_create"},
    {"camera_set_active"},
    {"camera_set"},
    {"camera_remove"},
    {"camera_set_environment_lock"},
    {"pick"},
    {"primary_ray_get"},
    {"ray_get"},
    {"object_mesh_set"},
    {"object_mesh_get"},
    {"object_hide"},
    {"object_unhide"},
    {"object_delete"},
    {"object_undelete"},
    {"object_center_get"},
    {"object_bounds_get"},
    {"object_rounded_edges"},
    {"object_rounded_edges_get"},
    {"object_transform2"},
    {"group_transform"},
    {"group_item_transform"},
    {"set_time"},
    {"animation_edit_get"},
    {"animation_edit_set"},
    {"animation_edit_free"},
    {"feedback_event_push"},
    {"feedback_event_pop"},
    {"material_assign"},
    {"material_delete"},
    {"material_rename"},
    {"material_select"},
    {"execute_geometry_shaders"},
    {"material_clone"},
    {"material_edit_get"},
    {"material_edit_set"},
    {"material_edit_free"},
    {"material_ids_get"},
    {"material_file_read"},
    {"material_file_save"},
    {"material_sphere_begin"},
    {"material_sphere_render"},
    {"material_sphere_end"},
    {"material_scene_begin"},
    {"material_scene_render"},
    {"material_scene_end"},
    {"material_textures_get"},
    {"textures_get"},
    {"texture_reload"},
    {"texture_rename"},
    {"move_group_item"},
    {"camera_switch"},
    {"scene_update_class_set"},
};

// Adding or removing an entry without changing kCount stops the build here. Only the count is
// checked, so two swapped entries would still compile.
static_assert(sizeof(kTable) / sizeof(kTable[0]) == kCount, "the table has a fixed size");

} // namespace

const vyrRT_operation *table()
{
    // The pointer carries no length, so kCount is the caller's only bound. The array has static
    // storage and stays valid for the whole run.
    return kTable;
}

size_t index_of(const char *name)
{
    // A null name fails the loop condition before strcmp can see it and falls through to kCount.
    // The match is exact and case-sensitive.
    for (size_t i = 0; name && i < kCount; ++i) {
        if (std::strcmp(kTable[i].name, name) == 0)
            return i;
    }
    return kCount;
}

} // namespace vyrRT_operations
