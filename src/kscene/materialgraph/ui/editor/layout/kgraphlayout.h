// Arranges graph nodes in columns: the start column at the origin, the
// columns that feed it to the left, each ordered to cut edge crossings and
// centred on the nodes it feeds. Works on its own small graph; never
// touches a material graph.
#pragma once

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QPointF>
#include <QtCore/QRectF>
#include <QtCore/QSet>

#include <vector>

#include "kscene/materialgraph/core/ids/graphid.h"

namespace vyrMaterialGraph {

struct LayoutNode {
    NodeId id;
    QRectF rect; // the box in item coordinates, (0, 0, 200, h)
    QPointF pos; // computed top-left corner in the scene
    int inputCount = 0;
    int outputCount = 1;
    int priority = 0; // 30 start node, 20 sub-material root, 10 material, 0 else
};

struct LayoutEdge {
    NodeId source;
    NodeId target;
    int sourceSocket = 0;
    int targetSocket = -1;
};

class LayoutGraph {
public:
    // A node already present is returned unchanged.
    LayoutNode &addNode(const LayoutNode &node);
    // False for a self edge, an unknown end, a socket out of range or an
    // edge that would close a cycle; such edges are dropped.
    bool addEdge(NodeId source, int sourceSocket, NodeId target, int targetSocket);
    QSet<NodeId> predecessors(NodeId id) const;
    QSet<NodeId> successors(NodeId id) const;

    LayoutNode *node(NodeId id);
    const QHash<NodeId, LayoutNode> &nodes() const { return m_nodes; }
    // Node ids in the order they were added.
    const QList<NodeId> &nodeOrder() const { return m_order; }
    const QList<LayoutEdge> &edges() const { return m_edges; }

private:
    bool reaches(NodeId from, NodeId to) const;

    QHash<NodeId, LayoutNode> m_nodes;
    QList<NodeId> m_order;
    QList<LayoutEdge> m_edges;
    QHash<NodeId, QSet<NodeId>> m_succ;
    QHash<NodeId, QSet<NodeId>> m_pred;
};

class KGraphLayout {
public:
    explicit KGraphLayout(LayoutGraph &graph) : m_graph(graph) {}

    // Values of 1 or less are ignored.
    void setMaxPerLayer(int count);
    void setSpacing(double vertical, double horizontal);
    void setOrigin(const QPointF &origin) { m_origin = origin; }

    // Computes the layers and writes every node's pos.
    void run();

    const QList<QList<NodeId>> &layers() const { return m_layers; }
    // Crossings of `order` (a candidate order of layer k) against layer k-1.
    int countCrossings(const QList<NodeId> &order, const QList<NodeId> &previous) const;

private:
    void buildLayers();
    void orderLayers();
    void place();
    void centerOnSuccessors();
    QRectF layerRect(const QList<NodeId> &layer) const;
    // The sources in `layer` of the edges into `previous`, in the order the
    // crossing count walks them.
    std::vector<NodeId> crossingSources(const QSet<NodeId> &layer, const QList<NodeId> &previous) const;

    LayoutGraph &m_graph;
    int m_maxPerLayer = 8;
    double m_verticalGap = 1;
    double m_horizontalGap = 1;
    QPointF m_origin;
    QList<QList<NodeId>> m_layers;
};

} // namespace vyrMaterialGraph
