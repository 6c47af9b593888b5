// A surface's reflectance by the cosine of the angle of incidence, in linear
// RGB, tabulated when the scene is prepared: a conductor's from its complex
// refractive index, a thin film's from its layers.
#pragma once

#include <algorithm>
#include <array>

#include "vyrrender/pt/ptmath.h"

namespace vyr::pt {

struct ReflectanceTable {
    static constexpr int kSize = 33;
    // rgb[i] at cos(theta) = i / (kSize - 1).
    std::array<Vec3, kSize> rgb{};

    Vec3 at(float cosTheta) const
    {
        const float x = std::clamp(cosTheta, 0.f, 1.f) * float(kSize - 1);
        const int i = std::min(int(x), kSize - 2);
        const float f = x - float(i);
        return rgb[size_t(i)] * (1.f - f) + rgb[size_t(i) + 1] * f;
    }
};

}  // namespace vyr::pt
