#include "vyrrender/pt/shading/ptintegrator.h"

#include <cmath>
#include <cstddef>
#include <new>
#include <optional>
#include <type_traits>

#include <emmintrin.h>
#include <xmmintrin.h>

#include "vyrrender/pt/shading/ptdiffuse.h"

namespace vyr::pt {

namespace {

static_assert(std::is_trivially_destructible_v<ShadingParams>, "the texel's record is never destroyed");

// The map seen by a ray that left a surface: where light sampling there
// could have drawn the map's hot part (`selection` > 0), that part is
// weighed against it.
inline Vec3 mapSeen(const Vec3 &le, const Vec3 &hot, float hotPdf, float lastPdf, float selection)
{
    return selection > 0 ? le - hot + hot * powerHeuristic(lastPdf, selection * hotPdf) : le;
}

// Surfaces a ray may pass through where they are cut away, per path segment.
constexpr int kMaxPassThrough = 32;
// Russian roulette keeps a path with its throughput as the probability, but
// never below this: killing dim paths early trades a little time for much
// noise.
constexpr float kMinRouletteSurvival = 0.75f;
// Shadow rays towards a point stop this much short of it (relative).
constexpr float kShadowShorten = 1e-3f;
// Reflectance of the ground seen straight down.
constexpr float kGroundF0 = 0.04f;

Vec3 sideOf(const Vec3 &n, const Vec3 &dir) { return dot(dir, n) >= 0 ? n : -n; }

// How far a shadow ray towards the sampled light goes.
float shadowReach(const LightSample &ls)
{
    return ls.distance < kInfinity ? ls.distance * (1.f - kShadowShorten) : kInfinity;
}

// From p, just off the surface of normal n, towards the sampled light.
Ray shadowRay(const Vec3 &p, const Vec3 &n, const LightSample &ls)
{
    Ray shadow;
    shadow.origin = offsetRayOrigin(p, sideOf(n, ls.wi));
    shadow.direction = ls.wi;
    shadow.tfar = shadowReach(ls);
    return shadow;
}

// What sampleLight() weighs a light sample by: all of the Bsdf's lobes or,
// for a light that reflections do not show, its diffuse one; with glossy,
// also the glossy lobes' own light sample's density.
auto bsdfEval(const Bsdf &bsdf, bool glossy = false)
{
    return [&bsdf, glossy](const Vec3 &wi, float &pdf, float &glossyPdf, bool all) {
        if (!all)
            return bsdf.evalDiffuse(wi);
        return glossy ? bsdf.eval(wi, pdf, glossyPdf) : bsdf.eval(wi, &pdf);
    };
}

// The power heuristic of three ways to one direction.
inline float powerHeuristic3(float pdfA, float pdfB, float pdfC)
{
    const float a = pdfA * pdfA, sum = a + pdfB * pdfB + pdfC * pdfC;
    return sum > 0 ? a / sum : 0.f;
}

}  // namespace

PathResult PathIntegrator::trace(const Ray &cameraRay, PathSampler &sampler, RayCount &count) const
{
    const Accel &accel = m_world.accel();
    PathState path = start(cameraRay, count);
    for (Hit hit = accel.intersect(cameraRay, true); step(path, hit, sampler, count);
         hit = accel.intersect(path.ray)) {
    }
    return path.result;
}

bool PathIntegrator::step(PathState &path, const Hit &hit, PathSampler &sampler, RayCount &count) const
{
    if (!follow(path, hit, sampler, count)) {
        if (!isFinite(path.result.radiance))
            path.result.radiance = Vec3(0.f);
        return false;
    }
    return true;
}

bool PathIntegrator::follow(PathState &path, const Hit &hit, PathSampler &sampler, RayCount &count) const
{
    const LightSampler &lights = m_world.lights();
    Ray &ray = path.ray;
    PathResult &result = path.result;
    if (path.depth == 0) {
        // The camera sees the backdrop, not the environment as it lights.
        GroundHit ground;
        if (m_world.ground().enabled() && m_world.ground().meets(ray, hit.valid() ? hit.t : kInfinity, ground))
            return groundSeen(path, ground, sampler, count);
        if (!hit.valid()) {
            result.radiance += path.beta * backdrop(ray);
            return false;
        }
    }
    if (!hit.valid()) {
        const EnvironmentMap &env = m_world.environment();
        if (env.emits()) {
            // Light sampling at the last surface took the map's hot part only.
            const float selection = path.lastDelta ? 0.f : lights.environmentSelection();
            if (selection > 0) {
                Vec3 hot;
                float hotPdf;
                const Vec3 le = env.radiance(ray.direction, hot, hotPdf);
                result.radiance += path.beta * mapSeen(le, hot, hotPdf, path.lastPdf, selection);
            } else {
                result.radiance += path.beta * env.radiance(ray.direction);
            }
        }
        return false;
    }
    SurfacePoint sp = m_world.surface(hit);
    // Untextured hits pay for one flag: the record for the texel is built
    // only when there is one (constructing even an empty optional of it
    // cost more).
    alignas(ShadingParams) unsigned char texturedBytes[sizeof(ShadingParams)];
    const ShadingParams *params = &m_world.material(hit.instance);
    if (m_world.textured(hit.instance)) {
        const float footprint = m_spread * (path.distance + path.travelled + hit.t);
        params = new (texturedBytes) ShadingParams(m_world.texturedMaterial(
            hit, ray.direction, footprint, m_settings.camera,
            path.depth == 0 ? RayKind::Camera : RayKind::Bounce, sp));
    }
    alignas(ShadingParams) unsigned char flakedBytes[sizeof(ShadingParams)];
    if (hasFlakes(*params))
        params = new (flakedBytes) ShadingParams(flaked(*params, m_world.objectPoint(hit), sp.ns));
    const ShadingParams &mat = *params;
    if (mat.shadowCatcher)
        return caught(path, hit, sp, mat, sampler, count);
    sampler.startBounce(path.depth);
    if (path.passThrough > 0)
        sampler.setDimension(dim::kPassThrough + uint32_t(path.depth * kMaxPassThrough + path.passThrough));
    const bool hidden = !m_world.sees(hit.instance, path.depth == 0 ? RayKind::Camera : RayKind::Bounce);
    if (hidden || (mat.opacity < 1.f && sampler.get1D() >= mat.opacity)) {
        if (++path.passThrough > kMaxPassThrough)
            return false;
        path.lensPdf = 0.f;
        path.travelled += hit.t;
        ray.origin = offsetRayOrigin(sp.p, sideOf(sp.ng, ray.direction));
        ray.tnear = 0;
        ray.tfar = kInfinity;
        ++count.bounce;
        return true;
    }
    const float distance = path.travelled + hit.t;
    if (path.inMedium) {
        const Vec3 &a = path.absorption;
        path.beta *= Vec3(std::exp(-a.x * distance), std::exp(-a.y * distance), std::exp(-a.z * distance));
    }
    sampler.setDimension(dim::kFirstBounce + uint32_t(path.depth) * dim::kPerBounce + dim::kLightChoice);
    path.passThrough = 0;
    path.travelled = 0;
    path.distance += distance;
    result.alpha = 1.f;

    if (mat.emissive && m_world.emitsFrom(hit.instance, dot(sp.ng, ray.direction) < 0)) {
        float w = 1.f;
        if (!path.lastDelta) {
            const float lightPdf = lights.trianglePdf(hit.instance, hit.prim, ray, distance);
            w = path.lastGlossyPdf > 0
                    ? powerHeuristic3(path.lastPdf, lightPdf,
                                      lights.groupSelection(hit.instance, hit.prim) * path.lastGlossyPdf)
                    : powerHeuristic(path.lastPdf, lightPdf);
        } else if (path.lensPdf > 0 && lensEmitter(hit)) {
            w = powerHeuristic(path.lensBsdfPdf, path.lensPdf);
        }
        result.radiance += path.beta * mat.emission * w;
    }
    if (path.depth >= m_settings.maxDepth)
        return false;

    Vec3 tangent;
    if (anisotropic(mat))
        tangent = m_world.tangent(hit);
    // A dispersive glass refracts the path's band by its index there; the
    // first such glass chooses the band.
    alignas(ShadingParams) unsigned char dispersedBytes[sizeof(ShadingParams)];
    if (mat.abbe > 0) {
        if (path.wavelength < 0) {
            sampler.setDimension(dim::kWavelength + uint32_t(path.depth));
            Vec3 weight;
            path.wavelength = mat.wavelengths->pick(sampler.get1D(), weight);
            path.beta *= weight;
        }
        ShadingParams *own = new (dispersedBytes) ShadingParams(*params);
        own->ior = std::clamp(cauchyIndex(mat.ior, mat.abbe, mat.wavelengths->nm[size_t(path.wavelength)]), 1.0001f,
                              4.f);
        params = own;
    }
    const Bsdf bsdf(*params, sp.ns, sp.ng, -ray.direction, anisotropic(mat) ? &tangent : nullptr);
    if (!bsdf.scatters())
        return false;
    // Where the light is all below the surface (most of a conductor under
    // a sun) the call would draw nothing.
    const bool lit =
        bsdf.hasSmoothLobes() && lights.hasSurfaceLights() && lights.surfaceLightAbove(bsdf.facingNormal());
    const bool glossy = lit && glossyLight(bsdf);
    if (lit)
        result.radiance += path.beta * directLight(sp.p, bsdf, glossy, path.depth, sampler, count);
    const float lensOdds = this->lensOdds(bsdf, path);
    if (lensOdds > 0) {
        sampler.setDimension(dim::kLensLight + uint32_t(path.depth) * dim::kLensDraws);
        if (sampler.get1D() < lensOdds)
            result.radiance += path.beta * lensLight(sp.p, bsdf, path.depth, lensOdds, sampler, count);
    }

    BsdfSample bs;
    const uint32_t bounceDim = dim::kFirstBounce + uint32_t(path.depth) * dim::kPerBounce;
    float lobe = 0.f;
    if (bsdf.choosesLobe()) {
        sampler.setDimension(bounceDim + dim::kLobe);
        lobe = sampler.get1D();
    } else {
        sampler.setDimension(bounceDim + dim::kBsdf);
    }
    // Glass chooses by its Fresnel term alone and reads no direction draw.
    const Sample2 s = bsdf.readsDirection() ? sampler.get2D() : Sample2{0.f, 0.f};
    if (!bsdf.sample(lobe, s, bs))
        return false;
    path.beta *= bs.weight;
    if (!isFinite(path.beta) || isBlack(path.beta))
        return false;
    path.lastDelta = bs.delta;
    path.lastPdf = bs.pdf;
    path.lastGlossyPdf = glossy && !bs.delta ? bs.glossyPdf : 0.f;
    if (!bs.delta) {
        path.lensPdf = lensOdds > 0 ? lensOdds * m_world.lenses().pdf(sp.p, bs.wi) : 0.f;
        path.lensBsdfPdf = bs.pdf;
    } else if (m_world.plainKindOfHit(hit) != World::kPlainGlass) {
        path.lensPdf = 0.f;
    }
    if (bs.transmitted) {
        // Into an absorbing glass, or out of it (nested media are not kept).
        const Vec3 &a = mat.absorption;
        path.inMedium = bsdf.entering() && (a.x > 0 || a.y > 0 || a.z > 0);
        path.absorption = path.inMedium ? mat.absorption : Vec3(0.f);
    }
    ++path.depth;
    // Not after a mirror or glass: its light (a caustic) comes by no other
    // path, and a killed one would come back as a firefly the brighter.
    if (path.depth >= m_settings.rouletteDepth && !bs.delta) {
        const float survive = std::max(kMinRouletteSurvival, maxComponent(path.beta));
        if (survive < 1.f) {
            sampler.setDimension(bounceDim + dim::kRoulette);
            if (sampler.get1D() >= survive)
                return false;
            path.beta *= 1.f / survive;
        }
    }
    ray.origin = offsetRayOrigin(sp.p, sideOf(bsdf.facingNormal(), bs.wi));
    ray.direction = bs.wi;
    ray.tnear = 0;
    ray.tfar = kInfinity;
    ++count.bounce;
    return true;
}

namespace {

// The vertex layout the lanes read: p, then n, as floats.
static_assert(offsetof(Vertex, p) == 0 && offsetof(Vertex, n) == 12);

// What a batch and the map's misses read of their paths, hits and
// instances, four floats of each record in one load: a path's direction
// (then tnear), throughput (then depth) and last density (after its
// pass-through count, then whether it was a delta bounce), a hit's
// barycentrics (after its instance and triangle), an instance's albedo and
// weight, then its shape and specular tint.
static_assert(offsetof(PathState, ray) == 0 && offsetof(Ray, direction) == 12 && offsetof(Ray, tnear) == 24);
static_assert(offsetof(PathState, beta) == 32 && offsetof(PathState, depth) == 44);
static_assert(offsetof(PathState, lastPdf) == offsetof(PathState, passThrough) + 4 &&
              offsetof(PathState, lastDelta) == offsetof(PathState, passThrough) + 8 &&
              offsetof(PathState, wavelength) == offsetof(PathState, passThrough) + 12 && sizeof(bool) == 1);
static_assert(offsetof(Hit, instance) == 4 && offsetof(Hit, u) == 12 && offsetof(Hit, v) == 16);
using InstanceShading = World::InstanceShading;
static_assert(offsetof(InstanceShading, weight) == offsetof(InstanceShading, albedo) + 12 &&
              offsetof(InstanceShading, shape) == offsetof(InstanceShading, albedo) + 16 &&
              offsetof(InstanceShading, specular) == offsetof(InstanceShading, albedo) + 20);

// The four floats `offset` bytes into each of four records, float c of
// them all in out[c], record k's in lane k.
inline void gather4(const void *const *records, size_t offset, __m128 out[4])
{
    auto row = [&](int k) {
        return _mm_loadu_ps(reinterpret_cast<const float *>(static_cast<const char *>(records[k]) + offset));
    };
    out[0] = row(0);
    out[1] = row(1);
    out[2] = row(2);
    out[3] = row(3);
    _MM_TRANSPOSE4_PS(out[0], out[1], out[2], out[3]);
}
// The transform's twelve floats run on into the normal matrix's nine.
static_assert(offsetof(InstanceData, normalMatrix) == offsetof(InstanceData, transform) + 12 * sizeof(float));

}  // namespace

int PathIntegrator::batchLanes()
{
    return diffuse::lanes();
}

void PathIntegrator::stepBatch(World::PlainKind kind, PathState *paths, const Hit *hits, const PathSampler *samplers,
                               const int *index, int n, RayCount &count, Batched *out, int width) const
{
    static_assert(int(World::kPlainDiffuse) == diffuse::kDiffuse &&
                  int(World::kPlainConductor) == diffuse::kConductor && int(World::kPlainGlass) == diffuse::kGlass &&
                  int(World::kPlainLayered) == diffuse::kLayered);
    const bool glass = kind == World::kPlainGlass, layered = kind == World::kPlainLayered;
    // Lanes past n repeat the last path; their results are dropped.
    int at[diffuse::kMaxLanes];
    const void *lanePath[diffuse::kMaxLanes], *laneHit[diffuse::kMaxLanes], *laneShading[diffuse::kMaxLanes];
    diffuse::Lanes in;
    unsigned textured = 0;
    for (int k = 0; k < width; ++k) {
        at[k] = index[k < n ? k : n - 1];
        const Hit &hit = hits[at[k]];
        const World::InstanceShading &inst = m_world.shading(hit.instance);
        lanePath[k] = &paths[at[k]];
        laneHit[k] = &hit;
        laneShading[k] = &inst;
        const uint32_t *tri = inst.indices + size_t(hit.prim) * 3;
        for (int c = 0; c < 3; ++c)
            in.vertex[c][k] = &inst.vertices[tri[c]].p.x;
        in.transform[k] = inst.transform;
        in.smoothNormals[k] = inst.smoothNormals ? ~0u : 0u;
        if (m_texturedLanes && m_world.textured(hit.instance))
            textured |= 1u << k;
        in.key[k] = samplers[at[k]].key();
        in.reversedIndex[k] = samplers[at[k]].reversedIndex();
    }
    for (int g = 0; g < width; g += 4) {
        __m128 x[4];
        gather4(lanePath + g, offsetof(PathState, ray) + offsetof(Ray, direction), x);
        for (int c = 0; c < 3; ++c)
            _mm_store_ps(in.direction[c] + g, x[c]);
        gather4(lanePath + g, offsetof(PathState, beta), x);
        for (int c = 0; c < 3; ++c)
            _mm_store_ps(in.beta[c] + g, x[c]);
        _mm_store_ps(reinterpret_cast<float *>(in.depth + g), x[3]);
        gather4(laneHit + g, offsetof(Hit, instance), x);
        _mm_store_ps(in.u + g, x[2]);
        _mm_store_ps(in.v + g, x[3]);
        gather4(laneShading + g, offsetof(InstanceShading, albedo), x);
        for (int c = 0; c < 3; ++c)
            _mm_store_ps(in.albedo[c] + g, x[c]);
        _mm_store_ps(in.weight + g, x[3]);
        gather4(laneShading + g, offsetof(InstanceShading, shape), x);
        _mm_store_ps(in.shape + g, x[0]);
        if (layered)
            for (int c = 0; c < 3; ++c)
                _mm_store_ps(in.specular[c] + g, x[c + 1]);
    }
    in.rouletteDepth = m_settings.rouletteDepth;
    in.lightSamples = m_surfaceLights && !glass;
    // A sole directional light leaves no choice to draw either.
    in.lightChoice = m_surfaceLights && !m_sunLanes && !m_directionalLanes;
    in.minSurvival = kMinRouletteSurvival;
    in.surface = diffuse::Surface(kind);
    if (textured)
        texturedLanes(paths, hits, at, n, width, textured, in);
    diffuse::Result r;
    diffuse::laneBuild(width).shade(in, r);

    // A path that came by glass or a mirror draws light through the lenses
    // at every hit (lensOdds()), which the lanes do not: step() takes it.
    if ((m_throughLenses >> kind) & 1u)
        for (int k = 0; k < n; ++k)
            r.unbatched |= unsigned(cameByDelta(paths[at[k]])) << k;
    // Glass alone has no lobe that light sampling could weigh.
    if (m_surfaceLights && !glass)
        batchLight(paths, hits, at, n, width, in, r, count);
    // A batched path passed through nothing on this segment: it has
    // nothing to reset.
    for (int k = 0; k < n; ++k) {
        if ((r.unbatched >> k) & 1) {
            out[k] = Batched::Unbatched;
            continue;
        }
        PathState &path = paths[at[k]];
        if (m_textures)
            path.distance += hits[at[k]].t;
        path.result.alpha = 1.f;
        if (!((r.alive >> k) & 1)) {
            if (!isFinite(path.result.radiance))
                path.result.radiance = Vec3(0.f);
            out[k] = Batched::Ended;
            continue;
        }
        path.beta = {r.beta[0][k], r.beta[1][k], r.beta[2][k]};
        path.lastDelta = glass;
        path.lastPdf = r.pdf[k];
        path.lastGlossyPdf = 0.f;
        // Plain glass passes the last surface's lens density on; the lanes'
        // own surfaces draw no light through glass.
        if (!glass)
            path.lensPdf = 0.f;
        ++path.depth;
        path.ray.origin = {r.origin[0][k], r.origin[1][k], r.origin[2][k]};
        path.ray.direction = {r.direction[0][k], r.direction[1][k], r.direction[2][k]};
        path.ray.tnear = 0;
        path.ray.tfar = kInfinity;
        ++count.bounce;
        out[k] = Batched::Continues;
    }
}

// Apart from stepBatch(), so that untextured batches build nothing of it.
[[gnu::noinline]] void PathIntegrator::texturedLanes(const PathState *paths, const Hit *hits, const int *at, int n,
                                                     int width, unsigned textured, diffuse::Lanes &in) const
{
    // The hits' geometry side by side, then each one's program; the lanes
    // bend the normals.
    diffuse::TexelFrame f;
    diffuse::laneBuild(width).texelFrame(in, f);
    // The lanes run the program too where it is of their kind, for the
    // lanes of the first one's program (most batches hold one).
    const diffuse::TexelProgram *program = nullptr;
    diffuse::TexelRun run;
    for (int k = 0; k < n; ++k) {
        const Hit &hit = hits[at[k]];
        const diffuse::TexelProgram *own = (textured >> k) & 1 ? m_world.lanesProgram(hit.instance) : nullptr;
        if (own && !program)
            program = own;
        const bool runs = own && own == program && m_world.shading(hit.instance).hasUvs;
        run.lanes |= unsigned(runs) << k;
        run.footprint[k] = runs ? m_spread * (paths[at[k]].distance + hit.t) : 0.f;
    }
    for (int k = n; k < width; ++k)
        run.footprint[k] = 0.f;
    if (run.lanes) {
        diffuse::laneBuild(width).texels(*program, f, run);
    }
    const unsigned ran = run.lanes & ~run.fallback;
    in.anyBent = false;
    for (int k = 0; k < width; ++k) {
        in.bent[k] = in.bends[k] = 0;
        if (!((textured >> k) & 1))
            continue;
        // Lanes past n repeat the last path: its results serve.
        if (k >= n) {
            const int last = n - 1;
            in.bent[k] = in.bent[last];
            in.bends[k] = in.bends[last];
            in.slope[0][k] = in.slope[0][last];
            in.slope[1][k] = in.slope[1][last];
            for (int c = 0; c < 3; ++c) {
                in.albedo[c][k] = in.albedo[c][last];
                in.base[c][k] = in.base[c][last];
                in.dpdu[c][k] = in.dpdu[c][last];
                in.dpdv[c][k] = in.dpdv[c][last];
            }
            continue;
        }
        const Hit &hit = hits[at[k]];
        const PathState &path = paths[at[k]];
        if ((ran >> k) & 1) {
            // What evaluateTextures() would give, from the lanes' run.
            const float dhdu = run.slope[0][k] * program->bumpScale, dhdv = run.slope[1][k] * program->bumpScale;
            const bool bends = program->bumps && std::isfinite(dhdu) && std::isfinite(dhdv);
            in.bent[k] = program->bumps ? ~0u : 0u;
            in.anyBent |= program->bumps;
            in.bends[k] = bends ? ~0u : 0u;
            in.slope[0][k] = dhdu;
            in.slope[1][k] = dhdv;
            Vec3 dpdu(f.dpdu[0][k], f.dpdu[1][k], f.dpdu[2][k]), dpdv(f.dpdv[0][k], f.dpdv[1][k], f.dpdv[2][k]);
            if (!((f.spanned >> k) & 1)) {
                const Onb frame(Vec3(f.face[0][k], f.face[1][k], f.face[2][k]));
                dpdu = frame.t;
                dpdv = frame.b;
            }
            for (int c = 0; c < 3; ++c) {
                in.base[c][k] = f.n[c][k];
                in.dpdu[c][k] = dpdu[c];
                in.dpdv[c][k] = dpdv[c];
            }
            vyrColor colour = m_world.constantColour(hit.instance);
            const float r = run.colour[0][k], gr = run.colour[1][k], b = run.colour[2][k];
            if (program->colours && std::isfinite(r) && std::isfinite(gr) && std::isfinite(b))
                colour = vyrColor(r, gr, b);
            const Vec3 albedo = diffuseAlbedo(colour, m_world.shading(hit.instance).diffuseShare);
            for (int c = 0; c < 3; ++c)
                in.albedo[c][k] = albedo[c];
            continue;
        }
        World::TexelGeometry g;
        g.u = f.u[k];
        g.v = f.v[k];
        g.p = Vec3(f.p[0][k], f.p[1][k], f.p[2][k]);
        g.n = Vec3(f.n[0][k], f.n[1][k], f.n[2][k]);
        g.face = Vec3(f.face[0][k], f.face[1][k], f.face[2][k]);
        g.dpdu = Vec3(f.dpdu[0][k], f.dpdu[1][k], f.dpdu[2][k]);
        g.dpdv = Vec3(f.dpdv[0][k], f.dpdv[1][k], f.dpdv[2][k]);
        g.uvPerUnit = f.uvPerUnit[k];
        g.back = (f.back >> k) & 1;
        g.spanned = (f.spanned >> k) & 1;
        World::TexturedHit t;
        float slope[2];
        const bool bends =
            m_world.evaluateTextures(hit, path.ray.direction, m_spread * (path.distance + hit.t), m_settings.camera,
                                     path.depth == 0 ? RayKind::Camera : RayKind::Bounce, g, t, slope);
        if (t.bent) {
            in.anyBent = true;
            in.bent[k] = ~0u;
            for (int c = 0; c < 3; ++c)
                in.base[c][k] = t.normal[c];
        }
        if (bends) {
            in.bends[k] = ~0u;
            in.slope[0][k] = slope[0];
            in.slope[1][k] = slope[1];
            for (int c = 0; c < 3; ++c) {
                in.dpdu[c][k] = g.dpdu[c];
                in.dpdv[c][k] = g.dpdv[c];
            }
        }
        // The lanes take only diffuse surfaces whose colour alone is textured.
        const Vec3 albedo = diffuseAlbedo(t.inputs.baseColor, m_world.shading(hit.instance).diffuseShare);
        for (int c = 0; c < 3; ++c)
            in.albedo[c][k] = albedo[c];
    }
}

template <class Draw, class Eval>
Vec3 PathIntegrator::sampleLight(const Vec3 &p, const Vec3 &facing, const Draw &draw, const Eval &eval,
                                 RayCount &count) const
{
    // A Bsdf gives nothing for light from below its facing normal.
    LightSample ls;
    if (!m_world.lights().surfaceLightAbove(facing) || !draw(ls))
        return Vec3(0.f);
    // A light that reflections do not show lights the diffuse lobe alone,
    // and only by this sample.
    float bsdfPdf = 0.f, glossyPdf = 0.f;
    const Vec3 f = eval(ls.wi, bsdfPdf, glossyPdf, !ls.unmet);
    if (isBlack(f))
        return Vec3(0.f);
    const Vec3 tr = transmittance(shadowRay(p, facing, ls), count, ls.carrier);
    if (isBlack(tr))
        return Vec3(0.f);
    const float glossy = ls.group * glossyPdf;
    const float w = ls.delta || ls.unmet ? 1.f
                    : glossy > 0         ? powerHeuristic3(ls.pdf, bsdfPdf, glossy)
                                         : powerHeuristic(ls.pdf, bsdfPdf);
    return f * ls.radiance * tr * (w / ls.pdf);
}

// As follow() samples the light: the Bsdf made of the lanes' normals has
// the frame that the hit's own would have.
// Inlined into its one caller, on the way of every batched light sample.
[[gnu::always_inline]] inline Vec3 PathIntegrator::laneLight(const PathState &path, const Hit &hit,
                                                             const diffuse::Result &r, const LightSample *drawn,
                                                             bool drawnOk, bool lambert, const Vec3 &albedo, int k,
                                                             RayCount &count) const
{
    const LightSampler &lights = m_world.lights();
    const Vec3 ng(r.facing[0][k], r.facing[1][k], r.facing[2][k]);
    // Most of a conductor under a sun: no Bsdf, as sampleLight() would draw
    // nothing (a diffuse lane's light is mostly above, and its lobe cheap).
    if (!lambert && !lights.surfaceLightAbove(ng))
        return Vec3(0.f);
    const Vec3 p(r.point[0][k], r.point[1][k], r.point[2][k]);
    const Vec3 ns(r.normal[0][k], r.normal[1][k], r.normal[2][k]);
    const Vec3 wo = -path.ray.direction;
    // A textured lane's own diffuse albedo in place of the material's.
    alignas(ShadingParams) unsigned char texturedBytes[sizeof(ShadingParams)];
    const ShadingParams *params = &m_world.material(hit.instance);
    if (m_texturedLanes && m_world.textured(hit.instance)) {
        ShadingParams *own = new (texturedBytes) ShadingParams(*params);
        own->diffuse = albedo;
        params = own;
    }
    const ShadingParams &mat = *params;
    auto draw = [&](LightSample &ls) {
        // The lanes drew the choice among the lights wherever the lights
        // leave one to make.
        if (!drawn)
            return lights.sampleSurface(p, r.lightChoice[k], {r.light[0][k], r.light[1][k]}, ls);
        ls = *drawn;
        return drawnOk;
    };
    if (lambert) {
        // Where the Bsdf would keep this normal (the lanes checked, but
        // with their own numbers), its diffuse lobe alone does, without the
        // frame.
        const Vec3 n = dot(ns, ng) < 0 ? -ns : ns;
        if (dot(reflect(wo, n), ng) >= std::min(0.9f * dot(ng, wo), 0.01f)) {
            const DiffuseLobe lobe{mat.diffuse, dot(n, wo) <= 1e-4f ? ng : n, ng};
            return sampleLight(
                p, ng, draw, [&](const Vec3 &wi, float &pdf, float &, bool) { return lobe.eval(wi, pdf); }, count);
        }
    }
    if (m_world.plainKindOfHit(hit) == World::kPlainLayered) {
        // The lanes made the Bsdf's view of wo: the Bsdf itself is built
        // only for a direction whose mirror image may add, or for a light
        // that reflections do not show.
        Onb frame;
        frame.t = Vec3(r.tangent[0][k], r.tangent[1][k], r.tangent[2][k]);
        frame.b = Vec3(r.bitangent[0][k], r.bitangent[1][k], r.bitangent[2][k]);
        frame.n = ns;
        const LayeredLobes lobes{mat,          frame,           ng,           Vec3(r.wo[0][k], r.wo[1][k], r.wo[2][k]),
                                 r.diffuseScale[k], r.diffuseOdds[k], r.lambdaO[k], r.pdfScale[k]};
        std::optional<Bsdf> own;
        auto eval = [&](const Vec3 &wi, float &pdf, float &glossyPdf, bool all) {
            if (all) {
                bool folds;
                const Vec3 f = lobes.eval(wi, pdf, folds);
                if (!folds)
                    return f;
            }
            if (!own)
                own.emplace(mat, ns, ng, wo);
            return bsdfEval(*own)(wi, pdf, glossyPdf, all);
        };
        return sampleLight(p, ng, draw, eval, count);
    }
    const Bsdf bsdf(mat, ns, ng, wo);
    return sampleLight(p, ng, draw, bsdfEval(bsdf), count);
}

// The light samples of a batch's paths, as follow() adds them: weighed in
// the lanes, the map's hot part drawn there too, any other light here lane
// by lane.
void PathIntegrator::batchLight(PathState *paths, const Hit *hits, const int *at, int n, int width,
                                const diffuse::Lanes &in, const diffuse::Result &r,
                                RayCount &count) const
{
    const LightSampler &lights = m_world.lights();
    const bool lambert = in.surface == diffuse::kDiffuse;
    const diffuse::LaneBuild &build = diffuse::laneBuild(width);
    diffuse::SunResult sun;
    // Built only where a lane needs one: most batches of a map's sun need
    // none, and clearing eight cost more than weighing them.
    static_assert(std::is_trivially_destructible_v<LightSample>);
    alignas(LightSample) unsigned char drawnBytes[sizeof(LightSample) * diffuse::kMaxLanes];
    LightSample *const drawn = reinterpret_cast<LightSample *>(drawnBytes);
    bool drawnOk[diffuse::kMaxLanes] = {};
    // Lanes whose light only their diffuse lobe sees: step()'s own weighing.
    unsigned unmet = 0;
    if (m_sunLanes) {
        build.sun(m_sky, in, r, sun);
    } else if (m_directionalLanes) {
        // The cone's angles one lane at a time, as sampleUniformCone()
        // takes them.
        alignas(64) float cosPhi[diffuse::kMaxLanes], sinPhi[diffuse::kMaxLanes];
        if (m_coneTurns && build.coneTurns) {
            // Lanes past n repeat the last path's draws.
            build.coneTurns(r.light[1], cosPhi, sinPhi);
        } else {
            for (int k = 0; k < width; ++k) {
                const float phi = 2.f * kPi * r.light[1][k < n ? k : n - 1];
                cosPhi[k] = std::cos(phi);
                sinPhi[k] = std::sin(phi);
            }
        }
        build.directional(m_directional, in, r, cosPhi, sinPhi, sun);
    } else {
        diffuse::LightDraws d;
        for (int k = 0; k < width; ++k) {
            LightSample &ls = *new (&drawn[k]) LightSample;
            if (k < n && !((r.unbatched >> k) & 1)) {
                const Vec3 p(r.point[0][k], r.point[1][k], r.point[2][k]);
                drawnOk[k] = lights.sampleSurface(p, r.lightChoice[k], {r.light[0][k], r.light[1][k]}, ls);
                unmet |= unsigned(drawnOk[k] && ls.unmet) << k;
            }
            for (int c = 0; c < 3; ++c) {
                d.direction[c][k] = ls.wi[c];
                d.radiance[c][k] = ls.radiance[c];
            }
            d.pdf[k] = ls.pdf;
            d.drawn[k] = drawnOk[k] ? ~0u : 0u;
            d.delta[k] = ls.delta ? ~0u : 0u;
        }
        build.drawnLight(in, r, d, sun);
    }
    for (int k = 0; k < n; ++k) {
        if ((r.unbatched >> k) & 1)
            continue;
        PathState &path = paths[at[k]];
        if (((sun.alone | unmet) >> k) & 1) {
            if (m_sunLanes || m_directionalLanes) {
                // As LightSampler::sampleSurface() takes the map's hot part
                // or the light.
                LightSample &ls = *new (&drawn[k]) LightSample;
                ls.carrier = m_sunLanes ? kNoCarrier : m_directionalCarrier;
                ls.wi = Vec3(sun.direction[0][k], sun.direction[1][k], sun.direction[2][k]);
                ls.radiance = Vec3(sun.radiance[0][k], sun.radiance[1][k], sun.radiance[2][k]);
                ls.pdf = sun.pdf[k];
                ls.distance = kInfinity;
                ls.delta = m_directionalLanes;
                drawnOk[k] = ls.pdf > 0 && !isBlack(ls.radiance);
            }
            path.result.radiance += path.beta * laneLight(path, hits[at[k]], r, &drawn[k], drawnOk[k], lambert,
                                                          Vec3(in.albedo[0][k], in.albedo[1][k], in.albedo[2][k]), k, count);
            continue;
        }
        // The lanes weighed the sample; the shadow ray is this path's.
        Vec3 light(0.f);
        if ((sun.cast >> k) & 1) {
            Ray shadow;
            shadow.origin = Vec3(sun.origin[0][k], sun.origin[1][k], sun.origin[2][k]);
            shadow.direction = Vec3(sun.direction[0][k], sun.direction[1][k], sun.direction[2][k]);
            uint32_t carrier = m_directionalLanes ? m_directionalCarrier : kNoCarrier;
            if (!m_sunLanes && !m_directionalLanes) {
                const LightSample &ls = drawn[k];
                shadow.tfar = shadowReach(ls);
                carrier = ls.carrier;
            }
            const Vec3 tr = transmittance(shadow, count, carrier);
            if (!isBlack(tr))
                light = Vec3(sun.contribution[0][k], sun.contribution[1][k], sun.contribution[2][k]) * tr *
                        sun.scale[k];
        }
        path.result.radiance += path.beta * light;
    }
}

void PathIntegrator::startInMap(const PathState *paths, const int *index, int n, diffuse::SkyLanes &in) const
{
    // As follow() adds it: light sampling at the last surface took the
    // map's hot part only. A camera ray has no last surface (lastDelta).
    const float selection = m_world.environment().hotEmits() ? m_world.lights().environmentSelection() : 0.f;
    const int padded = (n + diffuse::kMaxLanes - 1) / diffuse::kMaxLanes * diffuse::kMaxLanes;
    const __m128 selected = _mm_set1_ps(selection);
    for (int first = 0; first < padded; first += 4) {
        const void *lane[4];
        for (int k = 0; k < 4; ++k)
            lane[k] = &paths[index[first + k < n ? first + k : n - 1]];
        __m128 x[4];
        gather4(lane, offsetof(PathState, ray) + offsetof(Ray, direction), x);
        for (int c = 0; c < 3; ++c)
            _mm_store_ps(in.direction[c] + first, x[c]);
        gather4(lane, offsetof(PathState, beta), x);
        for (int c = 0; c < 3; ++c)
            _mm_store_ps(in.beta[c] + first, x[c]);
        gather4(lane, offsetof(PathState, passThrough), x);
        _mm_store_ps(in.lastPdf + first, x[1]);
        // lastDelta is the low byte of the third float; the bytes after
        // inMedium are padding.
        const __m128i delta = _mm_and_si128(_mm_castps_si128(x[2]), _mm_set1_epi32(0xff));
        _mm_store_ps(in.selection + first,
                     _mm_and_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(delta, _mm_setzero_si128())), selected));
    }
    diffuse::laneBuild(diffuse::lanes()).skyPlaces(m_sky, in, n);
}

