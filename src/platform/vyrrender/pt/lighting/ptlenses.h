// Smooth glass objects as a surface's second way to the lights behind
// them: a direction into the sphere that bounds one, along which the glass
// may carry a small light's caustic that the surface's own draws would
// rarely find.
#pragma once

#include <cstdint>
#include <vector>

#include "vyrrender/pt/geometry/ptgeometry.h"
#include "vyrrender/pt/ptsampler.h"

namespace vyr::pt {

class LensSampler {
public:
    // The instances for which `lens` holds, by their bounding spheres.
    void build(const std::vector<MeshData> &meshes, const std::vector<InstanceData> &instances,
               const std::vector<bool> &lens);

    bool empty() const { return m_spheres.empty(); }
    // A direction from `from` uniform in the cone of one sphere (picked by
    // choice, all alike), and its density in solid angle over all of them
    // (pdf()); false where the sphere picked holds `from`.
    bool sample(const Vec3 &from, float choice, Sample2 s, Vec3 &wi, float &pdf) const;
    // The density with which sample() from `from` gives the unit direction wi.
    float pdf(const Vec3 &from, const Vec3 &wi) const;

private:
    struct Sphere {
        Vec3 centre;
        float radius = 0;
    };
    // The cone of directions from `from` into s: its axis and the cosine of
    // its half angle, and its solid angle's inverse; false from inside.
    static bool cone(const Sphere &s, const Vec3 &from, Vec3 &axis, float &cosMax, float &invSolidAngle);

    std::vector<Sphere> m_spheres;
};

}  // namespace vyr::pt
