// Splits a placement matrix into the scale, rotation and translation that
// vyrMatrix::scale, vyrMatrix::rotate and vyrMatrix::translate, appended in
// that order to the identity, build again.
#pragma once

#include "vyrrender/math/vyrmath.h"

// Rotation in radians about x, then y, then z. A mirrored matrix gives a
// negative x scale. False (outputs untouched) when a scale component is 0 or
// the matrix holds a non-finite value.
bool vyr_matrix_get_transformation(const vyrMatrix &m, vyrVector &scale, vyrVector &rotation,
                                   vyrVector &translation);
