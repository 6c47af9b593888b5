// How many times longer the instrumented builds take to get somewhere than
// a plain one: waits for a running program scale by it, so that a slower
// build waits longer rather than failing on time. The build sets it
// (cmake/VyrOptions.cmake), as it does ctest's time limits.
#pragma once

namespace testsupport {

constexpr int kSanitizerSlowdown = VYR_SANITIZER_SLOWDOWN;

} // namespace testsupport
