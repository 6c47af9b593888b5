/*
 * Checks the conversion from 32-bit floats to 16-bit halves, for single values and for whole rows.
 * Hand-picked cases fix the rounding and clamping rules, then a sweep over float bit patterns
 * requires both conversions to agree.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "libs/opengl_utility/core/halffloat.h"

using opengl::halfFromFloat;
using opengl::halfFromFloats;

namespace {

float bitsToFloat(uint32_t bits)
{
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// All exponent bits set with a nonzero fraction: 0x7e00 passes, infinity at 0x7c00 does not. The
// sign is ignored.
bool isHalfNan(uint16_t h) { return (h & 0x7c00u) == 0x7c00u && (h & 0x3ffu) != 0; }

} // namespace

TEST(HalfFloat, RoundsToNearestEvenAndClampsToTheHalfRange)
{
    const float inf = std::numeric_limits<float>::infinity();
    // Results are compared as bits, so -0 must keep its sign. Infinity becomes 65504, the largest
    // finite half. Below the normal range halves step by 2^-24, so 3 * 2^-25 is a tie between 1
    // and 2 and goes to 2.
    const struct {
        float value;
        uint16_t half;
    } cases[] = {
        {0.f, 0x0000}, {-0.f, 0x8000}, {1.f, 0x3c00}, {-2.f, 0xc000}, {0.5f, 0x3800},
        {65504.f, 0x7bff}, {65519.f, 0x7bff}, {1e6f, 0x7bff}, {-1e6f, 0xfbff}, {inf, 0x7bff}, {-inf, 0xfbff},
        // Ties between two halves go to the even one.
        {1.f + 1.f / 2048, 0x3c00}, {1.f + 3.f / 2048, 0x3c02}, {1.f + 1.f / 1024, 0x3c01},
        // The smallest normal and the subnormals below it.
        {std::ldexp(1.f, -14), 0x0400}, {std::ldexp(1.f, -24), 0x0001}, {std::ldexp(1.f, -25), 0x0000},
        {std::ldexp(1.5f, -25), 0x0001}, {std::ldexp(3.f, -25), 0x0002}, {-std::ldexp(1.f, -20), 0x8010},
        {1e-10f, 0x0000},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(halfFromFloat(c.value), c.half);
        // Nine leaves one value over if the row is converted in blocks of four or eight.
        uint16_t many[9];
        const std::vector<float> row(9, c.value);
        halfFromFloats(row.data(), many, 9);
        for (uint16_t h : many)
            EXPECT_EQ(h, c.half);
    }
    EXPECT_TRUE(isHalfNan(halfFromFloat(std::numeric_limits<float>::quiet_NaN())));
    EXPECT_TRUE(isHalfNan(halfFromFloat(-std::numeric_limits<float>::quiet_NaN())));
}

TEST(HalfFloat, TheRowConversionAgreesWithTheValueConversion)
{
    // Float bit patterns across the whole range, in rows of an odd length
    // so that every row ends in single values.
    std::vector<float> row;
    // The counter is 64 bits wide because a 32-bit one would wrap and never end the loop. The odd
    // step keeps the low fraction bits changing.
    for (uint64_t bits = 0; bits <= 0xffffffffull; bits += 65521)
        row.push_back(bitsToFloat(uint32_t(bits)));
    std::vector<uint16_t> halves(row.size());
    halfFromFloats(row.data(), halves.data(), row.size());
    size_t wrong = 0;
    for (size_t i = 0; i < row.size(); ++i) {
        const uint16_t one = halfFromFloat(row[i]);
        // NaN inputs need only give NaN on both sides, whatever their fraction bits.
        const bool same = std::isnan(row[i]) ? isHalfNan(one) && isHalfNan(halves[i]) : one == halves[i];
        // Counts each mismatch but prints just the first five.
        if (!same && wrong++ < 5) {
            uint32_t bits;
            std::memcpy(&bits, &row[i], sizeof bits);
            ADD_FAILURE() << std::hex << "float bits " << bits << ": " << one << " against " << halves[i];
        }
    }
    EXPECT_EQ(wrong, 0u);
}
