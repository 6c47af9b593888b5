/*
 * Writes a scene file, or the scene text for a render job, through a vyrScene_api writer.
 * scene_write opens a temporary file, writes the header and icon, and calls vyr_scene_write_body,
 * which emits the options section, then either the job's outputs or the plain image settings, and
 * last the scene itself. Options come from two places: the shared vyrRT_opt record, and a copy of
 * the session's render options. Most of them go out through tables of keys and member pointers,
 * and the key names are what the section reader looks up on load. The begin and end calls on the
 * writer must stay paired and in order.
 */
#include "rtapi/scene/vyrrt_scene_write.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <memory>
#include <set>
#include <vector>

#include "rtapi/api/vyrrt_opt.h"
#include "rtapi/api/vyrrt_opt_keys.h"
#include "rtapi/render/vyrrt_output_blocks.h"
#include "rtapi/render/vyrrt_render_layers.h"
#include "rtapi/api/vyrrt_session.h"
#include "vyrrender/scenefile/vyrsceneapifile.h"
#include "vyrrender/scene/vyrscenedb.h"
#include "vyrrender/scene/vyrscenesettings.h"
#include "vyrrender/scenefile/vyrscenewriter.h"
#include "vyrrender/core/vyrtempfile.h"
#include "vyrrender/shaders/vyrtype.h"

