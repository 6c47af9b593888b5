/*
 * Produces the pixels of an environment map from its brushes, in groups of four. Background
 * painters hand out whole rows through paintRow and answer single lookups through sample, which is
 * how a copy pin reads the background. The image and sky painters need paint first: it fills a
 * full-size image through adjust, then finishImage blurs and tilts it. Pin painters work on top of
 * what is already there: blend asks the painter's shade for colour and alpha, then mixes them into
 * the quad. An image pin must also be prepared before blending, and its pixels are released in
 * finish.
 */
#include "kscene/hdri/brushpainters.h"

#include <algorithm>
#include <cmath>
#include <functional>


#include "kscene/hdri/painter.h"
#include "kscene/hdri/parallel.h"
#include "vyrrender/images/vyrimageio.h"

namespace vyr {
namespace hdri {

namespace {

constexpr float kPi = 3.14159265358979323846f;

void fillBlock(QuadBlock &b, const vyrColor &c)
{
    for (int l = 0; l < 4; ++l) {
        b.r[l] = c.r;
        b.g[l] = c.g;
        b.b[l] = c.b;
    }
}

// Short linear segment near black, power curve above it: 0.5 becomes about 0.214. Negative input
// takes the linear branch, so pow never gets a negative base.
float srgbToLinear(float v)
{
    return v <= 0.04045f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f);
}

} // namespace

// Of the colour modifier only the gain is used here.
vyrColor colorTimesGain(const BrushColor &brush) { return brush.color() * brush.gain(); }

// ------------------------------------------------------------------ colour

Rgb4 ColorBrushPainter::sample(const float *, const float *) const
{
    Rgb4 out;
    for (int l = 0; l < 4; ++l) {
        out.r[l] = m_color.r;
        out.g[l] = m_color.g;
        out.b[l] = m_color.b;
    }
    return out;
}

void ColorBrushPainter::paintRow(int32_t, float, QuadBlock *blocks, int32_t count) const
{
    for (int32_t i = 0; i < count; ++i)
        fillBlock(blocks[i], m_color);
}

// ---------------------------------------------------------------- gradient

GradientBrushPainter::GradientBrushPainter(const BrushGradient &brush)
    : m_stops(brush.colorStops()), m_op(brush.colorModifier())
{
}

// The modifier works on the interpolated colour, not on the stops, so a non-linear adjustment does
// not change how the stops are mixed.
vyrColor GradientBrushPainter::colorAt(float t) const
{
    vyrColor c = BrushGradient::colorAt(m_stops, t);
    m_op.apply(c.r, c.g, c.b);
    return c;
}

Rgb4 GradientBrushPainter::sample(const float *, const float v[4]) const
{
    Rgb4 out;
    for (int l = 0; l < 4; ++l) {
        // v runs from 0 at the top of the map to 1 at the bottom, while the gradient starts at the
        // bottom. This must stay in step with paintRow, or copy pins would see a different
        // gradient from the painted one.
        const vyrColor c = colorAt(1 - v[l]);
        out.r[l] = c.r;
        out.g[l] = c.g;
        out.b[l] = c.b;
    }
    return out;
}

void GradientBrushPainter::paintRow(int32_t, float inclination, QuadBlock *blocks, int32_t count) const
{
    // The colour depends on inclination alone, so one evaluation serves the row: -pi/2 gives 0,
    // the horizon 0.5 and +pi/2 gives 1. The brush's angle plays no part.
    const vyrColor c = colorAt(0.5f + inclination / kPi);
    for (int32_t i = 0; i < count; ++i)
        fillBlock(blocks[i], c);
}

// ------------------------------------------------------------------ raster

Rgb4 RasterBrushPainter::sample(const float u[4], const float v[4]) const
{
    // The separate copy exists only if finishImage found copy brushes. It holds the blurred
    // picture before tilting; without it lookups read the final image.
    const QuadImage &source = m_copySource.empty() ? m_image : m_copySource;
    if (source.empty()) {
        Rgb4 out{};
        return out;
    }
    return source.sampleBilinear(u, v);
}

void RasterBrushPainter::paintRow(int32_t row, float, QuadBlock *blocks, int32_t count) const
{
    // With no image, for instance after a failed load on a new painter, the row comes out black.
    if (m_image.empty() || row >= m_image.height()) {
        for (int32_t i = 0; i < count; ++i)
            fillBlock(blocks[i], vyrColor(0, 0, 0));
        return;
    }
    // Bounds the copy to the blocks the image row has; blocks past that keep their contents.
    const int32_t n = std::min(count, m_image.stride() / 4);
    std::copy(m_image.row(row), m_image.row(row) + n, blocks);
}

// Fills m_image row by row from source, which returns width RGB triples, either in the scratch
// vector or in memory of its own. Returns the largest adjusted channel value, which the blur takes
// as input. Source runs on several threads at once, so it may write to nothing shared; each row
// range has its own scratch.
float RasterBrushPainter::adjust(const std::function<const float *(int32_t, std::vector<float> &)> &source,
                                 int32_t width, int32_t height)
{
    m_image = QuadImage(width, height);
    m_copySource = QuadImage();
    return parallelMaxOverRows(height, [&](const tbb::blocked_range<int32_t> &rows) {
        float largest = 0;
        std::vector<float> scratch;
        for (int32_t y = rows.begin(); y < rows.end(); ++y) {
            const float *rgb = source(y, scratch);
            QuadBlock *out = m_image.row(y);
            for (int32_t x0 = 0; x0 < width; x0 += 4) {
                float r[4] = {}, g[4] = {}, b[4] = {};
                // The last block may be partly used: at width 4002 it starts at 4000 and has 2
                // lanes. The others start from zero.
                const int lanes = std::min(4, width - x0);
                for (int l = 0; l < lanes; ++l) {
                    const float *p = rgb + 3 * size_t(x0 + l);
                    // Negative values are cut before the modifier sees them. With 0 as the first
                    // argument, std::max also turns NaN into 0.
                    r[l] = std::max(0.0f, p[0]);
                    g[l] = std::max(0.0f, p[1]);
                    b[l] = std::max(0.0f, p[2]);
                }
                m_op.apply(r, g, b);
                QuadBlock &q = out[x0 >> 2];
                for (int l = 0; l < 4; ++l) {
                    q.r[l] = r[l];
                    q.g[l] = g[l];
                    q.b[l] = b[l];
                }
                // Only real pixels count; the padding lanes went through the modifier too and
                // could otherwise raise the maximum.
                for (int l = 0; l < lanes; ++l)
                    largest = std::max({largest, r[l], g[l], b[l]});
            }
        }
        return largest;
    });
}

// The order matters: the blur comes first so that both the copy source and the tilted image
// contain it, and the copy is taken before m_image is replaced by its tilted form.
void RasterBrushPainter::finishImage(Painter &painter, float largest)
{
    const BlurKernel blur(painter.blur());
    if (blur.isActive()) {
        painter.setProgressText("Blur");
        blur.blurImage(m_image, largest, &painter);
    }
    if (painter.hasCopyBrushes())
        m_copySource = m_image;
    const TiltTransform tilt(painter.tiltAzimuth(), painter.tiltInclination());
    if (tilt.needed(m_image.width())) {
        painter.setProgressText("Tilt");
        m_image = tilt.tiltImage(m_image);
        painter.addProgress(1);
    }
}

bool ImageBrushPainter::paint(Painter &painter)
{
    const std::unique_ptr<vyrImage_data> image = painter.loadImage(m_fileName);
    if (!image)
        return false;
    const int32_t w = painter.width(), h = painter.height();
    painter.setProgressText("Image Adjustments");
    const int32_t iw = image->width, ih = image->height, ch = image->channels;
    const bool same = iw == w && ih == h;
    const float sx = float(iw) / float(w), sy = float(ih) / float(h);
    const bool srgb = image->srgb;
    const float largest = adjust(
        [&](int32_t row, std::vector<float> &scratch) -> const float * {
            scratch.resize(size_t(w) * 3);
            // Nearest pixel, no filtering: an 8000 wide image on a 4000 wide map has sx = 2, so
            // column 3 reads column 6. The min keeps float rounding from stepping past the last
            // row or column.
            const int32_t iy = same ? row : std::min(ih - 1, int32_t(float(row) * sy));
            const float *src = image->pixels.data() + size_t(iy) * size_t(iw) * size_t(ch);
            for (int32_t x = 0; x < w; ++x) {
                const int32_t ix = same ? x : std::min(iw - 1, int32_t(float(x) * sx));
                const float *p = src + size_t(ix) * size_t(ch);
                float rgb[3];
                if (ch >= 3) {
                    rgb[0] = p[0];
                    rgb[1] = p[1];
                    rgb[2] = p[2];
                } else {
                    // One or two channels: the first is grey and is repeated. Any alpha is ignored
                    // for a background.
                    rgb[0] = rgb[1] = rgb[2] = p[0];
                }
                for (int c = 0; c < 3; ++c)
                    scratch[3 * size_t(x) + size_t(c)] = srgb ? srgbToLinear(rgb[c]) : rgb[c];
            }
            return scratch.data();
        },
        w, h);
    painter.addProgress(1);
    finishImage(painter, largest);
    return true;
}

bool SkyBrushPainter::paint(Painter &painter)
{
    const int32_t w = painter.width(), h = painter.height();
    // Three floats per map pixel, held beside m_image until paint returns; at 4000 x 2000 that is
    // 96 MB.
    std::vector<float> buffer(size_t(w) * size_t(h) * 3);
    painter.setProgressText("Sun & Sky");
    m_sky.fill(m_scene, buffer.data(), w, h);
    painter.setProgressText("Sun & Sky Adjustments");
    const float largest = adjust(
        [&](int32_t row, std::vector<float> &) -> const float * { return buffer.data() + size_t(row) * size_t(w) * 3; },
        w, h);
    painter.addProgress(1);
    finishImage(painter, largest);
    return true;
}

// ------------------------------------------------------------- pin brushes

void PinBrushPainter::blend(PixelQuad &q) const
{
    Rgb4 c;
    float a[4];
    shade(q, c, a);
    float *dst[3] = {q.red, q.green, q.blue};
    const float *src[3] = {c.r, c.g, c.b};
    for (int ch = 0; ch < 3; ++ch)
        for (int l = 0; l < 4; ++l) {
            // Add, Multiply and Screen use the colour scaled by alpha, so zero alpha leaves the
            // pixel as it was. Alpha mode weights the difference itself. With d = 3, colour 2 and
            // alpha 0.5, Add gives 4, Multiply 6 and Alpha 2.5.
            const float d = dst[ch][l], s = src[ch][l] * a[l];
            float r;
            switch (m_blendMode) {
            case BlendMode::Add: r = d + s; break;
            case BlendMode::Multiply: r = d * (1 + s); break;
            case BlendMode::Alpha: r = d + (src[ch][l] - d) * a[l]; break;
            case BlendMode::Screen: r = 1 - (1 - s) * (1 - d); break;
            default: r = d; break;
            }
            // Keeps the map free of negative values, and of NaN, which std::max drops in this
            // argument order.
            dst[ch][l] = std::max(0.0f, r);
        }
}

void PinColorPainter::shade(const PixelQuad &q, Rgb4 &c, float a[4]) const
{
    for (int l = 0; l < 4; ++l) {
        c.r[l] = m_color.r;
        c.g[l] = m_color.g;
        c.b[l] = m_color.b;
        a[l] = q.coverage[l];
    }
}

PinGradientPainter::PinGradientPainter(const BrushGradient &brush, bool rectangle)
    : PinBrushPainter(brush.blendMode(), KindGradient), m_colorStops(brush.colorStops()),
      m_alphaStops(brush.alphaStops()), m_rectangle(rectangle),
      m_cos(std::cos(brush.angle() * 0.017453292f)), m_sin(std::sin(brush.angle() * 0.017453292f)),
      m_op(brush.colorModifier())
{
}

void PinGradientPainter::shade(const PixelQuad &q, Rgb4 &c, float a[4]) const
{
    for (int l = 0; l < 4; ++l) {
        const float s = q.u[l] * m_cos + q.v[l] * m_sin;
        // A rectangle's coordinate is centred, so -1..1 is moved to 0..1: at angle 0 the left edge
        // gets 0, the middle 0.5. Other shapes use the projected coordinate directly.
        const float t = m_rectangle ? (1 + s) * 0.5f : s;
        const vyrColor col = BrushGradient::colorAt(m_colorStops, t);
        c.r[l] = col.r;
        c.g[l] = col.g;
        c.b[l] = col.b;
        a[l] = q.coverage[l] * BrushGradient::alphaAt(m_alphaStops, t);
    }
    // All four lanes at once, and colour only; the alpha stops are not adjusted.
    m_op.apply(c.r, c.g, c.b);
}

PinImagePainter::PinImagePainter(const BrushImage &brush)
    : PinBrushPainter(brush.blendMode(), KindImage), m_fileName(brush.filename()), m_op(brush.colorModifier())
{
}

PinImagePainter::~PinImagePainter() = default;

// Must succeed before blend is called: without an image, lookup returns opaque white.
bool PinImagePainter::prepare(Painter &painter)
{
    m_image = painter.loadImage(m_fileName);
    m_full = painter.isFull();
    return m_image != nullptr;
}

void PinImagePainter::finish(Painter &) { m_image.reset(); }

void PinImagePainter::lookup(float s, float t, float out[4]) const
{
    // Bilinear lookup that holds the edge texels instead of wrapping.
    out[0] = out[1] = out[2] = out[3] = 1;
    if (!m_image)
        return;
    const vyrImage_data &im = *m_image;
    // Texel centres lie at half positions: with width 4, s = 0.5 gives 1.5, an equal mix of
    // columns 1 and 2. After the clamp the value is not negative, so the integer cast rounds down.
    const float fx = std::clamp(s * float(im.width) - 0.5f, 0.0f, float(im.width - 1));
    // Row 0 is the top of the image while t grows upwards, hence 1 - t.
    const float fy = std::clamp((1 - t) * float(im.height) - 0.5f, 0.0f, float(im.height - 1));
    const int32_t x0 = int32_t(fx), y0 = int32_t(fy);
    const int32_t x1 = std::min(x0 + 1, im.width - 1), y1 = std::min(y0 + 1, im.height - 1);
    const float ax = fx - float(x0), ay = fy - float(y0);
    const int ch = im.channels;
    auto texel = [&](int32_t x, int32_t y, float p[4]) {
        const float *src = im.pixels.data() + (size_t(y) * size_t(im.width) + size_t(x)) * size_t(ch);
        if (ch >= 3) {
            p[0] = src[0];
            p[1] = src[1];
            p[2] = src[2];
        } else {
            p[0] = p[1] = p[2] = src[0];
        }
        p[3] = ch == 4 ? src[3] : (ch == 2 ? src[1] : 1.0f);
        // Converted before interpolation so that mixing happens in linear light; alpha stays as
        // stored.
        if (im.srgb)
            for (int c = 0; c < 3; ++c)
                p[c] = srgbToLinear(p[c]);
    };
    float p00[4], p10[4], p01[4], p11[4];
    texel(x0, y0, p00);
    texel(x1, y0, p10);
    texel(x0, y1, p01);
    texel(x1, y1, p11);
    for (int c = 0; c < 4; ++c) {
        const float top = p00[c] + (p10[c] - p00[c]) * ax;
        const float bottom = p01[c] + (p11[c] - p01[c]) * ax;
        out[c] = top + (bottom - top) * ay;
    }
}

void PinImagePainter::shade(const PixelQuad &q, Rgb4 &c, float a[4]) const
{
    for (int l = 0; l < 4; ++l) {
        const float s = (q.u[l] + 1) * 0.5f, t = (q.v[l] + 1) * 0.5f;
        float rgba[4];
        if (m_full) {
            // Box over the pixel's footprint in texture space.
            const float dsx = 0.5f * q.footprint[0][l], dsy = 0.5f * q.footprint[1][l];
            const float dtx = -0.5f * q.footprint[2][l], dty = -0.5f * q.footprint[3][l];
            float acc[4] = {0, 0, 0, 0};
            // Four taps, one for each sign pair, averaged with equal weight. Coordinates span
            // -1..1 but texture space 0..1, so footprints are halved: 0.02 becomes 0.01 and moves
            // the taps by 0.005 either way.
            for (int i = 0; i < 4; ++i) {
                const float ox = (i & 1) ? 0.5f : -0.5f, oy = (i & 2) ? 0.5f : -0.5f;
                float sample[4];
                lookup(s + ox * dsx + oy * dsy, t + ox * dtx + oy * dty, sample);
                for (int k = 0; k < 4; ++k)
                    acc[k] += 0.25f * sample[k];
            }
            std::copy(acc, acc + 4, rgba);
        } else {
            lookup(s, t, rgba);
        }
        c.r[l] = rgba[0];
        c.g[l] = rgba[1];
        c.b[l] = rgba[2];
        a[l] = q.coverage[l] * rgba[3];
    }
    m_op.apply(c.r, c.g, c.b);
}

PinCopyPainter::PinCopyPainter(const BrushCopy &brush)
    : PinBrushPainter(brush.blendMode(), KindCopy), m_op(brush.colorModifier())
{
    // R_z(source azimuth) * R_y(-source inclination): the pin centre goes to
    // the source, its tangents to the source's east and north.
    const std::pair<float, float> src = brush.sourceRadians();
    // A positive turn about y lowers the x axis, so the inclination is negated. A source at 30
    // degrees then sends the pin centre to z = 0.5.
    rotationZY(double(src.first), double(-src.second), m_rotation);
}

void PinCopyPainter::shade(const PixelQuad &q, Rgb4 &c, float a[4]) const
{
    float u[4], v[4];
    const float *m = m_rotation;
    for (int l = 0; l < 4; ++l) {
        // Direction in the pin's own frame; the matrix turns it into a map direction around the
        // source.
        const float p0 = q.frameCentre[l], p1 = q.frameFirst[l], p2 = q.frameSecond[l];
        const float dx = m[0] * p0 + m[1] * p1 + m[2] * p2;
        const float dy = m[3] * p0 + m[4] * p1 + m[5] * p2;
        const float dz = m[6] * p0 + m[7] * p1 + m[8] * p2;
        u[l] = (std::atan2(dy, dx) + kPi) / (2 * kPi);
        // Rounding can push dz just past 1, where acos would return NaN. For z = 0.5 the result is
        // 1/3, measured from the top.
        v[l] = std::acos(std::clamp(dz, -1.0f, 1.0f)) / kPi;
        a[l] = q.coverage[l];
    }
    if (m_background) {
        c = m_background->sample(u, v);
    } else {
        // Without a background the copied colour is black, but it still passes through the
        // modifier below.
        for (int l = 0; l < 4; ++l)
            c.r[l] = c.g[l] = c.b[l] = 0;
    }
    m_op.apply(c.r, c.g, c.b);
}

} // namespace hdri
} // namespace vyr
