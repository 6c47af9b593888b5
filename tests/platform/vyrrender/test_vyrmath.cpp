#include <gtest/gtest.h>

#include "vyrrender/math/vyrmath.h"

namespace {

void expectNear(const vyrVector &a, const vyrVector &b, double eps = 1e-12)
{
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

TEST(VyrMatrix, ConstructionAndLayout)
{
    EXPECT_TRUE(vyrMatrix().is_identity());
    EXPECT_TRUE(vyrMatrix(1.0).is_identity());
    vyrMatrix z(0.0);
    EXPECT_FALSE(z.is_identity());
    EXPECT_EQ(z.largest_scale_factor(), 0.0);

    vyrMatrix t;
    t.translate(1, 2, 3);
    EXPECT_EQ(t[12], 1);
    EXPECT_EQ(t[13], 2);
    EXPECT_EQ(t[14], 3);
    expectNear(t.transform_pos(vyrVector(1, 1, 1)), {2, 3, 4});
    expectNear(t.transform_dir(vyrVector(1, 1, 1)), {1, 1, 1});
}

TEST(VyrMatrix, AppendedTransformsApplyAfterwards)
{
    // Scale, then rotate 90 degrees about z, then translate.
    vyrMatrix m;
    m.scale(2.0).rotate_deg(0, 0, 90).translate(10, 0, 0);
    // x axis -> (2,0,0) -> (0,2,0) -> (10,2,0)
    expectNear(m.transform_pos(vyrVector(1, 0, 0)), {10, 2, 0});
    // Rows 0..2 are the images of the basis vectors.
    expectNear({m[0], m[1], m[2]}, {0, 2, 0});
}

TEST(VyrMatrix, RotationsAreRightHanded)
{
    struct Case { double rx, ry, rz; vyrVector in, out; };
    const Case cases[] = {
        {90, 0, 0, {0, 1, 0}, {0, 0, 1}},
        {0, 90, 0, {0, 0, 1}, {1, 0, 0}},
        {0, 0, 90, {1, 0, 0}, {0, 1, 0}},
    };
    for (const Case &c : cases) {
        vyrMatrix m;
        m.rotate_deg(c.rx, c.ry, c.rz);
        expectNear(m.transform_dir(c.in), c.out);
        EXPECT_NEAR(m.det4x4(), 1.0, 1e-12);
    }
}

TEST(VyrMatrix, InverseAndDeterminant)
{
    vyrMatrix m;
    m.scale(1, 2, 4).rotate(0.3, -0.7, 1.1).translate(5, -3, 2);
    EXPECT_NEAR(m.det4x4(), 8.0, 1e-9);
    vyrMatrix inv = m;
    ASSERT_TRUE(inv.invert());
    const vyrMatrix p = m * inv;
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(p[i], (i % 5 == 0) ? 1.0 : 0.0, 1e-12) << i;

    vyrMatrix singular(0.0);
    const vyrMatrix before = singular;
    EXPECT_FALSE(singular.invert());
    EXPECT_EQ(singular, before);

    vyrMatrix tr = m;
    tr.transpose();
    EXPECT_EQ(tr.at(1, 0), m.at(0, 1));
    EXPECT_NEAR(tr.det4x4(), m.det4x4(), 1e-9);
}

TEST(VyrMatrix, NormalsStayPerpendicular)
{
    vyrMatrix m;
    m.scale(1, 5, 0.5).rotate(0.2, 0.4, 0.6);
    const vyrVector tangent(1, -1, 0), normal(1, 1, 0);
    const vyrVector t2 = m.transform_dir(tangent);
    const vyrVector n2 = m.transform_normal(normal);
    EXPECT_NEAR(t2.dot(n2), 0.0, 1e-12);
}

} // namespace