namespace vyrRT_scene_write {

namespace {

constexpr char kOptionsPlugin[] = "vyrrtopt.so";
constexpr uint32_t kSceneFlags = 26;
constexpr char kGeometryFile[] = "geometry.ext";

using namespace vyrRT_opt_keys;

// Counts as on when the strength is positive or at least one colour channel is, so a colour set
// without a strength is still saved.
bool aberration(const vyrRT_opt &o)
{
    const vyrColor &c = o.chromatic_aberration_color;
    return o.chromatic_aberration_strength > 0 || std::max({c.r, c.g, c.b}) > 0;
}

// Decides whether a key is written at all. The rule must fit the kind of field: Set needs a string
// member, NotOne a float and NotMinusOne an integer, because the matching pointer is followed
// without a null test.
bool wanted(const InfoKey &k, const vyrRT_opt &o)
{
    switch (k.when) {
    case When::Always: return true;
    case When::Set: return !(o.*k.s).empty();
    case When::MotionBlur: return o.render_motion_blur;
    case When::Aberration: return aberration(o);
    case When::NotOne: return o.*k.f != 1.0f;
    case When::NotMinusOne: return o.*k.i != -1;
    // Works for three kinds of field and takes the first pointer that is set, in the order bool,
    // integer, float.
    case When::Nonzero: return k.b ? o.*k.b : k.i ? o.*k.i != 0 : o.*k.f != 0;
    }
    return false;
}

void writeKeys(const InfoKey *begin, const InfoKey *end, const vyrRT_opt &o, vyrScene_api *w)
{
    // The first member pointer that is set picks the writer call. Colour is what remains when the
    // other four are null, so a new kind of key needs its own branch before it.
    for (const InfoKey *k = begin; k != end; ++k) {
        if (!wanted(*k, o))
            continue;
        if (k->i)
            w->param_int(k->key, o.*k->i);
        else if (k->b)
            w->param_bool(k->key, o.*k->b);
        else if (k->f)
            w->param_float(k->key, o.*k->f);
        else if (k->s)
            w->param_text(k->key, (o.*k->s).c_str());
        else
            w->param_color(k->key, o.*k->c);
    }
}

template <size_t N>
void writeKeys(const InfoKey (&keys)[N], const vyrRT_opt &o, vyrScene_api *w)
{
    writeKeys(keys, keys + N, o, w);
}

// The array holds pointers into `texts`, so the strings must stay unchanged until param() returns.
// An empty list is written as an array with count 0.
void writeTexts(vyrScene_api *w, const char *key, const std::vector<std::string> &texts)
{
    std::vector<const char *> pointers;
    for (const std::string &t : texts)
        pointers.push_back(t.c_str());
    vyrArray_value array;
    array.data = pointers.data();
    array.count = uint32_t(pointers.size());
    w->param(key, VYR_TYPE_ARRAY | VYR_TYPE_STRING, &array);
}

// Negative levels become 1 and large ones stop at 256, while 0 stays 0: -1 gives 1, 8 gives 8 and
// 300 gives 256.
int32_t clampedTraceLevel(int32_t level)
{
    return level < 0 ? 1 : std::min(level, 256);
}

// Render options keys that come straight from the session's record.
struct OptionKey {
    const char *key;
    // Looked at for bool keys only: a false value is then left out of the file instead of being
    // written as false.
    bool onlyWhenSet;
    int32_t vyrRT_render_options::*i;
    bool vyrRT_render_options::*b;
    float vyrRT_render_options::*f;
    std::string vyrRT_render_options::*s;
};

// The helpers fill the struct by position, so the order of nulls here must follow the order of the
// fields in OptionKey.
constexpr OptionKey OI(const char *k, int32_t vyrRT_render_options::*m) { return {k, false, m, nullptr, nullptr, nullptr}; }
constexpr OptionKey OB(const char *k, bool vyrRT_render_options::*m, bool onlyWhenSet = false)
{
    return {k, onlyWhenSet, nullptr, m, nullptr, nullptr};
}
constexpr OptionKey OF(const char *k, float vyrRT_render_options::*m) { return {k, false, nullptr, nullptr, m, nullptr}; }
constexpr OptionKey OS(const char *k, std::string vyrRT_render_options::*m) { return {k, false, nullptr, nullptr, nullptr, m}; }

using RO = vyrRT_render_options;

constexpr OptionKey kAnimationKeys[] = {
    OB("animation_rendering", &RO::animation_rendering, true),
    OF("animation_begin_time", &RO::animation_begin_time),
    OF("animation_end_time", &RO::animation_end_time),
    OF("animation_set_time", &RO::animation_set_time),
    OI("animation_number_of_frames", &RO::animation_number_of_frames),
    OI("animation_first_frame", &RO::animation_first_frame),
    OI("animation_last_frame", &RO::animation_last_frame),
    OS("animation_filenames", &RO::animation_filenames),
    OS("render_folder", &RO::render_folder),
    OS("render_filename", &RO::render_filename),
};

// Kept apart from the animation keys because the caller writes the two render job keys between the
// tables. Merging them would change the order of the keys in the file.
constexpr OptionKey kBufferKeys[] = {
    OS("video_filename", &RO::video_filename),
    OI("video_format", &RO::video_format),
    OB("video_output", &RO::video_output),
    OB("frames_output", &RO::frames_output),
    OB("render_depth", &RO::render_depth),
    OB("render_normals", &RO::render_normals),
    OB("render_normals_camera_space", &RO::render_normals_camera_space, true),
    OB("render_render_layers", &RO::render_render_layers),
    OB("render_clown", &RO::render_clown, true),
    OB("render_clown_object", &RO::render_clown_object, true),
    OB("render_clown_labels", &RO::render_clown_labels, true),
    OB("diffuse_pass", &RO::diffuse_pass, true),
    OB("lighting_pass", &RO::lighting_pass, true),
    OB("gi_pass", &RO::gi_pass, true),
    OB("ao_pass", &RO::ao_pass, true),
    OB("reflection_pass", &RO::reflection_pass, true),
    OB("refraction_pass", &RO::refraction_pass, true),
    OB("shadow_pass", &RO::shadow_pass, true),
    OB("caustics_pass", &RO::caustics_pass, true),
    OB("label_pass", &RO::label_pass, true),
};

template <size_t N>
void writeOptionKeys(const OptionKey (&keys)[N], const RO &o, vyrScene_api *w)
{
    for (const OptionKey &k : keys) {
        // The order of the tests matters little, since each helper sets one pointer; text is the
        // last resort and is followed without a null test.
        if (k.i)
            w->param_int(k.key, o.*k.i);
        else if (k.b) {
            if (!k.onlyWhenSet || o.*k.b)
                w->param_bool(k.key, o.*k.b);
        } else if (k.f)
            w->param_float(k.key, o.*k.f);
        else
            w->param_text(k.key, (o.*k.s).c_str());
    }
}

void writeRegionEdges(vyrScene_api *w, const RO &o)
{
    // The switch is written only when on, but the edges do not depend on it: an edge other than -1
    // is saved even while region rendering is off, so the region is there when it is turned on
    // again.
    if (o.region_rendering)
        w->param_bool("region_rendering", true);
    const std::pair<const char *, int32_t> edges[] = {
        {"region_sx", o.region_sx}, {"region_sy", o.region_sy}, {"region_ex", o.region_ex}, {"region_ey", o.region_ey}};
    for (const auto &e : edges)
        if (e.second != -1)
            w->param_int(e.first, e.second);
}

void writeSearchPaths(vyrScene_api *w, const vyrRT_opt &opt)
{
    std::vector<std::string> paths;
    // The set finds duplicates and the vector keeps the order, so the first mention of a path
    // holds its place. With paths a, b, a and working directory b, the result is a, b.
    std::set<std::string> seen;
    auto add = [&](const std::string &p) {
        if (!p.empty() && seen.insert(p).second)
            paths.push_back(p);
    };
    for (const std::string &p : opt.vyr_paths)
        add(p);
    char cwd[2040];
    // Added last, so the configured paths come first in the list. If the working directory cannot
    // be had, the list goes out without it.
    if (vyr_cwd(cwd, sizeof cwd))
        add(cwd);
    writeTexts(w, "vyr_paths", paths);
}

// (group item id, render layer) pairs, flat.
void writeObjectLayers(vyrScene_api *w, const vyrRT_opt &opt)
{
    // The pairs (7, 2) and (9, 1) become 7, 2, 9, 1 with a count of 4, which the reader takes two
    // at a time. With no pairs the key is left out altogether.
    std::vector<int32_t> values;
    for (const auto &pair : opt.object_render_layers) {
        values.push_back(int32_t(pair.first));
        values.push_back(pair.second);
    }
    if (values.empty())
        return;
    vyrArray_value array;
    array.data = values.data();
    array.count = uint32_t(values.size());
    w->param("render_layers", VYR_TYPE_ARRAY | VYR_TYPE_INT, &array);
}

// Leaves the key out for a null or empty text, so callers can pass optional C strings without
// testing them first.
void textOptional(vyrScene_api *w, const char *key, const char *value)
{
    if (value && *value)
        w->param_text(key, value);
}

// A key of the parsed settings list, or the fallback.
template <typename T>
T settingValue(const vyrParam_list &list, const char *key, int32_t type, T fallback)
{
    // Key and type must both match: an entry with the right key but another type is passed over
    // and the search goes on. T has to be the type that `type` stands for, since the slot is read
    // as T directly.
    for (const vyrParam_list::Entry &e : list)
        if (e.key == key && e.type == type && e.slot)
            return *static_cast<const T *>(e.slot);
    return fallback;
}

float textureScale(vyrScene *scene)
{
    const vyrScene_settings *s = vyr_scene_settings(scene);
    return s ? settingValue<float>(s->options, "texture scale", VYR_TYPE_FLOAT, 1.0f) : 1.0f;
}

void output(vyrScene_api *w, const std::string &file, const char *driver, const char *format)
{
    w->output_begin(file.c_str(), driver, format);
}

// Must run between image_begin and image_end. The feature size shrinks as the anti-aliasing level
// grows: level 0 gives 2, level 1 gives 1 and level 3 gives 0.5, while a negative level counts as
// 0.
void writeJobImageValues(vyrScene_api *w, const vyrRT_session &session, const RO &o)
{
    w->param_int("width", o.width);
    w->param_int("height", o.height);
    if (o.region_rendering) {
        // The corners go out as start x, start y, end x, end y, without a test for -1; that test
        // belongs to the options section only.
        const int32_t region[4] = {o.region_sx, o.region_sy, o.region_ex, o.region_ey};
        w->param("region", VYR_TYPE_INT4, region);
    }
    w->param_int("samples", o.samples);
    // A negative level would divide by zero.
    w->param_float("feature size", 2.0f / float(std::max(o.anti_aliasing_level, 0) + 1));
    w->param_float("gain", session.background_gain);
    w->param_float("gamma", session.background_gamma);
    w->param_text("filter", "gauss");
    w->param_float("filter width", o.filter_size);
    w->param_float("jitter", 0.5f);
    w->param_color("contrast", vyrColor{0.01f, 0.01f, 0.01f});
    w->param_bool("default graphics", false);
    w->param_bool("default pic", false);
}

// Takes the same path as the image file, so the effects are a second output on that name. Each
// table value is either a number or a colour, and a null number pointer means colour.
void writeEffects(vyrScene_api *w, const vyrRT_opt &shared, const std::string &path)
{
    output(w, path, "vyr_bloom", "rgb");
    for (const vyrRT_effect_value &v : vyrRT_effect_values()) {
        if (v.number)
            w->param_float(v.key, shared.*v.number);
        else
            w->param_color(v.key, shared.*v.colour);
    }
    w->output_end();
}

// The image file, the effects and the extra buffer files beside it.
void writeImageFiles(vyrScene_api *w, const RO &o, const vyrRT_opt *shared, const std::string &path)
{
    const char *format = nullptr;
    const char *colour = nullptr;
    // An output type without a known format ends the function here, so the effects and the extra
    // buffer files are not written either.
    if (!vyr_image_format_info(o.output_type, o.output_alpha, &format, &colour, nullptr))
        return;
    output(w, path, format, colour);
    const int32_t type = o.layer_output_type;
    // Layer alpha counts only for these three layer output types; the others, and a layer alpha of
    // zero or less, write 0.
    const bool psd = type == 6 || type == 7 || type == 8;
    w->param_int("alpha", psd && o.layer_alpha > 0 ? o.layer_alpha : 0);
    w->output_end();
    if (shared && shared->effects)
        writeEffects(w, *shared, path);
    for (const vyrRT_output_file &file : vyrRT_output_files(o, path, {})) {
        output(w, file.path, file.format.c_str(), file.channel_range.c_str());
        if (file.alpha > 0)
            w->param_int("alpha", file.alpha);
        w->output_end();
    }
}

void writeJobOptions(vyrScene_api *w, const RO &o, vyrScene *scene)
{
    // A quality of zero or less has no square root to divide by: the
    // default quality keeps the values finite.
    const float quality = std::isfinite(o.gi_quality) && o.gi_quality > 0.0f ? o.gi_quality : 1.0f;
    // Precision and complexity grow with the root of the quality while the feature size shrinks
    // with it: quality 4 gives a root of 2 and a feature size of 1.5.
    const float root = std::sqrt(quality);
    w->options_begin();
    w->param_bool("ambient", true);
    w->param_float("ambient precision", root);
    w->param_float("ambient complexity", root);
    w->param_float("ambient feature size", 3.0f / root);
    // A negative bounce count selects 2, while 0 is kept as a real value. This level has no upper
    // limit here, unlike the trace level below.
    w->param_int("ambient trace level", o.indirect_bounces < 0 ? 2 : o.indirect_bounces);
    w->param_float("texture scale", textureScale(scene));
    w->param_int("trace level", clampedTraceLevel(o.ray_bounces));
    w->param_int("texture filter", o.sharper_texture_filtering ? 4 : 3);
    w->options_end();
}

} // namespace

} // namespace vyrRT_scene_write

