// The light from infinitely far away: a lat-long HDR map importance sampled
// by a 2D table over luminance x sin(theta) (luminance of the brightest texel
// in each texel's bilinear footprint), or a plain colour.
#pragma once

#include <vector>

#include "vyrrender/pt/ptmath.h"
#include "vyrrender/pt/ptsampler.h"
#include "vyrrender/pt/ptscene.h"

namespace vyr::pt {

struct EnvironmentSample {
    Vec3 direction;  // towards the environment
    Vec3 radiance;
    float pdf = 0;   // solid angle
};

class EnvironmentMap {
public:
    // A map whose size does not match its pixels, or has no pixels, falls
    // back to the plain colour; negative or non-finite pixels count as black.
    void set(const Environment &env);

    // Whether the environment gives any light at all.
    bool emits() const { return m_emits; }
    Vec3 radiance(const Vec3 &direction) const;
    // Solid-angle density of sample() for the direction.
    float pdf(const Vec3 &direction) const;
    EnvironmentSample sample(Sample2 s) const;

private:
    Vec3 toLocal(const Vec3 &d) const;
    Vec3 toWorld(const Vec3 &d) const;
    Vec3 texel(int x, int y) const { return m_texels[size_t(y) * m_width + x]; }
    Vec3 lookup(float u, float v) const;
    float footprintLuminance(int x, int y) const;
    void buildDistribution();

    int m_width = 0, m_height = 0;
    std::vector<Vec3> m_texels;  // intensity applied
    Vec3 m_color;                // plain colour, intensity applied
    float m_cosRot = 1.f, m_sinRot = 0.f;
    bool m_emits = false;

    // Piecewise-constant 2D table: the marginal over rows and, per row, the
    // conditional over columns (cumulative, normalised to end at 1).
    std::vector<float> m_weights;
    std::vector<float> m_marginal;     // m_height + 1
    std::vector<float> m_conditional;  // m_height x (m_width + 1)
    float m_weightMean = 0;
};

}  // namespace vyr::pt
