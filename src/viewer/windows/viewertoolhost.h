// The real-time view as a tool host: the image-click modes of the editors
// (the environment editor's highlight mode) receive the clicks on the
// product, with the surface and the viewing ray the engine finds there,
// before they become camera navigation; a mode's panel floats at the top of
// the view. The view's notification area sits at its top right corner; the
// material manager shows its actions there and makes its tools here.
#pragma once

#include <QtCore/QEvent>
#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QPointF>
#include <QtCore/QPointer>
#include <QtWidgets/QGraphicsScene>

#include <memory>

#include "kscene/manipulators/handles/irealtimeviewcontext.h"
#include "kscene/manipulators/handles/kmanipulatorfactory.h"
#include "kscene/materialgraph/core/manager/imaterialeditorservices.h"
#include "vyrwidgets/panels/knotificationbar.h"

class KCameraViewInfo;
class KEngineRayProvider;
class KGLOverlay;
class KManipulator;
class QGraphicsProxyWidget;
struct KImageClickData;
namespace opengl {
class IGLContext;
}

namespace viewer {

class Scene;

class ViewerToolHost : public QObject,
                       public KManipulatorFactory,
                       public IRealtimeViewContext,
                       public vyrMaterialGraph::INotificationBarHost {
    Q_OBJECT
public:
    // Watches the mouse on the view's graphics scene.
    ViewerToolHost(Scene *scene, QGraphicsScene *view, QObject *parent = nullptr);
    ~ViewerToolHost() override;

    IRayProvider *rayProvider() override;
    // None: the real-time view's scene is not a manipulator scene.
    KGraphicsScene *graphicsScene() override { return nullptr; }

    KManipulatorFactory *manipulatorFactory() override { return this; }
    void addNotificationAction(QAction *action) override;
    // The widget that holds the view.
    QWidget *realtimeView() const override;
    // The view's GL context, in which the manipulators draw; without one
    // they are neither drawn nor fed.
    void setGLContext(opengl::IGLContext *context);
    // The manipulators let go of their GL objects; the owner calls it while
    // the context still lives. Nothing is drawn or fed afterwards.
    void releaseGL();
    // Draws the active manipulators over the frame; the caller has begun
    // native painting on the view's context.
    void paintTools();
    bool hasActiveTool() const;
    // The manipulators shown over the view now.
    QList<std::shared_ptr<KManipulator>> activeManipulators() const;
    KNotificationBar *notificationBar() const { return m_bar.data(); }

    // What the engine finds under the view point (logical pixels of the
    // view's scene): the object, its surface normal and the eye ray's
    // direction. False without an engine or a camera.
    bool clickAt(const QPointF &point, KImageClickData &click) const;
    // The engine material and the object under the view point; false where
    // no product is hit.
    bool materialAt(const QPointF &point, int32_t &material, int32_t &object) const;
    // The same at a pixel of the render image.
    bool materialAtPixel(int32_t x, int32_t y, int32_t &material, int32_t &object) const;

protected:
    void adoptPanel(KImageClickController *panel) override;
    void adoptRenderTool(const std::shared_ptr<KManipulator> &tool) override;
    void releaseRenderTool(const std::shared_ptr<KManipulator> &tool) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void placePanels();
    // The render image's pixel at the view point.
    bool imagePixel(const QPointF &point, int32_t &x, int32_t &y) const;
    // Render pixels per logical view pixel; 1 without a scene.
    // Render-image pixels per view pixel; 0 without an engine, a scene or a view.
    double renderScale() const;
    float imageScale() const;
    // The context current, the viewport and the camera's matrices set:
    // the state in which the manipulators draw and pick.
    bool prepareGL();
    // A manipulator took the event.
    bool feedTools(QEvent::Type type, const QPointF &pos, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers);

    Scene *m_scene;
    QPointer<QGraphicsScene> m_view;
    std::unique_ptr<KEngineRayProvider> m_rays;
    // A press taken by a click mode: its drag and release are the mode's too.
    bool m_clicking = false;
    // A press taken by a manipulator: its drag and release are its too.
    bool m_toolGrab = false;
    opengl::IGLContext *m_gl = nullptr;
    std::unique_ptr<KGLOverlay> m_overlay;
    KCameraViewInfo *m_viewInfo = nullptr;
    QPointer<KNotificationBar> m_bar;
    QGraphicsProxyWidget *m_barProxy = nullptr;
};

} // namespace viewer
