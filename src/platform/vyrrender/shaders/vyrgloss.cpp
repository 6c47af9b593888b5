/*
 * Maps roughness to gloss and back through one power curve, clamping the input and replacing an
 * unusable exponent by 1.
 */
#include "vyrrender/shaders/vyrgloss.h"

#include <algorithm>
#include <cmath>

namespace {
float exponentOf(float e) { return e > 0.f && std::isfinite(e) ? e : 1.f; }
} // namespace

// gloss = 100 (1 - r^(1/e)): perceived sharpness falls fast at low roughness.
float vyr_gloss_from_roughness(float roughness, float exponent)
{
    if (std::isnan(roughness))
        return roughness;
    const float r = std::clamp(roughness, 0.f, 1.f);
    // Roughness 0.25 at exponent 2 gives 100 (1 - 0.5) = 50.
    return 100.f * (1.f - std::pow(r, 1.f / exponentOf(exponent)));
}

float vyr_roughness_from_gloss(float gloss, float exponent)
{
    if (std::isnan(gloss))
        return gloss;
    const float g = std::clamp(gloss, 0.f, 100.f);
    return std::pow(1.f - g / 100.f, exponentOf(exponent));
}
