// The options that live with the scene and are shared with the render
// library under the repository key "vyrRT_opt". Keyed fields bear the name
// of their scene-file key; an empty text stands for "none".
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "vyrrender/math/vyrmath.h"

struct vyrScene_api;

// Render defaults the scene carries besides its keys; setup moves them into
// the session's render options. Unnamed ones start at zero.
struct vyrRT_render_defaults {
    int32_t samples = 16;
    float filter_size = 1.5f;
    float fps = 30.0f;
    int32_t layer_output_type = 5;
    int32_t animation_number_of_frames = 10;
    int32_t animation_last_frame = 10;
    std::string animation_filenames = "frame.%d.jpg";
    std::string video_filename = "default.mp4";

    float gi_quality = 0.0f;
    int32_t output_type = 0;
    bool output_alpha = false;
    int32_t indirect_bounces = 0;
    bool no_gi_cache = false;
    float anti_aliasing = 0.0f;
    float dof_quality = 0.0f;
    float shadow_quality = 0.0f;
    bool sharp_shadows = false;
    bool sharper_texture_filtering = false;
    int32_t render_threads = 0;
    int32_t width = 0;
    int32_t height = 0;
    bool environment_query_off = false;
    int32_t max_samples = 0;
    bool background_process = false;
    bool region_rendering = false;
    int32_t region_sx = 0, region_sy = 0, region_ex = 0, region_ey = 0;
    bool render_depth = false;
    bool render_normals = false;
    bool render_normals_camera_space = false;
    bool render_clown = false;
    bool render_clown_object = false;
    bool render_clown_labels = false;
    bool render_render_layers = false;
    bool diffuse_pass = false;
    bool lighting_pass = false;
    bool gi_pass = false;
    bool label_pass = false;
    bool ao_pass = false;
    bool reflection_pass = false;
    bool refraction_pass = false;
    bool shadow_pass = false;
    bool caustics_pass = false;
    bool no_wait = false;
    bool animation_rendering = false;
    float animation_begin_time = 0.0f;
    float animation_end_time = 0.0f;
    float animation_set_time = 0.0f;
    int32_t animation_first_frame = 0;
    std::string render_folder;
    std::string render_filename;
    int32_t video_format = 0;
    bool video_output = false;
    bool frames_output = false;
    std::string tonemap_driver;
    std::string output_format;
    int32_t output_style_id = 0;
};

struct vyrRT_opt {
    vyrRT_opt() = default;
    // One record per scene, shared through the repository.
    vyrRT_opt(const vyrRT_opt &) = delete;
    vyrRT_opt &operator=(const vyrRT_opt &) = delete;

    // The keys of the scene information into the open "vyrrtopt.so" section.
    void write_scene_info(vyrScene_api *writer) const;

    int32_t version = 0;
    int32_t revision = 1;
    bool camera_above_ground = false;
    bool detailed_indirect_illumination = false;
    bool keep_aspect_ratio = false;
    bool lock_resolution = false;
    bool performance_mode = false;
    // Not written while it has no scale.
    vyrMatrix import_transform{0.0};
    float meter_scale = 0.0f;
    std::string active_scene_set;
    std::string metadata_filename;
    std::string hdri_data;
    std::string vr_data;
    std::string aspect_ratio;
    bool animation_respect_ordering = false;
    float work_area_begin_time = 0.0f;
    float work_area_end_time = 1.0f;
    float animation_work_area_begin_time = -1.0f;
    float animation_work_area_end_time = -1.0f;
    int32_t animation_render_end_frame = 0;
    bool realtime_region_rendering = false;
    int32_t realtime_region_sx = -1;
    int32_t realtime_region_sy = -1;
    int32_t realtime_region_ex = -1;
    int32_t realtime_region_ey = -1;
    bool render_motion_blur = false;
    int32_t realtime_motion_blur_mode = 1;
    int32_t render_dpi = 0;
    int32_t render_mode = 0;
    bool render_focused_caustics = false;
    float render_caustics_quality = 1.0f;
    bool ground_indirect_illumination = false;
    std::vector<std::string> render_layer_names;
    int32_t render_engine = 0;
    // Environment sampling of the interior modes: 1 importance, 2 uniform,
    // else by render engine.
    int32_t env_sampler = 0;
    bool effects = false;
    float bloom_radius = 4.0f;
    float bloom_intensity = 0.5f;
    float vignetting_intensity = 0.0f;
    vyrColor vignetting_color{0.0f, 0.0f, 0.0f};
    float chromatic_aberration_strength = 0.0f;
    vyrColor chromatic_aberration_color{1.0f, 0.1f, -0.5f};
    float horizontal_viewport_scale = 0.0f;
    float vertical_viewport_scale = 0.0f;
    int32_t realtime_trace_level = 6;
    int32_t indirect_trace_level = 1;
    int32_t ext = 1;
    std::string software;
    // Search paths as UTF-8 texts, in their configured order.
    std::vector<std::string> vyr_paths;

    // Progressive-render values: written by render_options_set on the
    // caller's thread, read by the render thread.
    std::atomic<float> max_render_time{0.0f};
    std::atomic<bool> use_realtime_renderer{false};

    // Names of materials whose objects setup hides.
    std::vector<std::string> hidden_materials;
    // Program version that saved the scene, packed as the session packs it;
    // 0 until known.
    uint32_t saved_program_version = 0;
    bool render_engine_migration = false;
    bool render_nurbs = false;
    // The scene's backplate follows the environment's gain and gamma (the
    // session's switch, kept here between load and setup).
    bool adjust_backplate = false;
    float environment_offset = 0.0f;
    float time_limit = 0.0f;
    // (group item id, render layer) pairs.
    std::vector<std::pair<uint32_t, int32_t>> object_render_layers;

    vyrRT_render_defaults render_defaults;
};
