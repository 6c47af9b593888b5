/*
 * Finds the axis that a matrix turns the up direction onto and gives the rotation for such a code.
 * The code is the row number in both tables, so their rows must stay in the same order.
 */
#include "rtapi/geometry/vyrupaxis.h"

#include <cmath>
#include <iterator>

namespace {

struct AxisTest {
    int component;
    float value;
};

// Indexed by code; the first match wins.
constexpr AxisTest kAxisTests[] = {
    {0, -1.f}, {1, 1.f}, {2, -1.f}, {0, 1.f}, {1, -1.f}, {2, 1.f},
};

struct AxisRotation {
    double rx, ry, rz;
};

constexpr AxisRotation kAxisRotations[] = {
    {0, 0, 90}, {0, 0, 0}, {-90, 0, 0}, {0, 0, 270}, {0, 0, 180}, {-270, 0, 0},
};

constexpr float kTolerance = 0.0001f;

} // namespace

bool vyr_matrix_up_axis(const vyrMatrix &m, int32_t &code)
{
    vyrVectorf v = m.transform_dir(vyrVectorf(0.f, 1.f, 0.f));
    // Removes scale from the test: (0, 5, 0) becomes (0, 1, 0), which is code 1.
    v.normalize();
    for (int32_t i = 0; i < int32_t(std::size(kAxisTests)); ++i) {
        if (std::fabs(v[kAxisTests[i].component] - kAxisTests[i].value) < kTolerance) {
            code = i;
            return true;
        }
    }
    // The caller's code keeps its old value here.
    return false;
}

vyrMatrix vyr_matrix_up_axis_rotation(int32_t code)
{
    vyrMatrix m(1.0);
    if (code < 0 || code >= int32_t(std::size(kAxisRotations)))
        return m;
    const AxisRotation &r = kAxisRotations[code];
    return m.rotate_deg(r.rx, r.ry, r.rz);
}
