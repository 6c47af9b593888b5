// Random and quasi-random numbers, and the warps that turn them into
// directions and points. Every pixel sample seeds its own numbers from
// (seed, sample, pixel), so an image does not depend on which thread
// rendered which tile.
#pragma once

#include <cstdint>

#include <emmintrin.h>

#include "vyrrender/pt/ptmath.h"

namespace vyr::pt {

inline uint64_t mix64(uint64_t z)
{
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
}

// PCG32 (O'Neill): small state, good statistics, cheap.
class Rng {
public:
    Rng() = default;
    Rng(uint32_t seed, uint32_t sample, uint32_t pixel)
    {
        const uint64_t key = mix64((uint64_t(seed) << 32 | sample) + 0x9e3779b97f4a7c15ull);
        m_inc = (mix64(key ^ pixel) << 1) | 1u;
        m_state = 0;
        next();
        m_state += mix64(key + pixel);
        next();
    }

    uint32_t next()
    {
        const uint64_t old = m_state;
        m_state = old * 6364136223846793005ull + m_inc;
        const uint32_t xorshifted = uint32_t(((old >> 18u) ^ old) >> 27u);
        const uint32_t rot = uint32_t(old >> 59u);
        return (xorshifted >> rot) | (xorshifted << ((32u - rot) & 31u));
    }
    // Uniform in [0, 1).
    float uniform() { return float(next() >> 8) * (1.f / 16777216.f); }

private:
    uint64_t m_state = 0x853c49e6748fea9bull;
    uint64_t m_inc = 0xda3e39cb94b95bdbull;
};

struct Sample2 {
    float u, v;
};

inline Sample2 next2(Rng &rng)
{
    const float u = rng.uniform();
    return {u, rng.uniform()};
}

inline uint32_t reverseBits(uint32_t x)
{
    x = __builtin_bswap32(x);
    x = ((x & 0x0f0f0f0fu) << 4) | ((x & 0xf0f0f0f0u) >> 4);
    x = ((x & 0x33333333u) << 2) | ((x & 0xccccccccu) >> 2);
    x = ((x & 0x55555555u) << 1) | ((x & 0xaaaaaaaau) >> 1);
    return x;
}

// Owen scrambling by hashing (Laine and Karras; constants of Vegdahl's
// refinement): every output bit depends on its own input bit and the ones
// below it only. Applied to bit-reversed values it scrambles a binary
// fraction from the most significant digit down, as a nested random
// permutation of its elementary intervals.
inline uint32_t laineKarras(uint32_t x, uint32_t seed)
{
    x += seed;
    x ^= x * 0x6c50b47cu;
    x ^= x * 0xb82f1e52u;
    x ^= x * 0xc7afe638u;
    x ^= x * 0x8d22f6e6u;
    return x;
}

inline uint32_t nestedScramble(uint32_t x, uint32_t seed) { return reverseBits(laineKarras(reverseBits(x), seed)); }

inline uint32_t hash32(uint32_t x)
{
    x ^= x >> 16;
    x *= 0x7feb352du;
    x ^= x >> 15;
    x *= 0x846ca68bu;
    x ^= x >> 16;
    return x;
}

namespace detail {
// The generator matrix of Sobol's second dimension applied a byte at a
// time, its columns bit-reversed (the scrambles work on reversed values).
struct Sobol1Tables {
    uint32_t reversed[4][256];
    constexpr Sobol1Tables() : reversed()
    {
        uint32_t columns[32] = {};
        uint32_t v = 1u;
        for (int k = 0; k < 32; ++k, v ^= v << 1)
            columns[k] = v;
        for (int byte = 0; byte < 4; ++byte)
            for (uint32_t b = 0; b < 256; ++b) {
                uint32_t r = 0;
                for (int bit = 0; bit < 8; ++bit)
                    if ((b >> bit) & 1u)
                        r ^= columns[byte * 8 + bit];
                reversed[byte][b] = r;
            }
    }
};
inline constexpr Sobol1Tables kSobol1{};

// hash32, laineKarras and reverseBits on the 32-bit lanes 0 and 2 (lanes 1
// and 3 end up with the high halves of products and are never read).
inline __m128i mulLanes02(__m128i a, uint32_t c) { return _mm_mul_epu32(a, _mm_set1_epi32(int(c))); }
inline __m128i xorShiftRight(__m128i x, int s) { return _mm_xor_si128(x, _mm_srli_epi32(x, s)); }
inline __m128i hash32x2(__m128i x)
{
    x = mulLanes02(xorShiftRight(x, 16), 0x7feb352du);
    x = mulLanes02(xorShiftRight(x, 15), 0x846ca68bu);
    return xorShiftRight(x, 16);
}
inline __m128i laineKarrasX2(__m128i x, __m128i seed)
{
    x = _mm_add_epi32(x, seed);
    x = _mm_xor_si128(x, mulLanes02(x, 0x6c50b47cu));
    x = _mm_xor_si128(x, mulLanes02(x, 0xb82f1e52u));
    x = _mm_xor_si128(x, mulLanes02(x, 0xc7afe638u));
    x = _mm_xor_si128(x, mulLanes02(x, 0x8d22f6e6u));
    return x;
}
inline __m128i swapBits(__m128i x, int s, uint32_t mask)
{
    const __m128i m = _mm_set1_epi32(int(mask));
    return _mm_or_si128(_mm_slli_epi32(_mm_and_si128(x, m), s), _mm_and_si128(_mm_srli_epi32(x, s), m));
}
inline __m128i reverseBitsX2(__m128i x)
{
    x = _mm_or_si128(_mm_slli_epi16(x, 8), _mm_srli_epi16(x, 8));
    x = _mm_shufflehi_epi16(_mm_shufflelo_epi16(x, _MM_SHUFFLE(2, 3, 0, 1)), _MM_SHUFFLE(2, 3, 0, 1));
    x = swapBits(x, 4, 0x0f0f0f0fu);
    x = swapBits(x, 2, 0x33333333u);
    return swapBits(x, 1, 0x55555555u);
}
}  // namespace detail

// Sobol's first two dimensions as 32-bit binary fractions: every
// power-of-two prefix of the points is a (0, m, 2)-net. The first is the
// bit-reversed index.
inline uint32_t sobol0(uint32_t index) { return reverseBits(index); }
// The second, bit-reversed.
inline uint32_t sobol1Reversed(uint32_t index)
{
    const auto &t = detail::kSobol1.reversed;
    return t[0][index & 255u] ^ t[1][(index >> 8) & 255u] ^ t[2][(index >> 16) & 255u] ^ t[3][index >> 24];
}
inline uint32_t sobol1(uint32_t index) { return reverseBits(sobol1Reversed(index)); }

inline float fractionToFloat(uint32_t x) { return float(x >> 8) * (1.f / 16777216.f); }

// Where the path integrator draws each of its numbers: a fixed place per
// bounce, so that the n-th draw of every pass of a pixel comes from one
// low-discrepancy sequence.
namespace dim {
constexpr uint32_t kJitter = 0, kLens = 2;
constexpr uint32_t kFirstBounce = 4;
constexpr uint32_t kOpacity = 0, kLightChoice = 1, kLight = 2, kLobe = 4, kBsdf = 5, kRoulette = 7;
constexpr uint32_t kPerBounce = 8;
// Draws that may repeat within one bounce (surfaces passed through, ground
// shadow samples) take dimensions of their own, far from the others.
constexpr uint32_t kPassThrough = 1u << 20, kGround = 1u << 21, kWavelength = 1u << 22;
// A glossy lobe's own light sample, kGlossyDraws a bounce.
constexpr uint32_t kGlossyLight = 1u << 23, kGlossyDraws = 4;
// A surface's light sample through a glass object (lensLight()): whether
// it is drawn, the object's choice, the direction, then one draw a glass
// surface on the way; kLensDraws a bounce.
constexpr uint32_t kLensLight = 1u << 24, kLensDraws = 64;
}  // namespace dim

// Numbers for one pixel sample: Owen-scrambled Sobol points, one
// (0, 2)-sequence per one- or two-dimensional draw with its own scrambles and
// its own shuffle of the sample order (Burley 2020), so that draws are
// stratified over the passes yet independent of each other and of other
// pixels. Deterministic per (seed, sample, pixel); every pass count is valid,
// power-of-two counts the best stratified.
//
// Built on a caller's Rng instead, it hands out that generator's independent
// numbers.
class PathSampler {
public:
    PathSampler() = default;
    PathSampler(uint32_t seed, uint32_t sample, uint32_t pixel)
        : m_reversedIndex(reverseBits(sample)), m_key(keyOf(seed, pixel))
    {
    }
    explicit PathSampler(Rng &rng) : m_rng(&rng) {}
    // The same as PathSampler(seed, sample, pixel) given reverseBits(sample),
    // which all pixels of a pass share.
    static PathSampler ofReversed(uint32_t seed, uint32_t reversedSample, uint32_t pixel)
    {
        PathSampler s;
        s.m_reversedIndex = reversedSample;
        s.m_key = keyOf(seed, pixel);
        return s;
    }

