// Floats to IEEE half floats, rounded to nearest (ties to even), clamped to
// the largest finite half (+-65504, infinities too); a NaN stays a NaN.
#pragma once

#include <cstddef>
#include <cstdint>

namespace opengl {

uint16_t halfFromFloat(float value);
// n values; uses the processor's conversion where it has one, with the
// same results.
void halfFromFloats(const float *from, uint16_t *to, size_t n);

} // namespace opengl
