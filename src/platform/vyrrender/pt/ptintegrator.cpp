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
    PathState path = start(cameraRay, count);
    for (Hit hit = accel.intersect(cameraRay, true); step(path, hit, rng, count); hit = accel.intersect(path.ray)) {
    }
    return path.result;
}

PathState PathIntegrator::start(const Ray &cameraRay, RayCount &count) const
{
    ++count.camera;
    PathState path;
    path.ray = cameraRay;
    return path;
}

bool PathIntegrator::step(PathState &path, const Hit &hit, Rng &rng, RayCount &count) const
{
    if (!follow(path, hit, rng, count)) {
        if (!isFinite(path.result.radiance))
            path.result.radiance = Vec3(0.f);
        return false;
    }
    return true;
}

bool PathIntegrator::follow(PathState &path, const Hit &hit, Rng &rng, RayCount &count) const
{
    const LightSampler &lights = m_world.lights();
    Ray &ray = path.ray;
    PathResult &result = path.result;
    if (!hit.valid()) {
        const EnvironmentMap &env = m_world.environment();
        if (env.emits()) {
            float envPdf = 0;
            const Vec3 le = env.radiance(ray.direction, path.lastDelta ? nullptr : &envPdf);
            const float w =
                path.lastDelta ? 1.f : powerHeuristic(path.lastPdf, lights.environmentSelection() * envPdf);
            result.radiance += path.beta * le * w;
        }
        return false;
    }
    const ShadingParams &mat = m_world.material(hit.instance);
    const SurfacePoint sp = m_world.surface(hit);
    if (mat.opacity < 1.f && rng.uniform() >= mat.opacity) {
        if (++path.passThrough > kMaxPassThrough)
            return false;
        path.travelled += hit.t;
        ray.origin = offsetRayOrigin(sp.p, sideOf(sp.ng, ray.direction));
        ray.tnear = 0;
        ray.tfar = kInfinity;
        ++count.bounce;
        return true;
    }
    const float distance = path.travelled + hit.t;
    path.passThrough = 0;
    path.travelled = 0;
    result.alpha = 1.f;

    if (mat.emissive) {
        const float w = path.lastDelta ? 1.f
                                       : powerHeuristic(path.lastPdf,
                                                        lights.trianglePdf(hit.instance, hit.prim, ray, distance));
        result.radiance += path.beta * mat.emission * w;
    }
    if (path.depth >= m_settings.maxDepth)
        return false;

    const Bsdf bsdf(mat, sp.ns, sp.ng, -ray.direction);
    if (!bsdf.scatters())
        return false;
    if (bsdf.hasSmoothLobes() && !lights.empty())
        result.radiance += path.beta * directLight(sp, bsdf, rng, count);

    BsdfSample bs;
    const float lobe = rng.uniform();
    if (!bsdf.sample(lobe, next2(rng), bs))
        return false;
    path.beta *= bs.weight;
    if (!isFinite(path.beta) || isBlack(path.beta))
        return false;
    path.lastDelta = bs.delta;
    path.lastPdf = bs.pdf;
    ++path.depth;
    if (path.depth >= m_settings.rouletteDepth) {
        const float survive = std::min(kMaxRouletteSurvival, maxComponent(path.beta));
        if (rng.uniform() >= survive)
            return false;
        path.beta *= 1.f / survive;
    }
    ray.origin = offsetRayOrigin(sp.p, sideOf(bsdf.facingNormal(), bs.wi));
    ray.direction = bs.wi;
    ray.tnear = 0;
    ray.tfar = kInfinity;
    ++count.bounce;
    return true;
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
