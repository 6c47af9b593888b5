// The library's default bodies of the illumination module interface: paths
// and light samples traced on the scene's trace world.
#include "vyrrender/shaders/vyrillum.h"

#include <algorithm>
#include <cmath>

#include "vyrrender/pt/shading/ptintegrator.h"
#include "vyrrender/render/vyrraycontext.h"
#include "vyrrender/shaders/vyrrtrtshader.h"
#include "vyrrender/render/vyrtracehit.h"
#include "vyrrender/render/vyrtraceworld.h"

namespace {

// Deeper paths add nothing visible and only cost time.
constexpr int kMaxTraceDepth = 64;
// Shadow rays towards a point stop this much short of it (relative).
constexpr float kShadowShorten = 1e-3f;

// Null for a null ray as well as for a scene without a trace world; both callers test for it
// before they trace.
const vyr::pt::World *worldOf(const vyrRay *ray)
{
    const vyrTrace_world *traced = ray ? vyr_scene_trace_world_peek(ray->scene) : nullptr;
    return traced ? traced->world : nullptr;
}

vyrRay_context *contextOf(vyrRay *ray) { return ray->context ? ray->context : vyr_ray_context(); }

void addCounts(const vyr::pt::RayCount &count)
{
    // Added to the thread's context even if the ray carries another: the radiance source reads the
    // difference in these counts around each call.
    vyrRay_counts &counts = vyr_ray_context()->counts;
    counts.camera += count.camera;
    counts.bounce += count.bounce;
    counts.shadow += count.shadow;
}

vyr::pt::IntegratorSettings settingsFor(vyrScene *scene)
{
    // Without scene options the integrator's own default depth stands. A trace_depth of -3 becomes
    // 0 and one of 100 becomes 64.
    vyr::pt::IntegratorSettings settings;
    if (const vyrScene_options *options = vyr_scene_options(scene))
        settings.maxDepth = std::clamp(options->trace_depth, 0, kMaxTraceDepth);
    return settings;
}

// One light sample at the ray's hit: BSDF x cosine x radiance over the pdf.
vyr::pt::Vec3 directLight(const vyr::pt::World &world, vyrRay *ray)
{
    using namespace vyr::pt;
    const vyrShader *shader = ray->hit_material ? ray->hit_material->shader : nullptr;
    const ShadingParams params = prepareMaterial(vyr_rtrt_surface(shader));
    const vyrtrace::Hit_frame frame(*ray);
    if (!frame.valid)
        return Vec3(0.f);
    const Bsdf bsdf(params, frame.ns, frame.ng, frame.wo);
    // A light sample's direction can only be answered by smooth lobes, so a surface without them
    // leaves before random numbers are spent.
    if (!bsdf.hasSmoothLobes())
        return Vec3(0.f);
    const Vec3 p(ray->hit_pos);
    LightSample ls;
    // Drawn in a statement of its own because the order in which function arguments are evaluated
    // is unspecified; the two draws in braces run left to right.
    const float choice = vyr_ray_random(ray);
    if (!world.lights().sample(p, choice, {vyr_ray_random(ray), vyr_ray_random(ray)}, ls) || !(ls.pdf > 0))
        return Vec3(0.f);
    const Vec3 f = bsdf.eval(ls.wi);
    if (isBlack(f))
        return Vec3(0.f);
    Ray shadow;
    const Vec3 &facing = bsdf.facingNormal();
    // The origin moves to the side of the surface the light direction leaves from, so light from
    // behind is not blocked by the surface itself.
    shadow.origin = offsetRayOrigin(p, dot(ls.wi, facing) >= 0 ? facing : -facing);
    shadow.direction = ls.wi;
    // A light 10 units away is tested up to 9.99, so its own surface does not count as a blocker.
    // An infinite distance stays infinite.
    shadow.tfar = ls.distance < kInfinity ? ls.distance * (1.f - kShadowShorten) : kInfinity;
    ++vyr_ray_context()->counts.shadow;
    if (world.accel().occluded(shadow))
        return Vec3(0.f);
    const Vec3 light = f * ls.radiance * (1.f / ls.pdf);
    return isFinite(light) ? light : Vec3(0.f);
}

}  // namespace

vyrIllum_api::~vyrIllum_api() = default;

int32_t vyrIllum_api::compute_radiance(vyrColor *out, vyrRay *ray)
{
    if (!out || !ray)
        return 0;
    *out = vyrColor(0.f);
    // Cleared before the checks, so a query that returns 0 leaves black and no coverage rather
    // than old values.
    ray->coverage = 0.f;
    const vyr::pt::World *world = worldOf(ray);
    vyr::pt::Ray cameraRay;
    if (!world || !vyrtrace::toPtRay(*ray, cameraRay))
        return 0;
    vyrRay_context *context = contextOf(ray);
    // The counter moves on with every query, so several queries within one sample do not start the
    // generator from the same arguments.
    vyr::pt::Rng rng(context->random ? context->random->next_bits() : 0u, context->sample, context->sample_counter++);
    vyr::pt::RayCount count;
    const vyr::pt::PathIntegrator integrator(*world, settingsFor(ray->scene));
    const vyr::pt::PathResult result = integrator.trace(cameraRay, rng, count);
    addCounts(count);
    *out = vyrColor(result.radiance.x, result.radiance.y, result.radiance.z);
    ray->coverage = result.alpha;
    return 1;
}

void vyrIllum_api::exit_frame(vyrScene *) {}

void vyrIllum_api::exit(vyrScene *) {}

void vyrIllum_api::reset(vyrScene *) {}

void vyrIllum_api::set_frame(vyrScene *, int32_t) {}

const char *vyrIllum_api::name() { return "default"; }

int32_t vyrIllum_api::compute_direct(float out[3], vyrRay *ray, int32_t)
{
    if (!out)
        return 0;
    out[0] = out[1] = out[2] = 0.f;
    const vyr::pt::World *world = worldOf(ray);
    if (!world || world->lights().empty() || !vyrtrace::hasHit(ray))
        return 0;
    const vyr::pt::Vec3 light = directLight(*world, ray);
    out[0] = light.x;
    out[1] = light.y;
    out[2] = light.z;
    // Also 1 when the sample came back black, for instance from a blocked light; 0 means that no
    // sample was tried.
    return 1;
}

int32_t vyrIllum_api::compute_caustics(vyrColor *out, vyrRay *)
{
    if (out)
        *out = vyrColor(0.f);
    return 0;
}

void vyrIllum_api::store_photon(const float *, vyrRay *) {}

int32_t vyrIllum_api::set_options(vyrScene *, vyrIllum_option, vyrIllum_val) { return 0; }
