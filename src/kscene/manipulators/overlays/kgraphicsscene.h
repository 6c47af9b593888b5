// The graphics scene over a real-time view: the floating controller panels
// stacked in one movable panel, the GL overlay of the render tools and two
// painter overlays. The view host derives from it.
#pragma once

#include <QtCore/QMap>
#include <QtCore/QPointF>
#include <QtCore/QPointer>
#include <QtWidgets/QGraphicsScene>

#include <memory>

class QGraphicsProxyWidget;
class QMimeData;
class KGLOverlay;
class KGraphicsRectItem;
class KPainterOverlay;
class OpenGLRenderTool;
struct ToolSelection;
namespace opengl { class IGLContext; }

// What the scene calls of the view that hosts it.
class IGraphicsSceneHost {
public:
    virtual ~IGraphicsSceneHost() = default;
    // After a mouse press in the scene, with the press target that was set.
    virtual void pressTargetPressed(QObject *target) = 0;
};

// Receives the drags and drops on the scene, in image coordinates; each
// answers whether it accepts.
class KSceneDropHandler : public QObject {
public:
    using QObject::QObject;
    virtual bool dragEnter(const QMimeData *data, const QPointF &imagePos) = 0;
    virtual bool dragLeave(const QMimeData *data, const QPointF &imagePos) = 0;
    virtual bool dragMove(const QMimeData *data, const QPointF &imagePos) = 0;
    virtual bool drop(const QMimeData *data, const QPointF &imagePos) = 0;
};

class KGraphicsScene : public QGraphicsScene {
public:
    KGraphicsScene(IGraphicsSceneHost *host, opengl::IGLContext *context, QObject *parent = nullptr);
    ~KGraphicsScene() override;

    void addController(QWidget *widget);
    void removeController(QWidget *widget);
    // Stacks the visible panels top down, all as wide as the widest.
    void layoutControllers();
    QGraphicsProxyWidget *proxyOf(QWidget *widget) const { return controllers_.value(widget); }
    const QMap<QWidget *, QGraphicsProxyWidget *> &controllers() const { return controllers_; }
    KGraphicsRectItem *panel() const { return panel_; }

    void addRenderTool(const std::shared_ptr<OpenGLRenderTool> &tool);
    void removeRenderTool(const std::shared_ptr<OpenGLRenderTool> &tool);

    void notifySelection(std::unique_ptr<ToolSelection> selection);
    void notifyKindZero();
    void notifyKindOne();

    void setGLOverlay(const std::shared_ptr<KGLOverlay> &overlay);
    const std::shared_ptr<KGLOverlay> &glOverlay() const { return glOverlay_; }
    const std::shared_ptr<KPainterOverlay> &firstPainterOverlay() const { return painterOverlay1_; }
    const std::shared_ptr<KPainterOverlay> &secondPainterOverlay() const { return painterOverlay2_; }
    void setUserData(void *data);
    void *userData() const { return userData_; }
    void setDropHandler(KSceneDropHandler *handler) { dropHandler_ = handler; }
    void setPressTarget(QObject *target) { pressTarget_ = target; }

    bool hasFocusedSpinBox() const;

    // Scene position to the image position handed to the drop handler.
    virtual QPointF mapToImage(const QPointF &scenePos) const = 0;

protected:
    virtual void userDataSet() {}
    virtual void userDataCleared() {}

    void dragEnterEvent(QGraphicsSceneDragDropEvent *event) override;
    void dragMoveEvent(QGraphicsSceneDragDropEvent *event) override;
    void dragLeaveEvent(QGraphicsSceneDragDropEvent *event) override;
    void dropEvent(QGraphicsSceneDragDropEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;

private:
    void repaintAll();

    IGraphicsSceneHost *host_;
    std::shared_ptr<KGLOverlay> glOverlay_;
    std::shared_ptr<KPainterOverlay> painterOverlay1_;
    std::shared_ptr<KPainterOverlay> painterOverlay2_;
    KGraphicsRectItem *panel_;
    QMap<QWidget *, QGraphicsProxyWidget *> controllers_;
    QPointer<KSceneDropHandler> dropHandler_;
    QPointer<QObject> pressTarget_;
    void *userData_ = nullptr;
    int toolCounter_ = 0;
};