    // Draws from here on start at dimension d.
    void setDimension(uint32_t d) { m_dim = d; }
    // For drawing several samplers' numbers at once: whether they are the
    // quasi-random ones, and what they are keyed by.
    bool quasiRandom() const { return m_rng == nullptr; }
    uint32_t key() const { return m_key; }
    uint32_t reversedIndex() const { return m_reversedIndex; }
    void startBounce(int depth) { m_dim = dim::kFirstBounce + uint32_t(depth) * dim::kPerBounce; }

    // Owen scrambling of a Sobol point x works on reverseBits(x), which for
    // the first dimension is the (shuffled) index itself.
    float get1D()
    {
        if (m_rng)
            return m_rng->uniform();
        const uint32_t h = hash32(m_key ^ (m_dim++ * 0x9e3779b9u));
        const uint32_t i = shuffled(h);
        return fractionToFloat(reverseBits(laineKarras(i, hash32(h ^ 0xb5297a4du))));
    }
    // get1D() with the number unused.
    void skip1D()
    {
        if (m_rng)
            m_rng->uniform();
        else
            ++m_dim;
    }
    Sample2 get2D()
    {
        if (m_rng)
            return next2(*m_rng);
        const uint32_t h = hash32(m_key ^ (m_dim * 0x9e3779b9u));
        m_dim += 2;
        const uint32_t i = shuffled(h);
        // Both coordinates' scrambles at once, in lanes 0 and 2 (those that
        // _mm_mul_epu32 multiplies); the same numbers as one at a time.
        const __m128i seeds = detail::hash32x2(_mm_set_epi32(0, int(h ^ 0x1b56c4e9u), 0, int(h ^ 0xb5297a4du)));
        const __m128i points = _mm_set_epi32(0, int(sobol1Reversed(i)), 0, int(i));
        const __m128i scrambled = detail::reverseBitsX2(detail::laineKarrasX2(points, seeds));
        const __m128 f =
            _mm_mul_ps(_mm_cvtepi32_ps(_mm_srli_epi32(scrambled, 8)), _mm_set1_ps(1.f / 16777216.f));
        return {_mm_cvtss_f32(f), _mm_cvtss_f32(_mm_shuffle_ps(f, f, _MM_SHUFFLE(2, 2, 2, 2)))};
    }

private:
    static uint32_t keyOf(uint32_t seed, uint32_t pixel)
    {
        return uint32_t(mix64((uint64_t(seed) << 32 | pixel) ^ 0x2545f4914f6cdd1dull));
    }
    // The sample index under a nested random permutation: the first 2^m
    // samples still take one aligned block of 2^m points.
    uint32_t shuffled(uint32_t seed) const { return reverseBits(laineKarras(m_reversedIndex, seed)); }

