/*
 * Turns one camera record into the tracer's camera, reducing a horizontal or diagonal angle to the
 * vertical one the tracer takes.
 */
#include "vyrrender/vyrscenetopt_parts.h"

#include <cmath>

#include "vyrrender/vyrscene.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

double toRadians(double degrees) { return degrees * kPi / 180.0; }

// Vertical field of view from the camera's stated angle and its kind.
float verticalFov(const vyrCamera &camera, double aspect)
{
    // At 90 degrees diagonal and aspect 4/3, half is 1 and the divisor 5/3, which gives 0.6 and
    // about 61.9 degrees.
    const double half = std::tan(toRadians(camera.fov) * 0.5);
    double vertical = half;
    if (camera.flags & VYR_CAMERA_FOV_HORIZONTAL)
        vertical = half / aspect;
    else if (camera.flags & VYR_CAMERA_FOV_DIAGONAL)
        vertical = half / std::sqrt(1.0 + aspect * aspect);
    return float(2.0 * std::atan(vertical) * 180.0 / kPi);
}

}  // namespace

vyr::pt::Camera vyr_camera_to_pt(const vyrCamera &camera, int width, int height)
{
    vyr::pt::Camera out;
    out.cameraToWorld = camera.transform;
    // Zero marks an unknown size, for which the stated angle is used without conversion.
    const double aspect = width > 0 && height > 0 ? double(width) / height : 0.0;
    out.aspect = float(aspect);
    out.fovY = aspect > 0 ? verticalFov(camera, aspect) : camera.fov;
    if (camera.orthographic) {
        out.orthographic = true;
        out.orthoHeight = std::fabs(camera.window[3] - camera.window[2]);
    }
    return out;
}
