// Value types of the render library: vectors, colours and the 4x4 matrix.
//
// vyrMatrix stores 16 doubles row by row (element 4r + c is row r, column c).
// Points are row vectors: p' = p * M, so rows 0..2 hold the images of the
// basis vectors and elements 12..14 the translation. Every "append" operation
// (scale, rotate, translate) post-multiplies: the new transform applies after
// what the matrix already does.
#pragma once

#include <cmath>
#include <cstdint>

struct vyrVectorf;

// Component i of a three-member value, by member: indexing past the first
// member's address is undefined, and clang builds read stale values through
// it. Every vector and colour type indexes through this.
template <typename T> constexpr T &vyr_component(int i, T &a, T &b, T &c) { return i == 0 ? a : i == 1 ? b : c; }

struct vyrVector {
    double x = 0, y = 0, z = 0;

    constexpr vyrVector() = default;
    constexpr vyrVector(double x_, double y_, double z_) : x(x_), y(y_), z(z_) {}
    explicit vyrVector(const vyrVectorf &v);

    double &operator[](int i) { return vyr_component(i, x, y, z); }
    double operator[](int i) const { return vyr_component(i, x, y, z); }

    vyrVector operator+(const vyrVector &o) const { return {x + o.x, y + o.y, z + o.z}; }
    vyrVector operator-(const vyrVector &o) const { return {x - o.x, y - o.y, z - o.z}; }
    vyrVector operator-() const { return {-x, -y, -z}; }
    vyrVector operator*(double s) const { return {x * s, y * s, z * s}; }
    vyrVector operator/(double s) const { return {x / s, y / s, z / s}; }
    vyrVector &operator+=(const vyrVector &o) { x += o.x; y += o.y; z += o.z; return *this; }
    vyrVector &operator-=(const vyrVector &o) { x -= o.x; y -= o.y; z -= o.z; return *this; }
    vyrVector &operator*=(double s) { x *= s; y *= s; z *= s; return *this; }
    bool operator==(const vyrVector &o) const { return x == o.x && y == o.y && z == o.z; }
    bool operator!=(const vyrVector &o) const { return !(*this == o); }

    double dot(const vyrVector &o) const { return x * o.x + y * o.y + z * o.z; }
    vyrVector cross(const vyrVector &o) const
    {
        return {y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x};
    }
    double length() const { return std::sqrt(dot(*this)); }
    // Leaves a zero vector as it is.
    vyrVector &normalize()
    {
        const double l = length();
        if (l > 0) { x /= l; y /= l; z /= l; }
        return *this;
    }
};

struct vyrVectorf {
    float x = 0, y = 0, z = 0;

    constexpr vyrVectorf() = default;
    constexpr vyrVectorf(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}
    explicit vyrVectorf(const vyrVector &v)
        : x(float(v.x)), y(float(v.y)), z(float(v.z)) {}

    float &operator[](int i) { return vyr_component(i, x, y, z); }
    float operator[](int i) const { return vyr_component(i, x, y, z); }

    vyrVectorf operator+(const vyrVectorf &o) const { return {x + o.x, y + o.y, z + o.z}; }
    vyrVectorf operator-(const vyrVectorf &o) const { return {x - o.x, y - o.y, z - o.z}; }
    vyrVectorf operator-() const { return {-x, -y, -z}; }
    vyrVectorf operator*(float s) const { return {x * s, y * s, z * s}; }
    bool operator==(const vyrVectorf &o) const { return x == o.x && y == o.y && z == o.z; }
    bool operator!=(const vyrVectorf &o) const { return !(*this == o); }

    float dot(const vyrVectorf &o) const { return x * o.x + y * o.y + z * o.z; }
    vyrVectorf cross(const vyrVectorf &o) const
    {
        return {y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x};
    }
    float length() const { return std::sqrt(dot(*this)); }
    vyrVectorf &normalize()
    {
        const float l = length();
        if (l > 0) { x /= l; y /= l; z /= l; }
        return *this;
    }
};

inline vyrVector::vyrVector(const vyrVectorf &v) : x(v.x), y(v.y), z(v.z) {}

struct vyrColor {
    float r = 0, g = 0, b = 0;

    constexpr vyrColor() = default;
    constexpr vyrColor(float r_, float g_, float b_) : r(r_), g(g_), b(b_) {}
    explicit constexpr vyrColor(float v) : r(v), g(v), b(v) {}

    float &operator[](int i) { return vyr_component(i, r, g, b); }
    float operator[](int i) const { return vyr_component(i, r, g, b); }

