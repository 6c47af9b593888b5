// The whole state of a graph for undo: every node's deleted mark and a
// checkpoint of its values, every edge's deleted mark and enabled flag, the
// root and the sub-material state. Deleted nodes and edges stay in the
// graph's tables, so a snapshot restores them by id.
#pragma once

#include <memory>

#include <QtCore/QHash>
#include <QtCore/QPointer>
#include <QtCore/QSet>

#include "kscene/materialgraph/core/graph/kshadernode.h"
#include "kscene/materialgraph/core/ids/graphid.h"
#include "rtapi/values/vyrids.h"

namespace vyrMaterialGraph {

class KShaderGraph;

class KGraphSnapshot {
public:
    static std::unique_ptr<KGraphSnapshot> capture(KShaderGraph *graph);

    // Restores the graph (nothing once it is gone) and commits it at once,
    // without undo.
    void apply();
    KShaderGraph *graph() const { return m_graph.data(); }

private:
    struct EdgeState {
        bool deleted = false;
        bool enabled = true;
    };
    struct NodeState {
        bool deleted = false;
        std::shared_ptr<KShaderNode::Checkpoint> checkpoint;
    };

    QPointer<KShaderGraph> m_graph;
    QHash<EdgeId, EdgeState> m_edges;
    QHash<NodeId, NodeState> m_nodes;
    NodeId m_rootId;
    vyr::MaterialId m_activeSubMaterial;
    bool m_multiMaterial = false;
    QSet<NodeId> m_subMaterialRoots;
};

} // namespace vyrMaterialGraph
