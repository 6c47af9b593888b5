/*
 * Converts between a camera's stored angles and a lens description. from_camera() loads the
 * fields, the focal length and shift methods work on them, and to_camera() writes them back; until
 * then changes stay in the lens object. The two free functions do the geometry for one frame axis.
 */
#include "rtapi/geometry/vyrcameralens.h"

#include <cmath>

namespace {

constexpr double kPi = 3.14159265358979323846;
// Half width and half diagonal of a 36 x 24 mm frame.
constexpr double kHalfWidth = 18.0;
constexpr double kHalfDiagonal = 25.4558441227;
// 2 * 180 / pi: twice the degrees of a radian.
constexpr double kTwoDegrees = 114.59155902616465;

double deg(double x)
{
    return x / kPi * 180;
}

double rad(double x)
{
    return x * kPi / 180;
}

// Field of view after a focal length change by the factor k / f.
double refocused(double fov, double k, double f)
{
    return 2 * deg(std::atan(std::tan(rad(fov * 0.5)) * k / f));
}

bool edgesEqual(const vyrCamera &c)
{
    return c.h_a == c.h_b && c.h_b == c.v_a && c.v_a == c.v_b;
}

// Flag bits in the order they decide the mode.
constexpr uint32_t kModeFlags[] = {
    VYR_CAMERA_FOV_HORIZONTAL, VYR_CAMERA_FOV_DIAGONAL, VYR_CAMERA_FOV_VERTICAL,
    VYR_CAMERA_FOV_FIXED, VYR_CAMERA_FOV_FOCAL,
};

} // namespace

double vyr_lens_shift_from_angles(double a, double b, double &shift, double &fov)
{
    if (a == b) {
        shift = 0;
        fov = a + b;
        return fov;
    }
    // Law of sines in the triangle of the eye and a frame edge of length 1, whose angles are 90 -
    // a, 90 - b and a + b. For a = 45, b = 0: k is 1.414, the shift 0.5, the eye distance 1 and
    // the field of view 53.13.
    const double k = std::sin((90 - b) / 180 * kPi) / std::sin((a + b) / 180 * kPi);
    const double t = (90 - a) / 180 * kPi;
    shift = std::cos(t) * k - 0.5;
    fov = 2 * deg(std::atan(0.5 / (std::sin(t) * k)));
    return fov;
}

void vyr_lens_angles_from_shift(double fov, double shift, double &a, double &b)
{
    const double half = fov * 0.5;
    if (shift == 0) {
        a = b = half;
        return;
    }
    // The eye's distance from a frame of size 1. A shift beyond 0.5 puts the axis outside the
    // frame and makes one angle negative.
    const double c = std::tan(kPi / 2 - rad(half)) * 0.5;
    const double lo = shift + 0.5, hi = shift - 0.5;
    a = deg(std::atan(std::fabs(lo) / c)) * (lo > 0 ? 1 : -1);
    b = deg(std::atan(std::fabs(hi) / c)) * (hi < 0 ? 1 : -1);
}

double vyrCamera_lens::diagonal_fov() const
{
    const double th = std::tan(rad(fov_h * 0.5)), tv = std::tan(rad(fov_v * 0.5));
    return 2 * deg(std::atan(std::sqrt(th * th + tv * tv)));
}

double vyrCamera_lens::focal_length(uint32_t mode) const
{
    // The constant is 18 times the square root of 2, so with equal fov_h and fov_v this gives the
    // same length as the width mode.
    if (mode == VYR_CAMERA_FOV_DIAGONAL)
        return kHalfDiagonal / std::tan(rad(diagonal_fov()) * 0.5);
    return kHalfWidth / std::tan(rad(fov * 0.5));
}

double vyrCamera_lens::set_focal_length(double f, uint32_t mode)
{
    if (mode == VYR_CAMERA_FOV_DIAGONAL) {
        // Taken before the fields change, since both axes must be scaled by the same ratio.
        const double k = focal_length(VYR_CAMERA_FOV_DIAGONAL);
        fov_h = fov = refocused(fov_h, k, f);
        fov_v = refocused(fov_v, k, f);
        return fov_v;
    }
    fov = fov_h = fov_v = std::atan(kHalfWidth / f) * kTwoDegrees;
    return fov_v;
}

void vyrCamera_lens::shift_x(double &a, double &b) const
{
    vyr_lens_angles_from_shift(fov_h, shift_h, a, b);
}

void vyrCamera_lens::shift_y(double &a, double &b) const
{
    vyr_lens_angles_from_shift(fov_v, shift_v, a, b);
}

uint32_t vyrCamera_lens::fov_mode() const
{
    if (!camera)
        return VYR_CAMERA_FOV_VERTICAL;
    for (uint32_t flag : kModeFlags)
        if (camera->flags & flag)
            return flag;
    if (camera->fov_flag)
        return VYR_CAMERA_FOV_FIXED;
    return edgesEqual(*camera) ? VYR_CAMERA_FOV_VERTICAL : VYR_CAMERA_FOV_DIAGONAL;
}

void vyrCamera_lens::from_camera()
{
    if (!camera)
        return;
    vyrCamera &c = *camera;
    fov = c.fov;
    if (edgesEqual(c)) {
        // Also writes to the camera: its four edges are set to half its fov, which wins over their
        // old value.
        c.h_a = c.h_b = c.v_a = c.v_b = float(fov * 0.5);
        fov_h = fov_v = fov;
        shift_h = shift_v = 0;
        return;
    }
    vyr_lens_shift_from_angles(c.h_a, c.h_b, shift_h, fov_h);
    vyr_lens_shift_from_angles(c.v_a, c.v_b, shift_v, fov_v);
}

void vyrCamera_lens::to_camera(uint32_t mode)
{
    if (!camera)
        return;
    vyrCamera &c = *camera;
    // Outside the diagonal mode only fov is stored; the edges and shifts are not.
    if (mode != VYR_CAMERA_FOV_DIAGONAL) {
        c.fov = float(fov);
        return;
    }
    double a = 0, b = 0;
    vyr_lens_angles_from_shift(fov_h, shift_h, a, b);
    c.h_a = float(a);
    c.h_b = float(b);
    vyr_lens_angles_from_shift(fov_v, shift_v, a, b);
    c.v_a = float(a);
    c.v_b = float(b);
}
