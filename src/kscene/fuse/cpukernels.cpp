/*
 * Supplies the kernels that work pixel by pixel: sources that read a layer or an image file,
 * colour operations, and one image laid over another. Each answers in two ways, for a short span
 * written to the caller's buffer or for a whole image. Colour kernels first let their input fill
 * the buffer or image and then rewrite it in place, so a chain needs no extra storage. The make
 * functions copy an operation's parameters into a kernel and return null when the input is
 * missing.
 */
#include "kscene/fuse/cpukernels.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "kscene/fuse/cpuparallel.h"
#include "kscene/fuse/fusepixel.h"
#include "rtapi/geometry/vyrmatrixops.h"
#include "vyrrender/images/vyrimageio.h"

namespace vyr::fuse {

namespace {

float4 vec(float r, float g, float b, float a)
{
    float4 v;
    v[0] = r;
    v[1] = g;
    v[2] = b;
    v[3] = a;
    return v;
}

// A kernel whose pixel function F(p, u, v) sees one pixel of its input and
// its texture coordinates.
template <class F>
class PointKernel : public CpuKernel {
public:
    // The input is not owned and must outlive this kernel. F is copied in with its parameters, so
    // the operation it came from is not needed afterwards.
    PointKernel(const CpuKernel *input, F f) : m_input(input), m_f(std::move(f)) {}
    bool supportsSpans() const override { return true; }

    // The input's return value is ignored, so an input has to leave its pixels in the buffer
    // itself. Texture coordinates are taken at pixel centres: x = 2 in a width of 4 gives u =
    // 0.625.
    float4 *evaluateSpan(float4 *buffer, const PixelSpan &span) const override
    {
        m_input->evaluateSpan(buffer, span);
        for (int i = 0; i < span.count; ++i)
            buffer[i] = m_f(buffer[i], (float(span.x + i) + 0.5f) * span.invWidth, span.v);
        return buffer;
    }

    // Takes the image its input returns and overwrites it, so an input must hand out an image that
    // nobody else still reads.
    RgbaImagePtr evaluateImage() const override
    {
        RgbaImagePtr image = m_input->evaluateImage();
        if (!image)
            return nullptr;
        const F f = m_f;
        // At least 1, since it is used as a divisor for the row and column below.
        const size_t width = size_t(std::max(image->width(), 1));
        const float invWidth = 1.0f / float(image->width()), invHeight = 1.0f / float(image->height());
        float4 *pixels = image->data();
        parallelIndices(image->pixelCount(), [&](size_t begin, size_t end) {
            for (size_t k = begin; k < end; ++k) {
                // Ranges may begin in mid-row, so row and column come from the index. With width
                // 4, k = 6 is column 2 of row 1.
                const float u = (float(k % width) + 0.5f) * invWidth;
                const float v = (float(k / width) + 0.5f) * invHeight;
                pixels[k] = f(pixels[k], u, v);
            }
        });
        return image;
    }

private:
    const CpuKernel *m_input;
    F m_f;
};

// Deduces F from the lambda, whose type cannot be named by the make functions.
template <class F>
std::unique_ptr<CpuKernel> pointKernel(const CpuKernel *input, F f)
{
    if (!input)
        return nullptr;
    return std::make_unique<PointKernel<F>>(input, std::move(f));
}

class AlphaOverKernel : public CpuKernel {
public:
    // A null bottom is allowed and selects the constant colour; top must not be null.
    AlphaOverKernel(const CpuKernel *top, const CpuKernel *bottom, const float4 &color, float opacity)
        : m_top(top), m_bottom(bottom), m_color(color), m_opacity(opacity)
    {
    }
    bool supportsSpans() const override { return true; }

    float4 *evaluateSpan(float4 *buffer, const PixelSpan &span) const override
    {
        m_top->evaluateSpan(buffer, span);
        // The bottom needs its own scratch space because buffer already holds the top. A span may
        // therefore have no more than kMaxPixels pixels.
        alignas(16) float4 below[PixelSpan::kMaxPixels];
        if (m_bottom)
            m_bottom->evaluateSpan(below, span);
        for (int i = 0; i < span.count; ++i)
            buffer[i] = pixel::alphaOver(buffer[i], m_bottom ? below[i] : m_color, m_opacity);
        return buffer;
    }

