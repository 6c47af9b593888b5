// Pin masks: row bounds and azimuth spans on the sphere.
#include <gtest/gtest.h>

#include <cmath>

#include "kscene/hdri/pinmask.h"

using namespace vyr::hdri;

namespace {
constexpr float kDeg = 3.14159265358979323846f / 180.0f;
constexpr float kPi = 3.14159265358979323846f;

// Builds four pixels of one row. The sines and cosines must agree with the angles, as a mask may
// read either form. The remaining members start at zero, and evaluate() fills in coverage, mask
// and u.
PixelQuad quadAt(float inclination, const float az[4], int flags)
{
    PixelQuad q{};
    q.flags = flags;
    for (int i = 0; i < 4; ++i) {
        q.azimuth[i] = az[i];
        q.cosAzimuth[i] = std::cos(az[i]);
        q.sinAzimuth[i] = std::sin(az[i]);
        q.inclination[i] = inclination;
        q.sinInclination[i] = std::sin(inclination);
        q.cosInclination[i] = std::cos(inclination);
    }
    return q;
}
} // namespace

TEST(PinMask, CircleBoundsAndSpans)
{
    PinCircle c;
    c.azimuth = 40 * kDeg;
    c.radius = 30 * kDeg;
    CircleMask mask(c, 0.01f);
    EXPECT_NEAR(mask.bounds().first, -30 * kDeg, 1e-6);
    EXPECT_NEAR(mask.bounds().second, 30 * kDeg, 1e-6);
    SpanList spans;
    // At the circle's own inclination the span is the full radius to either side of the centre: 40
    // - 30 = 10 to 40 + 30 = 70.
    mask.spans(0, spans);
    ASSERT_EQ(spans.spans().size(), 1u);
    EXPECT_NEAR(spans.spans()[0].lo, 10 * kDeg, 1e-5);
    EXPECT_NEAR(spans.spans()[0].hi, 70 * kDeg, 1e-5);
    // The list is reused, and spans() must drop the earlier row's result: 40 degrees is above the
    // circle's top at 30, so nothing may remain.
    mask.spans(40 * kDeg, spans);
    EXPECT_TRUE(spans.empty());

    // Across the seam: two spans, one ending at -170 and one starting at 150.
    c.azimuth = 170 * kDeg;
    c.radius = 20 * kDeg;
    CircleMask seam(c, 0.01f);
    seam.spans(0, spans);
    // The checks below index the spans, so they are put in ascending order first. The range 150 to
    // 190 is cut at 180, and its rest becomes -180 to -170.
    spans.sort();
    ASSERT_EQ(spans.spans().size(), 2u);
    EXPECT_NEAR(spans.spans()[0].lo, -kPi, 1e-6);
    EXPECT_NEAR(spans.spans()[0].hi, -170 * kDeg, 1e-5);
    EXPECT_NEAR(spans.spans()[1].lo, 150 * kDeg, 1e-5);
    EXPECT_NEAR(spans.spans()[1].hi, kPi, 1e-6);

    // Round the pole: whole rows near the top.
    c.azimuth = 0;
    c.inclination = 90 * kDeg;
    CircleMask pole(c, 0.01f);
    // The centre plus the radius would be 110 degrees, so the bound has to stop at the pole.
    EXPECT_NEAR(pole.bounds().second, kPi / 2, 1e-6);
    // This row is 5 degrees from the pole, less than the radius of 20, so the circle contains it
    // at all azimuths.
    pole.spans(85 * kDeg, spans);
    ASSERT_EQ(spans.spans().size(), 1u);
    EXPECT_EQ(spans.spans()[0].hi - spans.spans()[0].lo, 2 * kPi);
}

