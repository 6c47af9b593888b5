/*
 * Inverts a matrix behind singularity checks and strips a matrix to its rotation or of its
 * translation, each time on a copy.
 */
#include "kscene/manipulators/handles/manipulatormath.h"

#include "rtapi/geometry/vyrtransform.h"

#include <cmath>

namespace manipulator {

bool invert(const vyrMatrix &m, vyrMatrix &out)
{
    const double det = m.det4x4();
    // A NaN compares false with the threshold, so without the finiteness test it would pass as
    // invertible.
    if (!std::isfinite(det) || std::fabs(det) < 1e-300)
        return false;
    vyrMatrix copy = m;
    if (!copy.invert())
        return false;
    for (double e : copy.m)
        if (!std::isfinite(e))
            return false;
    out = copy;
    return true;
}

vyrMatrix pureRotation(const vyrMatrix &m)
{
    vyrTransform_decomposed d = vyr_transform_decompose(m);
    d.stretch = vyrMatrix();
    d.translation = vyrVector();
    return vyr_transform_compose(d);
}

vyrMatrix withoutTranslation(const vyrMatrix &m)
{
    vyrMatrix r = m;
    r.m[12] = r.m[13] = r.m[14] = 0.0;
    return r;
}

} // namespace manipulator