using namespace vyrRT_scene_write;

// Writes keys into the section the caller has opened with load_begin. The transform and the layer
// names sit between the three tables, which is why the tables are separate.
void vyrRT_opt::write_scene_info(vyrScene_api *w) const
{
    writeKeys(kInfoHead, *this, w);
    // A transform whose largest scale factor is 1e-10 or less, such as a zero matrix, is left out,
    // and loading then keeps whatever the record holds.
    if (import_transform.largest_scale_factor() > 1e-10)
        w->param_matrix("import_transform", import_transform);
    writeKeys(kInfoMiddle, *this, w);
    if (!render_layer_names.empty())
        writeTexts(w, "render_layer_names", render_layer_names);
    writeKeys(kInfoTail, *this, w);
}

// Writes the plug-in's whole section, then an empty section for each other custom module. Values
// come from three places: the shared record, the session's render options and a few fields of the
// session itself.
void vyr_scene_write_render_options(vyrScene_api *w, vyrRT_session &session, vyrScene *scene, bool render_job,
                                    bool no_paths)
{
    // Stands in when the session has no shared record, so the section has the same layout either
    // way. It is static because one unchanging default record is enough.
    static const vyrRT_opt kDefaults;
    const vyrRT_opt &opt = session.options ? *session.options : kDefaults;
    // One copy serves the whole section, so its values come from a single call even if the
    // session's options change meanwhile.
    const RO o = session.render_options_get();
    w->load_begin(kOptionsPlugin);
    opt.write_scene_info(w);
    if (!no_paths)
        writeSearchPaths(w, opt);
    w->param_int("ext", opt.ext);
    textOptional(w, "software", opt.software.c_str());
    w->param_int("render_samples", o.samples);
    if (o.render_threads != 0)
        w->param_int("render_threads", o.render_threads);
    w->param_int("render_width", o.width);
    w->param_int("render_height", o.height);
    w->param_float("render_anti_aliasing_level", float(o.anti_aliasing_level));
    w->param_float("render_shadow_quality", o.shadow_quality);
    w->param_bool("render_sharp_shadows", o.sharp_shadows);
    if (opt.render_nurbs)
        w->param_bool("render_nurbs", true);
    w->param_bool("adjust_backplate", session.adjust_backplate.load());
    w->param_float("render_filter_size", o.filter_size);
    w->param_bool("render_sharper_texture_filtering", o.sharper_texture_filtering);
    w->param_float("render_gi_quality", o.gi_quality);
    w->param_float("render_dof_quality", o.dof_quality);
    w->param_int("render_output_type", o.output_type);
    w->param_int("render_layer_output_type", o.layer_output_type);
    // Written as an integer although the field is a bool; the reader turns any nonzero number back
    // into true.
    w->param_int("render_output_alpha", o.output_alpha ? 1 : 0);
    w->param_bool("use_realtime_renderer", o.use_realtime_renderer);
    textOptional(w, "metadata_filename", o.metadata_filename);
    // Clamped like the job's trace level, so a negative setting in the record is saved as 1. The
    // indirect level below is instead left out when negative.
    w->param_int("realtime_trace_level", clampedTraceLevel(opt.realtime_trace_level));
    if (opt.indirect_trace_level >= 0)
        w->param_int("indirect_trace_level", opt.indirect_trace_level);
    if (o.no_gi_cache)
        w->param_bool("no_gi_cache", true);
    w->param_int("max_frames", o.max_samples);
    w->param_float("max_render_time", o.max_render_time);
    w->param_float("fps", o.fps);
    w->param_float("environment_height", session.environment_offset);
    if (render_job)
        w->param_bool("render_standalone", true);
    writeObjectLayers(w, opt);
    writeRegionEdges(w, o);
    // A queued render is saved as no_wait too, so after a load the two cases can no longer be told
    // apart by this key.
    w->param_bool("no_wait", o.no_wait || o.add_to_queue);
    writeOptionKeys(kAnimationKeys, o, w);
    // The job's file list and folder are not kept by this program.
    w->param_text("render_job_filenames", "");
    w->param_text("render_job_folder", "");
    writeOptionKeys(kBufferKeys, o, w);
    textOptional(w, "tonemap_driver", o.tonemap_driver);
    textOptional(w, "output_format", o.output_format);
    w->param_int("output_style_id", o.output_style_id);
    w->load_end();
    // The begin and end pair carries no keys and only names the module. The options plug-in is
    // skipped because its section was written above, and a second one would name it twice.
    for (const std::string &name : vyr_get_custom_modules(scene)) {
        if (name == kOptionsPlugin)
            continue;
        w->load_begin(name.c_str());
        w->load_end();
    }
}