Vec3 PathIntegrator::mapGain(const diffuse::SkyLanes &in, const diffuse::SkyResult &r, int k, const Ray &ray,
                             int depth, const Vec3 &beta, float lastPdf) const
{
    if (!((in.fallback[k / 32] >> (k % 32)) & 1))
        return Vec3(r.gain[0][k], r.gain[1][k], r.gain[2][k]);
    Vec3 hot(0.f);
    float hotPdf = 0.f;
    const Vec3 le = depth == 0 ? backdrop(ray) : m_world.environment().radiance(ray.direction, hot, hotPdf);
    return beta * mapSeen(le, hot, hotPdf, lastPdf, in.selection[k]);
}

void PathIntegrator::endInMap(PathState *paths, const int *index, int n, const diffuse::SkyLanes &in) const
{
    diffuse::SkyResult r;
    diffuse::laneBuild(diffuse::lanes()).sky(m_sky, in, n, r);
    for (int k = 0; k < n; ++k) {
        PathState &path = paths[index[k]];
        path.result.radiance += mapGain(in, r, k, path.ray, path.depth, path.beta, path.lastPdf);
        if (!isFinite(path.result.radiance))
            path.result.radiance = Vec3(0.f);
    }
}

void PathIntegrator::cameraMisses(const Ray *rays, int n, PathResult *out) const
{
    // Each as endInSky() or, where the backdrop is the map, startInMap()
    // and endInMap() end a camera ray's path: its throughput 1, no light
    // sample to weigh against.
    if (!(m_mapSky && m_mapBackdrop)) {
        for (int k = 0; k < n; ++k)
            out[k] = missSeen(Vec3(1.f) * backdrop(rays[k]));
        return;
    }
    for (int first = 0; first < n; first += diffuse::kMaxSky - diffuse::kMaxLanes) {
        const int m = std::min(n - first, diffuse::kMaxSky - diffuse::kMaxLanes);
        const int padded = (m + diffuse::kMaxLanes - 1) / diffuse::kMaxLanes * diffuse::kMaxLanes;
        diffuse::SkyLanes in;
        for (int k = 0; k < padded; ++k) {
            const Ray &ray = rays[first + std::min(k, m - 1)];
            for (int c = 0; c < 3; ++c) {
                in.direction[c][k] = ray.direction[c];
                in.beta[c][k] = 1.f;
            }
            in.lastPdf[k] = 0.f;
            in.selection[k] = 0.f;
        }
        const diffuse::LaneBuild &build = diffuse::laneBuild(diffuse::lanes());
        build.skyPlaces(m_sky, in, m);
        diffuse::SkyResult r;
        build.sky(m_sky, in, m, r);
        for (int k = 0; k < m; ++k)
            out[first + k] = missSeen(mapGain(in, r, k, rays[first + k], 0, Vec3(1.f), 0.f));
    }
}

