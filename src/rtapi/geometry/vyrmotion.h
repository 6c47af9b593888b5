// Rotation helpers: quaternions from and to rotation matrices, spherical
// interpolation, and axis and angle.
//
// Quaternions are (w, x, y, z), scalar first; matrices follow vyrmath.h.
#pragma once

#include "rtapi/values/vyrvaluetypes.h"
#include "vyrrender/math/vyrmath.h"

// From the 3x3 part of a rotation matrix.
vyrQuaternion vyr_quaternion_from_matrix(const vyrMatrix &m);
// From three rows of a rotation (component c of row r is element rc).
vyrQuaternion vyr_quaternion_from_rows(const vyrVector &r0, const vyrVector &r1, const vyrVector &r2);
vyrQuaternion vyr_quaternion_from_rows(const vyrVectorf &r0, const vyrVectorf &r1, const vyrVectorf &r2);

// The rotation of q scaled to unit length; the zero quaternion gives the
// identity.
vyrMatrix vyr_quaternion_to_matrix(const vyrQuaternion &q);
// The 3x3 part of that matrix column by column, then three zeros.
double *vyr_quaternion_to_affine(const vyrQuaternion &q, double out[12]);

// From q0 (t <= 0) to q1 (t >= 1). q1's sign is kept, so the path is not
// forced onto the shorter arc.
vyrQuaternion vyr_quaternion_slerp(double t, const vyrQuaternion &q0, const vyrQuaternion &q1);

// Axis (unit length) and angle acos(w / |q|) in radians, which is half the
// turn about that axis; returns the angle. A quaternion without rotation (or of length 0) gives the axis
// (1, 0, 0) and the angle 0.
double vyr_quaternion_axis_angle(const vyrQuaternion &q, vyrVector &axis, double &angle);
