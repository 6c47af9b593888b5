// Four lanes of the path tracer's scalar arithmetic side by side (SSE2), for
// shading four paths at once. Every operation is the scalar one lane by lane
// in the same order, so a lane's result is bit for bit what the scalar code
// gives.
#pragma once

#include <cstdint>

#include <emmintrin.h>
#include <xmmintrin.h>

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

// Masks: all ones in a lane where the comparison holds.
inline F4 operator<(F4 a, F4 b) { return _mm_cmplt_ps(a.v, b.v); }
inline F4 operator<=(F4 a, F4 b) { return _mm_cmple_ps(a.v, b.v); }
inline F4 operator>(F4 a, F4 b) { return _mm_cmpgt_ps(a.v, b.v); }
inline F4 operator>=(F4 a, F4 b) { return _mm_cmpge_ps(a.v, b.v); }
inline F4 operator&(F4 a, F4 b) { return _mm_and_ps(a.v, b.v); }
inline F4 operator|(F4 a, F4 b) { return _mm_or_ps(a.v, b.v); }
inline F4 andNot(F4 mask, F4 a) { return _mm_andnot_ps(mask.v, a.v); }
inline F4 select(F4 mask, F4 a, F4 b) { return _mm_or_ps(_mm_and_ps(mask.v, a.v), _mm_andnot_ps(mask.v, b.v)); }
inline int bits(F4 mask) { return _mm_movemask_ps(mask.v); }
// Lanes that are neither infinite nor NaN.
inline F4 finite(F4 a) { const __m128 d = _mm_sub_ps(a.v, a.v); return _mm_cmpeq_ps(d, d); }

inline I4 operator+(I4 a, I4 b) { return _mm_add_epi32(a.v, b.v); }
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
inline I4 operator*(I4 a, uint32_t c) { return a * I4(c); }

inline F4 asFloat(I4 a) { return _mm_castsi128_ps(a.v); }
inline I4 asInt(F4 a) { return _mm_castps_si128(a.v); }
inline F4 toFloat(I4 a) { return _mm_cvtepi32_ps(a.v); }
inline I4 truncate(F4 a) { return _mm_cvttps_epi32(a.v); }

struct V4 {
    F4 x, y, z;
};
inline V4 operator+(const V4 &a, const V4 &b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline V4 operator-(const V4 &a, const V4 &b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline V4 operator*(const V4 &a, const V4 &b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
inline V4 operator*(const V4 &a, F4 s) { return {a.x * s, a.y * s, a.z * s}; }
inline V4 operator-(const V4 &a) { return {-a.x, -a.y, -a.z}; }
inline F4 dot(const V4 &a, const V4 &b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline V4 cross(const V4 &a, const V4 &b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline V4 select(F4 mask, const V4 &a, const V4 &b)
{
    return {select(mask, a.x, b.x), select(mask, a.y, b.y), select(mask, a.z, b.z)};
}
inline F4 finite(const V4 &a)
{
    const F4 s = (a.x - a.x) + (a.y - a.y) + (a.z - a.z);
    return _mm_cmpeq_ps(s.v, s.v);
}
// As normalize(): v / |v| unless |v| is zero.
inline V4 normalize(const V4 &v)
{
    const F4 l = sqrt(dot(v, v));
    const F4 positive = l > F4(0.f);
    return select(positive, v * (F4(1.f) / l), v);
}

// Rows of four records (x, y, z, w at each pointer) into four lanes each.
inline void transpose(const float *a, const float *b, const float *c, const float *d, F4 &x, F4 &y, F4 &z,
                      F4 &w)
{
    __m128 r0 = _mm_loadu_ps(a), r1 = _mm_loadu_ps(b), r2 = _mm_loadu_ps(c), r3 = _mm_loadu_ps(d);
    _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
    x = r0;
    y = r1;
    z = r2;
    w = r3;
}

inline I4 reverseBits(I4 x)
{
    x = (x >> 16) | (x << 16);
    x = ((x & I4(0x00ff00ffu)) << 8) | ((x >> 8) & I4(0x00ff00ffu));
    x = ((x & I4(0x0f0f0f0fu)) << 4) | ((x >> 4) & I4(0x0f0f0f0fu));
    x = ((x & I4(0x33333333u)) << 2) | ((x >> 2) & I4(0x33333333u));
    return ((x & I4(0x55555555u)) << 1) | ((x >> 1) & I4(0x55555555u));
}

inline I4 hash32(I4 x)
{
    x = (x ^ (x >> 16)) * 0x7feb352du;
    x = (x ^ (x >> 15)) * 0x846ca68bu;
    return x ^ (x >> 16);
}

inline I4 laineKarras(I4 x, I4 seed)
{
    x = x + seed;
    x = x ^ (x * 0x6c50b47cu);
    x = x ^ (x * 0xb82f1e52u);
    x = x ^ (x * 0xc7afe638u);
    return x ^ (x * 0x8d22f6e6u);
}

// Sobol's second dimension, bit-reversed: bit j is the parity of the index
// bits k with j a subset of k (its generator columns are Pascal's triangle
// mod 2), a superset sum over the five bits of the position.
inline I4 sobol1Reversed(I4 i)
{
    i = i ^ ((i >> 1) & I4(0x55555555u));
    i = i ^ ((i >> 2) & I4(0x33333333u));
    i = i ^ ((i >> 4) & I4(0x0f0f0f0fu));
    i = i ^ ((i >> 8) & I4(0x00ff00ffu));
    return i ^ (i >> 16);
}

inline F4 fractionToFloat(I4 x) { return toFloat(x >> 8) * F4(1.f / 16777216.f); }

// PathSampler::get2D() and get1D() at dimension d, for four samplers' keys
// and reversed indices.
inline void get2D(I4 key, I4 reversedIndex, I4 d, F4 &u, F4 &v)
{
    const I4 h = hash32(key ^ (d * 0x9e3779b9u));
    const I4 i = reverseBits(laineKarras(reversedIndex, h));
    u = fractionToFloat(reverseBits(laineKarras(i, hash32(h ^ I4(0xb5297a4du)))));
    v = fractionToFloat(reverseBits(laineKarras(sobol1Reversed(i), hash32(h ^ I4(0x1b56c4e9u)))));
}
inline F4 get1D(I4 key, I4 reversedIndex, I4 d)
{
    const I4 h = hash32(key ^ (d * 0x9e3779b9u));
    const I4 i = reverseBits(laineKarras(reversedIndex, h));
    return fractionToFloat(reverseBits(laineKarras(i, hash32(h ^ I4(0xb5297a4du)))));
}

}  // namespace vyr::pt::simd