Vec3 PathIntegrator::directLight(const Vec3 &p, const Bsdf &bsdf, bool glossy, int depth, PathSampler &sampler,
                                 RayCount &count) const
{
    const LightSampler &lights = m_world.lights();
    // The draws only where the light can be above: follow() sets the
    // dimension of its next draw itself.
    float choice = 0.f;
    auto draw = [&](LightSample &ls) {
        if (lights.surfaceChoice())
            choice = sampler.get1D();
        else
            sampler.skip1D();
        return lights.sampleSurface(p, choice, sampler.get2D(), ls);
    };
    const Vec3 &facing = bsdf.facingNormal();
    Vec3 light = sampleLight(p, facing, draw, bsdfEval(bsdf, glossy), count);
    if (!glossy)
        return light;
    // The glossy lobes' own sample of the light the same choice picked,
    // weighed against the light's and sample()'s.
    const uint32_t first = dim::kGlossyLight + uint32_t(depth) * dim::kGlossyDraws;
    float lobe = 0.f;
    if (bsdf.choosesGlossyLobe()) {
        sampler.setDimension(first);
        lobe = sampler.get1D();
    } else {
        sampler.setDimension(first + 1);
    }
    const Sample2 s = sampler.get2D();
    Vec3 wi;
    LightSample ls;
    if (!bsdf.sampleGlossy(lobe, s, wi) || !lights.meetSurface(p, choice, wi, ls) ||
        !m_world.sees(ls.instance, RayKind::Bounce))
        return light;
    float pdf, glossyPdf;
    const Vec3 f = bsdf.eval(wi, pdf, glossyPdf);
    const float own = ls.group * glossyPdf;
    if (!(own > 0) || isBlack(f))
        return light;
    const Vec3 tr = transmittance(shadowRay(p, facing, ls), count, ls.carrier);
    if (!isBlack(tr))
        light += f * ls.radiance * tr * (powerHeuristic3(own, pdf, ls.pdf) / own);
    return light;
}

