#include "libs/opengl_utility/core/glinclude.h"

#include "viewer/windows/realtimescene.h"
#include "viewer/windows/viewertoolhost.h"

#include <QtGui/QWindow>
#include <QtWidgets/QGraphicsView>

#include <QtCore/QBuffer>
#include <QtGui/QIcon>
#include <QtGui/QPainter>
#include <QtGui/QWindow>
#include <QtWidgets/QGraphicsView>
#include <QtWidgets/QGraphicsSceneContextMenuEvent>
#include <QtWidgets/QGraphicsSceneDragDropEvent>
#include <QtWidgets/QGraphicsSceneMouseEvent>
#include <QtWidgets/QGraphicsSceneWheelEvent>

#include "kscene/imagestyle/kimagestylemanager.h"
#include "kscene/imagestyle/krtstyleview.h"
#include "kscene/realtime/kframehandler.h"
#include "kscene/realtime/kimagedisplay.h"
#include "kscene/realtime/kresolutioncontext.h"
#include "libs/opengl_utility/core/iglcontext.h"
#include "rtapi/api/vyrrt_api.h"
#include "rtapi/settings/vyrrt_settings.h"
#include "viewer/windows/drophandler.h"
#include "viewer/windows/mainwindow.h"
#include "viewer/windows/overlaytextpainter.h"
#include "viewer/windows/realtimeinput.h"
#include "viewer/document/viewerscene.h"
#include "vyrrender/core/vyrrender.h"

namespace words = vyrRT_settings_words;

