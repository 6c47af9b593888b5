// The eight-lane (AVX2) build of the diffuse lanes. This file alone is
// compiled for AVX2 and runs only where the processor has it, so it uses
// no inline function of another header: its lane types and their
// arithmetic are its own, in a namespace of this file.
#include <immintrin.h>

#include <cstdint>

#include "vyrrender/pt/shading/ptdiffuse.h"
#include "vyrrender/pt/ptsampler.h"

namespace vyr::pt::diffuse {

namespace {

struct F8 {
    __m256 v;
    F8() = default;
    F8(__m256 x) : v(x) {}
    explicit F8(float s) : v(_mm256_set1_ps(s)) {}
    static F8 load(const float *p) { return _mm256_loadu_ps(p); }
    void store(float *p) const { _mm256_storeu_ps(p, v); }
};

struct I8 {
    __m256i v;
    I8() = default;
    I8(__m256i x) : v(x) {}
    explicit I8(uint32_t s) : v(_mm256_set1_epi32(int(s))) {}
    static I8 load(const uint32_t *p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p)); }
    void store(uint32_t *p) const { _mm256_storeu_si256(reinterpret_cast<__m256i *>(p), v); }
};

inline F8 operator+(F8 a, F8 b) { return _mm256_add_ps(a.v, b.v); }
inline F8 operator-(F8 a, F8 b) { return _mm256_sub_ps(a.v, b.v); }
inline F8 operator*(F8 a, F8 b) { return _mm256_mul_ps(a.v, b.v); }
inline F8 operator/(F8 a, F8 b) { return _mm256_div_ps(a.v, b.v); }
inline F8 operator-(F8 a) { return _mm256_xor_ps(a.v, _mm256_set1_ps(-0.f)); }
inline F8 sqrt(F8 a) { return _mm256_sqrt_ps(a.v); }
inline F8 min(F8 a, F8 b) { return _mm256_min_ps(b.v, a.v); }
inline F8 max(F8 a, F8 b) { return _mm256_max_ps(b.v, a.v); }
inline F8 copySignOne(F8 a)
{
    return _mm256_or_ps(_mm256_and_ps(a.v, _mm256_set1_ps(-0.f)), _mm256_set1_ps(1.f));
}

inline F8 operator<(F8 a, F8 b) { return _mm256_cmp_ps(a.v, b.v, _CMP_LT_OS); }
inline F8 operator<=(F8 a, F8 b) { return _mm256_cmp_ps(a.v, b.v, _CMP_LE_OS); }
inline F8 operator>(F8 a, F8 b) { return _mm256_cmp_ps(a.v, b.v, _CMP_GT_OS); }
inline F8 operator>=(F8 a, F8 b) { return _mm256_cmp_ps(a.v, b.v, _CMP_GE_OS); }
inline F8 isZero(F8 a) { return _mm256_cmp_ps(a.v, _mm256_setzero_ps(), _CMP_EQ_OQ); }
inline F8 operator&(F8 a, F8 b) { return _mm256_and_ps(a.v, b.v); }
inline F8 operator|(F8 a, F8 b) { return _mm256_or_ps(a.v, b.v); }
inline F8 andNot(F8 mask, F8 a) { return _mm256_andnot_ps(mask.v, a.v); }
inline F8 select(F8 mask, F8 a, F8 b) { return _mm256_blendv_ps(b.v, a.v, mask.v); }
inline int bits(F8 mask) { return _mm256_movemask_ps(mask.v); }
inline F8 finite(F8 difference) { return _mm256_cmp_ps(difference.v, difference.v, _CMP_EQ_OQ); }

inline I8 operator+(I8 a, I8 b) { return _mm256_add_epi32(a.v, b.v); }
inline I8 operator-(I8 a, I8 b) { return _mm256_sub_epi32(a.v, b.v); }
inline I8 operator^(I8 a, I8 b) { return _mm256_xor_si256(a.v, b.v); }
inline I8 operator&(I8 a, I8 b) { return _mm256_and_si256(a.v, b.v); }
inline I8 operator|(I8 a, I8 b) { return _mm256_or_si256(a.v, b.v); }
inline I8 operator>>(I8 a, int s) { return _mm256_srli_epi32(a.v, s); }
inline I8 operator<<(I8 a, int s) { return _mm256_slli_epi32(a.v, s); }
inline I8 operator*(I8 a, I8 b) { return _mm256_mullo_epi32(a.v, b.v); }
inline F8 greater(I8 a, I8 b) { return _mm256_castsi256_ps(_mm256_cmpgt_epi32(a.v, b.v)); }

inline F8 equal(I8 a, I8 b) { return _mm256_castsi256_ps(_mm256_cmpeq_epi32(a.v, b.v)); }
inline F8 gather(const float *base, I8 index) { return _mm256_i32gather_ps(base, index.v, 4); }

