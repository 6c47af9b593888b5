/*
 * Forwards both conversions to the tracer's own, so that callers get identical results.
 */
#include "vyrrender/images/vyrhalf.h"

#include "vyrrender/pt/pthalf.h"

namespace vyr {

uint16_t halfFromFloat(float value) { return pt::halfFromFloat(value); }

void halvesFromFloats(const float *from, uint16_t *to, size_t n) { pt::halvesFromFloats(from, to, n); }

} // namespace vyr