// Doubles the block from 16 until the image needs at most 65536 blocks, with 128 as the upper
// limit. 640 by 480 stays at 16 (1200 blocks); 8000 by 4000 would need 125000 blocks of 16 and so
// gets 32. Past the limit the block count may exceed 65536.
int32_t vyrRT_scene_write::block_size(int32_t width, int32_t height)
{
    // Multiplied as doubles, since the product of two large int32_t sizes would overflow. Sizes
    // below 1 count as 1.
    const double pixels = double(std::max(width, 1)) * double(std::max(height, 1));
    int32_t b = 8;
    do
        b *= 2;
    while (pixels / (double(b) * b) > 65536.0);
    return std::min(b, 128);
}

// Used for a plain save, where no output files are named. Size is taken from the scene's parsed
// image settings first, then from its scene options, then from 640 by 480; gain and gamma skip the
// first step.
void vyr_scene_write_region(vyrScene_api *w, vyrRT_session &session, vyrScene *scene)
{
    const vyrScene_settings *s = vyr_scene_settings(scene);
    const vyrScene_options *so = vyr_scene_options(scene);
    // Static so that the reference below can bind to it without copying a list and stays valid
    // through the function.
    static const vyrParam_list kEmpty;
    const vyrParam_list &image = s ? s->image : kEmpty;
    const int32_t width = settingValue<int32_t>(image, "width", VYR_TYPE_INT, so ? so->width : 640);
    const int32_t height = settingValue<int32_t>(image, "height", VYR_TYPE_INT, so ? so->height : 480);
    w->image_begin();
    w->param_int("width", width);
    w->param_int("height", height);
    w->param_int("samples", settingValue<int32_t>(image, "samples", VYR_TYPE_INT, 16));
    w->param_float("feature size", settingValue<float>(image, "feature size", VYR_TYPE_FLOAT, 1.0f));
    w->param_float("gain", so ? so->gain : 1.0f);
    w->param_float("gamma", so ? so->gamma : 1.0f);
    w->param_int("block size", block_size(width, height));
    w->image_end();
    w->options_begin();
    w->param_int("trace level", clampedTraceLevel(session.render_options_get().ray_bounces));
    w->param_float("texture scale", textureScale(scene));
    w->options_end();
}