inline F8 asFloat(I8 a) { return _mm256_castsi256_ps(a.v); }
inline I8 asInt(F8 a) { return _mm256_castps_si256(a.v); }
inline F8 toFloat(I8 a) { return _mm256_cvtepi32_ps(a.v); }
inline I8 truncate(F8 a) { return _mm256_cvttps_epi32(a.v); }

// Four floats at rows[k] + offset of each of the eight lanes.
inline void transpose(const float *const *rows, int offset, F8 &x, F8 &y, F8 &z, F8 &w)
{
    __m128 r[8];
    for (int k = 0; k < 8; ++k)
        r[k] = _mm_loadu_ps(rows[k] + offset);
    _MM_TRANSPOSE4_PS(r[0], r[1], r[2], r[3]);
    _MM_TRANSPOSE4_PS(r[4], r[5], r[6], r[7]);
    x = _mm256_set_m128(r[4], r[0]);
    y = _mm256_set_m128(r[5], r[1]);
    z = _mm256_set_m128(r[6], r[2]);
    w = _mm256_set_m128(r[7], r[3]);
}

// Rays of eight floats (origin, direction, tnear 0, tfar the largest float)
// from lanes of their fields: an 8 x 8 transpose.
inline void storeRays(const F8 *origin, F8 dx, F8 dy, F8 dz, float *rays)
{
    const __m256 r[8] = {origin[0].v, origin[1].v, origin[2].v, dx.v,
                         dy.v,        dz.v,        _mm256_setzero_ps(), _mm256_set1_ps(3.402823466e+38f)};
    __m256 t[8], s[8];
    for (int k = 0; k < 4; ++k) {
        t[2 * k] = _mm256_unpacklo_ps(r[2 * k], r[2 * k + 1]);
        t[2 * k + 1] = _mm256_unpackhi_ps(r[2 * k], r[2 * k + 1]);
    }
    for (int h = 0; h < 2; ++h) {
        s[4 * h] = _mm256_shuffle_ps(t[4 * h], t[4 * h + 2], 0x44);
        s[4 * h + 1] = _mm256_shuffle_ps(t[4 * h], t[4 * h + 2], 0xee);
        s[4 * h + 2] = _mm256_shuffle_ps(t[4 * h + 1], t[4 * h + 3], 0x44);
        s[4 * h + 3] = _mm256_shuffle_ps(t[4 * h + 1], t[4 * h + 3], 0xee);
    }
    for (int k = 0; k < 4; ++k) {
        _mm256_storeu_ps(rays + 8 * k, _mm256_permute2f128_ps(s[k], s[k + 4], 0x20));
        _mm256_storeu_ps(rays + 8 * (k + 4), _mm256_permute2f128_ps(s[k], s[k + 4], 0x31));
    }
}

// The lanes' bits in reverse order, for the samplers' scrambles (three to a
// draw): the bytes by one shuffle, then each byte's two halves from a table
// of reversed nibbles, a third of the operations of the shifts and masks.
inline I8 reverseBits(I8 x)
{
    const __m256i bytes = _mm256_setr_epi8(3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12, 3, 2, 1, 0, 7, 6, 5,
                                           4, 11, 10, 9, 8, 15, 14, 13, 12);
    const __m256i reversed = _mm256_setr_epi8(0x0, 0x8, 0x4, 0xc, 0x2, 0xa, 0x6, 0xe, 0x1, 0x9, 0x5, 0xd, 0x3, 0xb,
                                              0x7, 0xf, 0x0, 0x8, 0x4, 0xc, 0x2, 0xa, 0x6, 0xe, 0x1, 0x9, 0x5, 0xd,
                                              0x3, 0xb, 0x7, 0xf);
    const __m256i nibble = _mm256_set1_epi8(0x0f);
    const __m256i b = _mm256_shuffle_epi8(x.v, bytes);
    const __m256i low = _mm256_shuffle_epi8(reversed, _mm256_and_si256(b, nibble));
    const __m256i high = _mm256_shuffle_epi8(reversed, _mm256_and_si256(_mm256_srli_epi16(b, 4), nibble));
    return _mm256_or_si256(_mm256_slli_epi16(low, 4), high);
}

#include "vyrrender/pt/shading/ptlanes.inc"

