// The light from infinitely far away: a lat-long HDR map importance sampled
// by a 2D table over luminance x sin(theta) (luminance of the brightest texel
// in each texel's bilinear footprint), or a plain colour.
#pragma once

#include <cstdint>
#include <vector>

#include "vyrrender/pt/ptmath.h"
#include "vyrrender/pt/system/ptpages.h"
#include "vyrrender/pt/ptsampler.h"
#include "vyrrender/pt/ptscene.h"

namespace vyr::pt {

class WorkerPool;

struct EnvironmentSample {
    Vec3 direction;  // towards the environment
    Vec3 radiance;
    float pdf = 0;   // solid angle
};

// Piecewise-constant density over [0, 1) as alias tables (Walker, Vose): a
// sample costs one table entry, where a search through a cumulative table
// costs a chain of dependent cache misses.
class AliasTable1D {
public:
    struct Entry {
        float keep = 1;  // probability of staying in this segment
        uint32_t alias = 0;
    };
    // Writes count entries from `table` on (many tables can share one
    // array). Returns the sum of the weights; all zero gives a uniform
    // density.
    static double build(const float *weights, int count, Entry *table);
    // Segment holding s and the position within it, in [0, 1).
    static int sample(const Entry *entries, int count, float s, float &offset);
};

class EnvironmentMap {
public:
    // A map whose size does not match its pixels, or has no pixels, falls
    // back to the plain colour; negative or non-finite pixels count as black.
    // The tables are built on the pool's workers where one is given; the
    // result is the same either way.
    void set(const Environment &env, WorkerPool *pool = nullptr);

    // Whether the environment gives any light at all.
    bool emits() const { return m_emits; }
    // A plain colour, no map.
    bool plain() const { return m_width == 0; }
    // The radiance averaged over the sphere.
    Vec3 mean() const { return m_mean; }
    // The mixture's share of cosine-weighted directions (1 for a plain colour).
    float cosineShare() const { return m_cosineShare; }
    // With pdf, also the solid-angle density of sample() for the direction.
    Vec3 radiance(const Vec3 &direction, float *pdf = nullptr) const;
    float pdf(const Vec3 &direction) const;
    EnvironmentSample sample(Sample2 s) const;
    // For a point whose light comes from the hemisphere about n: a plain
    // colour cosine-weighted about n, a map by a mixture of that and the
    // map's own density (so that neither a bright spot nor the hemisphere
    // is missed), the more by the map's the more of its light its hot spots
    // hold. pdfAbove() is the mixture's density.
    EnvironmentSample sampleAbove(const Vec3 &n, Sample2 s) const;
    float pdfAbove(const Vec3 &n, const Vec3 &direction) const;
    // The same from pdf(direction), where the caller has it already.
    float pdfAbove(const Vec3 &n, const Vec3 &direction, float mapPdf) const;

private:
    Vec3 toLocal(const Vec3 &d) const;
    Vec3 toWorld(const Vec3 &d) const;
    const Vec3 &texel(int x, int y) const { return m_texels[size_t(y) * m_width + x].radiance; }
    // Bilinear radiance at (u, v); with weight, also the sampling weight of
    // the texel that holds (u, v), one of the four read.
    Vec3 lookup(float u, float v, float *weight = nullptr) const;
    void buildDistribution(const PageFloats &across, WorkerPool *pool);
    // The density in (u, v): the weight over the mean weight.
    float density(size_t texel) const { return m_texels[texel].weight * m_invMean; }

    // The weight sits beside the radiance: a sample reads both at once.
    struct Texel {
        Vec3 radiance;  // intensity applied
        float weight = 0;  // for sampling
    };

    int m_width = 0, m_height = 0;
    // A new document's map would otherwise fault in fresh pages.
    PageArray<Texel> m_texels;
    Vec3 m_color;                // plain colour, intensity applied
    Vec3 m_mean;
    float m_cosRot = 1.f, m_sinRot = 0.f;
    bool m_emits = false;
    float m_invMean = 0.f;  // texels over the sum of their weights
    // Share of sampleAbove() drawn cosine-weighted, from how much of the
    // map's light its hot spots hold.
    float m_cosineShare = 1.f;

    std::vector<AliasTable1D::Entry> m_rows;
    PageArray<AliasTable1D::Entry> m_columns;  // width entries per row
};

}  // namespace vyr::pt
