// Decomposed transforms: a matrix split into stretch, rotation and
// translation, recomposed and interpolated.
#pragma once

#include "rtapi/values/vyrvaluetypes.h"
#include "vyrrender/math/vyrmath.h"

// Stretch, rotation as a unit quaternion, translation.
struct vyrTransform_decomposed {
    vyrMatrix stretch;
    vyrQuaternion rotation;
    vyrVector translation;
};

// Stretch, rotation as a matrix, translation.
struct vyrPolar_factors {
    vyrMatrix stretch;
    vyrMatrix rotation;
    vyrVector translation;
};

// Identity stretch.
vyrTransform_decomposed vyr_transform_init(const vyrVector &translation, const vyrQuaternion &rotation);
// A failed decomposition is not reported (identity factors).
vyrTransform_decomposed vyr_transform_decompose(const vyrMatrix &m);
// Removes m's translation in place (element 15 becomes 1) and splits the
// rest; warns when the decomposition fails and keeps its factors.
vyrPolar_factors vyr_polar_decompose(vyrMatrix &m);
vyrMatrix vyr_transform_compose(const vyrTransform_decomposed &d);
// t clamped to [0, 1]; the rotation by vyr_quaternion_slerp.
vyrTransform_decomposed vyr_transform_interpolate(double t, const vyrTransform_decomposed &a,
                                                  const vyrTransform_decomposed &b);
// Moves the stretch out of d: r = inverse stretch, d's translation is taken
// through r and d's stretch becomes the identity. Returns r.
vyrMatrix &vyr_matrix_split_translation(vyrTransform_decomposed &d, vyrMatrix &r);
// stretch * rotation, then translate.
vyrMatrix vyr_matrix_pair_compose(const vyrPolar_factors &f);
