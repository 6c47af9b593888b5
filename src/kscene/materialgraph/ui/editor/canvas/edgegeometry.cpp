/*
 * Computes an edge's shapes from its two end points alone, a curve to draw and an outline to hit.
 */
#include "edgegeometry.h"

#include <cmath>

#include <QtGui/QPolygonF>

namespace vyrMaterialGraph {

QPainterPath edgeCurve(const QPointF &a, const QPointF &b)
{
    const double h = (b.x() - a.x()) / 2;
    QPainterPath path(a);
    path.cubicTo(QPointF(a.x() + h, a.y()), QPointF(b.x() - h, b.y()), b);
    return path;
}

QPolygonF edgeHitPolygon(const QPointF &a, const QPointF &b)
{
    const double q = (b.x() - a.x()) / 4;
    const double length = std::hypot(b.x() - a.x(), b.y() - a.y());
    double e = 0;
    if (length > 0) {
        // Signed distance of (A.x + q, A.y) from the line AB.
        const double d = q * (-(b.y() - a.y()) / length);
        // From (0,0) to (200,0) d is 0 and e is -20, giving corners (50,-20) and (150,20); to
        // (200,200) d is about -35 and e stays 0.
        if (std::abs(d) < 10)
            e = d < 0 ? 20 : -20;
    }
    QPolygonF polygon;
    polygon << a << QPointF(a.x() + q, a.y() + e) << b << QPointF(b.x() - q, b.y() - e) << a;
    return polygon;
}

} // namespace vyrMaterialGraph
