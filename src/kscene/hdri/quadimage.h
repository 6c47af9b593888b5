// The painter's intermediate images, laid out for four-wide arithmetic, and
// the operations on them: bilinear lookup with wrap, the prepared colour
// modifier, the brightness-aware Gaussian blur that wraps at the seam, and
// the tilt (a rotation of the whole sphere).
#pragma once

#include <cstddef>
#include <cstdint>

#include "kscene/hdri/colormodifier.h"

namespace vyr {
namespace hdri {

class Painter;

// Four horizontally adjacent pixels.
// Twelve floats in a row: R, G and B of the four pixels.
struct alignas(16) QuadBlock {
    float r[4];
    float g[4];
    float b[4];
};

struct Rgb4 {
    float r[4];
    float g[4];
    float b[4];
};

class QuadImage {
public:
    QuadImage() = default;
    // Contents not cleared; sizes below 0 count as 0.
    QuadImage(int32_t width, int32_t height);
    ~QuadImage();
    QuadImage(const QuadImage &other);
    QuadImage &operator=(const QuadImage &other);
    QuadImage(QuadImage &&other) noexcept;
    QuadImage &operator=(QuadImage &&other) noexcept;

    int32_t width() const { return m_width; }
    int32_t height() const { return m_height; }
    // Width raised to a multiple of 4.
    int32_t stride() const { return m_stride; }
    bool empty() const { return !m_blocks; }
    size_t blockCount() const { return size_t(m_stride / 4) * size_t(m_height); }

    QuadBlock *row(int32_t y) { return m_blocks + size_t(y) * size_t(m_stride / 4); }
    const QuadBlock *row(int32_t y) const { return m_blocks + size_t(y) * size_t(m_stride / 4); }
    void set(int32_t x, int32_t y, float r, float g, float b)
    {
        QuadBlock &q = row(y)[x >> 2];
        q.r[x & 3] = r;
        q.g[x & 3] = g;
        q.b[x & 3] = b;
    }
    void get(int32_t x, int32_t y, float &r, float &g, float &b) const
    {
        const QuadBlock &q = row(y)[x >> 2];
        r = q.r[x & 3];
        g = q.g[x & 3];
        b = q.b[x & 3];
    }

    // Four positions u, v in [0, 1].
    Rgb4 sampleBilinear(const float u[4], const float v[4]) const;
    // One position; (1, 0, 0) when the lower neighbours lie outside.
    void sampleBilinear(float u, float v, float &r, float &g, float &b) const;

private:
    void release();

    int32_t m_width = 0;
    int32_t m_height = 0;
    int32_t m_stride = 0;
    QuadBlock *m_blocks = nullptr;
};

class ColorModifierOp {
public:
    ColorModifierOp() = default;
    explicit ColorModifierOp(const ColorModifier &modifier) { prepare(modifier); }
    void prepare(const ColorModifier &modifier);
    // Four pixels in place.
    void apply(float r[4], float g[4], float b[4]) const;
    void apply(float &r, float &g, float &b) const;
    bool isNeutral() const { return !gammaActive && !hueActive && !saturationActive && !scaleActive; }

    float exponent = 1;
    float hue = 0;
    float saturation = 0;
    float scale[3] = {1, 1, 1};
    bool gammaActive = false;
    bool hueActive = false;
    bool saturationActive = false;
    bool scaleActive = false;
};

class BlurKernel {
public:
    explicit BlurKernel(float blur) : m_blur(blur > 0 ? blur : 0) {}
    bool isActive() const { return m_blur > 0; }
    // The radius the kernel takes on a width x height image whose largest
    // value is L; below 1 no blur happens.
    int radius(int32_t width, int32_t height, float largest) const;
    // In place; progress goes to the painter when given.
    void blurImage(QuadImage &image, float largest, Painter *painter) const;

private:
    float m_blur;
};

// R_z(azimuth) * R_y(inclination), right-handed, row by row; worked in
// doubles, stored as floats.
void rotationZY(double azimuth, double inclination, float out[9]);

class TiltTransform {
public:
    // Radians; out-of-range values become 0.
    TiltTransform(float azimuth, float inclination);
    bool needed(int32_t width) const;
    QuadImage tiltImage(const QuadImage &source) const;

private:
    float m_azimuth;
    float m_inclination;
    float m_rotation[9];
};

} // namespace hdri
} // namespace vyr
