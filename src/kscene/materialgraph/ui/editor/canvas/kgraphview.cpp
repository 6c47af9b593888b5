/*
 * Zooms, centres and pans a graph scene through the view's transform and drag mode. The wheel
 * handler and the zoom and centre slots first have the scene recompute its rectangle from its node
 * items, so that they work from the graph's present extent; a view built without a scene skips
 * that step.
 */
#include "kgraphview.h"

#include <algorithm>
#include <cmath>

#include <QtGui/QMouseEvent>
#include <QtGui/QWheelEvent>

#include "kgraphscene.h"

namespace vyrMaterialGraph {

KGraphView::KGraphView(KGraphScene *scene, QWidget *parent)
    : QGraphicsView(scene, parent),
      m_nodeBackgroundColor(Qt::darkGray),
      m_nodeSocketColor(Qt::yellow),
      m_nodeSocketConnectedColor(Qt::yellow),
      m_nodeSocketBorderColor(Qt::black),
      m_nodeTextColor(Qt::black),
      m_edgeEnabledColor(Qt::yellow),
      m_edgeSelectedColor(Qt::green),
      m_edgeDisabledColor(Qt::red),
      m_activeMaterialColor(Qt::red),
      m_editColor(239, 133, 51, 255),
      m_previewNodeColor(Qt::red),
      m_graphScene(scene)
{
    setRenderHint(QPainter::Antialiasing);
    setAutoFillBackground(true);
    setAcceptDrops(true);
    setDragMode(ScrollHandDrag);
}

void KGraphView::wheelEvent(QWheelEvent *event)
{
    if (m_graphScene)
        m_graphScene->updateSceneRect();
    // A wheel step of 120 gives f = exp(-0.06), about 0.942, so dividing by f enlarges by some 6
    // %; -120 shrinks by the same ratio.
    const float f = std::exp(-0.0005f * float(event->angleDelta().y()));
    QTransform t = transform();
    // Unbounded zoom would reach a singular transform: keep the scale in range.
    const double current = std::hypot(t.m11(), t.m12());
    const double wanted = std::clamp(current / f, kMinScale, kMaxScale);
    // Scaling by the ratio of the clamped to the current scale makes the last step end exactly on
    // the limit.
    const double factor = current > 0 ? wanted / current : 1;
    t.scale(factor, factor);
    setTransform(t, false);
    event->accept();
}

void KGraphView::zoom100()
{
    if (m_graphScene)
        m_graphScene->updateSceneRect();
    setTransform(QTransform(), false);
}

void KGraphView::center()
{
    if (m_graphScene)
        m_graphScene->updateSceneRect();
    centerOn(sceneRect().center());
}

void KGraphView::zoomToFit()
{
    if (m_graphScene)
        m_graphScene->updateSceneRect();
    const QRectF r = sceneRect();
    const QPointF c = r.center();
    const QSize s = size();
    // The tighter axis decides: a 2000 x 1000 scene in a 1000 x 800 view gives max(1.25, 2) = 2,
    // hence scale 0.5. A ratio below 1 keeps 100 %.
    const double ratio = std::max(r.height() / s.height(), r.width() / s.width());
    const double a = ratio < 1 ? 1 : 1 / ratio;
    QTransform t;
    t.translate(c.x(), c.y());
    t.scale(a, a);
    setTransform(t, false);
}

void KGraphView::mousePressEvent(QMouseEvent *event)
{
    // Has to precede the base handler, which reads the drag mode to start either panning or the
    // rubber band.
    setDragMode(event->modifiers() & Qt::ShiftModifier ? RubberBandDrag : ScrollHandDrag);
    QGraphicsView::mousePressEvent(event);
}

} // namespace vyrMaterialGraph
