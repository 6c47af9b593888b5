// Puts a finished image held in a GL texture into the current viewport:
// clears to the background colour and draws one textured quad, straight or
// through the image's own shader program.
#pragma once

#include <QtCore/QSize>
#include <QtGui/QColor>

#include "libs/opengl_utility/core/glmatrix.h"

class QOpenGLShaderProgram;
class QPaintDevice;

namespace opengl {

class IGLContext;
class Texture;

// An image the painter can draw.
class KDisplayImage {
public:
    virtual ~KDisplayImage() = default;
    // The pixels, or null.
    virtual Texture *texture() = 0;
    // Binds the image's program and returns it, or null to draw without one.
    virtual QOpenGLShaderProgram *bindProgram() { return nullptr; }
};

// Places the image in the viewport: the returned matrix becomes the
// model-view matrix under an orthographic projection in logical pixels.
class KTransformDelegate {
public:
    virtual ~KTransformDelegate() = default;
    virtual Matrix transform(const QSize &viewport, const QSize &image) = 0;
};

// The image at its own pixel size times the scale, centred and moved by
// the offset.
class KFixedAspectTransform : public KTransformDelegate {
public:
    Matrix transform(const QSize &viewport, const QSize &image) override;

    float scale = 1.0f;
    float offsetX = 0.0f;
    float offsetY = 0.0f;
    bool flipHorizontal = false;
    bool flipVertical = false;
};

// True when the context has framebuffer objects and shader programs.
bool supportsDisplayShaders(IGLContext *context);

class KImagePainter {
public:
    explicit KImagePainter(IGLContext *context);
    virtual ~KImagePainter() = default;

    void setBackgroundColor(const QColor &color) { m_background = color; }
    void setDevicePixelRatio(double ratio) { m_ratio = ratio; }
    void setViewportSize(const QSize &size) { m_viewport = size; }
    // Takes the device's size and pixel ratio; a null device changes nothing.
    void resizeToDevice(QPaintDevice *device);
    // Not owned; null stretches the image over the whole viewport.
    void setTransform(KTransformDelegate *transform) { m_transform = transform; }
    bool usesDisplayShaders() const { return m_useShaders; }

    QColor backgroundColor() const { return m_background; }
    double devicePixelRatio() const { return m_ratio; }
    QSize viewportSize() const { return m_viewport; }

    // The texture drawn, or null.
    Texture *paint(KDisplayImage *image);
    // Draws a texture without any shader.
    void paintFrame(const Texture *texture);

private:
    // An unset colour is invalid and reads as opaque black.
    QColor clearColor() const { return m_background.isValid() ? m_background : QColor(0, 0, 0, 255); }
    void prepareState();
    void setupViewport(int imageWidth, int imageHeight);
    static void drawQuad();

    // Asked once, at construction, which path to draw by.
    [[maybe_unused]] IGLContext *m_context;
    KTransformDelegate *m_transform = nullptr;
    QSize m_viewport;
    QColor m_background;
    double m_ratio = 1.0;
    bool m_useShaders;
};

} // namespace opengl