namespace viewer {

namespace {
constexpr int kRenderResolution = 1;
constexpr int kSamplesRendered = 48;
constexpr int kCompleteSamples = 256;
constexpr int kNavigationInterval = 10;
constexpr int kWatermarkExtent = 72;
// The style view's passes run at half precision: so do its frames, made so
// by the engine as it finishes them.
constexpr bool kHalfFrames = true;
constexpr double kWatermarkOpacity = 0.3;
} // namespace

RealtimeScene::RealtimeScene(MainWindow *mainWindow, Scene *scene, opengl::IGLContext *context, QObject *parent)
    : QGraphicsScene(parent), m_frameHandler(scene->frameHandler()), m_scene(scene), m_context(context)
{
    m_overlay = std::make_unique<OverlayTextPainter>();
    m_input = std::make_unique<RealtimeInput>(scene->cameraContext(), scene->cameraController(), m_overlay.get());
    m_dropHandler = mainWindow ? createDropHandler(mainWindow, &MainWindow::openBundle) : std::make_unique<DropHandler>();
    setBackgroundBrush(Qt::NoBrush);
    setItemIndexMethod(QGraphicsScene::NoIndex);

    // A tick repaints only what shows and has changed: a new frame, the
    // first picture, or the overlay's message.
    connect(m_frameHandler, &KFrameHandler::frameUpdated, this, [this] {
        if (!isOnScreen())
            return;
        if (!m_hasPicture || m_frameHandler->frameReady() || m_overlay->message() != m_paintedMessage)
            update();
    });
    connect(m_input.get(), &RealtimeInput::resetTimer, m_scene, [this] { m_scene->requestFrame(kNavigationInterval, true); });
    // Before the first load too: its first frames are then float (half
    // floats) already.
    m_frameHandler->setHalfFrames(kHalfFrames);
    m_frameHandler->setFrameMode(true);
    connect(m_scene, &Scene::loaded, m_frameHandler, [this] { m_frameHandler->setFrameMode(true); });
    // The style view belongs to the engine that goes away.
    connect(m_scene, &Scene::unloaded, this, [this] {
        if (m_styleView && m_context)
            m_context->makeCurrent();
        m_styleView.reset();
        m_styledFrame = false;
        m_frameTexture = false;
        m_passPrepared = false;
        m_preparedFrame = false;
        m_hasPicture = false;
    });

    m_watermark = QIcon(QStringLiteral(":/ui/logo_overlay.png")).pixmap(kWatermarkExtent, QIcon::Normal, QIcon::Off);

    if (vyrImageStyle::KImageStyleManager *styles = m_scene->imageStyleManager())
        connect(styles, &vyrImageStyle::IImageStyleManager::currentStyleModified, this, [this] {
            if (!m_styleView)
                return;
            m_styleView->invalidate();
            update();
        });
    m_display = std::make_unique<KRealtimeImageDisplay>(m_context);
}

RealtimeScene::~RealtimeScene()
{
    // GL objects go with the view's context current.
    if (m_context && (m_styleView || m_display))
        m_context->makeCurrent();
    m_styleView.reset();
    m_display.reset();
}

void RealtimeScene::resizeViewport(const QSize &size)
{
    setSceneRect(0, 0, size.width(), size.height());
    KResolutionContext *resolution = m_scene->resolutionContext();
    resolution->viewportResized(size);
    m_display->resize(size, resolution->devicePixelRatio());
}

bool RealtimeScene::prepareStyleView()
{
    if (!m_context || !m_context->isReady())
        return false;
    m_context->makeCurrent();
    return createStyleView();
}

// With the context current.
bool RealtimeScene::createStyleView()
{
    if (!m_styleView)
        if (vyrImageStyle::KImageStyleManager *styles = m_scene->imageStyleManager())
            m_styleView = styles->createRealtimeView(m_context);
    return m_styleView != nullptr;
}

// The style view takes a fresh frame of the engine's; false for none.
bool RealtimeScene::styleFrame(const FrameHandle &frame)
{
    if (!frame.isValid())
        return false;
    if (frame.halfData())
        m_styleView->setHalfImage(frame.size(), frame.halfData());
    else if (frame.floatData())
        m_styleView->setImage(frame.size(), frame.hasAlpha(), frame.floatData(), frame.topRowFirst());
    else
        return false;
    m_styledFrame = true;
    return true;
}

void RealtimeScene::prepareFrameTexture(const QSize &frameSize)
{
    if (!m_styleView || m_styledFrame || frameSize.isEmpty())
        return;
    m_context->makeCurrent();
    // The texture of the kind the frames come in (with alpha once loaded:
    // the frame mode asks for it), so the first frame's upload finds it in
    // place instead of making a second one beside it.
    if (kHalfFrames)
        m_styleView->setHalfImage(frameSize, nullptr);
    else
        m_styleView->setImage(frameSize, true, nullptr);
    m_frameTexture = true;
}

void RealtimeScene::prepareStylePass()
{
    if (!m_styleView || !m_frameTexture || m_styledFrame)
        return;
    m_context->makeCurrent();
    m_styleView->setScreenSize(viewPixels());
    m_styleView->prepare();
    m_passPrepared = true;
}

bool RealtimeScene::prepareFirstPicture()
{
    if (m_hasPicture || m_styledFrame || !m_styleView || !m_context || !m_scene->renderApi())
        return false;
    m_context->makeCurrent();
    FrameHandle frame = m_frameHandler->takeFrame(false, kHalfFrames);
    if (!styleFrame(frame))
        return false;
    m_preparedFrame = true;
    frame.release();
    m_styleView->setScreenSize(viewPixels());
    // A picture drawn straight into the view is drawn by the paint, which
    // has no other picture to copy then.
    if (m_styleView->fitsScreen())
        return true;
    m_styleView->render();
    // Sent now, the passes run while the window maps and its widgets paint,
    // not first when the paint samples their result.
    glFlush();
    return true;
}

QSize RealtimeScene::viewPixels() const
{
    const QWidget *view = m_context ? m_context->widget() : nullptr;
    if (!view)
        return m_display->pixelSize();
    const double ratio = view->devicePixelRatioF();
    return QSize(int(view->width() * ratio), int(view->height() * ratio));
}

void RealtimeScene::showMessage(int message, int duration)
{
    // A message given before the first picture counts its time from that
    // picture: shown over a black view, it would be gone unread.
    m_pendingDuration = m_hasPicture ? 0 : duration;
    m_overlay->setMessage(message, m_hasPicture ? duration : 0);
    // Before the picture a repaint would put a black view on screen; the
    // first picture's paint draws the message.
    if (m_hasPicture)
        update();
}

bool RealtimeScene::isOnScreen() const
{
    for (QGraphicsView *view : views()) {
        const QWidget *top = view->window();
        if (view->isVisible() && top && top->windowHandle() && top->windowHandle()->isExposed())
            return true;
    }
    return false;
}

void RealtimeScene::drawBackground(QPainter *painter, const QRectF &)
{
    m_lastPaintStart = vyr_get_time();
    painter->beginNativePainting();
    glPushAttrib(0xFFFFF);
    if (vyrRT_api *api = m_scene->renderApi()) {
        vyrRT_settings record{};
        if (api->settings_get(kRenderResolution, &record)) {
            m_renderWidth = words::get<int32_t>(record, 0);
            m_renderHeight = words::get<int32_t>(record, 1);
        }
        glDrawBuffer(GL_COLOR_ATTACHMENT0);
        if (m_drawFrames)
            drawFrame();
    }
    glPopAttrib();
    // The state the overlays drawn after the background rely on: render
    // pixels with y pointing down.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // Without a render size yet there is no such projection (GL refuses
    // an empty box).
    if (m_renderWidth > 0 && m_renderHeight > 0) {
        glOrtho(0, m_renderWidth, 0, m_renderHeight, -1, 1);
        glScalef(1, -1, 1);
        glTranslatef(0, float(-m_renderHeight), 0);
    }
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glShadeModel(GL_FLAT);
    glDisable(GL_CULL_FACE);
    glDisable(GL_LIGHTING);
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_DEPTH_TEST);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    painter->endNativePainting();
}

