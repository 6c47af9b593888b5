/*
 * Translates a shader, recognised by the name in its definition, into the description of a
 * procedural pattern: a kind, its numeric parameters, the names and defaults of its colour
 * parameters, and how it is placed. The dispatcher at the end returns early for what needs no 3D
 * mapping (animations, colour filters, patterns of the object itself, planar ones), and the others
 * run on to the shared placement step. Float parameters are forced into finite ranges on the way
 * in. Pattern colours are mostly passed on by parameter name, while gradient stops are read here.
 * Nothing is kept between calls.
 */
#include "vyrrender/render/vyrtextureprocedural.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>

#include "vyrrender/render/vyrshadervalues.h"
#include "vyrrender/shaders/vyrshaderdef.h"
#include "vyrrender/shaders/vyrtype.h"

using namespace vyr_values;
using vyr::pt::ProceduralKind;

namespace {

// Tests for finiteness before clamping because std::clamp passes a NaN through. An infinity also
// takes the fallback rather than the nearer bound: with a range of 0 to 1 and a fallback of 0.5, 7
// gives 1 but infinity gives 0.5. The fallback itself is not clamped.
float finiteIn(float v, float lo, float hi, float fallback)
{
    return std::isfinite(v) ? std::clamp(v, lo, hi) : fallback;
}

// The 3D mapping: object space through transform_obj_to_uv, divided by the
// size of one repeat, so one texture unit is `scale` object units.
vyr::pt::Placement3D placement(const vyrShader *shader)
{
    vyr::pt::Placement3D p;
    const vyrMatrix m = matrixOf(shader, "transform_obj_to_uv");
    // Drops every fourth entry of the 4x4 matrix, leaving the 12 that an affine map needs; entries
    // 12 to 14 are the translation.
    const int from[12] = {0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14};
    float scale = floatOf(shader, "scale", 1.f);
    // Zero, negative and non-finite sizes count as one unit. The floor below then keeps a tiny
    // positive size from blowing up the division.
    if (!std::isfinite(scale) || scale <= 0)
        scale = 1.f;
    scale = std::max(scale, 1e-6f);
    for (int i = 0; i < 12; ++i) {
        const double v = m.m[from[i]];
        // A non-finite entry is replaced by the identity's: i of 0, 4 and 8 stand for matrix
        // entries 0, 5 and 10, the diagonal.
        const float f = std::isfinite(v) ? float(v) : (i == 0 || i == 4 || i == 8 ? 1.f : 0.f);
        // The translation is divided along with the rest, so the offset scales too: at a scale of
        // 2, x = 3 moved by 1 lands at (3 + 1) / 2 = 2.
        p.toTexture[size_t(i)] = f / scale;
    }
    return p;
}

// Appends the ramp's stops to the four parallel vectors of `proc`, in ascending order of location.
// It does not clear them first, so `proc` must come in without stops. Where the colours or the
// locations are missing it adds none.
void stops(const vyrShader *shader, vyr::pt::Procedural &proc)
{
    const vyrArray_value colors = arrayOf(shader, "stop_colors", VYR_TYPE_ARRAY | VYR_TYPE_COLOR_RGBA);
    const vyrArray_value at = arrayOf(shader, "stop_location", VYR_TYPE_ARRAY | VYR_TYPE_FLOAT);
    const vyrArray_value left = arrayOf(shader, "stop_slope_left", VYR_TYPE_ARRAY | VYR_TYPE_FLOAT);
    const vyrArray_value right = arrayOf(shader, "stop_slope_right", VYR_TYPE_ARRAY | VYR_TYPE_FLOAT);
    // The shorter array decides; entries without a partner are ignored.
    const uint32_t n = colors.data && at.data ? std::min(colors.count, at.count) : 0;
    // Slopes where both arrays hold one for every stop; else linear (1).
    const bool sloped = left.data && right.data && left.count >= n && right.count >= n;
    // Either may be null here; they are read only when `sloped` holds.
    const auto *in = static_cast<const float *>(left.data);
    const auto *out = static_cast<const float *>(right.data);
    // Sorts indices instead of values, so that a stop's colour, location and slopes stay together.
    std::vector<uint32_t> order(n);
    std::iota(order.begin(), order.end(), 0u);
    const auto *c = static_cast<const float *>(colors.data);
    const auto *l = static_cast<const float *>(at.data);
    // The sort compares the same cleaned locations that are stored. A raw NaN in the comparison
    // would break the strict ordering std::stable_sort requires.
    auto where = [&](uint32_t i) { return finiteIn(l[i], 0.f, 1.f, 0.f); };
    // Stable, so stops at one location keep their array order and a hard edge keeps its sides:
    // locations 0.5, 0, 0.5 are taken as 1, 0, 2.
    std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return where(a) < where(b); });
    for (uint32_t i : order) {
        // Four floats per colour. Channels may exceed 1, up to 1e4.
        auto ch = [&](int k) { return finiteIn(c[4 * i + uint32_t(k)], 0.f, 1e4f, 0.f); };
        proc.stopColors.emplace_back(ch(0), ch(1), ch(2), ch(3));
        proc.stopLocations.push_back(where(i));
        proc.slopeIn.push_back(sloped ? finiteIn(in[i], -100.f, 100.f, 1.f) : 1.f);
        proc.slopeOut.push_back(sloped ? finiteIn(out[i], -100.f, 100.f, 1.f) : 1.f);
    }
}

}  // namespace

