/*
 * Turns shader parameters into the path tracer's material and environment, and answers what
 * radiance an environment gives in one direction or on average. Tables pair parameter names with
 * struct fields, and readParams copies in the values it finds over the defaults. A map's mean is
 * summed by rows in parallel, then weighted by latitude in a fixed order. The scene queries prefer
 * the trace world when it was built from the same shader and otherwise work from the parameters
 * alone.
 */
#include "vyrrender/shaders/vyrrtrtshader.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include "vyrrender/shaders/vyrshader.h"
#include "vyrrender/render/vyrtraceworld.h"
#include "vyrrender/core/vyrtsan.h"

namespace {

constexpr char kSurface[] = "rtrt_surface";
constexpr char kEnvironment[] = "rtrt_environment";
// Rows of a map per task of the mean: a few thousand texels each.
constexpr int kMeanRowGrain = 4;


void readFloat(const vyrShader *shader, const char *name, float &out)
{
    // With no slot found `out` is left untouched, so the struct's default stands.
    if (const void *slot = vyr_shader_parameter_slot_typed(shader, name, VYR_TYPE_FLOAT))
        std::memcpy(&out, slot, sizeof out);
}

void readColor(const vyrShader *shader, const char *name, vyrColor &out)
{
    if (const void *slot = vyr_shader_parameter_slot_typed(shader, name, VYR_TYPE_COLOR))
        std::memcpy(&out, slot, sizeof out);
}

// A parameter name with the member it fills: supporting another float takes only a table row, as
// readParams deduces the table sizes.
template <class T> struct FloatParam {
    const char *name;
    float T::*field;
};
template <class T> struct ColorParam {
    const char *name;
    vyrColor T::*field;
};

using Mat = vyr::pt::Material;
constexpr FloatParam<Mat> kMaterialFloats[] = {
    {"roughness", &Mat::roughness}, {"metallic", &Mat::metallic},         {"specular", &Mat::specularWeight},
    {"transmission", &Mat::transmission}, {"ior", &Mat::ior},             {"opacity", &Mat::opacity},
};
constexpr ColorParam<Mat> kMaterialColors[] = {
    {"base_color", &Mat::baseColor},
    {"emission", &Mat::emission},
};

using Env = vyr::pt::Environment;
constexpr FloatParam<Env> kEnvironmentFloats[] = {
    {"intensity", &Env::intensity},
    {"rotation", &Env::rotation},
};
constexpr ColorParam<Env> kEnvironmentColors[] = {
    {"color", &Env::color},
};

template <class T, size_t NF, size_t NC>
void readParams(const vyrShader *shader, T &out, const FloatParam<T> (&floats)[NF], const ColorParam<T> (&colors)[NC])
{
    for (const FloatParam<T> &p : floats)
        readFloat(shader, p.name, out.*p.field);
    for (const ColorParam<T> &p : colors)
        readColor(shader, p.name, out.*p.field);
}

// NaN, the infinities and negative values all become 0, so one bad value cannot spoil a sum.
float nonNegative(float v) { return std::isfinite(v) && v > 0 ? v : 0.f; }

vyrColor nonNegative(const vyrColor &c) { return {nonNegative(c.r), nonNegative(c.g), nonNegative(c.b)}; }

// Sums of the non-negative finite values of each channel of `count` RGB
// triples, in doubles: fixed partial sums added in a fixed order, so the
// result depends on the values alone.
void channelSums(const float *p, size_t count, double out[3])
{
    const size_t n = count * 3;
    size_t i = 0;
    out[0] = out[1] = out[2] = 0;
#if defined(__SSE2__)
    // Twelve values (four texels) a step, in six lanes of two doubles;
    // value j of a step belongs to channel j mod 3.
    const __m128 zero = _mm_setzero_ps(), largest = _mm_set1_ps(FLT_MAX);
    __m128d lanes[6];
    for (__m128d &lane : lanes)
        lane = _mm_setzero_pd();
    for (; i + 12 <= n; i += 12)
        for (int k = 0; k < 3; ++k) {
            __m128 v = _mm_loadu_ps(p + i + 4 * size_t(k));
            // NaN, the infinities and values not above 0 count as 0.
            v = _mm_and_ps(v, _mm_and_ps(_mm_cmpgt_ps(v, zero), _mm_cmple_ps(v, largest)));
            // The low two floats go to lane 2k and the high two to lane 2k + 1, widened to doubles
            // before they are added.
            lanes[2 * k] = _mm_add_pd(lanes[2 * k], _mm_cvtps_pd(v));
            lanes[2 * k + 1] = _mm_add_pd(lanes[2 * k + 1], _mm_cvtps_pd(_mm_movehl_ps(v, v)));
        }
    for (int k = 0; k < 6; ++k) {
        double pair[2];
        _mm_storeu_pd(pair, lanes[k]);
        // Lane L holds values 2L and 2L + 1 of each step. Lane 4 has values 8 and 9, so its halves
        // go to channels 2 and 0.
        out[(2 * k) % 3] += pair[0];
        out[(2 * k + 1) % 3] += pair[1];
    }
#endif
    // Here i is a multiple of 12, so i % 3 still gives the channel. A row of 5 texels has 15
    // values and leaves the last 3 to this loop; without SSE2 it takes them all.
    for (; i < n; ++i)
        out[i % 3] += nonNegative(p[i]);
}

}  // namespace

bool vyr_shader_is(const vyrShader *shader, const char *name)
{
    const vyrShader_definition *def = shader ? vyr_shader_definition(shader) : nullptr;
    return def && def->name && name && std::strcmp(def->name, name) == 0;
}