void RealtimeScene::drawFrame()
{
    const int w = int(width());
    const int h = int(height());
    m_display->resize(QSize(w, h), m_scene->resolutionContext()->devicePixelRatio());
    // Without a new frame the last styled picture is painted again: no copy,
    // no upload, and no style pass but where the picture is drawn straight
    // into the view, whose last pass runs again. The first picture is the
    // frame styled while the window mapped: a newer one would hold it up by
    // another upload and run of the passes, and the next tick brings that
    // one.
    FrameHandle frame;
    if (!m_preparedFrame || m_hasPicture)
        frame = m_frameHandler->takeFrame((m_hasPicture || m_styledFrame) && m_styleView, kHalfFrames);
    if (frame.isValid())
        createStyleView();
    if (!m_styleView)
        return;
    const bool fresh = styleFrame(frame);
    frame.release();
    // A view made before the first frame holds only an empty texture.
    if (!m_styledFrame)
        return;
    // Drawn straight into the view where it fills it pixel for pixel: the
    // copy between, the size of the view, was held beside the frame.
    m_styleView->setScreenSize(m_display->pixelSize());
    const bool drawn = m_styleView->renderToScreen();
    if (drawn)
        m_display->paintDrawn();
    const opengl::Texture *texture = drawn ? nullptr : m_styleView->render();
    if (texture)
        m_display->paint(texture);
    if (drawn || texture) {
        ++m_paintedFrames;
        // A frame styled before the view showed is new to the screen too.
        if (fresh || m_preparedFrame)
            ++m_newFramesPainted;
        m_preparedFrame = false;
        if (!m_hasPicture) {
            m_hasPicture = true;
            if (m_pendingDuration > 0)
                m_overlay->setMessage(m_overlay->message(), m_pendingDuration);
            m_pendingDuration = 0;
            emit firstPicturePainted();
        }
    }
    glDisable(GL_COLOR_LOGIC_OP);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

void RealtimeScene::drawWatermark(QPainter *painter, int width, int height)
{
    if (!m_scene->packageSettings()->useWatermark || m_watermark.isNull())
        return;
    const int pw = m_watermark.width(), ph = m_watermark.height();
    if (pw < 1 || ph < 1)
        return;
    painter->save();
    painter->setOpacity(kWatermarkOpacity);
    for (int x = 0; x < width; x += pw)
        for (int y = 0; y < height; y += ph)
            painter->drawPixmap(x, y, m_watermark);
    painter->restore();
}

void RealtimeScene::setToolHost(ViewerToolHost *host) { m_toolHost = host; }

void RealtimeScene::drawForeground(QPainter *painter, const QRectF &rect)
{
    const int w = int(rect.width());
    const int h = int(rect.height());
    // The manipulators lie on the picture, under the watermark and text.
    if (m_toolHost && m_toolHost->hasActiveTool()) {
        painter->beginNativePainting();
        m_toolHost->paintTools();
        painter->endNativePainting();
    }
    drawWatermark(painter, w, h);
    const int message = m_overlay->message();
    vyrRT_api *api = m_scene->renderApi();
    if ((message == OverlayTextPainter::kNone || message == OverlayTextPainter::kRenderingComplete) && api) {
        vyrRT_settings record{};
        if (api->settings_get(kSamplesRendered, &record)) {
            const int samples = words::get<int32_t>(record, 0);
            const int next = samples >= kCompleteSamples ? OverlayTextPainter::kRenderingComplete : OverlayTextPainter::kNone;
            if (next != message)
                m_overlay->setMessage(next, 0);
        }
    }
    m_overlay->draw(painter, w);
    m_paintedMessage = m_overlay->message();
}

QImage RealtimeScene::frameImage()
{
    if (m_context)
        m_context->makeCurrent();
    if (!m_drawFrames || !m_styleView || !m_styledFrame)
        return QImage();
    return vyr::toQImage(m_styleView->renderToImage(), false);
}

bool RealtimeScene::renderImage(QByteArray &out, const QSize &size, const char *format, int quality)
{
    QImage image = frameImage();
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    if (qstrcmp(format, "PNG") == 0 && quality > 0)
        --quality;
    KResolutionContext *resolution = m_scene->resolutionContext();
    if (size.isValid())
        image = image.scaled(size, Qt::KeepAspectRatio, Qt::FastTransformation);
    else if (resolution->devicePixelRatio() != resolution->renderPixelRatio())
        image = image.scaled(QSize(m_renderWidth, m_renderHeight), Qt::KeepAspectRatio, Qt::FastTransformation);
    // A null image cannot be painted on, nor saved.
    if (image.isNull())
        return false;
    {
        QPainter painter(&image);
        drawWatermark(&painter, int(width()), int(height()));
        const QString label = tr("Solvane Viewer");
        QFont font = painter.font();
        font.setPixelSize(16);
        font.setWeight(75);
        const QFontMetrics metrics(font);
        const int tw = metrics.horizontalAdvance(label), th = metrics.height();
        const QRect box(20, int(height()) - th - 20, tw + 20, th);
        painter.fillRect(box, QColor(200, 200, 200, 100));
        painter.setPen(QColor(10, 10, 10, 100));
        painter.setFont(font);
        painter.drawText(box, Qt::AlignHCenter, label);
    }
    return image.save(&buffer, format, quality);
}

void RealtimeScene::contextMenuEvent(QGraphicsSceneContextMenuEvent *event) { event->accept(); }

void RealtimeScene::dragEnterEvent(QGraphicsSceneDragDropEvent *event) { m_dropHandler->dragEnter(event); }

void RealtimeScene::dragMoveEvent(QGraphicsSceneDragDropEvent *event) { m_dropHandler->dragEnter(event); }

void RealtimeScene::dropEvent(QGraphicsSceneDragDropEvent *event) { m_dropHandler->drop(event); }

void RealtimeScene::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    QGraphicsScene::mousePressEvent(event);
    if (!event->isAccepted())
        m_input->mousePressed(event->scenePos().toPoint(), event->buttons(), event->modifiers());
}

void RealtimeScene::mouseMoveEvent(QGraphicsSceneMouseEvent *event)
{
    QGraphicsScene::mouseMoveEvent(event);
    if (!event->isAccepted())
        m_input->mouseMoved(event->scenePos().toPoint(), event->buttons(), event->modifiers());
}

void RealtimeScene::mouseReleaseEvent(QGraphicsSceneMouseEvent *event)
{
    QGraphicsScene::mouseReleaseEvent(event);
    if (!event->isAccepted())
        m_input->mouseReleased(event->scenePos().toPoint(), event->buttons(), event->modifiers());
}

void RealtimeScene::wheelEvent(QGraphicsSceneWheelEvent *event)
{
    QGraphicsScene::wheelEvent(event);
    if (event->isAccepted())
        return;
    m_input->wheelMoved(event->delta(), event->modifiers());
    event->accept();
}

} // namespace viewer
