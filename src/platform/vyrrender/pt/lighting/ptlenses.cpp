/*
 * Keeps one bounding sphere for each chosen instance and draws directions into the cones those
 * spheres fill as seen from a point. build() replaces the spheres of an earlier call; sample()
 * picks a sphere, draws in its cone, then asks pdf() for the density over all the spheres. Both go
 * through cone(), so a sphere that holds the point gives no direction and adds no density.
 */
#include "vyrrender/pt/lighting/ptlenses.h"

#include <algorithm>
#include <cmath>

namespace vyr::pt {

void LensSampler::build(const std::vector<MeshData> &meshes, const std::vector<InstanceData> &instances,
                        const std::vector<bool> &lens)
{
    m_spheres.clear();
    for (size_t i = 0; i < instances.size() && i < lens.size(); ++i) {
        const InstanceData &inst = instances[i];
        if (!lens[i] || !inst.valid || inst.mesh >= meshes.size() || meshes[inst.mesh].vertices.empty())
            continue;
        const MeshData &mesh = meshes[inst.mesh];
        Bounds b;
        for (const Vertex &v : mesh.vertices)
            b.extend(inst.point(v.p));
        Sphere s;
        s.centre = (b.lo + b.hi) * 0.5f;
        // The farthest vertex sets the radius, which is tighter than half the box's diagonal where
        // no vertex sits in a corner.
        float r2 = 0.f;
        for (const Vertex &v : mesh.vertices) {
            const Vec3 d = inst.point(v.p) - s.centre;
            r2 = std::max(r2, dot(d, d));
        }
        // A little larger, so that rounding leaves no point of the surface
        // outside.
        s.radius = std::sqrt(r2) * (1.f + 1e-4f);
        if (s.radius > 0 && std::isfinite(s.radius) && isFinite(s.centre))
            m_spheres.push_back(s);
    }
}

bool LensSampler::cone(const Sphere &s, const Vec3 &from, Vec3 &axis, float &cosMax, float &invSolidAngle)
{
    const Vec3 d = s.centre - from;
    const float dist2 = dot(d, d);
    const float sin2Max = s.radius * s.radius / dist2;
    // Written negated so that a NaN ratio is refused as well.
    if (!(sin2Max < 1.f))
        return false;
    axis = d * (1.f / std::sqrt(dist2));
    cosMax = std::sqrt(1.f - sin2Max);
    // 1 - cosMax without the loss of a small cone's digits.
    const float oneMinusCos = sin2Max / (1.f + cosMax);
    invSolidAngle = 1.f / (2.f * kPi * oneMinusCos);
    return std::isfinite(invSolidAngle);
}

bool LensSampler::sample(const Vec3 &from, float choice, Sample2 s, Vec3 &wi, float &pdf) const
{
    if (m_spheres.empty())
        return false;
    const size_t n = m_spheres.size();
    // A choice that rounds up to n still picks the last sphere.
    const Sphere &picked = m_spheres[std::min(n - 1, size_t(choice * float(n)))];
    Vec3 axis;
    float cosMax, invSolidAngle;
    if (!cone(picked, from, axis, cosMax, invSolidAngle))
        return false;
    wi = normalize(Onb(axis).toWorld(sampleUniformCone(s, cosMax)));
    // Cones may overlap, so the density counts every sphere whose cone holds wi, not just the one
    // picked.
    pdf = this->pdf(from, wi);
    return pdf > 0;
}

float LensSampler::pdf(const Vec3 &from, const Vec3 &wi) const
{
    float sum = 0.f;
    for (const Sphere &s : m_spheres) {
        Vec3 axis;
        float cosMax, invSolidAngle;
        if (cone(s, from, axis, cosMax, invSolidAngle) && dot(wi, axis) >= cosMax)
            sum += invSolidAngle;
    }
    return m_spheres.empty() ? 0.f : sum / float(m_spheres.size());
}

}  // namespace vyr::pt