vyr::pt::Material vyr_rtrt_surface(const vyrShader *shader)
{
    vyr::pt::Material out;
    // Any other shader, null included, is shown as the default material in mid grey.
    if (!vyr_shader_is(shader, kSurface)) {
        out.baseColor = vyrColor(0.5f);
        return out;
    }
    readParams(shader, out, kMaterialFloats, kMaterialColors);
    return out;
}

bool vyr_rtrt_surface_textured(const vyrShader *shader)
{
    if (!vyr_shader_is(shader, kSurface))
        return false;
    return vyr_shader_parameter_get_subshader(shader, vyr_shader_parameter_find(shader, "base_color")) != nullptr;
}

// Reads only numbers and colours; the image is named by vyr_rtrt_environment_image and not loaded
// here.
vyr::pt::Environment vyr_rtrt_environment(const vyrShader *shader)
{
    vyr::pt::Environment env;
    if (!vyr_shader_is(shader, kEnvironment))
        return env;
    readParams(shader, env, kEnvironmentFloats, kEnvironmentColors);
    return env;
}

const char *vyr_rtrt_environment_image(const vyrShader *shader)
{
    if (!vyr_shader_is(shader, kEnvironment))
        return "";
    // The first non-empty name wins: map_name, then current_texture, then image. The pointer
    // returned is into the shader's own data, so it must not be kept past a change to the shader.
    if (!shader->info_state.map_name.empty())
        return shader->info_state.map_name.c_str();
    const void *named = vyr_shader_parameter_slot_typed(shader, "current_texture", VYR_TYPE_STRING);
    const char *current = named ? *static_cast<const char *const *>(named) : nullptr;
    if (current && *current)
        return current;
    const void *slot = vyr_shader_parameter_slot_typed(shader, "image", VYR_TYPE_STRING);
    const char *file = slot ? *static_cast<const char *const *>(slot) : nullptr;
    return file ? file : "";
}

vyrColor vyr_rtrt_map_mean(const float *rgb, int width, int height)
{
    if (!rgb || width <= 0 || height <= 0)
        return vyrColor(0.f);
    // Rows are summed apart on the task threads and added in order after,
    // so the mean does not depend on how the rows were shared out.
    const size_t w = size_t(width);
    // Each task writes only the three sums of its own rows, so no lock is needed.
    std::vector<double> rows(size_t(height) * 3);
    // While it waits for the loop, a thread may otherwise pick up unrelated outer tasks, which can
    // deadlock on a lock the caller holds.
    tbb::this_task_arena::isolate([&] {
        const auto sums = [&](const tbb::blocked_range<int> &range) {
            for (int y = range.begin(); y != range.end(); ++y)
                channelSums(rgb + size_t(y) * w * 3, w, rows.data() + size_t(y) * 3);
        };
        vyrTsan_loop(sums, [&](const auto &ordered) {
            tbb::parallel_for(tbb::blocked_range<int>(0, height, kMeanRowGrain), ordered);
        });
    });
    // Rows of a lat-long map cover the sphere in proportion to sin(theta).
    double sum[3] = {0, 0, 0};
    double weight = 0;
    for (int y = 0; y < height; ++y) {
        // Taken at the row's centre, which keeps every weight above 0 and the division below
        // valid. With 4 rows the weights are about 0.38, 0.92, 0.92 and 0.38.
        const double s = std::sin((y + 0.5) / height * 3.14159265358979323846);
        for (int c = 0; c < 3; ++c)
            sum[c] += s * rows[size_t(y) * 3 + size_t(c)];
        // Counts every texel of the row, also those channelSums took as 0, so invalid texels
        // darken the mean.
        weight += s * double(w);
    }
    return vyrColor(float(sum[0] / weight), float(sum[1] / weight), float(sum[2] / weight));
}

vyrColor vyr_rtrt_environment_mean(const vyr::pt::Environment &env, const vyrColor *mapMean)
{
    const float scale = nonNegative(env.intensity);
    // Negative sizes count as 0. Without a map, or with fewer pixels than its size calls for, the
    // flat colour is used; with a full map env.color plays no part.
    const size_t texels = size_t(std::max(0, env.width)) * size_t(std::max(0, env.height));
    if (texels == 0 || env.pixels().size() < texels * 3)
        return nonNegative(env.color * scale);
    // A mean passed in saves summing the map again; it must not include the intensity, which is
    // applied next.
    const vyrColor mean = mapMean ? *mapMean : vyr_rtrt_map_mean(env.pixels().data(), env.width, env.height);
    return nonNegative(mean * scale);
}

vyrColor vyr_environment_radiance(vyrShader *shader, vyrScene *scene, const vyrVector &direction)
{
    vyrVector d = direction;
    const double length = d.length();
    // Written as a negation so that a NaN length is refused along with zero.
    if (!(length > 0) || !std::isfinite(length))
        return vyrColor(0.f);
    d = d / length;
    const vyrTrace_world *traced = vyr_scene_trace_world_peek(scene);
    // The trace world's environment answers only for the shader it was built from; another shader
    // gets the mean of its own parameters.
    if (traced && traced->world && shader && traced->environment_shader == shader) {
        const vyr::pt::Vec3 le = traced->world->environment().radiance(vyr::pt::Vec3(d));
        return {le.x, le.y, le.z};
    }
    // Without a map the radiance is the same in every direction.
    return vyr_rtrt_environment_mean(vyr_rtrt_environment(shader));
}

vyrColor vyr_environment_mean(vyrShader *shader, vyrScene *scene)
{
    const vyrTrace_world *traced = vyr_scene_trace_world_peek(scene);
    // Needs only the stored mean, so unlike vyr_environment_radiance it does not ask for
    // traced->world.
    if (traced && shader && traced->environment_shader == shader)
        return traced->environment_mean;
    return vyr_rtrt_environment_mean(vyr_rtrt_environment(shader));
}
