// Camera orbit angles: a world-to-camera matrix as
// translate(-origin) * Ry(alpha) * Rx(beta) * Ry(gamma), and back.
#pragma once

#include "rtapi/values/vyrvaluetypes.h"
#include "vyrrender/math/vyrmath.h"

vyrCamera_angles &vyr_camera_angles_clear(vyrCamera_angles &a);
// Row 1 is negated for a mirroring matrix; when it lies within 1e-6 of the
// y axis, beta is 0 or pi, alpha 0 and gamma takes the whole turn.
vyrCamera_angles vyr_camera_angles_from_matrix(const vyrMatrix &m);
vyrMatrix vyr_camera_angles_to_matrix(const vyrCamera_angles &a);
// Normalises d in place and sets alpha and beta from it; gamma and origin
// stay as they are.
vyrCamera_angles &vyr_camera_angles_from_direction(vyrCamera_angles &a, vyrVector &d);
