/*
 * Converts rotations between quaternions and matrices, extracts axis and angle, and interpolates
 * between two quaternions. The conversions share one sign convention, in which element (2, 1)
 * minus element (1, 2) of a unit quaternion's matrix is 4wx. The small helpers treat a quaternion
 * as a plain four-vector, and slerp builds its weighted sums from them.
 */
#include "rtapi/geometry/vyrmotion.h"

#include <algorithm>
#include <cmath>

namespace {

double sgn(double d)
{
    // Zero counts as positive: a half turn about x has a zero difference, and its x = 1 must not
    // be multiplied by 0.
    return d < 0 ? -1.0 : 1.0;
}

double halfRoot(double t)
{
    // Rounding can push a component's square slightly below 0, which would turn the root into NaN.
    return 0.5 * std::sqrt(std::max(0.0, t));
}

vyrQuaternion scaled(const vyrQuaternion &q, double s)
{
    return {q.w * s, q.x * s, q.y * s, q.z * s};
}

vyrQuaternion sum(const vyrQuaternion &a, const vyrQuaternion &b)
{
    return {a.w + b.w, a.x + b.x, a.y + b.y, a.z + b.z};
}

vyrQuaternion normalised(const vyrQuaternion &q)
{
    const double n = std::sqrt(q.dot(q));
    return n > 0 ? scaled(q, 1.0 / n) : q;
}

} // namespace

vyrQuaternion vyr_quaternion_from_matrix(const vyrMatrix &m)
{
    auto e = [&m](int r, int c) { return m.at(r, c); };
    const double a = e(0, 0), b = e(1, 1), c = e(2, 2);
    // Each case divides by four times one component, chosen so that it is not close to 0. The
    // identity has trace 3, so s = 0.25 and w = 1.
    if (a + b + c > 0) {
        const double s = 0.5 / std::sqrt(a + b + c + 1);
        return {0.25 / s, (e(2, 1) - e(1, 2)) * s, (e(0, 2) - e(2, 0)) * s, (e(1, 0) - e(0, 1)) * s};
    }
    if (a > b && a > c) {
        // A half turn about x has the diagonal 1, -1, -1, so s = 4, x = 1 and w = 0.
        const double s = 2 * std::sqrt(1 + a - b - c);
        return {(e(2, 1) - e(1, 2)) / s, 0.25 * s, (e(0, 1) + e(1, 0)) / s, (e(0, 2) + e(2, 0)) / s};
    }
    if (b > c) {
        const double s = 2 * std::sqrt(1 + b - a - c);
        return {(e(0, 2) - e(2, 0)) / s, (e(0, 1) + e(1, 0)) / s, 0.25 * s, (e(1, 2) + e(2, 1)) / s};
    }
    const double s = 2 * std::sqrt(1 + c - a - b);
    return {(e(1, 0) - e(0, 1)) / s, (e(0, 2) + e(2, 0)) / s, (e(1, 2) + e(2, 1)) / s, 0.25 * s};
}

vyrQuaternion vyr_quaternion_from_rows(const vyrVector &r0, const vyrVector &r1, const vyrVector &r2)
{
    const double m00 = r0.x, m11 = r1.y, m22 = r2.z;
    return {halfRoot(1 + m00 + m11 + m22),
            sgn(r2.y - r1.z) * halfRoot(1 + m00 - m11 - m22),
            sgn(r0.z - r2.x) * halfRoot(1 - m00 + m11 - m22),
            sgn(r1.x - r0.y) * halfRoot(1 - m00 - m11 + m22)};
}

vyrQuaternion vyr_quaternion_from_rows(const vyrVectorf &r0, const vyrVectorf &r1, const vyrVectorf &r2)
{
    return vyr_quaternion_from_rows(vyrVector(r0), vyrVector(r1), vyrVector(r2));
}

vyrMatrix vyr_quaternion_to_matrix(const vyrQuaternion &q)
{
    vyrMatrix m;
    const double n = q.dot(q);
    // Dividing by the squared length makes the length of q cancel out: (0, 0, 0, 2) gives s = 0.5
    // and the diagonal -1, -1, 1, a half turn about z.
    const double s = n == 0 ? 0 : 2 / n;
    const double w = q.w, x = q.x, y = q.y, z = q.z;
    m[0] = 1 - s * (y * y + z * z);
    m[1] = s * (x * y - w * z);
    m[2] = s * (x * z + w * y);
    m[4] = s * (x * y + w * z);
    m[5] = 1 - s * (x * x + z * z);
    m[6] = s * (y * z - w * x);
    m[8] = s * (x * z - w * y);
    m[9] = s * (y * z + w * x);
    m[10] = 1 - s * (x * x + y * y);
    return m;
}

double *vyr_quaternion_to_affine(const vyrQuaternion &q, double out[12])
{
    constexpr int kOrder[12] = {0, 4, 8, 1, 5, 9, 2, 6, 10, 12, 13, 14};
    const vyrMatrix m = vyr_quaternion_to_matrix(q);
    for (int i = 0; i < 12; ++i)
        out[i] = m[kOrder[i]];
    return out;
}

vyrQuaternion vyr_quaternion_slerp(double t, const vyrQuaternion &q0, const vyrQuaternion &q1)
{
    if (t <= 0)
        return q0;
    if (t >= 1)
        return q1;
    const double d = q0.dot(q1);
    // Nearly equal inputs leave almost nothing of q1 perpendicular to q0 to normalise, so they are
    // blended linearly.
    if (d > 0.9995)
        return normalised(sum(q0, scaled(sum(q1, scaled(q0, -1)), t)));
    const double theta = std::acos(std::clamp(d, -1.0, 1.0));
    // q2 is the unit part of q1 perpendicular to q0, which needs unit-length inputs. At d = 0 and
    // t = 0.5 both weights are 0.707.
    const vyrQuaternion q2 = normalised(sum(q1, scaled(q0, -d)));
    return sum(scaled(q0, std::cos(theta * t)), scaled(q2, std::sin(theta * t)));
}

double vyr_quaternion_axis_angle(const vyrQuaternion &q, vyrVector &axis, double &angle)
{
    const double n = std::sqrt(q.dot(q));
    const double w = n > 0 ? std::clamp(q.w / n, -1.0, 1.0) : 1.0;
    const double sinHalf = std::sqrt(1 - w * w);
    if (!(sinHalf > 0)) {
        // No rotation: any axis serves, the angle is 0.
        axis = {1, 0, 0};
        angle = 0;
        return angle;
    }
    // The vector part has length n * sinHalf, so k makes the axis unit length. (0.707, 0, 0,
    // 0.707) gives the z axis and 0.785, half of a quarter turn.
    const double k = (1 / n) / sinHalf;
    axis = {q.x * k, q.y * k, q.z * k};
    angle = std::acos(w);
    return angle;
}
