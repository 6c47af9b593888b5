// Bilinear look-ups in a Texture's levels as four-float registers (x, y, z
// the colour, w 0): Texture::sample() and the texture programs share them,
// the programs inlined, with no colour records on the way.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include <xmmintrin.h>

#include "vyrrender/pt/shading/pttexture.h"

namespace vyr::pt::texel {

// The texel below a continuous coordinate and the weight of the next one;
// both texels wrap around the image, or stay on its edge.
struct Span {
    int lo = 0, hi = 0;
    float t = 0;
    // Texels per unit of the coordinate (0 where an edge clamps it).
    float slope = 0;
};

[[gnu::always_inline]] inline Span span(float coordinate, int size, bool wrap)
{
    const float x = coordinate * float(size) - 0.5f;
    Span s;
    if (!std::isfinite(x))
        return s;
    if (!wrap) {
        const float c = std::clamp(x, 0.f, float(size - 1));
        // c >= 0: truncation is the floor.
        s.lo = int(c);
        s.hi = std::min(s.lo + 1, size - 1);
        s.t = c - float(s.lo);
        s.slope = c == x ? float(size) : 0.f;
        return s;
    }
    s.slope = float(size);
    // Coordinates in one repeat or just below it (the common case): the
    // floor by truncation, and no division.
    if (x >= -1.f && x < float(size)) {
        int i = int(x);
        i -= float(i) > x ? 1 : 0;
        s.t = x - float(i);
        s.lo = i < 0 ? size - 1 : i;
    } else {
        const float base = std::floor(x);
        s.t = x - base;
        const double wrapped = std::fmod(double(base), double(size));
        s.lo = int(wrapped < 0 ? wrapped + size : wrapped);
    }
    s.hi = s.lo + 1 == size ? 0 : s.lo + 1;
    return s;
}

[[gnu::always_inline]] inline __m128 load3(const float *q)
{
    const __m128 rg = _mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64 *>(q));
    return _mm_movelh_ps(rg, _mm_load_ss(q + 2));
}

// a + (b - a) t
[[gnu::always_inline]] inline __m128 lerp(__m128 a, __m128 b, __m128 t)
{
    return _mm_add_ps(a, _mm_mul_ps(_mm_sub_ps(b, a), t));
}

// One level's texels, width x height x 3 floats, top row first.
struct Level {
    const float *rgb = nullptr;
    int width = 0, height = 0;
};

// The four texels about a point of one level, and where the point falls
// between them.
struct Patch {
    Span x, y;
    __m128 t00, t10, t01, t11;
};

[[gnu::always_inline]] inline Patch patch(const Level &l, float u, float v, bool wrapU, bool wrapV)
{
    Patch p;
    p.x = span(u, l.width, wrapU);
    p.y = span(1.f - v, l.height, wrapV);
    const float *top = l.rgb + size_t(p.y.lo) * size_t(l.width) * 3;
    const float *bottom = l.rgb + size_t(p.y.hi) * size_t(l.width) * 3;
    const size_t lo = size_t(p.x.lo) * 3, hi = size_t(p.x.hi) * 3;
    p.t00 = load3(top + lo);
    p.t10 = load3(top + hi);
    p.t01 = load3(bottom + lo);
    p.t11 = load3(bottom + hi);
    return p;
}

[[gnu::always_inline]] inline __m128 bilinear(const Patch &p)
{
    const __m128 tx = _mm_set1_ps(p.x.t);
    return lerp(lerp(p.t00, p.t10, tx), lerp(p.t01, p.t11, tx), _mm_set1_ps(p.y.t));
}

// log2 of a positive float: its exponent, and the mantissa's fraction as a
// straight line between powers of two.
[[gnu::always_inline]] inline float roughLog2(float x)
{
    uint32_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    const int exponent = int((bits >> 23) & 0xFFu) - 127;
    bits = (bits & 0x7FFFFFu) | 0x3F800000u;
    float mantissa;
    std::memcpy(&mantissa, &bits, sizeof mantissa);
    return float(exponent) + (mantissa - 1.f);
}

// The level whose texels match a footprint (in repeats of the image) best:
// the nearest, not a blend of two, whose fetches would cost as much again
// for a blend the eye barely sees. 0 is the image itself, k mips[k - 1].
[[gnu::always_inline]] inline int levelIndex(const Texture &t, float footprint)
{
    const float texels = footprint * float(std::max(t.width, t.height));
    if (!(texels > 1.f) || t.mips.empty())
        return 0;
    const float lod = std::min(roughLog2(texels), float(t.mips.size()));
    return std::min(int(lod + 0.5f), int(t.mips.size()));
}

[[gnu::always_inline]] inline Level levelOf(const Texture &t, float footprint)
{
    const int k = levelIndex(t, footprint);
    if (k == 0)
        return {t.rgb.data(), t.width, t.height};
    const Texture::Level &m = t.mips[size_t(k) - 1];
    return {m.rgb.data(), m.width, m.height};
}

// Whether a look-up reads texels: a valid texture at finite coordinates
// (else the colour is black).
[[gnu::always_inline]] inline bool readable(const Texture &t, float u, float v)
{
    return t.valid() && std::isfinite(u) && std::isfinite(v);
}

// Texture::sample(u, v, footprint, wrapU, wrapV) of a readable look-up.
[[gnu::always_inline]] inline __m128 sample(const Texture &t, float u, float v, float footprint, bool wrapU,
                                            bool wrapV)
{
    return bilinear(patch(levelOf(t, footprint), u, v, wrapU, wrapV));
}

// The same with the colour's slopes along u and v in the same level (of
// the bilinear patch; none across a clamped edge).
[[gnu::always_inline]] inline __m128 sample(const Texture &t, float u, float v, float footprint, bool wrapU,
                                            bool wrapV, __m128 &slopeU, __m128 &slopeV)
{
    const Patch p = patch(levelOf(t, footprint), u, v, wrapU, wrapV);
    const __m128 tx = _mm_set1_ps(p.x.t), ty = _mm_set1_ps(p.y.t);
    const __m128 top = lerp(p.t00, p.t10, tx), bottom = lerp(p.t01, p.t11, tx);
    const __m128 across = lerp(_mm_sub_ps(p.t10, p.t00), _mm_sub_ps(p.t11, p.t01), ty);
    slopeU = _mm_mul_ps(across, _mm_set1_ps(p.x.slope));
    // Rows count down from the top: v grows upward.
    slopeV = _mm_mul_ps(_mm_sub_ps(top, bottom), _mm_set1_ps(p.y.slope));
    return lerp(top, bottom, ty);
}

}  // namespace vyr::pt::texel
