#include <gtest/gtest.h>

#include <cmath>

#include "rtapi/values/vyrcurve.h"

namespace {

double bezier(const vyr_curve_segment &s, double t)
{
    const double u = 1 - t;
    return u * u * u * s.x0 + 3 * u * u * t * s.x1 + 3 * u * t * t * s.x2 + t * t * t * s.x3;
}

TEST(CurveParameter, StraightSegmentIsIdentity)
{
    const vyr_curve_segment s{0.f, 1.f / 3, 2.f / 3, 1.f};
    for (float x : {0.05f, 0.25f, 0.5f, 0.8f, 0.999f})
        EXPECT_NEAR(vyr_curve_parameter(s, x), x, 1e-6) << x;
    EXPECT_EQ(vyr_curve_parameter(s, -1.f), 0.f);
    EXPECT_EQ(vyr_curve_parameter(s, 0.f), 0.f);
    EXPECT_EQ(vyr_curve_parameter(s, 1.f), 1.f);
    EXPECT_EQ(vyr_curve_parameter(s, 2.f), 1.f);
}

TEST(CurveParameter, SolvesEachKindOfEquation)
{
    // Cubic with one and with three real roots, quadratic (a = 0) and linear (a = b = 0).
    const vyr_curve_segment segments[] = {
        {0.f, 0.9f, 0.1f, 1.f},  // steep ends: S-shaped
        {0.f, 0.05f, 0.95f, 1.f}, // flat ends
        {0.f, 0.6f, 0.7f, 1.f},   // bulging
        {0.f, 0.2f, 0.6f, 1.f},   // a = 3 (0.2 - 0.6) + 1 = -0.2
        {0.f, 0.25f, 0.5f, 0.75f}, // a = 0, b = 0: linear
        {0.f, 0.5f, 0.5f, 1.f},   // a = 1, b = 0
        {2.f, 2.f, 3.f, 3.f},     // a = -2, b = 3 c = 0
    };
    for (const vyr_curve_segment &s : segments) {
        for (float x : {0.1f, 0.3f, 0.45f}) {
            const float xx = s.x0 + x * (s.x3 - s.x0);
            const float t = vyr_curve_parameter(s, xx);
            ASSERT_GE(t, 0.f);
            ASSERT_LE(t, 1.f);
            EXPECT_NEAR(bezier(s, t), xx, 1e-5) << s.x0 << " " << s.x1 << " " << s.x2 << " " << s.x3 << " @ " << xx;
        }
    }
}

TEST(CurveParameter, QuadraticSegment)
{
    // x1 - x2 = (x3 - x0) / 3 makes a = 0.
    const vyr_curve_segment s{0.f, 0.5f, 1.f / 6, 1.f};
    for (float x : {0.2f, 0.5f, 0.7f}) {
        const float t = vyr_curve_parameter(s, x);
        EXPECT_NEAR(bezier(s, t), x, 1e-5) << x;
    }
}

TEST(CurveMonotonic, Cases)
{
    EXPECT_FALSE(vyr_curve_is_monotonic({0.f, -0.1f, 0.5f, 1.f}));
    EXPECT_FALSE(vyr_curve_is_monotonic({1.f, 1.f, 1.f, 0.f}));
    EXPECT_FALSE(vyr_curve_is_monotonic({0.f, 0.5f, 1.2f, 1.f}));
    EXPECT_TRUE(vyr_curve_is_monotonic({0.f, 0.5f, 0.5f, 1.f}));
    // Long first handle with a short second one stays monotonic.
    EXPECT_TRUE(vyr_curve_is_monotonic({0.f, 1.2f, 0.9f, 1.f}));
    EXPECT_FALSE(vyr_curve_is_monotonic({0.f, 1.5f, 0.9f, 1.f}));
}

TEST(CurveHandles, FitWorkedValues)
{
    double h1 = 1.5, h2 = 0.1;
    vyr_curve_handles_fit(h1, h2);
    EXPECT_EQ(h1, 1.3323333333333334);
    EXPECT_EQ(h2, 0.3323333333333333);

    // Outside the band allowed for h1, h2 moves to its nearer edge, through a float.
    h1 = 1.2;
    h2 = 0.8;
    vyr_curve_handles_fit(h1, h2);
    const double p = 1.2 - 2, r = std::sqrt(p * p - 4 * 0.2 * 0.2);
    EXPECT_EQ(h1, 1.2);
    EXPECT_EQ(h2, double(float((r - p) / 2 - 0.001)));

    h1 = 1.2;
    h2 = 0.01;
    vyr_curve_handles_fit(h1, h2);
    EXPECT_EQ(h2, double(float((-p - r) / 2 + 0.001)));
}

TEST(CurveHandles, ClampMovesHandlesIntoTheMonotonicRegion)
{
    vyr_curve_segment out;
    vyr_curve_handles_clamp(out, {0.f, 1.5f, 0.9f, 1.f});
    EXPECT_EQ(out.x0, 0.f);
    EXPECT_EQ(out.x1, float(1.3323333333333334));
    EXPECT_EQ(out.x2, float(1 - 0.3323333333333333));
    EXPECT_EQ(out.x3, 1.f);
    EXPECT_TRUE(vyr_curve_is_monotonic(out));

    // A monotonic segment comes back unchanged.
    const vyr_curve_segment fine{0.f, 0.3f, 0.7f, 1.f};
    vyr_curve_handles_clamp(out, fine);
    EXPECT_EQ(out.x1, fine.x1);
    EXPECT_EQ(out.x2, fine.x2);

    // A zero-length handle is raised to the minimum.
    vyr_curve_handles_clamp(out, {0.f, 0.f, 0.7f, 2.f});
    EXPECT_FLOAT_EQ(out.x1, 0.002f);

    // A reversed or empty segment collapses onto its start.
    for (const vyr_curve_segment &bad : {vyr_curve_segment{1.f, 0.5f, 0.5f, 0.f}, vyr_curve_segment{1.f, 1.f, 1.f, 1.f}}) {
        vyr_curve_handles_clamp(out, bad);
        EXPECT_EQ(out.x1, 1.f);
        EXPECT_EQ(out.x2, 1.f);
        EXPECT_EQ(out.x3, 1.f);
    }
}

} // namespace
