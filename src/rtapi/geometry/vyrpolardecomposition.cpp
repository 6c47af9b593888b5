/*
 * Splits a matrix into stretch and rotation by repeated averaging. init() stores the input and
 * resets both factors to the identity. run() iterates on a copy and stores the factors once it has
 * converged, so the limits have to be set before it is called.
 */
#include "rtapi/geometry/vyrpolardecomposition.h"

#include <algorithm>
#include <cmath>

namespace {

double maxAbs(const vyrMatrix &m)
{
    double r = 0;
    for (double e : m.m)
        r = std::max(r, std::fabs(e));
    return r;
}

double maxAbsDifference(const vyrMatrix &a, const vyrMatrix &b)
{
    double r = 0;
    for (int i = 0; i < 16; ++i)
        r = std::max(r, std::fabs(a[i] - b[i]));
    return r;
}

} // namespace

void vyr_polar_decomposition::init(const vyrMatrix &m)
{
    m_input = m;
    m_stretch.make_identity();
    m_rotation.make_identity();
}

bool vyr_polar_decomposition::fail()
{
    m_stretch.make_identity();
    m_rotation.make_identity();
    return false;
}

bool vyr_polar_decomposition::run()
{
    vyrMatrix q = m_input;
    bool converged = false;
    for (uint64_t i = 0; i < max_iterations && !converged; ++i) {
        vyrMatrix inverseTransposed = q;
        // A singular matrix has no polar rotation.
        if (!inverseTransposed.invert())
            return fail();
        // An orthogonal matrix equals its inverse transpose and stays unchanged; a stretch of 2
        // goes to 1.25, 1.025, 1.0003.
        inverseTransposed.transpose();
        vyrMatrix n = q;
        n += inverseTransposed;
        for (double &e : n.m)
            e *= 0.5;
        converged = maxAbsDifference(n, q) <= maxAbs(n) * relative_tolerance + absolute_tolerance;
        q = n;
    }
    if (!converged)
        return fail();

    vyrMatrix qInverse = q;
    if (!qInverse.invert())
        return fail();
    vyrMatrix s = m_input * qInverse;
    // flip is its own inverse, so putting it into both factors keeps S Q equal to the input while
    // making det(Q) positive.
    if (q.det4x4() < 0) {
        vyrMatrix flip;
        flip[10] = -1;
        q = flip * q;
        s = s * flip;
    }
    m_rotation = q;
    m_stretch = s;
    return true;
}
