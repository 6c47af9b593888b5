// How many times longer the instrumented builds take to get somewhere than
// a plain one: waits for a running program scale by it, so that a slower
// build waits longer rather than failing on time.
// cmake/VyrOptions.cmake's VYR_SANITIZER_SLOWDOWN holds the same factors for
// ctest's time limits.
#pragma once

#include "vyrrender/core/vyrsanitizers.h"

namespace testsupport {

#if defined(VYR_TSAN_BUILD)
constexpr int kSanitizerSlowdown = 4;
#elif defined(VYR_ASAN_BUILD)
constexpr int kSanitizerSlowdown = 2;
#else
constexpr int kSanitizerSlowdown = 1;
#endif

} // namespace testsupport
