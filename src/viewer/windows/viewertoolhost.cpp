/*
 * Lays manipulators, their panels, the click modes' panels and the notification bar over the
 * real-time graphics scene. An event filter on that scene offers each press, move and release
 * first to the manipulators in the GL overlay, then to the active click controller; what neither
 * takes goes on to the scene. Painting and tool input both pass through prepareGL, which brings
 * the overlay and the camera view info up to date. Picking converts scene points to render pixels
 * by the ratio of the two widths. A GL context must be set before a tool is adopted.
 */
#include "viewer/windows/viewertoolhost.h"

#include <QtWidgets/QGraphicsProxyWidget>
#include <QtWidgets/QGraphicsScene>
#include <QtWidgets/QGraphicsSceneMouseEvent>
#include <QtWidgets/QGraphicsView>

#include "libs/opengl_utility/core/iglcontext.h"

#include <algorithm>

#include "kscene/manipulators/handles/kmanipulator.h"
#include "kscene/manipulators/overlays/kgloverlay.h"
#include "kscene/manipulators/picking/kcameraviewinfo.h"
#include "kscene/manipulators/picking/kenginerayprovider.h"
#include "kscene/manipulators/picking/kimageclickcontext.h"
#include "kscene/manipulators/picking/kimageclickcontroller.h"
#include "kscene/manipulators/tools/krealtimecontroller.h"
#include "rtapi/api/vyrrt_api.h"
#include "rtapi/api/vyrrt_apilock.h"
#include "rtapi/scene/vyrrt_pick.h"
#include "viewer/document/viewerscene.h"
#include "vyrrender/scene/vyrscene.h"
#include "vyrwidgets/panels/knotificationbar.h"

