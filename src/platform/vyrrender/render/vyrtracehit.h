// Library-internal helpers of the tracing interface: a ray's hit as the path
// tracer's shading code wants it, and the conversions on the way.
#pragma once

#include <algorithm>
#include <cmath>

#include "vyrrender/pt/ptmath.h"
#include "vyrrender/scene/vyrscene.h"

namespace vyrtrace {

inline bool finite(const vyrVector &v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Unit length in single precision; zero or non-finite input stays unusable.
inline vyr::pt::Vec3 unit(const vyrVector &v)
{
    vyrVector u = v;
    return vyr::pt::Vec3(u.normalize());
}

inline bool isUnit(const vyr::pt::Vec3 &v) { return isFinite(v) && dot(v, v) > 0.5f; }

inline vyrVector toVector(const vyr::pt::Vec3 &v) { return {v.x, v.y, v.z}; }
inline vyrColor toColor(const vyr::pt::Vec3 &v) { return {v.x, v.y, v.z}; }

inline bool hasHit(const vyrRay *ray) { return ray && ray->dist < vyrRay::kNoHit; }

// The ray as the path tracer's query over [min_dist, dist); false when it is
// not a ray (a zero or non-finite direction or origin, an empty or
// non-finite interval).
inline bool toPtRay(const vyrRay &ray, vyr::pt::Ray &out)
{
    out.direction = unit(ray.direction);
    out.origin = vyr::pt::Vec3(ray.origin);
    out.tnear = float(ray.min_dist);
    out.tfar = float(std::min(ray.dist, double(vyr::pt::kInfinity)));
    return finite(ray.origin) && isFinite(out.origin) && isUnit(out.direction) && out.tnear >= 0 &&
           out.tfar > out.tnear;
}

// The hit of a ray seen from where the ray came from.
struct Hit_frame {
    vyr::pt::Vec3 ns;        // shading normal
    vyr::pt::Vec3 ng;        // geometric normal, outside by winding
    vyr::pt::Vec3 wo;        // towards the ray's origin
    vyr::pt::Vec3 n;         // shading normal on the side of wo
    vyr::pt::Vec3 ngFacing;  // geometric normal on the side of wo
    bool entering = true;    // wo outside the surface
    bool valid = false;

    explicit Hit_frame(const vyrRay &ray)
    {
        ns = unit(ray.hit_normal);
        ng = unit(ray.geom_normal);
        // A caller that gives only the shading normal.
        if (!isUnit(ng))
            ng = ns;
        wo = -unit(ray.direction);
        valid = isUnit(ns) && isUnit(wo);
        entering = dot(wo, ng) >= 0;
        ngFacing = entering ? ng : -ng;
        n = dot(ns, wo) > 0 ? ns : ngFacing;
    }
};

}  // namespace vyrtrace
