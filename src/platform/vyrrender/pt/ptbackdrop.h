// What camera rays see behind the scene: the background (the environment
// with its own gain and gamma, or black) and the invisible shadow ground.
#pragma once

#include "vyrrender/pt/ptenvironment.h"
#include "vyrrender/pt/ptmath.h"
#include "vyrrender/pt/ptscene.h"

namespace vyr::pt {

class Backdrop {
public:
    void set(const Background &background);
    // Black when hidden.
    Vec3 radiance(const EnvironmentMap &environment, const Vec3 &direction) const;

private:
    bool m_visible = true;
    float m_gain = 1.f;
    float m_invGamma = 1.f;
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
    int samples() const { return m_samples; }
    // The tint of the background at a point lit by this share (0..1) of
    // what would reach it without the scene.
    Vec3 tint(float lit) const { return m_shadow + (Vec3(1.f) - m_shadow) * lit; }
    // A ray from above that meets the ground before `limit` (its first
    // surface; kInfinity when none).
    bool meets(const Ray &ray, float limit, GroundHit &out) const;

private:
    bool m_on = false;
    float m_y = 0, m_cx = 0, m_cz = 0;
    float m_half = 0;
    bool m_round = true;
    Vec3 m_shadow{0.f};
    int m_samples = 4;
};

}  // namespace vyr::pt
