/*
 * Resolves what a camera ray sees once it leaves the scene, and where it crosses the invisible
 * shadow ground. Both set() calls turn user settings and scene bounds into checked members, which
 * the const queries then read, so set() comes first and again whenever settings or bounds change.
 * Backdrop::radiance() picks hidden, colour, plate or environment, bending the environment look-up
 * through domeDirection(). uniform() has to mirror those branches, or a varying background would
 * be taken for a constant one.
 */
#include "vyrrender/pt/lighting/ptbackdrop.h"

#include <algorithm>
#include <cmath>

namespace vyr::pt {

namespace {

// Without a size of its own the ground reaches this many scene radii out.
constexpr float kGroundPerRadius = 4.f;
// Share of the ground, from the edge in, over which shadows fade out.
constexpr float kEdgeFade = 0.2f;
constexpr int kMaxSamples = 64;

float finiteOr(float v, float fallback) { return std::isfinite(v) ? v : fallback; }

}  // namespace

void Backdrop::set(const Background &background, const Environment &environment, const Bounds &sceneBounds)
{
    m_kind = background.kind;
    m_visible = background.visible;
    const Vec3 colour(background.colour);
    m_colour = isFinite(colour) ? vmax(colour, Vec3(0.f)) : Vec3(0.f);
    // An invalid plate is dropped here, so radiance() and uniform() need only test the pointer and
    // fall back to the colour.
    m_backplate = background.backplate && background.backplate->valid() ? background.backplate : nullptr;
    const float gamma = finiteOr(environment.gamma, 1.f);
    m_plateScale = background.adjust ? std::max(0.f, finiteOr(environment.intensity, 1.f)) : 1.f;
    m_plateGain = background.adjust ? std::max(0.f, finiteOr(environment.gain, 1.f)) : 1.f;
    m_plateInvGamma = background.adjust && gamma > 0 ? 1.f / gamma : 1.f;
    m_adjust = m_plateScale != 1.f || m_plateGain != 1.f || m_plateInvGamma != 1.f;
    const float size = finiteOr(environment.domeSize, 0.f);
    const bool bounded = !sceneBounds.empty() && isFinite(sceneBounds.lo) && isFinite(sceneBounds.hi);
    // The size is a diameter; radius 0 stands for an infinitely distant dome and makes
    // domeDirection() return the ray's own direction.
    m_domeRadius = bounded && size > 0 ? 0.5f * size : 0.f;
    if (m_domeRadius > 0) {
        const Vec3 c = sceneBounds.centre();
        m_groundY = sceneBounds.lo.y;
        m_domeCentre = {c.x, m_groundY + finiteOr(environment.domeHeight, 0.f), c.z};
    }
    m_flatten = environment.flattenGround;
}

Vec3 Backdrop::domeDirection(const Ray &ray) const
{
    const Vec3 &d = ray.direction;
    if (!(m_domeRadius > 0))
        return d;
    const Vec3 o = ray.origin - m_domeCentre;
    const float r2 = m_domeRadius * m_domeRadius;
    const float b = dot(o, d), c = dot(o, o) - r2;
    // From outside the dome it is as far as any environment.
    if (!(c < 0))
        return d;
    // With the origin 2 above the ground and d.y = -0.5, the ray lands at t = 4. A landing point
    // outside the dome is ignored and the dome wall is used instead.
    if (m_flatten && d.y < 0 && ray.origin.y > m_groundY) {
        const Vec3 p = o + d * ((m_groundY - ray.origin.y) / d.y);
        if (dot(p, p) < r2)
            return normalize(p);
    }
    // The origin is inside, so c < 0 and the root exceeds |b|: t is the exit ahead of the ray. The
    // formula needs a unit direction.
    const float t = -b + std::sqrt(std::max(0.f, b * b - c));
    return normalize(o + d * t);
}

Vec3 Backdrop::radiance(const EnvironmentMap &environment, const Ray &ray, const float *image) const
{
    if (!m_visible)
        return Vec3(0.f);
    switch (m_kind) {
    case Background::Kind::Colour: return m_colour;
    case Background::Kind::Backplate:
        if (!m_backplate)
            return m_colour;
        if (image) {
            const vyrColor c = m_backplate->sample(std::clamp(image[0], 0.f, 1.f), 1.f - std::clamp(image[1], 0.f, 1.f));
            if (!m_adjust)
                return Vec3(c.r, c.g, c.b);
            const auto adjusted = [this](float v) {
                return m_plateScale * std::pow(std::max(m_plateGain * v, 0.f), m_plateInvGamma);
            };
            return Vec3(adjusted(c.r), adjusted(c.g), adjusted(c.b));
        }
        // A plate without an image position shows the environment instead.
        break;
    case Background::Kind::Environment: break;
    }
    if (!environment.emits())
        return Vec3(0.f);
    return environment.radiance(domeDirection(ray));
}

bool Backdrop::uniform(const EnvironmentMap &environment) const
{
    if (!m_visible || m_kind == Background::Kind::Colour)
        return true;
    if (m_kind == Background::Kind::Backplate && m_backplate)
        return false;
    return m_kind == Background::Kind::Backplate || environment.plain() || !environment.emits();
}

void ShadowCatcher::set(const ShadowGround &ground, const Bounds &sceneBounds)
{
    m_on = ground.enabled && !sceneBounds.empty() && isFinite(sceneBounds.lo) && isFinite(sceneBounds.hi);
    // The other members keep their earlier values and meets() doesn't test m_on, so enabled() has
    // to be asked first.
    if (!m_on)
        return;
    const Vec3 c = sceneBounds.centre();
    m_y = sceneBounds.lo.y;
    m_cx = c.x;
    m_cz = c.z;
    const float size = finiteOr(ground.size, 0.f);
    // The floor on the radius keeps m_half above zero for a single-point scene; meets() divides by
    // it.
    m_half = size > 0 ? 0.5f * size : kGroundPerRadius * std::max(sceneBounds.radius(), 1e-3f);
    m_round = ground.round;
    m_shadows = ground.shadows;
    m_occlusion = ground.occlusion;
    m_reflection = ground.reflection;
    const Vec3 shadow(ground.shadowColor);
    m_shadow = isFinite(shadow) ? vmin(vmax(shadow, Vec3(0.f)), Vec3(1.f)) : Vec3(0.f);
    m_samples = std::clamp(ground.samples, 1, kMaxSamples);
}

bool ShadowCatcher::meets(const Ray &ray, float limit, GroundHit &out) const
{
    float dx, dz, reach;
    if (!crosses(ray, limit, dx, dz, reach))
        return false;
    out.p = {m_cx + dx, m_y, m_cz + dz};
    // With m_half 10, a reach of 8 gives 0, 9 gives 0.5 and 10 would give 1.
    out.edge = std::clamp((reach / m_half - (1.f - kEdgeFade)) / kEdgeFade, 0.f, 1.f);
    return true;
}

}  // namespace vyr::pt
