/*
 * Splits a matrix into stretch, rotation and translation, and builds it back from them. The
 * translation is taken off first, so the polar decomposition sees only the linear part. The
 * rotation is kept either as a quaternion, which interpolation needs for its slerp, or as a
 * matrix. Both compose functions multiply stretch by rotation and then translate.
 */
#include "rtapi/geometry/vyrtransform.h"

#include <algorithm>

#include "rtapi/geometry/vyrmatrixops.h"
#include "rtapi/geometry/vyrmotion.h"
#include "rtapi/geometry/vyrpolardecomposition.h"
#include "vyrrender/core/vyrrender.h"

namespace {

// Translation of m, leaving m without it.
vyrVector takeTranslation(vyrMatrix &m)
{
    const vyrVector t = vyr_matrix_translation(m);
    // The translation sits in elements 12 to 14, so it has to be read before they are cleared.
    m[12] = m[13] = m[14] = 0;
    m[15] = 1;
    return t;
}

} // namespace

vyrTransform_decomposed vyr_transform_init(const vyrVector &translation, const vyrQuaternion &rotation)
{
    vyrTransform_decomposed d;
    d.translation = translation;
    d.rotation = rotation;
    d.stretch = vyrMatrix(1.0);
    return d;
}

vyrTransform_decomposed vyr_transform_decompose(const vyrMatrix &m)
{
    vyrMatrix linear = m;
    vyrTransform_decomposed d;
    d.translation = takeTranslation(linear);
    vyr_polar_decomposition polar(linear);
    polar.run();
    d.stretch = polar.stretch();
    d.rotation = vyr_quaternion_from_matrix(polar.rotation());
    return d;
}

vyrPolar_factors vyr_polar_decompose(vyrMatrix &m)
{
    vyrPolar_factors f;
    f.translation = takeTranslation(m);
    vyr_polar_decomposition polar(m);
    if (!polar.run())
        vyr_warning("Polar decomposition failed\n");
    f.stretch = polar.stretch();
    f.rotation = polar.rotation();
    return f;
}

vyrMatrix vyr_transform_compose(const vyrTransform_decomposed &d)
{
    vyrMatrix m = d.stretch * vyr_quaternion_to_matrix(d.rotation);
    m.translate(d.translation);
    return m;
}

vyrTransform_decomposed vyr_transform_interpolate(double t, const vyrTransform_decomposed &a,
                                                  const vyrTransform_decomposed &b)
{
    // A t of 1.5 gives b itself, not a point beyond it.
    t = std::clamp(t, 0.0, 1.0);
    vyrTransform_decomposed r;
    r.stretch = vyr_matrix_blend(t, a.stretch, b.stretch);
    r.rotation = vyr_quaternion_slerp(t, a.rotation, b.rotation);
    r.translation = a.translation + (b.translation - a.translation) * t;
    return r;
}

vyrMatrix &vyr_matrix_split_translation(vyrTransform_decomposed &d, vyrMatrix &r)
{
    // The inverse must be taken before the stretch is reset below, or r would be the identity.
    r = vyr_matrix_inverse_copy(d.stretch);
    d.translation = r.transform_dir(d.translation);
    d.stretch.make_identity();
    return r;
}

vyrMatrix vyr_matrix_pair_compose(const vyrPolar_factors &f)
{
    vyrMatrix m = f.stretch * f.rotation;
    m.translate(f.translation);
    return m;
}
