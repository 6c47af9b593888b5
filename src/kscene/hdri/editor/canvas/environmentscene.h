// The editor canvas: the painted map of one environment as a flat 2:1
// latitude-longitude picture, drawn through OpenGL as the background of a
// graphics scene in degrees (x the azimuth from -180 at the left, y minus
// the inclination, +90 at the top), with the canvas items of the map's
// elements over it. The scene mirrors the map controller's element tree and
// keeps the canvas selection and the map's current element in step.
#pragma once

#include <QtCore/QPointer>
#include <QtWidgets/QGraphicsScene>
#include <QtWidgets/QGraphicsView>

#include <memory>

#include "kscene/hdri/hdrifwd.h"
#include "libs/opengl_utility/core/kimagepainter.h"

namespace opengl {
class IGLContext;
class KDefaultImage;
class KFallbackImage;
} // namespace opengl

namespace vyr {
namespace hdri {

class KEnvironmentCtrl;
class KMapCtrl;

// Places the 2:1 image in the largest rectangle of that aspect that fits
// the viewport, centred, first row at the top.
class KEnvironmentTransformDelegate : public opengl::KTransformDelegate {
public:
    opengl::Matrix transform(const QSize &viewport, const QSize &image) override;
};

class EnvironmentScene : public QGraphicsScene {
    Q_OBJECT
public:
    // The context may be null: then nothing is ever drawn.
    explicit EnvironmentScene(opengl::IGLContext *context);
    ~EnvironmentScene() override;

    // Null empties the canvas.
    void setEnvironmentCtrl(KEnvironmentCtrl *controller);
    KEnvironmentCtrl *environmentCtrl() const { return m_controller; }
    // The element's canvas item, or null.
    QGraphicsItem *itemFor(const ConstElementPtr &element) const;
    QGraphicsItem *backgroundItem() const { return m_background; }

    // Which display image the painter uses; false before the first upload.
    bool usesGpuImage() const { return m_gpuImage != nullptr; }
    bool usesFallbackImage() const { return m_fallbackImage != nullptr; }

public slots:
    // Uploads the controller's painted image and repaints.
    void updateImage();

protected:
    void drawBackground(QPainter *painter, const QRectF &rect) override;
    void dragEnterEvent(QGraphicsSceneDragDropEvent *event) override;
    void dragMoveEvent(QGraphicsSceneDragDropEvent *event) override;
    void dropEvent(QGraphicsSceneDragDropEvent *event) override;

private:
    void initPainter();
    void uploadImage();
    bool useGpuImage() const;
    void rebuildItems();
    void addGroupItems(const ConstGroupPtr &group);
    void addElementItems(const vyr::hdri::ConstDrawElementPtr &element);
    void removeElementItems(const ConstDrawElementPtr &element);
    void onElementRemoved(const vyr::hdri::ConstGroupPtr &group, int index,
                          const vyr::hdri::ConstDrawElementPtr &element);
    void onElementChanged(const vyr::hdri::ConstElementPtr &element);
    void replaceBackgroundItem();
    void onCurrentChanged(const vyr::hdri::ConstElementPtr &element);
    void onSelectionChanged();
    void disconnectControllers();

    QPointer<KEnvironmentCtrl> m_controller;
    QPointer<KMapCtrl> m_mapCtrl;
    QGraphicsItem *m_background = nullptr;
    opengl::IGLContext *m_context;
    std::unique_ptr<opengl::KImagePainter> m_painter;
    std::unique_ptr<opengl::KDefaultImage> m_gpuImage;
    std::unique_ptr<opengl::KFallbackImage> m_fallbackImage;
    std::unique_ptr<KEnvironmentTransformDelegate> m_transform;
    bool m_syncing = false;
    bool m_pendingUpload = false;
};

// Always shows the whole scene rectangle, at the 2:1 aspect.
class EnvironmentView : public QGraphicsView {
    Q_OBJECT
public:
    explicit EnvironmentView(QWidget *parent = nullptr);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
};

} // namespace hdri
} // namespace vyr