// How far an animation has run at `time`, from 0 to 1. A disabled one, one not yet started and a
// non-finite time all give 0.
float vyr_animation_phase(const vyrShader *shader, float time)
{
    if (!intOf(shader, "enabled", 1))
        return 0.f;
    const float start = finiteIn(floatOf(shader, "start_time", 0.f), -1e9f, 1e9f, 0.f) +
                        finiteIn(floatOf(shader, "delay", 0.f), -1e9f, 1e9f, 0.f);
    const float duration = finiteIn(floatOf(shader, "duration", 1.f), 0.f, 1e9f, 1.f);
    const float elapsed = std::isfinite(time) ? time - start : 0.f;
    // Checked before the duration, so an animation of zero length is 0 up to its start and 1 right
    // after it, without a division by zero.
    if (elapsed <= 0)
        return 0.f;
    if (duration <= 0)
        return 1.f;
    float phase = elapsed / duration;
    switch (intOf(shader, "repeat", 0)) {
    // Starts over each duration: 2.25 becomes 0.25, and a whole number becomes 0, not 1.
    case 1: phase -= std::floor(phase); break;
    // Runs forth and back over two durations: 1.25 stays 1.25 in the cycle and turns into 0.75,
    // while 2.25 wraps to 0.25.
    case 2: {
        const float cycle = phase - 2.f * std::floor(phase * 0.5f);
        phase = cycle <= 1.f ? cycle : 2.f - cycle;
        break;
    }
    // Without a repeat the end value is held.
    default: phase = std::min(phase, 1.f); break;
    }
    // Any non-zero curve or ease mode gets the same smoothstep. It comes after the repeat, so each
    // run eases by itself: 0.25 becomes 0.0625 * 2.5 = 0.15625.
    if (intOf(shader, "curve", 0) != 0 || intOf(shader, "ease_mode", 0) != 0)
        phase = phase * phase * (3.f - 2.f * phase);
    return std::clamp(phase, 0.f, 1.f);
}

