/*
 * Computes quick radiance by following one path from surface to surface, and supplies a second
 * module that gives constant light. compute_radiance builds a FastWalk for each ray: run()
 * intersects, skipped() moves the ray past pass-through surfaces, and surface() hands each BSDF
 * component to gather(). Only transmission extends the path, and its filter and weight accumulate
 * in a throughput that later surfaces use. A path that misses or reaches the depth limit ends in
 * the environment. compute_environment instead reads the shader caught by init(), so init() has to
 * run first for it to return anything but black.
 */
#include "rtapi/settings/vyrrt_illum.h"

#include <cmath>
#include <cstring>

#include "vyrrender/shaders/vyrbsdf.h"
#include "vyrrender/render/vyrraycontext.h"
#include "vyrrender/render/vyrrenderers.h"
#include "vyrrender/scene/vyrscene.h"
#include "vyrrender/shaders/vyrshaderinfo.h"

namespace {

constexpr float kInvPi = 0.3183099f;
constexpr float kPi = 3.14159265f;
// Below this in every channel the environment's mean lights diffuse
// surfaces with a floor instead, so dark environments keep shapes readable.
constexpr float kAmbientFloor = 0.2f;
constexpr uint32_t kEnvironmentBsdf = 0x8000;
// The scale moves the restart point in proportion to the distance and the offset covers distances
// near zero. A hit at 1000 restarts at about 1000.00101, a hit at 0 at 0.00001.
constexpr double kSkipScale = 1.000001;
constexpr double kSkipOffset = double(1e-5f);
constexpr double kNoHit = double(1e20f);
// Offset of the colour in the record of the transmission request.
constexpr size_t kTransmissionColorOffset = 44;

vyrShader *environmentOf(vyrScene *scene)
{
    const vyrCamera *camera = vyr_camera_get(scene);
    return camera ? camera->environment_shader : nullptr;
}

vyrShader *surfaceShader(const vyrRay *ray) { return ray->hit_material ? ray->hit_material->shader : nullptr; }

// The state of one walk; the rules of the components are its methods.
class FastWalk {
public:
    FastWalk(vyrRay *ray, vyrShader *environment, const vyrRT_fast_illum::Key_light *key)
        : m_ray(ray), m_environment(environment), m_key(key)
    {
        // The environment's BSDF is built once per walk and reused by every lookup. The state flag
        // is set just for this call, because the same ray goes on to shade ordinary surfaces.
        if (environment) {
            ray->state_flags |= kEnvironmentBsdf;
            vyr_shader_bsdf(&m_envBsdf, ray, environment);
            ray->state_flags &= ~kEnvironmentBsdf;
        }
    }

    void run(vyrColor *out, int maxDepth);
    int continuationRays() const { return m_rays; }
    bool covered() const { return m_covered; }

private:
    // Next goes on with another intersection, Environment ends the path with the environment's
    // light, and Stop ends it without.
    enum class Step { Next, Environment, Stop };

    Step surface(vyrRay *&current, vyrColor &gathered);
    bool skipped(vyrRay *current);
    void gather(vyrBSDF_component &component, vyrRay *current, vyrRay *next, vyrColor &sum,
                vyrBSDF_component *&transmitting, vyrColor &filter);
    vyrColor environmentMean();
    vyrColor keyLight(const vyrRay *current) const;

