// The settings copy of setup: the render defaults the scene carries move
// into the session's render options.
#include <algorithm>

#include "rtapi/api/vyrrt_api.h"
#include "rtapi/api/vyrrt_opt.h"
#include "rtapi/api/vyrrt_session.h"
#include "vyrrender/scene/vyrscenedb.h"

namespace {

// Program versions from 0.0.1 up to, not including, 7.0.0, minus one.
constexpr uint32_t kLastMigratedVersion = 0x6fffffe;

const char *textOrNull(const std::string &text)
{
    return text.empty() ? nullptr : text.c_str();
}

void copyBuffers(const vyrRT_render_defaults &d, vyrRT_render_options &o)
{
    o.render_depth = d.render_depth;
    o.render_normals = d.render_normals;
    o.render_normals_camera_space = d.render_normals_camera_space;
    o.render_clown = d.render_clown;
    o.render_clown_object = d.render_clown_object;
    o.render_clown_labels = d.render_clown_labels;
    o.render_render_layers = d.render_render_layers;
    o.diffuse_pass = d.diffuse_pass;
    o.lighting_pass = d.lighting_pass;
    o.gi_pass = d.gi_pass;
    o.label_pass = d.label_pass;
    o.ao_pass = d.ao_pass;
    o.reflection_pass = d.reflection_pass;
    o.refraction_pass = d.refraction_pass;
    o.shadow_pass = d.shadow_pass;
    o.caustics_pass = d.caustics_pass;
}

void copyAnimation(const vyrRT_render_defaults &d, vyrRT_render_options &o)
{
    o.no_wait = d.no_wait;
    o.animation_rendering = d.animation_rendering;
    o.animation_filenames = d.animation_filenames;
    o.animation_begin_time = d.animation_begin_time;
    o.animation_end_time = d.animation_end_time;
    o.animation_set_time = d.animation_set_time;
    o.animation_number_of_frames = d.animation_number_of_frames;
    o.animation_first_frame = d.animation_first_frame;
    o.animation_last_frame = d.animation_last_frame;
    o.render_folder = d.render_folder;
    o.render_filename = d.render_filename;
    o.video_filename = d.video_filename;
    o.video_format = d.video_format;
    o.video_output = d.video_output;
    o.frames_output = d.frames_output;
}

void copyQuality(const vyrRT_opt &opt, vyrRT_render_options &o)
{
    const vyrRT_render_defaults &d = opt.render_defaults;
    o.gi_quality = d.gi_quality;
    o.dpi = opt.render_dpi;
    o.render_mode = opt.render_mode;
    o.output_type = d.output_type;
    o.layer_output_type = d.layer_output_type;
    o.output_alpha = d.output_alpha;
    o.indirect_bounces = d.indirect_bounces;
    o.no_gi_cache = d.no_gi_cache;
    o.metadata_filename = textOrNull(opt.metadata_filename);
    o.samples = std::max(d.samples, 4);
    o.anti_aliasing_level = std::max(int32_t(d.anti_aliasing), 1);
    o.dof_quality = d.dof_quality;
    o.filter_size = d.filter_size;
    o.shadow_quality = d.shadow_quality;
    o.sharp_shadows = d.sharp_shadows;
    o.sharper_texture_filtering = d.sharper_texture_filtering;
    o.render_threads = std::max(d.render_threads, 0);
    if (d.width > 0)
        o.width = d.width;
    if (d.height > 0)
        o.height = d.height;
}

void copyProgressive(const vyrRT_opt &opt, vyrRT_render_options &o)
{
    const vyrRT_render_defaults &d = opt.render_defaults;
    o.use_realtime_renderer = opt.use_realtime_renderer.load();
    o.max_render_time = opt.max_render_time.load();
    o.max_samples = d.max_samples;
    o.fps = d.fps;
    o.background_process = d.background_process;
    o.region_rendering = d.region_rendering;
    o.region_sx = d.region_sx;
    o.region_sy = d.region_sy;
    o.region_ex = d.region_ex;
    o.region_ey = d.region_ey;
}

void copyDrivers(const vyrRT_render_defaults &d, vyrRT_render_options &o)
{
    o.tonemap_driver = textOrNull(d.tonemap_driver);
    // A scene without a colour format keeps the current one.
    if (!d.output_format.empty())
        o.output_format = d.output_format.c_str();
    o.output_style_id = d.output_style_id;
}

} // namespace

void vyrRT_api::settings_copy()
{
    vyrRT_opt &opt = *m_options;
    vyrRT_session &session = *m_session;
    vyrRT_render_options o = session.render_options_get();

    copyQuality(opt, o);
    session.current_output_path_set(std::string());
    session.environment_query_off = opt.render_defaults.environment_query_off;
    copyProgressive(opt, o);
    copyBuffers(opt.render_defaults, o);

    if (opt.render_engine_migration && opt.saved_program_version - 1u <= kLastMigratedVersion)
        opt.render_engine = 1;
    // A zero scale is "not given", not a scale.
    if (opt.meter_scale != 0.0f)
        vyr_scene_options(m_scene)->meter_scale = opt.meter_scale;
    if (opt.saved_program_version == 0)
        opt.saved_program_version = session.packed_version;

    copyAnimation(opt.render_defaults, o);
    session.save_pending.store(false);
    const float offset = opt.environment_offset;
    session.environment_offset = offset >= -1.0f && offset <= 1.0f ? offset : 0.0f;
    session.adjust_backplate.store(opt.adjust_backplate);
    vyr_scene_options(m_scene)->adjust_backplate = opt.adjust_backplate;
    const float limit = session.time_limit.load();
    if (limit > 0)
        session.deadline = vyr_get_time() + limit;
    session.environment_image = "none";
    copyDrivers(opt.render_defaults, o);
    session.render_options_set(o);
}
