// Random numbers and the warps that turn them into directions and points.
// Every pixel sample seeds its own generator from (seed, sample, pixel), so
// an image does not depend on which thread rendered which tile.
#pragma once

#include <cstdint>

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

// Shirley-Chiu concentric map of the unit square onto the unit disk.
inline Sample2 sampleDisk(Sample2 s)
{
    const float a = 2.f * s.u - 1.f, b = 2.f * s.v - 1.f;
    if (a == 0 && b == 0)
        return {0, 0};
    float r, phi;
    if (a * a > b * b) {
        r = a;
        phi = (kPi / 4.f) * (b / a);
    } else {
        r = b;
        phi = (kPi / 2.f) - (kPi / 4.f) * (a / b);
    }
    return {r * std::cos(phi), r * std::sin(phi)};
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