TEST(PinMask, CircleCoverageAndHalf)
{
    PinCircle c;
    c.radius = 20 * kDeg;
    c.falloffType = 512;
    const float fp = 2 * kDeg;
    CircleMask mask(c, fp);
    const float az[4] = {0, 18.5f * kDeg, 19.5f * kDeg, 21 * kDeg};
    PixelQuad full = quadAt(0, az, QuadFullQuality);
    mask.evaluate(full);
    // In full quality the coverage falls off near the rim at 20 degrees, so 18.5 gets more than
    // 19.5. Preview has no such ramp and gives 1 right up to the rim.
    EXPECT_FLOAT_EQ(full.coverage[0], 1);
    EXPECT_GT(full.coverage[1], full.coverage[2]);
    EXPECT_GT(full.coverage[2], 0);
    EXPECT_EQ(full.mask[3], 0u);
    PixelQuad preview = quadAt(0, az, 0);
    mask.evaluate(preview);
    EXPECT_EQ(preview.coverage[2], 1);
    // u is the distance from the centre divided by the radius, here 0.925.
    EXPECT_NEAR(preview.u[1], 18.5f / 20, 1e-5);

    c.half = true;
    CircleMask half(c, fp);
    const float centre[4] = {0, 0, 0, 0};
    PixelQuad up = quadAt(10 * kDeg, centre, 0), down = quadAt(-10 * kDeg, centre, 0);
    half.evaluate(up);
    half.evaluate(down);
    // The half pin keeps the side above its centre and drops the one below.
    EXPECT_NE(up.mask[0], 0u);
    EXPECT_EQ(down.mask[0], 0u);
}

TEST(PinMask, RectangleSpansAndCorners)
{
    PinRectangle r;
    r.width = 20 * kDeg;
    r.height = 10 * kDeg;
    r.falloffType = 512;
    RectangleMask mask(r, 0.5f * kDeg);
    EXPECT_NEAR(mask.bounds().second, RectangleMask::halfDiagonal(r.width, r.height), 1e-6);
    SpanList spans;
    mask.spans(0, spans);
    ASSERT_EQ(spans.spans().size(), 1u);
    // Width is measured from the centre to the edge, and the span is widened by the footprint: 20
    // + 0.5.
    EXPECT_NEAR(spans.spans()[0].hi, 20.5f * kDeg, 1e-4);
    // Inside the diagonal's bounds but above the top edge: no span.
    mask.spans(15 * kDeg, spans);
    EXPECT_TRUE(spans.empty());

    // A corner radius cuts the corner also in preview.
    r.cornerRadius = 5 * kDeg;
    RectangleMask rounded(r, 0.5f * kDeg);
    RectangleMask sharp(PinRectangle{0, 0, 20 * kDeg, 10 * kDeg, 0, false, 0, 512, 0}, 0.5f * kDeg);
    // The rounding starts from a point at (15, 5) degrees. The sample at (19.5, 9) is about 6
    // degrees from it, beyond the radius of 5, but still inside the sharp rectangle.
    const float az[4] = {19.5f * kDeg, 0, 0, 0};
    PixelQuad q1 = quadAt(9.0f * kDeg, az, 0), q2 = quadAt(9.0f * kDeg, az, 0);
    rounded.evaluate(q1);
    sharp.evaluate(q2);
    EXPECT_EQ(q2.coverage[0], 1);
    EXPECT_EQ(q1.coverage[0], 0);
}

TEST(FalloffKernel, HardRimsAndLinearLimit)
{
    PixelQuad q{};
    const float u[4] = {0, 0.5f, 0.99f, 1.0f};
    for (int i = 0; i < 4; ++i)
        q.u[i] = u[i];
    float w[4];
    FalloffKernel edge(19, 0, 1, 0, 0);
    edge.evaluate(q, w);
    EXPECT_EQ(w[0], 1);
    EXPECT_EQ(w[2], 1);
    // The rim itself is outside: weight drops from 1 at u = 0.99 to 0 at u = 1.
    EXPECT_EQ(w[3], 0);
    FalloffKernel linear(17, 1, 1, 0, 0);
    linear.evaluate(q, w);
    EXPECT_EQ(w[0], 1);
    // At this limit the ramp has collapsed: halfway out, the weight is already 0.
    EXPECT_EQ(w[1], 0);
}