Vec3 PathIntegrator::lensLight(const Vec3 &p, const Bsdf &bsdf, int depth, float odds, PathSampler &sampler,
                               RayCount &count) const
{
    // The caller drew the odds from the first dimension.
    sampler.setDimension(dim::kLensLight + uint32_t(depth) * dim::kLensDraws + 1);
    const float choice = sampler.get1D();
    const Sample2 s = sampler.get2D();
    Vec3 wi;
    float lensPdf;
    if (!m_world.lenses().sample(p, choice, s, wi, lensPdf))
        return Vec3(0.f);
    float bsdfPdf;
    Vec3 beta = bsdf.eval(wi, &bsdfPdf);
    if (isBlack(beta))
        return Vec3(0.f);
    beta *= 1.f / (odds * lensPdf);
    const float weight = powerHeuristic(odds * lensPdf, bsdfPdf);
    Ray ray;
    ray.origin = offsetRayOrigin(p, sideOf(bsdf.facingNormal(), wi));
    ray.direction = wi;
    // As far as a path that left by wi would go: its glass surfaces below
    // the depth limit, the emitter at most at it.
    const int glassSurfaces = m_settings.maxDepth - depth - 1;
    for (int k = 0; k <= glassSurfaces; ++k) {
        const Hit hit = m_world.accel().intersect(ray);
        ++count.bounce;
        if (!hit.valid())
            return Vec3(0.f);
        const SurfacePoint sp = m_world.surface(hit);
        const ShadingParams &mat = m_world.material(hit.instance);
        if (m_world.plainKindOfHit(hit) != World::kPlainGlass) {
            // The emission follow() would weigh against this sample; a
            // light met straight away is the light sample's.
            const bool lights = k > 0 && mat.emissive && !mat.shadowCatcher && lensEmitter(hit) &&
                                m_world.sees(hit.instance, RayKind::Bounce) &&
                                m_world.emitsFrom(hit.instance, dot(sp.ng, ray.direction) < 0);
            return lights ? beta * mat.emission * weight : Vec3(0.f);
        }
        if (k == glassSurfaces)
            return Vec3(0.f);
        const Bsdf glass(mat, sp.ns, sp.ng, -ray.direction);
        BsdfSample bs;
        if (!glass.sample(sampler.get1D(), Sample2{0.f, 0.f}, bs) || !bs.delta)
            return Vec3(0.f);
        beta *= bs.weight;
        if (!isFinite(beta) || isBlack(beta))
            return Vec3(0.f);
        ray.origin = offsetRayOrigin(sp.p, sideOf(glass.facingNormal(), bs.wi));
        ray.direction = bs.wi;
        ray.tnear = 0;
        ray.tfar = kInfinity;
    }
    return Vec3(0.f);
}

