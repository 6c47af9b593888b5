/*
 * Restores saved options from a parsed section into the options record shared under the scene's
 * repository key. A static object registers readForScene for the plug-in's section; that function
 * finds the record and hands it to read_scene_options, which goes through tables of keys paired
 * with member pointers and looks each key up in the section. Because the tables drive the lookup,
 * the order of the section's entries does not steer the reading. Lists, the matrix, the layer
 * pairs and the fields set through store() have readers of their own.
 */
#include "rtapi/scene/vyrrt_scene_read.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "rtapi/api/vyrrt_opt.h"
#include "rtapi/api/vyrrt_opt_keys.h"
#include "vyrrender/shaders/vyrparams.h"
#include "vyrrender/core/vyrrender.h"
#include "vyrrender/scenefile/vyrsectionreaders.h"

namespace vyrRT_scene_read {

namespace {

constexpr char kOptionsPlugin[] = "vyrrtopt.so";
constexpr char kOptionsKey[] = "vyrRT_opt";

using O = vyrRT_opt;
using D = vyrRT_render_defaults;

// Copies the bytes out instead of casting the pointer, so the slot needs no particular alignment.
// The caller must have checked the entry's type first, since the size copied comes from T alone.
template <typename T>
T slotAs(const void *slot)
{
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
    switch (e->type) {
    case VYR_TYPE_INT:
    case VYR_TYPE_BOOL: out = slotAs<int32_t>(e->slot); return true;
    case VYR_TYPE_FLOAT: out = slotAs<float>(e->slot); return true;
    default: return false;
    }
}

// A null string in the slot reads as an empty one and still counts as found. A missing entry,
// another type or a null slot returns false and leaves `out` alone.
bool text(const vyrParam_list::Entry *e, std::string &out)
{
    if (!e || e->type != VYR_TYPE_STRING || !e->slot)
        return false;
    const char *value = slotAs<const char *>(e->slot);
    out = value ? value : "";
    return true;
}

bool texts(const vyrParam_list::Entry *e, std::vector<std::string> &out)
{
    if (!e || e->type != (VYR_TYPE_ARRAY | VYR_TYPE_STRING) || !e->slot)
        return false;
    const auto array = slotAs<vyrArray_value>(e->slot);
    // Cleared only after the type test: an entry of the wrong type keeps the old list, while an
    // empty array or one without data empties it.
    out.clear();
    for (uint32_t i = 0; array.data && i < array.count; ++i) {
        const char *value = static_cast<const char *const *>(array.data)[i];
        out.push_back(value ? value : "");
    }
    return true;
}

using vyrRT_opt_keys::InfoKey;

// Record fields the writer writes by hand, each under a condition of its
// own (the conditions do not matter here).
constexpr InfoKey kInfoExtra[] = {
    vyrRT_opt_keys::I("ext", &O::ext),
    vyrRT_opt_keys::S("software", &O::software),
    vyrRT_opt_keys::B("render_nurbs", &O::render_nurbs),
    vyrRT_opt_keys::B("adjust_backplate", &O::adjust_backplate),
    vyrRT_opt_keys::I("realtime_trace_level", &O::realtime_trace_level),
    vyrRT_opt_keys::I("indirect_trace_level", &O::indirect_trace_level),
    vyrRT_opt_keys::F("environment_height", &O::environment_offset),
};

// A field of the record's render defaults, by its key.
struct DefaultKey {
    // Each table entry sets one of the member pointers below, and readKey picks the conversion by
    // which one is not null.
    const char *key;
    int32_t D::*i = nullptr;
    bool D::*b = nullptr;
    float D::*f = nullptr;
    std::string D::*s = nullptr;
};

// Each helper accepts only a member pointer of its own type, so a table entry that pairs a key
// with the wrong kind of field does not compile.
constexpr DefaultKey DI(const char *k, int32_t D::*m) { DefaultKey key{k}; key.i = m; return key; }
constexpr DefaultKey DB(const char *k, bool D::*m) { DefaultKey key{k}; key.b = m; return key; }
constexpr DefaultKey DF(const char *k, float D::*m) { DefaultKey key{k}; key.f = m; return key; }
constexpr DefaultKey DS(const char *k, std::string D::*m) { DefaultKey key{k}; key.s = m; return key; }

// The keys must match the names the scene writer uses, or a saved value is not restored. The field
// decides the conversion, not the writer's call: render_output_alpha is written as an integer and
// lands in a bool by way of number().
constexpr DefaultKey kDefaultKeys[] = {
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

// Serves both InfoKey and DefaultKey, which share the member pointer names s, i, b and f; R is the
// record those pointers lead into. An entry that is missing or of a type that does not convert
// leaves the field unchanged.
template <typename Key, typename R>
void readKey(const Key &k, const vyrParam_list::Entry *e, R &r)
{
    if (k.s) {
        std::string value;
        if (text(e, value))
            r.*k.s = value;
        return;
    }
    double n = 0;
    if (!number(e, n))
        return;
    if (k.i) {
        // A float key given as inf, nan or beyond the integers is passed over.
        if (!(n >= double(INT32_MIN) && n <= double(INT32_MAX)))
            return;
        // The conversion drops the fraction, so 2.9 gives 2 and -2.9 gives -2.
        r.*k.i = int32_t(n);
    }
    else if (k.b)
        r.*k.b = n != 0;
    else if (k.f)
        r.*k.f = float(n);
}

void readInfoKeys(const InfoKey *begin, const InfoKey *end, const vyrParam_list &section, O &o)
{
    for (const InfoKey *k = begin; k != end; ++k) {
        const vyrParam_list::Entry *e = section.find(k->key);
        if (!k->c)
            readKey(*k, e, o);
        else if (e && e->type == VYR_TYPE_COLOR && e->slot)
            o.*k->c = slotAs<vyrColor>(e->slot);
    }
}

template <size_t N>
void readInfoKeys(const InfoKey (&keys)[N], const vyrParam_list &section, O &o)
{
    readInfoKeys(keys, keys + N, section, o);
}

void readObjectLayers(const vyrParam_list::Entry *e, O &o)
{
    if (!e || e->type != (VYR_TYPE_ARRAY | VYR_TYPE_INT) || !e->slot)
        return;
    const auto array = slotAs<vyrArray_value>(e->slot);
    const auto *values = static_cast<const int32_t *>(array.data);
    o.object_render_layers.clear();
    // The values are (group item id, render layer) pairs laid flat, as the scene writer stores
    // them. Testing i + 1 drops a last value without a partner: a count of 5 gives two pairs.
    for (uint32_t i = 0; values && i + 1 < array.count; i += 2)
        o.object_render_layers.emplace_back(uint32_t(values[i]), values[i + 1]);
}

void readProgressive(const vyrParam_list &section, O &o)
{
    // These two fields are set through store(), which the member pointer tables do not do, so they
    // are read by hand.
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
    // The entry is needed only to fetch the pointer and is closed right after. A null pointer
    // means there is no record to fill, and the section is then ignored.
    vyrRepository *entry = vyr_repository_open(scene, kOptionsKey);
    auto *options = static_cast<vyrRT_opt *>(vyr_repository_get_pointer(entry));
    vyr_repository_close(entry);
    if (options)
        read_scene_options(section, *options);
}

// Ties the registration to the lifetime of a static object: the reader is in place once this
// file's statics are initialized and is taken out when they are destroyed, so it is not left
// registered after its code is unloaded.
struct ReaderInstall {
    ReaderInstall() { vyr_section_reader_set(kOptionsPlugin, readForScene); }
    ~ReaderInstall() { vyr_section_reader_set(kOptionsPlugin, nullptr); }
};
const ReaderInstall kInstall;

} // namespace

void read_scene_options(const vyrParam_list &section, vyrRT_opt &o)
{
    readInfoKeys(vyrRT_opt_keys::kInfoHead, section, o);
    readInfoKeys(vyrRT_opt_keys::kInfoMiddle, section, o);
    readInfoKeys(vyrRT_opt_keys::kInfoTail, section, o);
    readInfoKeys(kInfoExtra, section, o);
    for (const DefaultKey &k : kDefaultKeys)
        readKey(k, section.find(k.key), o.render_defaults);
    texts(section.find("render_layer_names"), o.render_layer_names);
    texts(section.find("vyr_paths"), o.vyr_paths);
    if (const vyrParam_list::Entry *e = section.find("import_transform"))
        if (e->type == VYR_TYPE_MATRIX && e->slot)
            o.import_transform = slotAs<vyrMatrix>(e->slot);
    readObjectLayers(section.find("render_layers"), o);
    readProgressive(section, o);
}

} // namespace vyrRT_scene_read
