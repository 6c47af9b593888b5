/*
 * Appends a rotation about an arbitrary axis; the free function does the work and the vyrMatrix
 * member forwards to it.
 */
#include "vyrrender/math/vyrmatrixaxis.h"

#include <cmath>

vyrMatrix &vyr_matrix_rotate_around_axis_deg(vyrMatrix &m, double degrees, const vyrVector &axis)
{
    vyrVector a = axis;
    // A zero axis would survive normalize and turn the matrix below into a scale by c.
    if (a.length() == 0.0)
        return m;
    a.normalize();
    const double r = degrees * M_PI / 180.0;
    // For 90 degrees about +z, t and s are 1, so row 0 becomes (0, 1, 0).
    const double c = std::cos(r), s = std::sin(r), t = 1.0 - c;
    // Row-vector form: the transpose of the column form's Rodrigues matrix.
    const double e[16] = {
        t * a.x * a.x + c,       t * a.x * a.y + s * a.z, t * a.x * a.z - s * a.y, 0,
        t * a.x * a.y - s * a.z, t * a.y * a.y + c,       t * a.y * a.z + s * a.x, 0,
        t * a.x * a.z + s * a.y, t * a.y * a.z - s * a.x, t * a.z * a.z + c,       0,
        0,                       0,                       0,                       1,
    };
    m *= vyrMatrix(e);
    return m;
}

vyrMatrix &vyrMatrix::rotate_around_axis_deg(double degrees, const vyrVector &axis)
{
    return vyr_matrix_rotate_around_axis_deg(*this, degrees, axis);
}