bool PathIntegrator::groundSeen(PathState &path, const GroundHit &ground, PathSampler &sampler,
                                RayCount &count) const
{
    const float light = m_world.ground().shadows() ? groundLight(ground, sampler, count) : 1.f;
    return groundShows(path, ground, light, count);
}

bool PathIntegrator::groundShows(PathState &path, const GroundHit &ground, float light, RayCount &count) const
{
    const ShadowCatcher &catcher = m_world.ground();
    const Vec3 behind = backdrop(path.ray) * (catcher.shadows() ? catcher.tint(light) : Vec3(1.f));
    if (catcher.reflection()) {
        // Schlick's Fresnel term of a dielectric ground (index 1.5), fading
        // out towards the edge with the shadows.
        const float c = std::min(1.f, std::fabs(path.ray.direction.y));
        const float m = 1.f - c, m2 = m * m;
        const float f = (kGroundF0 + (1.f - kGroundF0) * m2 * m2 * m) * (1.f - ground.edge);
        Ray mirrored;
        mirrored.origin = offsetRayOrigin(ground.p, Vec3(0.f, 1.f, 0.f));
        mirrored.direction = Vec3(path.ray.direction.x, -path.ray.direction.y, path.ray.direction.z);
        ++count.bounce;
        // Only the scene shows in the mirror: where it meets nothing the
        // ground shows what lies behind it.
        if (f > 0 && m_world.accel().intersect(mirrored).valid()) {
            path.result.radiance += path.beta * behind * (1.f - f);
            path.beta *= f;
            path.ray = mirrored;
            path.depth = 1;
            path.lastDelta = true;
            return true;
        }
    }
    path.result.radiance += path.beta * behind;
    return false;
}