    vyrColor operator+(const vyrColor &o) const { return {r + o.r, g + o.g, b + o.b}; }
    vyrColor operator*(const vyrColor &o) const { return {r * o.r, g * o.g, b * o.b}; }
    vyrColor operator*(float s) const { return {r * s, g * s, b * s}; }
    vyrColor &operator+=(const vyrColor &o) { r += o.r; g += o.g; b += o.b; return *this; }
    vyrColor &operator*=(const vyrColor &o) { r *= o.r; g *= o.g; b *= o.b; return *this; }
    vyrColor &operator*=(float s) { r *= s; g *= s; b *= s; return *this; }
    bool operator==(const vyrColor &o) const { return r == o.r && g == o.g && b == o.b; }
    bool operator!=(const vyrColor &o) const { return !(*this == o); }
};

struct vyrColor_rgba {
    float r = 0, g = 0, b = 0, a = 0;

    constexpr vyrColor_rgba() = default;
    constexpr vyrColor_rgba(float r_, float g_, float b_, float a_) : r(r_), g(g_), b(b_), a(a_) {}

    bool operator==(const vyrColor_rgba &o) const
    {
        return r == o.r && g == o.g && b == o.b && a == o.a;
    }
    bool operator!=(const vyrColor_rgba &o) const { return !(*this == o); }
};

class vyrMatrix {
public:
    double m[16];

    // Identity.
    vyrMatrix() { make_identity(); }
    // d on the diagonal, 0 elsewhere: vyrMatrix(1.0) is the identity.
    explicit vyrMatrix(double d);
    // Sixteen elements in storage order (row by row).
    vyrMatrix(const double (&e)[16]);

    double &operator[](int i) { return m[i]; }
    double operator[](int i) const { return m[i]; }
    double &at(int row, int col) { return m[4 * row + col]; }
    double at(int row, int col) const { return m[4 * row + col]; }

    void make_identity();
    bool is_identity() const;

    vyrMatrix operator*(const vyrMatrix &o) const;
    vyrMatrix &operator*=(const vyrMatrix &o);
    vyrMatrix &operator+=(const vyrMatrix &o);
    vyrMatrix &operator-=(const vyrMatrix &o);
    bool operator==(const vyrMatrix &o) const;
    bool operator!=(const vyrMatrix &o) const { return !(*this == o); }

    // A pure translation: the 3x3 part is the identity and the last column
    // (0, 0, 0, 1); the identity counts.
    bool is_translation() const;
    // Anything but a rotation and a translation: the basis rows are not
    // orthonormal (within 1e-9), they mirror, or the last column is not
    // (0, 0, 0, 1).
    bool is_deforming() const;

    // In place; false (matrix unchanged) when the matrix is singular.
    bool invert();
    void transpose();
    double det4x4() const;
    // Each basis row scaled to unit length (a zero row stays); the
    // translation and the last column are kept.
    vyrMatrix &normalize();
    // Every element times s.
    vyrMatrix &scale4(double s);
    // Largest length of the three basis rows; 0 for a matrix without scale.
    double largest_scale_factor() const;

    // Appended transforms (post-multiplied).
    vyrMatrix &scale(double s);
    vyrMatrix &scale(double sx, double sy, double sz);
    // Scales the translation only.
    vyrMatrix &scale_pos(double s);
    // Rotations about x, then y, then z, in radians (right-handed).
    vyrMatrix &rotate(double rx, double ry, double rz);
    vyrMatrix &rotate_deg(double rx, double ry, double rz);
    // The same rotation prepended: it applies before what the matrix does.
    vyrMatrix &rotate_left(double rx, double ry, double rz);
    // Appended right-handed rotation about an axis through the origin; a
    // zero axis leaves the matrix as it is.
    vyrMatrix &rotate_around_axis_deg(double degrees, const vyrVector &axis);
    vyrMatrix &translate(const vyrVector &t);
    vyrMatrix &translate(double tx, double ty, double tz);

    // The scale, rotation (radians about x, then y, then z) and translation
    // that set_transformation builds again; false (outputs untouched) when a
    // scale component is 0 or an element is not finite.
    bool get_transformation(vyrVector &scale, vyrVector &rotation, vyrVector &translation) const;
    // The identity scaled, then rotated, then translated.
    void set_transformation(const vyrVector &scale, const vyrVector &rotation, const vyrVector &translation);

    vyrVector get_transformed_origin() const { return {m[12], m[13], m[14]}; }
    vyrVector transform_pos(const vyrVector &p) const;
    vyrVectorf transform_pos(const vyrVectorf &p) const;
    vyrVector transform_dir(const vyrVector &d) const;
    vyrVectorf transform_dir(const vyrVectorf &d) const;
    // Through the inverse transpose of the 3x3 part; not renormalised.
    vyrVector transform_normal(const vyrVector &n) const;
    vyrVectorf transform_normal(const vyrVectorf &n) const;
};
