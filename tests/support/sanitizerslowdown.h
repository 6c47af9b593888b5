// How many times longer the instrumented builds take to get somewhere than
// a plain one: waits for a running program scale by it, so that a slower
// build waits longer rather than failing on time.
#pragma once

namespace testsupport {

#if defined(__SANITIZE_THREAD__)
constexpr int kSanitizerSlowdown = 4;
#elif defined(__SANITIZE_ADDRESS__)
constexpr int kSanitizerSlowdown = 2;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
constexpr int kSanitizerSlowdown = 4;
#elif __has_feature(address_sanitizer)
constexpr int kSanitizerSlowdown = 2;
#else
constexpr int kSanitizerSlowdown = 1;
#endif
#else
constexpr int kSanitizerSlowdown = 1;
#endif

} // namespace testsupport
