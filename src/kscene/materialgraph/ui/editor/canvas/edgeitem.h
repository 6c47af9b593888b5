// The curve of one live edge, from the source's output socket to the
// target's input socket, and the curve that follows a dragged output.
#pragma once

#include <QtCore/QPointer>
#include <QtWidgets/QGraphicsPathItem>

#include "kscene/materialgraph/core/ids/graphid.h"

namespace vyrMaterialGraph {

// Shows edges as scene items that refer to the graph by id and never own any of it. An EdgeItem is
// refreshed when the graph or a node item changes, while a HalfEdgeItem has a source node and a
// free end. Both draw the same kind of curve.
class KGraphScene;
class KShaderGraph;

class EdgeItem : public QGraphicsPathItem {
public:
    // Returned by type(), which KGraphScene tests before it casts a selected item to EdgeItem.
    enum { Type = UserType + 2 };

    EdgeItem(const QPointer<KShaderGraph> &graph, EdgeId id);
    ~EdgeItem() override;

    QPainterPath shape() const override { return m_hitShape; }
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;
    int type() const override { return Type; }

    EdgeId id() const { return m_id; }
    void updatePath();
    void updatePen();
    void refresh();

protected:
    void contextMenuEvent(QGraphicsSceneContextMenuEvent *event) override;
    void hoverEnterEvent(QGraphicsSceneHoverEvent *event) override;
    void hoverLeaveEvent(QGraphicsSceneHoverEvent *event) override;
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent *event) override;
    QVariant itemChange(GraphicsItemChange change, const QVariant &value) override;

private:
    KGraphScene *graphScene() const;

    QPointer<KShaderGraph> m_graph;
    EdgeId m_id;
    bool m_hovered = false;
    // Kept apart from the drawn path: updatePath() sets both, and shape() returns this one, so the
    // mouse need not hit the thin curve exactly.
    QPainterPath m_hitShape;
};

class HalfEdgeItem : public QGraphicsPathItem {
public:
    HalfEdgeItem();
    ~HalfEdgeItem() override;

    void setSource(NodeId source);
    void setEndPoint(const QPointF &point);
    NodeId source() const { return m_source; }
    QPointF startPoint() const { return m_start; }

private:
    NodeId m_source;
    QPointF m_start;
};

} // namespace vyrMaterialGraph
