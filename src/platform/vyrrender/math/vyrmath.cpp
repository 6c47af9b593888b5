/*
 * Does the arithmetic of a 4x4 row-vector matrix: products, inversion, determinant, appended
 * transforms, and the mapping of points, directions and normals. The general product is the base
 * for the rotations, which build an elementary matrix and multiply it on the right, while scaling
 * and translation write that same multiplication out by hand on the columns they touch. Appending
 * calls return the matrix itself, so a chain reads in the order in which the transforms apply.
 * Apart from the orthonormality test, which has a tolerance, the comparisons are exact.
 */
#include "vyrrender/math/vyrmath.h"

#include <algorithm>
#include <cstring>

namespace {
constexpr double kDegToRad = 3.14159265358979323846 / 180.0;
}

vyrMatrix::vyrMatrix(double d)
{
    std::fill(m, m + 16, 0.0);
    m[0] = m[5] = m[10] = m[15] = d;
}

vyrMatrix::vyrMatrix(const double (&e)[16])
{
    std::copy(e, e + 16, m);
}

void vyrMatrix::make_identity()
{
    std::fill(m, m + 16, 0.0);
    m[0] = m[5] = m[10] = m[15] = 1.0;
}

bool vyrMatrix::is_identity() const
{
    // Indices 0, 5, 10 and 15 are the multiples of 5 and form the diagonal. The comparison is
    // exact, so a matrix that has picked up rounding error is not the identity.
    for (int i = 0; i < 16; ++i)
        if (m[i] != ((i % 5 == 0) ? 1.0 : 0.0))
            return false;
    return true;
}

vyrMatrix vyrMatrix::operator*(const vyrMatrix &o) const
{
    // The result goes into its own matrix because both operands are still being read; this also
    // lets m *= m work.
    vyrMatrix r(0.0);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            // Row i of the left operand meets column j of the right one, so with row vectors the
            // left matrix applies first.
            double s = 0;
            for (int k = 0; k < 4; ++k)
                s += m[4 * i + k] * o.m[4 * k + j];
            r.m[4 * i + j] = s;
        }
    return r;
}

vyrMatrix &vyrMatrix::operator*=(const vyrMatrix &o)
{
    *this = *this * o;
    return *this;
}

vyrMatrix &vyrMatrix::operator+=(const vyrMatrix &o)
{
    for (int i = 0; i < 16; ++i)
        m[i] += o.m[i];
    return *this;
}

vyrMatrix &vyrMatrix::operator-=(const vyrMatrix &o)
{
    for (int i = 0; i < 16; ++i)
        m[i] -= o.m[i];
    return *this;
}

bool vyrMatrix::operator==(const vyrMatrix &o) const
{
    return std::equal(m, m + 16, o.m);
}

bool vyrMatrix::is_translation() const
{
    // Elements 12 to 14 are the only ones not tested, since they may hold any translation.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            if (m[4 * r + c] != (r == c ? 1.0 : 0.0))
                return false;
    return m[15] == 1.0;
}

bool vyrMatrix::is_deforming() const
{
    constexpr double kTolerance = 1e-9;
    // A last column other than (0, 0, 0, 1) settles the answer and also allows the shortcut in the
    // determinant test at the end.
    if (m[3] != 0.0 || m[7] != 0.0 || m[11] != 0.0 || m[15] != 1.0)
        return true;
    auto dotRows = [this](int a, int b) {
        return m[4 * a] * m[4 * b] + m[4 * a + 1] * m[4 * b + 1] + m[4 * a + 2] * m[4 * b + 2];
    };
    // Starting b at a covers the three squared lengths and the three distinct pairs. A row
    // stretched by 1.001 gives 1.002001 and fails. The negated <= makes a NaN count as deforming,
    // which a plain > would let through.
    for (int a = 0; a < 3; ++a)
        for (int b = a; b < 3; ++b)
            if (!(std::fabs(dotRows(a, b) - (a == b ? 1.0 : 0.0)) <= kTolerance))
                return true;
    // The rows are orthonormal by now, so the determinant is close to 1 or -1 and only its sign
    // matters. A scale of (-1, 1, 1) passes all the dot products and is caught here.
    return det4x4() < 0.0;
}

