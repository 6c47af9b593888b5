// Four lanes of the path tracer's scalar arithmetic side by side (SSE2), for
// shading four paths at once; the arithmetic itself is in ptlanes.inc.
#pragma once

#include <cstdint>

#include <emmintrin.h>
#include <xmmintrin.h>

#include "vyrrender/pt/shading/ptdiffuse.h"
#include "vyrrender/pt/ptsampler.h"

namespace vyr::pt::simd {

struct F4 {
    __m128 v;
    F4() = default;
    F4(__m128 x) : v(x) {}
    explicit F4(float s) : v(_mm_set1_ps(s)) {}
    static F4 load(const float *p) { return _mm_loadu_ps(p); }
    void store(float *p) const { _mm_storeu_ps(p, v); }
};

struct I4 {
    __m128i v;
    I4() = default;
    I4(__m128i x) : v(x) {}
    explicit I4(uint32_t s) : v(_mm_set1_epi32(int(s))) {}
    static I4 load(const uint32_t *p) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p)); }
    void store(uint32_t *p) const { _mm_storeu_si128(reinterpret_cast<__m128i *>(p), v); }
};

inline F4 operator+(F4 a, F4 b) { return _mm_add_ps(a.v, b.v); }
inline F4 operator-(F4 a, F4 b) { return _mm_sub_ps(a.v, b.v); }
inline F4 operator*(F4 a, F4 b) { return _mm_mul_ps(a.v, b.v); }
inline F4 operator/(F4 a, F4 b) { return _mm_div_ps(a.v, b.v); }
inline F4 operator-(F4 a) { return _mm_xor_ps(a.v, _mm_set1_ps(-0.f)); }
inline F4 sqrt(F4 a) { return _mm_sqrt_ps(a.v); }
// As std::min(a, b) and std::max(a, b): b < a ? b : a, a < b ? b : a.
inline F4 min(F4 a, F4 b) { return _mm_min_ps(b.v, a.v); }
inline F4 max(F4 a, F4 b) { return _mm_max_ps(b.v, a.v); }
// copysign(1, a).
inline F4 copySignOne(F4 a) { return _mm_or_ps(_mm_and_ps(a.v, _mm_set1_ps(-0.f)), _mm_set1_ps(1.f)); }

// Masks: all ones in a lane where the comparison holds.
inline F4 operator<(F4 a, F4 b) { return _mm_cmplt_ps(a.v, b.v); }
inline F4 operator<=(F4 a, F4 b) { return _mm_cmple_ps(a.v, b.v); }
inline F4 operator>(F4 a, F4 b) { return _mm_cmpgt_ps(a.v, b.v); }
inline F4 operator>=(F4 a, F4 b) { return _mm_cmpge_ps(a.v, b.v); }
inline F4 isZero(F4 a) { return _mm_cmpeq_ps(a.v, _mm_setzero_ps()); }
inline F4 operator&(F4 a, F4 b) { return _mm_and_ps(a.v, b.v); }
inline F4 operator|(F4 a, F4 b) { return _mm_or_ps(a.v, b.v); }
inline F4 andNot(F4 mask, F4 a) { return _mm_andnot_ps(mask.v, a.v); }
inline F4 select(F4 mask, F4 a, F4 b) { return _mm_or_ps(_mm_and_ps(mask.v, a.v), _mm_andnot_ps(mask.v, b.v)); }
inline int bits(F4 mask) { return _mm_movemask_ps(mask.v); }
// Lanes that are neither infinite nor NaN, given x - x.
inline F4 finite(F4 difference) { return _mm_cmpeq_ps(difference.v, difference.v); }

inline I4 operator+(I4 a, I4 b) { return _mm_add_epi32(a.v, b.v); }
inline I4 operator-(I4 a, I4 b) { return _mm_sub_epi32(a.v, b.v); }
inline I4 operator^(I4 a, I4 b) { return _mm_xor_si128(a.v, b.v); }
inline I4 operator&(I4 a, I4 b) { return _mm_and_si128(a.v, b.v); }
inline I4 operator|(I4 a, I4 b) { return _mm_or_si128(a.v, b.v); }
inline I4 operator>>(I4 a, int s) { return _mm_srli_epi32(a.v, s); }
inline I4 operator<<(I4 a, int s) { return _mm_slli_epi32(a.v, s); }
// The low 32 bits of each lane's product.
inline I4 operator*(I4 a, I4 b)
{
    const __m128i even = _mm_mul_epu32(a.v, b.v);
    const __m128i odd = _mm_mul_epu32(_mm_srli_epi64(a.v, 32), _mm_srli_epi64(b.v, 32));
    return _mm_unpacklo_epi32(_mm_shuffle_epi32(even, _MM_SHUFFLE(0, 0, 2, 0)),
                              _mm_shuffle_epi32(odd, _MM_SHUFFLE(0, 0, 2, 0)));
}
// Signed a > b, as a float mask.
inline F4 greater(I4 a, I4 b) { return _mm_castsi128_ps(_mm_cmpgt_epi32(a.v, b.v)); }

inline F4 equal(I4 a, I4 b) { return _mm_castsi128_ps(_mm_cmpeq_epi32(a.v, b.v)); }
// base[index] of each lane.
inline F4 gather(const float *base, I4 index)
{
    alignas(16) uint32_t i[4];
    _mm_store_si128(reinterpret_cast<__m128i *>(i), index.v);
    return _mm_setr_ps(base[i[0]], base[i[1]], base[i[2]], base[i[3]]);
}

inline F4 asFloat(I4 a) { return _mm_castsi128_ps(a.v); }
inline I4 asInt(F4 a) { return _mm_castps_si128(a.v); }
inline F4 toFloat(I4 a) { return _mm_cvtepi32_ps(a.v); }
inline I4 truncate(F4 a) { return _mm_cvttps_epi32(a.v); }

// Four floats at rows[k] + offset of each lane k, one float of each into
// x, y, z and w.
inline void transpose(const float *const *rows, int offset, F4 &x, F4 &y, F4 &z, F4 &w)
{
    __m128 r0 = _mm_loadu_ps(rows[0] + offset), r1 = _mm_loadu_ps(rows[1] + offset);
    __m128 r2 = _mm_loadu_ps(rows[2] + offset), r3 = _mm_loadu_ps(rows[3] + offset);
    _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
    x = r0;
    y = r1;
    z = r2;
    w = r3;
}

// Rays of eight floats (origin, direction, tnear 0, tfar the largest float)
// from lanes of their fields.
inline void storeRays(const F4 *origin, F4 dx, F4 dy, F4 dz, float *rays)
{
    __m128 a0 = origin[0].v, a1 = origin[1].v, a2 = origin[2].v, a3 = dx.v;
    __m128 b0 = dy.v, b1 = dz.v, b2 = _mm_setzero_ps(), b3 = _mm_set1_ps(3.402823466e+38f);
    _MM_TRANSPOSE4_PS(a0, a1, a2, a3);
    _MM_TRANSPOSE4_PS(b0, b1, b2, b3);
    const __m128 out[8] = {a0, b0, a1, b1, a2, b2, a3, b3};
    for (int k = 0; k < 8; ++k)
        _mm_storeu_ps(rays + 4 * k, out[k]);
}

#include "vyrrender/pt/shading/ptlanes.inc"

using V4 = V<F4>;

}  // namespace vyr::pt::simd
