// One render event: a change queued for the render thread, applied between
// frames under the scene lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>
#include <type_traits>

// The values run from 0 without gaps because the name table is indexed by them. A new type goes in
// before RT_LAST, which moves up by one, and needs its name at the same place in that table.
enum vyrRT_event_type : uint32_t {
    RT_nop = 0,
    RT_camera_set = 1,
    RT_camera_set2 = 2,
    RT_camera_use = 3,
    RT_camera_remove = 4,
    RT_camera_set_environment_lock = 5,
    RT_render_image = 6,
    RT_render_image_external_process = 7,
    RT_render_queue_add = 8,
    RT_scene_save = 9,
    RT_export_obj = 10,
    RT_model_clear = 11,
    RT_animation_edit_set = 12,
    RT_animation_edit_free = 13,
    RT_material_assign = 14,
    RT_material_select = 15,
    RT_material_edit_set = 16,
    RT_material_edit_free = 17,
    RT_set_fast_update = 18,
    RT_group_transform = 19,
    RT_group_transform_fast = 20,
    RT_object_transform2 = 21,
    RT_object_transform2_fast = 22,
    RT_object_hide = 23,
    RT_object_unhide = 24,
    RT_object_delete = 25,
    RT_object_undelete = 26,
    RT_object_rounded_edges = 27,
    RT_background_image_clear = 28,
    RT_background_set_visibility = 29,
    RT_background_gamma = 30,
    RT_environment_map_load = 31,
    RT_environment_transform_fast = 32,
    RT_environment_transform = 33,
    RT_environment_transform_reset = 34,
    RT_environment_brightness = 35,
    RT_environment_set_radius = 36,
    RT_environment_gamma = 37,
    RT_environment_set_visibility = 38,
    RT_environment_set_offset = 39,
    RT_environment_reload = 40,
    RT_environment_refresh = 41,
    RT_set_shadow_quality = 42,
    RT_set_ground_shadows = 43,
    RT_set_ground_format = 44,
    RT_set_ground_reflection = 45,
    RT_set_ground_size = 46,
    RT_set_detailed_shadows = 47,
    RT_set_ground_shadow_color = 48,
    RT_set_ground_illumination = 49,
    RT_set_faded_color = 50,
    RT_set_time = 51,
    RT_change_render_resolution = 52,
    RT_set_global_illumination = 53,
    RT_set_performance_mode = 54,
    RT_set_caustics = 55,
    RT_change_realtime_trace_level = 56,
    RT_change_indirect_trace_level = 57,
    RT_realtime_rgba_set = 58,
    RT_realtime_float_set = 59,
    RT_realtime_region_set = 60,
    RT_refresh_render = 61,
    RT_pause_render = 62,
    RT_use_threads = 63,
    RT_change_meter_scale = 64,
    RT_call_back = 65,
    RT_sync = 66,
    RT_move_group_item = 67,
    RT_material_mapping = 68,
    RT_set_scene_set = 69,
    RT_scene_set_save = 70,
    RT_material_delete = 71,
    RT_toggle_render_nurbs = 72,
    RT_backplate_transform_set = 73,
    RT_scene_link = 74,
    RT_group_item_transform = 75,
    RT_begin_no_reset = 76,
    RT_end_no_reset = 77,
    RT_camera_set_custom_lens = 78,
    RT_material_rename = 79,
    RT_set_ambient_occlusion_shadows = 80,
    RT_change_renderer = 81,
    RT_set_env_sampler = 82,
    RT_environment_settings_set = 83,
    RT_execute_geometry_shaders = 84,
    RT_LAST = 85,
};

// The name the event trace prints; "?" for a value outside the table.
const char *vyrRT_event_type_name(uint32_t type);

// The payload carries no record of what was stored in it: whoever fills an event and the handler
// for its type must agree on each value's offset and C++ type.
struct vyrRT_event {
    // Every offset plus the size of its value must stay within this; an 8-byte pointer can start
    // at 256 at the latest.
    static constexpr size_t kPayloadSize = 264;

    // Also decides what the destructor frees, so it must not change once the payload holds an
    // owned pointer.
    uint32_t type = RT_nop;
    // Queue link: written by a producer, read by the consumer.
    std::atomic<vyrRT_event *> next{nullptr};
    // Starts zeroed, so a value never set reads as 0 and an owned pointer never set reads as null,
    // which the destructor skips.
    alignas(8) unsigned char payload[kPayloadSize] = {};

    vyrRT_event() = default;
    explicit vyrRT_event(uint32_t t) : type(t) {}
    // An RT_sync freed unhandled lets go of its waiter's word.
    ~vyrRT_event();
    // A copy would own the same pointers and free them a second time; take() hands them over
    // instead.
    vyrRT_event(const vyrRT_event &) = delete;
    vyrRT_event &operator=(const vyrRT_event &) = delete;

    // A new, unlinked event with this one's type and payload, owning what
    // this one owned; this one is left owning nothing.
    vyrRT_event *take();

    // Payload values by byte offset.
    template <typename T>
    T get(size_t offset) const
    {
        // Copying bytes is valid for such types only. A std::string is refused at compile time;
        // text travels as a pointer.
        static_assert(std::is_trivially_copyable<T>::value, "payload values are plain");
        T value;
        // memcpy lets a value sit at any offset, whatever its alignment. The offset is not
        // checked, so the caller keeps it in range.
        std::memcpy(&value, payload + offset, sizeof(T));
        return value;
    }
    template <typename T>
    void set(size_t offset, const T &value)
    {
        static_assert(std::is_trivially_copyable<T>::value, "payload values are plain");
        // Covers the size alone; the offset is known only at run time and remains the caller's
        // duty.
        static_assert(sizeof(T) <= kPayloadSize, "payload holds the value");
        // Overwrites without releasing: an owned pointer already in this place must be released or
        // handed on first.
        std::memcpy(payload + offset, &value, sizeof(T));
    }
};
