/*
 * Splits a world-to-camera matrix into an orbit origin and three angles in radians, and builds it
 * again. The matrix is cleaned of scale and shear before the angles are read, so only a rigid
 * matrix survives the round trip unchanged.
 */
#include "rtapi/geometry/vyrcameraangles.h"

#include <cmath>

#include "rtapi/geometry/vyrmatrixops.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kPoleLimit = 0.999999;

} // namespace

vyrCamera_angles &vyr_camera_angles_clear(vyrCamera_angles &a)
{
    a = vyrCamera_angles();
    return a;
}

vyrCamera_angles vyr_camera_angles_from_matrix(const vyrMatrix &m)
{
    vyrCamera_angles a;
    a.origin = -vyr_matrix_inverse_copy(m).transform_dir(m.get_transformed_origin());

    vyrVector s = vyr_matrix_row(m, 0), u = vyr_matrix_row(m, 1), w = vyr_matrix_row(m, 2);
    if (m.det4x4() < 0)
        u = -u;
    u.normalize();
    // Makes the rows perpendicular unit vectors, with u as the fixed one.
    s -= u * s.dot(u);
    s.normalize();
    vyrVector w2 = w - s * w.dot(s) - u * w.dot(u);
    w2.normalize();

    // Near the pole alpha and gamma turn about the same axis, and u.x and u.z are too small to
    // tell them apart.
    if (std::fabs(u.y) >= kPoleLimit) {
        a.beta = u.y < 0 ? kPi : 0;
        a.alpha = 0;
        a.gamma = -std::atan2(s.z, s.x);
    } else {
        a.beta = std::acos(u.y);
        a.gamma = std::atan2(u.x, u.z);
        a.alpha = std::atan2(s.y, -w2.y);
    }
    return a;
}

vyrMatrix vyr_camera_angles_to_matrix(const vyrCamera_angles &a)
{
    vyrMatrix m(1.0);
    m.translate(-a.origin);
    m.rotate(0, a.alpha, 0);
    m.rotate(a.beta, 0, 0);
    m.rotate(0, a.gamma, 0);
    return m;
}

vyrCamera_angles &vyr_camera_angles_from_direction(vyrCamera_angles &a, vyrVector &d)
{
    d.normalize();
    if (std::fabs(d.y) >= kPoleLimit) {
        a.alpha = 0;
        a.beta = 0;
    } else {
        a.alpha = std::atan2(d.x, -d.z);
        a.beta = std::acos(d.y);
    }
    return a;
}
