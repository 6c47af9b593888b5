#include "vyrrender/pt/pthalf.h"

#include <half.h>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <immintrin.h>
#define VYR_HALF_F16C 1
#endif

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

#ifdef VYR_HALF_F16C
namespace {
// Eight at a time: a frame is millions of values, converted between passes.
__attribute__((target("avx,f16c"))) void halvesF16c(const float *from, uint16_t *to, size_t n)
{
    const __m256 hi = _mm256_set1_ps(kHalfMax), lo = _mm256_set1_ps(-kHalfMax);
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        // max/min return their second operand for a NaN: the value itself.
        __m256 v = _mm256_loadu_ps(from + i);
        v = _mm256_min_ps(hi, _mm256_max_ps(lo, v));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(to + i), _mm256_cvtps_ph(v, _MM_FROUND_TO_NEAREST_INT));
    }
    for (; i < n; ++i)
        to[i] = halfFromFloat(from[i]);
}

bool hasF16c()
{
    static const bool has = [] {
        unsigned a = 0, b = 0, c = 0, d = 0;
        if (!__get_cpuid(1, &a, &b, &c, &d))
            return false;
        const unsigned osxsave = 1u << 27, avx = 1u << 28, f16c = 1u << 29;
        if ((c & (osxsave | avx | f16c)) != (osxsave | avx | f16c))
            return false;
        // And the system keeps the AVX registers across switches.
        unsigned lo = 0, hi = 0;
        __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
        return (lo & 6u) == 6u;
    }();
    return has;
}
}  // namespace
#endif

void halvesFromFloats(const float *from, uint16_t *to, size_t n)
{
#ifdef VYR_HALF_F16C
    if (hasF16c()) {
        halvesF16c(from, to, n);
        return;
    }
#endif
    for (size_t i = 0; i < n; ++i)
        to[i] = halfFromFloat(from[i]);
}

float floatFromHalf(uint16_t bits) { return imath_half_to_float(bits); }

}  // namespace vyr::pt
