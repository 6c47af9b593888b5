// Wavelengths a path may take through a dispersive glass: bands of the
// visible range, each with its share of white in linear RGB (the shares sum
// to white) and the probability of its choice.
#pragma once

#include <array>

#include "vyrrender/pt/ptmath.h"

namespace vyr::pt {

struct WavelengthTable {
    static constexpr int kSize = 14;
    std::array<float, kSize> nm{};
    std::array<Vec3, kSize> share{};
    // Running sum of the choices' probabilities; the last is 1.
    std::array<float, kSize> cdf{};

    // The band of a uniform number u in [0, 1), and the weight of its
    // choice (its share over its probability).
    int pick(float u, Vec3 &weight) const
    {
        int i = 0;
        while (i + 1 < kSize && u >= cdf[size_t(i)])
            ++i;
        const float p = cdf[size_t(i)] - (i > 0 ? cdf[size_t(i) - 1] : 0.f);
        weight = p > 0 ? share[size_t(i)] * (1.f / p) : Vec3(0.f);
        return i;
    }
};

// The index at a wavelength (nm) of a glass of index nd at 589.3 nm and
// Abbe number abbe, by Cauchy's formula through the F and C lines.
inline float cauchyIndex(float nd, float abbe, float nm)
{
    constexpr float kF2 = 486.1f * 486.1f, kC2 = 656.3f * 656.3f, kD2 = 589.3f * 589.3f;
    const float b = (nd - 1.f) / (abbe / kF2 - abbe / kC2);
    return nd - b / kD2 + b / (nm * nm);
}

}  // namespace vyr::pt
