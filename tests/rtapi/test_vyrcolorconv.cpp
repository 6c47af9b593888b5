/*
 * Checks the Lab companding curve and its inverse, the packing of colours into shared-exponent
 * RGBE bytes, and the mesh of a unit icosahedron. The colour tests pin worked values first and
 * then convert back and forth within a tolerance. The mesh test needs a successful init before it
 * reads the arrays, then checks lengths, normals, winding and edge pairing.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "rtapi/values/vyrcolorconv.h"
#include "rtapi/geometry/vyricosahedron.h"

namespace {

TEST(LabCompanding, BothBranchesAndInverse)
{
    EXPECT_FLOAT_EQ(vyr_lab_f(1.f), 1.f);
    EXPECT_FLOAT_EQ(vyr_lab_f(0.f), 1.16f * 0.13793103f - 0.16f);
    EXPECT_NEAR(vyr_lab_f(0.0f), 0.f, 1e-6);
    // 0.008 and 0.009 lie on either side of the switch from the linear branch to the cube root,
    // near 0.008856, so a mismatch between the two directions would show there.
    const float xs[] = {0.f, 0.001f, 0.008f, 0.009f, 0.18f, 0.5f, 1.f};
    for (float x : xs)
        EXPECT_NEAR(vyr_lab_f_inverse(vyr_lab_f(x)), x, 2e-6) << x;
}

TEST(Rgbe, WorkedValues)
{
    // Decoding adds half a step to each mantissa: (128 + 0.5) / 256 * 2^(129 - 128) = 1.00390625.
    // An exponent byte of 0 means black whatever the mantissas hold.
    const vyrColor c = vyr_rgbe_to_rgb({128, 64, 32, 129});
    EXPECT_EQ(c.r, 1.00390625f);
    EXPECT_EQ(c.g, 0.50390625f);
    EXPECT_EQ(c.b, 0.25390625f);
    EXPECT_EQ(vyr_rgbe_to_rgb({200, 10, 3, 0}), vyrColor(0.f));

    EXPECT_EQ(vyr_rgb_to_rgbe(1.f, 0.5f, 0.25f), (vyrBytes4{128, 64, 32, 129}));
    // The largest channel sets the exponent: 0.75 lies in [0.5, 1), giving 128 and a mantissa of
    // 192. Mantissas are truncated, so 0.1 * 256 = 25.6 becomes 25.
    EXPECT_EQ(vyr_color_to_rgbe({0.75f, 0.f, 0.1f}), (vyrBytes4{192, 0, 25, 128}));
}

TEST(Rgbe, DarkAndOutOfRangeInput)
{
    const vyrBytes4 zero{0, 0, 0, 0};
    EXPECT_EQ(vyr_rgb_to_rgbe(0.f, 0.f, 0.f), zero);
    EXPECT_EQ(vyr_rgb_to_rgbe(1e-21f, 5e-21f, 0.f), zero);
    EXPECT_EQ(vyr_rgb_to_rgbe(-1.f, -2.f, -3.f), zero);
    // Negative channels beside a bright one become 0 rather than wrap.
    EXPECT_EQ(vyr_rgb_to_rgbe(-1.f, 1.f, 0.f), (vyrBytes4{0, 128, 0, 129}));
    // The largest float would need an exponent byte of 128 + 128 = 256, so both bytes saturate at
    // 255. Infinity must end in the same value.
    const float big = std::numeric_limits<float>::max();
    EXPECT_EQ(vyr_rgb_to_rgbe(big, 0.f, 0.f), (vyrBytes4{255, 0, 0, 255}));
    EXPECT_EQ(vyr_rgb_to_rgbe(std::numeric_limits<float>::infinity(), 0.f, 0.f), (vyrBytes4{255, 0, 0, 255}));
}

TEST(Rgbe, RoundTripWithinOneMantissaStep)
{
    const vyrColor colours[] = {{0.3f, 0.6f, 0.9f}, {12.f, 3.f, 0.01f}, {1e-5f, 2e-5f, 4e-5f}};
    for (const vyrColor &c : colours) {
        const vyrColor back = vyr_rgbe_to_rgb(vyr_color_to_rgbe(c));
        // The channels share the exponent of the largest, so the error scales with that one and
        // not with the channel itself. For a largest channel of 0.9 a mantissa step is 1/256,
        // within the 0.9/128 allowed.
        const float step = std::max({c.r, c.g, c.b}) / 128;
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(back[i], c[i], step);
    }
}

TEST(Icosahedron, UnitVerticesAndClosedSurface)
{
    vyrIcosahedron ico;
    ASSERT_TRUE(vyr_icosahedron_init(ico));
    EXPECT_EQ(ico.vertex_count, 12u);
    EXPECT_EQ(ico.triangle_count, 20u);
    EXPECT_EQ(ico.normal_count, 12u);
    // p is the golden ratio, about 1.618, and len scales (-1, p, 0) to unit length: about -0.526
    // and 0.851.
    const double p = (1 + std::sqrt(5.0)) * 0.5, len = std::sqrt(1 + p * p);
    EXPECT_FLOAT_EQ(ico.vertices[0], float(-1 / len));
    EXPECT_FLOAT_EQ(ico.vertices[1], float(p / len));
    // Counts directed edges, 20 * 3 = 60 in total. Neighbouring triangles with the same winding
    // run along their shared edge in opposite directions.
    int edgeUses[12][12] = {};
    for (uint32_t i = 0; i < 12; ++i) {
        const float *v = ico.vertices + 3 * i;
        EXPECT_NEAR(v[0] * v[0] + v[1] * v[1] + v[2] * v[2], 1.f, 1e-6);
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(ico.normals[3 * i + c], v[c]);
    }
    for (uint32_t t = 0; t < 20; ++t) {
        const uint32_t *tri = ico.triangles + 3 * t;
        for (int e = 0; e < 3; ++e)
            ++edgeUses[tri[e]][tri[(e + 1) % 3]];
        // Outward winding: the face normal points away from the centre.
        const float *a = ico.vertices + 3 * tri[0], *b = ico.vertices + 3 * tri[1], *c = ico.vertices + 3 * tri[2];
        // The cross product of two edges is the face normal; its dot product with a corner is
        // positive when it points outward, as the solid is centred on the origin.
        const float u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]}, w[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
        const float n[3] = {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]};
        EXPECT_GT(n[0] * a[0] + n[1] * a[1] + n[2] * a[2], 0) << t;
    }
    // Each directed edge once, and its reverse once: a closed, consistently wound surface.
    for (int i = 0; i < 12; ++i)
        for (int j = 0; j < 12; ++j)
            EXPECT_EQ(edgeUses[i][j], edgeUses[j][i]);
    // Re-initialising releases the old blocks first (checked by the sanitizer builds).
    EXPECT_TRUE(vyr_icosahedron_init(ico));
}

} // namespace