bool PathIntegrator::caught(PathState &path, const Hit &hit, const SurfacePoint &sp, const ShadingParams &mat,
                            PathSampler &sampler, RayCount &count) const
{
    Ray &ray = path.ray;
    const Vec3 up = sideOf(sp.ng, -ray.direction);
    if (path.depth > 0) {
        // Bounces pass through it.
        if (++path.passThrough > kMaxPassThrough)
            return false;
        path.lensPdf = 0.f;
        path.travelled += hit.t;
        ray.origin = offsetRayOrigin(sp.p, -up);
        ray.tnear = 0;
        ray.tfar = kInfinity;
        ++count.bounce;
        return true;
    }
    sampler.startBounce(path.depth);
    sampler.setDimension(dim::kGround);
    const Vec3 tint = mat.glassTint + (Vec3(1.f) - mat.glassTint) * litShare(sp.p, up, 4, sampler, count);
    path.result.radiance += path.beta * backdrop(ray) * tint;
    path.result.alpha = 1.f;
    return false;
}

float PathIntegrator::litShare(const Vec3 &p, const Vec3 &n, int samples, PathSampler &sampler,
                               RayCount &count) const
{
    float reaching = 0, lit = 0;
    for (int i = 0; i < samples; ++i) {
        LightSample ls;
        const float choice = sampler.get1D();
        if (!m_world.lights().sampleAny(p, &n, choice, sampler.get2D(), ls) || !(dot(ls.wi, n) > 0))
            continue;
        const float w = luminance(ls.radiance) * dot(ls.wi, n) / ls.pdf;
        if (!(w > 0) || !std::isfinite(w))
            continue;
        reaching += w;
        lit += w * luminance(transmittance(shadowRay(p, n, ls), count, ls.carrier));
    }
    return reaching > 0 ? std::min(1.f, lit / reaching) : 1.f;
}

