// What camera rays see behind the scene: the background (the environment, a
// colour or a backplate, or black) and the invisible shadow ground.
#pragma once

#include "vyrrender/pt/lighting/ptenvironment.h"
#include "vyrrender/pt/ptmath.h"
#include "vyrrender/pt/ptscene.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace vyr::pt {

class Backdrop {
public:
    // The dome of the environment stands on the bottom of `sceneBounds`,
    // under their centre; an empty scene sees it infinitely far.
    void set(const Background &background, const Environment &environment, const Bounds &sceneBounds);
    // Along a camera ray; `image`, where given, is where the ray leaves the
    // camera in the frame (x right, y down, both 0..1), for the backplate.
    // Black when hidden.
    Vec3 radiance(const EnvironmentMap &environment, const Ray &ray, const float *image) const;
    // The same whatever the ray: the value, worked out once.
    bool uniform(const EnvironmentMap &environment) const;
    bool usesImage() const { return m_visible && m_kind == Background::Kind::Backplate && m_backplate; }
    // Whether radiance() is the environment's radiance along the ray.
    bool showsEnvironment() const
    {
        return m_visible && m_kind == Background::Kind::Environment && !(m_domeRadius > 0);
    }

private:
    // Where the map is looked up: where the ray meets the dome (or the
    // flattened ground inside it), seen from the dome's centre.
    Vec3 domeDirection(const Ray &ray) const;

    Background::Kind m_kind = Background::Kind::Environment;
    bool m_visible = true;
    Vec3 m_colour{1.f};
    std::shared_ptr<const Texture> m_backplate;
    // The environment's brightness and gamma where the backplate takes them.
    bool m_adjust = false;
    float m_plateScale = 1.f;
    float m_plateGain = 1.f;
    float m_plateInvGamma = 1.f;
    float m_domeRadius = 0.f;
    Vec3 m_domeCentre;
    float m_groundY = 0.f;
    bool m_flatten = false;
};

// Where a camera ray meets the shadow ground.
struct GroundHit {
    Vec3 p;
    // 0 inside, rising to 1 at the edge: shadows fade out there.
    float edge = 0;
};

class ShadowCatcher {
public:
    // The ground lies at the bottom of `sceneBounds`, centred under them;
    // off for an empty scene.
    void set(const ShadowGround &ground, const Bounds &sceneBounds);

    bool enabled() const { return m_on; }
    bool shadows() const { return m_shadows; }
    bool occlusion() const { return m_occlusion; }
    bool reflection() const { return m_reflection; }
    int samples() const { return m_samples; }
    // The tint of the background at a point lit by this share (0..1) of
    // what would reach it without the scene.
    Vec3 tint(float lit) const { return m_shadow + (Vec3(1.f) - m_shadow) * lit; }
    // A ray from above that meets the ground before `limit` (its first
    // surface; kInfinity when none).
    bool meets(const Ray &ray, float limit, GroundHit &out) const;
    // The same test without the point, inline: every camera ray makes it.
    bool meets(const Ray &ray, float limit) const
    {
        float dx, dz, reach;
        return crosses(ray, limit, dx, dz, reach);
    }
    // The square the ground lies in: its centre and half its side.
    Vec3 centre() const { return {m_cx, m_y, m_cz}; }
    float halfSize() const { return m_half; }

private:
    // A surface this close (relative) behind the ground is the ground
    // itself, as a floor mesh at the scene's bottom is: it wins.
    static constexpr float kSurfaceMargin = 1e-4f;
    // meets(), with where the ray meets the ground's plane from its centre
    // and how far out that is.
    bool crosses(const Ray &ray, float limit, float &dx, float &dz, float &reach) const
    {
        if (!(ray.direction.y < 0) || !(ray.origin.y > m_y))
            return false;
        const float t = (m_y - ray.origin.y) / ray.direction.y;
        if (!(t > ray.tnear) || !(t < ray.tfar) || !(t < limit * (1.f - kSurfaceMargin)))
            return false;
        dx = ray.origin.x + ray.direction.x * t - m_cx;
        dz = ray.origin.z + ray.direction.z * t - m_cz;
        reach = m_round ? std::sqrt(dx * dx + dz * dz) : std::max(std::fabs(dx), std::fabs(dz));
        return reach < m_half;
    }

    bool m_on = false;
    float m_y = 0, m_cx = 0, m_cz = 0;
    float m_half = 0;
    bool m_round = true;
    Vec3 m_shadow{0.f};
    int m_samples = 4;
    bool m_shadows = true;
    bool m_occlusion = false;
    bool m_reflection = false;
};

}  // namespace vyr::pt