bool vyrMatrix::invert()
{
    // Gauss-Jordan with partial pivoting on [M | I].
    double a[4][8];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            a[i][j] = m[4 * i + j];
            a[i][j + 4] = (i == j) ? 1.0 : 0.0;
        }
    for (int c = 0; c < 4; ++c) {
        // The row with the largest magnitude in column c, at or below the diagonal, becomes the
        // pivot, which keeps the later division from magnifying rounding errors.
        int p = c;
        for (int r = c + 1; r < 4; ++r)
            if (std::fabs(a[r][c]) > std::fabs(a[p][c]))
                p = r;
        // Only the working copy has been altered so far, so returning here leaves m as it was.
        if (a[p][c] == 0.0 || !std::isfinite(a[p][c]))
            return false;
        if (p != c)
            for (int j = 0; j < 8; ++j)
                std::swap(a[p][j], a[c][j]);
        // The factor is taken before the loop because the loop itself turns a[c][c] into 1.
        const double inv = 1.0 / a[c][c];
        for (int j = 0; j < 8; ++j)
            a[c][j] *= inv;
        for (int r = 0; r < 4; ++r) {
            if (r == c || a[r][c] == 0.0)
                continue;
            // Copied first, since the loop clears a[r][c] when j reaches c and the remaining
            // columns still need the old value.
            const double f = a[r][c];
            for (int j = 0; j < 8; ++j)
                a[r][j] -= f * a[c][j];
        }
    }
    // The left half is now the identity and the right half the inverse.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            m[4 * i + j] = a[i][j + 4];
    return true;
}

void vyrMatrix::transpose()
{
    // Starting j above the diagonal swaps each pair once; a full loop would swap everything back.
    for (int i = 0; i < 4; ++i)
        for (int j = i + 1; j < 4; ++j)
            std::swap(m[4 * i + j], m[4 * j + i]);
}

double vyrMatrix::det4x4() const
{
    auto d3 = [this](int r0, int r1, int r2, int c0, int c1, int c2) {
        auto e = [this](int r, int c) { return m[4 * r + c]; };
        return e(r0, c0) * (e(r1, c1) * e(r2, c2) - e(r1, c2) * e(r2, c1))
             - e(r0, c1) * (e(r1, c0) * e(r2, c2) - e(r1, c2) * e(r2, c0))
             + e(r0, c2) * (e(r1, c0) * e(r2, c1) - e(r1, c1) * e(r2, c0));
    };
    // Expands along row 0 with alternating signs, each minor leaving out row 0 and one column. A
    // diagonal of 2, 3, 4, 1 gives 2 * 12 = 24.
    return m[0] * d3(1, 2, 3, 1, 2, 3) - m[1] * d3(1, 2, 3, 0, 2, 3)
         + m[2] * d3(1, 2, 3, 0, 1, 3) - m[3] * d3(1, 2, 3, 0, 1, 2);
}

vyrMatrix &vyrMatrix::normalize()
{
    for (int r = 0; r < 3; ++r) {
        const double l = std::sqrt(m[4 * r] * m[4 * r] + m[4 * r + 1] * m[4 * r + 1] + m[4 * r + 2] * m[4 * r + 2]);
        // Also false for a NaN length, so such a row is left alone just like a zero one.
        if (l > 0)
            for (int c = 0; c < 3; ++c)
                m[4 * r + c] /= l;
    }
    return *this;
}

vyrMatrix &vyrMatrix::scale4(double s)
{
    // Includes the last column and m[15], which scale(s) leaves alone.
    for (double &e : m)
        e *= s;
    return *this;
}

double vyrMatrix::largest_scale_factor() const
{
    double best = 0;
    for (int r = 0; r < 3; ++r) {
        const double l = std::sqrt(m[4 * r] * m[4 * r] + m[4 * r + 1] * m[4 * r + 1]
                                   + m[4 * r + 2] * m[4 * r + 2]);
        best = std::max(best, l);
    }
    return best;
}

vyrMatrix &vyrMatrix::scale(double s)
{
    return scale(s, s, s);
}

vyrMatrix &vyrMatrix::scale(double sx, double sy, double sz)
{
    // Post-multiplying by a diagonal matrix scales columns, and row 3 is included, so an existing
    // translation grows too: (1, 2, 3) followed by scale(2) becomes (2, 4, 6).
    for (int r = 0; r < 4; ++r) {
        m[4 * r] *= sx;
        m[4 * r + 1] *= sy;
        m[4 * r + 2] *= sz;
    }
    return *this;
}

vyrMatrix &vyrMatrix::scale_pos(double s)
{
    m[12] *= s;
    m[13] *= s;
    m[14] *= s;
    return *this;
}

