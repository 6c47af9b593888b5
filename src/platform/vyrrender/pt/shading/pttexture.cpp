/*
 * Builds a texture's chain of halved images and looks up colour and coverage at texture
 * coordinates. The colour look-ups check the texture and coordinates first, then leave the
 * filtering to the texel helpers, while coverage is filtered here, one float a texel. No look-up
 * makes or refreshes a level, so buildMips() has to run again after rgb or alpha changes.
 */
#include "vyrrender/pt/shading/pttexture.h"

#include "vyrrender/pt/shading/pttexel.h"

#include <algorithm>
#include <cmath>

#include <xmmintrin.h>

namespace vyr::pt {

namespace {

vyrColor colour(__m128 c)
{
    // _mm_store_ps needs a 16-byte aligned target; the fourth lane is dropped.
    alignas(16) float f[4];
    _mm_store_ps(f, c);
    return vyrColor(f[0], f[1], f[2]);
}

// Box filter of the two by two texels above (one where a side is 1), of
// `channels` floats a texel.
std::vector<float> halve(const float *src, int w, int h, int nw, int nh, int channels)
{
    std::vector<float> out(size_t(nw) * size_t(nh) * size_t(channels));
    for (int y = 0; y < nh; ++y)
        for (int x = 0; x < nw; ++x)
            for (int c = 0; c < channels; ++c) {
                float sum = 0;
                int n = 0;
                for (int dy = 0; dy < 2; ++dy)
                    for (int dx = 0; dx < 2; ++dx) {
                        // The clamp matters for a side of 1: both steps read texel 0, and dividing
                        // by n keeps its value. A side of 5 gives 2 texels, from columns 0..1 and
                        // 2..3.
                        const int sx = std::min(w - 1, 2 * x + dx), sy = std::min(h - 1, 2 * y + dy);
                        sum += src[(size_t(sy) * size_t(w) + size_t(sx)) * size_t(channels) + size_t(c)];
                        ++n;
                    }
                out[(size_t(y) * size_t(nw) + size_t(x)) * size_t(channels) + size_t(c)] = sum / float(n);
            }
    return out;
}

}  // namespace

void Texture::buildMips()
{
    mips.clear();
    if (!valid())
        return;
    const bool coverage = hasAlpha();
    int w = width, h = height;
    const float *src = rgb.data(), *srcAlpha = coverage ? alpha.data() : nullptr;
    // The full image is not stored as a level: 5 x 3 gives 2 x 1, then 1 x 1, and a 1 x 1 image
    // gives none.
    while (w > 1 || h > 1) {
        Level next;
        next.width = std::max(1, w / 2);
        next.height = std::max(1, h / 2);
        next.rgb = halve(src, w, h, next.width, next.height, 3);
        if (coverage)
            next.alpha = halve(srcAlpha, w, h, next.width, next.height, 1);
        mips.push_back(std::move(next));
        // Read from the stored level, as `next` has been moved from.
        w = mips.back().width;
        h = mips.back().height;
        src = mips.back().rgb.data();
        srcAlpha = coverage ? mips.back().alpha.data() : nullptr;
    }
}

vyrColor Texture::sample(float u, float v) const
{
    if (!texel::readable(*this, u, v))
        return vyrColor(0.f);
    return colour(texel::bilinear(texel::patch({rgb.data(), width, height}, u, v, true, true)));
}

vyrColor Texture::sample(float u, float v, float footprint, bool wrapU, bool wrapV) const
{
    if (!texel::readable(*this, u, v))
        return vyrColor(0.f);
    return colour(texel::sample(*this, u, v, footprint, wrapU, wrapV));
}

vyrColor Texture::sample(float u, float v, float footprint, bool wrapU, bool wrapV, vyrColor &slopeU,
                         vyrColor &slopeV) const
{
    // Set before the check, so that a rejected look-up leaves slopes of zero too.
    slopeU = slopeV = vyrColor(0.f);
    if (!texel::readable(*this, u, v))
        return vyrColor(0.f);
    __m128 su, sv;
    const __m128 c = texel::sample(*this, u, v, footprint, wrapU, wrapV, su, sv);
    slopeU = colour(su);
    slopeV = colour(sv);
    return colour(c);
}

float Texture::sampleAlpha(float u, float v, float footprint, bool wrapU, bool wrapV) const
{
    // Tested before the coordinates: without alpha even non-finite ones give 1, with alpha they
    // give 0.
    if (!hasAlpha() || !valid())
        return 1.f;
    if (!std::isfinite(u) || !std::isfinite(v))
        return 0.f;
    const int k = texel::levelIndex(*this, footprint);
    const float *a = alpha.data();
    int w = width, h = height;
    // Level 0 is the full image, so level k is mips[k - 1]. One without matching alpha leaves the
    // full image's coverage in use.
    if (k > 0 && mips[size_t(k) - 1].alpha.size() == size_t(mips[size_t(k) - 1].width) * mips[size_t(k) - 1].height) {
        a = mips[size_t(k) - 1].alpha.data();
        w = mips[size_t(k) - 1].width;
        h = mips[size_t(k) - 1].height;
    }
    // Rows run from the top but v from the bottom, hence 1 - v.
    const texel::Span x = texel::span(u, w, wrapU), y = texel::span(1.f - v, h, wrapV);
    auto at = [&](int i, int j) { return a[size_t(j) * size_t(w) + size_t(i)]; };
    const float top = at(x.lo, y.lo) + (at(x.hi, y.lo) - at(x.lo, y.lo)) * x.t;
    const float bottom = at(x.lo, y.hi) + (at(x.hi, y.hi) - at(x.lo, y.hi)) * x.t;
    // With top 0.2, bottom 0.6 and y.t 0.25 this gives 0.3.
    return top + (bottom - top) * y.t;
}

}  // namespace vyr::pt