// Describes the outputs of a render job: all output blocks lie inside one image block, in the
// order tone mapping, image files, output driver, and the job's options block follows after it is
// closed.
void vyr_scene_write_output_options(vyrScene_api *w, vyrRT_session &session, vyrScene *scene)
{
    const RO o = session.render_options_get();
    const std::string path = session.current_output_path();
    // An animation passes frame 0 and its last frame to the label; a still passes -1 for both.
    const std::string label = o.animation_rendering ? vyrRT_frame_label(path, o, 0, o.animation_last_frame)
                                                    : vyrRT_frame_label(path, o, -1, -1);
    w->image_begin();
    writeJobImageValues(w, session, o);
    if (o.tonemap_driver) {
        output(w, label, o.tonemap_driver, "rgba");
        if (o.output_style_id != 0)
            w->param_int("style_id", o.output_style_id);
        w->output_end();
    }
    writeImageFiles(w, o, session.options, path);
    // Without a driver there is nothing the render process could install.
    if (o.output_driver) {
        output(w, label, o.output_driver, o.output_format ? o.output_format : "rgb");
        w->output_end();
    }
    w->image_end();
    writeJobOptions(w, o, scene);
}

// Shared by file saves and render jobs. The options section comes first in both, then `render_job`
// picks between the job's outputs and the plain image settings. An empty `geometry_file` is handed
// on as it is. False means that the geometry file step failed.
bool vyr_scene_write_body(vyrScene_api *w, vyrRT_session &session, vyrScene *scene, uint32_t flags, bool render_job,
                          bool scene_set_save, const std::string &geometry_file)
{
    vyr_scene_write_render_options(w, session, scene, render_job, (flags & NO_PATHS) != 0);
    vyrScene_write_options options;
    if (render_job) {
        vyr_scene_write_output_options(w, session, scene);
        const vyrRT_render_options render = session.render_options_get();
        options.animation = render.animation_rendering;
        // The callback is stored in `options` and outlives this block, where `render` is local. It
        // therefore captures a copy; a reference would dangle by the time the scene writer below
        // could call it.
        if (!vyrRT_buffer_parameters(render, {}).empty())
            options.job_pixel_shader = [render](vyrScene_api *writer) {
                return vyrRT_session::render_layers_setup(writer, render);
            };
    } else {
        vyr_scene_write_region(w, session, scene);
    }
    options.render_job = render_job;
    options.old_format = (flags & OLD_FORMAT) != 0;
    options.scene_set_save = scene_set_save;
    options.active_scene_set = session.options && !session.options->active_scene_set.empty();
    options.geometry_file = geometry_file;
    // Without a scene the output ends after the options, and that counts as success.
    if (!scene)
        return true;
    vyrRT_scene_writer body(scene, w, options);
    // Comes before the geometry file, and only the latter's result is returned; trouble in the
    // writer's own stream is found by the caller through failed().
    body.write_project_materials();
    return body.write_geometry_file();
}

