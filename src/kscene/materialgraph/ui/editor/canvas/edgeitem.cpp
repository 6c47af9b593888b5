/*
 * Draws a graph edge as a curve between two node items and lets the user remove it, switch it on
 * or off, or insert a node into it. An EdgeItem keeps an id and looks its edge up when needed, so
 * an edge that is gone leaves it idle. Its path comes from the sockets of both node items, which
 * must be in the scene first. The half edge follows the cursor during a drag and needs its source
 * before its end point.
 */
#include "edgeitem.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QPainter>
#include <QtWidgets/QGraphicsSceneContextMenuEvent>
#include <QtWidgets/QMenu>
#include <QtWidgets/QGraphicsView>

#include "kscene/materialgraph/core/graph/kshaderedge.h"
#include "kscene/materialgraph/core/graph/kshadergraph.h"
#include "kscene/materialgraph/core/graph/kshadernode.h"
#include "kscene/materialgraph/core/graph/shadernodedescriptor.h"
#include "kscene/materialgraph/core/manager/kmaterialmanager.h"
#include "kscene/materialgraph/core/types/knodecategory.h"
#include "kscene/materialgraph/core/types/kshadertype.h"
#include "kscene/materialgraph/core/types/kshadertypemodel.h"
#include "kscene/materialgraph/core/types/ktypemenubuilder.h"
#include "kscene/materialgraph/core/types/validedgefilter.h"
#include "edgegeometry.h"
#include "kgraphscene.h"
#include "nodeitem.h"

namespace vyrMaterialGraph {

EdgeItem::EdgeItem(const QPointer<KShaderGraph> &graph, EdgeId id) : m_graph(graph), m_id(id)
{
    setFlags(ItemIsSelectable | ItemSendsGeometryChanges);
    // Edges lie beneath items of the default z value 0; the half edge, at 1024, lies above them.
    setZValue(-1024);
    setAcceptHoverEvents(true);
}

EdgeItem::~EdgeItem() = default;

KGraphScene *EdgeItem::graphScene() const { return qobject_cast<KGraphScene *>(scene()); }

void EdgeItem::updatePen()
{
    KGraphScene *s = graphScene();
    // The colours are dynamic properties of the scene's first view, so with no view the pen stays
    // as it was.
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
    // Dash lengths count in pen widths: 3 on and 3 off with a pen 3 wide are 9 units each.
    if (labelEdge || !e->isEnabled())
        pen.setDashPattern({3, 3});
    // Red for a label input wins over the highlight, and the highlight over the enabled and
    // disabled colours.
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
    // Without both node items the last path stays, which is why the scene's rebuild() makes nodes
    // before edges.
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
    // The pen is chosen again here because selecting or hovering only causes a repaint and does
    // not set it.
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

void EdgeItem::contextMenuEvent(QGraphicsSceneContextMenuEvent *event)
{
    // Accepted before any return, so that KGraphScene::contextMenuEvent sees the event as handled
    // and opens no menu of its own.
    event->accept();
    QPointer<KShaderGraph> graph = m_graph;
    KShaderEdge *e = graph ? graph->edge(m_id) : nullptr;
    QPointer<KGraphScene> s = graphScene();
    if (!e || !s)
        return;
    QMenu menu;
    QAction *remove = menu.addAction(QCoreApplication::translate("EdgeItem", "Remove"));
    const bool enabled = e->isEnabled();
    QAction *toggle = menu.addAction(enabled ? QCoreApplication::translate("EdgeItem", "Disable")
                                             : QCoreApplication::translate("EdgeItem", "Enable"));
    menu.addSeparator();
    // Copied out of the edge now: the insertion further down works from these values and not from
    // the edge.
    const NodeId target = e->target() ? e->target()->id() : NodeId();
    const NodeId source = e->source() ? e->source()->id() : NodeId();
    const QString parameter = e->parameterName();
    auto *manager = qobject_cast<KMaterialManager *>(graph->materialManager());
    if (manager && manager->shaderTypeModel() && e->target()) {
        ValidEdgeFilter filter(e->target()->type(), e->parameter());
        filter.setCategory(3); // utilities
        KTypeMenuBuilder builder(&menu, &filter);
        manager->shaderTypeModel()->accept(&builder, KNodeCategory());
    }
    // A local copy, because m_id goes with the item if the menu's loop deletes it.
    const EdgeId id = m_id;
    QAction *chosen = menu.exec(event->screenPos());
    // The menu's loop may have removed this edge or this item.
    e = graph ? graph->edge(id) : nullptr;
    if (!chosen || !e)
        return;
    if (chosen == remove) {
        e->remove(false);
        return;
    }
    if (chosen == toggle) {
        e->setEnabled(!enabled);
        return;
    }
    // Type entries carry their type name as data. For an edge from S to T, the new node N is
    // created with T's parameter as its target, then S is connected to N.
    const QString typeName = chosen->data().toString();
    if (typeName.isEmpty())
        return;
    ShaderNodeDescriptor descriptor(typeName);
    descriptor.setTarget(target, parameter).setPosition(event->scenePos());
    const NodeId created = graph->createNode(descriptor);
    KShaderNode *n = graph->findNode(created);
    if (!n)
        return;
    // The colour parameter is preferred, then the first connectable one; a node with neither stays
    // in the graph without the source joined to it.
    ShaderParameterPtr input = n->colorParameter();
    if (!input || !input->isValid()) {
        const QList<ShaderParameterPtr> connectable = n->parameters(true);
        input = connectable.isEmpty() ? ShaderParameterPtr() : connectable.first();
    }
    if (!input)
        return;
    graph->connect(source, created, input->name(), -1);
    if (s)
        emit s->editNode(created);
}

void EdgeItem::mouseDoubleClickEvent(QGraphicsSceneMouseEvent *)
{
    if (KGraphScene *s = graphScene())
        emit s->edgeDoubleClicked(m_id);
}

QVariant EdgeItem::itemChange(GraphicsItemChange change, const QVariant &value)
{
    // This change also arrives when the item leaves its scene; graphScene() is then null and
    // nothing is refreshed.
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
        // The curve starts at the middle of the socket's right side: a 10 by 10 socket at (90,40)
        // gives (100,45), before mapping.
        m_start = mapFromItem(item, QPointF(r.right(), r.top() + r.height() / 2));
    }
}

void HalfEdgeItem::setEndPoint(const QPointF &point) { setPath(edgeCurve(m_start, point)); }

} // namespace vyrMaterialGraph
