// The real-time view as a tool host: the image-click modes of the editors
// (the environment editor's highlight mode) receive the clicks on the
// product, with the surface and the viewing ray the engine finds there,
// before they become camera navigation; a mode's panel floats at the top of
// the view. The view's notification area sits at its top right corner; the
// material manager shows its actions there and makes its tools here.
#pragma once

#include <QtCore/QObject>
#include <QtCore/QPointF>
#include <QtCore/QPointer>
#include <QtWidgets/QGraphicsScene>

#include <memory>

#include "kscene/manipulators/handles/irealtimeviewcontext.h"
#include "kscene/manipulators/handles/kmanipulatorfactory.h"
#include "kscene/materialgraph/core/manager/imaterialeditorservices.h"
#include "vyrwidgets/panels/knotificationbar.h"

class KEngineRayProvider;
class QGraphicsProxyWidget;
struct KImageClickData;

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
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void placePanels();
    // The render image's pixel at the view point.
    bool imagePixel(const QPointF &point, int32_t &x, int32_t &y) const;

    Scene *m_scene;
    QPointer<QGraphicsScene> m_view;
    std::unique_ptr<KEngineRayProvider> m_rays;
    // A press taken by a click mode: its drag and release are the mode's too.
    bool m_clicking = false;
    QPointer<KNotificationBar> m_bar;
    QGraphicsProxyWidget *m_barProxy = nullptr;
};

} // namespace viewer
