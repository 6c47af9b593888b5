// A small fixed-size vector of lanes, 16-byte aligned for four floats: the
// pixel type of the image-processing back ends (RGBA as one vector).
#pragma once

#include <cstddef>

namespace vyr {

// Sixteen bytes or more get 16-byte alignment, less keeps that of T: four floats align to 16, two
// floats (8 bytes) to 4. There is no constructor, so a plain declaration leaves the lanes
// uninitialised, while empty braces zero them.
template <class T, int N>
struct alignas(N * sizeof(T) >= 16 ? 16 : alignof(T)) SimdType {
    T v[N];

    // The index is not checked and must lie in 0 to N - 1. This form gives a reference for
    // writing; the const one returns the lane by value.
    T &operator[](int i) { return v[i]; }
    T operator[](int i) const { return v[i]; }

    static SimdType splat(T x)
    {
        // Starts uninitialised, which is fine because the loop writes every lane.
        SimdType r;
        for (int i = 0; i < N; ++i)
            r.v[i] = x;
        return r;
    }

// One use defines four operators: vector with vector, vector with scalar, and the two assigning
// forms. The scalar stands on the right only, so v * 2 compiles and 2 * v does not. It is taken by
// value, which matters for v /= v[0]: with {2, 4, 6, 8} the divisor stays 2 after lane 0 has
// become 1, giving {1, 2, 3, 4}.
#define VYR_SIMD_OP(op)                                                                                          \
    SimdType operator op(const SimdType &o) const                                                               \
    {                                                                                                            \
        SimdType r;                                                                                              \
        for (int i = 0; i < N; ++i)                                                                              \
            r.v[i] = v[i] op o.v[i];                                                                             \
        return r;                                                                                                \
    }                                                                                                            \
    SimdType operator op(T s) const                                                                              \
    {                                                                                                            \
        SimdType r;                                                                                              \
        for (int i = 0; i < N; ++i)                                                                              \
            r.v[i] = v[i] op s;                                                                                  \
        return r;                                                                                                \
    }                                                                                                            \
    SimdType &operator op##=(const SimdType &o)                                                                 \
    {                                                                                                            \
        for (int i = 0; i < N; ++i)                                                                              \
            v[i] = v[i] op o.v[i];                                                                               \
        return *this;                                                                                            \
    }                                                                                                            \
    SimdType &operator op##=(T s)                                                                                \
    {                                                                                                            \
        for (int i = 0; i < N; ++i)                                                                              \
            v[i] = v[i] op s;                                                                                    \
        return *this;                                                                                            \
    }
    // All four work lane by lane, so * is no dot product. Division does not test for zero; a float
    // lane divided by zero becomes infinite or NaN.
    VYR_SIMD_OP(+)
    VYR_SIMD_OP(-)
    VYR_SIMD_OP(*)
    VYR_SIMD_OP(/)
#undef VYR_SIMD_OP
};

using float4 = SimdType<float, 4>;

} // namespace vyr
