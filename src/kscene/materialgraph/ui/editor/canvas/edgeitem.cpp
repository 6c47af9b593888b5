#include "edgeitem.h"

#include <QtGui/QPainter>
#include <QtWidgets/QGraphicsView>

#include "kscene/materialgraph/core/graph/kshaderedge.h"
#include "kscene/materialgraph/core/graph/kshadergraph.h"
#include "edgegeometry.h"
#include "kgraphscene.h"
#include "nodeitem.h"

namespace vyrMaterialGraph {

EdgeItem::EdgeItem(const QPointer<KShaderGraph> &graph, EdgeId id) : m_graph(graph), m_id(id)
{
    setFlags(ItemIsSelectable | ItemSendsGeometryChanges);
    setZValue(-1024);
    setAcceptHoverEvents(true);
}

EdgeItem::~EdgeItem() = default;

KGraphScene *EdgeItem::graphScene() const { return qobject_cast<KGraphScene *>(scene()); }

void EdgeItem::updatePen()
{
    KGraphScene *s = graphScene();
    if (!s || s->views().isEmpty() || !m_graph)
        return;
    const KShaderEdge *e = m_graph->edge(m_id);
    if (!e)
        return;
    QGraphicsView *view = s->views().first();
    const auto colour = [view](const char *name) { return view->property(name).value<QColor>(); };
    QPen pen(Qt::SolidLine);
    pen.setWidth(3);
    const bool highlighted = isSelected() || m_hovered;
    const bool labelEdge = e->parameter() && e->parameter()->hasFlag(ShaderParameter::LabelInput);
    if (labelEdge || !e->isEnabled())
        pen.setDashPattern({3, 3});
    if (labelEdge)
        pen.setColor(Qt::red);
    else if (highlighted)
        pen.setColor(colour("edgeSelectedColor"));
    else
        pen.setColor(colour(e->isEnabled() ? "edgeEnabledColor" : "edgeDisabledColor"));
    setPen(pen);
}

void EdgeItem::updatePath()
{
    KGraphScene *s = graphScene();
    if (!s || !m_graph)
        return;
    NodeId source, target;
    if (!m_graph->edgeEndpoints(m_id, source, target))
        return;
    NodeItem *from = s->itemForNode(source);
    NodeItem *to = s->itemForNode(target);
    if (!from || !to)
        return;
    const QPointF a = mapFromItem(from, from->outputSocketRect().center());
    const QPointF b = mapFromItem(to, to->socketRect(m_id).center());
    setPath(edgeCurve(a, b));
    prepareGeometryChange();
    m_hitShape = QPainterPath();
    m_hitShape.addPolygon(edgeHitPolygon(a, b));
    m_hitShape.closeSubpath();
}

void EdgeItem::refresh()
{
    updatePen();
    updatePath();
}

void EdgeItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget)
{
    setBrush(Qt::NoBrush);
    updatePen();
    QGraphicsPathItem::paint(painter, option, widget);
}

void EdgeItem::hoverEnterEvent(QGraphicsSceneHoverEvent *)
{
    m_hovered = true;
    update();
}

void EdgeItem::hoverLeaveEvent(QGraphicsSceneHoverEvent *)
{
    m_hovered = false;
    update();
}

void EdgeItem::mouseDoubleClickEvent(QGraphicsSceneMouseEvent *)
{
    if (KGraphScene *s = graphScene())
        emit s->edgeDoubleClicked(m_id);
}

QVariant EdgeItem::itemChange(GraphicsItemChange change, const QVariant &value)
{
    if (change == ItemSceneHasChanged && graphScene())
        refresh();
    return QGraphicsPathItem::itemChange(change, value);
}

HalfEdgeItem::HalfEdgeItem() { setZValue(1024); }

HalfEdgeItem::~HalfEdgeItem() = default;

void HalfEdgeItem::setSource(NodeId source)
{
    m_source = source;
    auto *s = qobject_cast<KGraphScene *>(scene());
    if (!s || s->views().isEmpty())
        return;
    setPen(QPen(s->views().first()->property("edgeEnabledColor").value<QColor>(), 3));
    if (NodeItem *item = s->itemForNode(source)) {
        const QRectF r = item->outputSocketRect();
        m_start = mapFromItem(item, QPointF(r.right(), r.top() + r.height() / 2));
    }
}

void HalfEdgeItem::setEndPoint(const QPointF &point) { setPath(edgeCurve(m_start, point)); }

} // namespace vyrMaterialGraph
