/*
 * Joins floating controller widgets, GL render tools and two painter overlays in one graphics
 * scene. Adding a render tool places its controller widget in the shared panel, registers the tool
 * with the GL overlay and ties its update requests to a full repaint. The panel is laid out again
 * when a controller is added or changes visibility. Selection news, lost focus and user data
 * travel to the tools through the GL overlay, while drags and drops go to the drop handler.
 */
#include "kscene/manipulators/overlays/kgraphicsscene.h"

#include "kscene/manipulators/overlays/kgloverlay.h"
#include "kscene/manipulators/overlays/kpainteroverlay.h"
#include "kscene/manipulators/tools/krealtimecontroller.h"
#include "kscene/manipulators/tools/openglrendertool.h"
#include "kscene/manipulators/tools/toolselection.h"
#include "vyrwidgets/panels/kgraphicsrectitem.h"

#include <QtWidgets/QGraphicsProxyWidget>
#include <QtWidgets/QGraphicsSceneDragDropEvent>
#include <QtWidgets/QSpinBox>

#include <algorithm>

KGraphicsScene::KGraphicsScene(IGraphicsSceneHost *host, opengl::IGLContext *context, QObject *parent)
    : QGraphicsScene(parent), host_(host), glOverlay_(std::make_shared<KGLOverlay>(context)),
      painterOverlay1_(std::make_shared<KPainterOverlay>()), painterOverlay2_(std::make_shared<KPainterOverlay>()),
      panel_(new KGraphicsRectItem)
{
    // The scene takes ownership of the panel here, so the clear in the destructor deletes it along
    // with the proxies parented to it.
    addItem(panel_);
    for (const auto &overlay : {painterOverlay1_, painterOverlay2_})
        connect(overlay.get(), &KPainterOverlay::updateImage, this, &KGraphicsScene::repaintAll);
}

KGraphicsScene::~KGraphicsScene()
{
    // The proxies delete their widgets, whose teardown may still call back
    // into this scene: let that happen while the scene is whole.
    clear();
    controllers_.clear();
}

void KGraphicsScene::repaintAll() { update(QRectF()); }

void KGraphicsScene::addController(QWidget *widget)
{
    if (!widget)
        return;
    QGraphicsProxyWidget *proxy = addWidget(widget);
    proxy->setParentItem(panel_);
    if (auto *controller = qobject_cast<KRealtimeController *>(widget))
        connect(controller, &KRealtimeController::visibilityChanged, this, &KGraphicsScene::layoutControllers);
    connect(proxy, &QGraphicsObject::visibleChanged, this, &KGraphicsScene::layoutControllers);
    // Entered in the map before the layout runs, so that the new widget is counted in it.
    controllers_.insert(widget, proxy);
    layoutControllers();
    if (auto *controller = qobject_cast<KRealtimeController *>(widget))
        controller->setScene(this);
}

void KGraphicsScene::removeController(QWidget *widget)
{
    // Null is accepted because removeRenderTool passes on the tool's controller widget unchecked.
    // Only the map entry goes; the proxy is not deleted here.
    if (widget)
        controllers_.remove(widget);
}

void KGraphicsScene::layoutControllers()
{
    const bool anyVisible = std::any_of(controllers_.keyBegin(), controllers_.keyEnd(),
                                        [](QWidget *w) { return w->isVisible(); });
    // An empty map also ends here, since any_of over no elements is false.
    if (!anyVisible) {
        panel_->hide();
        return;
    }
    panel_->show();
    int width = 0, y = 0;
    for (auto it = controllers_.cbegin(); it != controllers_.cend(); ++it) {
        QWidget *w = it.key();
        if (!w->isVisible())
            continue;
        // Lift what the previous layout fixed, so the panel finds its own size.
        w->setMinimumSize(0, 0);
        w->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        w->adjustSize();
        it.value()->setPos(0, y);
        width = std::max(width, w->width());
        y += w->height();
    }
    // Visible widgets of 120 by 40 and 200 by 60, met in that order, sit at y 0 and 40 and make
    // the panel 200 by 100. The loop below then fixes the first at width 200 or, if it is a
    // centered controller, leaves it 120 wide and moves it to x = 40.
    panel_->setRect(0, 0, width, y);
    // A second pass is needed because the common width is known only once every visible widget has
    // been measured.
    for (auto it = controllers_.cbegin(); it != controllers_.cend(); ++it) {
        QWidget *w = it.key();
        auto *controller = qobject_cast<KRealtimeController *>(w);
        if (controller && controller->isCentered())
            it.value()->setPos((width - w->width()) / 2, it.value()->pos().y());
        else
            w->setFixedWidth(width);
    }
    panel_->confineToScene();
    repaintAll();
}