// Fills `out` and returns true for a shader name it knows; otherwise returns false with `out`
// untouched. Only the fields a kind needs are written, so `out` should be freshly initialised.
// `time` matters to the animation shaders alone.
bool vyr_procedural_of(const vyrShader *shader, vyrProcedural_desc &out, float time)
{
    const vyrShader_definition *def = vyr_shader_definition(shader);
    // A shader without a definition or a name compares as empty, matches no branch and ends in
    // false.
    const char *name = def && def->name ? def->name : "";
    auto is = [&](const char *n) { return std::strcmp(name, n) == 0; };
    // Records which parameters hold the two colours and what to use by default; the values are not
    // read here.
    auto twoColors = [&](const char *a, const char *b, const vyrColor &da, const vyrColor &db) {
        out.colors[0] = a;
        out.colors[1] = b;
        out.defaults[0] = da;
        out.defaults[1] = db;
    };
    vyr::pt::Procedural &p = out.proc;
    const vyrColor light(0.9f), dark(0.2f);
    if (is("animation_float") || is("animation_color")) {
        const float phase = vyr_animation_phase(shader, time);
        // The result depends on time, not on the shaded point, so it is worked out once and stored
        // in `out.value`.
        out.constant = true;
        if (is("animation_float")) {
            const float from = floatOf(shader, "from", 0.f), to = floatOf(shader, "to", 1.f);
            // Clamping the result also catches non-finite ends. From 2 to 6 at a phase of 0.25
            // gives 3.
            const float v = finiteIn(from + (to - from) * phase, -1e9f, 1e9f, 0.f);
            out.value = vyr::pt::Vec4(v, v, v, 1.f);
        } else {
            // The ramp's colour at the phase, as a linear gradient gives it.
            p.kind = ProceduralKind::Gradient;
            p.mode = int(vyr::pt::GradientType::Planar);
            p.p[0] = float(std::clamp(intOf(shader, "blend", 0), 0, 2));
            stops(shader, p);
            // The phase goes in as the x coordinate, the one a planar ramp runs along.
            out.value = vyr::pt::evalProcedural(p, vyr::pt::Vec4(phase, 0, 0, 1), vyr::pt::TexelContext());
        }
        return true;
    }
    if (is("vyr_color_adjust")) {
        p.kind = ProceduralKind::ColorAdjust;
        p.p[0] = finiteIn(floatOf(shader, "hue", 0.f), -1e4f, 1e4f, 0.f);
        p.p[1] = finiteIn(floatOf(shader, "saturation", 1.f), 0.f, 100.f, 1.f);
        p.p[2] = finiteIn(floatOf(shader, "brightness", 1.f), 0.f, 1e4f, 1.f);
        p.p[3] = finiteIn(floatOf(shader, "contrast", 1.f), -100.f, 100.f, 1.f);
        // A filter: it works on the colour of the parameter named here and so needs no placement.
        out.colorInput = "color";
        return true;
    }
    if (is("vyr_color_distance")) {
        p.kind = ProceduralKind::ColorDistance;
        // The key is read to a fixed value now, unlike the colour being compared with it.
        const vyrColor key = colorOf(shader, "color_key", vyrColor(0.f, 1.f, 0.f));
        p.p[0] = key.r;
        p.p[1] = key.g;
        p.p[2] = key.b;
        p.p[3] = finiteIn(floatOf(shader, "threshold", 0.1f), 0.f, 1e4f, 0.1f);
        p.p[4] = finiteIn(floatOf(shader, "fuzziness", 0.1f), 0.f, 1e4f, 0.1f);
        p.invert = intOf(shader, "invert", 0) != 0;
        out.colorInput = "source";
        return true;
    }
    if (is("vyr_curve_randomize")) {
        p.kind = ProceduralKind::CurveRandomize;
        p.p[0] = finiteIn(floatOf(shader, "variation", 0.1f), 0.f, 1.f, 0.1f);
        // Sixteen bits fit a float exactly, so different masked seeds stay different. A seed of -1
        // becomes 65535, and 65536 wraps to 0.
        p.p[1] = float(intOf(shader, "seed", 0) & 0xffff);
        out.colorInput = "color";
        return true;
    }
    if (is("vyr_object_info") || is("vyr_curvature") || is("vyr_occlusion_tex") || is("vyr_flakes") ||
        is("vyr_bubbles")) {
        // Of the object itself: no mapping.
        if (is("vyr_object_info")) {
            p.kind = ProceduralKind::ObjectInfo;
            p.mode = std::clamp(intOf(shader, "mode", 0), 0, 3);
        } else if (is("vyr_curvature")) {
            p.kind = ProceduralKind::Curvature;
            p.p[0] = finiteIn(floatOf(shader, "radius", 0.01f), 0.f, 1e6f, 0.01f);
            p.p[1] = finiteIn(floatOf(shader, "contrast", 1.f), -1e3f, 1e3f, 1.f);
            p.invert = intOf(shader, "adaptive_radius", 0) != 0;
        } else if (is("vyr_occlusion_tex")) {
            p.kind = ProceduralKind::Occlusion;
            p.p[0] = finiteIn(floatOf(shader, "radius", 0.05f), 0.f, 1e6f, 0.05f);
            p.p[1] = float(std::clamp(intOf(shader, "samples", 16), 1, 256));
        } else if (is("vyr_flakes")) {
            p.kind = ProceduralKind::Flakes;
            p.p[0] = finiteIn(floatOf(shader, "size", 0.001f), 1e-6f, 1e6f, 0.001f);
            p.p[1] = finiteIn(floatOf(shader, "density", 1.f), 0.f, 1.f, 1.f);
            out.tint = "color";
            out.tintDefault = vyrColor(0.8f);
        } else {
            p.kind = ProceduralKind::Bubbles;
            p.p[0] = finiteIn(floatOf(shader, "size", 0.001f), 0.f, 1e6f, 0.001f);
            // One bubble a cell: its side the cube root of the volume each holds.
            const float density = finiteIn(floatOf(shader, "density", 1.f), 1e-9f, 1e18f, 1.f);
            // A density of 1000 gives cells 0.1 wide. The density's lower limit keeps the division
            // finite, and the floor keeps the side above zero.
            p.p[1] = std::max(1e-6f, std::cbrt(1.f / density));
            p.p[2] = finiteIn(floatOf(shader, "size_variation", 0.5f), 0.f, 1.f, 0.5f);
        }
        return true;
    }
    if (is("mapping2d")) {
        p.kind = ProceduralKind::Coordinates;
        out.planar = true;
        return true;
    }
    if (is("vyr_mesh")) {
        p.kind = ProceduralKind::Mesh;
        p.mode = std::clamp(intOf(shader, "mesh", 0), 0, 4);
        p.invert = intOf(shader, "blend_outline", 0) != 0;
        out.colors[0] = "background";
        out.colors[1] = "color";
        out.defaults[0] = vyrColor(0.f);
        out.defaults[1] = vyrColor(0.8f);
        out.planar = true;
        return true;
    }
    if (is("vyr_color_gradient")) {
        p.kind = ProceduralKind::Gradient;
        p.mode = std::clamp(intOf(shader, "gradient_type", 1), 1, 9);
        p.p[0] = float(std::clamp(intOf(shader, "blend", 0), 0, 2));
        p.p[1] = finiteIn(floatOf(shader, "angle", 0.f), -1e6f, 1e6f, 0.f);
        p.p[2] = finiteIn(floatOf(shader, "shift", -0.5f), -1e6f, 1e6f, 0.f);
        p.invert = intOf(shader, "invert", 0) != 0;
        p.repeat = intOf(shader, "repeat", 0) != 0;
        stops(shader, p);
        // This type is looked up by the value of the `map` parameter instead of by position, so it
        // leaves before the 3D placement, with its stops already read.
        if (p.mode == int(vyr::pt::GradientType::Map)) {
            out.byValue = "map";
            return true;
        }
    } else if (is("vyr_noise")) {
        p.kind = ProceduralKind::Noise;
        twoColors("color1", "color2", light, dark);
    } else if (is("vyr_fractal_noise")) {
        p.kind = ProceduralKind::Fractal;
        p.p[0] = finiteIn(floatOf(shader, "fall-off", 0.5f), 0.f, 1.f, 0.5f);
        p.p[1] = float(vyr::pt::kFractalOctaves);
        twoColors("color1", "color2", light, dark);
    } else if (is("vyr_worley") || is("vyr_scratches_worley")) {
        p.kind = is("vyr_worley") ? ProceduralKind::Worley : ProceduralKind::Scratches;
        p.p[0] = finiteIn(floatOf(shader, "density", 1.f), 1e-3f, 1e3f, 1.f);
        // The colour slots swap meaning between the two: Worley starts with the light default,
        // scratches with the dark one outside them.
        if (p.kind == ProceduralKind::Worley)
            twoColors("color1", "color2", light, dark);
        else
            twoColors("outside_color", "inside_color", dark, light);
    } else if (is("vyr_spots")) {
        p.kind = ProceduralKind::Spots;
        p.p[0] = finiteIn(floatOf(shader, "size", 0.5f), 0.f, 1.f, 0.5f);
        twoColors("outside_color", "inside_color", dark, light);
    } else if (is("vyr_granite") || is("vyr_marble") || is("vyr_leather_tex")) {
        p.kind = is("vyr_granite") ? ProceduralKind::Granite
                                   : is("vyr_marble") ? ProceduralKind::Marble : ProceduralKind::Leather;
        twoColors("color1", "color2", light, dark);
    } else if (is("vyr_wood") || is("vyr_wood2")) {
        // Rings a tenth of a repeat wide where the shader has no width.
        p.kind = is("vyr_wood") ? ProceduralKind::Wood : ProceduralKind::Wood2;
        p.p[0] = p.kind == ProceduralKind::Wood ? 0.1f : finiteIn(floatOf(shader, "ring_width", 0.1f), 1e-4f, 1e4f, 0.1f);
        twoColors("color1", "color2", light, dark);
    } else if (is("vyr_camouflage")) {
        p.kind = ProceduralKind::Camouflage;
        twoColors("color1", "color2", light, dark);
        out.colors[2] = "color3";
        out.defaults[2] = vyrColor(0.4f, 0.4f, 0.2f);
        // The third colour comes in through a second pattern, of which only the kind is set here.
        out.layered = true;
        out.second.kind = ProceduralKind::Camouflage2;
    } else if (is("vyr_brushed_solid")) {
        p.kind = ProceduralKind::BrushedSolid;
        p.p[0] = finiteIn(floatOf(shader, "crossover", 0.5f), 0.f, 1.f, 0.5f);
        twoColors("color1", "color2", light, dark);
    } else if (is("vyr_carbon") || is("vyr_weave") || is("vyr_brushed") || is("vyr_lattice_circular") ||
               is("vyr_lattice_polygon")) {
        p.kind = is("vyr_carbon")             ? ProceduralKind::Carbon
                 : is("vyr_weave")            ? ProceduralKind::Weave
                 : is("vyr_brushed")          ? ProceduralKind::Brushed
                 : is("vyr_lattice_circular") ? ProceduralKind::LatticeCircular
                                              : ProceduralKind::LatticePolygon;
        // Read for all five kinds of this branch; fewer than three sides would make no polygon.
        p.p[0] = float(std::clamp(intOf(shader, "sides", 6), 3, 12));
        twoColors("color1", "color2", light, dark);
        // The planar kinds below, Brushed2 and Weave2, leave `legacy` unset.
        out.planar = out.legacy = true;
        return true;
    } else if (is("vyr_brushed2")) {
        p.kind = ProceduralKind::Brushed2;
        p.p[0] = finiteIn(floatOf(shader, "density", 1.f), 1e-3f, 1e2f, 1.f);
        twoColors("color1", "color2", light, dark);
        out.planar = true;
        return true;
    } else if (is("vyr_weave2")) {
        p.kind = ProceduralKind::Weave2;
        twoColors("warp_color", "weft_color", vyrColor(0.8f), vyrColor(0.6f));
        out.colors[2] = "gap_color";
        out.defaults[2] = vyrColor(0.1f);
        out.layered = true;
        out.second.kind = ProceduralKind::Weave2Gap;
        out.planar = true;
        return true;
    } else {
        return false;
    }
    // Reached only by the patterns laid out in 3D: gradients other than the Map type, and the
    // noise, stone, wood and similar kinds that did not return above.
    out.placement = placement(shader);
    return true;
}
