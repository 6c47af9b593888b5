// Construction of and access to vyrMatrix values, and transforms of points,
// directions and normals, as plain functions returning their result.
#pragma once

#include "vyrrender/math/vyrmath.h"

vyrMatrix vyr_matrix_translate_new(const vyrVector &t);
vyrMatrix vyr_matrix_translate_xyz(double tx, double ty, double tz);
// Degrees, about x, then y, then z.
vyrMatrix vyr_matrix_rotation_deg(double rx, double ry, double rz);
// Scale, then rotate (radians), then translate.
vyrMatrix vyr_matrix_compose_srt(double sx, double sy, double sz, double rx, double ry, double rz,
                                 double tx, double ty, double tz);
// Identity with the 3x3 part's rows (or columns) set from the vectors.
vyrMatrix vyr_matrix_from_rows(const vyrVector &r0, const vyrVector &r1, const vyrVector &r2);
vyrMatrix vyr_matrix_from_columns(const vyrVector &c0, const vyrVector &c1, const vyrVector &c2);

// First three elements of row i (or column j), i and j in 0..3.
vyrVector vyr_matrix_row(const vyrMatrix &m, int i);
vyrVector vyr_matrix_column(const vyrMatrix &m, int j);
vyrVector vyr_matrix_translation(const vyrMatrix &m);

// A copy inverted as vyrMatrix::invert does it (unchanged when singular).
vyrMatrix vyr_matrix_inverse_copy(const vyrMatrix &m);
vyrMatrix vyr_matrix_transpose_copy(const vyrMatrix &m);
vyrMatrix vyr_matrix_difference(const vyrMatrix &a, const vyrMatrix &b);
vyrMatrix vyr_matrix_sum(const vyrMatrix &a, const vyrMatrix &b);
// Element-wise a + (b - a) t.
vyrMatrix vyr_matrix_blend(double t, const vyrMatrix &a, const vyrMatrix &b);

vyrVector vyr_matrix_transform_pos(const vyrMatrix &m, const vyrVector &p);
vyrVectorf vyr_matrix_transform_pos(const vyrMatrix &m, const vyrVectorf &p);
vyrVector vyr_matrix_transform_dir(const vyrMatrix &m, const vyrVector &d);
vyrVectorf vyr_matrix_transform_dir(const vyrMatrix &m, const vyrVectorf &d);
vyrVector vyr_matrix_transform_normal(const vyrMatrix &m, const vyrVector &n);
vyrVectorf vyr_matrix_transform_normal(const vyrMatrix &m, const vyrVectorf &n);
