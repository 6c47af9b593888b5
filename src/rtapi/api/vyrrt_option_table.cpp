/*
 * Maps script option names to fields of the render options record through one table of member
 * pointers. Reading and writing both look the key up in that table, then go through whichever
 * pointer the entry has set, converting to or from double. The public key list is copied from the
 * same table, so a new option needs only one new entry. The region has no entry and is handled by
 * its own pair of functions, which treat its switch and four corners as one unit.
 */
#include "rtapi/api/vyrrt_option_table.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "rtapi/api/vyrrt_render_options.h"

namespace {

using O = vyrRT_render_options;

// One of the three pointers is set, and it decides how the value is stored. The kind in key only
// says how the option is presented, and the two can differ.
struct Field {
    vyrRT_option_key key;
    bool O::*flag = nullptr;
    int32_t O::*integer = nullptr;
    float O::*real = nullptr;
    // The flag means the field's opposite.
    bool inverted = false;
};

Field flagField(const char *key, bool O::*field, bool inverted = false)
{
    Field f{{key, vyrRT_option_kind::flag}};
    f.flag = field;
    f.inverted = inverted;
    return f;
}
Field intField(const char *key, int32_t O::*field)
{
    Field f{{key, vyrRT_option_kind::integer}};
    f.integer = field;
    return f;
}
// A real option the record keeps as an integer (the anti-aliasing level).
Field realIntField(const char *key, int32_t O::*field)
{
    // The kind says real while the storage is an integer, so fractions are lost: writing 2.7
    // stores 2, and reading then gives 2.0.
    Field f{{key, vyrRT_option_kind::real}};
    f.integer = field;
    return f;
}
Field realField(const char *key, float O::*field)
{
    Field f{{key, vyrRT_option_kind::real}};
    f.real = field;
    return f;
}

const std::vector<Field> &fields()
{
    // Built on the first call and never changed afterwards, so the pointers find returns stay
    // valid. Member pointers hold no record's address, which lets one table serve every options
    // record.
    static const std::vector<Field> table = {
        intField("engine_ray_bounces", &O::ray_bounces),
        intField("engine_threads", &O::render_threads),
        intField("engine_indirect_bounces", &O::indirect_bounces),
        intField("advanced_samples", &O::samples),
        intField("progressive_max_samples", &O::max_samples),
        realField("progressive_max_time", &O::max_render_time),
        flagField("background_rendering", &O::background_process),
        flagField("add_to_queue", &O::add_to_queue),
        flagField("output_clown_pass", &O::render_clown),
        flagField("output_depth_pass", &O::render_depth),
        flagField("output_normals_pass", &O::render_normals),
        flagField("output_render_layers", &O::render_render_layers),
        flagField("output_alpha_channel", &O::output_alpha),
        intField("render_mode", &O::render_mode),
        realField("engine_global_illumination", &O::gi_quality),
        flagField("engine_global_illumination_cache", &O::no_gi_cache, true),
        realField("engine_pixel_blur", &O::filter_size),
        realIntField("engine_anti_aliasing", &O::anti_aliasing_level),
        realField("engine_shadow_quality", &O::shadow_quality),
        realField("engine_dof_quality", &O::dof_quality),
        realField("engine_caustics_quality", &O::caustics_quality),
        flagField("engine_sharp_shadows", &O::sharp_shadows),
        flagField("engine_sharper_texture_filtering", &O::sharper_texture_filtering),
        flagField("output_diffuse_pass", &O::diffuse_pass),
        flagField("output_direct_lighting_pass", &O::lighting_pass),
        flagField("output_indirect_lighting_pass", &O::gi_pass),
        flagField("output_ambient_occlusion_pass", &O::ao_pass),
        flagField("output_reflection_pass", &O::reflection_pass),
        flagField("output_refraction_pass", &O::refraction_pass),
        flagField("output_shadow_pass", &O::shadow_pass),
        flagField("output_caustics_pass", &O::caustics_pass),
    };
    return table;
}

const Field *find(const char *key)
{
    // strcmp must not be given null, so a null key is treated as an unknown one.
    if (!key)
        return nullptr;
    for (const Field &f : fields())
        if (std::strcmp(f.key.key, key) == 0)
            return &f;
    return nullptr;
}

int32_t toInt(double value)
{
    constexpr double lo = double(std::numeric_limits<int32_t>::min());
    constexpr double hi = double(std::numeric_limits<int32_t>::max());
    // Clamping comes before the cast because converting an out-of-range double to an integer is
    // undefined. Both limits are exact in a double: 3e9 becomes 2147483647, and -2.9 becomes -2.
    // NaN would pass both comparisons, so the caller must have refused it already.
    return int32_t(std::trunc(value < lo ? lo : value > hi ? hi : value));
}

} // namespace

const std::vector<vyrRT_option_key> &vyrRT_option_keys()
{
    // The copies share the table's key pointers, which point at string literals and so never
    // dangle.
    static const std::vector<vyrRT_option_key> keys = [] {
        std::vector<vyrRT_option_key> k;
        for (const Field &f : fields())
            k.push_back(f.key);
        return k;
    }();
    return keys;
}

bool vyrRT_option_read(const vyrRT_render_options &options, const char *key, double &value)
{
    const Field *f = find(key);
    if (!f)
        return false;
    // Comparing with inverted flips the flag when needed: no_gi_cache false reads as false !=
    // true, so "engine_global_illumination_cache" gives 1.0.
    if (f->flag)
        value = (options.*(f->flag) != f->inverted) ? 1.0 : 0.0;
    else if (f->integer)
        value = double(options.*(f->integer));
    else
        value = double(options.*(f->real));
    return true;
}

bool vyrRT_option_write(vyrRT_render_options &options, const char *key, double value)
{
    const Field *f = find(key);
    // The finite check covers every kind, flags included, and comes before any store, so a refused
    // value leaves the record unchanged.
    if (!f || !std::isfinite(value))
        return false;
    // The same flip as in reading, so a written value reads back: 0 for
    // "engine_global_illumination_cache" stores true in no_gi_cache.
    if (f->flag)
        options.*(f->flag) = (value != 0.0) != f->inverted;
    else if (f->integer)
        options.*(f->integer) = toInt(value);
    else
        options.*(f->real) = float(value);
    return true;
}

bool vyrRT_option_region_get(const vyrRT_render_options &options, int32_t region[4])
{
    // On false the caller's array is left untouched, so its contents must not be used.
    if (!options.region_rendering)
        return false;
    region[0] = options.region_sx;
    region[1] = options.region_sy;
    region[2] = options.region_ex;
    region[3] = options.region_ey;
    return true;
}

bool vyrRT_option_region_set(vyrRT_render_options &options, const int32_t *region)
{
    if (!region) {
        options.region_rendering = false;
        // The check below never accepts -1, so cleared corners cannot be mistaken for a region
        // that was set.
        options.region_sx = options.region_sy = options.region_ex = options.region_ey = -1;
        return true;
    }
    // Both ends need no test against zero, since they must exceed a start that is not negative.
    // The comparison is strict: 10, 20, 10, 40 has no width and is refused, while 0, 0, 1, 1 is
    // accepted. Testing before the first store keeps the old region whole on refusal.
    if (region[0] < 0 || region[1] < 0 || region[2] <= region[0] || region[3] <= region[1])
        return false;
    options.region_rendering = true;
    options.region_sx = region[0];
    options.region_sy = region[1];
    options.region_ex = region[2];
    options.region_ey = region[3];
    return true;
}