namespace viewer {

ViewerToolHost::ViewerToolHost(Scene *scene, QGraphicsScene *view, QObject *parent)
    : QObject(parent), KManipulatorFactory(new KImageClickContext), m_scene(scene), m_view(view),
      m_rays(std::make_unique<KEngineRayProvider>())
{
    // The context was created without a parent in the initialiser list; from here on it is deleted
    // with this object.
    clickContext()->setParent(this);
    if (m_view) {
        m_view->installEventFilter(this);
        connect(m_view, &QGraphicsScene::sceneRectChanged, this, &ViewerToolHost::placePanels);
        m_bar = new KNotificationBar;
        // Embedding hands the bar to its proxy and the proxy to the scene, so the destructor
        // deletes neither.
        m_barProxy = m_view->addWidget(m_bar);
        m_barProxy->setZValue(10);
        m_barProxy->setObjectName(QStringLiteral("notificationArea"));
        connect(m_bar, &KNotificationBar::layoutChanged, this, &ViewerToolHost::placePanels);
    }
}

void ViewerToolHost::addNotificationAction(QAction *action)
{
    if (m_bar)
        m_bar->addNotificationAction(action);
}

// Null when the host was given no parent or one that is not a widget.
QWidget *ViewerToolHost::realtimeView() const { return qobject_cast<QWidget *>(parent()); }

ViewerToolHost::~ViewerToolHost()
{
    if (m_view)
        m_view->removeEventFilter(this);
    releaseGL();
}

void ViewerToolHost::setGLContext(opengl::IGLContext *context) { m_gl = context; }

// Afterwards the host is inert: prepareGL fails and adoptRenderTool returns at once until
// setGLContext is called again. Calling it twice does no harm, as the members are tested first.
void ViewerToolHost::releaseGL()
{
    if (m_overlay && m_overlay->isInitialized() && m_gl && m_gl->isReady())
        m_overlay->cleanupGL();
    m_overlay.reset();
    // Only forgotten, not deleted, since the GL context owns it.
    m_viewInfo = nullptr;
    m_gl = nullptr;
}

// Render pixels per scene unit: an engine image 1920 wide in a scene 960 wide gives 2.0. Zero
// means the scale is unknown, because there is no engine, scene or width yet, and callers must
// test for it.
double ViewerToolHost::renderScale() const
{
    vyrRT_api *api = m_scene ? m_scene->renderApi() : nullptr;
    if (!api || !m_view || m_view->sceneRect().width() <= 0)
        return 0.0;
    // Held while the engine's scene and its options are read.
    vyrRT_api_lock guard(*api);
    vyrScene *scene = api->scene_get();
    const vyrScene_options *options = scene ? vyr_scene_options(scene) : nullptr;
    return options && options->width > 0 ? options->width / m_view->sceneRect().width() : 0.0;
}

// The overlay needs a usable factor even before the engine has a size, so an unknown scale becomes
// 1.
float ViewerToolHost::imageScale() const
{
    const double scale = renderScale();
    return scale > 0.0 ? float(scale) : 1.f;
}

void ViewerToolHost::adoptRenderTool(const std::shared_ptr<KManipulator> &tool)
{
    if (!tool || !m_gl)
        return;
    // The overlay and the view info are made together with the first tool, so a non-null m_overlay
    // implies a view info for prepareGL.
    if (!m_overlay) {
        m_overlay = std::make_unique<KGLOverlay>(m_gl);
        m_viewInfo = new KCameraViewInfo(m_gl);
        // The context owns it.
        m_gl->setViewInfo(m_viewInfo);
    }
    m_overlay->addTool(tool);
    tool->setUserData(m_scene ? m_scene->renderApi() : nullptr);
    connect(tool.get(), &OpenGLRenderTool::requestUpdate, this, [this] {
        if (m_view)
            m_view->update();
    });
    QWidget *panel = tool->controllerWidget();
    if (panel && m_view) {
        // Read before embedding and applied again after it, so that the panel's visibility follows
        // the tool's state and not what embedding does to it.
        const bool shown = tool->isActive();
        QGraphicsProxyWidget *proxy = m_view->addWidget(panel);
        proxy->setZValue(10);
        proxy->setObjectName(QStringLiteral("toolPanel"));
        panel->setVisible(shown);
        connect(proxy, &QGraphicsWidget::visibleChanged, this, &ViewerToolHost::placePanels);
        // The visibleChanged connection was made after setVisible, so the first placement has to
        // be asked for here.
        placePanels();
    }
}

void ViewerToolHost::releaseRenderTool(const std::shared_ptr<KManipulator> &tool)
{
    if (!tool || !m_overlay)
        return;
    // The overlay drops the tool, but its panel is only hidden and its proxy stays in the scene.
    m_overlay->removeTool(tool);
    disconnect(tool.get(), nullptr, this, nullptr);
    if (QWidget *panel = tool->controllerWidget())
        panel->hide();
    if (m_view)
        m_view->update();
}

bool ViewerToolHost::hasActiveTool() const
{
    if (!m_overlay)
        return false;
    for (const auto &tool : m_overlay->tools())
        if (tool->isActive())
            return true;
    return false;
}

QList<std::shared_ptr<KManipulator>> ViewerToolHost::activeManipulators() const
{
    QList<std::shared_ptr<KManipulator>> out;
    if (m_overlay)
        for (const auto &tool : m_overlay->tools())
            if (auto manipulator = std::dynamic_pointer_cast<KManipulator>(tool); manipulator && tool->isActive())
                out.append(manipulator);
    return out;
}

// Makes the context current and syncs the overlay and the view info with the scene's size, the
// pixel ratio and the engine's camera. On false nothing may be painted or fed to the tools.
bool ViewerToolHost::prepareGL()
{
    if (!m_gl || !m_overlay || !m_view)
        return false;
    m_gl->makeCurrent();
    if (!m_gl->isReady())
        return false;
    const QList<QGraphicsView *> views = m_view->views();
    const float ratio = views.isEmpty() ? 1.f : float(views.first()->devicePixelRatioF());
    const QSizeF size = m_view->sceneRect().size();
    if (!m_overlay->isInitialized())
        m_overlay->initializeGL();
    // The overlay takes the logical size plus the ratio, while the viewport and view info take
    // device pixels: 800 by 600 at ratio 1.5 becomes 1200 by 900.
    m_overlay->resize(int(size.width()), int(size.height()), ratio, imageScale());
    const int w = int(size.width() * ratio), h = int(size.height() * ratio);
    glViewport(0, 0, w, h);
    m_viewInfo->setDevicePixelRatio(ratio);
    m_viewInfo->setViewportSize(w, h);
    m_viewInfo->updateFromEngine(m_scene ? m_scene->renderApi() : nullptr);
    m_viewInfo->apply();
    return true;
}

void ViewerToolHost::paintTools()
{
    if (!hasActiveTool() || !prepareGL())
        return;
    // Shapes first, then the planar tool over them.
    m_overlay->paint(nullptr, false);
    m_overlay->paint(nullptr, true);
}

bool ViewerToolHost::feedTools(QEvent::Type type, const QPointF &pos, Qt::MouseButtons buttons,
                               Qt::KeyboardModifiers modifiers)
{
    if (!hasActiveTool() || !prepareGL())
        return false;
    const QPoint at = pos.toPoint();
    if (type == QEvent::GraphicsSceneMousePress)
        return m_overlay->mousePressEvent(at, buttons, modifiers);
    if (type == QEvent::GraphicsSceneMouseMove)
        return m_overlay->mouseMoveEvent(at, buttons, modifiers);
    // Whatever is not a press or a move counts as a release; eventFilter passes no other types.
    return m_overlay->mouseReleaseEvent(at, buttons, modifiers);
}

IRayProvider *ViewerToolHost::rayProvider()
{
    // Set again on each call, so the provider follows the scene's current engine interface.
    m_rays->setApi(m_scene ? m_scene->renderApi() : nullptr);
    return m_rays.get();
}

bool ViewerToolHost::imagePixel(const QPointF &point, int32_t &x, int32_t &y) const
{
    // The view shows the render image scaled to the view.
    const double scale = renderScale();
    if (scale <= 0.0)
        return false;
    // The cast drops the fraction: at scale 1.5 the point (100.5, 40) becomes pixel (150, 60).
    x = int32_t(point.x() * scale);
    y = int32_t(point.y() * scale);
    return true;
}

bool ViewerToolHost::materialAt(const QPointF &point, int32_t &material, int32_t &object) const
{
    int32_t x = 0, y = 0;
    return imagePixel(point, x, y) && materialAtPixel(x, y, material, object);
}

bool ViewerToolHost::materialAtPixel(int32_t x, int32_t y, int32_t &material, int32_t &object) const
{
    if (!m_scene || !m_scene->renderApi())
        return false;
    vyrRT_pick hit;
    // An all-ones id counts as no hit. Both ids must be present, otherwise the outputs stay
    // untouched.
    if (!m_scene->renderApi()->pick(x, y, &hit, 0) || hit.object_id == 0xFFFFFFFFu ||
        hit.material_id == 0xFFFFFFFFu)
        return false;
    material = int32_t(hit.material_id);
    object = int32_t(hit.object_id);
    return true;
}

// Fills the click with the pixel, the ray's direction and, on a hit, the object and its normal. A
// miss that still has a ray succeeds with objectId -1, so a controller also hears of clicks beside
// the objects.
bool ViewerToolHost::clickAt(const QPointF &point, KImageClickData &click) const
{
    if (!imagePixel(point, click.x, click.y))
        return false;
    // Needs no null check: imagePixel succeeds only with a positive scale, which requires a scene
    // and its engine interface.
    vyrRT_api *api = m_scene->renderApi();
    vyrRT_pick hit;
    const bool found = api->pick(click.x, click.y, &hit, 0);
    vyrRT_api_lock guard(*api);
    if (!hit.ray)
        return false;
    const vyrVector &d = hit.ray->direction;
    click.direction[0] = d.x;
    click.direction[1] = d.y;
    click.direction[2] = d.z;
    if (found && hit.object_id != 0xFFFFFFFFu) {
        click.objectId = int32_t(hit.object_id);
        const vyrVector &n = hit.ray->hit_normal;
        click.normal[0] = n.x;
        click.normal[1] = n.y;
        click.normal[2] = n.z;
    } else {
        click.objectId = -1;
    }
    return true;
}

void ViewerToolHost::adoptPanel(KImageClickController *panel)
{
    if (!m_view || !panel)
        return;
    QGraphicsProxyWidget *proxy = m_view->addWidget(panel);
    proxy->setZValue(10);
    proxy->setObjectName(QStringLiteral("clickModePanel"));
    connect(proxy, &QGraphicsWidget::visibleChanged, this, &ViewerToolHost::placePanels);
    placePanels();
}

void ViewerToolHost::placePanels()
{
    if (!m_view)
        return;
    const QRectF area = m_view->sceneRect();
    QRectF bar;
    if (m_barProxy && m_bar) {
        // The proxy takes the bar's new size only once the bar is shown, so an
        // offer appearing would be placed by the old width, past the view's edge.
        const QSizeF size = m_bar->sizeHint();
        m_barProxy->resize(size);
        // Too wide for the view, it keeps its first (most wanted) offers in.
        m_barProxy->setPos(std::max(area.left(), area.right() - size.width() - 10), area.top() + 10);
        // A hidden bar leaves the rectangle empty, and the panels then keep the top position.
        if (m_bar->isVisible())
            bar = m_barProxy->sceneBoundingRect();
    }
    for (QGraphicsItem *item : m_view->items()) {
        auto *proxy = qgraphicsitem_cast<QGraphicsProxyWidget *>(item);
        // Click modes' and manipulators' panels.
        if (!proxy || !qobject_cast<KRealtimeController *>(proxy->widget()))
            continue;
        // Sized first, because the centring below uses the width. In a view 600 wide a panel of
        // 300 spans 150 to 450; a bar of 200 spans 390 to 590, so the panel moves below it.
        proxy->widget()->adjustSize();
        const QSizeF size = proxy->widget()->size();
        QPointF at(area.center().x() - size.width() / 2, area.top() + 10);
        // On a narrow view the mode's panel would cover the offers.
        if (!bar.isEmpty() && QRectF(at, size).intersects(bar))
            at.setY(bar.bottom() + 10);
        proxy->setPos(at);
    }
}

// Two flags carry a gesture from press to release: m_toolGrab when a manipulator took the press,
// m_clicking when a click mode did. Returning true keeps the event from the scene and so from
// camera navigation.
bool ViewerToolHost::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_view)
        return QObject::eventFilter(watched, event);
    const QEvent::Type type = event->type();
    if (type != QEvent::GraphicsSceneMousePress && type != QEvent::GraphicsSceneMouseMove &&
        type != QEvent::GraphicsSceneMouseRelease)
        return false;
    auto *mouse = static_cast<QGraphicsSceneMouseEvent *>(event);
    // A manipulator's handles and clicks come before click modes and
    // navigation; the panels keep their own clicks.
    bool overPanel = false;
    for (QGraphicsItem *item : m_view->items(mouse->scenePos()))
        overPanel = overPanel || item->isWidget();
    // A grabbing tool keeps getting events even over a panel, while a click mode's gesture
    // bypasses the tools until its release.
    if (m_toolGrab || (!overPanel && !m_clicking)) {
        const bool grabbed = m_toolGrab;
        // Cleared before the tools are fed, so the grab ends even if they refuse the release.
        if (type == QEvent::GraphicsSceneMouseRelease)
            m_toolGrab = false;
        if (feedTools(type, mouse->scenePos(), mouse->buttons(), mouse->modifiers())) {
            if (type == QEvent::GraphicsSceneMousePress)
                m_toolGrab = true;
            return true;
        }
        // The rest of a grabbed gesture is swallowed even when the tool ignores it, or navigation
        // would see moves without their press.
        if (grabbed)
            return true;
    }
    // A release is consumed only if a click mode took the press, so the scene gets the releases of
    // the presses it saw.
    if (type == QEvent::GraphicsSceneMouseRelease) {
        const bool taken = m_clicking;
        m_clicking = false;
        return taken;
    }
    // Click modes hear moves only after a press they took and with the left button still down;
    // plain hovering passes on.
    if (type == QEvent::GraphicsSceneMouseMove && (!m_clicking || !(mouse->buttons() & Qt::LeftButton)))
        return false;
    KImageClickContext *context = clickContext();
    if (!context || !context->activeController())
        return false;
    // The mode's own panel keeps its clicks.
    for (QGraphicsItem *item : m_view->items(mouse->scenePos()))
        if (item->isWidget())
            return false;
    KImageClickData click;
    click.buttons = type == QEvent::GraphicsSceneMousePress ? mouse->buttons() : Qt::MouseButtons(Qt::LeftButton);
    click.modifiers = mouse->modifiers();
    if (!clickAt(mouse->scenePos(), click))
        return false;
    const bool taken = context->dispatchClick(click);
    // Only the press decides who owns the gesture; the result of a later move leaves the flag
    // alone.
    if (type == QEvent::GraphicsSceneMousePress)
        m_clicking = taken;
    return taken;
}

} // namespace viewer