    vyrRay *const m_ray;
    vyrShader *const m_environment;
    const vyrRT_fast_illum::Key_light *const m_key;
    vyrBSDF m_envBsdf;
    // Product of the filters and sample weights of the transmitting surfaces crossed so far; white
    // until the first one.
    vyrColor m_throughput{1.f};
    // Counts the rays made by surface(). It serves as the path depth and tells compute_radiance
    // how much ray storage to give back.
    int m_rays = 0;
    int m_skipped = 0;
    bool m_covered = false;
    bool m_haveMean = false;
    vyrColor m_mean{0.f};
};

void FastWalk::run(vyrColor *out, int maxDepth)
{
    vyrRay *current = m_ray;
    Step step = Step::Next;
    while (step == Step::Next) {
        // Holds only for a negative depth limit, since the count grows by one per surface and the
        // equality test below catches it first. Such a walk adds nothing.
        if (m_rays > maxDepth)
            return;
        // With a limit of 2, rays 0 and 1 are intersected and ray 2 takes the environment without
        // a test. A limit of 0 goes straight to the environment.
        if (m_rays == maxDepth || !current->intersect()) {
            step = Step::Environment;
            break;
        }
        if (skipped(current)) {
            // Skipped surfaces do not count towards the depth, so they need a bound of their own.
            // The 101st skip ends the walk without environment light, and what was gathered before
            // stays in the output.
            if (m_skipped > vyrRT_fast_illum::kMaxSkipped)
                return;
            continue;
        }
        vyrColor gathered(0.f);
        step = surface(current, gathered);
        // Each surface adds what it gathered once.
        *out += gathered;
    }
    vyrColor light;
    // Passing the same ray twice looks the environment up along the direction the path already
    // has.
    if (step == Step::Environment && m_envBsdf.eval(&light, current, current))
        *out += m_throughput * light;
}

// Restarts the same ray just behind a surface whose shader answers the pass-through request with
// non-zero. The hit distance and object are cleared so that the next intersection starts afresh. A
// surface without a shader is not skipped.
bool FastWalk::skipped(vyrRay *current)
{
    vyrShader *shader = surfaceShader(current);
    if (!shader || vyr_call_info_shader(current, shader, VYR_INFO_PASS_THROUGH, nullptr) == 0)
        return false;
    ++m_skipped;
    current->min_dist = current->dist * kSkipScale + kSkipOffset;
    current->dist = kNoHit;
    current->hit_object = nullptr;
    return true;
}

FastWalk::Step FastWalk::surface(vyrRay *&current, vyrColor &gathered)
{
    // Set before the new ray is requested, so a surface counts as coverage even when no ray can be
    // had.
    m_covered = true;
    vyrRay *next = current->new_ray(0);
    if (!next)
        return Step::Stop;
    next->state_flags = 0;
    next->depth = m_rays + 1;
    // Counted only after the allocation succeeded, which keeps the storage given back later equal
    // to what was taken.
    ++m_rays;

    vyrBSDF bsdf;
    vyr_shader_bsdf(&bsdf, current);
    vyrBSDF_component *transmitting = nullptr;
    vyrColor filter(1.f);
    for (const auto &component : bsdf.components)
        gather(*component, current, next, gathered, transmitting, filter);

    bool last = true;
    // Transmission is sampled after the loop for two reasons: glossy components use the same next
    // ray for their own samples, and the throughput must not change while components are still
    // being gathered.
    if (transmitting) {
        vyrColor weight(0.f);
        last = !transmitting->sample(&weight, current, next);
        m_throughput = m_throughput * filter * weight;
    }
    next->effective_flags = next->flags | current->effective_flags;
    current = next;
    return last ? Step::Stop : Step::Next;
}

// Takes the first matching branch, so a component with several type bits counts once, in the order
// emission, diffuse, transmission, glossy. Transmission adds no light here but is handed back to
// surface(); with several such components the last one wins.
void FastWalk::gather(vyrBSDF_component &component, vyrRay *current, vyrRay *next, vyrColor &sum,
                      vyrBSDF_component *&transmitting, vyrColor &filter)
{
    const uint32_t type = component.type;
    if (type & (VYR_BSDF_EMISSION | VYR_BSDF_EMISSION2)) {
        sum += m_throughput * component.color;
    } else if (type & VYR_BSDF_DIFFUSE) {
        vyrColor diffuse = component.color;
        if (type & VYR_BSDF_EVAL_DIFFUSE)
            vyr_call_info_shader(current, surfaceShader(current), VYR_INFO_DIFFUSE_EVAL, &diffuse);
        // An environment of mean radiance A lights a surface facing it with
        // pi A: in the view the diffuse term is D x pi A / pi, as bright as
        // the full render's (the library's mean is radiance, not
        // irradiance). The material sphere keeps the plain mean beside its
        // key light, which shades it.
        const float ambient = m_key ? 1.f : kPi;
        // For a mean of 0.5 and no key light, 0.5 x pi / pi leaves 0.5, so a diffuse colour of 0.8
        // adds 0.4. With a key light the mean's share is 0.8 x 0.5 / pi, about 0.127, plus the
        // key's part.
        sum += diffuse * (environmentMean() * ambient + keyLight(current)) * kInvPi;
    } else if (type & VYR_BSDF_TRANSMISSION) {
        transmitting = &component;
        filter = vyrColor(1.f);
        // The record is 56 bytes, zeroed, with the colour in the last 12. If the shader answers 0
        // the filter stays white.
        alignas(8) unsigned char record[kTransmissionColorOffset + sizeof(float) * 3] = {};
        if (vyr_call_info_shader(current, surfaceShader(current), VYR_INFO_TRANSMISSION, record) != 0) {
            float rgb[3];
            std::memcpy(rgb, record + kTransmissionColorOffset, sizeof rgb);
            filter = vyrColor(rgb[0], rgb[1], rgb[2]);
        }
    } else if (type & (VYR_BSDF_GLOSSY | VYR_BSDF_SPECULAR)) {
        vyrColor weight(0.f);
        if (!component.sample(&weight, current, next))
            return;
        // The flags are merged after sampling and before the lookup. The sampled direction is not
        // intersected, so reflections show the environment and no other surfaces.
        next->effective_flags = next->flags | current->effective_flags;
        vyrColor light;
        if (m_envBsdf.eval(&light, current, next))
            sum += m_throughput * weight * light;
    }
}

// Lambert's cosine of the surface facing the light; no shadow (the
// preview's sphere is alone and convex).
vyrColor FastWalk::keyLight(const vyrRay *current) const
{
    if (!m_key)
        return vyrColor(0.f);
    // The light's direction has unit length, so with a unit normal 60 degrees away the factor is
    // 0.5. Surfaces turned away get black instead of a negative amount.
    const double cosine = current->hit_normal.dot(m_key->towards);
    return cosine > 0 ? m_throughput * m_key->colour * float(cosine) : vyrColor(0.f);
}

// The shader is asked once per walk, but the floor is worked out on every call because it scales
// with the current throughput. The floor is added, not used as a minimum: at throughput 1 a mean
// of 0.1 in all channels becomes 0.3, while (0.1, 0.1, 0.25) stays as it is. Without an
// environment the mean is black and the floor alone remains.
vyrColor FastWalk::environmentMean()
{
    if (!m_haveMean) {
        m_haveMean = true;
        float rgb[3] = {0, 0, 0};
        if (m_environment)
            vyr_call_info_shader(m_ray, m_environment, VYR_INFO_ENV_MEAN, rgb);
        m_mean = vyrColor(rgb[0], rgb[1], rgb[2]);
    }
    vyrColor mean = m_mean;
    if (mean.r < kAmbientFloor && mean.g < kAmbientFloor && mean.b < kAmbientFloor)
        mean += m_throughput * kAmbientFloor;
    return mean;
}

} // namespace

