/*
 * Answers what light arrives from a direction, and draws directions in proportion to it, for a
 * plain colour or a longitude-latitude map. set() stores the scaled texels and then builds the
 * tables that sample() and pdf() share: a running sum over the rows and one per row over its
 * columns. sample() goes from random numbers to a cell, to uv, to a world direction; pdf() walks
 * back to the same cell, so the two agree only while the uv and rotation helpers stay exact
 * inverses.
 */
#include "vyrrender/pt/ptenvironment.h"

#include <algorithm>
#include <cmath>

namespace vyr::pt {

namespace {

constexpr float kDegToRad = kPi / 180.f;

// Index i of the piecewise-constant segment [cdf[i], cdf[i+1]) holding s and
// the position within it.
int sampleSegment(const float *cdf, int count, float s, float &offset)
{
    // The first entry above s ends the segment, so empty ones are skipped: with cdf {0, 0.25,
    // 0.25, 1} and s = 0.25 this finds entry 3, hence segment 2 at offset 0.
    const float *it = std::upper_bound(cdf, cdf + count + 1, s);
    int i = std::clamp(int(it - cdf) - 1, 0, count - 1);
    // Only s at or past the end (rounding) can land on an empty segment.
    while (i > 0 && cdf[i + 1] <= cdf[i])
        --i;
    const float width = cdf[i + 1] - cdf[i];
    offset = width > 0 ? std::clamp((s - cdf[i]) / width, 0.f, 0.99999994f) : 0.5f;
    return i;
}

Vec3 directionFromUv(float u, float v)
{
    const float phi = u * 2.f * kPi - kPi;
    const float theta = v * kPi;
    const float st = std::sin(theta);
    return {st * std::sin(phi), std::cos(theta), -st * std::cos(phi)};
}

void uvFromDirection(const Vec3 &d, float &u, float &v)
{
    const float phi = std::atan2(d.x, -d.z);
    u = (phi + kPi) * (0.5f * kInvPi);
    // Rounding can push a unit vector's y just past 1, where acos gives NaN.
    v = std::acos(std::clamp(d.y, -1.f, 1.f)) * kInvPi;
}

}  // namespace

void EnvironmentMap::set(const Environment &env)
{
    const float rot = env.rotation * kDegToRad;
    m_cosRot = std::cos(rot);
    m_sinRot = std::sin(rot);
    const float scale = std::isfinite(env.intensity) ? std::max(0.f, env.intensity) : 0.f;
    m_color = vmax(Vec3(env.color) * scale, Vec3(0.f));
    if (!isFinite(m_color))
        m_color = Vec3(0.f);

    // A map with too few values is dropped, and m_color lights the scene instead. A valid map
    // takes the intensity but not the colour.
    const bool mapValid = env.width > 0 && env.height > 0 &&
                          env.rgb.size() >= size_t(env.width) * size_t(env.height) * 3;
    m_width = mapValid ? env.width : 0;
    m_height = mapValid ? env.height : 0;
    m_texels.assign(size_t(m_width) * m_height, Vec3(0.f));
    for (size_t i = 0; i < m_texels.size(); ++i) {
        const Vec3 c(env.rgb[3 * i], env.rgb[3 * i + 1], env.rgb[3 * i + 2]);
        m_texels[i] = isFinite(c) ? vmax(c * scale, Vec3(0.f)) : Vec3(0.f);
    }
    buildDistribution();
}

float EnvironmentMap::footprintLuminance(int x, int y) const
{
    // Bilinear lookups spread a texel into its neighbours; weighting by the
    // brightest texel around keeps the density above zero wherever the
    // lookup can be bright, or BSDF rays would meet unsampled hot spots.
    float lum = 0;
    for (int dy = -1; dy <= 1; ++dy) {
        // Rows clamp and columns wrap, just as in lookup().
        const int yy = std::clamp(y + dy, 0, m_height - 1);
        for (int dx = -1; dx <= 1; ++dx)
            lum = std::max(lum, luminance(texel((x + dx + m_width) % m_width, yy)));
    }
    return lum;
}

void EnvironmentMap::buildDistribution()
{
    m_weights.clear();
    m_marginal.clear();
    m_conditional.clear();
    m_weightMean = 0;
    if (m_width == 0) {
        m_emits = !isBlack(m_color);
        return;
    }
    const int w = m_width, h = m_height;
    m_weights.resize(size_t(w) * h);
    m_conditional.resize(size_t(h) * (w + 1));
    m_marginal.resize(h + 1);
    std::vector<double> rowSums(h, 0.0);
    for (int y = 0; y < h; ++y) {
        // Rows near the poles cover less solid angle, so their texels weigh less.
        const float sinTheta = std::sin((y + 0.5f) / h * kPi);
        float *cdf = &m_conditional[size_t(y) * (w + 1)];
        double sum = 0;
        cdf[0] = 0;
        for (int x = 0; x < w; ++x) {
            const float wt = footprintLuminance(x, y) * sinTheta;
            m_weights[size_t(y) * w + x] = wt;
            sum += wt;
            cdf[x + 1] = float(sum);
        }
        rowSums[y] = sum;
        // A black row gets an even ramp (0, 0.25, 0.5, 0.75, 1 for four columns) instead of a
        // division by zero.
        for (int x = 1; x <= w; ++x)
            cdf[x] = sum > 0 ? float(cdf[x] / sum) : float(x) / w;
    }
    double total = 0;
    m_marginal[0] = 0;
    for (int y = 0; y < h; ++y) {
        total += rowSums[y];
        m_marginal[y + 1] = float(total);
    }
    m_emits = total > 0;
    if (!m_emits)
        return;
    for (int y = 1; y <= h; ++y)
        m_marginal[y] = float(m_marginal[y] / total);
    m_marginal[h] = 1.f;
    // A weight over this mean is a density on the unit uv square: weights 3 and 1 have mean 2 and
    // give 1.5 and 0.5, which integrate to 1.
    m_weightMean = float(total / (double(w) * h));
}

Vec3 EnvironmentMap::toLocal(const Vec3 &d) const
{
    return {m_cosRot * d.x - m_sinRot * d.z, d.y, m_sinRot * d.x + m_cosRot * d.z};
}

// Transpose of toLocal(), hence its inverse. At a rotation of 90 degrees the map's centre, local
// -z, turns to world -x.
Vec3 EnvironmentMap::toWorld(const Vec3 &d) const
{
    return {m_cosRot * d.x + m_sinRot * d.z, d.y, -m_sinRot * d.x + m_cosRot * d.z};
}

Vec3 EnvironmentMap::lookup(float u, float v) const
{
    // Bilinear; wraps around in longitude, clamps at the poles.
    const float fx = u * m_width - 0.5f, fy = v * m_height - 0.5f;
    // Texel centres lie at half steps: u = 0 in a map 4 wide gives fx = -0.5, so columns 3 and 0
    // are mixed evenly across the seam.
    const float x0f = std::floor(fx), y0f = std::floor(fy);
    const float ax = fx - x0f, ay = fy - y0f;
    int x0 = int(x0f) % m_width;
    if (x0 < 0)
        x0 += m_width;
    const int x1 = (x0 + 1) % m_width;
    const int y0 = std::clamp(int(y0f), 0, m_height - 1);
    const int y1 = std::clamp(int(y0f) + 1, 0, m_height - 1);
    const Vec3 top = texel(x0, y0) * (1 - ax) + texel(x1, y0) * ax;
    const Vec3 bottom = texel(x0, y1) * (1 - ax) + texel(x1, y1) * ax;
    return top * (1 - ay) + bottom * ay;
}

Vec3 EnvironmentMap::radiance(const Vec3 &direction) const
{
    if (m_width == 0)
        return m_color;
    float u, v;
    uvFromDirection(toLocal(direction), u, v);
    return lookup(u, v);
}

float EnvironmentMap::pdf(const Vec3 &direction) const
{
    if (!m_emits)
        return 0.f;
    if (m_width == 0)
        return kUniformSpherePdf;
    float u, v;
    uvFromDirection(toLocal(direction), u, v);
    const float sinTheta = std::sin(v * kPi);
    // At a pole the density below would divide by zero.
    if (sinTheta <= 1e-6f)
        return 0.f;
    // u reaches 1 at the seam, which would index one column too far.
    const int x = std::min(int(u * m_width), m_width - 1);
    const int y = std::min(int(v * m_height), m_height - 1);
    const float pdfUv = m_weights[size_t(y) * m_width + x] / m_weightMean;
    // From uv to solid angle: a step du dv covers 2 pi^2 sin(theta) du dv.
    return pdfUv / (2.f * kPi * kPi * sinTheta);
}

EnvironmentSample EnvironmentMap::sample(Sample2 s) const
{
    EnvironmentSample out;
    if (!m_emits)
        return out;
    if (m_width == 0) {
        out.direction = sampleUniformSphere(s);
        out.radiance = m_color;
        out.pdf = kUniformSpherePdf;
        return out;
    }
    float dv, du;
    // The row comes first, since it selects which column table to search.
    const int y = sampleSegment(m_marginal.data(), m_height, s.v, dv);
    const int x = sampleSegment(&m_conditional[size_t(y) * (m_width + 1)], m_width, s.u, du);
    const float u = (x + du) / m_width, v = (y + dv) / m_height;
    const float sinTheta = std::sin(v * kPi);
    if (sinTheta <= 1e-6f)
        return out;
    const float pdfUv = m_weights[size_t(y) * m_width + x] / m_weightMean;
    out.direction = toWorld(directionFromUv(u, v));
    out.radiance = lookup(u, v);
    out.pdf = pdfUv / (2.f * kPi * kPi * sinTheta);
    return out;
}

}  // namespace vyr::pt
