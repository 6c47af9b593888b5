// The graphics scene of the real-time view. It has no items of its own:
// each repaint draws the engine's newest frame, styled on the GPU, as the
// background and the watermark and overlay message as the foreground, and
// input no item takes becomes camera navigation.
#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QPointer>
#include <QtCore/QSize>
#include <QtGui/QImage>
#include <QtGui/QPixmap>
#include <QtWidgets/QGraphicsScene>

#include <memory>

class FrameHandle;
class KFrameHandler;
class KImageDisplay;

namespace opengl {
class IGLContext;
}
namespace vyrImageStyle {
class IRTStyleView;
}

namespace viewer {

class DropHandler;
class MainWindow;
class OverlayTextPainter;
class RealtimeInput;
class Scene;
class ViewerToolHost;

class RealtimeScene : public QGraphicsScene {
    Q_OBJECT
public:
    RealtimeScene(MainWindow *mainWindow, Scene *scene, opengl::IGLContext *context, QObject *parent = nullptr);
    ~RealtimeScene() override;

    void resizeViewport(const QSize &size);
    // Make, while a document loads, what its first picture would wait for:
    // the style view with its programs, then the texture of a frame of
    // `frameSize`. The view's context must be initialised; nothing is
    // drawn. False when there is no style view.
    bool prepareStyleView();
    void prepareFrameTexture(const QSize &frameSize);
    bool hasFrameTexture() const { return m_frameTexture || m_styledFrame; }
    // Runs the style's passes once on that texture (the driver compiles
    // them on their first use).
    void prepareStylePass();
    bool hasPreparedPass() const { return m_passPrepared || m_styledFrame; }
    // Once loaded, while the window maps: styles the engine's frame, so
    // that the first paint has only to draw it. True when it did.
    bool prepareFirstPicture();
    void showMessage(int message, int duration);
    // The styled frame with the watermark and the label, encoded as the
    // format asks; an invalid size keeps the frame's size. False when there
    // is no image or it cannot be written.
    bool renderImage(QByteArray &out, const QSize &size, const char *format, int quality);
    // The styled frame as an image, with nothing painted on it; null
    // without a style view.
    QImage frameImage();

    // Draws its manipulators over each frame; may be null.
    void setToolHost(ViewerToolHost *host);
    OverlayTextPainter *overlay() const { return m_overlay.get(); }
    RealtimeInput *input() const { return m_input.get(); }
    KImageDisplay *display() const { return m_display.get(); }
    bool hasStyleView() const { return m_styleView != nullptr; }
    QSize renderSize() const { return QSize(m_renderWidth, m_renderHeight); }
    // Repaints that reached the style view's output.
    int paintedFrames() const { return m_paintedFrames; }
    // A styled frame has reached the screen since the document loaded.
    bool hasPicture() const { return m_hasPicture; }
    // Repaints that showed a frame new to the view.
    int newFramesPainted() const { return m_newFramesPainted; }
    // When the last repaint began (vyr_get_time), 0 before the first.
    double lastPaintStart() const { return m_lastPaintStart; }

signals:
    void firstPicturePainted();

protected:
    void drawBackground(QPainter *painter, const QRectF &rect) override;
    void drawForeground(QPainter *painter, const QRectF &rect) override;
    void contextMenuEvent(QGraphicsSceneContextMenuEvent *event) override;
    void dragEnterEvent(QGraphicsSceneDragDropEvent *event) override;
    void dragMoveEvent(QGraphicsSceneDragDropEvent *event) override;
    void dropEvent(QGraphicsSceneDragDropEvent *event) override;
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override;
    void wheelEvent(QGraphicsSceneWheelEvent *event) override;

private:
    void drawFrame();
    // The view's size in pixels, its framebuffer's.
    QSize viewPixels() const;
    bool createStyleView();
    bool styleFrame(const FrameHandle &frame);
    bool isOnScreen() const;
    void drawWatermark(QPainter *painter, int width, int height);

    KFrameHandler *m_frameHandler;
    QPointer<ViewerToolHost> m_toolHost;
    Scene *m_scene;
    opengl::IGLContext *m_context;
    std::unique_ptr<OverlayTextPainter> m_overlay;
    std::unique_ptr<RealtimeInput> m_input;
    std::unique_ptr<DropHandler> m_dropHandler;
    int m_renderWidth = 0;
    int m_renderHeight = 0;
    QPixmap m_watermark;
    std::unique_ptr<KImageDisplay> m_display;
    std::shared_ptr<vyrImageStyle::IRTStyleView> m_styleView;
    bool m_drawFrames = true;
    bool m_styledFrame = false;
    bool m_frameTexture = false;
    bool m_passPrepared = false;
    bool m_preparedFrame = false;
    int m_paintedFrames = 0;
    bool m_hasPicture = false;
    int m_paintedMessage = 0;
    int m_pendingDuration = 0;
    int m_newFramesPainted = 0;
    double m_lastPaintStart = 0.0;
};

} // namespace viewer
