/*
 * Converts colour values to and from two encodings, a cube-root curve with a linear toe and
 * shared-exponent bytes. The encoder truncates its mantissas and the decoder adds half a step
 * back, so a channel encoded without clamping returns within half a step.
 */
#include "rtapi/values/vyrcolorconv.h"

#include <algorithm>
#include <cmath>

namespace {

// Truncates into 0..255; NaN gives 0.
uint8_t toByte(double v)
{
    if (!(v > 0))
        return 0;
    return uint8_t(std::min(std::trunc(v), 255.0));
}

} // namespace

float vyr_lab_f(float x)
{
    const float g = x > 0.008856452f ? std::cbrt(x) : x / 0.12841855f + 0.13793103f;
    return 1.16f * g - 0.16f;
}

float vyr_lab_f_inverse(float y)
{
    const float x = (y + 0.16f) / 1.16f;
    if (x > 0.20689655172413793)
        return x * x * x;
    return (x - 0.13793103f) * 0.12841855f;
}

vyrBytes4 vyr_rgb_to_rgbe(float r, float g, float b)
{
    const double m = std::max({r, g, b});
    // Written as a negation so that a NaN maximum also ends as black.
    if (!(m >= 1e-20))
        return {0, 0, 0, 0};
    int e = 0;
    std::frexp(std::isfinite(m) ? m : 1e300, &e);
    // 127 is the largest exponent the byte holds; above it the mantissas saturate.
    e = std::min(e, 127);
    // f * 256 / m, with m = f * 2^e.
    const double s = std::ldexp(1.0, 8 - e);
    // For (1, 0.5, 0), e is 1 and s is 128, giving the bytes 128, 64, 0, 129.
    return {toByte(s * r), toByte(s * g), toByte(s * b), uint8_t(e + 128)};
}

vyrBytes4 vyr_color_to_rgbe(const vyrColor &c)
{
    return vyr_rgb_to_rgbe(c.r, c.g, c.b);
}

vyrColor vyr_rgbe_to_rgb(const vyrBytes4 &rgbe)
{
    if (rgbe[3] == 0)
        return vyrColor(0.f);
    const double f = std::ldexp(0.00390625, int(rgbe[3]) - 128);
    return {float((rgbe[0] + 0.5) * f), float((rgbe[1] + 0.5) * f), float((rgbe[2] + 0.5) * f)};
}
