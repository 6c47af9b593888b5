/*
 * Spreads bright light and shifts colour channels over whole images, with a blur made of one
 * horizontal and one vertical pass. Bloom weighs pixels by luminance when a threshold is on, blurs
 * the result twice with different falloffs and mixes both blurs over its input. The blur takes an
 * eight-lane path or a scalar one, and both leave out taps beyond the image and divide by the
 * weights that remain. Chromatic aberration samples its input at displaced positions and writes to
 * a fresh image. A failed input or allocation comes back as a null image.
 */
#include "kscene/fuse/cpubloom.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include <tbb/blocked_range2d.h>

#include "kscene/fuse/cpublur8.h"
#include "kscene/fuse/cpuparallel.h"
#include "kscene/fuse/fusepixel.h"
#include "vyrrender/core/vyrrender.h"

namespace vyr::fuse {

// The first weight is exp(0) = 1, and the passes below rely on it: they take the centre pixel
// unweighted and start their norms at 1. A radius of 2.5 gives taps 0, 1 and 2.
std::vector<float> blurWeights(float radius, float falloff)
{
    std::vector<float> w;
    // Written as a negation so that a NaN radius gives no taps either.
    if (!(radius > 0.0f))
        return w;
    const int n = int(std::ceil(radius));
    w.reserve(size_t(n));
    for (int i = 0; i < n; ++i) {
        // Weights fall as i grows, so the first negligible one can end the list.
        const float weight = pixel::blurWeight(i, falloff, radius);
        // Taps this small change no float of the result; dropping them
        // keeps the narrow blur from walking the wide blur's span.
        if (i > 0 && weight < 1e-12f)
            break;
        w.push_back(weight);
    }
    return w;
}

namespace {

float interiorScale(const float *w, int n)
{
    float norm = 1.0f;
    for (int t = 1; t < n; ++t)
        norm += 2.0f * w[t];
    return 1.0f / norm;
}

// Pixels from to to - 1 of one row of the horizontal pass: the interior
// needs no bounds checks.
void blurRow(const float4 *src, float4 *dst, int width, int from, int to, const float *w, int n)
{
    const float scale = interiorScale(w, n);
    for (int i = from; i < to; ++i) {
        // With n = 3 and width 10 this holds for i from 2 to 7. In a row of fewer than 2 n - 1
        // pixels it holds nowhere, and the branch below does all the work.
        const bool inside = i - (n - 1) >= 0 && i + (n - 1) < width;
        float4 sum = src[i];
        if (inside) {
            for (int t = 1; t < n; ++t)
                sum += (src[i + t] + src[i - t]) * w[t];
            dst[i] = sum * scale;
            continue;
        }
        // Near an edge the norm counts just the taps that were added, so a constant row stays
        // constant. At i = 0, weights 1, 0.5 and 0.25 give 1.75.
        float norm = 1.0f;
        for (int t = 1; t < n; ++t) {
            if (i + t < width) {
                sum += src[i + t] * w[t];
                norm += w[t];
            }
            if (i - t >= 0) {
                sum += src[i - t] * w[t];
                norm += w[t];
            }
        }
        dst[i] = sum / norm;
    }
}

constexpr int kStripWidth = 256;
// Counted in output rows. wideBlur divides it by blur8::kRows to get groups, so it must not drop
// below that.
constexpr int kRowGrain = 16;

// Output row r, columns x0 to x1, from the rows of the horizontal pass.
void blurColumn(const RgbaImage &temp, RgbaImage &out, int r, int x0, int x1, const float *w, int n)
{
    const int height = temp.height();
    float4 *row = out.row(r);
    const float4 *centre = temp.row(r);
    // Tap 0 has weight 1, so a plain copy starts the sum and replaces whatever out held.
    std::copy(centre + x0, centre + x1, row + x0);
    float norm = 1.0f;
    for (int t = 1; t < n; ++t) {
        // Which sides exist depends on r alone, so one norm serves the whole strip. A tap with
        // both sides outside adds nothing to sum or norm.
        const bool below = r + t < height, above = r - t >= 0;
        if (below && above) {
            const float4 *b = temp.row(r + t), *a = temp.row(r - t);
            for (int i = x0; i < x1; ++i)
                row[i] += (b[i] + a[i]) * w[t];
            norm += 2.0f * w[t];
        } else if (below || above) {
            const float4 *o = temp.row(below ? r + t : r - t);
            for (int i = x0; i < x1; ++i)
                row[i] += o[i] * w[t];
            norm += w[t];
        }
    }
    const float scale = 1.0f / norm;
    for (int i = x0; i < x1; ++i)
        row[i] *= scale;
}

// The eight-lane passes. The vertical one makes blur8::kRows output rows
// at once from one read of each row of the horizontal pass; rows outside
// the image read as zero and are left out of that row's norm.
void wideBlur(const RgbaImage &source, RgbaImage &temp, RgbaImage &out, const float *w, int n)
{
    const int width = source.width(), height = source.height();
    const int reach = n - 1;
    // Splits the row into left edge, interior and right edge without gap or overlap. Width 10 with
    // reach 2 gives an interior from 2 to 7; width 3 gives first = last = 2, so the interior is
    // empty and blurRow does all three pixels.
    const int first = std::min(reach, width), last = std::max(first, width - reach);
    const float scale = interiorScale(w, n);
    parallelRows(0, height, [&](int r) {
        const float4 *src = source.row(r);
        float4 *dst = temp.row(r);
        blurRow(src, dst, width, 0, first, w, n);
        blur8::rowInterior(src->v, dst->v, first, last, w, n, scale);
        blurRow(src, dst, width, last, width, w, n);
    });

    constexpr int kRows = blur8::kRows;
    // A group's output rows r0 to r0 + kRows - 1 need the input rows from r0 - reach to r0 + kRows
    // - 1 + reach. For n = 3 and four rows that is 8.
    const int inCount = 2 * reach + kRows;
    // Input row k's weight in output row m: tap |k - reach - m|.
    std::vector<float> table(size_t(inCount) * kRows, 0.0f);
    for (int k = 0; k < inCount; ++k)
        for (int m = 0; m < kRows; ++m) {
            // With reach 2, input row 0 is two rows above output row 0 and gets w[2]. For output
            // row 1 it is three away, so its entry stays 0.
            const int tap = std::abs(k - reach - m);
            if (tap <= reach)
                table[size_t(k) * kRows + size_t(m)] = w[tap];
        }
    // Stands in for rows outside the image. It is a full row wide because columns() reads it at
    // the same x offsets as real rows.
    const std::vector<float4> zero(size_t(width), float4::splat(0.0f));
    // Rounded up: a height of 10 makes three groups, and the last has two rows past the end.
    const int groups = (height + kRows - 1) / kRows;
    const int strips = (width + kStripWidth - 1) / kStripWidth;
    parallelTiles(groups, kRowGrain / kRows, strips, [&](const tbb::blocked_range2d<int> &range) {
        // Local to the task, since the row pointers change with each group and tasks may run side
        // by side.
        std::vector<const float *> in(static_cast<size_t>(inCount));
        for (int g = range.rows().begin(); g != range.rows().end(); ++g) {
            const int r0 = g * kRows;
            for (int k = 0; k < inCount; ++k) {
                const int r = r0 - reach + k;
                in[size_t(k)] = r >= 0 && r < height ? temp.row(r)->v : zero.data()->v;
            }
            float *rows[kRows];
            float scales[kRows];
            for (int m = 0; m < kRows; ++m) {
                const int r = r0 + m;
                // A null row tells columns() to store nothing there.
                rows[m] = r < height ? out.row(r)->v : nullptr;
                float norm = 1.0f;
                for (int t = 1; t < n; ++t)
                    norm += w[t] * float(int(r + t < height) + int(r - t >= 0));
                scales[m] = 1.0f / norm;
            }
            for (int s = range.cols().begin(); s != range.cols().end(); ++s) {
                const int x0 = s * kStripWidth, x1 = std::min(width, x0 + kStripWidth);
                blur8::columns(in.data(), inCount, table.data(), rows, scales, x0, x1);
            }
        }
    });
}

} // namespace

// Leaves the source untouched, so callers may blur one image several times. The vertical pass
// reads rows up to n - 1 away, so the horizontal pass must be finished for all rows before it
// starts.
RgbaImagePtr separableBlur(const RgbaImage &source, const std::vector<float> &weights)
{
    const int width = source.width(), height = source.height();
    RgbaImagePtr out = RgbaImage::create(width, height);
    if (!out)
        return nullptr;
    const int n = int(weights.size());
    // A lone centre tap divided by its own weight is the identity, so a copy gives the same
    // result.
    if (n <= 1) {
        std::copy(source.data(), source.data() + source.pixelCount(), out->data());
        return out;
    }
    RgbaImagePtr temp = RgbaImage::create(width, height);
    if (!temp)
        return nullptr;
    const float *w = weights.data();
    if (blur8::available()) {
        wideBlur(source, *temp, *out, w, n);
        return out;
    }
    parallelRows(0, height, [&](int r) { blurRow(source.row(r), temp->row(r), width, 0, width, w, n); });
    // Vertical pass in column strips, so that the rows a strip reads stay
    // in the cache from one output row to the next.
    const int strips = (width + kStripWidth - 1) / kStripWidth;
    parallelTiles(height, kRowGrain, strips, [&](const tbb::blocked_range2d<int> &range) {
        for (int s = range.cols().begin(); s != range.cols().end(); ++s) {
            const int x0 = s * kStripWidth, x1 = std::min(width, x0 + kStripWidth);
            for (int r = range.rows().begin(); r != range.rows().end(); ++r)
                blurColumn(*temp, *out, r, x0, x1, w, n);
        }
    });
    return out;
}

// A rejected pair, NaN included, leaves the earlier setting in place; on a new kernel that means
// no threshold.
void BloomKernel::setThreshold(float l0, float l1)
{
    if (!(l0 >= 0.0f && l0 <= l1))
        return;
    m_l0 = l0;
    // Equal limits get 0 in place of a division by zero. Limits 0.5 and 1.0 give a scale of 2.
    m_scale = l1 != l0 ? 1.0f / (l1 - l0) : 0.0f;
}

RgbaImagePtr BloomKernel::evaluateImage() const
{
    RgbaImagePtr image = m_input->evaluateImage();
    if (!image)
        return nullptr;
    const int width = image->width(), height = image->height();
    const bool threshold = thresholdActive();
    // Without a threshold this shares the input image, which is only read from here on.
    RgbaImagePtr bright = image;
    if (threshold) {
        bright = RgbaImage::create(width, height);
        if (!bright)
            return nullptr;
        parallelRows(0, height, [&](int r) {
            const float4 *in = image->row(r);
            float4 *out = bright->row(r);
            for (int i = 0; i < width; ++i) {
                const float weight = pixel::bloomWeight(pixel::luminance(in[i]), m_l0, m_scale);
                out[i] = in[i] * weight;
                // Alpha now carries the bloom weight, so the blur spreads it along with the
                // colour. It is set after the multiplication, which would overwrite it.
                out[i][3] = weight;
            }
        });
    }
    vyr_vnote("Computing narrow blur\n");
    RgbaImagePtr narrow = separableBlur(*bright, blurWeights(m_radius, pixel::kNarrowFalloff));
    vyr_vnote("Computing wide blur\n");
    // Skipped when the narrow blur failed, so the one check below covers both.
    RgbaImagePtr wide = narrow ? separableBlur(*bright, blurWeights(m_radius, pixel::kWideFalloff)) : nullptr;
    if (!wide)
        return nullptr;
    // Drops the thresholded copy before the output is allocated, which lowers peak memory.
    bright.reset();
    vyr_vnote("Compositing bloom\n");
    RgbaImagePtr out = RgbaImage::create(width, height);
    if (!out)
        return nullptr;
    const float x = m_strength;
    const float narrowShare = pixel::kNarrowShare * x, wideShare = pixel::kWideShare * x;
    parallelRows(0, height, [&](int r) {
        const float4 *in = image->row(r), *n = narrow->row(r), *d = wide->row(r);
        float4 *o = out->row(r);
        for (int i = 0; i < width; ++i) {
            const float4 h = n[i] * narrowShare + d[i] * wideShare;
            if (threshold) {
                // h[3] is the blurred weight times the shares, so the input fades by as much as
                // bloom arrives. Where no bright pixel is in reach, h is zero and the input stays
                // as it was.
                o[i] = in[i] * (1.0f - h[3]) + h;
                // The blurred alpha is a weight here and not coverage, so the input's alpha is put
                // back.
                o[i][3] = in[i][3];
            } else {
                // With no weight in alpha, the whole image fades by the fixed strength, and alpha
                // is mixed like a colour and then clamped.
                o[i] = in[i] * (1.0f - x) + h;
                o[i][3] = pixel::clamp01(o[i][3]);
            }
        }
    });
    return out;
}

ChromaticKernel::ChromaticKernel(const CpuKernel *input, float red, float green, float blue) : m_input(input)
{
    m_k[0] = pixel::kChromaticScale * red;
    m_k[1] = pixel::kChromaticScale * green;
    m_k[2] = pixel::kChromaticScale * blue;
    m_k[3] = 0.0f;
}

namespace {

// Bilinear between pixel centres, as a texture lookup reads: a sample at a
// pixel's centre is that pixel. (Taken at u W, every pixel would be blended
// half and half with its right and lower neighbours even where the
// aberration moves nothing, and final renders would differ from the view.)
float sampleChannel(const RgbaImage &image, float u, float v, int c)
{
    const int w = image.width(), h = image.height();
    // Clamping repeats the edge pixel for samples outside. With w = 4, u = 0.375 gives x = 1,
    // exactly pixel 1, and u = 0.5 gives 1.5, halfway between pixels 1 and 2.
    const float x = std::min(std::max(u * float(w) - 0.5f, 0.0f), float(w - 1));
    const float y = std::min(std::max(v * float(h) - 0.5f, 0.0f), float(h - 1));
    const int x0 = int(std::floor(x)), y0 = int(std::floor(y));
    // At the last column or row the neighbour is the pixel itself, so nothing is read past the
    // end.
    const int x1 = std::min(x0 + 1, w - 1), y1 = std::min(y0 + 1, h - 1);
    const float tx = x - float(x0), ty = y - float(y0);
    const float top = image.at(x0, y0)[c] + (image.at(x1, y0)[c] - image.at(x0, y0)[c]) * tx;
    const float bottom = image.at(x0, y1)[c] + (image.at(x1, y1)[c] - image.at(x0, y1)[c]) * tx;
    return top + (bottom - top) * ty;
}

} // namespace

RgbaImagePtr ChromaticKernel::evaluateImage() const
{
    RgbaImagePtr image = m_input->evaluateImage();
    if (!image)
        return nullptr;
    const int width = image->width(), height = image->height();
    // A separate image is needed because later pixels still sample the unshifted input.
    RgbaImagePtr out = RgbaImage::create(width, height);
    if (!out)
        return nullptr;
    vyr_vnote("Computing chromatic abberation\n");
    const RgbaImage &in = *image;
    parallelRows(0, height, [&](int r) {
        const float v = (float(r) + 0.5f) / float(height);
        const float ov = pixel::signedSquare(v - 0.5f);
        for (int i = 0; i < width; ++i) {
            const float u = (float(i) + 0.5f) / float(width);
            const float ou = pixel::signedSquare(u - 0.5f);
            // The pixel itself is the first term of the sum, at displacement zero.
            float4 acc = in.at(i, r);
            for (int j = 1; j <= pixel::kChromaticSamples; ++j) {
                const float s = 0.1f * float(j);
                // Each channel moves by its own factor, which is what separates the colours. Alpha
                // takes no part.
                for (int c = 0; c < 3; ++c)
                    acc[c] += sampleChannel(in, u + ou * s * m_k[c], v + ov * s * m_k[c], c);
            }
            float4 &o = out->at(i, r);
            // The factor 0.1 makes a mean only with nine samples beside the pixel itself, so it
            // must change together with kChromaticSamples.
            for (int c = 0; c < 3; ++c)
                o[c] = 0.1f * acc[c];
            o[3] = in.at(i, r)[3];
        }
    });
    return out;
}

} // namespace vyr::fuse
