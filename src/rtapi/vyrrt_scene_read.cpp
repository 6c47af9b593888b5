/*
 * Fills the options record from a section of a scene file. A static object registers a reader for
 * the section; when a scene is read, that reader looks up the scene's shared record and hands it
 * to read_scene_options. Most fields go through one table that ties a key to a member of the
 * record or of its render defaults, while lists, the matrix, the layer pairs and the progressive
 * settings have their own steps. An entry that is missing or of the wrong type leaves its field
 * alone, so values already in the record act as the defaults.
 */
#include "rtapi/vyrrt_scene_read.h"

#include <cstring>
#include <string>
#include <vector>

#include "rtapi/vyrrt_opt.h"
#include "vyrrender/vyrparams.h"
#include "vyrrender/vyrrender.h"
#include "vyrrender/vyrsectionreaders.h"

namespace vyrRT_scene_read {

namespace {

// The reader is registered under this name; the key below it is a different one, used to find the
// record in the scene's repository.
constexpr char kOptionsPlugin[] = "vyrrtopt.so";
constexpr char kOptionsKey[] = "vyrRT_opt";

using O = vyrRT_opt;
using D = vyrRT_render_defaults;

template <typename T>
T slotAs(const void *slot)
{
    // Copying the bytes avoids assuming that the untyped slot is aligned for T or holds a T
    // object. It is valid only for trivially copyable types, so not for std::string.
    T v;
    std::memcpy(&v, slot, sizeof v);
    return v;
}

// Numbers are taken in either form: a float key may have been written as an
// integer by another writer.
bool number(const vyrParam_list::Entry *e, double &out)
{
    if (!e || !e->slot)
        return false;
    // A double holds each int32 and each float exactly, so nothing is lost before readKey converts
    // to the field's type. A float key written as the integer 2 arrives as 2.0.
    switch (e->type) {
    case VYR_TYPE_INT:
    // Booleans are stored as a full int32 in the slot, so reading them as a one-byte bool would be
    // wrong.
    case VYR_TYPE_BOOL: out = slotAs<int32_t>(e->slot); return true;
    case VYR_TYPE_FLOAT: out = slotAs<float>(e->slot); return true;
    default: return false;
    }
}

bool text(const vyrParam_list::Entry *e, std::string &out)
{
    if (!e || e->type != VYR_TYPE_STRING || !e->slot)
        return false;
    const char *value = slotAs<const char *>(e->slot);
    // A null string counts as present and empty: it returns true and overwrites the field, unlike
    // a missing entry.
    out = value ? value : "";
    return true;
}

bool texts(const vyrParam_list::Entry *e, std::vector<std::string> &out)
{
    // An array's type is the array bit combined with its element type, so an array of anything but
    // strings is refused.
    if (!e || e->type != (VYR_TYPE_ARRAY | VYR_TYPE_STRING) || !e->slot)
        return false;
    const auto array = slotAs<vyrArray_value>(e->slot);
    // Cleared only after the checks, so an empty array empties the list while a missing one keeps
    // the old list.
    out.clear();
    for (uint32_t i = 0; array.data && i < array.count; ++i) {
        const char *value = static_cast<const char *const *>(array.data)[i];
        // A null element becomes an empty string rather than being skipped, so that later elements
        // keep their positions.
        out.push_back(value ? value : "");
    }
    return true;
}

// A field of the record, or of its render defaults, by its key.
struct Key {
    const char *key;
    // The makers below set exactly one of these pointers, and readKey takes the kind of value from
    // the one that is not null. Those starting with o point into the record, those starting with d
    // into its render_defaults.
    int32_t O::*oi = nullptr;
    bool O::*ob = nullptr;
    float O::*of = nullptr;
    std::string O::*os = nullptr;
    vyrColor O::*oc = nullptr;
    int32_t D::*di = nullptr;
    bool D::*db = nullptr;
    float D::*df = nullptr;
    std::string D::*ds = nullptr;
};

constexpr Key I(const char *k, int32_t O::*m) { Key key{k}; key.oi = m; return key; }
constexpr Key B(const char *k, bool O::*m) { Key key{k}; key.ob = m; return key; }
constexpr Key F(const char *k, float O::*m) { Key key{k}; key.of = m; return key; }
constexpr Key S(const char *k, std::string O::*m) { Key key{k}; key.os = m; return key; }
constexpr Key C(const char *k, vyrColor O::*m) { Key key{k}; key.oc = m; return key; }
constexpr Key DI(const char *k, int32_t D::*m) { Key key{k}; key.di = m; return key; }
constexpr Key DB(const char *k, bool D::*m) { Key key{k}; key.db = m; return key; }
constexpr Key DF(const char *k, float D::*m) { Key key{k}; key.df = m; return key; }
constexpr Key DS(const char *k, std::string D::*m) { Key key{k}; key.ds = m; return key; }

// The strings are what scene files contain, so a member can be renamed but its key cannot. Some
// already differ: "environment_height" fills environment_offset, "max_frames" fills max_samples
// and "render_standalone" fills background_process.
constexpr Key kKeys[] = {
    I("version", &O::version),
    I("revision", &O::revision),
    B("camera_above_ground", &O::camera_above_ground),
    B("detailed_indirect_illumination", &O::detailed_indirect_illumination),
    B("performance_mode", &O::performance_mode),
    F("meter_scale", &O::meter_scale),
    B("animation_respect_ordering", &O::animation_respect_ordering),
    S("active_scene_set", &O::active_scene_set),
    F("work_area_begin_time", &O::work_area_begin_time),
    F("work_area_end_time", &O::work_area_end_time),
    F("animation_work_area_begin_time", &O::animation_work_area_begin_time),
    F("animation_work_area_end_time", &O::animation_work_area_end_time),
    I("animation_render_end_frame", &O::animation_render_end_frame),
    B("realtime_region_rendering", &O::realtime_region_rendering),
    I("realtime_region_sx", &O::realtime_region_sx),
    I("realtime_region_ex", &O::realtime_region_ex),
    I("realtime_region_sy", &O::realtime_region_sy),
    I("realtime_region_ey", &O::realtime_region_ey),
    B("render_motion_blur", &O::render_motion_blur),
    I("realtime_motion_blur_mode", &O::realtime_motion_blur_mode),
    I("render_dpi", &O::render_dpi),
    I("render_mode", &O::render_mode),
    B("render_focused_caustics", &O::render_focused_caustics),
    F("render_caustics_quality", &O::render_caustics_quality),
    B("ground_indirect_illumination", &O::ground_indirect_illumination),
    S("metadata_filename", &O::metadata_filename),
    I("render_engine", &O::render_engine),
    B("effects", &O::effects),
    F("bloom_radius", &O::bloom_radius),
    F("bloom_intensity", &O::bloom_intensity),
    F("vignetting_intensity", &O::vignetting_intensity),
    C("vignetting_color", &O::vignetting_color),
    B("keep_aspect_ratio", &O::keep_aspect_ratio),
    S("aspect_ratio", &O::aspect_ratio),
    S("hdri_data", &O::hdri_data),
    F("chromatic_aberration_strength", &O::chromatic_aberration_strength),
    C("chromatic_aberration_color", &O::chromatic_aberration_color),
    S("vr_data", &O::vr_data),
    F("horizontal_viewport_scale", &O::horizontal_viewport_scale),
    F("vertical_viewport_scale", &O::vertical_viewport_scale),
    B("lock_resolution", &O::lock_resolution),
    I("ext", &O::ext),
    S("software", &O::software),
    B("render_nurbs", &O::render_nurbs),
    I("realtime_trace_level", &O::realtime_trace_level),
    I("indirect_trace_level", &O::indirect_trace_level),
    F("environment_height", &O::environment_offset),

    DI("render_samples", &D::samples),
    DI("render_threads", &D::render_threads),
    DI("render_width", &D::width),
    DI("render_height", &D::height),
    DF("render_anti_aliasing_level", &D::anti_aliasing),
    DF("render_shadow_quality", &D::shadow_quality),
    DB("render_sharp_shadows", &D::sharp_shadows),
    DF("render_filter_size", &D::filter_size),
    DB("render_sharper_texture_filtering", &D::sharper_texture_filtering),
    DF("render_gi_quality", &D::gi_quality),
    DF("render_dof_quality", &D::dof_quality),
    DI("render_output_type", &D::output_type),
    DI("render_layer_output_type", &D::layer_output_type),
    DB("render_output_alpha", &D::output_alpha),
    DB("no_gi_cache", &D::no_gi_cache),
    DI("max_frames", &D::max_samples),
    DF("fps", &D::fps),
    DB("render_standalone", &D::background_process),
    DB("region_rendering", &D::region_rendering),
    DI("region_sx", &D::region_sx),
    DI("region_sy", &D::region_sy),
    DI("region_ex", &D::region_ex),
    DI("region_ey", &D::region_ey),
    DB("no_wait", &D::no_wait),
    DB("animation_rendering", &D::animation_rendering),
    DF("animation_begin_time", &D::animation_begin_time),
    DF("animation_end_time", &D::animation_end_time),
    DF("animation_set_time", &D::animation_set_time),
    DI("animation_number_of_frames", &D::animation_number_of_frames),
    DI("animation_first_frame", &D::animation_first_frame),
    DI("animation_last_frame", &D::animation_last_frame),
    DS("animation_filenames", &D::animation_filenames),
    DS("render_folder", &D::render_folder),
    DS("render_filename", &D::render_filename),
    DS("video_filename", &D::video_filename),
    DI("video_format", &D::video_format),
    DB("video_output", &D::video_output),
    DB("frames_output", &D::frames_output),
    DB("render_depth", &D::render_depth),
    DB("render_normals", &D::render_normals),
    DB("render_normals_camera_space", &D::render_normals_camera_space),
    DB("render_render_layers", &D::render_render_layers),
    DB("render_clown", &D::render_clown),
    DB("render_clown_object", &D::render_clown_object),
    DB("render_clown_labels", &D::render_clown_labels),
    DB("diffuse_pass", &D::diffuse_pass),
    DB("lighting_pass", &D::lighting_pass),
    DB("gi_pass", &D::gi_pass),
    DB("ao_pass", &D::ao_pass),
    DB("reflection_pass", &D::reflection_pass),
    DB("refraction_pass", &D::refraction_pass),
    DB("shadow_pass", &D::shadow_pass),
    DB("caustics_pass", &D::caustics_pass),
    DB("label_pass", &D::label_pass),
    DS("tonemap_driver", &D::tonemap_driver),
    DS("output_format", &D::output_format),
    DI("output_style_id", &D::output_style_id),
};

// Strings and colours are dealt with first and return, because number() refuses their types.
// Whatever is left is numeric and is converted to the type of the field, not to that of the entry.
void readKey(const Key &k, const vyrParam_list::Entry *e, O &o)
{
    double n = 0;
    if (k.os || k.ds) {
        std::string value;
        // Read into a local first, so the field is assigned only when the entry really holds a
        // string.
        if (text(e, value))
            (k.os ? o.*k.os : o.render_defaults.*k.ds) = value;
        return;
    }
    if (k.oc) {
        // Colours are not converted: a number or a string under a colour key is ignored.
        if (e && e->type == VYR_TYPE_COLOR && e->slot)
            o.*k.oc = slotAs<vyrColor>(e->slot);
        return;
    }
    if (!number(e, n))
        return;
    // A float given for an integer field loses its fraction, so 2.9 is stored as 2. For a boolean
    // field any value but zero is true, so 0.5 turns it on.
    if (k.oi)
        o.*k.oi = int32_t(n);
    else if (k.ob)
        o.*k.ob = n != 0;
    else if (k.of)
        o.*k.of = float(n);
    else if (k.di)
        o.render_defaults.*k.di = int32_t(n);
    else if (k.db)
        o.render_defaults.*k.db = n != 0;
    else if (k.df)
        o.render_defaults.*k.df = float(n);
}

// The array is a flat run of integer pairs, and each pair becomes one element of
// object_render_layers. As with texts, the old list is dropped only once the entry has the right
// type.
void readObjectLayers(const vyrParam_list::Entry *e, O &o)
{
    if (!e || e->type != (VYR_TYPE_ARRAY | VYR_TYPE_INT) || !e->slot)
        return;
    const auto array = slotAs<vyrArray_value>(e->slot);
    const auto *values = static_cast<const int32_t *>(array.data);
    o.object_render_layers.clear();
    // Testing i + 1 drops an unpaired last value: with a count of 5 the pairs start at 0 and 2,
    // and the value at 4 is left out.
    for (uint32_t i = 0; values && i + 1 < array.count; i += 2)
        o.object_render_layers.emplace_back(uint32_t(values[i]), values[i + 1]);
}

// These two fields are written through store(), which the plain member pointers of Key cannot
// express, so they are not in kKeys. They are stored one after the other, not as a unit.
void readProgressive(const vyrParam_list &section, O &o)
{
    double n = 0;
    if (number(section.find("max_render_time"), n))
        o.max_render_time.store(float(n));
    if (number(section.find("use_realtime_renderer"), n))
        o.use_realtime_renderer.store(n != 0);
}

// The record shared under the scene's repository key, when the facade has
// made one for it.
void readForScene(vyrScene *scene, const vyrParam_list &section)
{
    // The pointer is fetched while the entry is open, and the entry is closed before the null test
    // so that both outcomes close it. The record is used after the close, so it must be kept alive
    // by its owner and not by this entry.
    vyrRepository *entry = vyr_repository_open(scene, kOptionsKey);
    auto *options = static_cast<vyrRT_opt *>(vyr_repository_get_pointer(entry));
    vyr_repository_close(entry);
    // Without a record the section is ignored; none is created here.
    if (options)
        read_scene_options(section, *options);
}

struct ReaderInstall {
    // Runs during static initialisation, so no explicit call is needed to have the section read.
    ReaderInstall() { vyr_section_reader_set(kOptionsPlugin, readForScene); }
    // Takes the function out again at the end of the program, so that the registry does not keep a
    // pointer to it.
    ~ReaderInstall() { vyr_section_reader_set(kOptionsPlugin, nullptr); }
};
// Nothing refers to this object, but its constructor does the registering: removing it would leave
// these sections unread without any error.
const ReaderInstall kInstall;

} // namespace

// Can be called directly with any record. It overlays the section on what is there and resets
// nothing, so a second section changes only the fields it names.
void read_scene_options(const vyrParam_list &section, vyrRT_opt &o)
{
    // Keys are looked up one by one, so their order in the file does not matter, and keys unknown
    // to the table are passed over silently.
    for (const Key &k : kKeys)
        readKey(k, section.find(k.key), o);
    // The results are ignored on purpose of the same rule: a list that is missing keeps its old
    // content.
    texts(section.find("render_layer_names"), o.render_layer_names);
    texts(section.find("vyr_paths"), o.vyr_paths);
    if (const vyrParam_list::Entry *e = section.find("import_transform"))
        if (e->type == VYR_TYPE_MATRIX && e->slot)
            o.import_transform = slotAs<vyrMatrix>(e->slot);
    // Despite the similar key, "render_layers" holds the integer pairs, while "render_layer_names"
    // above holds strings.
    readObjectLayers(section.find("render_layers"), o);
    readProgressive(section, o);
}

} // namespace vyrRT_scene_read
