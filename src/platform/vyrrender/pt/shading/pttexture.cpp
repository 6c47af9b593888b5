#include "vyrrender/pt/shading/pttexture.h"

#include <cmath>

namespace vyr::pt {

namespace {

// The texel below a continuous coordinate and the weight of the next one;
// both texels wrap around the image.
struct Span {
    int lo = 0, hi = 0;
    float t = 0;
};

Span span(float coordinate, int size)
{
    const float x = coordinate * float(size) - 0.5f;
    Span s;
    if (!std::isfinite(x))
        return s;
    const float base = std::floor(x);
    s.t = x - base;
    const double wrapped = std::fmod(double(base), double(size));
    s.lo = int(wrapped < 0 ? wrapped + size : wrapped);
    s.hi = s.lo + 1 == size ? 0 : s.lo + 1;
    return s;
}

}  // namespace

vyrColor Texture::sample(float u, float v) const
{
    if (!valid() || !std::isfinite(u) || !std::isfinite(v))
        return vyrColor(0.f);
    const Span sx = span(u, width);
    const Span sy = span(1.f - v, height);
    auto texel = [&](int x, int y) {
        const float *p = &rgb[(size_t(y) * size_t(width) + size_t(x)) * 3];
        return vyrColor(p[0], p[1], p[2]);
    };
    const vyrColor top = texel(sx.lo, sy.lo) * (1.f - sx.t) + texel(sx.hi, sy.lo) * sx.t;
    const vyrColor bottom = texel(sx.lo, sy.hi) * (1.f - sx.t) + texel(sx.hi, sy.hi) * sx.t;
    return top * (1.f - sy.t) + bottom * sy.t;
}

}  // namespace vyr::pt
