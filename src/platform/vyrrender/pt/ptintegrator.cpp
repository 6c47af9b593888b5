#include "vyrrender/pt/ptintegrator.h"

namespace vyr::pt {

namespace {

// Surfaces a ray may pass through where they are cut away, per path segment.
constexpr int kMaxPassThrough = 32;
constexpr float kMaxRouletteSurvival = 0.95f;
// Shadow rays towards a point stop this much short of it (relative).
constexpr float kShadowShorten = 1e-3f;

Vec3 sideOf(const Vec3 &n, const Vec3 &dir) { return dot(dir, n) >= 0 ? n : -n; }

}  // namespace

PathResult PathIntegrator::trace(const Ray &cameraRay, Rng &rng, RayCount &count) const
{
    const Accel &accel = m_world.accel();
    const LightSampler &lights = m_world.lights();
    PathResult result;
    Vec3 beta(1.f);
    Ray ray = cameraRay;
    bool lastDelta = true;  // camera rays and delta bounces see emitters unweighted
    float lastPdf = 0;
    int depth = 0;
    int passThrough = 0;
    float travelled = 0;  // along the segment, before the surfaces passed through
    bool primary = true;
    ++count.camera;

    for (;;) {
        const Hit hit = accel.intersect(ray, primary && passThrough == 0);
        if (!hit.valid()) {
            const EnvironmentMap &env = m_world.environment();
            if (env.emits()) {
                float envPdf = 0;
                const Vec3 le = env.radiance(ray.direction, lastDelta ? nullptr : &envPdf);
                const float w = lastDelta ? 1.f : powerHeuristic(lastPdf, lights.environmentSelection() * envPdf);
                result.radiance += beta * le * w;
            }
            break;
        }
        const ShadingParams &mat = m_world.material(hit.instance);
        const SurfacePoint sp = m_world.surface(hit);
        if (mat.opacity < 1.f && rng.uniform() >= mat.opacity) {
            if (++passThrough > kMaxPassThrough)
                break;
            travelled += hit.t;
            ray.origin = offsetRayOrigin(sp.p, sideOf(sp.ng, ray.direction));
            ray.tnear = 0;
            ray.tfar = kInfinity;
            ++count.bounce;
            continue;
        }
        const float distance = travelled + hit.t;
        passThrough = 0;
        travelled = 0;
        if (primary)
            result.alpha = 1.f;
        primary = false;

        if (mat.emissive) {
            const float w =
                lastDelta ? 1.f : powerHeuristic(lastPdf, lights.trianglePdf(hit.instance, hit.prim, ray, distance));
            result.radiance += beta * mat.emission * w;
        }
        if (depth >= m_settings.maxDepth)
            break;

        const Bsdf bsdf(mat, sp.ns, sp.ng, -ray.direction);
        if (!bsdf.scatters())
            break;
        if (bsdf.hasSmoothLobes() && !lights.empty())
            result.radiance += beta * directLight(sp, bsdf, rng, count);

        BsdfSample bs;
        const float lobe = rng.uniform();
        if (!bsdf.sample(lobe, next2(rng), bs))
            break;
        beta *= bs.weight;
        if (!isFinite(beta) || isBlack(beta))
            break;
        lastDelta = bs.delta;
        lastPdf = bs.pdf;
        ++depth;
        if (depth >= m_settings.rouletteDepth) {
            const float survive = std::min(kMaxRouletteSurvival, maxComponent(beta));
            if (rng.uniform() >= survive)
                break;
            beta *= 1.f / survive;
        }
        ray.origin = offsetRayOrigin(sp.p, sideOf(bsdf.facingNormal(), bs.wi));
        ray.direction = bs.wi;
        ray.tnear = 0;
        ray.tfar = kInfinity;
        ++count.bounce;
    }
    if (!isFinite(result.radiance))
        result.radiance = Vec3(0.f);
    return result;
}

Vec3 PathIntegrator::directLight(const SurfacePoint &sp, const Bsdf &bsdf, Rng &rng, RayCount &count) const
{
    LightSample ls;
    const float choice = rng.uniform();
    if (!m_world.lights().sample(sp.p, choice, next2(rng), ls))
        return Vec3(0.f);
    float bsdfPdf;
    const Vec3 f = bsdf.eval(ls.wi, &bsdfPdf);
    if (isBlack(f))
        return Vec3(0.f);
    Ray shadow;
    shadow.origin = offsetRayOrigin(sp.p, sideOf(bsdf.facingNormal(), ls.wi));
    shadow.direction = ls.wi;
    shadow.tfar = ls.distance < kInfinity ? ls.distance * (1.f - kShadowShorten) : kInfinity;
    const Vec3 tr = transmittance(shadow, count);
    if (isBlack(tr))
        return Vec3(0.f);
    const float w = ls.delta ? 1.f : powerHeuristic(ls.pdf, bsdfPdf);
    return f * ls.radiance * tr * (w / ls.pdf);
}

Vec3 PathIntegrator::transmittance(Ray ray, RayCount &count) const
{
    const Accel &accel = m_world.accel();
    ++count.shadow;
    if (!m_world.hasCutouts())
        return accel.occluded(ray) ? Vec3(0.f) : Vec3(1.f);
    // Cut-away surfaces let through what they do not cover; anything else
    // (glass included) blocks.
    float through = 1.f;
    for (int i = 0; i < kMaxPassThrough; ++i) {
        const Hit hit = accel.intersect(ray);
        if (!hit.valid())
            return Vec3(through);
        const float opacity = m_world.material(hit.instance).opacity;
        if (opacity >= 1.f)
            return Vec3(0.f);
        through *= 1.f - opacity;
        const SurfacePoint sp = m_world.surface(hit);
        ray.origin = offsetRayOrigin(sp.p, sideOf(sp.ng, ray.direction));
        if (ray.tfar < kInfinity)
            ray.tfar = std::max(0.f, ray.tfar - hit.t);
        ++count.shadow;
    }
    return Vec3(0.f);
}

}  // namespace vyr::pt
