/*
 * Chooses one light for a point and gives a direction to it with radiance, distance and density.
 * build() turns the scene's lights and emissive triangles into entries weighted by estimated
 * power, and has to run before the rest. Both tables hold their entries in one order, which the
 * index arithmetic depends on: the environment if it emits, then m_analytic, then m_emitters.
 * sample() picks an entry with entryOf() and hands over to the sampler of its kind, while
 * trianglePdf(), meetSurface() and groupSelection() answer from the same probabilities for
 * surfaces reached along a given direction.
 */
#include "vyrrender/pt/lighting/ptlights.h"

#include <algorithm>
#include <cmath>

namespace vyr::pt {

namespace {

constexpr float kDegToRad = kPi / 180.f;
// The most triangles of an emissive instance that meetSurface() tries as one.
constexpr size_t kGroupTriangles = 64;

// The length test catches a zero vector, whatever normalize() makes of it, as well as a non-finite
// one.
Vec3 unitOr(const vyrVector &v, const Vec3 &fallback)
{
    const Vec3 d = normalize(Vec3(v));
    return isFinite(d) && dot(d, d) > 0.5f ? d : fallback;
}

// With equal ends, as for a spot whose inner and outer angles match, this is a hard step instead
// of a division by zero.
float smoothstep(float lo, float hi, float x)
{
    if (hi <= lo)
        return x >= hi ? 1.f : 0.f;
    const float t = std::clamp((x - lo) / (hi - lo), 0.f, 1.f);
    return t * t * (3.f - 2.f * t);
}

float nonNegative(float v) { return std::isfinite(v) ? std::max(0.f, v) : 0.f; }

}  // namespace

void LightSampler::build(const std::vector<MeshData> &meshes, const std::vector<InstanceData> &instances,
                         const std::vector<ShadingParams> &materials, const std::vector<Material> &sources,
                         const std::vector<Light> &lights,
                         const EnvironmentMap &environment, const Bounds &sceneBounds)
{
    // Only the address is kept, so the map has to outlive this sampler. The tables below depend on
    // its emits() and hotEmits() as they are now: a map that is set anew needs another build().
    m_environment = &environment;
    m_hasEnvironment = environment.emits();
    m_analytic.clear();
    m_profiles.clear();
    m_colorMaps.clear();
    m_emitters.clear();
    m_firstEmitter.assign(instances.size(), kNone);
    std::vector<float> weights;
    // The floor of 1 keeps a directional light's weight above zero in an empty or tiny scene.
    const float radius = std::max(1.f, sceneBounds.radius());

    for (const Light &l : lights) {
        Analytic a;
        a.type = l.type;
        a.position = Vec3(l.position);
        a.direction = unitOr(l.direction, Vec3(0, -1, 0));
        a.carrier = l.carrier < instances.size() ? l.carrier : kNoCarrier;
        a.power = vmax(Vec3(l.color), Vec3(0.f)) * nonNegative(l.intensity);
        // A light skipped here or below adds neither a weight nor an entry, so that weights and
        // m_analytic stay in step.
        if (!isFinite(a.power) || isBlack(a.power) || !isFinite(a.position))
            continue;
        const float outer = std::clamp(nonNegative(l.spotOuter), 0.f, 90.f);
        // Inner is held to at most outer, hence cosInner >= cosOuter, the order smoothstep() takes
        // them in.
        const float inner = std::clamp(nonNegative(l.spotInner), 0.f, outer);
        a.cosOuter = std::cos(outer * kDegToRad);
        a.cosInner = std::cos(inner * kDegToRad);
        // The angle is the full width of the disc, hence the half. An angle of 0 gives cosMax = 1,
        // which sampleAnalytic() takes as a single direction.
        a.cosMax = std::cos(0.5f * std::clamp(nonNegative(l.angle), 0.f, 90.f) * kDegToRad);
        a.toSun = Onb(-a.direction);
        a.radius = std::isfinite(l.radius) ? std::max(0.f, l.radius) : 0.f;
        const float tanOuter = std::tan(outer * kDegToRad);
        if (a.type == LightType::Spot && l.colorMap && l.colorMap->valid() && !l.colorMap->empty() &&
            l.stencilWidth > 0 && std::isfinite(l.stencilWidth) && tanOuter > 1e-6f && std::isfinite(tanOuter)) {
            a.colorMap = l.colorMap.get();
            // The raw pointer in the entry stays good because the owning pointer is kept here for
            // as long as the entry.
            m_colorMaps.push_back(l.colorMap);
            a.intensity = nonNegative(l.intensity);
            a.stencilWidth = l.stencilWidth;
            // The distance at which the outer cone is as wide as the stencil: a width of 2 and an
            // outer angle of 45 degrees give 1.
            a.stencilDistance = 0.5f * l.stencilWidth / tanOuter;
            const Vec3 x = Vec3(l.profileX);
            // The part of x square to the light's axis. Where x is zero or runs along the axis
            // nothing is left to normalize, and toSun.t stands in.
            const Vec3 square = x - a.direction * dot(x, a.direction);
            a.profileX = dot(square, square) > 1e-8f ? normalize(square) : a.toSun.t;
            a.profileY = cross(a.direction, a.profileX);
        }
        float profileMean = 1.f;
        if (a.type == LightType::Point && l.profile && l.profile->valid()) {
            profileMean = l.profile->mean();
            // A profile that is dark all around would give a weight of zero, so the light is
            // dropped before anything is stored for it.
            if (!(profileMean > 0))
                continue;
            a.profile = l.profile.get();
            m_profiles.push_back(l.profile);
            const Vec3 x = Vec3(l.profileX);
            const Vec3 square = x - a.direction * dot(x, a.direction);
            a.profileX = dot(square, square) > 1e-8f ? normalize(square) : a.toSun.t;
            a.profileY = cross(a.direction, a.profileX);
        }
        // Estimated power: intensity times the solid angle lit, or for a directional light its
        // irradiance times the scene's disc. A spot with both angles at 60 degrees gets 2 pi * (1
        // - 0.5) = pi times its luminance. The estimate steers only how often a light is picked,
        // as sample() puts the selection chance into the density.
        const float lum = luminance(a.power);
        switch (a.type) {
        case LightType::Point: weights.push_back(4.f * kPi * profileMean * lum); break;
        case LightType::Spot: weights.push_back(2.f * kPi * (1.f - 0.5f * (a.cosInner + a.cosOuter)) * lum); break;
        case LightType::Directional: weights.push_back(kPi * radius * radius * lum); break;
        }
        m_analytic.push_back(a);
    }

    for (size_t i = 0; i < instances.size(); ++i) {
        const InstanceData &inst = instances[i];
        if (!inst.valid || !materials[inst.material].emissive)
            continue;
        const ShadingParams &mat = materials[inst.material];
        const bool front = inst.material >= sources.size() || sources[inst.material].emitFront;
        const bool back = inst.material >= sources.size() || sources[inst.material].emitBack;
        if (!front && !back)
            continue;
        const MeshData &mesh = meshes[inst.mesh];
        // Triangles follow from here in the mesh's order, so that this index plus the primitive's
        // number finds the emitter.
        m_firstEmitter[i] = uint32_t(m_emitters.size());
        // A light of a few triangles (a panel) is met as one; a large
        // emissive mesh triangle by triangle, to keep meetSurface() short.
        const bool grouped = mesh.triangleCount() <= kGroupTriangles;
        for (size_t t = 0; t < mesh.triangleCount(); ++t) {
            const uint32_t *tri = &mesh.indices[t * 3];
            Emitter e;
            e.p0 = inst.point(mesh.vertices[tri[0]].p);
            e.e1 = inst.point(mesh.vertices[tri[1]].p) - e.p0;
            e.e2 = inst.point(mesh.vertices[tri[2]].p) - e.p0;
            const Vec3 c = cross(e.e1, e.e2);
            e.area = 0.5f * length(c);
            e.n = e.area > 0 ? normalize(c) : Vec3(0, 0, 1);
            e.radiance = mat.emission * mat.opacity;
            e.front = front;
            e.back = back;
            // sampleEmitter() passes this flag on with its sample, while meetSurface() refuses
            // such a triangle.
            e.unmet = inst.material < sources.size() && !sources[inst.material].reflectionVisible;
            e.instance = uint32_t(i);
            e.groupFirst = grouped ? m_firstEmitter[i] : uint32_t(m_emitters.size());
            e.groupCount = grouped ? uint32_t(mesh.triangleCount()) : 1u;
            const bool usable = e.area > 0 && std::isfinite(e.area);
            // Degenerate triangles are stored too, with weight 0: leaving them out would shift the
            // numbers of those after them.
            m_emitters.push_back(e);
            const float faces = (front ? 1.f : 0.f) + (back ? 1.f : 0.f);
            weights.push_back(usable ? faces * kPi * e.area * luminance(e.radiance) : 0.f);
        }
    }

    double others = 0;
    for (float w : weights)
        others += w;
    // m_all gives the whole environment a share; m_surface gives it one only where it has a hot
    // part. Both get the same weights, so an index means the same light in either.
    m_all.build(m_hasEnvironment, m_hasEnvironment, weights, others);
    m_surface.build(m_hasEnvironment, m_hasEnvironment && environment.hotEmits(), weights, others);
    // A single entry of chance 1 means that there are no other lights, not merely that the others
    // are dark.
    m_surfaceSunOnly = m_hasEnvironment && m_surface.pmf.size() == 1 && m_surface.pmf[0] == 1.f;
    m_soleDirectional = kNone;
    const size_t analyticEntry = m_hasEnvironment ? 1 : 0;
    // Exactly one entry with a chance, and that one directional. The count also keeps an empty
    // table from being indexed below.
    if (!m_surfaceSunOnly &&
        std::count_if(m_surface.pmf.begin(), m_surface.pmf.end(), [](float p) { return p > 0; }) == 1)
        for (size_t k = 0; k < m_analytic.size(); ++k)
            if (m_surface.pmf[analyticEntry + k] > 0 && m_analytic[k].type == LightType::Directional)
                m_soleDirectional = uint32_t(analyticEntry + k);
    const size_t firstEntry = m_analytic.size() + (m_hasEnvironment ? 1 : 0);
    for (Emitter &e : m_emitters) {
        double sum = 0;
        // The bound on the index matters where m_surface was left empty, with no light to pick:
        // the sum is then 0.
        for (uint32_t k = e.groupFirst; k < e.groupFirst + e.groupCount && firstEntry + k < m_surface.pmf.size(); ++k)
            sum += m_surface.pmf[firstEntry + k];
        e.groupSelection = float(sum);
    }
}

// Entry 0 is the environment's whenever it emits (with probability 0 when
// it is not picked), so that the entries keep their places in every table.
namespace {

// A direction toward the environment as a light sample; false without density.
bool takeEnvironmentSample(const EnvironmentSample &es, LightSample &out)
{
    out.wi = es.direction;
    out.radiance = es.radiance;
    out.pdf = es.pdf;
    out.distance = kInfinity;
    out.delta = false;
    return es.pdf > 0;
}

}  // namespace

// The environment, where picked, takes half of the chance, or all of it if the others give no
// light. With it and weights 3 and 1, pmf is 0.5, 0.375, 0.125 and cdf 0, 0.5, 0.875, 1. With
// nothing to pick both stay empty, which entryOf() reports as kNone.
void LightSampler::Table::build(bool environmentEntry, bool pickEnvironment, const std::vector<float> &weights,
                                double others)
{
    pmf.clear();
    cdf.clear();
    if (!pickEnvironment && others <= 0)
        return;
    const float environment = pickEnvironment ? (others > 0 ? 0.5f : 1.f) : 0.f;
    if (environmentEntry)
        pmf.push_back(environment);
    for (float w : weights)
        pmf.push_back(others > 0 ? float(w / others) * (1.f - environment) : 0.f);
    cdf.resize(pmf.size() + 1);
    cdf[0] = 0;
    for (size_t i = 0; i < pmf.size(); ++i)
        cdf[i + 1] = cdf[i] + pmf[i];
    // The running sum may end slightly off 1; set exactly, it leaves no gap below 1 for a choice
    // to fall into.
    cdf.back() = 1.f;
}

bool LightSampler::sample(const Table &table, const Vec3 &from, const Vec3 *n, float choice, Sample2 s,
                          LightSample &out, bool hotEnvironment) const
{
    const uint32_t entry = entryOf(table, choice);
    if (entry == kNone)
        return false;
    size_t index = entry;
    const float selection = table.pmf[index];
    // Set before the branches, since each sampler writes only some of these fields and `out` may
    // hold an earlier sample.
    out.carrier = kNoCarrier;
    out.unmet = false;
    out.group = 0.f;
    out.instance = kNoCarrier;

    bool ok;
    if (m_hasEnvironment && index == 0) {
        // The hot part alone if asked for, else the hemisphere about n where there is one, else
        // the whole sphere.
        ok = takeEnvironmentSample(hotEnvironment ? m_environment->sampleHot(s)
                                   : n            ? m_environment->sampleAbove(*n, s)
                                                  : m_environment->sample(s),
                                   out);
    } else {
        index -= m_hasEnvironment ? 1 : 0;
        ok = index < m_analytic.size()
                 ? sampleAnalytic(m_analytic[index], from, s, out)
                 : sampleEmitter(m_emitters[index - m_analytic.size()], from, s, out);
        // groupSelection is summed over m_surface, so it would be wrong beside a sample drawn by
        // another table.
        if (index >= m_analytic.size() && &table == &m_surface) {
            const Emitter &e = m_emitters[index - m_analytic.size()];
            out.group = e.groupSelection;
            out.instance = e.instance;
        }
    }
    // The samplers give the density within one light; the chance of picking that light completes
    // it. Delta lights come with 1, so theirs is the chance alone.
    out.pdf *= selection;
    return ok && out.pdf > 0 && !isBlack(out.radiance);
}

// The chance of the environment in m_all where no other entry can be picked, else 0.
float LightSampler::soleEnvironmentSelection() const
{
    const std::vector<float> &pmf = m_all.pmf;
    if (!m_hasEnvironment || pmf.empty() || !(pmf[0] > 0))
        return 0.f;
    // entryOf() steps down from any entry of no chance to the first.
    for (size_t i = 1; i < pmf.size(); ++i)
        if (!(pmf[i] <= 0))
            return 0.f;
    return pmf[0];
}

uint32_t LightSampler::entryOf(const Table &table, float choice) const
{
    const std::vector<float> &pmf = table.pmf, &cdf = table.cdf;
    if (cdf.empty())
        return kNone;
    // The entry is the one before the first cdf value above the choice: with cdf 0, 0.5, 0.875, 1
    // a choice of 0.6 finds index 2, so entry 1. A choice of 1 or more runs off the end and is
    // held to the last entry.
    const auto it = std::upper_bound(cdf.begin(), cdf.end(), choice);
    size_t index = std::min(size_t(std::max<ptrdiff_t>(0, it - cdf.begin() - 1)), pmf.size() - 1);
    // The last entries may have no chance and still be reached, by a choice at the very end or by
    // the forced 1 in the cdf.
    while (index > 0 && pmf[index] <= 0)
        --index;
    return pmf[index] > 0 ? uint32_t(index) : kNone;
}

// The density is that of the hot part alone, without a selection chance, for a caller that has
// settled on the environment already.
bool LightSampler::sampleHotEnvironment(Sample2 s, LightSample &out) const
{
    out.carrier = kNoCarrier;
    return takeEnvironmentSample(m_environment->sampleHot(s), out) && !isBlack(out.radiance);
}

// The colour along w, which points away from the light: w is stretched to meet the stencil's plane
// and the program runs at that point. With width 2 and distance 1, a w at 45 degrees towards
// profileX lands at x = 1, so u = 1, the stencil's edge.
Vec3 LightSampler::stencilColor(const Analytic &a, const Vec3 &w)
{
    const float along = dot(w, a.direction);
    if (!(along > 0))
        return Vec3(0.f);
    const float scale = a.stencilDistance / along;
    TexelContext ctx;
    ctx.p = Vec3(dot(w, a.profileX) * scale, dot(w, a.profileY) * scale, 0.f);
    ctx.u = 0.5f + ctx.p.x / a.stencilWidth;
    ctx.v = 0.5f + ctx.p.y / a.stencilWidth;
    ctx.n = Vec3(0.f, 0.f, 1.f);
    ctx.view = ctx.n;
    Vec4 regs[TextureProgram::kRegisters];
    a.colorMap->run(ctx, regs);
    const uint8_t out = a.colorMap->output[size_t(TexInput::BaseColor)];
    // power already holds the intensity that the caller multiplies in again, so it is divided out
    // here.
    if (out == TextureProgram::kConstant)
        return a.power * (a.intensity > 0 ? 1.f / a.intensity : 0.f);
    const Vec3 c(regs[out].x, regs[out].y, regs[out].z);
    return isFinite(c) ? vmax(c, Vec3(0.f)) : Vec3(0.f);
}

// Each analytic sample is a delta one with density 1. Its radiance therefore stands for the
// irradiance at normal incidence, also where the direction is spread over a disc or a bulb.
bool LightSampler::sampleAnalytic(const Analytic &a, const Vec3 &from, Sample2 s, LightSample &out) const
{
    out.delta = true;
    out.pdf = 1.f;
    out.carrier = a.carrier;
    if (a.type == LightType::Directional) {
        const Vec3 toSun = -a.direction;
        out.wi = a.cosMax < 1.f ? a.toSun.toWorld(sampleUniformCone(s, a.cosMax)) : toSun;
        out.radiance = a.power;
        out.distance = kInfinity;
        return true;
    }
    const Vec3 d = a.position - from;
    const float dist2 = dot(d, d);
    if (!(dist2 > 0))
        return false;
    const float dist = std::sqrt(dist2);
    const Vec3 toCentre = d * (1.f / dist);
    float falloff = 1.f;
    if (a.type == LightType::Spot)
        falloff = smoothstep(a.cosOuter, a.cosInner, dot(-toCentre, a.direction));
    else if (a.profile)
        falloff = a.profile->at(-dot(toCentre, a.profileX), -dot(toCentre, a.profileY), -dot(toCentre, a.direction));
    const Vec3 power = a.colorMap && falloff > 0 ? stencilColor(a, -toCentre) * a.intensity : a.power;
    // Outside a bulb of some size: a direction towards it, uniform in the
    // solid angle it covers, whose radiance (intensity over its projected
    // area) times that solid angle is the sample's irradiance. From inside
    // (or for a point) the centre.
    const float sin2Max = a.radius * a.radius / dist2;
    // The margin below 1 also sends points just outside the bulb's surface to the centre case.
    if (a.radius > 0 && sin2Max < 0.9999f) {
        const float cosMax = std::sqrt(1.f - sin2Max);
        const float oneMinusCos = sin2Max / (1.f + cosMax);
        const Vec3 local = sampleUniformCone(s, cosMax);
        out.wi = normalize(Onb(toCentre).toWorld(local));
        const float cosTheta = std::clamp(dot(out.wi, toCentre), cosMax, 1.f);
        const float sin2 = std::max(0.f, 1.f - cosTheta * cosTheta);
        // The near crossing with the bulb: for radius 1 and a centre 2 away, straight ahead, 2 - 1
        // = 1. The inner max keeps rounding at the rim from giving the root of a negative number.
        out.distance = std::max(0.f, dist * cosTheta - std::sqrt(std::max(0.f, a.radius * a.radius - dist2 * sin2)));
        // Far away oneMinusCos nears radius^2 / (2 dist2), so this nears falloff / dist2, the
        // value for a point.
        out.radiance = power * (falloff * 2.f * oneMinusCos / (a.radius * a.radius));
        return falloff > 0 && out.distance > 0;
    }
    out.distance = dist;
    out.wi = toCentre;
    out.radiance = power * (falloff / dist2);
    return falloff > 0;
}

bool LightSampler::sampleEmitter(const Emitter &e, const Vec3 &from, Sample2 s, LightSample &out) const
{
    const Sample2 b = sampleTriangle(s);
    const Vec3 q = e.p0 + e.e1 * b.u + e.e2 * b.v;
    const Vec3 d = q - from;
    const float dist2 = dot(d, d);
    if (!(dist2 > 0) || e.area <= 0)
        return false;
    out.distance = std::sqrt(dist2);
    out.wi = d * (1.f / out.distance);
    const float towards = -dot(e.n, out.wi);
    // The sign of `towards` tells which face the point sees; a face that does not emit gives no
    // sample.
    if (!(towards > 0 ? e.front : e.back))
        return false;
    const float cosLight = std::fabs(towards);
    if (cosLight < 1e-6f)
        return false;
    out.radiance = e.radiance;
    // From density over area to solid angle: area 2, seen face on from distance 2, gives 4 / (2 *
    // 1) = 2.
    out.pdf = dist2 / (e.area * cosLight);
    out.delta = false;
    out.unmet = e.unmet;
    return true;
}

// The density with which a draw by m_surface would have given this hit, for weighing a ray that
// found the triangle by itself. It has to stay equal to sampleEmitter()'s density times the
// selection chance. ray.direction must be a unit vector, so that t is the distance.
float LightSampler::trianglePdf(uint32_t instance, uint32_t prim, const Ray &ray, float t) const
{
    if (instance >= m_firstEmitter.size() || m_firstEmitter[instance] == kNone || m_surface.pmf.empty())
        return 0.f;
    const size_t emitter = size_t(m_firstEmitter[instance]) + prim;
    const Emitter &e = m_emitters[emitter];
    const float towards = -dot(e.n, ray.direction);
    const float cosLight = std::fabs(towards);
    if (e.area <= 0 || cosLight <= 0 || !(towards > 0 ? e.front : e.back))
        return 0.f;
    const size_t entry = emitter + m_analytic.size() + (m_hasEnvironment ? 1 : 0);
    return m_surface.pmf[entry] * t * t / (e.area * cosLight);
}

// Picks by m_surface as sample() does, but keeps the given unit direction and asks whether the
// chosen light lies along it. For a small mesh any of its triangles may be met, so the chance of
// trying the right light is the group's sum, returned in out.group.
bool LightSampler::meetSurface(const Vec3 &from, float choice, const Vec3 &wi, LightSample &out) const
{
    if (!hasEmitters())
        return false;
    const uint32_t entry = entryOf(m_surface, choice);
    const size_t firstEntry = m_analytic.size() + (m_hasEnvironment ? 1 : 0);
    if (entry == kNone || entry < firstEntry)
        return false;
    const Emitter &chosen = m_emitters[entry - firstEntry];
    // The nearest of the group's triangles along wi (Moeller-Trumbore).
    float nearest = kInfinity;
    uint32_t met = kNone;
    for (uint32_t k = chosen.groupFirst; k < chosen.groupFirst + chosen.groupCount; ++k) {
        const Emitter &e = m_emitters[k];
        const Vec3 p = cross(wi, e.e2);
        const float det = dot(e.e1, p);
        // Nearly parallel to the triangle. Either sign passes, since both faces may emit.
        if (!(std::fabs(det) > 1e-12f))
            continue;
        const float inv = 1.f / det;
        const Vec3 d = from - e.p0;
        const float u = dot(d, p) * inv;
        if (!(u >= 0.f && u <= 1.f))
            continue;
        const Vec3 q = cross(d, e.e1);
        const float v = dot(wi, q) * inv;
        if (!(v >= 0.f && u + v <= 1.f))
            continue;
        const float t = dot(e.e2, q) * inv;
        if (t > 0.f && t < nearest) {
            nearest = t;
            met = k;
        }
    }
    if (met == kNone)
        return false;
    const Emitter &e = m_emitters[met];
    const float towards = -dot(e.n, wi);
    const float cosLight = std::fabs(towards);
    // Tested after the search, so that a dark face in front hides the group's triangles behind it.
    if (e.unmet || e.area <= 0 || cosLight < 1e-6f || !(towards > 0 ? e.front : e.back))
        return false;
    out.wi = wi;
    out.distance = nearest;
    out.radiance = e.radiance;
    // The met triangle's own chance, not the group's, so that the density agrees with
    // trianglePdf() for the same hit.
    out.pdf = m_surface.pmf[firstEntry + met] * nearest * nearest / (e.area * cosLight);
    out.delta = false;
    out.unmet = false;
    out.carrier = kNoCarrier;
    out.group = chosen.groupSelection;
    out.instance = e.instance;
    return out.pdf > 0 && std::isfinite(out.pdf) && !isBlack(out.radiance);
}

bool LightSampler::soleDirectional(Directional &out) const
{
    if (m_soleDirectional == kNone)
        return false;
    // As sample() and sampleAnalytic() make it.
    const Analytic &a = m_analytic[m_soleDirectional - (m_hasEnvironment ? 1 : 0)];
    // The frame, cone and density let a caller draw this light itself, without going through the
    // table.
    out.toSun = a.toSun;
    out.towards = -a.direction;
    out.power = a.power;
    out.cosMax = a.cosMax;
    out.pdf = 1.f * m_surface.pmf[m_soleDirectional];
    out.carrier = a.carrier;
    return true;
}

// The chance that meetSurface() tries the group of this triangle; 0 for an instance that does not
// emit.
float LightSampler::groupSelection(uint32_t instance, uint32_t prim) const
{
    if (instance >= m_firstEmitter.size() || m_firstEmitter[instance] == kNone)
        return 0.f;
    const size_t emitter = size_t(m_firstEmitter[instance]) + prim;
    return emitter < m_emitters.size() ? m_emitters[emitter].groupSelection : 0.f;
}

}  // namespace vyr::pt
