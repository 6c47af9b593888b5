// Next-event estimation: picks one light source (the environment, a point,
// spot or directional light, or an emissive triangle) and a point on it.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "vyrrender/pt/shading/ptbsdf.h"
#include "vyrrender/pt/lighting/ptenvironment.h"
#include "vyrrender/pt/geometry/ptgeometry.h"
#include "vyrrender/pt/ptsampler.h"

namespace vyr::pt {

struct LightSample {
    Vec3 wi;              // towards the light, unit
    Vec3 radiance;        // for delta lights: intensity / distance^2 or irradiance
    float pdf = 0;        // solid angle, selection included; delta: selection only
    float distance = kInfinity;
    bool delta = false;   // cannot be hit by a BSDF-sampled ray
    // A surface that BSDF-sampled rays pass through: its light comes by
    // this sample alone.
    bool unmet = false;
    uint32_t carrier = kNoCarrier;  // instance the shadow ray passes through
    // Of an emissive surface: the probability that the light choice picks
    // its group (LightSampler::meetSurface()), and its instance; 0 and
    // kNoCarrier for other lights.
    float group = 0;
    uint32_t instance = kNoCarrier;
};

class LightSampler {
public:
    // environment must outlive the sampler (it is the world's own).
    void build(const std::vector<MeshData> &meshes, const std::vector<InstanceData> &instances,
               const std::vector<ShadingParams> &materials, const std::vector<Material> &sources,
               const std::vector<Light> &lights,
               const EnvironmentMap &environment, const Bounds &sceneBounds);

    bool empty() const { return m_all.cdf.empty(); }
    // Any light next-event estimation at a surface picks: an environment
    // without hot spots (a plain colour, an even sky) is left to BSDF
    // sampling, which for a smooth radiance already draws about the best
    // directions there, where a shadow ray towards it would cost a ray for a
    // direction of about the same density.
    bool hasSurfaceLights() const { return !m_surface.cdf.empty(); }

    // For surface shading: one of the surface lights; of a map environment
    // its hot part (EnvironmentMap::sampleHot()), the rest being left to
    // BSDF sampling.
    bool sampleSurface(const Vec3 &from, float choice, Sample2 s, LightSample &out) const
    {
        if (m_surfaceSunOnly)
            return sampleHotEnvironment(s, out);
        return sample(m_surface, from, nullptr, choice, s, out, true);
    }
    // False where sampleSurface() from a surface of geometric normal n
    // (unit, on the side light may come from) can only give directions
    // below it.
    bool surfaceLightAbove(const Vec3 &n) const { return !m_surfaceSunOnly || m_environment->hotAbove(n); }
    // Whether sampleSurface() reads its choice: not where the environment's
    // hot part is the only light.
    bool surfaceChoice() const { return !m_surfaceSunOnly; }
    // Where sampleSurface() picks one directional light whatever its
    // choice, what its sample is made of (the lanes draw it side by side):
    // a direction about `towards` in the cone of cosMax (sampleUniformCone()
    // in the frame toSun) where cosMax < 1, of radiance power and density
    // pdf; false for any other lights.
    struct Directional {
        Onb toSun;
        Vec3 towards, power;
        float cosMax = 1.f, pdf = 0.f;
        uint32_t carrier = kNoCarrier;
    };
    bool soleDirectional(Directional &out) const;
    // Any light, the environment over the whole sphere (EnvironmentMap::
    // sample()), or with n against the hemisphere of n.
    bool sampleAny(const Vec3 &from, const Vec3 *n, float choice, Sample2 s, LightSample &out) const
    {
        return sample(m_all, from, n, choice, s, out);
    }
    // Where sampleAny() picks the environment whatever its choice (no other
    // light has any chance), the probability that it picks it with; else 0.
    float soleEnvironmentSelection() const;
    bool sample(const Vec3 &from, float choice, Sample2 s, LightSample &out) const
    {
        return sample(m_all, from, nullptr, choice, s, out);
    }

