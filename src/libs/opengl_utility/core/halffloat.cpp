#include "libs/opengl_utility/core/halffloat.h"

#include "vyrrender/images/vyrhalf.h"

namespace opengl {

// The tracer's conversion, which makes the view's frames: one rule for both.
uint16_t halfFromFloat(float value) { return vyr::halfFromFloat(value); }

void halfFromFloats(const float *from, uint16_t *to, size_t n) { vyr::halvesFromFloats(from, to, n); }

} // namespace opengl
