/*
 * Holds an RGB image in blocks of four neighbouring pixels and provides the operations on it:
 * bilinear sampling, colour adjustment, Gaussian blur and rotation of the sphere the image is
 * wrapped around. The blur works in place through a transposed temporary image, while the tilt
 * samples its source into a new image. Both split their loops so that parallel tasks write to
 * separate rows, which is what lets them run without locks.
 */
#include "kscene/hdri/quadimage.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>


#include "kscene/hdri/painter.h"
#include "kscene/hdri/parallel.h"
#include "vyrrender/core/vyrrender.h"

namespace vyr {
namespace hdri {

namespace {
constexpr float kPi = 3.14159265358979323846f;
inline float clamp01(float x) { return x < 0 ? 0 : (x > 1 ? 1 : x); }
} // namespace

// --------------------------------------------------------------- QuadImage

QuadImage::QuadImage(int32_t width, int32_t height)
{
    width = std::max(width, 0);
    height = std::max(height, 0);
    // A size of zero or less leaves an empty image without memory, and the sizes stay 0.
    if (width == 0 || height == 0)
        return;
    m_width = width;
    m_height = height;
    // Rounds up to whole blocks, so a width of 5 takes 8 pixels per row.
    m_stride = (width + 3) & ~3;
    m_blocks = static_cast<QuadBlock *>(vyr_malloc_aligned(blockCount() * sizeof(QuadBlock), 16));
    if (!m_blocks)
        throw std::bad_alloc();
}

QuadImage::~QuadImage() { release(); }

void QuadImage::release()
{
    if (m_blocks)
        vyr_free_aligned(m_blocks);
    // Resetting pointer and sizes makes a second release harmless, for example the destructor's
    // after a move.
    m_blocks = nullptr;
    m_width = m_height = m_stride = 0;
}

QuadImage::QuadImage(const QuadImage &o) : QuadImage(o.m_width, o.m_height)
{
    // An empty source leaves m_blocks null, and there is nothing to copy.
    if (m_blocks)
        std::memcpy(m_blocks, o.m_blocks, blockCount() * sizeof(QuadBlock));
}

QuadImage &QuadImage::operator=(const QuadImage &o)
{
    if (this != &o) {
        // The copy is made first, so if its allocation throws, this image keeps its old content.
        QuadImage copy(o);
        *this = std::move(copy);
    }
    return *this;
}

QuadImage::QuadImage(QuadImage &&o) noexcept
    : m_width(o.m_width), m_height(o.m_height), m_stride(o.m_stride), m_blocks(o.m_blocks)
{
    // The memory now belongs to this image; the source must forget it, or both destructors would
    // free it.
    o.m_blocks = nullptr;
    o.m_width = o.m_height = o.m_stride = 0;
}

QuadImage &QuadImage::operator=(QuadImage &&o) noexcept
{
    if (this != &o) {
        release();
        m_width = o.m_width;
        m_height = o.m_height;
        m_stride = o.m_stride;
        m_blocks = o.m_blocks;
        o.m_blocks = nullptr;
        o.m_width = o.m_height = o.m_stride = 0;
    }
    return *this;
}

Rgb4 QuadImage::sampleBilinear(const float u[4], const float v[4]) const
{
    Rgb4 out;
    for (int i = 0; i < 4; ++i) {
        // u = 0 and u = 1 fall on the first and last pixel centre: at width 101, u = 0.5 gives x =
        // 50.
        const float x = u[i] * float(m_width - 1), y = v[i] * float(m_height - 1);
        const float fx0 = std::floor(x), fy0 = std::floor(y);
        const float fx = x - fx0, fy = y - fy0;
        // Positions slightly outside [0, 1] (or NaN) are held at the border.
        int x0 = std::clamp(int(fx0), 0, m_width - 1), y0 = std::clamp(int(fy0), 0, m_height - 1);
        int x1 = x0 + 1, y1 = y0 + 1;
        // The neighbour of the last column is column 0, and rows wrap the same way. At exactly u =
        // 1 the fraction fx is 0 and the wrapped pixel has no weight.
        if (x1 > m_width - 1)
            x1 -= m_width;
        if (y1 > m_height - 1)
            y1 -= m_height;
        float p[4][3];
        get(x0, y0, p[0][0], p[0][1], p[0][2]);
        get(x1, y0, p[1][0], p[1][1], p[1][2]);
        get(x0, y1, p[2][0], p[2][1], p[2][2]);
        get(x1, y1, p[3][0], p[3][1], p[3][2]);
        float res[3];
        for (int c = 0; c < 3; ++c) {
            const float top = p[0][c] + (p[1][c] - p[0][c]) * fx;
            const float bottom = p[2][c] + (p[3][c] - p[2][c]) * fx;
            res[c] = top + (bottom - top) * fy;
        }
        out.r[i] = res[0];
        out.g[i] = res[1];
        out.b[i] = res[2];
    }
    return out;
}

void QuadImage::sampleBilinear(float u, float v, float &r, float &g, float &b) const
{
    const float x = u * float(m_width - 1), y = v * float(m_height - 1);
    // Positions outside the image return pure red. Written as a negation, the test also catches
    // NaN, and an empty image fails it because its upper limit is -1.
    if (!(x >= 0 && y >= 0 && x <= float(m_width - 1) && y <= float(m_height - 1))) {
        r = 1;
        g = b = 0;
        return;
    }
    const float us[4] = {u, u, u, u}, vs[4] = {v, v, v, v};
    const Rgb4 s = sampleBilinear(us, vs);
    r = s.r[0];
    g = s.g[0];
    b = s.b[0];
}

// --------------------------------------------------------- ColorModifierOp

void ColorModifierOp::prepare(const ColorModifier &m)
{
    // A stored gamma of zero or less counts as 1, so the division below is defined.
    const float stored = m.storedGamma > 0 ? m.storedGamma : 1.0f;
    exponent = 1 / stored;
    hue = std::clamp(m.hue, 0.0f, 1.0f);
    saturation = std::clamp(m.saturation, -1.0f, 1.0f);
    for (int c = 0; c < 3; ++c)
        scale[c] = m.colorize[c] * m.gain;
    // Steps whose setting is within 1e-5 of neutral are skipped by apply.
    gammaActive = std::fabs(1 - stored) > 1e-5f;
    hueActive = std::fabs(hue) > 1e-5f;
    saturationActive = std::fabs(saturation) > 1e-5f;
    scaleActive = std::fabs(1 - m.gain) > 1e-5f || std::fabs(1 - m.colorize.r) > 1e-5f ||
                  std::fabs(1 - m.colorize.g) > 1e-5f || std::fabs(1 - m.colorize.b) > 1e-5f;
}

void ColorModifierOp::apply(float r[4], float g[4], float b[4]) const
{
    // The order of the steps matters: saturation and hue work on the unscaled colour, and gamma
    // comes last. The largest channel m stays fixed while the others move away from it: (0.8, 0.6,
    // 0.4) at saturation 0.5 becomes (0.8, 0.5, 0.2), and -1 turns it to grey.
    if (saturationActive)
        for (int i = 0; i < 4; ++i) {
            const float m = std::max({r[i], g[i], b[i]});
            r[i] = std::max(0.0f, r[i] - (m - r[i]) * saturation);
            g[i] = std::max(0.0f, g[i] - (m - g[i]) * saturation);
            b[i] = std::max(0.0f, b[i] - (m - b[i]) * saturation);
        }
    if (hueActive)
        for (int i = 0; i < 4; ++i) {
            const Hsv hsv = rgbToHsv(r[i], g[i], b[i]);
            float h = hsv.h + hue;
            if (h > 1)
                h -= 1;
            // Position on the colour wheel in sixths, from which three clamped ramps rebuild the
            // channels. Pure red moved by a third of a turn has c = 2, where only green is 1.
            const float c = 6 * h;
            r[i] = ((clamp01(std::fabs(c - 3) - 1) - 1) * hsv.s + 1) * hsv.v;
            g[i] = ((clamp01(2 - std::fabs(c - 2)) - 1) * hsv.s + 1) * hsv.v;
            b[i] = ((clamp01(2 - std::fabs(c - 4)) - 1) * hsv.s + 1) * hsv.v;
        }
    if (scaleActive)
        for (int i = 0; i < 4; ++i) {
            r[i] *= scale[0];
            g[i] *= scale[1];
            b[i] *= scale[2];
        }
    if (gammaActive)
        for (int i = 0; i < 4; ++i) {
            float *ch[3] = {&r[i], &g[i], &b[i]};
            // The power is taken of the magnitude and the sign put back, so negative channels
            // survive. Zero is passed through because its logarithm is not finite.
            for (float *x : ch)
                *x = *x == 0 ? 0 : std::copysign(std::exp(exponent * std::log(std::fabs(*x))), *x);
        }
}

void ColorModifierOp::apply(float &r, float &g, float &b) const
{
    // Only lane 0 carries the colour; the other three are filler and are not read back.
    float rr[4] = {r, 0, 0, 0}, gg[4] = {g, 0, 0, 0}, bb[4] = {b, 0, 0, 0};
    apply(rr, gg, bb);
    r = rr[0];
    g = gg[0];
    b = bb[0];
}

// -------------------------------------------------------------- BlurKernel

int BlurKernel::radius(int32_t width, int32_t height, float largest) const
{
    const double sigma = double(width) / 100.0 * double(m_blur) * 0.5;
    // The distance, in units of sigma, at which a pixel of the largest value has faded to 0.1. At
    // width 2000 and blur 2, sigma is 20 pixels; largest = 1 gives 2.15 and a radius of 43.
    const double n = std::sqrt(-2.0 * std::log(0.1 / std::max(1.0, double(largest))));
    // A kernel narrower than a pixel leaves the image as it is.
    const double reach = n * sigma;
    if (!(reach >= 1))
        return 0;
    const double r = std::ceil(reach);
    // The cap keeps the radius below both image sizes, so the wrap in blurImage goes round at most
    // once on each side.
    return int(std::min<double>({r, double(width - 1), double(height - 1)}));
}

void BlurKernel::blurImage(QuadImage &image, float largest, Painter *painter) const
{
    const int32_t w = image.width(), h = image.height();
    const int r = radius(w, h, largest);
    if (r < 1)
        return;
    // Must stay the same formula as in radius, or the kernel would be cut off at the wrong place.
    const double sigma = double(w) / 100.0 * double(m_blur) * 0.5;
    std::vector<float> weights(size_t(r) + 1);
    // The centre weight counts once and the others twice, for the two sides of the kernel.
    double sum = 1;
    weights[0] = 1;
    for (int k = 1; k <= r; ++k) {
        weights[size_t(k)] = float(std::exp(-double(k) * k / (2 * sigma * sigma)));
        sum += 2.0 * weights[size_t(k)];
    }
    for (float &x : weights)
        x = float(x / sum);

    // Vertical pass; rows past the poles are left out and the weights
    // renormalised. Written transposed: column x becomes row x.
    QuadImage temp(h, 4 * ((w + 3) / 4));
    // One task takes four columns, which is one block wide, and writes four rows of temp that no
    // other task touches. The row count of temp is rounded up to a multiple of four, so the last
    // group fits too.
    parallelFor(0, w, 4, [&](int32_t x) {
        // The group's column gathered first: the rows lie far apart.
        const int32_t bx = x >> 2;
        std::vector<QuadBlock> column(static_cast<size_t>(h));
        for (int32_t j = 0; j < h; ++j)
            column[size_t(j)] = image.row(j)[bx];
        for (int32_t y = 0; y < h; ++y) {
            float acc[12] = {};
            float wsum = 0;
            const int32_t j0 = std::max(0, y - r), j1 = std::min(h - 1, y + r);
            for (int32_t j = j0; j <= j1; ++j) {
                const float wt = weights[size_t(std::abs(j - y))];
                // Reads a block as 12 floats: four reds, four greens, four blues.
                const float *q = reinterpret_cast<const float *>(&column[size_t(j)]);
                for (int l = 0; l < 12; ++l)
                    acc[l] += wt * q[l];
                wsum += wt;
            }
            // In row 0 only the centre and one side of the kernel contribute; dividing by their
            // sum keeps the brightness.
            const float inv = 1 / wsum;
            for (int l = 0; l < 4; ++l)
                temp.set(y, x + l, acc[l] * inv, acc[4 + l] * inv, acc[8 + l] * inv);
        }
        // With a width that is a multiple of four, the w / 4 tasks add up to 0.5; the second pass
        // adds the other half.
        if (painter)
            painter->addProgress(2.0 / w);
    });

    // Horizontal pass over the transposed image; the azimuth wraps.
    parallelFor(0, h, 4, [&](int32_t y) {
        const int32_t by = y >> 2;
        // The last group may have fewer than four image rows, and only those are written back.
        const int32_t rows = std::min(4, h - y);
        // The group's temporary column, padded by r on both sides so the
        // wrap needs no modulo in the inner loop.
        std::vector<QuadBlock> line(size_t(w) + 2 * size_t(r));
        // Adding w before the second modulo keeps the index positive. For w = 8 and r = 3, entry 0
        // takes column 5, entry 3 column 0 and entry 13 column 2.
        for (int32_t i = 0; i < w + 2 * r; ++i)
            line[size_t(i)] = temp.row(((i - r) % w + w) % w)[by];
        for (int32_t x = 0; x < w; ++x) {
            float acc[12] = {};
            // The wrap means the full kernel is used at each x, so the normalised weights need no
            // further division.
            for (int k = -r; k <= r; ++k) {
                const float wt = weights[size_t(std::abs(k))];
                const float *q = reinterpret_cast<const float *>(&line[size_t(x - k + r)]);
                for (int l = 0; l < 12; ++l)
                    acc[l] += wt * q[l];
            }
            for (int l = 0; l < rows; ++l)
                image.set(x, y + l, acc[l], acc[4 + l], acc[8 + l]);
        }
        if (painter)
            painter->addProgress(2.0 / h);
    });
}

// ----------------------------------------------------------- TiltTransform

void rotationZY(double azimuth, double inclination, float out[9])
{
    const double ca = std::cos(azimuth), sa = std::sin(azimuth);
    const double ci = std::cos(inclination), si = std::sin(inclination);
    // Row-major matrices; the product turns about y by the inclination first and then about z by
    // the azimuth. It is summed in double and rounded once.
    const double rz[9] = {ca, -sa, 0, sa, ca, 0, 0, 0, 1};
    const double ry[9] = {ci, 0, si, 0, 1, 0, -si, 0, ci};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            double s = 0;
            for (int k = 0; k < 3; ++k)
                s += rz[3 * r + k] * ry[3 * k + c];
            out[3 * r + c] = float(s);
        }
}

TiltTransform::TiltTransform(float azimuth, float inclination)
    : m_azimuth(azimuth >= 0 && azimuth <= 2 * kPi ? azimuth : 0),
      m_inclination(inclination >= -kPi && inclination <= kPi ? inclination : 0)
{
    // Angles out of range, NaN included, were replaced by 0 above, so the matrix is built from the
    // stored values and not from the arguments.
    rotationZY(double(m_azimuth), double(m_inclination), m_rotation);
}

bool TiltTransform::needed(int32_t width) const
{
    const bool noInclination = std::fabs(m_inclination) < 1e-5f;
    if (noInclination && std::fabs(m_azimuth) < 1e-5f)
        return false;
    // A pure azimuth turn of less than one column changes nothing: width 1000 and azimuth 0.005
    // give 0.8, which floors to 0.
    if (noInclination && std::floor(double(width) * m_azimuth / (2 * kPi)) == 0)
        return false;
    return true;
}

QuadImage TiltTransform::tiltImage(const QuadImage &src) const
{
    const int32_t w = src.width(), h = src.height();
    QuadImage dst(w, h);
    if (dst.empty())
        return dst;
    if (std::fabs(m_inclination) > 1e-5f) {
        const float *m = m_rotation;
        parallelFor(0, h, 1, [&](int32_t y) {
            // Rows are taken at their centres, measured from the +z pole.
            const float theta = (float(y) + 0.5f) * kPi / float(h);
            const float st = std::sin(theta), ct = std::cos(theta);
            for (int32_t x0 = 0; x0 < w; x0 += 4) {
                float u[4], v[4];
                for (int l = 0; l < 4; ++l) {
                    // Lanes past the last column repeat it, which fills the padding of the final
                    // block.
                    const float phi = float(std::min(x0 + l, w - 1)) * 2 * kPi / float(w);
                    const float d[3] = {std::cos(phi) * st, std::sin(phi) * st, ct};
                    // The direction of the target pixel is rotated into the source, so each target
                    // pixel gets exactly one sample and no holes appear.
                    const float sx = m[0] * d[0] + m[1] * d[1] + m[2] * d[2];
                    const float sy = m[3] * d[0] + m[4] * d[1] + m[5] * d[2];
                    const float sz = m[6] * d[0] + m[7] * d[1] + m[8] * d[2];
                    // The sum lies in [0.5, 1.5] and is folded back: 90 degrees gives 1.25 and
                    // then 0.25, -90 degrees gives 0.75.
                    float uu = std::atan2(sy, sx) / (2 * kPi) + 1;
                    if (uu > 1)
                        uu -= 1;
                    u[l] = uu;
                    v[l] = std::acos(std::clamp(sz, -1.0f, 1.0f)) / kPi;
                }
                const Rgb4 s = src.sampleBilinear(u, v);
                QuadBlock &out = dst.row(y)[x0 >> 2];
                for (int l = 0; l < 4; ++l) {
                    out.r[l] = s.r[l];
                    out.g[l] = s.g[l];
                    out.b[l] = s.b[l];
                }
            }
        });
    } else {
        // Without inclination whole columns are copied and nothing is interpolated. At width 1000
        // and a quarter turn, column 0 takes source column 250; the modulo wraps the rest, in 64
        // bits so the sum cannot overflow.
        const int32_t shift = int32_t(std::floor(double(w) * m_azimuth / (2 * kPi)));
        parallelFor(0, h, 1, [&](int32_t y) {
            for (int32_t x = 0; x < w; ++x) {
                float r, g, b;
                src.get(int32_t((int64_t(x) + shift) % w), y, r, g, b);
                dst.set(x, y, r, g, b);
            }
        });
    }
    return dst;
}

} // namespace hdri
} // namespace vyr
