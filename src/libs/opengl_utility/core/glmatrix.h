// Float 4x4 matrices of the GL layer: 16 floats column-major, element
// (row r, column c) at 4c + r; every operation multiplies on the right.
#pragma once

#include <array>

namespace opengl {

struct float3 { float x = 0, y = 0, z = 0; };
struct double3 { double x = 0, y = 0, z = 0; };

using Matrix = std::array<float, 16>;

Matrix identityMatrix();
Matrix scaleMatrix(const float *m, const float3 &s);
Matrix translateMatrix(const float *m, const float3 &t);
Matrix multiplyMatrix(const float *a, const float *b);
Matrix rotateMatrix(const float *m, float angle, const float3 &axis);
// False (out untouched) for a singular matrix.
bool invertMatrix(const float *m, float *out);
std::array<float, 4> transformVector(const float *m, const float *v);
Matrix toFloatMatrix(const double *d);
// Transpose of the inverse of the upper-left 3x3; identity when singular.
std::array<float, 9> normalMatrix(const float *m);

inline float3 toFloat3(const double3 &d)
{
    return {float(d.x), float(d.y), float(d.z)};
}

} // namespace opengl
