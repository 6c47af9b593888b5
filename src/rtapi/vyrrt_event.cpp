/*
 * Turns event type numbers into printable names and handles the end and the duplication of a
 * render event. An event is a type plus a fixed-size block of payload bytes, and the type decides
 * how those bytes may be read. Only a sync event needs work on destruction, since its payload
 * holds a pointer to a sync word that has to be released. Copying works on the raw bytes and needs
 * no knowledge of the type.
 */
#include "rtapi/vyrrt_event.h"

#include "rtapi/vyrrt_event_handlers.h"
#include "rtapi/vyrrt_sync_word.h"

namespace {

// The event type is the index, so the order here must be that of the enum. A new type goes in at
// the same position in both.
constexpr const char *kNames[] = {
    "RT_nop",
    "RT_camera_set",
    "RT_camera_set2",
    "RT_camera_use",
    "RT_camera_remove",
    "RT_camera_set_environment_lock",
    "RT_render_image",
    "RT_render_image_external_process",
    "RT_render_queue_add",
    "RT_scene_save",
    "RT_export_obj",
    "RT_model_clear",
    "RT_animation_edit_set",
    "RT_animation_edit_free",
    "RT_material_assign",
    "RT_material_select",
    "RT_material_edit_set",
    "RT_material_edit_free",
    "RT_set_fast_update",
    "RT_group_transform",
    "RT_group_transform_fast",
    "RT_object_transform2",
    "RT_object_transform2_fast",
    "RT_object_hide",
    "RT_object_unhide",
    "RT_object_delete",
    "RT_object_undelete",
    "RT_object_rounded_edges",
    "RT_background_image_clear",
    "RT_background_set_visibility",
    "RT_background_gamma",
    "RT_environment_map_load",
    "RT_environment_transform_fast",
    "RT_environment_transform",
    "RT_environment_transform_reset",
    "RT_environment_brightness",
    "RT_environment_set_radius",
    "RT_environment_gamma",
    "RT_environment_set_visibility",
    "RT_environment_set_offset",
    "RT_environment_reload",
    "RT_environment_refresh",
    "RT_set_shadow_quality",
    "RT_set_ground_shadows",
    "RT_set_ground_format",
    "RT_set_ground_reflection",
    "RT_set_ground_size",
    "RT_set_detailed_shadows",
    "RT_set_ground_shadow_color",
    "RT_set_ground_illumination",
    "RT_set_faded_color",
    "RT_set_time",
    "RT_change_render_resolution",
    "RT_set_global_illumination",
    "RT_set_performance_mode",
    "RT_set_caustics",
    "RT_change_realtime_trace_level",
    "RT_change_indirect_trace_level",
    "RT_realtime_rgba_set",
    "RT_realtime_float_set",
    "RT_realtime_region_set",
    "RT_refresh_render",
    "RT_pause_render",
    "RT_use_threads",
    "RT_change_meter_scale",
    "RT_call_back",
    "RT_sync",
    "RT_move_group_item",
    "RT_material_mapping",
    "RT_set_scene_set",
    "RT_scene_set_save",
    "RT_material_delete",
    "RT_toggle_render_nurbs",
    "RT_backplate_transform_set",
    "RT_scene_link",
    "RT_group_item_transform",
    "RT_begin_no_reset",
    "RT_end_no_reset",
    "RT_camera_set_custom_lens",
    "RT_material_rename",
    "RT_set_ambient_occlusion_shadows",
    "RT_change_renderer",
    "RT_set_env_sampler",
    "RT_environment_settings_set",
    "RT_execute_geometry_shaders",
    "RT_LAST",
};

// RT_LAST has a name too, hence the plus one. This catches a missing or surplus name but not two
// that are swapped.
static_assert(sizeof(kNames) / sizeof(kNames[0]) == RT_LAST + 1, "one name per event type");

} // namespace

const char *vyrRT_event_type_name(uint32_t type)
{
    // The type is unsigned, so one upper bound is enough: a negative number converted to it
    // becomes huge and gives "?".
    return type <= RT_LAST ? kNames[type] : "?";
}

vyrRT_event::~vyrRT_event()
{
    // The type is tested before the payload is read, because in other events the bytes at that
    // offset need not be a pointer.
    if (type != RT_sync)
        return;
    // A sync event may carry no word, and then there is nothing to release.
    if (auto *word = get<vyrRT_sync_word *>(vyrRT_event_handlers::kSyncWord))
        word->release();
}

vyrRT_event *vyrRT_event::copy() const
{
    // The caller owns the new event and has to delete it.
    auto *event = new vyrRT_event(type);
    std::memcpy(event->payload, payload, kPayloadSize);
    return event;
}
