// Small value records of the facade's helpers: fixed tuples, quaternions,
// camera angles and tagged values.
#pragma once

#include <array>
#include <cstdint>

#include "vyrrender/math/vyrmath.h"

using vyrFloat2 = std::array<float, 2>;
using vyrFloat3 = std::array<float, 3>;
using vyrFloat4 = std::array<float, 4>;
using vyrDouble2 = std::array<double, 2>;
using vyrDouble4 = std::array<double, 4>;
using vyrInt4 = std::array<int32_t, 4>;
using vyrBytes4 = std::array<uint8_t, 4>;
// Four 32-bit lanes; a lane is set when its top bit is.
using vyrMask4 = std::array<uint32_t, 4>;

inline bool vyr_mask_lane(const vyrMask4 &m, int lane) { return (m[lane] & 0x80000000u) != 0; }

// Pixel rectangle: x0, y0 inclusive, x1, y1 exclusive.
struct vyrRect {
    int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// Scalar part first.
struct vyrQuaternion {
    double w = 1, x = 0, y = 0, z = 0;

    constexpr vyrQuaternion() = default;
    constexpr vyrQuaternion(double w_, double x_, double y_, double z_) : w(w_), x(x_), y(y_), z(z_) {}

    double dot(const vyrQuaternion &o) const { return w * o.w + x * o.x + y * o.y + z * o.z; }
    bool operator==(const vyrQuaternion &o) const { return w == o.w && x == o.x && y == o.y && z == o.z; }
};

// Orbit angles of a camera in radians, and its origin.
struct vyrCamera_angles {
    double alpha = 0, beta = 0, gamma = 0;
    vyrVector origin;
};

// Type codes of vyrVariant.
enum vyrVariantType : int32_t {
    VYR_VARIANT_NULL = 0,
    VYR_VARIANT_FLOAT = 1,
    VYR_VARIANT_INTEGER = 2,
    VYR_VARIANT_BOOLEAN = 3,
    VYR_VARIANT_COLOR = 4,
    VYR_VARIANT_STRING = 5,
    VYR_VARIANT_MATRIX = 6,
};

// A typed value; only the field of its type is meaningful.
struct vyrVariant {
    int32_t type = VYR_VARIANT_NULL;
    float real = 0;
    int32_t integer = 0;
    bool boolean = false;
    vyrColor color;
    const char *text = nullptr;
};
