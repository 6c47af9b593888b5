/*
 * Checks the transform mathematics: building and blending matrices, splitting them into
 * translation, rotation and stretch, converting to and from camera angles, and finding the up
 * axis. Many tests go there and back, composing a matrix from known parts, taking it apart and
 * comparing within a tolerance. The rest use simple numbers that can be worked out by hand. Points
 * are row vectors, so in a product the left matrix acts first. Poles, mirrored and singular
 * matrices, and codes or factors out of range have cases of their own.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "matchers.h"
#include "rtapi/geometry/vyrcameraangles.h"
#include "rtapi/geometry/vyrmatrixops.h"
#include "rtapi/geometry/vyrmotion.h"
#include "rtapi/geometry/vyrtransform.h"
#include "rtapi/geometry/vyrupaxis.h"
#include "support/testsupport.h"

using rtapitest::near;

namespace {

constexpr double kPi = 3.14159265358979323846;

TEST(MatrixOps, ConstructionFollowsRowVectorConventions)
{
    const vyrMatrix t = vyr_matrix_translate_xyz(1, 2, 3);
    EXPECT_EQ(vyr_matrix_translation(t), vyrVector(1, 2, 3));
    EXPECT_EQ(vyr_matrix_translate_new({1, 2, 3}), t);

    // Scale first, then rotate 90 degrees about z, then translate.
    const vyrMatrix srt = vyr_matrix_compose_srt(2, 1, 1, 0, 0, kPi / 2, 5, 0, 0);
    // The point (1, 0, 0) is scaled to (2, 0, 0), turned to (0, 2, 0) and moved to (5, 2, 0). Any
    // other order would give another point.
    EXPECT_TRUE(near(srt.transform_pos(vyrVector(1, 0, 0)), {5, 2, 0}));
    EXPECT_TRUE(near(vyr_matrix_rotation_deg(0, 0, 90).transform_dir(vyrVector(1, 0, 0)), {0, 1, 0}));

    const vyrMatrix r = vyr_matrix_from_rows({1, 2, 3}, {4, 5, 6}, {7, 8, 9});
    EXPECT_EQ(vyr_matrix_row(r, 1), vyrVector(4, 5, 6));
    EXPECT_EQ(vyr_matrix_column(r, 1), vyrVector(2, 5, 8));
    EXPECT_EQ(r[15], 1.0);
    // Taking the same vectors as columns equals transposing, which works here because r has no
    // translation.
    EXPECT_EQ(vyr_matrix_from_columns({1, 2, 3}, {4, 5, 6}, {7, 8, 9}), vyr_matrix_transpose_copy(r));
}

TEST(MatrixOps, ArithmeticAndBlend)
{
    const vyrMatrix a = vyr_matrix_translate_xyz(0, 0, 0);
    const vyrMatrix b = vyr_matrix_compose_srt(3, 3, 3, 0, 0, 0, 4, 8, 0);
    // Elements are blended linearly: scale 1 and 3 meet at 2, and the translation is half of (4,
    // 8, 0).
    const vyrMatrix half = vyr_matrix_blend(0.5, a, b);
    EXPECT_TRUE(near(half, vyr_matrix_compose_srt(2, 2, 2, 0, 0, 0, 2, 4, 0)));
    EXPECT_TRUE(near(vyr_matrix_sum(vyr_matrix_difference(b, a), a), b));
    EXPECT_TRUE(near(vyr_matrix_inverse_copy(b) * b, vyrMatrix(1.0)));
}

TEST(DecomposedTransform, DecomposeAndComposeRoundTrip)
{
    // Unequal scales and turns about all three axes make a wrong order of the factors show up.
    const vyrMatrix m = vyr_matrix_compose_srt(2, 3, 0.5, 0.3, -0.7, 1.1, 4, 5, 6);
    const vyrTransform_decomposed d = vyr_transform_decompose(m);
    EXPECT_EQ(d.translation, vyrVector(4, 5, 6));
    EXPECT_TRUE(near(vyr_transform_compose(d), m, 1e-6));
}

TEST(DecomposedTransform, PolarDecomposeRemovesTranslationFromTheCallersMatrix)
{
    vyrMatrix m = vyr_matrix_compose_srt(2, 2, 2, 0, 0.4, 0, 7, 8, 9);
    // The argument is changed: its translation is moved to the result and zeroed in m. The last
    // check therefore builds the original matrix again instead of comparing with m.
    const vyrPolar_factors f = vyr_polar_decompose(m);
    EXPECT_EQ(f.translation, vyrVector(7, 8, 9));
    EXPECT_EQ(vyr_matrix_translation(m), vyrVector(0, 0, 0));
    EXPECT_EQ(m[15], 1.0);
    vyrMatrix stretch(2.0);
    // vyrMatrix(2.0) puts 2 on the whole diagonal, so the last element must go back to 1 for a
    // pure scale.
    stretch[15] = 1;
    EXPECT_TRUE(near(f.stretch, stretch, 1e-9));
    EXPECT_TRUE(near(vyr_matrix_pair_compose(f), vyr_matrix_compose_srt(2, 2, 2, 0, 0.4, 0, 7, 8, 9), 1e-6));
}

TEST(DecomposedTransform, PolarDecomposeWarnsOnASingularMatrix)
{
    testsupport::MessageCapture capture;
    // A zero matrix has no inverse. One warning is expected, with identity factors as the
    // fallback.
    vyrMatrix m(0.0);
    const vyrPolar_factors f = vyr_polar_decompose(m);
    EXPECT_EQ(capture.count(VYR_MSG_WARNING, "Polar decomposition failed\n"), 1);
    EXPECT_TRUE(f.stretch.is_identity());
    EXPECT_TRUE(f.rotation.is_identity());
}

TEST(DecomposedTransform, InterpolateClampsTAndBlendsEachPart)
{
    // The quaternion's real part comes first, so {1, 0, 0, 0} is no rotation.
    const vyrTransform_decomposed a = vyr_transform_init({0, 0, 0}, {1, 0, 0, 0});
    vyrTransform_decomposed b = vyr_transform_init({2, 4, 6}, vyr_quaternion_from_matrix(vyr_matrix_rotation_deg(0, 0, 90)));
    b.stretch = vyrMatrix(3.0);
    b.stretch[15] = 1;

    // A factor of 2 is treated as 1 and gives b; further down, -1 is treated as 0 and gives a.
    const vyrTransform_decomposed over = vyr_transform_interpolate(2, a, b);
    EXPECT_TRUE(near(over.stretch, b.stretch));
    EXPECT_EQ(over.rotation, b.rotation);
    EXPECT_TRUE(near(over.translation, b.translation));

    const vyrTransform_decomposed under = vyr_transform_interpolate(-1, a, b);
    EXPECT_TRUE(near(under.stretch, a.stretch));
    EXPECT_EQ(under.rotation, a.rotation);

    // Halfway, the translation is (1, 2, 3), the stretch (1 + 3) / 2 = 2 and the turn 45 of 90
    // degrees.
    const vyrTransform_decomposed mid = vyr_transform_interpolate(0.5, a, b);
    EXPECT_TRUE(near(mid.translation, {1, 2, 3}));
    EXPECT_NEAR(mid.stretch[0], 2.0, 1e-12);
    EXPECT_TRUE(near(vyr_quaternion_to_matrix(mid.rotation), vyr_matrix_rotation_deg(0, 0, 45)));
}

TEST(DecomposedTransform, SplitTranslationMovesStretchOut)
{
    vyrTransform_decomposed d = vyr_transform_init({2, 4, 6}, {});
    d.stretch = vyr_matrix_compose_srt(2, 2, 2, 0, 0, 0, 0, 0, 0);
    vyrMatrix r;
    // r receives the inverse of the stretch, a scale of 0.5, and the translation is taken through
    // it: (2, 4, 6) becomes (1, 2, 3). The stretch is left as identity.
    vyr_matrix_split_translation(d, r);
    EXPECT_TRUE(near(d.translation, {1, 2, 3}));
    EXPECT_TRUE(d.stretch.is_identity());
    EXPECT_TRUE(near(r, vyr_matrix_compose_srt(0.5, 0.5, 0.5, 0, 0, 0, 0, 0, 0)));
}

TEST(CameraAngles, MatrixRoundTrip)
{
    // Beta stays strictly between 0 and pi, and alpha and gamma between -pi and pi. Outside these
    // ranges several sets of angles describe one rotation, and the original ones need not come
    // back.
    const double cases[][3] = {{0.3, 1.2, -0.4}, {-2.5, 0.1, 3.0}, {1.0, 2.9, 0.0}, {0.0, kPi / 2, 1.5}};
    for (const auto &c : cases) {
        vyrCamera_angles a;
        a.alpha = c[0];
        a.beta = c[1];
        a.gamma = c[2];
        a.origin = {1, -2, 3};
        const vyrCamera_angles back = vyr_camera_angles_from_matrix(vyr_camera_angles_to_matrix(a));
        EXPECT_NEAR(back.alpha, a.alpha, 1e-9);
        EXPECT_NEAR(back.beta, a.beta, 1e-9);
        EXPECT_NEAR(back.gamma, a.gamma, 1e-9);
        EXPECT_TRUE(near(back.origin, a.origin));
    }
}

TEST(CameraAngles, UpsideDownMatrixIsAtThePole)
{
    // A half turn about x, which puts beta at pi; alpha and gamma are then expected to be exactly
    // 0.
    const vyrMatrix m = vyr_matrix_from_rows({1, 0, 0}, {0, -1, 0}, {0, 0, -1});
    const vyrCamera_angles a = vyr_camera_angles_from_matrix(m);
    EXPECT_DOUBLE_EQ(a.beta, kPi);
    EXPECT_EQ(a.alpha, 0);
    EXPECT_EQ(a.gamma, 0);
}

// With beta 0, alpha and gamma turn about the same axis and only their sum can be recovered: 0.5 +
// 0.25 comes back as gamma 0.75 with alpha 0.
TEST(CameraAngles, PoleKeepsTheWholeTurnInGamma)
{
    vyrCamera_angles a;
    a.alpha = 0.5;
    a.gamma = 0.25;
    const vyrCamera_angles back = vyr_camera_angles_from_matrix(vyr_camera_angles_to_matrix(a));
    EXPECT_EQ(back.beta, 0);
    EXPECT_EQ(back.alpha, 0);
    EXPECT_NEAR(back.gamma, 0.75, 1e-12);
}

TEST(CameraAngles, MirroringMatrixNegatesRowOne)
{
    vyrCamera_angles a;
    a.alpha = 0.3;
    a.beta = 1.0;
    a.gamma = -0.2;
    // Negating one row turns the rotation into a mirroring, which no angles can express. The
    // conversion has to undo that row to find the original angles, and the assertion on the
    // determinant confirms that the matrix really mirrors.
    vyrMatrix m = vyr_camera_angles_to_matrix(a);
    for (int c = 0; c < 3; ++c)
        m.at(1, c) = -m.at(1, c);
    ASSERT_LT(m.det4x4(), 0);
    const vyrCamera_angles back = vyr_camera_angles_from_matrix(m);
    EXPECT_NEAR(back.alpha, a.alpha, 1e-9);
    EXPECT_NEAR(back.beta, a.beta, 1e-9);
    EXPECT_NEAR(back.gamma, a.gamma, 1e-9);
}

TEST(CameraAngles, FromDirectionSetsAlphaAndBetaOnly)
{
    vyrCamera_angles a;
    a.gamma = 0.7;
    a.origin = {1, 2, 3};
    // The length of 2 is deliberate: the function normalises the caller's vector in place.
    vyrVector d(0, 0, -2);
    vyr_camera_angles_from_direction(a, d);
    EXPECT_EQ(d, vyrVector(0, 0, -1));
    EXPECT_DOUBLE_EQ(a.alpha, 0);
    EXPECT_DOUBLE_EQ(a.beta, kPi / 2);
    EXPECT_EQ(a.gamma, 0.7);
    EXPECT_EQ(a.origin, vyrVector(1, 2, 3));

    vyrVector up(0, 3, 0);
    // Straight up leaves alpha undetermined, so 0 is expected. Starting from 1 shows that both
    // angles are written.
    a.alpha = a.beta = 1;
    vyr_camera_angles_from_direction(a, up);
    EXPECT_EQ(a.alpha, 0);
    EXPECT_EQ(a.beta, 0);

    vyr_camera_angles_clear(a);
    EXPECT_EQ(a.gamma, 0);
    EXPECT_EQ(a.origin, vyrVector());
}

TEST(UpAxis, CodesOfAxisAlignedMatrices)
{
    struct Case {
        vyrMatrix m;
        bool found;
        int32_t code;
    };
    // The code tells where the matrix takes the y axis. For example, 90 degrees about x takes y to
    // +z, code 5, and 90 degrees about z takes it to -x, code 0. An error of 0.005 degrees is
    // tolerated, but 45 degrees matches no axis.
    const Case cases[] = {
        {vyrMatrix(1.0), true, 1},
        {vyr_matrix_rotation_deg(90, 0, 0), true, 5},
        {vyr_matrix_rotation_deg(-90, 0, 0), true, 2},
        {vyr_matrix_rotation_deg(0, 0, 90), true, 0},
        {vyr_matrix_rotation_deg(0, 0, -90), true, 3},
        {vyr_matrix_rotation_deg(180, 0, 0), true, 4},
        {vyr_matrix_rotation_deg(90.005, 0, 0), true, 5},
        {vyr_matrix_rotation_deg(45, 0, 0), false, -7},
    };
    for (const Case &c : cases) {
        // -7 is not a valid code, so finding it afterwards shows that a failed search leaves the
        // output alone.
        int32_t code = -7;
        EXPECT_EQ(vyr_matrix_up_axis(c.m, code), c.found);
        EXPECT_EQ(code, c.code);
    }
}

TEST(UpAxis, RotationHasTheUpAxisOfItsCode)
{
    // Indexed by code: 0 to 2 are -x, +y, -z, and 3 to 5 their opposites.
    const vyrVector axes[6] = {{-1, 0, 0}, {0, 1, 0}, {0, 0, -1}, {1, 0, 0}, {0, -1, 0}, {0, 0, 1}};
    for (int32_t code = 0; code < 6; ++code) {
        const vyrMatrix r = vyr_matrix_up_axis_rotation(code);
        EXPECT_TRUE(near(r.transform_dir(vyrVector(0, 1, 0)), axes[code], 1e-12)) << "code " << code;
        int32_t found = -1;
        EXPECT_TRUE(vyr_matrix_up_axis(r, found));
        EXPECT_EQ(found, code);
    }
    // A code outside 0 to 5 gives the identity.
    EXPECT_TRUE(vyr_matrix_up_axis_rotation(9).is_identity());
}

} // namespace