float PathIntegrator::groundLight(const GroundHit &ground, PathSampler &sampler, RayCount &count) const
{
    const Vec3 up(0.f, 1.f, 0.f);
    sampler.setDimension(dim::kGround);
    if (m_world.ground().occlusion()) {
        // The share of the sky above, cosine-weighted, that the scene leaves
        // open.
        const Onb frame(up);
        float open = 0;
        const int n = m_world.ground().samples();
        for (int i = 0; i < n; ++i) {
            Ray sky;
            sky.origin = offsetRayOrigin(ground.p, up);
            sky.direction = frame.toWorld(sampleCosineHemisphere(sampler.get2D()));
            open += luminance(transmittance(sky, count));
        }
        const float share = std::min(1.f, open / float(n));
        return share + (1.f - share) * ground.edge;
    }
    float reaching = 0, lit = 0;
    // The shadow rays leave from the point above the ground that shadowRay()
    // gives each of them, worked out once.
    Ray shadow;
    bool placed = false;
    const int samples = m_world.ground().samples();
    for (int i = 0; i < samples; ++i) {
        LightSample ls;
        const float choice = sampler.get1D();
        if (!m_world.lights().sampleAny(ground.p, &up, choice, sampler.get2D(), ls) || !(ls.wi.y > 0))
            continue;
        // Weighted by what the sample would bring to a diffuse ground.
        const float w = luminance(ls.radiance) * ls.wi.y / ls.pdf;
        if (!(w > 0) || !std::isfinite(w))
            continue;
        reaching += w;
        if (!placed || !(dot(ls.wi, up) >= 0)) {
            shadow.origin = offsetRayOrigin(ground.p, sideOf(up, ls.wi));
            placed = dot(ls.wi, up) >= 0;
        }
        shadow.direction = ls.wi;
        shadow.tfar = shadowReach(ls);
        lit += w * luminance(transmittance(shadow, count, ls.carrier));
    }
    return groundShare(reaching, lit, ground.edge);
}