// The C library's sincosf() on four lanes of 0 <= x < 120, as its FMA build
// computes it (a reduction by pi / 2 and one polynomial pair, in doubles):
// the cosine and sine of the directional light's cone are the library's,
// which the one-path code calls.
[[gnu::target("avx2,fma")]] inline void librarySinCos4(__m128 x, __m128 &sinOut, __m128 &cosOut)
{
    auto constant = [](uint64_t bits) {
        double d;
        __builtin_memcpy(&d, &bits, sizeof d);
        return _mm256_set1_pd(d);
    };
    const __m256d xd = _mm256_cvtps_pd(x);
    const __m128i top = _mm_and_si128(_mm_srli_epi32(_mm_castps_si128(x), 20), _mm_set1_epi32(0x7ff));
    // Past pi / 4: reduced by n quarter turns.
    const __m128i reduced = _mm_cmpgt_epi32(top, _mm_set1_epi32(0x3f3));
    const __m256d r = _mm256_mul_pd(xd, constant(0x41645f306dc9c883ull));
    const __m128i n = _mm_and_si128(
        reduced, _mm_srai_epi32(_mm_add_epi32(_mm256_cvttpd_epi32(r), _mm_set1_epi32(0x800000)), 24));
    const __m256d nd = _mm256_cvtepi32_pd(n);
    const __m256i n64 = _mm256_cvtepi32_epi64(n);
    const __m256d wide = _mm256_castsi256_pd(_mm256_cvtepi32_epi64(reduced));
    const __m256d x1 = _mm256_blendv_pd(xd, _mm256_fnmadd_pd(nd, constant(0x3ff921fb54442d18ull), xd), wide);
    // The sign of quarters 1 and 2; the cosine's terms negated from 2 on.
    const __m256i one = _mm256_set1_epi64x(1), two = _mm256_set1_epi64x(2);
    const __m256d q1 = _mm256_castsi256_pd(_mm256_cmpeq_epi64(_mm256_and_si256(n64, one), one));
    const __m256d q2 = _mm256_castsi256_pd(_mm256_cmpeq_epi64(_mm256_and_si256(n64, two), two));
    const __m256d negative = _mm256_castsi256_pd(_mm256_set1_epi64x(int64_t(0x8000000000000000ull)));
    const __m256d sign = _mm256_or_pd(_mm256_set1_pd(1.0), _mm256_and_pd(_mm256_xor_pd(q1, q2), negative));
    const __m256d flip = _mm256_and_pd(q2, negative);
    auto cosTerm = [&](uint64_t bits) { return _mm256_xor_pd(constant(bits), flip); };
    const __m256d xs = _mm256_mul_pd(x1, sign), x2 = _mm256_mul_pd(x1, x1);
    const __m256d c1 = _mm256_fmadd_pd(x2, cosTerm(0xbfdffffffd0c621cull), cosTerm(0x3ff0000000000000ull));
    const __m256d s1 = _mm256_fmadd_pd(x2, constant(0xbf2994eb3774cf24ull), constant(0x3f81107605230bc4ull));
    const __m256d c2 = _mm256_fmadd_pd(x2, cosTerm(0x3ef99343027bf8c3ull), cosTerm(0xbf56c087e89a359dull));
    const __m256d x3 = _mm256_mul_pd(x2, xs), x4 = _mm256_mul_pd(x2, x2);
    const __m256d x5 = _mm256_mul_pd(x2, x3), x6 = _mm256_mul_pd(x2, x4);
    const __m256d sPart = _mm256_fmadd_pd(x3, constant(0xbfc555545995a603ull), xs);
    const __m256d cPart = _mm256_fmadd_pd(x4, cosTerm(0x3fa55553e1068f19ull), c1);
    const __m128 first = _mm256_cvtpd_ps(_mm256_fmadd_pd(s1, x5, sPart));
    const __m128 second = _mm256_cvtpd_ps(_mm256_fmadd_pd(c2, x6, cPart));
    // Odd quarters swap the two; below 2^-12 the sine is x and the cosine 1.
    const __m128 odd = _mm_castsi128_ps(_mm_cmpeq_epi32(_mm_and_si128(n, _mm_set1_epi32(1)), _mm_set1_epi32(1)));
    const __m128 tiny = _mm_castsi128_ps(_mm_cmplt_epi32(top, _mm_set1_epi32(0x398)));
    sinOut = _mm_blendv_ps(_mm_blendv_ps(first, second, odd), x, tiny);
    cosOut = _mm_blendv_ps(_mm_blendv_ps(second, first, odd), _mm_set1_ps(1.f), tiny);
}

[[gnu::target("avx2,fma")]] void coneTurns8(const float *draws, float *cosPhi, float *sinPhi)
{
    for (int h = 0; h < 8; h += 4) {
        const __m128 phi = _mm_mul_ps(_mm_set1_ps(2.f * kPi), _mm_loadu_ps(draws + h));
        __m128 s, c;
        librarySinCos4(phi, s, c);
        _mm_storeu_ps(sinPhi + h, s);
        _mm_storeu_ps(cosPhi + h, c);
    }
}

}  // namespace

#define VYR_LANES_NAME(name) name##8
#define VYR_LANES_TYPES F8, I8, 8
#define VYR_LANES_AT
#define VYR_LANES_CONE_TURNS coneTurns8
#include "vyrrender/pt/shading/ptlaneentries.inc"

}  // namespace vyr::pt::diffuse
