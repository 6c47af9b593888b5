#include "vyrrender/pt/shading/pttexture.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include <xmmintrin.h>

namespace vyr::pt {

namespace {

// The texel below a continuous coordinate and the weight of the next one;
// both texels wrap around the image, or stay on its edge.
struct Span {
    int lo = 0, hi = 0;
    float t = 0;
    // Texels per unit of the coordinate (0 where an edge clamps it).
    float slope = 0;
};

[[gnu::always_inline]] inline Span span(float coordinate, int size, bool wrap = true)
{
    const float x = coordinate * float(size) - 0.5f;
    Span s;
    if (!std::isfinite(x))
        return s;
    if (!wrap) {
        const float c = std::clamp(x, 0.f, float(size - 1));
        const float base = std::floor(c);
        s.lo = int(base);
        s.hi = std::min(s.lo + 1, size - 1);
        s.t = c - base;
        s.slope = c == x ? float(size) : 0.f;
        return s;
    }
    const float base = std::floor(x);
    s.t = x - base;
    s.slope = float(size);
    // Coordinates in one repeat (the common case) need no division.
    if (base >= 0.f && base < float(size)) {
        s.lo = int(base);
    } else if (base == -1.f) {
        s.lo = size - 1;
    } else {
        const double wrapped = std::fmod(double(base), double(size));
        s.lo = int(wrapped < 0 ? wrapped + size : wrapped);
    }
    s.hi = s.lo + 1 == size ? 0 : s.lo + 1;
    return s;
}

// The four texels about a point of one level (x, y, z of each; w 0), and
// where the point falls between them.
struct Patch {
    Span x, y;
    __m128 t00, t10, t01, t11;
};

[[gnu::always_inline]] inline __m128 texel(const float *rgb, int width, int x, int y)
{
    const float *q = &rgb[(size_t(y) * size_t(width) + size_t(x)) * 3];
    const __m128 rg = _mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64 *>(q));
    return _mm_movelh_ps(rg, _mm_load_ss(q + 2));
}

[[gnu::always_inline]] inline Patch patch(const float *rgb, int width, int height, float u, float v, bool wrapU,
                                          bool wrapV)
{
    Patch p;
    p.x = span(u, width, wrapU);
    p.y = span(1.f - v, height, wrapV);
    p.t00 = texel(rgb, width, p.x.lo, p.y.lo);
    p.t10 = texel(rgb, width, p.x.hi, p.y.lo);
    p.t01 = texel(rgb, width, p.x.lo, p.y.hi);
    p.t11 = texel(rgb, width, p.x.hi, p.y.hi);
    return p;
}

inline vyrColor colour(__m128 c)
{
    alignas(16) float f[4];
    _mm_store_ps(f, c);
    return vyrColor(f[0], f[1], f[2]);
}

// a + (b - a) t
[[gnu::always_inline]] inline __m128 lerp(__m128 a, __m128 b, __m128 t)
{
    return _mm_add_ps(a, _mm_mul_ps(_mm_sub_ps(b, a), t));
}

[[gnu::always_inline]] inline vyrColor bilinear(const Patch &p)
{
    const __m128 tx = _mm_set1_ps(p.x.t);
    return colour(lerp(lerp(p.t00, p.t10, tx), lerp(p.t01, p.t11, tx), _mm_set1_ps(p.y.t)));
}

[[gnu::always_inline]] inline vyrColor bilinear(const float *rgb, int width, int height, float u, float v, bool wrapU,
                                                bool wrapV)
{
    return bilinear(patch(rgb, width, height, u, v, wrapU, wrapV));
}

// log2 of a positive float: its exponent, and the mantissa's fraction as a
// straight line between powers of two.
inline float roughLog2(float x)
{
    uint32_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    const int exponent = int((bits >> 23) & 0xFFu) - 127;
    bits = (bits & 0x7FFFFFu) | 0x3F800000u;
    float mantissa;
    std::memcpy(&mantissa, &bits, sizeof mantissa);
    return float(exponent) + (mantissa - 1.f);
}

}  // namespace

namespace {

// Box filter of the two by two texels above (one where a side is 1), of
// `channels` floats a texel.
std::vector<float> halve(const float *src, int w, int h, int nw, int nh, int channels)
{
    std::vector<float> out(size_t(nw) * size_t(nh) * size_t(channels));
    for (int y = 0; y < nh; ++y)
        for (int x = 0; x < nw; ++x)
            for (int c = 0; c < channels; ++c) {
                float sum = 0;
                int n = 0;
                for (int dy = 0; dy < 2; ++dy)
                    for (int dx = 0; dx < 2; ++dx) {
                        const int sx = std::min(w - 1, 2 * x + dx), sy = std::min(h - 1, 2 * y + dy);
                        sum += src[(size_t(sy) * size_t(w) + size_t(sx)) * size_t(channels) + size_t(c)];
                        ++n;
                    }
                out[(size_t(y) * size_t(nw) + size_t(x)) * size_t(channels) + size_t(c)] = sum / float(n);
            }
    return out;
}

}  // namespace

