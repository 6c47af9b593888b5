#include "vyrrender/pt/shading/pttexture.h"

#include <algorithm>
#include <cmath>

namespace vyr::pt {

namespace {

// The texel below a continuous coordinate and the weight of the next one;
// both texels wrap around the image, or stay on its edge.
struct Span {
    int lo = 0, hi = 0;
    float t = 0;
};

[[gnu::always_inline]] inline Span span(float coordinate, int size, bool wrap = true)
{
    const float x = coordinate * float(size) - 0.5f;
    Span s;
    if (!std::isfinite(x))
        return s;
    if (!wrap) {
        const float c = std::clamp(x, 0.f, float(size - 1));
        const float base = std::floor(c);
        s.lo = int(base);
        s.hi = std::min(s.lo + 1, size - 1);
        s.t = c - base;
        return s;
    }
    const float base = std::floor(x);
    s.t = x - base;
    // Coordinates in one repeat (the common case) need no division.
    if (base >= 0.f && base < float(size)) {
        s.lo = int(base);
    } else if (base == -1.f) {
        s.lo = size - 1;
    } else {
        const double wrapped = std::fmod(double(base), double(size));
        s.lo = int(wrapped < 0 ? wrapped + size : wrapped);
    }
    s.hi = s.lo + 1 == size ? 0 : s.lo + 1;
    return s;
}

[[gnu::always_inline]] inline vyrColor bilinear(const float *rgb, int width, int height, float u, float v, bool wrapU, bool wrapV)
{
    const Span sx = span(u, width, wrapU);
    const Span sy = span(1.f - v, height, wrapV);
    auto texel = [&](int x, int y) {
        const float *p = &rgb[(size_t(y) * size_t(width) + size_t(x)) * 3];
        return vyrColor(p[0], p[1], p[2]);
    };
    const vyrColor top = texel(sx.lo, sy.lo) * (1.f - sx.t) + texel(sx.hi, sy.lo) * sx.t;
    const vyrColor bottom = texel(sx.lo, sy.hi) * (1.f - sx.t) + texel(sx.hi, sy.hi) * sx.t;
    return top * (1.f - sy.t) + bottom * sy.t;
}

}  // namespace

void Texture::buildMips()
{
    mips.clear();
    if (!valid())
        return;
    int w = width, h = height;
    const float *src = rgb.data();
    while (w > 1 || h > 1) {
        Level next;
        next.width = std::max(1, w / 2);
        next.height = std::max(1, h / 2);
        next.rgb.resize(size_t(next.width) * size_t(next.height) * 3);
        // Box filter of the two by two texels above (one where a side is 1).
        for (int y = 0; y < next.height; ++y)
            for (int x = 0; x < next.width; ++x)
                for (int c = 0; c < 3; ++c) {
                    float sum = 0;
                    int n = 0;
                    for (int dy = 0; dy < 2; ++dy)
                        for (int dx = 0; dx < 2; ++dx) {
                            const int sx = std::min(w - 1, 2 * x + dx), sy = std::min(h - 1, 2 * y + dy);
                            sum += src[(size_t(sy) * size_t(w) + size_t(sx)) * 3 + c];
                            ++n;
                        }
                    next.rgb[(size_t(y) * size_t(next.width) + size_t(x)) * 3 + c] = sum / float(n);
                }
        mips.push_back(std::move(next));
        w = mips.back().width;
        h = mips.back().height;
        src = mips.back().rgb.data();
    }
}

vyrColor Texture::sample(float u, float v) const
{
    if (!valid() || !std::isfinite(u) || !std::isfinite(v))
        return vyrColor(0.f);
    return bilinear(rgb.data(), width, height, u, v, true, true);
}

vyrColor Texture::sample(float u, float v, float footprint, bool wrapU, bool wrapV) const
{
    if (!valid() || !std::isfinite(u) || !std::isfinite(v))
        return vyrColor(0.f);
    const float texels = footprint * float(std::max(width, height));
    if (!(texels > 1.f) || mips.empty())
        return bilinear(rgb.data(), width, height, u, v, wrapU, wrapV);
    // log2 of the texels from the float's exponent, the fraction by its
    // mantissa (a straight line between powers of two).
    int exponent = 0;
    const float mantissa = std::frexp(texels, &exponent);
    const float lod = std::min(float(exponent - 1) + (2.f * mantissa - 1.f), float(mips.size()));
    // The nearest level, bilinear: a second level's fetches would cost as
    // much again for a blend the eye barely sees.
    const int k = int(lod + 0.5f);
    if (k == 0)
        return bilinear(rgb.data(), width, height, u, v, wrapU, wrapV);
    const Level &m = mips[size_t(std::min(k, int(mips.size()))) - 1];
    return bilinear(m.rgb.data(), m.width, m.height, u, v, wrapU, wrapV);
}

}  // namespace vyr::pt
