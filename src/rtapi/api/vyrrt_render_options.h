// How one still image, animation or render job is produced. The render
// session keeps one copy; callers build a record with its defaults, fill it
// and hand it in.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct vyrImage_block;

struct vyrRT_render_options {
    // Text that the record does not own (static names or the caller's).
    const char *output_driver = "qtgui";
    const char *tonemap_driver = nullptr;
    const char *output_format = "rgb";
    int32_t output_style_id = 0;

    std::string render_folder;
    std::string render_filename;
    std::string output_path;

    // Not set until a caller fills them; the session raises them to 16.
    int32_t width = 0;
    int32_t height = 0;
    int32_t samples = 16;
    int32_t ray_bounces = 6;
    int32_t indirect_bounces = -1;
    int32_t anti_aliasing_level = 1;
    float shadow_quality = 1.0f;
    float gi_quality = 1.0f;
    float caustics_quality = 1.0f;
    float filter_size = 1.5f;
    float dof_quality = 1.0f;
    int32_t output_type = 0;
    int32_t dpi = 0;
    int32_t render_mode = 0;
    bool standalone_render = false;

    // -1 stands for the image edge.
    int32_t region_sx = -1;
    int32_t region_sy = -1;
    int32_t region_ex = -1;
    int32_t region_ey = -1;
    bool region_rendering = false;

    bool sharp_shadows = true;
    bool sharper_texture_filtering = false;
    bool output_alpha = false;
    int32_t layer_alpha = 0;
    bool use_realtime_renderer = false;
    float max_render_time = 0.0f;
    int32_t max_samples = 0;

    float fps = 25.0f;
    int32_t video_format = 0;
    bool video_output = false;
    bool frames_output = false;
    std::string video_filename = "default.mp4";
    bool vr_frames = false;
    bool animation_rendering = false;
    bool single_frame = false;
    float animation_begin_time = 0.0f;
    float animation_end_time = 1.0f;
    float animation_set_time = 0.0f;
    int32_t animation_number_of_frames = 10;
    int32_t animation_first_frame = 0;
    int32_t animation_last_frame = 10;
    std::string animation_filenames = "frame.%d.jpg";

    bool background_process = false;
    bool add_to_queue = false;
    bool no_render_loop = false;
    bool options_only = false;
    bool no_wait = false;
    bool no_gi_cache = false;

    int32_t layer_output_type = 5;
    bool render_depth = false;
    bool render_normals = false;
    bool render_normals_camera_space = false;
    bool render_clown = false;
    bool render_clown_object = false;
    bool render_clown_labels = false;
    bool render_render_layers = false;
    // One bit per render layer index, packed in 32-bit words.
    std::vector<uint32_t> render_layer_selection;
    bool diffuse_pass = false;
    bool lighting_pass = false;
    bool gi_pass = false;
    bool label_pass = false;
    bool ao_pass = false;
    bool reflection_pass = false;
    bool refraction_pass = false;
    bool shadow_pass = false;
    bool caustics_pass = false;

    int32_t render_threads = 0;
    bool render_raw = false;
    vyrImage_block *raw_block = nullptr;
    const char *geometry_file = nullptr;
    const char *metadata_filename = nullptr;
    bool sequence_mode = false;
    bool sequence_first = false;
    bool sequence_last = false;

    // Layers beyond the stored words count as selected.
    bool layer_selected(uint32_t layer) const;
    void set_layer_selected(uint32_t layer, bool selected);
};
