// The painter's prepared forms of brushes: background painters that fill a
// whole row, and pin brush painters that shade and blend four pixels at a
// time. Each copies what it needs of its brush when it is made.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kscene/hdri/brush.h"
#include "kscene/hdri/pixelquad.h"
#include "kscene/hdri/quadimage.h"
#include "vyrrender/shaders/vyrsky.h"

struct vyrImage_data;

namespace vyr {
namespace hdri {

class Painter;

class BackgroundPainter {
public:
    virtual ~BackgroundPainter() = default;
    // Prepares the whole background.
    virtual bool paint(Painter &painter) { return true; }
    // Four normalised positions (u along the azimuth, v = 0 at the top).
    virtual Rgb4 sample(const float u[4], const float v[4]) const = 0;
    virtual bool hasCopySource() const { return true; }
    // Fills every block of the row.
    virtual void paintRow(int32_t row, float inclination, QuadBlock *blocks, int32_t blockCount) const = 0;
};

class ColorBrushPainter : public BackgroundPainter {
public:
    explicit ColorBrushPainter(const vyrColor &color) : m_color(color) {}
    Rgb4 sample(const float u[4], const float v[4]) const override;
    void paintRow(int32_t row, float inclination, QuadBlock *blocks, int32_t blockCount) const override;

private:
    vyrColor m_color;
};

class GradientBrushPainter : public BackgroundPainter {
public:
    explicit GradientBrushPainter(const BrushGradient &brush);
    Rgb4 sample(const float u[4], const float v[4]) const override;
    void paintRow(int32_t row, float inclination, QuadBlock *blocks, int32_t blockCount) const override;

private:
    vyrColor colorAt(float t) const;
    std::vector<ColorStop> m_stops;
    ColorModifierOp m_op;
};

class RasterBrushPainter : public BackgroundPainter {
public:
    explicit RasterBrushPainter(const ColorModifier &modifier) : m_op(modifier) {}
    Rgb4 sample(const float u[4], const float v[4]) const override;
    bool hasCopySource() const override { return !m_copySource.empty(); }
    void paintRow(int32_t row, float inclination, QuadBlock *blocks, int32_t blockCount) const override;

    // Blur, copy source, tilt.
    void finishImage(Painter &painter, float largest);
    const QuadImage &image() const { return m_image; }

protected:
    // Fills the painted background from rows of RGB floats (clamped at 0,
    // modified); returns the largest value written.
    float adjust(const std::function<const float *(int32_t row, std::vector<float> &scratch)> &source,
                 int32_t width, int32_t height);

    QuadImage m_image;
    QuadImage m_copySource;
    ColorModifierOp m_op;
};

class ImageBrushPainter : public RasterBrushPainter {
public:
    explicit ImageBrushPainter(const BrushImage &brush)
        : RasterBrushPainter(brush.colorModifier()), m_fileName(brush.filename())
    {
    }
    bool paint(Painter &painter) override;

private:
    std::string m_fileName;
};

class SkyBrushPainter : public RasterBrushPainter {
public:
    SkyBrushPainter(const vyrSky &sky, vyrScene *scene, const ColorModifier &modifier)
        : RasterBrushPainter(modifier), m_sky(sky), m_scene(scene)
    {
    }
    bool paint(Painter &painter) override;

private:
    vyrSky m_sky;
    vyrScene *m_scene;
};

class PinBrushPainter {
public:
    PinBrushPainter(BlendMode mode, int kind) : m_blendMode(mode), m_kind(kind) {}
    virtual ~PinBrushPainter() = default;
    virtual bool prepare(Painter &painter) { return true; }
    virtual void finish(Painter &painter) {}
    virtual int flags() const { return 0; }
    // Colour and alpha of the four lanes.
    virtual void shade(const PixelQuad &quad, Rgb4 &color, float alpha[4]) const = 0;

    void blend(PixelQuad &quad) const;
    int kind() const { return m_kind; }
    BlendMode blendMode() const { return m_blendMode; }

private:
    BlendMode m_blendMode;
    int m_kind;
};

class PinColorPainter : public PinBrushPainter {
public:
    PinColorPainter(const vyrColor &color, BlendMode mode) : PinBrushPainter(mode, KindColor), m_color(color) {}
    void shade(const PixelQuad &quad, Rgb4 &color, float alpha[4]) const override;

private:
    vyrColor m_color;
};

class PinGradientPainter : public PinBrushPainter {
public:
    PinGradientPainter(const BrushGradient &brush, bool rectangle);
    int flags() const override { return QuadLocalCoordinates; }
    void shade(const PixelQuad &quad, Rgb4 &color, float alpha[4]) const override;

private:
    std::vector<ColorStop> m_colorStops;
    std::vector<AlphaStop> m_alphaStops;
    bool m_rectangle;
    float m_cos, m_sin;
    ColorModifierOp m_op;
};

class PinImagePainter : public PinBrushPainter {
public:
    explicit PinImagePainter(const BrushImage &brush);
    ~PinImagePainter() override;
    bool prepare(Painter &painter) override;
    void finish(Painter &painter) override;
    int flags() const override { return QuadLocalCoordinates; }
    void shade(const PixelQuad &quad, Rgb4 &color, float alpha[4]) const override;

private:
    // RGBA at a texture position (t = 1 at the top).
    void lookup(float s, float t, float out[4]) const;

    std::string m_fileName;
    std::unique_ptr<vyrImage_data> m_image;
    bool m_full = false;
    ColorModifierOp m_op;
};

class PinCopyPainter : public PinBrushPainter {
public:
    explicit PinCopyPainter(const BrushCopy &brush);
    int flags() const override { return QuadLocalFrame; }
    void shade(const PixelQuad &quad, Rgb4 &color, float alpha[4]) const override;
    void setBackgroundPainter(const BackgroundPainter *background) { m_background = background; }

private:
    float m_rotation[9];
    const BackgroundPainter *m_background = nullptr;
    ColorModifierOp m_op;
};

// Colour times the gain of the brush's modifier.
vyrColor colorTimesGain(const BrushColor &brush);

} // namespace hdri
} // namespace vyr
