// What the real-time view paints its finished image through: a painter on
// the view's GL context, or (without textures) 8-bit pixels drawn through
// the display's colour management.
#pragma once

#include <QtCore/QSize>

#include <memory>

class KColorManagement;

namespace opengl {
class IGLContext;
class KImagePainter;
class Texture;
} // namespace opengl

class KImageDisplay {
public:
    virtual ~KImageDisplay() = default;
    virtual void resize(const QSize &viewport, double devicePixelRatio) = 0;
    virtual void drawImage(const QSize &size, const unsigned char *rgb) {}
    virtual void paint(const opengl::Texture *texture) = 0;
    // The same state after a picture drawn straight into the viewport, as
    // paint() would have shown it: one of pixelSize(), opaque.
    virtual void paintDrawn() {}
    // The viewport in pixels: a texture of that size is shown pixel for
    // pixel. Empty where no picture may be drawn straight into it.
    virtual QSize pixelSize() const { return QSize(); }
    virtual void *passthrough(void *value) { return value; }
};

class KRealtimeImageDisplay : public KImageDisplay {
public:
    explicit KRealtimeImageDisplay(opengl::IGLContext *context);
    ~KRealtimeImageDisplay() override;

    void resize(const QSize &viewport, double devicePixelRatio) override;
    // Leaves the state the 2D overlays drawn afterwards rely on.
    void paint(const opengl::Texture *texture) override;
    void paintDrawn() override;

    opengl::KImagePainter *painter() const { return m_painter.get(); }
    QSize viewportSize() const { return m_viewport; }
    QSize pixelSize() const override;

private:
    void leaveState();

    std::unique_ptr<opengl::KImagePainter> m_painter;
    QSize m_viewport;
};

class KFallbackImageDisplay : public KImageDisplay {
public:
    explicit KFallbackImageDisplay(KColorManagement *colorManagement);

    void resize(const QSize &viewport, double devicePixelRatio) override;
    // Stretched over the viewport.
    void drawImage(const QSize &size, const unsigned char *rgb) override;
    void paint(const opengl::Texture *texture) override;

private:
    // The pixels go up as they are; no conversion reads it yet.
    [[maybe_unused]] KColorManagement *m_cms;
    QSize m_viewport;
    double m_ratio = 1.0;
};
