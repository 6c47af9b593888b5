// Next-event estimation: picks one light source (the environment, a point,
// spot or directional light, or an emissive triangle) and a point on it.
#pragma once

#include <cstdint>
#include <vector>

#include "vyrrender/pt/ptbsdf.h"
#include "vyrrender/pt/ptenvironment.h"
#include "vyrrender/pt/ptgeometry.h"
#include "vyrrender/pt/ptsampler.h"

namespace vyr::pt {

struct LightSample {
    Vec3 wi;              // towards the light, unit
    Vec3 radiance;        // for delta lights: intensity / distance^2 or irradiance
    float pdf = 0;        // solid angle, selection included; delta: selection only
    float distance = kInfinity;
    bool delta = false;   // cannot be hit by a BSDF-sampled ray
    uint32_t carrier = kNoCarrier;  // instance the shadow ray passes through
};

class LightSampler {
public:
    // environment must outlive the sampler (it is the world's own).
    void build(const std::vector<MeshData> &meshes, const std::vector<InstanceData> &instances,
               const std::vector<ShadingParams> &materials, const std::vector<Light> &lights,
               const EnvironmentMap &environment, const Bounds &sceneBounds);

    bool empty() const { return m_cdf.empty(); }
    bool sample(const Vec3 &from, float choice, Sample2 s, LightSample &out) const;

    // For multiple importance sampling of BSDF-sampled rays that met a light:
    // the probability of picking the environment (its density of sample() is
    // this times the environment's own), and the density of sample() for a
    // point on an emissive triangle hit at distance t.
    float environmentSelection() const { return m_hasEnvironment ? m_pmf[0] : 0.f; }
    float trianglePdf(uint32_t instance, uint32_t prim, const Ray &ray, float t) const;

private:
    struct Emitter {
        Vec3 p0, e1, e2;
        Vec3 n;  // unit
        float area = 0;
        Vec3 radiance;
    };
    struct Analytic {
        LightType type = LightType::Point;
        Vec3 position, direction;
        Vec3 power;  // intensity or irradiance, colour applied
        float cosInner = 1, cosOuter = 0;
        float cosMax = 1;  // half angle of the sun disk
        uint32_t carrier = kNoCarrier;
    };
    // Entries of the selection table: 0 environment (when it emits), then
    // the analytic lights, then the emissive triangles.
    enum : uint32_t { kNone = 0xFFFFFFFFu };

    bool sampleEmitter(const Emitter &e, const Vec3 &from, Sample2 s, LightSample &out) const;
    bool sampleAnalytic(const Analytic &a, const Vec3 &from, Sample2 s, LightSample &out) const;

    const EnvironmentMap *m_environment = nullptr;
    bool m_hasEnvironment = false;
    std::vector<Analytic> m_analytic;
    std::vector<Emitter> m_emitters;
    std::vector<uint32_t> m_firstEmitter;  // per instance, kNone when not emissive
    std::vector<float> m_pmf;
    std::vector<float> m_cdf;  // size pmf + 1
};

}  // namespace vyr::pt
