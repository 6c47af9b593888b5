/*
 * Column-major 4x4 float arithmetic on raw pointers to 16 floats, with results returned by value
 * and no shared state. Scaling, translation and rotation multiply on the right, so the newest
 * operation acts on a point before those already in m. Scaling and translation write that product
 * out by hand, while rotation builds its own matrix and goes through the general multiply. The two
 * inverting functions treat a zero or non-finite determinant differently: one reports false, the
 * other falls back to the identity.
 */
#include "libs/opengl_utility/core/glmatrix.h"

#include <cmath>

namespace opengl {

Matrix identityMatrix()
{
    Matrix m{};
    m[0] = m[5] = m[10] = m[15] = 1.f;
    return m;
}

Matrix scaleMatrix(const float *m, const float3 &s)
{
    Matrix r;
    const float f[4] = {s.x, s.y, s.z, 1.f};
    // A diagonal matrix on the right multiplies column c by f[c]. The fourth factor is 1, so the
    // translation column stays as it was.
    for (int c = 0; c < 4; ++c)
        for (int row = 0; row < 4; ++row)
            r[4 * c + row] = m[4 * c + row] * f[c];
    return r;
}

Matrix translateMatrix(const float *m, const float3 &t)
{
    Matrix r;
    // Translating on the right leaves the first three columns unchanged; only the last one has to
    // be computed.
    for (int i = 0; i < 12; ++i)
        r[i] = m[i];
    // The new last column is m times (t, 1). With m the identity and t = (2, 3, 4) it becomes 2,
    // 3, 4, 1. Row 3 is included, so projective matrices are handled too.
    for (int row = 0; row < 4; ++row)
        r[12 + row] = m[row] * t.x + m[4 + row] * t.y + m[8 + row] * t.z + m[12 + row];
    return r;
}

Matrix multiplyMatrix(const float *a, const float *b)
{
    Matrix r;
    for (int c = 0; c < 4; ++c)
        for (int row = 0; row < 4; ++row) {
            float s = 0.f;
            // Row `row` of a times column c of b. The sum goes into a separate result, so a and b
            // may point at the same matrix.
            for (int k = 0; k < 4; ++k)
                s += a[4 * k + row] * b[4 * c + k];
            r[4 * c + row] = s;
        }
    return r;
}

Matrix rotateMatrix(const float *m, float angle, const float3 &axis)
{
    // The angle is in radians, as std::cos and std::sin take it.
    const float c = std::cos(angle), s = std::sin(angle), t = 1.f - c;
    const float len = std::sqrt(axis.x * axis.x + axis.y * axis.y + axis.z * axis.z);
    // A zero axis gives no direction, and dividing by its length would fill the matrix with NaNs,
    // so m is returned unrotated.
    if (len == 0.f) {
        Matrix same;
        for (int i = 0; i < 16; ++i)
            same[i] = m[i];
        return same;
    }
    const float x = axis.x / len, y = axis.y / len, z = axis.z / len;
    Matrix rot = identityMatrix();
    // Each inner row here is a column of the rotation. A quarter turn about z has c = 0, s = 1, t
    // = 1, so the first column is (0, 1, 0): x turns towards y.
    const float cols[3][3] = {{x * x * t + c, x * y * t + z * s, x * z * t - y * s},
                              {x * y * t - z * s, y * y * t + c, y * z * t + x * s},
                              {x * z * t + y * s, y * z * t - x * s, z * z * t + c}};
    for (int col = 0; col < 3; ++col)
        for (int row = 0; row < 3; ++row)
            rot[4 * col + row] = cols[col][row];
    return multiplyMatrix(m, rot.data());
}

bool invertMatrix(const float *m, float *out)
{
    // Collects the transposed cofactors; they stay undivided until the determinant is known.
    double inv[16];
    inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] + m[9] * m[7] * m[14] + m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
    inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] - m[8] * m[7] * m[14] - m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
    inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] + m[8] * m[7] * m[13] + m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
    inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] - m[8] * m[6] * m[13] - m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
    inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] - m[9] * m[3] * m[14] - m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
    inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] + m[8] * m[3] * m[14] + m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
    inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] - m[8] * m[3] * m[13] - m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
    inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] + m[8] * m[2] * m[13] + m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
    inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] + m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
    inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] - m[4] * m[3] * m[14] - m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
    inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] + m[4] * m[3] * m[13] + m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
    inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] - m[4] * m[2] * m[13] - m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
    inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] - m[5] * m[3] * m[10] - m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
    inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] + m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
    inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] - m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
    inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] + m[8] * m[1] * m[6] - m[8] * m[2] * m[5];
    // Column 0 of m times row 0 of the cofactor matrix (elements 0, 4, 8, 12) gives the
    // determinant without further products.
    const double det = m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
    if (det == 0.0 || !std::isfinite(det))
        return false;
    // By now m has been read completely, so out may be the same array as m.
    for (int i = 0; i < 16; ++i)
        out[i] = float(inv[i] / det);
    return true;
}

std::array<float, 4> transformVector(const float *m, const float *v)
{
    std::array<float, 4> r;
    // The fourth component is returned as computed, without a perspective division. A v[3] of 1
    // applies the translation, 0 leaves it out.
    for (int row = 0; row < 4; ++row)
        r[row] = m[row] * v[0] + m[4 + row] * v[1] + m[8 + row] * v[2] + m[12 + row] * v[3];
    return r;
}

Matrix toFloatMatrix(const double *d)
{
    Matrix r;
    for (int i = 0; i < 16; ++i)
        r[i] = float(d[i]);
    return r;
}

std::array<float, 9> normalMatrix(const float *m)
{
    // a(r, c) of the upper-left 3x3.
    auto a = [m](int r, int c) { return m[4 * c + r]; };
    const float det = a(0, 0) * (a(1, 1) * a(2, 2) - a(1, 2) * a(2, 1))
                      - a(0, 1) * (a(1, 0) * a(2, 2) - a(1, 2) * a(2, 0))
                      + a(0, 2) * (a(1, 0) * a(2, 1) - a(1, 1) * a(2, 0));
    std::array<float, 9> n{1, 0, 0, 0, 1, 0, 0, 0, 1};
    if (det == 0.f || !std::isfinite(det))
        return n;
    // Inverse-transpose element (r, c) is cofactor(r, c) / det; stored column-major.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            // The cyclic indices give the cofactor its sign. For (0, 1) they yield a(1,2)a(2,0) -
            // a(1,0)a(2,2), already the negated minor.
            const int r1 = (r + 1) % 3, r2 = (r + 2) % 3, c1 = (c + 1) % 3, c2 = (c + 2) % 3;
            const float cof = a(r1, c1) * a(r2, c2) - a(r1, c2) * a(r2, c1);
            // For a scale of (2, 1, 1) the determinant is 2 and the diagonal cofactors are 1, 2,
            // 2, giving 0.5, 1, 1.
            n[3 * c + r] = cof / det;
        }
    return n;
}

} // namespace opengl
