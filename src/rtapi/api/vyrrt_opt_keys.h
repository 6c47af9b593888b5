// The shared options' keys of the "vyrrtopt.so" section, by field: the
// writer walks them in file order, the reader takes each back by key.
#pragma once

#include <string>

#include "rtapi/api/vyrrt_opt.h"

namespace vyrRT_opt_keys {

// When the writer writes a key.
enum class When { Always, Nonzero, Set, NotMinusOne, NotOne, MotionBlur, Aberration };

// One field of the record; exactly one member pointer is set.
struct InfoKey {
    const char *key;
    When when;
    // These are pointers to members, not addresses: they pick a field of whichever vyrRT_opt they
    // are applied to, so the constant tables below serve every record. The four that are null tell
    // a walker which type the key does not have.
    int32_t vyrRT_opt::*i;
    bool vyrRT_opt::*b;
    float vyrRT_opt::*f;
    std::string vyrRT_opt::*s;
    vyrColor vyrRT_opt::*c;
};

// The five builders fill InfoKey by position: key, when, then i, b, f, s and c. Moving a member of
// the struct means changing each of these lists. The parameter type makes the compiler refuse a
// field of the wrong type.
constexpr InfoKey I(const char *k, int32_t vyrRT_opt::*m, When w = When::Always)
{
    return {k, w, m, nullptr, nullptr, nullptr, nullptr};
}
// Flags default to Nonzero where integers and floats default to Always, so a false flag is
// normally left out. A flag whose key should appear even when false passes When::Always, as
// animation_respect_ordering does.
constexpr InfoKey B(const char *k, bool vyrRT_opt::*m, When w = When::Nonzero)
{
    return {k, w, nullptr, m, nullptr, nullptr, nullptr};
}
constexpr InfoKey F(const char *k, float vyrRT_opt::*m, When w = When::Always)
{
    return {k, w, nullptr, nullptr, m, nullptr, nullptr};
}
// Takes no When argument: an empty text means "none", so texts are tied to When::Set.
constexpr InfoKey S(const char *k, std::string vyrRT_opt::*m)
{
    return {k, When::Set, nullptr, nullptr, nullptr, m, nullptr};
}
constexpr InfoKey C(const char *k, vyrColor vyrRT_opt::*m, When w = When::Always)
{
    return {k, w, nullptr, nullptr, nullptr, nullptr, m};
}

// The keys before and after the import transform and the layer names,
// which have forms of their own.
inline constexpr InfoKey kInfoHead[] = {
    I("version", &vyrRT_opt::version),
    I("revision", &vyrRT_opt::revision),
    B("camera_above_ground", &vyrRT_opt::camera_above_ground),
    B("detailed_indirect_illumination", &vyrRT_opt::detailed_indirect_illumination),
    B("performance_mode", &vyrRT_opt::performance_mode),
};

// Array order is file order, and it differs from the struct's: the region goes sx, ex, sy, ey
// here. The conditions match the record's initial values: the corners start at -1 (NotMinusOne),
// render_caustics_quality at 1.0 (NotOne), render_dpi and render_mode at 0 (Nonzero). A key left
// out for such a value therefore stands for what a fresh record already holds. Changing an initial
// value in vyrRT_opt means checking the condition here.
inline constexpr InfoKey kInfoMiddle[] = {
    F("meter_scale", &vyrRT_opt::meter_scale),
    B("animation_respect_ordering", &vyrRT_opt::animation_respect_ordering, When::Always),
    S("active_scene_set", &vyrRT_opt::active_scene_set),
    F("work_area_begin_time", &vyrRT_opt::work_area_begin_time),
    F("work_area_end_time", &vyrRT_opt::work_area_end_time),
    F("animation_work_area_begin_time", &vyrRT_opt::animation_work_area_begin_time),
    F("animation_work_area_end_time", &vyrRT_opt::animation_work_area_end_time),
    I("animation_render_end_frame", &vyrRT_opt::animation_render_end_frame),
    B("realtime_region_rendering", &vyrRT_opt::realtime_region_rendering),
    I("realtime_region_sx", &vyrRT_opt::realtime_region_sx, When::NotMinusOne),
    I("realtime_region_ex", &vyrRT_opt::realtime_region_ex, When::NotMinusOne),
    I("realtime_region_sy", &vyrRT_opt::realtime_region_sy, When::NotMinusOne),
    I("realtime_region_ey", &vyrRT_opt::realtime_region_ey, When::NotMinusOne),
    B("render_motion_blur", &vyrRT_opt::render_motion_blur),
    I("realtime_motion_blur_mode", &vyrRT_opt::realtime_motion_blur_mode, When::MotionBlur),
    I("render_dpi", &vyrRT_opt::render_dpi, When::Nonzero),
    I("render_mode", &vyrRT_opt::render_mode, When::Nonzero),
    B("render_focused_caustics", &vyrRT_opt::render_focused_caustics),
    F("render_caustics_quality", &vyrRT_opt::render_caustics_quality, When::NotOne),
    B("ground_indirect_illumination", &vyrRT_opt::ground_indirect_illumination, When::Always),
};

// The aberration strength and colour share one condition, which keeps the two keys together in the
// file or out of it.
inline constexpr InfoKey kInfoTail[] = {
    S("metadata_filename", &vyrRT_opt::metadata_filename),
    I("render_engine", &vyrRT_opt::render_engine),
    B("effects", &vyrRT_opt::effects),
    F("bloom_radius", &vyrRT_opt::bloom_radius),
    F("bloom_intensity", &vyrRT_opt::bloom_intensity),
    F("vignetting_intensity", &vyrRT_opt::vignetting_intensity),
    C("vignetting_color", &vyrRT_opt::vignetting_color),
    B("keep_aspect_ratio", &vyrRT_opt::keep_aspect_ratio),
    S("aspect_ratio", &vyrRT_opt::aspect_ratio),
    S("hdri_data", &vyrRT_opt::hdri_data),
    F("chromatic_aberration_strength", &vyrRT_opt::chromatic_aberration_strength, When::Aberration),
    C("chromatic_aberration_color", &vyrRT_opt::chromatic_aberration_color, When::Aberration),
    S("vr_data", &vyrRT_opt::vr_data),
    F("horizontal_viewport_scale", &vyrRT_opt::horizontal_viewport_scale),
    F("vertical_viewport_scale", &vyrRT_opt::vertical_viewport_scale),
    B("lock_resolution", &vyrRT_opt::lock_resolution),
};

} // namespace vyrRT_opt_keys
