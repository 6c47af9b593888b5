// Deletes a set of nodes together with every node upstream of them that
// feeds nothing outside the set, so that dropping part of a graph leaves no
// orphaned subgraph behind. Made on the stack for one operation. GUI thread.
#pragma once

#include <QtCore/QList>
#include <QtCore/QSet>

#include "kscene/materialgraph/core/ids/graphid.h"

namespace vyrMaterialGraph {

class KShaderGraph;

class NodeRemovalSet {
public:
    explicit NodeRemovalSet(KShaderGraph *graph) : m_graph(graph) {}

    void add(NodeId id);
    // Takes in, pass by pass, every upstream node whose outputs all go to
    // nodes of the set.
    void expand();
    // Deletes every node of the set through the graph, in the order added;
    // the graph keeps them for undo.
    void removeAll();

    bool contains(NodeId id) const { return m_members.contains(id); }
    const QList<NodeId> &nodes() const { return m_nodes; }

private:
    KShaderGraph *m_graph;
    QList<NodeId> m_nodes;
    QSet<NodeId> m_members;
};

// The set under the name the material import knows it by.
using KGraphNodeSet = NodeRemovalSet;

} // namespace vyrMaterialGraph