// Appends one product per non-zero angle, x first. An angle of exactly 0 skips its product, so
// rotate(0, 0, 0) leaves every element unchanged.
vyrMatrix &vyrMatrix::rotate(double rx, double ry, double rz)
{
    // Row-vector forms: each is the transpose of the column-vector rotation.
    if (rx != 0) {
        const double c = std::cos(rx), s = std::sin(rx);
        const double e[16] = {1, 0, 0, 0, 0, c, s, 0, 0, -s, c, 0, 0, 0, 0, 1};
        *this *= vyrMatrix(e);
    }
    if (ry != 0) {
        const double c = std::cos(ry), s = std::sin(ry);
        const double e[16] = {c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, 0, 0, 0, 1};
        *this *= vyrMatrix(e);
    }
    if (rz != 0) {
        // A quarter turn gives c = 0 and s = 1 up to rounding, so row 0 sends the x axis to +y.
        const double c = std::cos(rz), s = std::sin(rz);
        const double e[16] = {c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        *this *= vyrMatrix(e);
    }
    return *this;
}

vyrMatrix &vyrMatrix::rotate_deg(double rx, double ry, double rz)
{
    return rotate(rx * kDegToRad, ry * kDegToRad, rz * kDegToRad);
}

vyrMatrix &vyrMatrix::rotate_left(double rx, double ry, double rz)
{
    // The rotation is built on its own so that it can stand on the left. Its last row is (0, 0, 0,
    // 1), so the translation row of the matrix comes through unchanged.
    vyrMatrix r;
    r.rotate(rx, ry, rz);
    *this = r * *this;
    return *this;
}

vyrMatrix &vyrMatrix::translate(const vyrVector &t)
{
    return translate(t.x, t.y, t.z);
}

vyrMatrix &vyrMatrix::translate(double tx, double ty, double tz)
{
    // M * T: each row gains its w-component times the translation.
    for (int r = 0; r < 4; ++r) {
        // With a last column of (0, 0, 0, 1) this is 0 for the basis rows and 1 for row 3, so only
        // elements 12 to 14 move.
        const double w = m[4 * r + 3];
        m[4 * r] += w * tx;
        m[4 * r + 1] += w * ty;
        m[4 * r + 2] += w * tz;
    }
    return *this;
}

vyrVector vyrMatrix::transform_pos(const vyrVector &p) const
{
    // The last column is not read and there is no division by w, so a projective matrix does not
    // get its perspective here.
    return {p.x * m[0] + p.y * m[4] + p.z * m[8] + m[12],
            p.x * m[1] + p.y * m[5] + p.z * m[9] + m[13],
            p.x * m[2] + p.y * m[6] + p.z * m[10] + m[14]};
}

vyrVectorf vyrMatrix::transform_pos(const vyrVectorf &p) const
{
    // Computed in double and rounded once at the end, as in the other float overloads.
    return vyrVectorf(transform_pos(vyrVector(p)));
}

vyrVector vyrMatrix::transform_dir(const vyrVector &d) const
{
    // Row 3 is left out, so a translation has no effect on a direction.
    return {d.x * m[0] + d.y * m[4] + d.z * m[8],
            d.x * m[1] + d.y * m[5] + d.z * m[9],
            d.x * m[2] + d.y * m[6] + d.z * m[10]};
}

vyrVectorf vyrMatrix::transform_dir(const vyrVectorf &d) const
{
    return vyrVectorf(transform_dir(vyrVector(d)));
}

vyrVector vyrMatrix::transform_normal(const vyrVector &n) const
{
    // n' = n * (A^-1)^T for the 3x3 part A; the adjugate serves, as the
    // determinant's scale does not matter for a direction.
    auto a = [this](int r, int c) { return m[4 * r + c]; };
    double cof[3][3];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            // Taking the next two indices cyclically builds the cofactor's sign in, so no separate
            // alternating factor is needed.
            const int r1 = (r + 1) % 3, r2 = (r + 2) % 3;
            const int c1 = (c + 1) % 3, c2 = (c + 2) % 3;
            cof[r][c] = a(r1, c1) * a(r2, c2) - a(r1, c2) * a(r2, c1);
        }
    const double det = a(0, 0) * cof[0][0] + a(0, 1) * cof[0][1] + a(0, 2) * cof[0][2];
    // A singular 3x3 part falls back to the unscaled cofactors instead of dividing by 0. Otherwise
    // the division keeps the determinant's sign, which matters for mirrored matrices. After
    // scale(2, 1, 1) the normal (1, 0, 0) becomes (0.5, 0, 0).
    const double s = (det != 0) ? 1.0 / det : 1.0;
    // (A^-1)^T = cof / det, so n' = n * cof / det.
    return {(n.x * cof[0][0] + n.y * cof[1][0] + n.z * cof[2][0]) * s,
            (n.x * cof[0][1] + n.y * cof[1][1] + n.z * cof[2][1]) * s,
            (n.x * cof[0][2] + n.y * cof[1][2] + n.z * cof[2][2]) * s};
}

vyrVectorf vyrMatrix::transform_normal(const vyrVectorf &n) const
{
    return vyrVectorf(transform_normal(vyrVector(n)));
}