void PathIntegrator::stepGround(PathState *paths, const Hit *hits, const PathSampler *samplers, const int *index,
                                int n, RayCount &count, Batched *out, int width) const
{
    const ShadowCatcher &catcher = m_world.ground();
    GroundHit ground[diffuse::kMaxLanes];
    for (int k = 0; k < n; ++k) {
        const Hit &hit = hits[index[k]];
        catcher.meets(paths[index[k]].ray, hit.valid() ? hit.t : kInfinity, ground[k]);
    }
    float light[diffuse::kMaxLanes];
    if (catcher.shadows()) {
        // Lanes past n repeat the last path; their samples are dropped.
        const int lanes = n <= 4 ? 4 : width;
        diffuse::GroundDraws draws;
        for (int k = 0; k < lanes; ++k) {
            const PathSampler &sampler = samplers[index[k < n ? k : n - 1]];
            draws.key[k] = sampler.key();
            draws.reversedIndex[k] = sampler.reversedIndex();
        }
        // What shadowRay() makes of every sample that counts: above the
        // ground, to the sky.
        Ray shadow[diffuse::kMaxLanes];
        float reaching[diffuse::kMaxLanes] = {}, lit[diffuse::kMaxLanes] = {};
        for (int k = 0; k < n; ++k)
            shadow[k].origin = offsetRayOrigin(ground[k].p, Vec3(0.f, 1.f, 0.f));
        const int samples = catcher.samples();
        for (int i = 0; i < samples; ++i) {
            // As groundLight() draws: the light's choice, then its sample.
            const uint32_t dimension = dim::kGround + uint32_t(i) * 3u + 1u;
            diffuse::GroundSample sample;
            diffuse::laneBuild(lanes).groundSky(m_groundSky, draws, dimension, sample);
            for (int k = 0; k < n; ++k) {
                if (!((sample.counts >> k) & 1))
                    continue;
                const float w = sample.weight[k];
                reaching[k] += w;
                shadow[k].direction = Vec3(sample.direction[0][k], sample.direction[1][k], sample.direction[2][k]);
                lit[k] += w * luminance(transmittance(shadow[k], count));
            }
        }
        for (int k = 0; k < n; ++k)
            light[k] = groundShare(reaching[k], lit[k], ground[k].edge);
    } else {
        std::fill(light, light + n, 1.f);
    }
    for (int k = 0; k < n; ++k) {
        PathState &path = paths[index[k]];
        if (groundShows(path, ground[k], light[k], count)) {
            out[k] = Batched::Continues;
            continue;
        }
        if (!isFinite(path.result.radiance))
            path.result.radiance = Vec3(0.f);
        out[k] = Batched::Ended;
    }
}

Vec3 PathIntegrator::passedThrough(Ray ray, RayCount &count, uint32_t carrier) const
{
    const Accel &accel = m_world.accel();
    ++count.shadow;
    // Cut-away surfaces let through what they do not cover, the light's own
    // carrier all; anything else (glass included) blocks.
    float through = 1.f;
    for (int i = 0; i < kMaxPassThrough; ++i) {
        const Hit hit = accel.intersect(ray);
        if (!hit.valid())
            return Vec3(through);
        const float opacity = hit.instance == carrier || !m_world.sees(hit.instance, RayKind::Shadow)
                                  ? 0.f
                                  : m_world.opacityAt(hit, ray.direction);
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