std::string vyrRT_scene_write::geometry_file_path(const std::string &scene_path)
{
    // Keeps the scene's folder and replaces the file name: /a/b.oss gives /a/geometry.ext, and a
    // bare b.oss gives geometry.ext in the working directory.
    const std::filesystem::path folder = std::filesystem::path(scene_path).parent_path();
    return (folder.empty() ? std::string(kGeometryFile) : (folder / kGeometryFile).string());
}

// The first line is what the header checks read back: 010 parses as format 10 and 8 as format 8,
// both within the newest known format. `created` has to bring its own line end, as the text from
// ctime does; a null one is replaced by a bare line end.
void vyrRT_scene_write::write_header(vyrScene_api *w, const char *product_text, bool old_format, const char *created)
{
    w->text(old_format ? "//---tovrin:oss:8---\n" : "//---tovrin:oss:010---\n");
    std::string line = "// Solvane Scene File - ";
    line += product_text ? product_text : "";
    line += "\n// Created ";
    line += created ? created : "\n";
    w->text(line.c_str());
}

// The file is written beside the target and renamed over it only when
// complete, so a failed save leaves the previous file as it was.
bool vyrRT_session::scene_write(vyrScene *scene, const char *path, bool scene_set_save, uint32_t flags)
{
    // Set first and replaced on each failing path below, so the successful return has no status to
    // store.
    save_status.store(SAVED);
    const std::string target = path ? path : "";
    std::unique_ptr<vyrTemp_file> file;
    // An empty or null path leaves `file` null, and the next test reports it like a file that
    // could not be opened.
    if (!target.empty())
        file = std::make_unique<vyrTemp_file>(target, "wb+");
    if (!file || !file->is_open()) {
        vyr_critical("Cannot open \"%s\"\n", target.c_str());
        save_status.store(OPEN_FAILED);
        return false;
    }
    vyrScene_api *writer = vyr_scene_api_file2(file->file());
    const bool old_format = (flags & OLD_FORMAT) != 0;
    const std::time_t now = std::time(nullptr);
    write_header(writer, product_text, old_format, std::ctime(&now));
    // The icon bytes go in right after the header text and before the scene flags; a scene without
    // an icon writes nothing here.
    if (const std::vector<uint8_t> *icon = vyr_icon_get(scene))
        writer->data(icon->data(), icon->size());
    writer->set_flags(kSceneFlags);
    writer->set_version(old_format ? 8 : -1);
    // An empty path means that no separate geometry file was asked for.
    const std::string geometry = (flags & GEOMETRY_FILE) ? geometry_file_path(target) : std::string();
    const bool geometry_written = vyr_scene_write_body(writer, *this, scene, flags, false, scene_set_save, geometry);
    // finish() has to come before failed(), so that an error in the last writes is still seen, and
    // release() after it, because the writer is not to be used once released.
    writer->finish();
    // Without its geometry the new file would be worse than the old one.
    const bool write_failed = writer->failed() || !geometry_written;
    writer->release();
    // The writer is released before the file is discarded or committed, so nothing still writes to
    // it when it is removed or put in place. Both a failed write and a failed commit go on to the
    // error report below.
    if (write_failed) {
        file->discard();
    } else if (file->commit()) {
        return true;
    }
    // Tells a full disk from other failures, so that the message and the status can name the
    // cause.
    if (file->error() == ENOSPC) {
        vyr_critical("Failed saving file \"%s\" (out of space)\n", target.c_str());
        save_status.store(OUT_OF_SPACE);
    } else {
        vyr_critical("Failed saving file \"%s\"\n", target.c_str());
        save_status.store(FAILED);
    }
    return false;
}
