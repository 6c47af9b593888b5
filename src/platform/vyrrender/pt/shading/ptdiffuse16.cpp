// The sixteen-lane (AVX-512) build of the diffuse lanes. This file alone is
// compiled for AVX-512 and runs only where the processor and the system
// have it, so it uses no inline function of another header: its lane types
// and their arithmetic are its own, in a namespace of this file. It is
// compiled without contracting multiplies and adds, which the narrower
// builds cannot fuse: each lane's numbers stay the one-path code's.
// GCC 12's AVX-512 intrinsics start from an undefined register, of which
// it warns wherever they are inlined.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

#include <cstdint>

#include "vyrrender/pt/shading/ptdiffuse.h"
#include "vyrrender/pt/ptsampler.h"

namespace vyr::pt::diffuse {

namespace {

struct F16 {
    __m512 v;
    F16() = default;
    F16(__m512 x) : v(x) {}
    explicit F16(float s) : v(_mm512_set1_ps(s)) {}
    static F16 load(const float *p) { return _mm512_loadu_ps(p); }
    void store(float *p) const { _mm512_storeu_ps(p, v); }
};

struct I16 {
    __m512i v;
    I16() = default;
    I16(__m512i x) : v(x) {}
    explicit I16(uint32_t s) : v(_mm512_set1_epi32(int(s))) {}
    static I16 load(const uint32_t *p) { return _mm512_loadu_si512(p); }
    void store(uint32_t *p) const { _mm512_storeu_si512(p, v); }
};

// The lane code keeps masks as lanes of all ones, as the narrower builds
// do: a comparison's mask register is widened, and narrowed again by its
// sign bits where a choice or the lane bits need it.
inline F16 widen(__mmask16 m) { return _mm512_castsi512_ps(_mm512_movm_epi32(m)); }
inline __mmask16 narrow(F16 m) { return _mm512_movepi32_mask(_mm512_castps_si512(m.v)); }

inline F16 operator+(F16 a, F16 b) { return _mm512_add_ps(a.v, b.v); }
inline F16 operator-(F16 a, F16 b) { return _mm512_sub_ps(a.v, b.v); }
inline F16 operator*(F16 a, F16 b) { return _mm512_mul_ps(a.v, b.v); }
inline F16 operator/(F16 a, F16 b) { return _mm512_div_ps(a.v, b.v); }
inline F16 operator-(F16 a) { return _mm512_xor_ps(a.v, _mm512_set1_ps(-0.f)); }
inline F16 sqrt(F16 a) { return _mm512_sqrt_ps(a.v); }
inline F16 min(F16 a, F16 b) { return _mm512_min_ps(b.v, a.v); }
inline F16 max(F16 a, F16 b) { return _mm512_max_ps(b.v, a.v); }
inline F16 copySignOne(F16 a)
{
    return _mm512_or_ps(_mm512_and_ps(a.v, _mm512_set1_ps(-0.f)), _mm512_set1_ps(1.f));
}

inline F16 operator<(F16 a, F16 b) { return widen(_mm512_cmp_ps_mask(a.v, b.v, _CMP_LT_OS)); }
inline F16 operator<=(F16 a, F16 b) { return widen(_mm512_cmp_ps_mask(a.v, b.v, _CMP_LE_OS)); }
inline F16 operator>(F16 a, F16 b) { return widen(_mm512_cmp_ps_mask(a.v, b.v, _CMP_GT_OS)); }
inline F16 operator>=(F16 a, F16 b) { return widen(_mm512_cmp_ps_mask(a.v, b.v, _CMP_GE_OS)); }
inline F16 isZero(F16 a) { return widen(_mm512_cmp_ps_mask(a.v, _mm512_setzero_ps(), _CMP_EQ_OQ)); }
inline F16 operator&(F16 a, F16 b) { return _mm512_and_ps(a.v, b.v); }
inline F16 operator|(F16 a, F16 b) { return _mm512_or_ps(a.v, b.v); }
inline F16 andNot(F16 mask, F16 a) { return _mm512_andnot_ps(mask.v, a.v); }
inline F16 select(F16 mask, F16 a, F16 b) { return _mm512_mask_blend_ps(narrow(mask), b.v, a.v); }
inline int bits(F16 mask) { return int(narrow(mask)); }
inline F16 finite(F16 difference) { return widen(_mm512_cmp_ps_mask(difference.v, difference.v, _CMP_EQ_OQ)); }

inline I16 operator+(I16 a, I16 b) { return _mm512_add_epi32(a.v, b.v); }
inline I16 operator-(I16 a, I16 b) { return _mm512_sub_epi32(a.v, b.v); }
inline I16 operator^(I16 a, I16 b) { return _mm512_xor_si512(a.v, b.v); }
inline I16 operator&(I16 a, I16 b) { return _mm512_and_si512(a.v, b.v); }
inline I16 operator|(I16 a, I16 b) { return _mm512_or_si512(a.v, b.v); }
inline I16 operator>>(I16 a, int s) { return _mm512_srli_epi32(a.v, unsigned(s)); }
inline I16 operator<<(I16 a, int s) { return _mm512_slli_epi32(a.v, unsigned(s)); }
inline I16 operator*(I16 a, I16 b) { return _mm512_mullo_epi32(a.v, b.v); }
inline F16 greater(I16 a, I16 b) { return widen(_mm512_cmpgt_epi32_mask(a.v, b.v)); }

inline F16 equal(I16 a, I16 b) { return widen(_mm512_cmpeq_epi32_mask(a.v, b.v)); }
inline F16 gather(const float *base, I16 index) { return _mm512_i32gather_ps(index.v, base, 4); }

inline F16 asFloat(I16 a) { return _mm512_castsi512_ps(a.v); }
inline I16 asInt(F16 a) { return _mm512_castps_si512(a.v); }
inline F16 toFloat(I16 a) { return _mm512_cvtepi32_ps(a.v); }
inline I16 truncate(F16 a) { return _mm512_cvttps_epi32(a.v); }

// Four floats at rows[k] + offset of each of the sixteen lanes: lanes k,
// k + 4, k + 8 and k + 12 in the four quarters of one register, then a
// four by four transpose within each quarter.
inline void transpose(const float *const *rows, int offset, F16 &x, F16 &y, F16 &z, F16 &w)
{
    __m512 q[4];
    for (int j = 0; j < 4; ++j) {
        const __m256 low = _mm256_set_m128(_mm_loadu_ps(rows[j + 4] + offset), _mm_loadu_ps(rows[j] + offset));
        const __m256 high =
            _mm256_set_m128(_mm_loadu_ps(rows[j + 12] + offset), _mm_loadu_ps(rows[j + 8] + offset));
        q[j] = _mm512_insertf32x8(_mm512_castps256_ps512(low), high, 1);
    }
    const __m512 t0 = _mm512_unpacklo_ps(q[0], q[1]), t1 = _mm512_unpackhi_ps(q[0], q[1]);
    const __m512 t2 = _mm512_unpacklo_ps(q[2], q[3]), t3 = _mm512_unpackhi_ps(q[2], q[3]);
    x = _mm512_shuffle_ps(t0, t2, 0x44);
    y = _mm512_shuffle_ps(t0, t2, 0xee);
    z = _mm512_shuffle_ps(t1, t3, 0x44);
    w = _mm512_shuffle_ps(t1, t3, 0xee);
}

// Rays of eight floats (origin, direction, tnear 0, tfar the largest float)
// from lanes of their fields: an 8 x 8 transpose of each half.
inline void storeRays(const F16 *origin, F16 dx, F16 dy, F16 dz, float *rays)
{
    const __m512 fields[8] = {origin[0].v, origin[1].v, origin[2].v, dx.v,
                              dy.v,        dz.v,        _mm512_setzero_ps(), _mm512_set1_ps(3.402823466e+38f)};
    for (int half = 0; half < 2; ++half) {
        __m256 r[8], t[8], s[8];
        for (int k = 0; k < 8; ++k)
            r[k] = half == 0 ? _mm512_castps512_ps256(fields[k]) : _mm512_extractf32x8_ps(fields[k], 1);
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
        float *out = rays + 64 * half;
        for (int k = 0; k < 4; ++k) {
            _mm256_storeu_ps(out + 8 * k, _mm256_permute2f128_ps(s[k], s[k + 4], 0x20));
            _mm256_storeu_ps(out + 8 * (k + 4), _mm256_permute2f128_ps(s[k], s[k + 4], 0x31));
        }
    }
}

// The lanes' bits in reverse order, as the eight-lane build reverses them:
// the bytes by one shuffle, each byte's halves from a table.
inline I16 reverseBits(I16 x)
{
    const __m512i bytes = _mm512_broadcast_i32x4(_mm_setr_epi8(3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12));
    const __m512i reversed = _mm512_broadcast_i32x4(
        _mm_setr_epi8(0x0, 0x8, 0x4, 0xc, 0x2, 0xa, 0x6, 0xe, 0x1, 0x9, 0x5, 0xd, 0x3, 0xb, 0x7, 0xf));
    const __m512i nibble = _mm512_set1_epi8(0x0f);
    const __m512i b = _mm512_shuffle_epi8(x.v, bytes);
    const __m512i low = _mm512_shuffle_epi8(reversed, _mm512_and_si512(b, nibble));
    const __m512i high = _mm512_shuffle_epi8(reversed, _mm512_and_si512(_mm512_srli_epi16(b, 4), nibble));
    return _mm512_or_si512(_mm512_slli_epi16(low, 4), high);
}

#include "vyrrender/pt/shading/ptlanes.inc"

// The eight-lane build's librarySinCos4() on eight lanes: the same
// operations in the same order, in registers twice as wide.
inline void librarySinCos8(__m256 x, __m256 &sinOut, __m256 &cosOut)
{
    auto constant = [](uint64_t bits) {
        double d;
        __builtin_memcpy(&d, &bits, sizeof d);
        return _mm512_set1_pd(d);
    };
    const __m512d xd = _mm512_cvtps_pd(x);
    const __m256i top = _mm256_and_si256(_mm256_srli_epi32(_mm256_castps_si256(x), 20), _mm256_set1_epi32(0x7ff));
    const __m256i reduced = _mm256_cmpgt_epi32(top, _mm256_set1_epi32(0x3f3));
    const __m512d r = _mm512_mul_pd(xd, constant(0x41645f306dc9c883ull));
    const __m256i n = _mm256_and_si256(
        reduced, _mm256_srai_epi32(_mm256_add_epi32(_mm512_cvttpd_epi32(r), _mm256_set1_epi32(0x800000)), 24));
    const __m512d nd = _mm512_cvtepi32_pd(n);
    const __m512i n64 = _mm512_cvtepi32_epi64(n);
    const __mmask8 wide = _mm256_movepi32_mask(reduced);
    const __m512d x1 = _mm512_mask_blend_pd(wide, xd, _mm512_fnmadd_pd(nd, constant(0x3ff921fb54442d18ull), xd));
    const __mmask8 q1 = _mm512_test_epi64_mask(n64, _mm512_set1_epi64(1));
    const __mmask8 q2 = _mm512_test_epi64_mask(n64, _mm512_set1_epi64(2));
    const __m512d negative = _mm512_castsi512_pd(_mm512_set1_epi64(int64_t(0x8000000000000000ull)));
    const __m512d sign = _mm512_or_pd(_mm512_set1_pd(1.0), _mm512_maskz_mov_pd(__mmask8(q1 ^ q2), negative));
    const __m512d flip = _mm512_maskz_mov_pd(q2, negative);
    auto cosTerm = [&](uint64_t bits) { return _mm512_xor_pd(constant(bits), flip); };
    const __m512d xs = _mm512_mul_pd(x1, sign), x2 = _mm512_mul_pd(x1, x1);
    const __m512d c1 = _mm512_fmadd_pd(x2, cosTerm(0xbfdffffffd0c621cull), cosTerm(0x3ff0000000000000ull));
    const __m512d s1 = _mm512_fmadd_pd(x2, constant(0xbf2994eb3774cf24ull), constant(0x3f81107605230bc4ull));
    const __m512d c2 = _mm512_fmadd_pd(x2, cosTerm(0x3ef99343027bf8c3ull), cosTerm(0xbf56c087e89a359dull));
    const __m512d x3 = _mm512_mul_pd(x2, xs), x4 = _mm512_mul_pd(x2, x2);
    const __m512d x5 = _mm512_mul_pd(x2, x3), x6 = _mm512_mul_pd(x2, x4);
    const __m512d sPart = _mm512_fmadd_pd(x3, constant(0xbfc555545995a603ull), xs);
    const __m512d cPart = _mm512_fmadd_pd(x4, cosTerm(0x3fa55553e1068f19ull), c1);
    const __m256 first = _mm512_cvtpd_ps(_mm512_fmadd_pd(s1, x5, sPart));
    const __m256 second = _mm512_cvtpd_ps(_mm512_fmadd_pd(c2, x6, cPart));
    const __m256 odd =
        _mm256_castsi256_ps(_mm256_cmpeq_epi32(_mm256_and_si256(n, _mm256_set1_epi32(1)), _mm256_set1_epi32(1)));
    const __m256 tiny = _mm256_castsi256_ps(_mm256_cmpgt_epi32(_mm256_set1_epi32(0x398), top));
    sinOut = _mm256_blendv_ps(_mm256_blendv_ps(first, second, odd), x, tiny);
    cosOut = _mm256_blendv_ps(_mm256_blendv_ps(second, first, odd), _mm256_set1_ps(1.f), tiny);
}

void coneTurns16(const float *draws, float *cosPhi, float *sinPhi)
{
    for (int h = 0; h < 16; h += 8) {
        const __m256 phi = _mm256_mul_ps(_mm256_set1_ps(2.f * kPi), _mm256_loadu_ps(draws + h));
        __m256 s, c;
        librarySinCos8(phi, s, c);
        _mm256_storeu_ps(sinPhi + h, s);
        _mm256_storeu_ps(cosPhi + h, c);
    }
}

}  // namespace

#define VYR_LANES_NAME(name) name##16
#define VYR_LANES_TYPES F16, I16, 16
#define VYR_LANES_AT
#define VYR_LANES_CONE_TURNS coneTurns16
#include "vyrrender/pt/shading/ptlaneentries.inc"

}  // namespace vyr::pt::diffuse
