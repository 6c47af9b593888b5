/*
 * Checks conversions between quaternions and matrices, interpolation between quaternions, axis and
 * angle extraction, and the split of a matrix into stretch and rotation. Results are compared with
 * closed-form values or by rebuilding the input, with tolerances that follow the precision of the
 * path taken. Degenerate input such as a zero quaternion or a singular matrix has to give defined
 * results. A decomposition is built from a matrix, then run, and its factors are read after that.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "matchers.h"
#include "rtapi/geometry/vyrmatrixops.h"
#include "rtapi/geometry/vyrmotion.h"
#include "rtapi/geometry/vyrpolardecomposition.h"

using rtapitest::near;

namespace {

TEST(Quaternion, FromMatrixKnownRotations)
{
    struct Case {
        vyrMatrix m;
        vyrQuaternion q;
    };
    // Both the sine and the cosine of 45 degrees, the half angle of a quarter turn.
    const double h = std::sqrt(0.5);
    const Case cases[] = {
        {vyrMatrix(1.0), {1, 0, 0, 0}},
        // Trace -1 falls to the later branches (ties go to the later one).
        {vyr_matrix_from_rows({-1, 0, 0}, {0, -1, 0}, {0, 0, 1}), {0, 0, 0, 1}},
        {vyr_matrix_from_rows({1, 0, 0}, {0, -1, 0}, {0, 0, -1}), {0, 1, 0, 0}},
        {vyr_matrix_from_rows({-1, 0, 0}, {0, 1, 0}, {0, 0, -1}), {0, 0, 1, 0}},
        // Elements m10 = 1 and m01 = -1: w = h, z = h.
        {vyr_matrix_from_rows({0, -1, 0}, {1, 0, 0}, {0, 0, 1}), {h, 0, 0, h}},
    };
    for (const Case &c : cases)
        EXPECT_TRUE(near(vyr_quaternion_from_matrix(c.m), c.q, 1e-12));
}

TEST(Quaternion, MatrixRoundTripAndRowsAgree)
{
    const vyrQuaternion qs[] = {{0.9, 0.1, -0.3, 0.2}, {0.1, 0.7, 0.5, -0.4}, {-0.2, 0.3, 0.2, 0.9}};
    for (vyrQuaternion q : qs) {
        const double n = std::sqrt(q.dot(q));
        q = {q.w / n, q.x / n, q.y / n, q.z / n};
        // A quaternion and its negative describe the same rotation. Input and result are both
        // brought to w >= 0, or a correct result could differ in sign.
        if (q.w < 0)
            q = {-q.w, -q.x, -q.y, -q.z};
        const vyrMatrix m = vyr_quaternion_to_matrix(q);
        EXPECT_NEAR(m.det4x4(), 1.0, 1e-12);
        vyrQuaternion back = vyr_quaternion_from_matrix(m);
        if (back.w < 0)
            back = {-back.w, -back.x, -back.y, -back.z};
        EXPECT_TRUE(near(back, q, 1e-12));
        const vyrQuaternion rows =
            vyr_quaternion_from_rows(vyr_matrix_row(m, 0), vyr_matrix_row(m, 1), vyr_matrix_row(m, 2));
        EXPECT_TRUE(near(rows, q, 1e-9));
        const vyrQuaternion rowsf = vyr_quaternion_from_rows(
            vyrVectorf(vyr_matrix_row(m, 0)), vyrVectorf(vyr_matrix_row(m, 1)), vyrVectorf(vyr_matrix_row(m, 2)));
        // Looser than the check above because the rows were rounded to float first.
        EXPECT_TRUE(near(rowsf, q, 1e-6));
    }
}

TEST(Quaternion, ToMatrixOfZeroIsIdentityAndScaleIsIgnored)
{
    // A zero quaternion cannot be normalised, so it is treated as no rotation.
    EXPECT_TRUE(vyr_quaternion_to_matrix({0, 0, 0, 0}).is_identity());
    // Scale does not matter; the element layout turns x onto -y here.
    EXPECT_TRUE(near(vyr_quaternion_to_matrix({2, 0, 0, 2}), vyr_matrix_rotation_deg(0, 0, -90), 1e-12));
}

TEST(Quaternion, ToAffineIsColumnByColumnThenZeros)
{
    const vyrQuaternion q(0.5, 0.5, 0.5, 0.5);
    const vyrMatrix m = vyr_quaternion_to_matrix(q);
    double out[12];
    EXPECT_EQ(vyr_quaternion_to_affine(q, out), out);
    // Three columns of three elements are followed by a zero translation. The values are copied,
    // so they must match exactly.
    const double expected[12] = {m[0], m[4], m[8], m[1], m[5], m[9], m[2], m[6], m[10], 0, 0, 0};
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(out[i], expected[i]) << i;
}

TEST(Quaternion, SlerpEndsAndPaths)
{
    const vyrQuaternion q0(1, 0, 0, 0);
    // The angle between q0 and q1 is 0.5, so halfway is 0.25.
    const vyrQuaternion q1(std::cos(0.5), 0, 0, std::sin(0.5));
    EXPECT_EQ(vyr_quaternion_slerp(0, q0, q1), q0);
    // A parameter below 0 is clamped to the start, and the ends come back exactly.
    EXPECT_EQ(vyr_quaternion_slerp(-1, q0, q1), q0);
    EXPECT_EQ(vyr_quaternion_slerp(1, q0, q1), q1);
    EXPECT_TRUE(near(vyr_quaternion_slerp(0.5, q0, q1), {std::cos(0.25), 0, 0, std::sin(0.25)}, 1e-12));

    // Nearly equal: linear and normalised.
    const double d = 0.9996;
    const vyrQuaternion close(d, std::sqrt(1 - d * d), 0, 0);
    const vyrQuaternion lin = vyr_quaternion_slerp(0.5, q0, close);
    // Length of the plain midpoint, whose parts are (1 + d) / 2 and sqrt(1 - d * d) / 2; dividing
    // by it gives a unit quaternion.
    const double n = std::sqrt((1 + d) * (1 + d) / 4 + (1 - d * d) / 4);
    EXPECT_TRUE(near(lin, {(1 + d) / 2 / n, std::sqrt(1 - d * d) / 2 / n, 0, 0}, 1e-12));

    // q0 . q1 = -0.5: no sign flip, so the path goes the long way (angle 120 degrees).
    const vyrQuaternion far(-0.5, 0, 0, std::sqrt(0.75));
    const vyrQuaternion mid = vyr_quaternion_slerp(0.5, q0, far);
    // Half of 120 degrees is 60, whose cosine is 0.5. With a sign flip the arc would be 60 degrees
    // and the midpoint (sqrt(0.75), 0, 0, -0.5).
    EXPECT_TRUE(near(mid, {0.5, 0, 0, std::sqrt(0.75)}, 1e-12));
}

TEST(Quaternion, AxisAngle)
{
    vyrVector axis;
    double angle = -1;
    const vyrQuaternion q(2 * std::cos(0.3), 0, 2 * std::sin(0.3), 0);
    // The input has length 2 and is normalised first. The angle is the arc cosine of w, 0.3, and
    // is not doubled to 0.6.
    EXPECT_NEAR(vyr_quaternion_axis_angle(q, axis, angle), 0.3, 1e-12);
    EXPECT_NEAR(angle, 0.3, 1e-12);
    EXPECT_TRUE(near(axis, {0, 1, 0}, 1e-12));
}

TEST(Quaternion, AxisAngleWithoutRotationIsFinite)
{
    const vyrQuaternion cases[] = {{1, 0, 0, 0}, {-3, 0, 0, 0}, {0, 0, 0, 0}, {1 + 1e-16, 0, 0, 0}};
    for (const vyrQuaternion &q : cases) {
        // The outputs start at 9 to show that they are written even when there is no rotation. The
        // axis is then x by convention, and w = -3 also gives angle 0.
        vyrVector axis(9, 9, 9);
        double angle = 9;
        EXPECT_EQ(vyr_quaternion_axis_angle(q, axis, angle), 0);
        EXPECT_EQ(axis, vyrVector(1, 0, 0));
        EXPECT_EQ(angle, 0);
    }
}

TEST(PolarDecomposition, SplitsStretchAndRotation)
{
    vyrMatrix m(1.0);
    m.scale(2, 3, 4);
    m.rotate(0.2, -0.5, 1.0);
    vyr_polar_decomposition p(m);
    ASSERT_TRUE(p.run());
    const vyrMatrix &q = p.rotation();
    EXPECT_NEAR(q.det4x4(), 1.0, 1e-9);
    // A rotation times its transpose is the identity, the stretch is symmetric, and stretch times
    // rotation in this order rebuilds the input.
    EXPECT_TRUE(near(q * vyr_matrix_transpose_copy(q), vyrMatrix(1.0), 1e-9));
    EXPECT_TRUE(near(p.stretch(), vyr_matrix_transpose_copy(p.stretch()), 1e-9));
    EXPECT_TRUE(near(p.stretch() * q, m, 1e-9));
    EXPECT_EQ(p.input(), m);
}

TEST(PolarDecomposition, MirrorFoldsIntoStretch)
{
    vyrMatrix m = vyr_matrix_rotation_deg(0, 30, 0);
    m.scale(1, 1, -1);
    ASSERT_LT(m.det4x4(), 0);
    vyr_polar_decomposition p(m);
    ASSERT_TRUE(p.run());
    EXPECT_GT(p.rotation().det4x4(), 0);
    // The expected stretch is the identity with -1 on z: the mirror goes there, so the rotation
    // keeps a positive determinant.
    EXPECT_TRUE(near(p.stretch(), [] { vyrMatrix f; f[10] = -1; return f; }(), 1e-9));
    EXPECT_TRUE(near(p.stretch() * p.rotation(), m, 1e-9));
}

TEST(PolarDecomposition, FailureGivesIdentityFactors)
{
    vyrMatrix m(1.0);
    m.scale(5, 0.2, 1);
    m.rotate(0.4, 0.4, 0.4);
    vyr_polar_decomposition limited(m);
    // One iteration is not enough for this matrix. On failure both factors are the identity, so no
    // half-converged result can be read.
    limited.max_iterations = 1;
    EXPECT_FALSE(limited.run());
    EXPECT_TRUE(limited.stretch().is_identity());
    EXPECT_TRUE(limited.rotation().is_identity());

    vyrMatrix singular(1.0);
    // Scaling y by 0 makes the determinant 0, so no rotation can be recovered.
    singular.scale(1, 0, 1);
    vyr_polar_decomposition p(singular);
    EXPECT_FALSE(p.run());
    EXPECT_TRUE(p.rotation().is_identity());
}

} // namespace
