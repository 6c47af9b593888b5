/*
 * Checks the matrix, vector and colour types by building small transforms whose results can be
 * worked out by hand. The expected values fix one convention: a point is a row multiplied from the
 * left, so translation sits in elements 12 to 14 and chained calls act in the order written, with
 * rotate_left as the exception. The tests share no state; each builds its own matrices, and most
 * compare with a tolerance because sines and cosines round. The last part uses templates to run
 * the same indexing checks on three value types.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <type_traits>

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
    // Each case turns about one axis only, so the order in which rx, ry and rz combine plays no
    // part here.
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
    // Only the scale changes volume: 1 * 2 * 4 = 8, while the rotation and translation each
    // contribute a factor of 1.
    EXPECT_NEAR(m.det4x4(), 8.0, 1e-9);
    vyrMatrix inv = m;
    ASSERT_TRUE(inv.invert());
    const vyrMatrix p = m * inv;
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(p[i], (i % 5 == 0) ? 1.0 : 0.0, 1e-12) << i;

    vyrMatrix singular(0.0);
    // invert() works in place, so a copy is needed to show that a failed call leaves the matrix as
    // it was.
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
    // Before the rotation the tangent becomes (1, -5, 0). Scaled like a direction the normal would
    // be (1, 5, 0), giving a dot product of -24; the inverse scale gives (1, 0.2, 0) and 1 - 1 =
    // 0.
    const vyrVector n2 = m.transform_normal(normal);
    EXPECT_NEAR(t2.dot(n2), 0.0, 1e-12);
}

TEST(VyrMatrix, KindsOfTransform)
{
    vyrMatrix rigid;
    rigid.rotate(0.3, -0.2, 1.0).translate(1, 2, 3);
    vyrMatrix moved;
    moved.translate(1, 2, 3);
    vyrMatrix scaled;
    scaled.scale(1, 2, 1);
    vyrMatrix mirrored;
    // A mirror keeps lengths and angles but flips handedness (determinant -1), and it must count
    // as deforming.
    mirrored.scale(-1, 1, 1);
    vyrMatrix projective;
    projective[3] = 0.5;

    EXPECT_TRUE(vyrMatrix().is_translation());
    EXPECT_TRUE(moved.is_translation());
    EXPECT_FALSE(rigid.is_translation());
    EXPECT_FALSE(projective.is_translation());

    EXPECT_FALSE(vyrMatrix().is_deforming());
    EXPECT_FALSE(rigid.is_deforming());
    EXPECT_TRUE(scaled.is_deforming());
    EXPECT_TRUE(mirrored.is_deforming());
    EXPECT_TRUE(projective.is_deforming());

    // Normalising takes the scale out of the rows and keeps the rest.
    vyrMatrix n = scaled;
    // The rotation follows the scale, so the rows stay perpendicular with lengths 1, 2 and 1, and
    // rescaling them leaves a pure rotation.
    n.rotate(0, 0, 0.5).translate(4, 5, 6);
    n.normalize();
    EXPECT_FALSE(n.is_deforming());
    EXPECT_EQ(n.get_transformed_origin(), vyrVector(4, 5, 6));
    // Rows of length zero cannot be divided by their length; they must stay zero rather than turn
    // into NaN.
    vyrMatrix zero(0.0);
    zero.normalize();
    EXPECT_EQ(zero, vyrMatrix(0.0));

    vyrMatrix all = moved;
    all.scale4(2);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(all[i], 2 * moved[i]) << i;
}

TEST(VyrMatrix, LeftRotationAppliesFirstAndTransformationsRoundTrip)
{
    // Moved along x, then a left rotation of 90 degrees about z: the point is
    // turned first and moved afterwards, unlike an appended rotation.
    const double quarter = 3.14159265358979323846 / 2;
    vyrMatrix left;
    left.translate(10, 0, 0).rotate_left(0, 0, quarter);
    expectNear(left.transform_pos(vyrVector(1, 0, 0)), {10, 1, 0});
    vyrMatrix appended;
    appended.translate(10, 0, 0).rotate(0, 0, quarter);
    expectNear(appended.transform_pos(vyrVector(1, 0, 0)), {0, 11, 0});

    vyrMatrix axis;
    // The axis has length 2 to show that it need not be a unit vector.
    axis.rotate_around_axis_deg(90, {0, 0, 2});
    expectNear(axis.transform_dir(vyrVector(1, 0, 0)), {0, 1, 0});

    // Starting from all zeros shows that set_transformation() replaces the whole matrix instead of
    // appending to it.
    vyrMatrix m(0.0);
    m.set_transformation({2, 3, 4}, {0.1, 0.2, 0.3}, {5, 6, 7});
    vyrMatrix built;
    built.scale(2, 3, 4).rotate(0.1, 0.2, 0.3).translate(5, 6, 7);
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(m[i], built[i], 1e-12) << i;
    vyrVector s, r, t;
    ASSERT_TRUE(m.get_transformation(s, r, t));
    expectNear(s, {2, 3, 4});
    expectNear(r, {0.1, 0.2, 0.3});
    expectNear(t, {5, 6, 7});
    EXPECT_FALSE(vyrMatrix(0.0).get_transformation(s, r, t));
}

// Built member by member and read back by index in a loop, as the colour
// code does: the index must reach the member itself (reading past &x, clang
// gave the members' initial zeros here).
template <typename T> T built(int j)
{
    T out;
    // The factor differs per j and the offsets per member, so a mixed-up index shows: j = 0 gives
    // about 0.607, 1.368 and 2.223.
    const double a = j + 1;
    if constexpr (std::is_same_v<T, vyrColor>) {
        out.r = float(a * std::exp(-0.5));
        out.g = float(a * std::exp(-1.0) + 1);
        out.b = float(a * std::exp(-1.5) + 2);
    } else {
        out.x = decltype(out.x)(a * std::exp(-0.5));
        out.y = decltype(out.y)(a * std::exp(-1.0) + 1);
        out.z = decltype(out.z)(a * std::exp(-1.5) + 2);
    }
    return out;
}

template <typename T> void expectIndexReachesEachMember()
{
    T initial[3];
    for (int j = 0; j < 3; ++j)
        initial[j] = built<T>(j);
    for (int j = 0; j < 3; ++j) {
        const T now = built<T>(j);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(now[i], initial[j][i], 1e-6) << j << " " << i;
    }
    T written;
    for (int i = 0; i < 3; ++i)
        written[i] = float(i + 1);
    EXPECT_EQ(written, T(1, 2, 3));
}

TEST(VyrValues, IndexReachesEachMember)
{
    expectIndexReachesEachMember<vyrVector>();
    expectIndexReachesEachMember<vyrVectorf>();
    expectIndexReachesEachMember<vyrColor>();
}

} // namespace
