// The curve of an edge from an output socket A to an input socket B and the
// quadrilateral that selection and hovering use.
#pragma once

#include <QtCore/QPointF>
#include <QtGui/QPainterPath>

namespace vyrMaterialGraph {

// One cubic segment leaving A and entering B horizontally.
QPainterPath edgeCurve(const QPointF &a, const QPointF &b);
// A, (A.x + q, A.y + e), B, (B.x - q, B.y - e), A with q a quarter of the
// horizontal distance and e 20 units off a nearly straight line.
QPolygonF edgeHitPolygon(const QPointF &a, const QPointF &b);

} // namespace vyrMaterialGraph