int32_t vyrRT_fast_illum::compute_radiance(vyrColor *out, vyrRay *ray)
{
    vyrRay_context *context = ray->context ? ray->context : vyr_ray_context();
    context->arena.reset();
    *out = vyrColor(0.f);
    ray->effective_flags = ray->flags;
    const vyrScene_options *options = vyr_scene_options(ray->scene);
    // Without scene options the depth is 0, so the result is just the environment's light. The
    // walk borrows the key light by pointer, which is why it may change only while nothing
    // renders.
    FastWalk walk(ray, environmentOf(ray->scene), key_light_on() ? &m_key : nullptr);
    walk.run(out, options ? options->trace_depth : 0);
    const uint64_t given = uint64_t(walk.continuationRays()) * vyrRay_context::kRayBytes;
    vyrRay_context *rays = vyr_ray_context();
    // Gives back the storage of the walk's rays. The mark is unsigned, so it is held at 0 where
    // the subtraction would wrap round.
    rays->ray_mark = rays->ray_mark >= given ? rays->ray_mark - given : 0;
    ray->coverage = walk.covered() ? 1.f : 0.f;
    return 1;
}

// A camera that gets another environment shader later is noticed by compute_environment only after
// the next init(), whereas compute_radiance asks the camera for each ray.
void vyrRT_fast_illum::init(vyrScene *scene) { m_environment.store(environmentOf(scene)); }

// The light is switched off first, then filled in, then switched on with a release store that
// pairs with the acquire in key_light_on(). A direction of (0, 3, 4) has length 5 and is kept as
// (0, 0.6, 0.8). A zero, infinite or NaN length leaves the light off.
void vyrRT_fast_illum::key_light_set(const vyrVector &towards, const vyrColor &colour)
{
    m_key_on.store(false, std::memory_order_release);
    const double length = towards.length();
    if (!(length > 0) || !std::isfinite(length))
        return;
    m_key.towards = {towards.x / length, towards.y / length, towards.z / length};
    m_key.colour = colour;
    m_key_on.store(true, std::memory_order_release);
}

int32_t vyrRT_fast_illum::compute_environment(vyrColor *out, vyrRay *ray)
{
    vyrShader *environment = m_environment.load();
    if (environment) {
        vyr_call_info_shader(ray, environment, VYR_INFO_ENV_COLOR, out);
        return 1;
    }
    *out = vyrColor(0.f);
    return 1;
}

vyrRT_uniform_illum &vyrRT_uniform_illum::instance()
{
    static vyrRT_uniform_illum module;
    return module;
}

// Zero light and a zero return: all of this module's light comes from compute_environment.
int32_t vyrRT_uniform_illum::compute_direct(float out[3], vyrRay *, int32_t)
{
    out[0] = out[1] = out[2] = 0.f;
    return 0;
}

int32_t vyrRT_uniform_illum::compute_environment(vyrColor *out, vyrRay *)
{
    *out = vyrColor(kRadiance);
    return 1;
}
