// Which sanitizer a build runs under: gcc says so by a macro, clang by a
// feature test. VYR_TSAN_BUILD or VYR_ASAN_BUILD, or neither.
#pragma once

#if defined(__SANITIZE_THREAD__)
#define VYR_TSAN_BUILD 1
#elif defined(__SANITIZE_ADDRESS__)
#define VYR_ASAN_BUILD 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define VYR_TSAN_BUILD 1
#elif __has_feature(address_sanitizer)
#define VYR_ASAN_BUILD 1
#endif
#endif
