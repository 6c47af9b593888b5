/*
 * Applies a brush's colour adjustment in a fixed order: saturation, hue shift, gain with colorize,
 * then gamma. Settings are limited when a colour is adjusted, not when they are stored, and the
 * saturation, hue and gamma steps are skipped at their neutral values.
 */
#include "kscene/hdri/colormodifier.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace vyr {
namespace hdri {

Hsv rgbToHsv(float r, float g, float b)
{
    // The swaps leave the largest channel in r, while k keeps the hue offset they cause. Pure blue
    // swaps twice: k goes from 0 to -1 to 2/3, which is its hue.
    float k = 0;
    if (g < b) {
        std::swap(g, b);
        k = -1;
    }
    if (r < g) {
        std::swap(r, g);
        k = -1.0f / 3.0f - k;
    }
    const float chroma = r - std::min(g, b);
    Hsv out;
    out.h = std::fabs(k + (g - b) / (6 * chroma + 1e-20f));
    out.s = chroma / (r + 1e-20f);
    out.v = r;
    return out;
}

void ColorModifier::setGamma(float offset)
{
    storedGamma = offset <= -1 ? 0.00001f : 1.0f / (offset + 1.0f);
}

void ColorModifier::setContrast(float c)
{
    float sign;
    if (c == 3.0f) {
        c = 2.99999f;
        sign = -1;
    } else {
        sign = c > 2 ? -1.0f : 1.0f;
    }
    // Contrast 1 stores 1, which is neutral, and 2 stores 0.5. Exactly 3 would store 0, hence the
    // nudge above; beyond 3 the result is negative and apply() uses 1 instead.
    storedGamma = std::pow(std::fabs(2 - c), 2.5f) * sign * 0.5f + 0.5f;
}

vyrColor ColorModifier::apply(const vyrColor &in) const
{
    const float g = std::max(gain, 0.0f);
    const float s = storedGamma > 0 ? storedGamma : 1.0f;
    const float h = std::clamp(hue, 0.0f, 1.0f);
    const float sat = std::clamp(saturation, -1.0f, 1.0f);
    vyrColor c = in;
    if (std::fabs(sat) > 0.00001f) {
        const float m = std::max({c.r, c.g, c.b});
        // At -1 each channel becomes the maximum, a grey. At 1, (1, 0.25, 0) becomes (1, -0.5,
        // -1).
        for (int i = 0; i < 3; ++i)
            c[i] = c[i] - (m - c[i]) * sat;
    }
    if (std::fabs(h) > 0.00001f) {
        const Hsv hsv = rgbToHsv(c.r, c.g, c.b);
        float hh = hsv.h + h;
        if (hh > 1)
            hh -= 1;
        const float t = 6 * hh;
        auto clamp01 = [](float x) { return std::clamp(x, 0.0f, 1.0f); };
        c.r = hsv.v * (1 + (clamp01(std::fabs(t - 3) - 1) - 1) * hsv.s);
        c.g = hsv.v * (1 + (clamp01(2 - std::fabs(t - 2)) - 1) * hsv.s);
        c.b = hsv.v * (1 + (clamp01(2 - std::fabs(t - 4)) - 1) * hsv.s);
    }
    for (int i = 0; i < 3; ++i)
        c[i] *= g * colorize[i];
    if (std::fabs(s - 1) > 0.00001f)
        for (int i = 0; i < 3; ++i)
            // Sign kept: a saturation step can leave a channel below 0.
            c[i] = std::copysign(std::pow(std::fabs(c[i]), 1.0f / s), c[i]);
    return c;
}

} // namespace hdri
} // namespace vyr
