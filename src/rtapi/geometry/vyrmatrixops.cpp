/*
 * Wraps vyrMatrix's in-place operations as functions that return a new value and leave their
 * arguments alone. Elements are stored row by row, four to a row, with the translation in elements
 * 12 to 14. The transform functions forward to the matrix method of the same kind, in the
 * precision of their argument.
 */
#include "rtapi/geometry/vyrmatrixops.h"

vyrMatrix vyr_matrix_translate_new(const vyrVector &t)
{
    return vyrMatrix(1.0).translate(t);
}

vyrMatrix vyr_matrix_translate_xyz(double tx, double ty, double tz)
{
    return vyrMatrix(1.0).translate(tx, ty, tz);
}

vyrMatrix vyr_matrix_rotation_deg(double rx, double ry, double rz)
{
    return vyrMatrix(1.0).rotate_deg(rx, ry, rz);
}

// Each step applies after the earlier ones: with scale 2, no rotation and translation 5, x = 1
// gives 7, not 12.
vyrMatrix vyr_matrix_compose_srt(double sx, double sy, double sz, double rx, double ry, double rz,
                                 double tx, double ty, double tz)
{
    vyrMatrix m(1.0);
    m.scale(sx, sy, sz);
    m.rotate(rx, ry, rz);
    m.translate(tx, ty, tz);
    return m;
}

vyrMatrix vyr_matrix_from_rows(const vyrVector &r0, const vyrVector &r1, const vyrVector &r2)
{
    vyrMatrix m(1.0);
    const vyrVector *rows[3] = {&r0, &r1, &r2};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            m.at(r, c) = (*rows[r])[c];
    return m;
}

vyrMatrix vyr_matrix_from_columns(const vyrVector &c0, const vyrVector &c1, const vyrVector &c2)
{
    // Outside the 3x3 part the matrix is still the identity, so transposing changes nothing there.
    vyrMatrix m = vyr_matrix_from_rows(c0, c1, c2);
    m.transpose();
    return m;
}

vyrVector vyr_matrix_row(const vyrMatrix &m, int i)
{
    // Row 3 is the translation, the same as vyr_matrix_translation.
    return {m[4 * i], m[4 * i + 1], m[4 * i + 2]};
}

vyrVector vyr_matrix_column(const vyrMatrix &m, int j)
{
    return {m[j], m[j + 4], m[j + 8]};
}

vyrVector vyr_matrix_translation(const vyrMatrix &m)
{
    return {m[12], m[13], m[14]};
}

vyrMatrix vyr_matrix_inverse_copy(const vyrMatrix &m)
{
    vyrMatrix r = m;
    // The success flag of invert() is dropped, so callers are not told of a singular input.
    r.invert();
    return r;
}

vyrMatrix vyr_matrix_transpose_copy(const vyrMatrix &m)
{
    vyrMatrix r = m;
    r.transpose();
    return r;
}

vyrMatrix vyr_matrix_difference(const vyrMatrix &a, const vyrMatrix &b)
{
    vyrMatrix r = a;
    r -= b;
    return r;
}

vyrMatrix vyr_matrix_sum(const vyrMatrix &a, const vyrMatrix &b)
{
    vyrMatrix r = a;
    r += b;
    return r;
}

vyrMatrix vyr_matrix_blend(double t, const vyrMatrix &a, const vyrMatrix &b)
{
    // vyrMatrix(t) has t on its diagonal, so the product scales each element: 2 and 6 at t = 0.25
    // give 3. t is not clamped.
    vyrMatrix r = vyr_matrix_difference(b, a) * vyrMatrix(t);
    r += a;
    return r;
}

vyrVector vyr_matrix_transform_pos(const vyrMatrix &m, const vyrVector &p)
{
    return m.transform_pos(p);
}

vyrVectorf vyr_matrix_transform_pos(const vyrMatrix &m, const vyrVectorf &p)
{
    return m.transform_pos(p);
}

vyrVector vyr_matrix_transform_dir(const vyrMatrix &m, const vyrVector &d)
{
    return m.transform_dir(d);
}

vyrVectorf vyr_matrix_transform_dir(const vyrMatrix &m, const vyrVectorf &d)
{
    return m.transform_dir(d);
}

vyrVector vyr_matrix_transform_normal(const vyrMatrix &m, const vyrVector &n)
{
    return m.transform_normal(n);
}

vyrVectorf vyr_matrix_transform_normal(const vyrMatrix &m, const vyrVectorf &n)
{
    return m.transform_normal(n);
}
