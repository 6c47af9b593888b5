#include "vyrrender/math/vyrmatrixsplit.h"

#include <algorithm>
#include <cmath>

namespace {

// Below this the rotation about y is taken as a right angle: x and z then
// turn about the same axis and only their sum is known.
constexpr double kGimbalEpsilon = 1e-9;

double rowLength(const vyrMatrix &m, int row)
{
    return std::sqrt(m.at(row, 0) * m.at(row, 0) + m.at(row, 1) * m.at(row, 1) + m.at(row, 2) * m.at(row, 2));
}

} // namespace

bool vyr_matrix_get_transformation(const vyrMatrix &m, vyrVector &scale, vyrVector &rotation,
                                   vyrVector &translation)
{
    for (double e : m.m)
        if (!std::isfinite(e))
            return false;
    double s[3] = {rowLength(m, 0), rowLength(m, 1), rowLength(m, 2)};
    if (s[0] == 0 || s[1] == 0 || s[2] == 0)
        return false;
    // Scale comes first, so each row of the 3x3 part is a rotation row
    // scaled by its own factor.
    double r[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r[i][j] = m.at(i, j) / s[i];
    const double det = r[0][0] * (r[1][1] * r[2][2] - r[1][2] * r[2][1]) -
                       r[0][1] * (r[1][0] * r[2][2] - r[1][2] * r[2][0]) +
                       r[0][2] * (r[1][0] * r[2][1] - r[1][1] * r[2][0]);
    if (det < 0) {
        s[0] = -s[0];
        for (int j = 0; j < 3; ++j)
            r[0][j] = -r[0][j];
    }
    // The rows of Rx * Ry * Rz: r02 = -sin y, r01 / r00 = tan z, r12 / r22 = tan x.
    const double sy = std::clamp(-r[0][2], -1.0, 1.0);
    const double ry = std::asin(sy);
    double rx, rz;
    if (std::fabs(std::cos(ry)) > kGimbalEpsilon) {
        rx = std::atan2(r[1][2], r[2][2]);
        rz = std::atan2(r[0][1], r[0][0]);
    } else {
        rz = 0;
        rx = std::atan2(-r[2][1], r[1][1]);
    }
    scale = {s[0], s[1], s[2]};
    rotation = {rx, ry, rz};
    translation = {m.m[12], m.m[13], m.m[14]};
    return true;
}

bool vyrMatrix::get_transformation(vyrVector &scale, vyrVector &rotation, vyrVector &translation) const
{
    return vyr_matrix_get_transformation(*this, scale, rotation, translation);
}

void vyrMatrix::set_transformation(const vyrVector &scale, const vyrVector &rotation, const vyrVector &translation)
{
    make_identity();
    this->scale(scale.x, scale.y, scale.z);
    rotate(rotation.x, rotation.y, rotation.z);
    translate(translation);
}
