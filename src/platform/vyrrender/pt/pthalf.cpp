#include "vyrrender/pt/pthalf.h"

#include <half.h>

namespace vyr::pt {

namespace {
constexpr float kHalfMax = 65504.0f;
}

uint16_t halfFromFloat(float value)
{
    // Comparisons are false for a NaN: it passes unclamped.
    if (value > kHalfMax)
        value = kHalfMax;
    else if (value < -kHalfMax)
        value = -kHalfMax;
    return imath_float_to_half(value);
}

void halvesFromFloats(const float *from, uint16_t *to, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        to[i] = halfFromFloat(from[i]);
}

float floatFromHalf(uint16_t bits) { return imath_half_to_float(bits); }

}  // namespace vyr::pt