    // For multiple importance sampling of BSDF-sampled rays that met a light
    // after a surface: the probability with which sampleSurface() picks the
    // environment (its density is this times the hot part's), and
    // the density of sampleSurface() for a point on an emissive triangle hit at
    // distance t.
    float environmentSelection() const
    {
        return m_hasEnvironment && !m_surface.pmf.empty() ? m_surface.pmf[0] : 0.f;
    }
    float trianglePdf(uint32_t instance, uint32_t prim, const Ray &ray, float t) const;
    // A second way to the surface lights, by a direction a glossy lobe
    // drew: of the emissive surface that sampleSurface() with this choice
    // picks, its group (the instance's triangles, or a large mesh's one),
    // the nearest point that wi from `from` meets, as a light sample of it;
    // false where it meets none, or the surface shows in no reflection.
    bool meetSurface(const Vec3 &from, float choice, const Vec3 &wi, LightSample &out) const;
    // Whether meetSurface() can meet anything.
    bool hasEmitters() const { return !m_emitters.empty() && !m_surfaceSunOnly; }
    // The probability that meetSurface() tries the group of this emissive
    // triangle.
    float groupSelection(uint32_t instance, uint32_t prim) const;

private:
    struct Emitter {
        Vec3 p0, e1, e2;
        Vec3 n;  // unit
        float area = 0;
        Vec3 radiance;
        bool front = true, back = true;  // the faces that emit
        bool unmet = false;              // by BSDF-sampled rays
        // The group that meetSurface() tries with it, and its selection.
        uint32_t instance = 0, groupFirst = 0, groupCount = 1;
        float groupSelection = 0;
    };
    struct Analytic {
        LightType type = LightType::Point;
        Vec3 position, direction;
        Vec3 power;  // intensity or irradiance, colour applied
        float cosInner = 1, cosOuter = 0;
        float cosMax = 1;  // half angle of the sun disk
        float radius = 0;  // of a spherical bulb
        Onb toSun;         // frame about the direction towards the sun
        // Point light with a profile: its frame (z the axis).
        const LightProfile *profile = nullptr;
        Vec3 profileX, profileY;
        // Spot with a colour map: the map, the light's intensity without
        // its colour and the disc's distance and diameter.
        const TextureProgram *colorMap = nullptr;
        float intensity = 0, stencilDistance = 0, stencilWidth = 0;
        uint32_t carrier = kNoCarrier;
    };
    // Entries of the selection table: 0 environment (when it emits), then
    // the analytic lights, then the emissive triangles.
    enum : uint32_t { kNone = 0xFFFFFFFFu };

    // Selection probabilities and their running sums (size pmf + 1).
    struct Table {
        std::vector<float> pmf;
        std::vector<float> cdf;
        void build(bool environmentEntry, bool pickEnvironment, const std::vector<float> &weights, double others);
    };
    bool sample(const Table &table, const Vec3 &from, const Vec3 *n, float choice, Sample2 s, LightSample &out,
                bool hotEnvironment = false) const;
    // sample() of the environment's hot part where it is the only light
    // (its selection is one, the choice unread).
    bool sampleHotEnvironment(Sample2 s, LightSample &out) const;
    bool sampleEmitter(const Emitter &e, const Vec3 &from, Sample2 s, LightSample &out) const;
    // Table entry that a choice picks, as sample() picks it; kNone for none.
    uint32_t entryOf(const Table &table, float choice) const;
    bool sampleAnalytic(const Analytic &a, const Vec3 &from, Sample2 s, LightSample &out) const;
    // A spot's colour map towards w (unit, from the light).
    static Vec3 stencilColor(const Analytic &a, const Vec3 &w);

    const EnvironmentMap *m_environment = nullptr;
    bool m_hasEnvironment = false;
    std::vector<Analytic> m_analytic;
    // Holds the profiles the analytic lights point to.
    std::vector<std::shared_ptr<const LightProfile>> m_profiles;
    std::vector<std::shared_ptr<const TextureProgram>> m_colorMaps;
    std::vector<Emitter> m_emitters;
    std::vector<uint32_t> m_firstEmitter;  // per instance, kNone when not emissive
    Table m_all;
    Table m_surface;
    // m_surface holds the environment's hot part alone: a map-lit scene.
    bool m_surfaceSunOnly = false;
    // m_surface's one entry of any chance, where that is a directional
    // light's; kNone otherwise.
    uint32_t m_soleDirectional = kNone;
};

}  // namespace vyr::pt
