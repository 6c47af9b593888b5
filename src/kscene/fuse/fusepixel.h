// The pixel maths of the image operations, in one place: the CPU kernels
// call these functions, and the GPU programs must compute the same numbers
// (where a GPU program differs on purpose, the comment says so). A pixel is
// RGBA as four floats; "rgb" means the first three lanes.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "kscene/fuse/simdtype.h"

namespace vyr::fuse::pixel {

// Rec. 709 / sRGB luminance.
inline float luminance(const float4 &p)
{
    return 0.212671f * p[0] + 0.71516f * p[1] + 0.072169f * p[2];
}

inline uint32_t bitsOf(float x)
{
    uint32_t b;
    std::memcpy(&b, &x, sizeof b);
    return b;
}

inline float fromBits(uint32_t b)
{
    float x;
    std::memcpy(&x, &b, sizeof x);
    return x;
}

// ln(m 2^e) from a = 1 - m and e, for a float and for four lanes alike:
// both forms run these very operations, so their lanes round the same.
template <typename T>
inline T logOfParts(T a, T e)
{
    T p = 1.7491014f * a - 2.489927f;
    p = p * a + 1.984423f;
    p = p * a - 0.5996323f;
    p = p * a + 0.34244195f;
    p = p * a + 0.17541765f;
    p = p * a + 0.251919f;
    p = p * a + 0.33326042f;
    p = p * a + 0.50000095f;
    p = p * a;
    return -(p + 1.0f) * a + e * 0.6931472f;
}

// e^(y - n ln 2), |y - n ln 2| <= ln 2 / 2, by a polynomial; shared by the
// scalar and the four-lane form like logOfParts.
template <typename T>
inline T expOfRemainder(T y, T n)
{
    const T r = y - n * 0.693359375f + n * 0.00021219444f;
    T p = 0.00019875691f * r + 0.0013981999f;
    p = p * r + 0.008333452f;
    p = p * r + 0.041665796f;
    p = p * r + 0.16666666f;
    p = p * r + 0.5f;
    return p * r * r + r + 1.0f;
}

// Natural logarithm of a positive float: mantissa m in [0.5, 1) and
// exponent e, then a polynomial in a = 1 - m.
inline float fastLog(float x)
{
    const uint32_t bits = bitsOf(x);
    const float m = fromBits((bits & 0x807FFFFFu) | 0x3F000000u);
    const int e = int((bits >> 23) & 0xFFu) - 126;
    return logOfParts(1.0f - m, float(e));
}

// e^y for y in [-88, 89): y = n ln 2 + r with |r| <= ln 2 / 2, a
// polynomial in r, and 2^n built in the exponent bits.
inline float fastExpInRange(float y)
{
    const float t = y * 1.442695f + 0.5f;
    // floor(t): the truncation, one less for a negative non-integer.
    float n = float(int(t));
    n = n > t ? n - 1.0f : n;
    return expOfRemainder(y, n) * fromBits(uint32_t(int(n) + 127) << 23);
}

inline bool expInRange(float y)
{
    return y >= -88.0f && y < 89.0f;
}

// e^y: infinity above the range (2^n with n > 128), 0 below it (n < -127);
// NaN passes through.
inline float fastExp(float y)
{
    const float e = fastExpInRange(expInRange(y) ? y : 0.0f);
    return expInRange(y) ? e : (y > 0.0f ? INFINITY : (y < 0.0f ? 0.0f : y));
}

// x^g. Inputs at or below zero give 0: a power of them has no meaning and
// the mantissa trick of fastLog would give garbage for them.
inline float power(float x, float g)
{
    const float y = g * fastLog(x > 0.0f ? x : 1.0f);
    return x > 0.0f ? fastExp(y) : 0.0f;
}

// The same on four lanes at once: the operations of the scalar form, in
// the same order, on vectors, so that the lanes give the same numbers.
inline float4 power(const float4 &x, const float4 &g)
{
    typedef float v4f __attribute__((vector_size(16)));
    typedef int32_t v4i __attribute__((vector_size(16)));
    typedef uint32_t v4u __attribute__((vector_size(16)));
    v4f xv, gv;
    std::memcpy(&xv, &x, sizeof xv);
    std::memcpy(&gv, &g, sizeof gv);
    const v4f zero = {0, 0, 0, 0}, one = {1, 1, 1, 1};
    const v4i positive = xv > zero;
    const v4f xs = positive ? xv : one;
    const v4u bits = (v4u)xs;
    const v4f m = (v4f)((bits & 0x807FFFFFu) | 0x3F000000u);
    const v4f e = __builtin_convertvector((v4i)((bits >> 23) & 0xFFu) - 126, v4f);
    const v4f y = gv * logOfParts(one - m, e);
    const v4i inRange = (y >= -88.0f) & (y < 89.0f);
    const v4f yc = inRange ? y : zero;
    const v4f t = yc * 1.442695f + 0.5f;
    v4f n = __builtin_convertvector(__builtin_convertvector(t, v4i), v4f);
    n = n > t ? n - 1.0f : n;
    const v4f poly = expOfRemainder(yc, n);
    const v4f scale = (v4f)((v4u)(__builtin_convertvector(n, v4i) + 127) << 23);
    const v4f inf = {INFINITY, INFINITY, INFINITY, INFINITY};
    const v4f outside = y > zero ? inf : (y < zero ? zero : y);
    const v4f result = positive ? (inRange ? poly * scale : outside) : zero;
    float4 out;
    std::memcpy(&out, &result, sizeof out);
    return out;
}

// LiftGammaGain: lift + gain * in^gamma on all four lanes; the alpha lane
// has lift 0, gain 1 and gamma 1. The GPU program also clamps the colour at
// 0 afterwards; the CPU does not.
inline float4 liftGammaGain(const float4 &in, const float4 &lift, const float4 &gain, const float4 &gamma)
{
    return lift + gain * power(in, gamma);
}

// RationalCubic: (N(x)/D(x) - x) * s + x per lane. The alpha lane's
// coefficients (p1 = q0 = 1, others 0) make N/D = x there.
inline float4 rationalCubic(const float4 &x, const float4 p[4], const float4 q[4], float s)
{
    float4 out;
    for (int i = 0; i < 4; ++i) {
        const float n = ((p[3][i] * x[i] + p[2][i]) * x[i] + p[1][i]) * x[i] + p[0][i];
        const float d = ((q[3][i] * x[i] + q[2][i]) * x[i] + q[1][i]) * x[i] + q[0][i];
        out[i] = (n / d - x[i]) * s + x[i];
    }
    return out;
}

// One cubic Bezier segment by de Casteljau.
inline float bezier(const float c[4], float t)
{
    const float a = c[0] + (c[1] - c[0]) * t, b = c[1] + (c[2] - c[1]) * t, d = c[2] + (c[3] - c[2]) * t;
    const float e = a + (b - a) * t, f = b + (d - b) * t;
    return e + (f - e) * t;
}

// Curves: y[0] below the first knot; segment k - 1 for x[k-1] <= v < x[k]
// (a value at a knot belongs to the next segment); past the last knot a
// line of slope outSlope from y[3(n-1)].
inline float curve(float v, int n, const float *x, const float *y, float outSlope)
{
    if (n <= 0)
        return v;
    if (v <= x[0])
        return y[0];
    for (int k = 1; k < n; ++k)
        if (!(v >= x[k])) {
            const float t = (v - x[k - 1]) / (x[k] - x[k - 1]);
            return bezier(y + 3 * (k - 1), t);
        }
    return (v - x[n - 1]) * outSlope + y[3 * (n - 1)];
}

// Vibrance and saturation around the luminance.
inline float4 vibrance(const float4 &p, float vib, float sat)
{
    const float hi = std::max(p[0], std::max(p[1], p[2]));
    const float lo = std::min(p[0], std::min(p[1], p[2]));
    const float s = (hi - lo) / (hi + 0.00001f);
    const float gain = vib > 0.0f ? (1.0f + sat) * (1.0f + vib * (1.0f - s) * (1.0f - s))
                                  : 1.0f + sat + vib * s * s * 0.5f;
    const float g = std::max(gain, 0.0f);
    const float l = luminance(p);
    float4 out = p;
    for (int i = 0; i < 3; ++i)
        out[i] = std::max(l + g * (p[i] - l), 0.0f);
    return out;
}

// Vignette at texture coordinates (u, v): a superellipse of power 5.
inline float vignetteAmount(float u, float v, float width, float intensity)
{
    const float du = std::fabs((u - 0.5f) * width), dv = std::fabs((v - 0.5f) * width);
    const float d = std::sqrt(std::pow(du, 5.0f) + std::pow(dv, 5.0f)) * intensity;
    return std::min(std::max(d, 0.0f), 1.0f);
}

inline float4 vignette(const float4 &p, const float4 &color, float amount)
{
    float4 out = p;
    for (int i = 0; i < 3; ++i)
        out[i] = p[i] + (color[i] - p[i]) * amount;
    return out;
}

// ColorTransform: output channel c is column c of the matrix dotted with
// rgb; c0, c1, c2 are the columns. Alpha unchanged.
inline float4 colorTransform(const float4 &p, const float4 &c0, const float4 &c1, const float4 &c2)
{
    float4 out = p;
    out[0] = c0[0] * p[0] + c0[1] * p[1] + c0[2] * p[2];
    out[1] = c1[0] * p[0] + c1[1] * p[1] + c1[2] * p[2];
    out[2] = c2[0] * p[0] + c2[1] * p[1] + c2[2] * p[2];
    return out;
}

inline float clamp01(float x)
{
    return std::min(std::max(x, 0.0f), 1.0f);
}

// AlphaOver and AlphaOverColor on the CPU. The GPU differs: AlphaOver clamps
// neither a nor the bottom alpha there, and AlphaOverColor clamps the top
// pixel and the bottom colour to [0, 1] first.
inline float4 alphaOver(const float4 &top, const float4 &bottom, float opacity)
{
    const float a = clamp01(top[3] * opacity);
    float4 out;
    for (int i = 0; i < 3; ++i)
        out[i] = bottom[i] + (top[i] - bottom[i]) * a;
    out[3] = a + (1.0f - a) * clamp01(bottom[3]);
    return out;
}

// Bloom's highlight weight of a luminance: a smooth step from L0 over
// 1/scale, or a hard threshold at L0 when scale is 0.
inline float bloomWeight(float l, float l0, float scale)
{
    if (scale > 0.0f) {
        const float s = (l - l0) * scale;
        if (s < 0.0f)
            return 0.0f;
        if (s > 1.0f)
            return 1.0f;
        return s * s * (3.0f - 2.0f * s);
    }
    return l > l0 ? 1.0f : 0.0f;
}

// Blur tap i of n = ceil(radius): exp(-(i f / radius)^2), f the falloff
// (16 narrow, 4 wide). Taps outside the image are left out and the weights
// of the rest renormalised on the CPU; the GPU divides by 1 + 2 sum(w).
inline float blurWeight(int i, float falloff, float radius)
{
    const float x = float(i) * falloff / radius;
    return std::exp(-(x * x));
}
constexpr float kNarrowFalloff = 16.0f;
constexpr float kWideFalloff = 4.0f;
// Bloom composite: the narrow and the wide blur weigh 1/4 and 3/4.
constexpr float kNarrowShare = 0.25f;
constexpr float kWideShare = 0.75f;

// Chromatic aberration: 0.015 per unit of the record's factors; nine
// samples at 0.1, 0.2, ... 0.9 of the squared offset from the centre.
constexpr float kChromaticScale = 0.015f;
constexpr int kChromaticSamples = 9;

inline float signedSquare(float d)
{
    return d < 0.0f ? -d * d : d * d;
}

} // namespace vyr::fuse::pixel
