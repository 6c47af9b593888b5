// Four 32-bit float lanes and the bit-pattern approximations of log2 and
// 2^x that the preview's byte conversion runs on.
#pragma once

#include <cstdint>
#include <cstring>

struct vyrRT_lanes4 {
    float v[4] = {0.f, 0.f, 0.f, 0.f};

    static vyrRT_lanes4 all(float x) { return {{x, x, x, x}}; }

    vyrRT_lanes4 operator*(const vyrRT_lanes4 &o) const { return zip(o, [](float a, float b) { return a * b; }); }
    vyrRT_lanes4 operator+(const vyrRT_lanes4 &o) const { return zip(o, [](float a, float b) { return a + b; }); }
    vyrRT_lanes4 operator*(float s) const { return *this * all(s); }
    vyrRT_lanes4 &operator*=(float s) { return *this = *this * s; }

    // The float's bit pattern read as an integer is about 2^23 (log2 x + 127).
    vyrRT_lanes4 log2_approx() const
    {
        return map([](float x) {
            int32_t bits;
            std::memcpy(&bits, &x, sizeof bits);
            return float(bits) * (1.f / 8388608.f) - kBias;
        });
    }
    // Inputs below -126 are taken as -126 (no denormal patterns).
    vyrRT_lanes4 exp2_approx() const
    {
        return map([](float l) {
            if (l < -126.f)
                l = -126.f;
            const int32_t bits = int32_t((l + kBias) * 8388608.f);
            float p;
            std::memcpy(&p, &bits, sizeof p);
            return p;
        });
    }
    vyrRT_lanes4 pow_approx(float exponent) const { return (log2_approx() * exponent).exp2_approx(); }

    static constexpr float kBias = 126.94269504f;

private:
    template <typename F>
    vyrRT_lanes4 map(F f) const
    {
        return {{f(v[0]), f(v[1]), f(v[2]), f(v[3])}};
    }
    template <typename F>
    vyrRT_lanes4 zip(const vyrRT_lanes4 &o, F f) const
    {
        return {{f(v[0], o.v[0]), f(v[1], o.v[1]), f(v[2], o.v[2]), f(v[3], o.v[3])}};
    }
};