void Texture::buildMips()
{
    mips.clear();
    if (!valid())
        return;
    const bool coverage = hasAlpha();
    int w = width, h = height;
    const float *src = rgb.data(), *srcAlpha = coverage ? alpha.data() : nullptr;
    while (w > 1 || h > 1) {
        Level next;
        next.width = std::max(1, w / 2);
        next.height = std::max(1, h / 2);
        next.rgb = halve(src, w, h, next.width, next.height, 3);
        if (coverage)
            next.alpha = halve(srcAlpha, w, h, next.width, next.height, 1);
        mips.push_back(std::move(next));
        w = mips.back().width;
        h = mips.back().height;
        src = mips.back().rgb.data();
        srcAlpha = coverage ? mips.back().alpha.data() : nullptr;
    }
}

vyrColor Texture::sample(float u, float v) const
{
    if (!valid() || !std::isfinite(u) || !std::isfinite(v))
        return vyrColor(0.f);
    return bilinear(rgb.data(), width, height, u, v, true, true);
}

// The level whose texels match a footprint (in repeats of the image) best:
// the nearest, not a blend of two, whose fetches would cost as much again
// for a blend the eye barely sees. 0 is the image itself.
inline int levelOf(const Texture &t, float footprint)
{
    const float texels = footprint * float(std::max(t.width, t.height));
    if (!(texels > 1.f) || t.mips.empty())
        return 0;
    const float lod = std::min(roughLog2(texels), float(t.mips.size()));
    return std::min(int(lod + 0.5f), int(t.mips.size()));
}

vyrColor Texture::sample(float u, float v, float footprint, bool wrapU, bool wrapV) const
{
    if (!valid() || !std::isfinite(u) || !std::isfinite(v))
        return vyrColor(0.f);
    const int k = levelOf(*this, footprint);
    if (k == 0)
        return bilinear(rgb.data(), width, height, u, v, wrapU, wrapV);
    const Level &m = mips[size_t(k) - 1];
    return bilinear(m.rgb.data(), m.width, m.height, u, v, wrapU, wrapV);
}

vyrColor Texture::sample(float u, float v, float footprint, bool wrapU, bool wrapV, vyrColor &slopeU,
                         vyrColor &slopeV) const
{
    slopeU = slopeV = vyrColor(0.f);
    if (!valid() || !std::isfinite(u) || !std::isfinite(v))
        return vyrColor(0.f);
    const int k = levelOf(*this, footprint);
    const Patch p = k == 0 ? patch(rgb.data(), width, height, u, v, wrapU, wrapV)
                           : patch(mips[size_t(k) - 1].rgb.data(), mips[size_t(k) - 1].width,
                                   mips[size_t(k) - 1].height, u, v, wrapU, wrapV);
    const __m128 tx = _mm_set1_ps(p.x.t), ty = _mm_set1_ps(p.y.t);
    const __m128 top = lerp(p.t00, p.t10, tx), bottom = lerp(p.t01, p.t11, tx);
    const __m128 across = lerp(_mm_sub_ps(p.t10, p.t00), _mm_sub_ps(p.t11, p.t01), ty);
    slopeU = colour(_mm_mul_ps(across, _mm_set1_ps(p.x.slope)));
    // Rows count down from the top: v grows upward.
    slopeV = colour(_mm_mul_ps(_mm_sub_ps(top, bottom), _mm_set1_ps(p.y.slope)));
    return colour(lerp(top, bottom, ty));
}

float Texture::sampleAlpha(float u, float v, float footprint, bool wrapU, bool wrapV) const
{
    if (!hasAlpha() || !valid())
        return 1.f;
    if (!std::isfinite(u) || !std::isfinite(v))
        return 0.f;
    const int k = levelOf(*this, footprint);
    const float *a = alpha.data();
    int w = width, h = height;
    if (k > 0 && mips[size_t(k) - 1].alpha.size() == size_t(mips[size_t(k) - 1].width) * mips[size_t(k) - 1].height) {
        a = mips[size_t(k) - 1].alpha.data();
        w = mips[size_t(k) - 1].width;
        h = mips[size_t(k) - 1].height;
    }
    const Span x = span(u, w, wrapU), y = span(1.f - v, h, wrapV);
    auto at = [&](int i, int j) { return a[size_t(j) * size_t(w) + size_t(i)]; };
    const float top = at(x.lo, y.lo) + (at(x.hi, y.lo) - at(x.lo, y.lo)) * x.t;
    const float bottom = at(x.lo, y.hi) + (at(x.hi, y.hi) - at(x.lo, y.hi)) * x.t;
    return top + (bottom - top) * y.t;
}

}  // namespace vyr::pt
