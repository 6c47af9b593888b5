#include "vyrrender/pt/ptbackdrop.h"

#include <algorithm>
#include <cmath>

namespace vyr::pt {

namespace {

// Without a size of its own the ground reaches this many scene radii out.
constexpr float kGroundPerRadius = 4.f;
// Share of the ground, from the edge in, over which shadows fade out.
constexpr float kEdgeFade = 0.2f;
// A surface this close (relative) behind the ground is the ground itself,
// as a floor mesh at the scene's bottom is: it wins.
constexpr float kSurfaceMargin = 1e-4f;
constexpr int kMaxSamples = 64;

float finiteOr(float v, float fallback) { return std::isfinite(v) ? v : fallback; }

}  // namespace

void Backdrop::set(const Background &background)
{
    m_visible = background.visible;
    m_gain = std::max(0.f, finiteOr(background.gain, 1.f));
    const float gamma = finiteOr(background.gamma, 1.f);
    m_invGamma = gamma > 0 ? 1.f / gamma : 1.f;
}

Vec3 Backdrop::radiance(const EnvironmentMap &environment, const Vec3 &direction) const
{
    if (!m_visible || !environment.emits())
        return Vec3(0.f);
    const Vec3 le = environment.radiance(direction) * m_gain;
    if (m_invGamma == 1.f)
        return le;
    return {std::pow(le.x, m_invGamma), std::pow(le.y, m_invGamma), std::pow(le.z, m_invGamma)};
}

void ShadowCatcher::set(const ShadowGround &ground, const Bounds &sceneBounds)
{
    m_on = ground.enabled && !sceneBounds.empty() && isFinite(sceneBounds.lo) && isFinite(sceneBounds.hi);
    if (!m_on)
        return;
    const Vec3 c = sceneBounds.centre();
    m_y = sceneBounds.lo.y;
    m_cx = c.x;
    m_cz = c.z;
    const float size = finiteOr(ground.size, 0.f);
    m_half = size > 0 ? 0.5f * size : kGroundPerRadius * std::max(sceneBounds.radius(), 1e-3f);
    m_round = ground.round;
    const Vec3 shadow(ground.shadowColor);
    m_shadow = isFinite(shadow) ? vmin(vmax(shadow, Vec3(0.f)), Vec3(1.f)) : Vec3(0.f);
    m_samples = std::clamp(ground.samples, 1, kMaxSamples);
}

bool ShadowCatcher::meets(const Ray &ray, float limit, GroundHit &out) const
{
    if (!(ray.direction.y < 0) || !(ray.origin.y > m_y))
        return false;
    const float t = (m_y - ray.origin.y) / ray.direction.y;
    if (!(t > ray.tnear) || !(t < ray.tfar) || !(t < limit * (1.f - kSurfaceMargin)))
        return false;
    const float dx = ray.origin.x + ray.direction.x * t - m_cx;
    const float dz = ray.origin.z + ray.direction.z * t - m_cz;
    const float reach = m_round ? std::sqrt(dx * dx + dz * dz) : std::max(std::fabs(dx), std::fabs(dz));
    if (!(reach < m_half))
        return false;
    out.p = {m_cx + dx, m_y, m_cz + dz};
    out.edge = std::clamp((reach / m_half - (1.f - kEdgeFade)) / kEdgeFade, 0.f, 1.f);
    return true;
}

}  // namespace vyr::pt
