/*
 * Checks the conversions between a camera's edge angles, its fields of view and shifts, and focal
 * lengths, all with angles in degrees. Two free functions turn a pair of angles into a shift and a
 * field of view and back. The lens object is bound to a camera: from_camera derives its fields
 * from the camera's angles, and to_camera writes them back for a given mode. The tests rely on
 * both directions undoing each other, and on from_camera also changing the camera.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "rtapi/geometry/vyrcameralens.h"

namespace {

TEST(LensShift, EqualAnglesHaveNoShift)
{
    // The outputs start at 9 so that the expected shift of 0 must really have been written.
    double shift = 9, fov = 9;
    EXPECT_EQ(vyr_lens_shift_from_angles(30, 30, shift, fov), 60);
    EXPECT_EQ(shift, 0);
    EXPECT_EQ(fov, 60);

    double a = 0, b = 0;
    vyr_lens_angles_from_shift(60, 0, a, b);
    EXPECT_EQ(a, 30);
    EXPECT_EQ(b, 30);
}

TEST(LensShift, AnglesAndShiftRoundTrip)
{
    // A negative angle puts both edges of the frame on the same side of the axis, as with 50 and
    // -10; the signs must survive the round trip.
    const double cases[][2] = {{40, 20}, {10, 35}, {50, -10}, {-5, 30}};
    for (const auto &c : cases) {
        double shift = 0, fov = 0, a = 0, b = 0;
        vyr_lens_shift_from_angles(c[0], c[1], shift, fov);
        EXPECT_NE(shift, 0);
        vyr_lens_angles_from_shift(fov, shift, a, b);
        EXPECT_NEAR(a, c[0], 1e-9) << c[0] << " " << c[1];
        EXPECT_NEAR(b, c[1], 1e-9) << c[0] << " " << c[1];
    }
}

TEST(CameraLens, FocalLength)
{
    vyrCamera camera;
    vyrCamera_lens lens(&camera);
    lens.fov = lens.fov_h = lens.fov_v = 90;
    EXPECT_NEAR(lens.focal_length(VYR_CAMERA_FOV_VERTICAL), 18, 1e-12);
    // A square 90 x 90 degree frame: the diagonal half angle has tan sqrt(2).
    EXPECT_NEAR(lens.diagonal_fov(), 2 * std::atan(std::sqrt(2.0)) * 180 / M_PI, 1e-12);
    // The first constant is 18 times sqrt(2), the half diagonal of the square frame. Divided by
    // the tangent sqrt(2) it gives 18 again, the same focal length as in the vertical mode.
    EXPECT_NEAR(lens.focal_length(VYR_CAMERA_FOV_DIAGONAL), 25.4558441227 / std::sqrt(2.0), 1e-9);

    EXPECT_NEAR(lens.set_focal_length(18, VYR_CAMERA_FOV_VERTICAL), 90, 1e-9);
    EXPECT_NEAR(lens.fov, 90, 1e-9);
    EXPECT_NEAR(lens.fov_h, 90, 1e-9);

    lens.fov_h = 60;
    lens.fov_v = 40;
    const double k = lens.focal_length(VYR_CAMERA_FOV_DIAGONAL);
    // Doubling the focal length halves the tangents of the half angles, not the angles: 60 degrees
    // horizontally becomes about 32.2, not 30. In the diagonal mode the call returns the vertical
    // angle, while fov takes the horizontal one.
    const double fovV = lens.set_focal_length(2 * k, VYR_CAMERA_FOV_DIAGONAL);
    EXPECT_NEAR(lens.focal_length(VYR_CAMERA_FOV_DIAGONAL), 2 * k, 1e-9);
    EXPECT_EQ(fovV, lens.fov_v);
    EXPECT_EQ(lens.fov, lens.fov_h);
    EXPECT_NEAR(std::tan(lens.fov_h / 2 * M_PI / 180), std::tan(30 * M_PI / 180) / 2, 1e-12);
}

TEST(CameraLens, FovModeFromFlags)
{
    struct Case {
        uint32_t flags;
        uint8_t fov_flag;
        bool edgesEqual;
        uint32_t mode;
    };
    // The first four rows set two flags each and so fix the precedence 0x1000, 0x2000, 0x4000,
    // 0x10000, 0x8000. The fifth shows that a flag outranks fov_flag. Without flags, fov_flag
    // decides first, then whether the edges are equal.
    const Case cases[] = {
        {0x1000 | 0x2000, 0, true, 0x1000},
        {0x2000 | 0x4000, 0, true, 0x2000},
        {0x4000 | 0x10000, 0, true, 0x4000},
        {0x10000 | 0x8000, 0, true, 0x10000},
        {0x8000, 1, true, 0x8000},
        {0, 1, true, 0x10000},
        {0, 0, true, 0x4000},
        {0, 0, false, 0x2000},
    };
    for (const Case &c : cases) {
        vyrCamera camera;
        camera.flags = c.flags;
        camera.fov_flag = c.fov_flag;
        if (!c.edgesEqual)
            camera.h_a = 30;
        EXPECT_EQ(vyrCamera_lens(&camera).fov_mode(), c.mode) << std::hex << c.flags;
    }
}

TEST(CameraLens, FromAndToCamera)
{
    vyrCamera camera;
    camera.fov = 50;
    camera.h_a = camera.h_b = camera.v_a = camera.v_b = 10;
    vyrCamera_lens lens(&camera);
    // With equal edges the camera's fov of 50 wins over the edge angles of 10, and the edges are
    // rewritten to half of it, 25.
    lens.from_camera();
    EXPECT_EQ(lens.fov, 50);
    EXPECT_EQ(lens.fov_h, 50);
    EXPECT_EQ(lens.fov_v, 50);
    EXPECT_EQ(lens.shift_h, 0);
    EXPECT_EQ(camera.h_a, 25);
    EXPECT_EQ(camera.v_b, 25);

    camera.h_a = 30;
    camera.h_b = 20;
    camera.v_a = 15;
    camera.v_b = 25;
    lens.from_camera();
    EXPECT_NE(lens.shift_h, 0);
    EXPECT_NE(lens.shift_v, 0);
    double a = 0, b = 0;
    lens.shift_x(a, b);
    EXPECT_NEAR(a, 30, 1e-9);
    EXPECT_NEAR(b, 20, 1e-9);

    // Clearing the edges proves that to_camera restores all four from the lens's angles and
    // shifts.
    camera.h_a = camera.h_b = camera.v_a = camera.v_b = 0;
    lens.to_camera(VYR_CAMERA_FOV_DIAGONAL);
    EXPECT_NEAR(camera.h_a, 30, 1e-4);
    EXPECT_NEAR(camera.h_b, 20, 1e-4);
    EXPECT_NEAR(camera.v_a, 15, 1e-4);
    EXPECT_NEAR(camera.v_b, 25, 1e-4);

    lens.fov = 33;
    lens.to_camera(VYR_CAMERA_FOV_VERTICAL);
    EXPECT_EQ(camera.fov, 33);
}

} // namespace