    Rng *m_rng = nullptr;
    uint32_t m_reversedIndex = 0;
    uint32_t m_key = 0;
    uint32_t m_dim = 0;
};

// Sine and cosine of |x| <= pi / 4 by their Taylor series to the 9th and
// 8th power (errors below 4e-9 and 3e-8): a library call costs several
// times as much, and every diffuse bounce makes one.
inline Sample2 sinCosQuarter(float x)
{
    const float x2 = x * x;
    const float s = x * (1.f + x2 * (-1.f / 6.f + x2 * (1.f / 120.f + x2 * (-1.f / 5040.f + x2 * (1.f / 362880.f)))));
    const float c = 1.f + x2 * (-0.5f + x2 * (1.f / 24.f + x2 * (-1.f / 720.f + x2 * (1.f / 40320.f))));
    return {s, c};
}

// {sin(x), cos(x)} for x in [-pi, pi] (a little beyond too): sinCosQuarter()
// of x's distance from the nearest multiple of pi / 2 (in two parts, the
// first exact in any small multiple), without a library call. The sky
// lanes compute it with the same numbers.
inline Sample2 sinCos(float x)
{
    const int q = int(x * (2.f / kPi) + 4.5f) - 4;
    const float qf = float(q);
    const Sample2 sc = sinCosQuarter((x - qf * 1.5703125f) - qf * 4.838267948966e-4f);
    switch (q & 3) {
    case 0: return {sc.u, sc.v};
    case 1: return {sc.v, -sc.u};
    case 2: return {-sc.u, -sc.v};
    default: return {-sc.v, sc.u};
    }
}

// Shirley-Chiu concentric map of the unit square onto the unit disk.
inline Sample2 sampleDisk(Sample2 s)
{
    const float a = 2.f * s.u - 1.f, b = 2.f * s.v - 1.f;
    if (a == 0 && b == 0)
        return {0, 0};
    if (a * a > b * b) {
        // phi = pi / 4 * (b / a)
        const Sample2 sc = sinCosQuarter((kPi / 4.f) * (b / a));
        return {a * sc.v, a * sc.u};
    }
    // phi = pi / 2 - pi / 4 * (a / b): cos(phi) = sin(t), sin(phi) = cos(t)
    const Sample2 sc = sinCosQuarter((kPi / 4.f) * (a / b));
    return {b * sc.u, b * sc.v};
}

// Cosine-weighted around +z; pdf cos(theta) / pi.
inline Vec3 sampleCosineHemisphere(Sample2 s)
{
    const Sample2 d = sampleDisk(s);
    const float z = std::sqrt(std::max(0.f, 1.f - d.u * d.u - d.v * d.v));
    return {d.u, d.v, z};
}

inline Vec3 sampleUniformSphere(Sample2 s)
{
    const float z = 1.f - 2.f * s.u;
    const float r = std::sqrt(std::max(0.f, 1.f - z * z));
    const float phi = 2.f * kPi * s.v;
    return {r * std::cos(phi), r * std::sin(phi), z};
}
constexpr float kUniformSpherePdf = 1.f / (4.f * kPi);

// Uniform in the cone around +z with cos(half angle) = cosMax.
inline Vec3 sampleUniformCone(Sample2 s, float cosMax)
{
    const float z = 1.f - s.u * (1.f - cosMax);
    const float r = std::sqrt(std::max(0.f, 1.f - z * z));
    const float phi = 2.f * kPi * s.v;
    return {r * std::cos(phi), r * std::sin(phi), z};
}

// Barycentric (b1, b2) uniform over a triangle.
inline Sample2 sampleTriangle(Sample2 s)
{
    const float su = std::sqrt(s.u);
    return {1.f - su, s.v * su};
}

inline float powerHeuristic(float pdfA, float pdfB)
{
    const float a = pdfA * pdfA, b = pdfB * pdfB;
    return a + b > 0 ? a / (a + b) : 0.f;
}

}  // namespace vyr::pt
