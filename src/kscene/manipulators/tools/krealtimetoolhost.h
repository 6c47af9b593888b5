// A real-time view host for render tools: a graphics view over a GL widget
// with a graphics scene that paints its render tools in two passes and hands
// them the pointer, rays through the engine's camera and a view object from
// the camera's matrices. It is the manipulator factory of that view.
#pragma once

#include "kscene/manipulators/overlays/kgraphicsscene.h"
#include "kscene/manipulators/handles/kmanipulatorfactory.h"

#include <QtWidgets/QGraphicsView>

#include <memory>

class KCameraViewInfo;
class KEngineRayProvider;
class KOpenGLWidget;
class KRealtimeToolHost;
class OpenGL_Utility;
class vyrRT_api;

class KRealtimeToolScene : public KGraphicsScene {
public:
    KRealtimeToolScene(KRealtimeToolHost *host, opengl::IGLContext *context);

    QPointF mapToImage(const QPointF &scenePos) const override;

protected:
    void drawBackground(QPainter *painter, const QRectF &rect) override;
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override;

private:
    bool overPanel(const QPointF &scenePos) const;

    KRealtimeToolHost *host_;
    bool toolGrab_ = false;
};

class KRealtimeToolHost : public QGraphicsView, public IGraphicsSceneHost, public KManipulatorFactory {
    Q_OBJECT
public:
    explicit KRealtimeToolHost(QWidget *parent = nullptr);
    ~KRealtimeToolHost() override;

    // The render facade whose camera the view follows; the scene hands it
    // to its tools.
    void setEngine(vyrRT_api *api);
    vyrRT_api *engine() const { return api_; }

    IRayProvider *rayProvider() override;
    KGraphicsScene *graphicsScene() override;
    void pressTargetPressed(QObject *target) override;

    KRealtimeToolScene *toolScene() const { return scene_.get(); }
    KOpenGLWidget *glWidget() const { return glWidget_; }
    OpenGL_Utility *glContext() const { return context_.get(); }
    KCameraViewInfo *viewInfo() const { return viewInfo_; }
    // Render pixels per logical view pixel.
    float imageScale() const;
    // GL ready, current, viewport set and the camera's matrices applied:
    // the state in which the tools draw and pick.
    bool prepareGL();

signals:
    void pressTargetHit(QObject *target);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    friend class KRealtimeToolScene;
    void ensureOverlayInitialized();

    std::unique_ptr<OpenGL_Utility> context_;
    KOpenGLWidget *glWidget_;
    KCameraViewInfo *viewInfo_ = nullptr;
    std::unique_ptr<KEngineRayProvider> rays_;
    std::unique_ptr<KRealtimeToolScene> scene_;
    vyrRT_api *api_ = nullptr;
    QMetaObject::Connection contextGoing_;
};
