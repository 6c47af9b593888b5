// Rotation of a matrix about an arbitrary axis.
#pragma once

#include "vyrrender/math/vyrmath.h"

// Appends (post-multiplies) a right-handed rotation by `degrees` about the
// axis through the origin; a zero axis leaves the matrix as it is.
vyrMatrix &vyr_matrix_rotate_around_axis_deg(vyrMatrix &m, double degrees, const vyrVector &axis);
