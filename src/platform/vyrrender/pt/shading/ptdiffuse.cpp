/*
 * Picks at run time which of three SIMD builds shades a batch, and instantiates the four-lane one
 * here from a shared include driven by macros. lanes() derives the width from processor flags,
 * laneBuild() turns a width into its function table, and coneTurnsExact() runs the wider tables
 * against the C library. Both processor answers are computed once and kept in function statics.
 */
#include "vyrrender/pt/shading/ptdiffuse.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "vyrrender/pt/ptmath.h"
#include "vyrrender/pt/shading/ptsimd.h"

namespace vyr::pt::diffuse {

#define VYR_LANES_NAME(name) name##4
#define VYR_LANES_TYPES simd::F4, simd::I4, 4
#define VYR_LANES_AT simd::
#define VYR_LANES_CONE_TURNS nullptr
#include "vyrrender/pt/shading/ptlaneentries.inc"

bool coneTurnsExact()
{
    static const bool exact = [] {
        if (!__builtin_cpu_supports("avx2") || !__builtin_cpu_supports("fma"))
            return false;
        // Every 251st draw of 2^24, and the first and last ones.
        constexpr uint32_t kStep = 251;
        // Starts at 8 because the four-lane table's coneTurns is null.
        for (int width = 8; width <= lanes(); width *= 2) {
            for (uint32_t first = 0; first < (1u << 24); first += uint32_t(width) * kStep) {
                alignas(64) float u[kMaxLanes], c[kMaxLanes], s[kMaxLanes];
                // The clamp makes the final batch end on the last draw: at width 8 it starts at
                // 16776840, and its third lane, 16777342, becomes 16777215.
                for (int k = 0; k < width; ++k)
                    u[k] = float(std::min(first + uint32_t(k) * kStep, (1u << 24) - 1u)) * (1.f / 16777216.f);
                laneBuild(width).coneTurns(u, c, s);
                for (int k = 0; k < width; ++k) {
                    const float phi = 2.f * kPi * u[k];
                    const float libraryCos = std::cos(phi), librarySin = std::sin(phi);
                    // Compares bits, so even a zero of the other sign fails.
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

const LaneBuild &laneBuild(int width)
{
    // Any width other than 16 or 8 gets the four-lane table.
    return width == 16 ? kLanes16 : width == 8 ? kLanes8 : kLanes4;
}

}  // namespace vyr::pt::diffuse
