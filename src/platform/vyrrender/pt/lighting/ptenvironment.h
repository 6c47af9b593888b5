// The light from infinitely far away: a lat-long HDR map importance sampled
// by a 2D table over luminance x sin(theta) (luminance of the brightest texel
// in each texel's bilinear footprint), or a plain colour.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "vyrrender/pt/ptmath.h"
#include "vyrrender/pt/shading/ptdiffuse.h"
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
    // For a point whose light comes from the hemisphere about n, with no
    // BSDF sampling beside it (the shadow catcher): a plain colour
    // cosine-weighted about n, a map by a mixture of that and the map's own
    // density (so that neither a bright spot nor the hemisphere is missed),
    // the more by the map's the more of its light its hot spots hold.
    // pdfAbove() is the mixture's density.
    EnvironmentSample sampleAbove(const Vec3 &n, Sample2 s) const;
    float pdfAbove(const Vec3 &n, const Vec3 &direction) const;
    // The same from pdf(direction), where the caller has it already.
    float pdfAbove(const Vec3 &n, const Vec3 &direction, float mapPdf) const;

    // A map's light in two parts: what lies above a level a few times the
    // map's mean luminance (a sun, a window, a lamp) and the rest. Surfaces
    // sample the hot part as a light, weighed against their BSDF by MIS, and
    // leave the rest to BSDF sampling alone, which finds an even sky as well
    // as a shadow ray would, without spending the ray.
    bool hotEmits() const { return !m_hotTexels.empty(); }
    // radiance(direction), with its hot part and sampleHot()'s density
    // there, from one look-up.
    Vec3 radiance(const Vec3 &direction, Vec3 &hot, float &hotPdf) const;
    // What the sky lanes read of a map (not of a plain colour).
    diffuse::Sky skyLanes() const;
    // A direction by the hot part, with the hot part of its radiance.
    EnvironmentSample sampleHot(Sample2 s) const;
    // False where every direction sampleHot() can give lies below the plane
    // of n (unit), by a margin: a surface facing away from the sun.
    bool hotAbove(const Vec3 &n) const { return dot(n, m_hotAxis) > m_hotLimit; }

private:
    Vec3 toLocal(const Vec3 &d) const
    {
        return {m_cosRot * d.x - m_sinRot * d.z, d.y, m_sinRot * d.x + m_cosRot * d.z};
    }
    Vec3 toWorld(const Vec3 &d) const
    {
        return {m_cosRot * d.x + m_sinRot * d.z, d.y, -m_sinRot * d.x + m_cosRot * d.z};
    }
    const Vec3 &texel(int x, int y) const { return m_texels[size_t(y) * m_width + x].radiance; }
    // Bilinear radiance at (u, v); with weight, also the sampling weight of
    // the texel that holds (u, v), one of the four read, and with row its
    // row.
    Vec3 lookup(float u, float v, float *weight = nullptr, int *row = nullptr) const;
    // The hot part's tables and the cosine share, from the weights' sum
    // and each row's largest weight.
    void buildHot(WorkerPool *pool, double total, const std::vector<float> &rowMost);
    void buildHotCone();
    // The hot part's sampling weight of texel (x, y); zero where no texel of
    // the look-up about it is above the level.
    float hotWeight(size_t texel, int y) const
    {
        return std::max(0.f, m_texels[texel].weight - m_hotWeightLevel * m_rowSin[size_t(y)]);
    }
    Vec3 hotPart(const Vec3 &radiance) const
    {
        const float l = luminance(radiance);
        return l > m_hotLevel ? radiance * (1.f - m_hotLevel / l) : Vec3(0.f);
    }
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

    // The hot part: the luminance it starts at; the texels whose weight
    // reaches above it (few, so that their table stays in the cache) and
    // their table; texels over the sum of their weights.
    float m_hotLevel = 0.f, m_hotWeightLevel = 0.f;
    std::vector<uint32_t> m_hotTexels;
    std::vector<AliasTable1D::Entry> m_hotTable;
    // What a sample of each hot texel reads, side by side: its place and
    // its weight times m_invHotMean.
    struct HotTexel {
        float x, y;
        float density;
    };
    std::vector<HotTexel> m_hotPlaces;
    // A cone about the hot texels (world space): its axis and minus the
    // sine of its half angle with a margin.
    Vec3 m_hotAxis;
    float m_hotLimit = -2.f;
    float m_invHotMean = 0.f;
    std::vector<float> m_rowSin;  // sin(theta) at each row's middle

    std::vector<AliasTable1D::Entry> m_rows;
    PageArray<AliasTable1D::Entry> m_columns;  // width entries per row
};

}  // namespace vyr::pt
