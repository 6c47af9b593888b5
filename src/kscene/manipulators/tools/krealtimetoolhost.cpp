/*
 * Hosts the manipulator overlays in a graphics view whose viewport is an OpenGL widget. The scene
 * draws the GL overlay and then the two painter overlays, and offers mouse events to the GL
 * overlay before the ordinary graphics items. Drawing and mouse handling both go through
 * prepareGL, which makes the context current, sets up the overlay once and refreshes the camera.
 * The engine set by setEngine is shared by the host, its ray provider and the scene.
 */
#include "kscene/manipulators/tools/krealtimetoolhost.h"

#include "kscene/manipulators/picking/kcameraviewinfo.h"
#include "kscene/manipulators/picking/kenginerayprovider.h"
#include "kscene/manipulators/overlays/kgloverlay.h"
#include "kscene/manipulators/picking/kimageclickcontext.h"
#include "kscene/manipulators/overlays/kpainteroverlay.h"
#include "libs/opengl_utility/core/opengl_utility.h"
#include "libs/opengl_utility/kopenglwidget.h"
#include "rtapi/api/vyrrt_api.h"
#include "rtapi/api/vyrrt_apilock.h"
#include "vyrrender/scene/vyrscene.h"

#include <QtGui/QOpenGLContext>
#include <QtGui/QPainter>
#include <QtWidgets/QGraphicsItem>
#include <QtWidgets/QGraphicsSceneMouseEvent>

KRealtimeToolScene::KRealtimeToolScene(KRealtimeToolHost *host, opengl::IGLContext *context)
    : KGraphicsScene(host, context), host_(host)
{
}

// Scene units are the view's logical pixels: with a 1600 pixel image in an 800 pixel view, (100,
// 50) maps to (200, 100).
QPointF KRealtimeToolScene::mapToImage(const QPointF &scenePos) const { return scenePos * host_->imageScale(); }

void KRealtimeToolScene::drawBackground(QPainter *painter, const QRectF &)
{
    // Raw GL calls have to sit between begin and end, so that QPainter can restore its own state
    // before the painter overlays use it.
    painter->beginNativePainting();
    if (host_->prepareGL()) {
        glClearColor(0.15f, 0.15f, 0.15f, 1.f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        // Shapes first, then the planar tool over them.
        glOverlay()->paint(nullptr, false);
        glOverlay()->paint(nullptr, true);
    }
    painter->endNativePainting();
    const QRect area = sceneRect().toRect();
    firstPainterOverlay()->paint(painter, area);
    secondPainterOverlay()->paint(painter, area);
}

bool KRealtimeToolScene::overPanel(const QPointF &scenePos) const
{
    for (QGraphicsItem *item : items(scenePos))
        if (item->isVisible())
            return true;
    return false;
}

void KRealtimeToolScene::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    // A visible item under the pointer takes the press before the tool does. prepareGL comes ahead
    // of the overlay call so that the overlay works with a current context and camera.
    if (!overPanel(event->scenePos()) && host_->prepareGL() &&
        glOverlay()->mousePressEvent(event->scenePos().toPoint(), event->buttons(), event->modifiers())) {
        toolGrab_ = true;
        event->accept();
        return;
    }
    KGraphicsScene::mousePressEvent(event);
}

void KRealtimeToolScene::mouseMoveEvent(QGraphicsSceneMouseEvent *event)
{
    // A running grab ignores panels, so a drag goes on when the pointer crosses one; without a
    // grab, moves over a panel go to the panel.
    if ((toolGrab_ || !overPanel(event->scenePos())) && host_->prepareGL() &&
        glOverlay()->mouseMoveEvent(event->scenePos().toPoint(), event->buttons(), event->modifiers())) {
        event->accept();
        return;
    }
    KGraphicsScene::mouseMoveEvent(event);
}

void KRealtimeToolScene::mouseReleaseEvent(QGraphicsSceneMouseEvent *event)
{
    const bool grabbed = toolGrab_;
    // Cleared before any return, so the grab ends even when prepareGL fails or the overlay
    // declines the release.
    toolGrab_ = false;
    if (grabbed && host_->prepareGL() &&
        glOverlay()->mouseReleaseEvent(event->scenePos().toPoint(), event->buttons(), event->modifiers())) {
        event->accept();
        return;
    }
    KGraphicsScene::mouseReleaseEvent(event);
}