    RgbaImagePtr evaluateImage() const override
    {
        RgbaImagePtr top = m_top->evaluateImage();
        if (!top)
            return nullptr;
        RgbaImagePtr bottom;
        if (m_bottom) {
            bottom = m_bottom->evaluateImage();
            // Pixels are paired by index, which is meaningful only when both sizes agree.
            if (!bottom || bottom->width() != top->width() || bottom->height() != top->height())
                return nullptr;
        }
        float4 *pixels = top->data();
        for (size_t k = 0; k < top->pixelCount(); ++k)
            pixels[k] = pixel::alphaOver(pixels[k], bottom ? bottom->data()[k] : m_color, m_opacity);
        return top;
    }

private:
    const CpuKernel *m_top;
    const CpuKernel *m_bottom;
    float4 m_color;
    float m_opacity;
};

} // namespace

// ------------------------------------------------------------- sources

float4 *LayerSourceKernel::evaluateSpan(float4 *buffer, const PixelSpan &span) const
{
    m_state->readSpan(m_layer, span, buffer);
    return buffer;
}

RgbaImagePtr LayerSourceKernel::evaluateImage() const
{
    return m_state->readLayerImage(m_layer);
}

FileImageKernel::FileImageKernel(ImageFile image, int width, int height, const int region[4])
    : m_image(std::move(image)), m_width(width), m_height(height)
{
    // The region is x0, y0, x1, y1 with the ends excluded, as the loops in evaluateImage read it.
    std::copy(region, region + 4, m_region);
}

// Checks no bounds, so x and y must be inside the image. Three or more channels are read as
// colour, with alpha from the fourth or 1; one or two are grey, with alpha from the second or 1.
float4 FileImageKernel::fetch(const vyrImage_data &image, int x, int y)
{
    // Widened before multiplying so that large images do not overflow int. Pixel (2, 1) of a 100
    // pixel wide, three-channel image starts at (100 + 2) * 3 = 306.
    const float *p = image.pixels.data() + (size_t(y) * size_t(image.width) + size_t(x)) * size_t(image.channels);
    if (image.channels >= 3)
        return vec(p[0], p[1], p[2], image.channels >= 4 ? p[3] : 1.0f);
    return vec(p[0], p[0], p[0], image.channels == 2 ? p[1] : 1.0f);
}

float4 FileImageKernel::lookup(const vyrImage_data &image, float u, float v)
{
    // Without a valid image the result is opaque black.
    if (!image.valid())
        return vec(0, 0, 0, 1);
    const float fx = std::min(std::max(u * float(image.width) - 0.5f, 0.0f), float(image.width - 1));
    // v runs upwards while the rows run downwards, so v near 1 reads row 0.
    const float fy = std::min(std::max((1.0f - v) * float(image.height) - 0.5f, 0.0f), float(image.height - 1));
    // Truncation equals floor here because the clamp has removed negative values.
    const int x0 = int(fx), y0 = int(fy);
    const int x1 = std::min(x0 + 1, image.width - 1), y1 = std::min(y0 + 1, image.height - 1);
    const float tx = fx - float(x0), ty = fy - float(y0);
    const float4 top = fetch(image, x0, y0) + (fetch(image, x1, y0) - fetch(image, x0, y0)) * tx;
    const float4 bottom = fetch(image, x0, y1) + (fetch(image, x1, y1) - fetch(image, x0, y1)) * tx;
    return top + (bottom - top) * ty;
}

float4 *FileImageKernel::evaluateSpan(float4 *buffer, const PixelSpan &span) const
{
    for (int i = 0; i < span.count; ++i)
        buffer[i] = lookup(*m_image, (float(span.x + i) + 0.5f) * span.invWidth, span.v);
    return buffer;
}

RgbaImagePtr FileImageKernel::evaluateImage() const
{
    if (m_width == 0 || m_height == 0)
        return nullptr;
    RgbaImagePtr out = RgbaImage::create(m_width, m_height);
    if (!out)
        return nullptr;
    // A region as large as the image leaves no pixel unwritten, so the transparent fill is needed
    // only for a smaller one.
    const bool whole = m_region[2] - m_region[0] == m_width && m_region[3] - m_region[1] == m_height;
    if (!whole)
        std::fill(out->data(), out->data() + out->pixelCount(), vec(0, 0, 0, 0));
    const vyrImage_data &image = *m_image;
    // Equal sizes copy pixels directly, which avoids the filter and its rounding.
    const bool sameSize = image.width == m_width && image.height == m_height;
    for (int i = m_region[1]; i < m_region[3]; ++i)
        for (int j = m_region[0]; j < m_region[2]; ++j)
            out->at(j, i) = sameSize ? fetch(image, j, i)
                                     : lookup(image, (float(j) + 0.5f) / float(m_width),
                                              1.0f - (float(i) + 0.5f) / float(m_height));
    return out;
}

// --------------------------------------------------------- point kernels

std::unique_ptr<CpuKernel> makeLiftGammaGainKernel(const CpuKernel *input, const LiftGammaGain &op)
{
    // The alpha lane gets lift 0 with gain and gamma 1, the neutral values.
    const float4 lift = vec(op.lift, op.lift, op.lift, 0.0f);
    const float4 gain = vec(op.gain, op.gain, op.gain, 1.0f);
    const float4 gamma = vec(op.gamma, op.gamma, op.gamma, 1.0f);
    return pointKernel(input, [=](const float4 &p, float, float) { return pixel::liftGammaGain(p, lift, gain, gamma); });
}

std::unique_ptr<CpuKernel> makeRationalCubicKernel(const CpuKernel *input, const RationalCubic &op)
{
    struct Coefficients {
        float4 p[4], q[4];
    } c;
    for (int i = 0; i < 4; ++i) {
        // In the alpha lane p is 0, 1, 0, 0 and q is 1, 0, 0, 0. With index i as the power of the
        // input, that is a / 1, so alpha is unchanged.
        c.p[i] = vec(op.p[i], op.p[i], op.p[i], i == 1 ? 1.0f : 0.0f);
        c.q[i] = vec(op.q[i], op.q[i], op.q[i], i == 0 ? 1.0f : 0.0f);
    }
    const float s = op.strength;
    return pointKernel(input, [=](const float4 &p, float, float) { return pixel::rationalCubic(p, c.p, c.q, s); });
}

std::unique_ptr<CpuKernel> makeCurvesKernel(const CpuKernel *input, const Curves &op)
{
    struct Curve {
        int n;
        float x[Curves::kMaxKnots];
        float y[Curves::kMaxValues];
        float slope;
    } c{};
    // Clamped so that the copies below stay inside the fixed arrays, whatever count the operation
    // holds.
    c.n = std::min(std::max(op.count, 0), int(Curves::kMaxKnots));
    std::copy(op.x, op.x + c.n, c.x);
    // n knots come with 3 n - 2 values: 4 knots have 10. For n = 0 the formula gives -2, hence the
    // lower limit of 0. kMaxValues must keep room for 3 * kMaxKnots - 2.
    std::copy(op.y, op.y + std::max(3 * c.n - 2, 0), c.y);
    c.slope = op.outSlope;
    return pointKernel(input, [=](const float4 &p, float, float) {
        // Starts as a copy so that alpha passes through; the loop replaces the three colours.
        float4 out = p;
        for (int i = 0; i < 3; ++i)
            out[i] = pixel::curve(p[i], c.n, c.x, c.y, c.slope);
        return out;
    });
}

std::unique_ptr<CpuKernel> makeVibranceKernel(const CpuKernel *input, const Vibrance &op)
{
    // Locals keep the lambda down to two floats, where capturing op would copy the whole
    // operation.
    const float vib = op.vibrance, sat = op.saturation;
    return pointKernel(input, [=](const float4 &p, float, float) { return pixel::vibrance(p, vib, sat); });
}

std::unique_ptr<CpuKernel> makeVignetteKernel(const CpuKernel *input, const Vignette &op)
{
    const float4 color = vec(op.color[0], op.color[1], op.color[2], 1.0f);
    const float width = op.width, intensity = op.intensity;
    // The one point kernel here that uses the texture coordinates, since its amount varies over
    // the image.
    return pointKernel(input, [=](const float4 &p, float u, float v) {
        return pixel::vignette(p, color, pixel::vignetteAmount(u, v, width, intensity));
    });
}

std::unique_ptr<CpuKernel> makeColorTransformKernel(const CpuKernel *input, const ColorTransform &op)
{
    vyrMatrix m;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            m.at(r, c) = op.matrix[r][c];
    // Three vectors of x, y and z go on to the pixel function, with 0 in their alpha lane.
    float4 columns[3];
    for (int c = 0; c < 3; ++c) {
        const vyrVector column = vyr_matrix_column(m, c);
        columns[c] = vec(float(column.x), float(column.y), float(column.z), 0.0f);
    }
    const float4 c0 = columns[0], c1 = columns[1], c2 = columns[2];
    return pointKernel(input, [=](const float4 &p, float, float) { return pixel::colorTransform(p, c0, c1, c2); });
}

// Tests top but not bottom, because a null bottom is a valid request to use color.
std::unique_ptr<CpuKernel> makeAlphaOverKernel(const CpuKernel *top, const CpuKernel *bottom, const float4 &color,
                                               float opacity)
{
    if (!top)
        return nullptr;
    return std::make_unique<AlphaOverKernel>(top, bottom, color, opacity);
}

} // namespace vyr::fuse
