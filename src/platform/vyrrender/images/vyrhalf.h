// Floats to IEEE half floats as the tracer turns its pictures for a view:
// rounded to nearest (ties to even), clamped to the largest finite half
// (+-65504, infinities too); a NaN stays a NaN. For callers outside the
// render library that must keep to the same rule.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vyr {

uint16_t halfFromFloat(float value);
// n values; the processor's conversion where it has one, same results.
void halvesFromFloats(const float *from, uint16_t *to, size_t n);

} // namespace vyr