KRealtimeToolHost::KRealtimeToolHost(QWidget *parent)
    : QGraphicsView(parent), KManipulatorFactory(new KImageClickContext), context_(OpenGL_Utility::create()),
      glWidget_(new KOpenGLWidget(context_.get())), rays_(std::make_unique<KEngineRayProvider>())
{
    // The click context was created without a parent; this makes the host its owner.
    clickContext()->setParent(this);
    setViewport(glWidget_);
    setViewportUpdateMode(QGraphicsView::FullViewportUpdate);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    // Moves arrive without a pressed button too, which hovering over the tool needs.
    setMouseTracking(true);
    viewInfo_ = new KCameraViewInfo(context_.get());
    context_->setViewInfo(viewInfo_);
    scene_ = std::make_unique<KRealtimeToolScene>(this, context_.get());
    setScene(scene_.get());
    // Pins the scene's origin to the view's top left corner, so scene positions equal view pixels.
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

KRealtimeToolHost::~KRealtimeToolHost()
{
    // The context goes with the viewport, after this object's members:
    // its last signal must not reach them.
    QObject::disconnect(contextGoing_);
    // Releases the overlay's GL objects while both the scene and the widget's context still exist.
    if (scene_ && scene_->glOverlay()->isInitialized() && glWidget_->context())
        scene_->glOverlay()->cleanupGL();
    // The view lets go of the scene before the scene is destroyed.
    setScene(nullptr);
    scene_.reset();
    // The GL objects of the context go while the widget's context lives.
    context_.reset();
}

void KRealtimeToolHost::setEngine(vyrRT_api *api)
{
    api_ = api;
    rays_->setApi(api);
    scene_->setUserData(api);
}

IRayProvider *KRealtimeToolHost::rayProvider() { return rays_.get(); }

KGraphicsScene *KRealtimeToolHost::graphicsScene() { return scene_.get(); }

void KRealtimeToolHost::pressTargetPressed(QObject *target) { emit pressTargetHit(target); }

float KRealtimeToolHost::imageScale() const
{
    // Without an engine, a width or valid options the scale is 1, so view and image pixels
    // coincide.
    if (!api_ || width() <= 0)
        return 1.f;
    vyrRT_api_lock guard(*api_);
    vyrScene *scene = api_->scene_get();
    const vyrScene_options *options = scene ? vyr_scene_options(scene) : nullptr;
    return options && options->width > 0 ? float(options->width) / float(width()) : 1.f;
}

void KRealtimeToolHost::ensureOverlayInitialized()
{
    KGLOverlay *overlay = scene_->glOverlay().get();
    // Called on every prepareGL, but goes on only while the overlay is uninitialized and the
    // context ready.
    if (overlay->isInitialized() || !context_->isReady())
        return;
    overlay->initializeGL();
    // The context can go before the host does; the overlay then cleans up while its GL objects can
    // still be reached. The connection is kept so the destructor can cut it.
    contextGoing_ = connect(glWidget_->context(), &QOpenGLContext::aboutToBeDestroyed, this, [this] {
        if (scene_ && scene_->glOverlay()->isInitialized())
            scene_->glOverlay()->cleanupGL();
    });
    // Sized at once, as the next resizeEvent may be long in coming.
    overlay->resize(width(), height(), float(devicePixelRatioF()), imageScale());
}

bool KRealtimeToolHost::prepareGL()
{
    if (!glWidget_->context() || glWidget_->initializeStatus() != 0)
        return false;
    context_->makeCurrent();
    if (!context_->isReady())
        return false;
    ensureOverlayInitialized();
    const float ratio = float(devicePixelRatioF());
    // GL counts device pixels: an 800x600 view at ratio 1.5 needs a 1200x900 viewport.
    glViewport(0, 0, int(width() * ratio), int(height() * ratio));
    viewInfo_->setDevicePixelRatio(ratio);
    viewInfo_->setViewportSize(int(width() * ratio), int(height() * ratio));
    // Must precede apply. When there is no camera to read, the last matrices stay and are applied
    // again.
    viewInfo_->updateFromEngine(api_);
    viewInfo_->apply();
    return true;
}

void KRealtimeToolHost::resizeEvent(QResizeEvent *event)
{
    QGraphicsView::resizeEvent(event);
    // Keeps the scene exactly as large as the view, one unit to a logical pixel, which the
    // overlays' mouse positions rely on.
    scene_->setSceneRect(0, 0, width(), height());
    const float ratio = float(devicePixelRatioF());
    scene_->glOverlay()->resize(width(), height(), ratio, imageScale());
    scene_->firstPainterOverlay()->resize(width(), height(), ratio);
    scene_->secondPainterOverlay()->resize(width(), height(), ratio);
}
