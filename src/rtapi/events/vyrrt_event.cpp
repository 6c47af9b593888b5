/*
 * Names render events for messages and settles who frees the heap data their payloads point to. A
 * payload is raw bytes, so the destructor learns from a table of type, offset and release function
 * which bytes are an owned pointer. A null slot means nothing is left to free: a handler that
 * takes a pointer over clears its slot, and take() zeroes the whole source, so each owned pointer
 * has one owner at a time.
 */
#include "rtapi/events/vyrrt_event.h"
#include "rtapi/scene/vyrrt_scene_events.h"

#include "rtapi/scene/vyrrt_cameras.h"
#include "rtapi/materials/vyrrt_edit_records.h"
#include "rtapi/events/vyrrt_event_handlers.h"
#include "rtapi/events/vyrrt_event_handlers_materials.h"
#include "rtapi/scene/vyrrt_object_events.h"
#include "rtapi/settings/vyrrt_settings_events.h"
#include "rtapi/api/vyrrt_sync_word.h"
#include "rtapi/materials/vyrrt_textures.h"

namespace {

// Indexed by the event type's value, so the order must match the enum: RT_sync is 66 and needs the
// 67th place. The assert below checks the count only, so a name in the wrong place still compiles.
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

// RT_LAST has a name of its own, hence the + 1: types 0 to 85 need 86 names.
static_assert(sizeof(kNames) / sizeof(kNames[0]) == RT_LAST + 1, "one name per event type");

} // namespace

const char *vyrRT_event_type_name(uint32_t type)
{
    // The bound includes RT_LAST: 85 gives "RT_LAST", 86 gives "?".
    return type <= RT_LAST ? kNames[type] : "?";
}

namespace {

void freeText(void *text) { vyr_free(text); }
// The payload holds a plain void pointer, so each of these casts back to the real type first;
// delete would not run the right destructor otherwise.
void deleteShaderEdit(void *edit) { delete static_cast<vyrShader_edit *>(edit); }
void deleteAnimationEdit(void *edit) { delete static_cast<vyrAnimation_edit *>(edit); }
void freeEnvironmentSettings(void *settings)
{
    vyrRT_environment_settings_free(static_cast<vyrRT_environment_settings *>(settings));
}
// Drops the event's reference only. The waiter may still be polling the word, which is freed with
// the last reference.
void releaseSyncWord(void *word) { static_cast<vyrRT_sync_word *>(word)->release(); }

// Payload pointers an event owns. A handler that takes one over clears it;
// whatever is left goes with the event, handled or not.
struct Owned {
    uint32_t type;
    // Where in the payload the pointer sits, in bytes.
    size_t offset;
    void (*release)(void *);
};

// A new event type that carries heap data needs a row here or the data leaks. Of the edit events
// only the two _free types have one, so an RT_material_edit_set or RT_animation_edit_set deletes
// no edit when it goes.
constexpr Owned kOwned[] = {
    {RT_sync, vyrRT_event_handlers::kSyncWord, releaseSyncWord},
    {RT_set_scene_set, vyrRT_object_events::kSceneSetName, freeText},
    {RT_scene_save, vyrRT_scene_events::kSaveName, freeText},
    {RT_scene_set_save, vyrRT_scene_events::kSaveName, freeText},
    {RT_camera_set_custom_lens, vyrRT_camera_payload::kLensName, freeText},
    {RT_material_rename, vyrRT_material_events::kRenameName, freeText},
    {RT_material_edit_free, vyrRT_material_events::kEdit, deleteShaderEdit},
    {RT_animation_edit_free, vyrRT_object_events::kAnimationEdit, deleteAnimationEdit},
    {RT_environment_settings_set, vyrRT_settings_payload::kRecord, freeEnvironmentSettings},
    {RT_render_image_external_process, 0, freeText}, {RT_render_queue_add, 0, freeText}, {RT_export_obj, 0, freeText},
};

} // namespace

// Table rows skip a null pointer, but a call-back's release runs whenever it is set, even if its
// data is null.
vyrRT_event::~vyrRT_event()
{
    // The loop goes on after a match, so a type may have several rows, one for each pointer it
    // owns.
    for (const Owned &owned : kOwned) {
        if (owned.type != type)
            continue;
        if (void *pointer = get<void *>(owned.offset))
            owned.release(pointer);
    }
    // A call-back names its own release.
    if (type == RT_call_back)
        if (const auto release = get<void (*)(void *)>(vyrRT_event_handlers::kCallBackRelease))
            release(get<void *>(vyrRT_event_handlers::kCallBackData));
}

vyrRT_event *vyrRT_event::take()
{
    auto *event = new vyrRT_event(type);
    std::memcpy(event->payload, payload, kPayloadSize);
    // Without this both destructors would release the same pointers. Plain values are wiped too,
    // so the caller must read everything from the returned event.
    std::memset(payload, 0, kPayloadSize);
    return event;
}
