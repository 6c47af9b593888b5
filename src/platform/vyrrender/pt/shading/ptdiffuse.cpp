#include "vyrrender/pt/shading/ptdiffuse.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "vyrrender/pt/ptmath.h"
#include "vyrrender/pt/shading/ptsimd.h"

namespace vyr::pt::diffuse {

void shade4(const Lanes &in, Result &out)
{
    simd::shadeLanes<simd::F4, simd::I4, 4>(in, out);
}

void texelFrame4(const Lanes &in, TexelFrame &out)
{
    simd::texelFrameLanes<simd::F4, simd::I4, 4>(in, out);
}

void texels4(const TexelProgram &program, const TexelFrame &frame, TexelRun &run)
{
    simd::texelLanes<simd::F4, simd::I4, 4>(program, frame, run);
}

void jitter4(const Jitter &in, int n, float *x, float *y)
{
    simd::jitterLanes<simd::F4, simd::I4, 4>(in, n, x, y);
}

void pinholeRays4(const Jitter &in, const Pinhole &camera, int n, float *rays)
{
    simd::pinholeLanes<simd::F4, simd::I4, 4>(in, camera, n, rays);
}

void skyPlaces4(const Sky &sky, SkyLanes &in, int n)
{
    simd::skyPlaceLanes<simd::F4, simd::I4, 4>(sky, in, n);
}

void sky4(const Sky &sky, const SkyLanes &in, int n, SkyResult &out)
{
    simd::skyLanes<simd::F4, simd::I4, 4>(sky, in, n, out);
}

void sun4(const Sky &sky, const Lanes &in, const Result &r, SunResult &out)
{
    simd::sunLanes<simd::F4, simd::I4, 4>(sky, in, r, out);
}

void drawnLight4(const Lanes &in, const Result &r, const LightDraws &draws, SunResult &out)
{
    simd::drawnLightLanes<simd::F4, simd::I4, 4>(in, r, draws, out);
}

void directional4(const Directional &light, const Lanes &in, const Result &r, const float *cosPhi,
                  const float *sinPhi, SunResult &out)
{
    simd::directionalLanes<simd::F4, simd::I4, 4>(light, in, r, cosPhi, sinPhi, out);
}

void groundSky4(const GroundSky &sky, const GroundDraws &in, uint32_t dimension, GroundSample &out)
{
    simd::groundSkyLanes<simd::F4, simd::I4, 4>(sky, in, dimension, out);
}

bool coneTurnsExact()
{
    static const bool exact = [] {
        if (!__builtin_cpu_supports("avx2") || !__builtin_cpu_supports("fma"))
            return false;
        // Every 251st draw of 2^24, and the first and last ones.
        constexpr uint32_t kStep = 251;
        for (const int width : {8, 16}) {
            if (width > lanes())
                continue;
            for (uint32_t first = 0; first < (1u << 24); first += uint32_t(width) * kStep) {
                alignas(64) float u[16], c[16], s[16];
                for (int k = 0; k < width; ++k)
                    u[k] = float(std::min(first + uint32_t(k) * kStep, (1u << 24) - 1u)) * (1.f / 16777216.f);
                (width == 16 ? coneTurns16 : coneTurns8)(u, c, s);
                for (int k = 0; k < width; ++k) {
                    const float phi = 2.f * kPi * u[k];
                    const float libraryCos = std::cos(phi), librarySin = std::sin(phi);
                    if (std::memcmp(&c[k], &libraryCos, sizeof(float)) != 0 ||
                        std::memcmp(&s[k], &librarySin, sizeof(float)) != 0)
                        return false;
                }
            }
        }
        return true;
    }();
    return exact;
}

int lanes()
{
    // The processor's flags count only where the system saves the
    // registers they need.
    static const int n = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") &&
                                 __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl")
                             ? 16
                         : __builtin_cpu_supports("avx2") ? 8
                                                          : 4;
    return n;
}

}  // namespace vyr::pt::diffuse
