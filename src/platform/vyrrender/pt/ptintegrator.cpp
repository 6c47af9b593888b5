/*
 * Estimates the light along camera paths, combining sampled lights with scattered rays through
 * multiple importance sampling. start() sets up a PathState, and each step() takes the hit of its
 * current ray, adds light and writes the next ray, until it returns false; trace() is that loop
 * for one path. Hits that pass diffuseBounce() can go through stepDiffuse() four at a time
 * instead. It repeats the arithmetic and sampler dimensions of step(), so a change to one needs
 * the same change in the other.
 */
#include "vyrrender/pt/ptintegrator.h"

#include <cmath>
#include <cstddef>
#include <new>
#include <type_traits>

#include "vyrrender/pt/ptsimd.h"

namespace vyr::pt {

namespace {

static_assert(std::is_trivially_destructible_v<ShadingParams>, "the texel's record is never destroyed");

// Surfaces a ray may pass through where they are cut away, per path segment.
constexpr int kMaxPassThrough = 32;
// Russian roulette keeps a path with its throughput as the probability, but
// never below this: killing dim paths early trades a little time for much
// noise.
constexpr float kMinRouletteSurvival = 0.75f;
// Shadow rays towards a point stop this much short of it (relative).
constexpr float kShadowShorten = 1e-3f;

// Gives the normal on the side a ray leaves towards, so that the offset origin does not lie behind
// the surface the ray starts from.
Vec3 sideOf(const Vec3 &n, const Vec3 &dir) { return dot(dir, n) >= 0 ? n : -n; }

// From p, just off the surface of normal n, towards the sampled light.
Ray shadowRay(const Vec3 &p, const Vec3 &n, const LightSample &ls)
{
    Ray shadow;
    shadow.origin = offsetRayOrigin(p, sideOf(n, ls.wi));
    shadow.direction = ls.wi;
    // Stopping short keeps the ray from hitting the light's own surface: distance 10 gives tfar
    // 9.99. Infinite lights have nothing to stop short of.
    shadow.tfar = ls.distance < kInfinity ? ls.distance * (1.f - kShadowShorten) : kInfinity;
    return shadow;
}

}  // namespace

PathResult PathIntegrator::trace(const Ray &cameraRay, PathSampler &sampler, RayCount &count) const
{
    const Accel &accel = m_world.accel();
    PathState path = start(cameraRay, count);
    // step() rewrites path.ray before the loop intersects it again, and no ray is traced once it
    // returns false.
    for (Hit hit = accel.intersect(cameraRay, true); step(path, hit, sampler, count);
         hit = accel.intersect(path.ray)) {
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

bool PathIntegrator::step(PathState &path, const Hit &hit, PathSampler &sampler, RayCount &count) const
{
    if (!follow(path, hit, sampler, count)) {
        // One NaN or infinity would stay in the pixel's running sum through all later passes, so
        // the path's radiance counts as black instead.
        if (!isFinite(path.result.radiance))
            path.result.radiance = Vec3(0.f);
        return false;
    }
    return true;
}

// Returns true when path.ray holds a new ray to trace, after a bounce or a pass through a cut-away
// surface, and false when the path has ended. Radiance gathered up to then stays in path.result.
bool PathIntegrator::follow(PathState &path, const Hit &hit, PathSampler &sampler, RayCount &count) const
{
    const LightSampler &lights = m_world.lights();
    Ray &ray = path.ray;
    PathResult &result = path.result;
    if (path.depth == 0) {
        // The camera sees the backdrop, not the environment as it lights.
        GroundHit ground;
        if (m_world.ground().enabled() && m_world.ground().meets(ray, hit.valid() ? hit.t : kInfinity, ground)) {
            const Vec3 tint = m_world.ground().tint(groundLight(ground, sampler, count));
            result.radiance += path.beta * m_world.background(ray.direction) * tint;
            // Alpha is not touched on the backdrop or the ground; it becomes 1 only at a surface
            // that is not passed through.
            return false;
        }
        if (!hit.valid()) {
            result.radiance += path.beta * m_world.background(ray.direction);
            return false;
        }
    }
    if (!hit.valid()) {
        const EnvironmentMap &env = m_world.environment();
        if (env.emits()) {
            // Zero when light sampling could not have produced this direction: after a delta
            // bounce, or when the environment is not selected. The light then keeps its full
            // weight and the map's density is not computed.
            const float selection = path.lastDelta ? 0.f : lights.environmentSelection();
            float mapPdf = 0;
            const Vec3 le = env.radiance(ray.direction, selection > 0 ? &mapPdf : nullptr);
            // The competing density must be the one light sampling had at the last bounce, hence
            // that bounce's normal and the selection probability.
            const float w =
                selection > 0
                    ? powerHeuristic(path.lastPdf, selection * env.pdfAbove(path.lastNormal, ray.direction, mapPdf))
                    : 1.f;
            result.radiance += path.beta * le * w;
        }
        return false;
    }
    const ShadingParams &mat = m_world.material(hit.instance);
    const SurfacePoint sp = m_world.surface(hit);
    sampler.startBounce(path.depth);
    // Gives each surface passed through its own dimension: at depth 1 the third one uses offset 32
    // + 3 = 35. passThrough stays within 1 to 32, so depths never overlap.
    if (path.passThrough > 0)
        sampler.setDimension(dim::kPassThrough + uint32_t(path.depth * kMaxPassThrough + path.passThrough));
    // Passing with probability 1 - opacity already accounts for the loss, so beta stays as it is.
    // At opacity 0.3, draws from 0.3 up pass.
    if (mat.opacity < 1.f && sampler.get1D() >= mat.opacity) {
        if (++path.passThrough > kMaxPassThrough)
            return false;
        // Depth, lastPdf and lastNormal stay those of the last real bounce, since passing through
        // does not change direction.
        path.travelled += hit.t;
        ray.origin = offsetRayOrigin(sp.p, sideOf(sp.ng, ray.direction));
        ray.tnear = 0;
        ray.tfar = kInfinity;
        ++count.bounce;
        return true;
    }
    // Measured from the last bounce, not the last cut-out, as trianglePdf() is weighed against
    // that bounce: 2 to the cut-out and 3 beyond make 5.
    const float distance = path.travelled + hit.t;
    // Set outright rather than continued, so that opacity draws do not shift the dimensions of the
    // bounce.
    sampler.setDimension(dim::kFirstBounce + uint32_t(path.depth) * dim::kPerBounce + dim::kLightChoice);
    path.passThrough = 0;
    path.travelled = 0;
    result.alpha = 1.f;

    if (mat.emissive) {
        // Light sampling could have picked this triangle as well, so the two share the weight;
        // after a delta bounce it could not.
        const float w = path.lastDelta ? 1.f
                                       : powerHeuristic(path.lastPdf,
                                                        lights.trianglePdf(hit.instance, hit.prim, ray, distance));
        result.radiance += path.beta * mat.emission * w;
    }
    // Tested after the emission, so the last surface still shows its own light but starts no
    // further ray.
    if (path.depth >= m_settings.maxDepth)
        return false;

    // Untextured hits pay for one flag: the record for the texel is built
    // only when there is one (constructing even an empty optional of it
    // cost more).
    alignas(ShadingParams) unsigned char texturedBytes[sizeof(ShadingParams)];
    // Opacity and emission were read from mat above; a texture affects only what the Bsdf is built
    // from.
    const ShadingParams *params = &mat;
    if (m_world.textured(hit.instance))
        params = new (texturedBytes) ShadingParams(m_world.texturedMaterial(hit.instance, sp.uv));
    const Bsdf bsdf(*params, sp.ns, sp.ng, -ray.direction);
    if (!bsdf.scatters())
        return false;
    if (bsdf.hasSmoothLobes() && lights.hasSurfaceLights())
        result.radiance += path.beta * directLight(sp, bsdf, sampler, count);

    BsdfSample bs;
    // Without a lobe to choose, the 2D draw starts straight at kBsdf, the dimension stepDiffuse()
    // uses as well.
    const uint32_t bounceDim = dim::kFirstBounce + uint32_t(path.depth) * dim::kPerBounce;
    float lobe = 0.f;
    if (bsdf.choosesLobe()) {
        sampler.setDimension(bounceDim + dim::kLobe);
        lobe = sampler.get1D();
    } else {
        sampler.setDimension(bounceDim + dim::kBsdf);
    }
    if (!bsdf.sample(lobe, sampler.get2D(), bs))
        return false;
    path.beta *= bs.weight;
    if (!isFinite(path.beta) || isBlack(path.beta))
        return false;
    // Kept for the next hit, where the weight of any light found is worked out against this
    // bounce.
    path.lastDelta = bs.delta;
    path.lastPdf = bs.pdf;
    path.lastNormal = bsdf.shadingNormal();
    ++path.depth;
    if (path.depth >= m_settings.rouletteDepth) {
        // Dividing survivors by their probability keeps the mean: a largest component of 0.5
        // survives at 0.75 and is scaled by 1/0.75, one of 0.9 at 0.9. At 1 or more no number is
        // drawn.
        const float survive = std::max(kMinRouletteSurvival, maxComponent(path.beta));
        if (survive < 1.f) {
            if (sampler.get1D() >= survive)
                return false;
            path.beta *= 1.f / survive;
        }
    }
    // The side follows the new direction, so a ray transmitted through the surface starts beyond
    // it.
    ray.origin = offsetRayOrigin(sp.p, sideOf(bsdf.facingNormal(), bs.wi));
    ray.direction = bs.wi;
    ray.tnear = 0;
    ray.tfar = kInfinity;
    ++count.bounce;
    return true;
}

// Tells whether stepDiffuse() may stand in for step() at this hit. The conditions rule out what
// the batch leaves out: the ground test at depth 0, direct light, emission and textures through
// plainDiffuse(), and the special dimensions after a cut-out. The sampler must be quasi-random
// because the batch computes its numbers from key and index.
bool PathIntegrator::diffuseBounce(const PathState &path, const Hit &hit, const PathSampler &sampler) const
{
    return hit.valid() && sampler.quasiRandom() && path.passThrough == 0 && path.depth < m_settings.maxDepth &&
           (path.depth > 0 || !m_world.ground().enabled()) && m_world.plainDiffuse(hit.instance) &&
           !m_world.lights().hasSurfaceLights();
}

namespace {

using namespace simd;

// The vertex layout the batch reads: p, then n, then uv, as floats.
static_assert(offsetof(Vertex, p) == 0 && offsetof(Vertex, n) == 12 && sizeof(Vertex) == 32);
// The transform's twelve floats run on into the normal matrix's nine.
static_assert(offsetof(InstanceData, normalMatrix) == offsetof(InstanceData, transform) + 12 * sizeof(float));

// The same steps as sinCosQuarter() and sampleDisk(), lane by lane.
void sampleDisk4(F4 su, F4 sv, F4 &du, F4 &dv)
{
    // Maps the square to the disk in concentric squares: su = 0.75, sv = 0.5 gives a = 0.5, b = 0
    // and the disk point (0.5, 0).
    const F4 a = F4(2.f) * su - F4(1.f), b = F4(2.f) * sv - F4(1.f);
    const F4 wide = a * a > b * b;
    // The ratio of the smaller to the larger keeps the angle within a quarter of pi either way,
    // where the short series below are accurate.
    const F4 x = F4(kPi / 4.f) * select(wide, b / a, a / b);
    const F4 x2 = x * x;
    const F4 s = x * (F4(1.f) + x2 * (F4(-1.f / 6.f) + x2 * (F4(1.f / 120.f) + x2 * (F4(-1.f / 5040.f) +
                                                                                          x2 * F4(1.f / 362880.f)))));
    const F4 c = F4(1.f) + x2 * (F4(-0.5f) + x2 * (F4(1.f / 24.f) + x2 * (F4(-1.f / 720.f) + x2 * F4(1.f / 40320.f))));
    const F4 r = select(wide, a, b);
    // At the exact centre the ratio is 0 / 0; the mask clears the resulting NaN to 0.
    const F4 centre = _mm_and_ps(_mm_cmpeq_ps(a.v, _mm_setzero_ps()), _mm_cmpeq_ps(b.v, _mm_setzero_ps()));
    du = andNot(centre, r * select(wide, c, s));
    dv = andNot(centre, r * select(wide, s, c));
}

// offsetRayOrigin() of four points, one axis at a time.
F4 offsetAxis(F4 v, F4 d)
{
    const I4 offset = truncate(F4(256.f) * d);
    const I4 below = asInt(v < F4(0.f));
    // XOR with an all-ones mask and subtracting it negates the offset in negative lanes: 5 becomes
    // -6, then -5.
    const F4 moved = asFloat(I4(_mm_add_epi32(asInt(v).v, _mm_sub_epi32((offset ^ below).v, below.v))));
    const F4 nearOrigin = v + F4(1.f / 65536.f) * d;
    const F4 absV = asFloat(asInt(v) & I4(0x7fffffffu));
    return select(absV < F4(1.f / 32.f), nearOrigin, moved);
}

}  // namespace

// Does the work of step() for up to four paths that have passed diffuseBounce(), and sets out[k]
// for the path index[k]. An Unbatched path is left unchanged, so step() can take the same hit
// afterwards. n must be at least 1, as spare lanes copy index[n - 1].
void PathIntegrator::stepDiffuse(PathState *paths, const Hit *hits, const PathSampler *samplers, const int *index,
                                 int n, RayCount &count, Batched *out) const
{
    // Lanes past n repeat the last path; their results are dropped.
    int at[4];
    for (int k = 0; k < 4; ++k)
        at[k] = index[k < n ? k : n - 1];
    const Vertex *vertices[3][4];
    const float *transforms[4];
    alignas(16) float u[4], v[4], dirX[4], dirY[4], dirZ[4], diffuse[3][4];
    alignas(16) uint32_t keys[4], reversed[4], depths[4], normals[4];
    for (int k = 0; k < 4; ++k) {
        const Hit &hit = hits[at[k]];
        const PathState &path = paths[at[k]];
        const InstanceData &inst = m_world.instance(hit.instance);
        const MeshData &mesh = m_world.mesh(inst.mesh);
        const uint32_t *tri = &mesh.indices[size_t(hit.prim) * 3];
        for (int c = 0; c < 3; ++c)
            vertices[c][k] = &mesh.vertices[tri[c]];
        transforms[k] = inst.transform.data();
        // A whole-lane mask, all ones or zero, to be combined with float comparisons further down.
        normals[k] = mesh.hasNormals ? ~0u : 0u;
        u[k] = hit.u;
        v[k] = hit.v;
        dirX[k] = path.ray.direction.x;
        dirY[k] = path.ray.direction.y;
        dirZ[k] = path.ray.direction.z;
        const Vec3 &albedo = m_world.material(hit.instance).diffuse;
        diffuse[0][k] = albedo.x;
        diffuse[1][k] = albedo.y;
        diffuse[2][k] = albedo.z;
        // The samplers are only read: numbers follow from key, index and dimension, so a path
        // handed back to step() has lost no draws.
        keys[k] = samplers[at[k]].key();
        reversed[k] = samplers[at[k]].reversedIndex();
        depths[k] = uint32_t(path.depth);
    }

    // The surface point, as surfacePoint() makes it.
    V4 p[3], nv[3];
    for (int c = 0; c < 3; ++c) {
        const Vertex *const *vc = vertices[c];
        F4 unused;
        // Four floats from p.x take in n.x as well, and four from n.y end with uv, so the two
        // loads cover the 32 bytes of a vertex exactly.
        transpose(&vc[0]->p.x, &vc[1]->p.x, &vc[2]->p.x, &vc[3]->p.x, p[c].x, p[c].y, p[c].z, nv[c].x);
        transpose(&vc[0]->n.y, &vc[1]->n.y, &vc[2]->n.y, &vc[3]->n.y, nv[c].y, nv[c].z, unused, unused);
    }
    F4 m[21];
    // Sixteen floats per instance: 0 to 8 the linear columns, 9 to 11 the translation, and from 12
    // on the normal matrix, which the layout assertion above makes contiguous.
    for (int r = 0; r < 4; ++r)
        transpose(transforms[0] + 4 * r, transforms[1] + 4 * r, transforms[2] + 4 * r, transforms[3] + 4 * r,
                  m[4 * r], m[4 * r + 1], m[4 * r + 2], m[4 * r + 3]);
    {
        F4 unused;
        // Element 20 is the last of the matrix. Loading from 17 reaches it without reading past
        // the end; the load from 16 then fills 16 to 19.
        transpose(transforms[0] + 17, transforms[1] + 17, transforms[2] + 17, transforms[3] + 17, unused, unused,
                  unused, m[20]);
        transpose(transforms[0] + 16, transforms[1] + 16, transforms[2] + 16, transforms[3] + 16, m[16], m[17],
                  m[18], m[19]);
    }
    const F4 w1 = F4::load(u), w2 = F4::load(v);
    const F4 w0 = F4(1.f) - w1 - w2;
    auto interpolate = [&](const V4 *a) { return a[0] * w0 + a[1] * w1 + a[2] * w2; };
    // Multiplies by the 3x3 matrix whose columns start at m[first]: 0 transforms points, without
    // the translation, and 12 normals.
    auto combine = [&](int first, const V4 &x) {
        return V4{m[first] * x.x + m[first + 3] * x.y + m[first + 6] * x.z,
                  m[first + 1] * x.x + m[first + 4] * x.y + m[first + 7] * x.z,
                  m[first + 2] * x.x + m[first + 5] * x.y + m[first + 8] * x.z};
    };
    const V4 local = interpolate(p);
    const V4 moved = combine(0, local);
    const V4 point{moved.x + m[9], moved.y + m[10], moved.z + m[11]};
    const V4 ng = normalize(combine(12, cross(p[1] - p[0], p[2] - p[0])));
    const V4 smooth = normalize(combine(12, interpolate(nv)));
    // Lanes of meshes without normals fail here and take ng, whatever was loaded into nv.
    const F4 useSmooth = asFloat(I4::load(normals)) & finite(smooth) & (dot(smooth, smooth) > F4(0.5f));
    const V4 ns = select(useSmooth, smooth, ng);

    // The Bsdf's frame.
    const V4 wo = -V4{F4::load(dirX), F4::load(dirY), F4::load(dirZ)};
    const F4 entering = dot(wo, ng) >= F4(0.f);
    const V4 facing = select(entering, ng, -ng);
    // First brought to ng's side, then both are turned towards the viewer; the order matters
    // because the first test compares with the unturned ng.
    V4 nrm = select(dot(ns, ng) < F4(0.f), -ns, ns);
    nrm = select(entering, nrm, -nrm);
    // The smaller bound applies at grazing views: a cosine of 0.5 gives 0.01, one of 0.005 gives
    // 0.0045. The test below keeps passing lanes as 1 bits and the XOR inverts them: 1011 leaves
    // 0100 unbatched, and a NaN fails too.
    const F4 threshold = min(F4(0.9f) * dot(facing, wo), F4(0.01f));
    const V4 mirror = nrm * (F4(2.f) * dot(wo, nrm)) - wo;
    // A normal the reflection test bends is left to step().
    int unbatched = bits(dot(mirror, facing) >= threshold) ^ 0xf;
    nrm = select(dot(nrm, wo) <= F4(1e-4f), facing, nrm);
    // Copies the sign bit of z onto 1, so sign + z is at least 1 in size and the division below
    // cannot hit zero.
    const F4 sign = F4(_mm_or_ps(_mm_and_ps(nrm.z.v, _mm_set1_ps(-0.f)), _mm_set1_ps(1.f)));
    const F4 a = F4(-1.f) / (sign + nrm.z);
    const F4 c = nrm.x * nrm.y * a;
    // Tangents at right angles to nrm, without branches: for nrm = (0, 0, 1), a is -0.5, c is 0, t
    // is (1, 0, 0) and b is (0, 1, 0).
    const V4 t{F4(1.f) + sign * nrm.x * nrm.x * a, sign * c, -sign * nrm.x};
    const V4 b{c, sign + nrm.y * nrm.y * a, -nrm.y};

    // The cosine lobe's sample.
    const I4 key = I4::load(keys), rev = I4::load(reversed), depth = I4::load(depths);
    const I4 bounceDim = I4(dim::kFirstBounce) + depth * I4(dim::kPerBounce);
    F4 su, sv;
    get2D(key, rev, bounceDim + I4(dim::kBsdf), su, sv);
    F4 lx, ly;
    sampleDisk4(su, sv, lx, ly);
    // Raising a uniform disk point to the hemisphere gives a density proportional to the cosine.
    // The max guards against rounding at the rim.
    const F4 lz = sqrt(max(F4(0.f), F4(1.f) - lx * lx - ly * ly));
    const V4 wi = t * lx + b * ly + nrm * lz;
    const F4 up = dot(wi, facing);
    // A direction below the geometric plane is mirrored: step() does that.
    unbatched |= bits((up <= F4(0.f)) & (lz > F4(0.f)));
    const F4 cosDirect = dot(wi, nrm);
    // A direction can arise directly or by mirroring at the geometric plane, so the density sums
    // both. When nrm equals facing the second cosine is negative and drops out, leaving cos / pi.
    const F4 cosMirrored = cosDirect - F4(2.f) * up * dot(facing, nrm);
    const F4 pdf = (max(F4(0.f), cosDirect) + max(F4(0.f), cosMirrored)) * F4(1.f * kInvPi);
    const F4 sampled = andNot(pdf <= F4(0.f), lz > F4(0.f));

    // The throughput, then roulette.
    alignas(16) float betaIn[3][4];
    for (int k = 0; k < 4; ++k)
        for (int i = 0; i < 3; ++i)
            betaIn[i][k] = paths[at[k]].beta[i];
    // The cosine sample's weight is the albedo alone; pdf is kept only for weighing light at the
    // next hit.
    V4 beta = V4{F4::load(betaIn[0]), F4::load(betaIn[1]), F4::load(betaIn[2])} *
              V4{F4::load(diffuse[0]), F4::load(diffuse[1]), F4::load(diffuse[2])};
    const F4 black = (beta.x <= F4(0.f)) & (beta.y <= F4(0.f)) & (beta.z <= F4(0.f));
    F4 alive = sampled & andNot(black, finite(beta));
    const I4 nextDepth = depth + I4(1u);
    // next > limit - 1 is the same as next >= limit, the test step() makes after raising the
    // depth.
    const F4 roulette = asFloat(I4(_mm_cmpgt_epi32(nextDepth.v, _mm_set1_epi32(m_settings.rouletteDepth - 1))));
    const F4 survive = max(F4(kMinRouletteSurvival), max(beta.x, max(beta.y, beta.z)));
    const F4 plays = roulette & (survive < F4(1.f));
    // Computed for every lane, but it counts only where roulette is played, so the others lose
    // nothing by it.
    const F4 draw = get1D(key, rev, bounceDim + I4(dim::kRoulette));
    alive = andNot(plays & (draw >= survive), alive);
    beta = select(plays, beta * (F4(1.f) / survive), beta);

    // Always towards facing: a lane that lives on has its direction above that plane, so sideOf()
    // would pick the same side.
    const V4 origin{offsetAxis(point.x, facing.x), offsetAxis(point.y, facing.y), offsetAxis(point.z, facing.z)};
    // Lane by lane from here: 0-2 beta, 3-5 origin, 6-8 direction, 9-11
    // normal, 12 pdf.
    alignas(16) float lanes[13][4];
    const F4 results[13] = {beta.x, beta.y, beta.z, origin.x, origin.y, origin.z, wi.x, wi.y, wi.z,
                            nrm.x,  nrm.y,  nrm.z,  pdf};
    for (int i = 0; i < 13; ++i)
        _mm_store_ps(lanes[i], results[i].v);
    const int lives = bits(alive);
    for (int k = 0; k < n; ++k) {
        if ((unbatched >> k) & 1) {
            // Nothing of the path has been written at this point, which is what lets step() repeat
            // the hit from the start.
            out[k] = Batched::Unbatched;
            continue;
        }
        PathState &path = paths[at[k]];
        path.passThrough = 0;
        path.travelled = 0;
        path.result.alpha = 1.f;
        if (!((lives >> k) & 1)) {
            // The same final check as in step(), as this path will not return there.
            if (!isFinite(path.result.radiance))
                path.result.radiance = Vec3(0.f);
            out[k] = Batched::Ended;
            continue;
        }
        path.beta = {lanes[0][k], lanes[1][k], lanes[2][k]};
        path.lastDelta = false;
        path.lastPdf = lanes[12][k];
        path.lastNormal = {lanes[9][k], lanes[10][k], lanes[11][k]};
        ++path.depth;
        path.ray.origin = {lanes[3][k], lanes[4][k], lanes[5][k]};
        path.ray.direction = {lanes[6][k], lanes[7][k], lanes[8][k]};
        path.ray.tnear = 0;
        path.ray.tfar = kInfinity;
        ++count.bounce;
        out[k] = Batched::Continues;
    }
}

// Takes one light sample and returns its share of the light leaving the surface, not yet
// multiplied by the path's throughput. The cheap tests come first, so the shadow ray is traced
// only when the surface would scatter the light.
Vec3 PathIntegrator::directLight(const SurfacePoint &sp, const Bsdf &bsdf, PathSampler &sampler,
                                 RayCount &count) const
{
    LightSample ls;
    // Drawn in a statement of its own, because C++ leaves open the order in which arguments are
    // evaluated and the dimensions would follow it.
    const float choice = sampler.get1D();
    if (!m_world.lights().sample(sp.p, bsdf.shadingNormal(), choice, sampler.get2D(), ls))
        return Vec3(0.f);
    float bsdfPdf;
    const Vec3 f = bsdf.eval(ls.wi, &bsdfPdf);
    if (isBlack(f))
        return Vec3(0.f);
    const Vec3 tr = transmittance(shadowRay(sp.p, bsdf.facingNormal(), ls), count, ls.carrier);
    if (isBlack(tr))
        return Vec3(0.f);
    // Scattered rays cannot hit a delta light by chance, so there is no second estimate to share
    // the weight with.
    const float w = ls.delta ? 1.f : powerHeuristic(ls.pdf, bsdfPdf);
    return f * ls.radiance * tr * (w / ls.pdf);
}

float PathIntegrator::groundLight(const GroundHit &ground, PathSampler &sampler, RayCount &count) const
{
    const Vec3 up(0.f, 1.f, 0.f);
    float reaching = 0, lit = 0;
    // The ground has dimensions of its own. Each turn draws its numbers before it can be rejected,
    // so turn i uses the same ones whatever happened earlier.
    sampler.setDimension(dim::kGround);
    for (int i = 0; i < m_world.ground().samples(); ++i) {
        LightSample ls;
        const float choice = sampler.get1D();
        if (!m_world.lights().sampleAny(ground.p, &up, choice, sampler.get2D(), ls) || !(ls.wi.y > 0))
            continue;
        // Weighted by what the sample would bring to a diffuse ground.
        const float w = luminance(ls.radiance) * ls.wi.y / ls.pdf;
        // Written as a negation so that a NaN is rejected along with zero and negative weights.
        if (!(w > 0) || !std::isfinite(w))
            continue;
        reaching += w;
        lit += w * luminance(transmittance(shadowRay(ground.p, up, ls), count, ls.carrier));
    }
    // The unblocked part of the weight: samples of 3 and 1 with the second blocked give 0.75, and
    // an edge of 0.2 lifts that to 0.75 + 0.25 * 0.2 = 0.8. With no light at all the ground counts
    // as unshadowed.
    const float share = reaching > 0 ? std::min(1.f, lit / reaching) : 1.f;
    return share + (1.f - share) * ground.edge;
}

Vec3 PathIntegrator::transmittance(Ray ray, RayCount &count, uint32_t carrier) const
{
    const Accel &accel = m_world.accel();
    ++count.shadow;
    // With nothing to see through, any hit settles it, so the nearest one need not be found.
    if (!m_world.hasCutouts() && carrier == kNoCarrier)
        return accel.occluded(ray) ? Vec3(0.f) : Vec3(1.f);
    // Cut-away surfaces let through what they do not cover, the light's own
    // carrier all; anything else (glass included) blocks.
    float through = 1.f;
    for (int i = 0; i < kMaxPassThrough; ++i) {
        const Hit hit = accel.intersect(ray);
        if (!hit.valid())
            return Vec3(through);
        const float opacity = hit.instance == carrier ? 0.f : m_world.material(hit.instance).opacity;
        if (opacity >= 1.f)
            return Vec3(0.f);
        // Losses multiply: two surfaces of opacity 0.5 let a quarter through.
        through *= 1.f - opacity;
        const SurfacePoint sp = m_world.surface(hit);
        ray.origin = offsetRayOrigin(sp.p, sideOf(sp.ng, ray.direction));
        // The origin has moved forward, so the range shrinks with it to end at the same point: 10
        // with a hit at 4 leaves 6.
        if (ray.tfar < kInfinity)
            ray.tfar = std::max(0.f, ray.tfar - hit.t);
        ++count.shadow;
    }
    // A ray still meeting surfaces after kMaxPassThrough of them counts as blocked.
    return Vec3(0.f);
}

}  // namespace vyr::pt
