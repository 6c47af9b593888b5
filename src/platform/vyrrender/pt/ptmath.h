// Small float vector math for the path tracer's inner loops. The public
// input uses the render library's value types; everything inside renders
// in single precision with these.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "vyrrender/math/vyrmath.h"

namespace vyr::pt {

constexpr float kPi = 3.14159265358979323846f;
constexpr float kInvPi = 0.31830988618379067154f;
constexpr float kInfinity = 3.402823466e+38f;
// What the processor fetches from memory at a time.
constexpr size_t kCacheLine = 64;

// Asks for the line holding p to be written soon: it comes in owned, so the
// stores that follow need no second trip for it. __builtin_prefetch's write
// hint is a plain prefetch without -mprfchw; processors without PREFETCHW
// take it as a no-op.
inline void prefetchForWrite(const void *p)
{
    asm volatile("prefetchw %0" : : "m"(*static_cast<const char *>(p)));
}

struct Vec3 {
    float x = 0, y = 0, z = 0;

    constexpr Vec3() = default;
    constexpr Vec3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}
    explicit constexpr Vec3(float v) : x(v), y(v), z(v) {}
    explicit Vec3(const vyrVectorf &v) : x(v.x), y(v.y), z(v.z) {}
    explicit Vec3(const vyrVector &v) : x(float(v.x)), y(float(v.y)), z(float(v.z)) {}
    explicit Vec3(const vyrColor &c) : x(c.r), y(c.g), z(c.b) {}

    float operator[](int i) const { return vyr_component(i, x, y, z); }
    float &operator[](int i) { return vyr_component(i, x, y, z); }

    Vec3 operator+(const Vec3 &o) const { return {x + o.x, y + o.y, z + o.z}; }
    Vec3 operator-(const Vec3 &o) const { return {x - o.x, y - o.y, z - o.z}; }
    Vec3 operator*(const Vec3 &o) const { return {x * o.x, y * o.y, z * o.z}; }
    Vec3 operator/(const Vec3 &o) const { return {x / o.x, y / o.y, z / o.z}; }
    Vec3 operator*(float s) const { return {x * s, y * s, z * s}; }
    Vec3 operator/(float s) const { return *this * (1.f / s); }
    Vec3 operator-() const { return {-x, -y, -z}; }
    Vec3 &operator+=(const Vec3 &o) { x += o.x; y += o.y; z += o.z; return *this; }
    Vec3 &operator*=(const Vec3 &o) { x *= o.x; y *= o.y; z *= o.z; return *this; }
    Vec3 &operator*=(float s) { x *= s; y *= s; z *= s; return *this; }
};

inline Vec3 operator*(float s, const Vec3 &v) { return v * s; }
inline float dot(const Vec3 &a, const Vec3 &b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vec3 cross(const Vec3 &a, const Vec3 &b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline float length(const Vec3 &v) { return std::sqrt(dot(v, v)); }
inline Vec3 normalize(const Vec3 &v)
{
    const float l = length(v);
    return l > 0 ? v * (1.f / l) : v;
}
inline float maxComponent(const Vec3 &v) { return std::max(v.x, std::max(v.y, v.z)); }
inline Vec3 vmin(const Vec3 &a, const Vec3 &b)
{
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z)};
}
inline Vec3 vmax(const Vec3 &a, const Vec3 &b)
{
    return {std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z)};
}
inline bool isBlack(const Vec3 &v) { return v.x <= 0 && v.y <= 0 && v.z <= 0; }
inline bool isFinite(const Vec3 &v)
{
    // x - x is NaN for an infinity or NaN, zero otherwise: one test for all
    // three, no branch each.
    const float s = (v.x - v.x) + (v.y - v.y) + (v.z - v.z);
    return s == s;
}
// atan(t) for |t| <= tan(pi / 8) by its series to the 15th power (error
// below 2e-8).
inline float atanSmall(float t)
{
    const float t2 = t * t;
    return t * (1.f + t2 * (-1.f / 3.f + t2 * (1.f / 5.f + t2 * (-1.f / 7.f + t2 * (1.f / 9.f + t2 * (-1.f / 11.f +
                t2 * (1.f / 13.f + t2 * (-1.f / 15.f))))))));
}

// std::atan2 to within a few units in the last place, for a fraction of
// the library's cost (environment lookups make one per ray that escapes).
inline float atan2Fast(float y, float x)
{
    const float ax = std::fabs(x), ay = std::fabs(y);
    const bool steep = ay > ax;
    const float num = steep ? ax : ay, den = steep ? ay : ax;
    if (!(den > 0.f) || !(den < kInfinity))
        return std::atan2(y, x);  // zeros, infinities, NaN
    const float t = num / den;  // [0, 1]
    constexpr float kTanPi8 = 0.41421356f;
    float a = t > kTanPi8 ? kPi / 4.f + atanSmall((t - 1.f) / (t + 1.f)) : atanSmall(t);
    if (steep)
        a = kPi / 2.f - a;
    if (x < 0.f || (x == 0.f && std::signbit(x)))
        a = kPi - a;
    return std::copysign(a, y);
}

// Rec. 709 luminance.
inline float luminance(const Vec3 &c) { return 0.2126f * c.x + 0.7152f * c.y + 0.0722f * c.z; }

// Orthonormal basis around a unit normal (Duff et al. 2017).
struct Onb {
    Vec3 t, b, n;

    Onb() : t(1, 0, 0), b(0, 1, 0), n(0, 0, 1) {}
    explicit Onb(const Vec3 &normal) : n(normal)
    {
        const float sign = std::copysign(1.f, n.z);
        const float a = -1.f / (sign + n.z);
        const float c = n.x * n.y * a;
        t = {1.f + sign * n.x * n.x * a, sign * c, -sign * n.x};
        b = {c, sign + n.y * n.y * a, -n.y};
    }
    Vec3 toLocal(const Vec3 &v) const { return {dot(v, t), dot(v, b), dot(v, n)}; }
    Vec3 toWorld(const Vec3 &v) const { return t * v.x + b * v.y + n * v.z; }
};

struct Ray {
    Vec3 origin;
    Vec3 direction;  // unit length
    float tnear = 0;
    float tfar = kInfinity;
};

struct Bounds {
    Vec3 lo{kInfinity};
    Vec3 hi{-kInfinity};

    bool empty() const { return lo.x > hi.x; }
    void extend(const Vec3 &p) { lo = vmin(lo, p); hi = vmax(hi, p); }
    void extend(const Bounds &o) { lo = vmin(lo, o.lo); hi = vmax(hi, o.hi); }
    Vec3 centre() const { return (lo + hi) * 0.5f; }
    float radius() const { return empty() ? 0.f : 0.5f * length(hi - lo); }
};

}  // namespace vyr::pt
