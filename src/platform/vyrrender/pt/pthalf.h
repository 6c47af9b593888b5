// Pictures at half precision for a view: floats to IEEE half floats, rounded
// to nearest (ties to even) and clamped to the largest finite half
// (+-65504), so that no pixel turns infinite on the way; a NaN stays a NaN.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vyr::pt {

uint16_t halfFromFloat(float value);
void halvesFromFloats(const float *from, uint16_t *to, size_t n);
float floatFromHalf(uint16_t bits);

}  // namespace vyr::pt