void KGraphicsScene::addRenderTool(const std::shared_ptr<OpenGLRenderTool> &tool)
{
    if (!tool)
        return;
    addController(tool->controllerWidget());
    glOverlay_->addTool(tool);
    tool->setUserData(userData_);
    // By now the tool has its user data and, if GL is initialized, its context and size. The
    // counter is raised before use, so the first tool gets 1 and a number is not used again after
    // a removal.
    tool->attach(this, ++toolCounter_);
    connect(tool.get(), &OpenGLRenderTool::requestUpdate, this, &KGraphicsScene::repaintAll);
}

void KGraphicsScene::removeRenderTool(const std::shared_ptr<OpenGLRenderTool> &tool)
{
    if (!tool)
        return;
    removeController(tool->controllerWidget());
    glOverlay_->removeTool(tool);
}

void KGraphicsScene::notifySelection(std::unique_ptr<ToolSelection> selection)
{
    // The selection is destroyed when this method returns, so a tool must not keep the reference
    // it is given.
    if (selection && glOverlay_)
        glOverlay_->notifySelection(*selection);
}

void KGraphicsScene::notifyKindZero()
{
    notifySelection(std::make_unique<ToolSelection>(ToolSelection{ToolSelection::SceneChange, -1}));
}

void KGraphicsScene::notifyKindOne()
{
    notifySelection(std::make_unique<ToolSelection>(ToolSelection{ToolSelection::SceneChangeOther, -1}));
}

void KGraphicsScene::setGLOverlay(const std::shared_ptr<KGLOverlay> &overlay) { glOverlay_ = overlay; }

void KGraphicsScene::setUserData(void *data)
{
    // The hooks run on a real change only. Going from one non-null pointer to another calls
    // userDataSet with no userDataCleared in between.
    if (data == userData_)
        return;
    userData_ = data;
    if (glOverlay_)
        glOverlay_->setUserData(data);
    if (data)
        userDataSet();
    else
        userDataCleared();
}

bool KGraphicsScene::hasFocusedSpinBox() const
{
    for (QWidget *w : controllers_.keys()) {
        if (w->isHidden())
            continue;
        const auto boxes = w->findChildren<QSpinBox *>();
        if (std::any_of(boxes.begin(), boxes.end(), [](QSpinBox *b) { return b->hasFocus(); }))
            return true;
    }
    return false;
}

void KGraphicsScene::dragEnterEvent(QGraphicsSceneDragDropEvent *event)
{
    // The QPointer turns null when the handler is deleted; from then on the event's accepted state
    // is left as it came.
    if (dropHandler_)
        event->setAccepted(dropHandler_->dragEnter(event->mimeData(), mapToImage(event->scenePos())));
}

void KGraphicsScene::dragMoveEvent(QGraphicsSceneDragDropEvent *event)
{
    if (dropHandler_)
        event->setAccepted(dropHandler_->dragMove(event->mimeData(), mapToImage(event->scenePos())));
}

void KGraphicsScene::dragLeaveEvent(QGraphicsSceneDragDropEvent *event)
{
    if (dropHandler_)
        event->setAccepted(dropHandler_->dragLeave(event->mimeData(), mapToImage(event->scenePos())));
}

void KGraphicsScene::dropEvent(QGraphicsSceneDragDropEvent *event)
{
    if (dropHandler_)
        event->setAccepted(dropHandler_->drop(event->mimeData(), mapToImage(event->scenePos())));
}

void KGraphicsScene::focusOutEvent(QFocusEvent *event)
{
    if (glOverlay_)
        glOverlay_->notifySelection(ToolSelection{ToolSelection::FocusLost, -1});
    QGraphicsScene::focusOutEvent(event);
}

void KGraphicsScene::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    QGraphicsScene::mousePressEvent(event);
    // The scene's items see the press first. Testing the QPointer afterwards also covers a target
    // deleted while they handled it.
    if (pressTarget_ && host_)
        host_->pressTargetPressed(pressTarget_);
}
