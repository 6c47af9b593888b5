// One box per live node of a material graph: header texts, the type icon,
// input sockets on the left edge, the output socket on the right.
#pragma once

#include <QtCore/QPointer>
#include <QtGui/QPixmap>
#include <QtWidgets/QGraphicsItem>

#include "kscene/materialgraph/core/ids/graphid.h"
#include "kscene/materialgraph/core/parameters/shaderparameter.h"

namespace vyrMaterialGraph {

class KGraphScene;
class KShaderGraph;
class KShaderNode;

struct NodeSocket {
    ShaderParameterPtr parameter;
    EdgeId edgeId;
    int parameterIndex = -1;
    int number = -1;
    QRectF rect;
};

class NodeItem : public QGraphicsItem {
public:
    enum { Type = UserType + 1 };

    NodeItem(const QPointer<KShaderGraph> &graph, NodeId id);
    ~NodeItem() override;

    QRectF boundingRect() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;
    int type() const override { return Type; }

    virtual QRectF socketRect(EdgeId edge) const;
    virtual QRectF outputSocketRect() const;
    virtual bool hasOutputSocket() const;

    // Refreshes icon, header, sockets and box, then lets the edges follow.
    void updateGeometry();
    KShaderNode *node() const;
    QPointer<KShaderGraph> graph() const { return m_graph; }
    NodeId id() const { return m_id; }
    QRectF bodyRect() const { return m_bodyRect; }
    int socketCount() const { return int(m_sockets.size()); }
    int socketIndex(EdgeId edge) const;
    const NodeSocket *socketAt(const QPointF &point) const;
    const std::vector<NodeSocket> &sockets() const { return m_sockets; }
    bool hasHiddenInputs() const { return m_hasHiddenInputs; }
    QRectF plusRect() const { return m_plusRect; }
    QRectF nameRect() const { return m_nameRect; }
    QRectF titleRect() const { return m_titleRect; }
    QRectF captionRect() const { return m_captionRect; }
    void setEdited(bool on);
    bool isEdited() const { return m_edited; }
    // When this node is a material node, its label stack adds the source.
    void addLabel(NodeId source);
    // A node output dropped at `pos` (item coordinates): connects to the
    // socket there or, over the body, asks for the input. Returns whether
    // the payload named another live node of this graph.
    bool dropNodeOutput(const QByteArray &payload, const QPointF &pos, const QPoint &screenPos);

protected:
    void contextMenuEvent(QGraphicsSceneContextMenuEvent *event) override;
    void dragEnterEvent(QGraphicsSceneDragDropEvent *event) override;
    void dragMoveEvent(QGraphicsSceneDragDropEvent *event) override;
    void dropEvent(QGraphicsSceneDragDropEvent *event) override;
    void hoverMoveEvent(QGraphicsSceneHoverEvent *event) override;
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent *event) override;
    QVariant itemChange(GraphicsItemChange change, const QVariant &value) override;

private:
    double rebuildSockets(double y0);
    void dragNodeOutput(QGraphicsSceneMouseEvent *event, bool onOutput, EdgeId pressedEdge);
    KGraphScene *graphScene() const;
    QColor viewColor(const char *name, const QColor &fallback) const;

    std::vector<NodeSocket> m_sockets;
    QPixmap m_icon;
    QRectF m_bodyRect;
    QPointer<KShaderGraph> m_graph;
    NodeId m_id;
    bool m_hasHiddenInputs = false;
    QRectF m_plusRect;
    QRectF m_nameRect, m_titleRect, m_captionRect;
    bool m_edited = false;
    QPointF m_altPressPos;
    bool m_duplicating = false;
};

} // namespace vyrMaterialGraph
