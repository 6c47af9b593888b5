// The canvas of one material graph: an item per live node and edge, kept in
// step with the graph's notifications, and the canvas's editing actions.
// Every edit goes through the graph; the scene pushes no command itself.
#pragma once

#include <memory>

#include <QtCore/QHash>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QSet>
#include <QtCore/QTimer>
#include <QtWidgets/QGraphicsScene>

#include "kscene/materialgraph/core/ids/graphid.h"

class QAction;
class QActionGroup;
class QMenu;

// Destroys an item on a later turn of the event loop: the notification
// that removed it may arrive inside one of the item's own handlers.
template <class Item> class DelayedDelete : public QObject {
public:
    explicit DelayedDelete(Item *item) : m_item(item) {}
    ~DelayedDelete() override { delete m_item; }

private:
    Item *m_item;
};

namespace vyrMaterialGraph {

class EdgeItem;
class HalfEdgeItem;
class KShaderGraph;
class KShaderNode;
class NodeItem;

class KGraphScene : public QGraphicsScene {
    Q_OBJECT
public:
    explicit KGraphScene(QObject *parent = nullptr);
    ~KGraphScene() override;

    void setGraph(const QPointer<KShaderGraph> &graph);
    void detachGraph();
    QPointer<KShaderGraph> graph() const { return m_graph; }

    QList<QAction *> clipboardActions() const;
    QList<QAction *> previewActions(bool withStop) const;
    QAction *deleteAction() const { return m_delete; }
    QAction *selectAllAction() const { return m_selectAll; }

    QPointF newNodePosition() const;
    void setEditedNode(NodeId id);
    NodeId takeEditedNode();
    // The union of the node items; kept when there is none.
    void updateSceneRect();

    NodeItem *itemForNode(NodeId id) const { return m_nodeTable.value(id); }
    EdgeItem *itemForEdge(EdgeId id) const { return m_edgeTable.value(id); }
    void nodeMoved(NodeId id);
    void showHalfEdge(NodeId source, const QPointF &point);
    void hideHalfEdge();
    HalfEdgeItem *halfEdge() const { return m_halfEdge; }
    void selectNode(NodeId id);
    // The input menu after a node output was dropped on a node's body.
    void addLabelMenu(NodeId source, NodeId target, const QPoint &screenPos);
    void duplicateSelectionAndGrab();
    NodeId singleSelectedNode() const;
    void deleteSelectionChecked(const QList<QGraphicsItem *> &items);
    void updateActions();
    QSet<NodeId> selectedNodeIds() const;
    QSet<EdgeId> selectedEdgeIds(bool withNodeOutputs) const;

signals:
    void editNode(vyrMaterialGraph::NodeId id);
    void edgeDoubleClicked(vyrMaterialGraph::EdgeId id);

public slots:
    void deleteSelection();
    void duplicateSelection();
    void enableSelection();
    void selectAll();
    void disableSelection();
    void cutSelection();
    void copySelection();
    void paste();
    void autoAdjustLayout(vyrMaterialGraph::KShaderNode *node);
    void autoAdjustLayout();
    void nodeCreated(vyrMaterialGraph::NodeId nodeId);
    void nodeDeleted(vyrMaterialGraph::NodeId nodeId);
    void edgeCreated(vyrMaterialGraph::EdgeId edgeId);
    void edgeDeleted(vyrMaterialGraph::EdgeId edgeId);
    void nodeChanged(vyrMaterialGraph::NodeId nodeId);
    void edgeChanged(vyrMaterialGraph::EdgeId edgeId);
    void nodeReplaced(vyrMaterialGraph::NodeId original, vyrMaterialGraph::NodeId replacement);
    void stopPreview();
    void previewColor();
    void previewAlpha();
    void previewBump();

protected:
    void contextMenuEvent(QGraphicsSceneContextMenuEvent *event) override;
    void dragEnterEvent(QGraphicsSceneDragDropEvent *event) override;
    void dragMoveEvent(QGraphicsSceneDragDropEvent *event) override;
    void dropEvent(QGraphicsSceneDragDropEvent *event) override;

private:
    void rebuild();
    void buildContextMenu();
    NodeItem *createNodeItem(NodeId id);
    EdgeItem *createEdgeItem(EdgeId id);
    void setEdgesEnabled(bool on);
    void previewNode(int mode);
    void repaint() { update(QRectF()); }

    QPointer<KShaderGraph> m_graph;
    QHash<NodeId, NodeItem *> m_nodeTable;
    QHash<EdgeId, EdgeItem *> m_edgeTable;
    HalfEdgeItem *m_halfEdge = nullptr;
    bool m_dropInProgress = false;
    NodeId m_firstDropNode;
    QAction *m_delete, *m_duplicate, *m_enable, *m_disable, *m_selectAll, *m_clearSelection;
    QAction *m_cut, *m_copy, *m_paste, *m_stopPreview, *m_previewColor, *m_previewAlpha, *m_previewBump;
    QActionGroup *m_previewGroup;
    std::unique_ptr<QMenu> m_contextMenu;
    QTimer m_layoutTimer;
    QList<QMetaObject::Connection> m_connections;
};

} // namespace vyrMaterialGraph
