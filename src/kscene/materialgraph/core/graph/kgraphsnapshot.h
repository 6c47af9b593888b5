// The whole state of a graph for undo: every node's deleted mark and a
// checkpoint of its values, every edge's deleted mark, enabled flag and
// input index, the root and the sub-material state. Deleted nodes and edges stay in the
// graph's tables, so a snapshot restores them by id.
#pragma once

#include <memory>

#include <QtCore/QHash>
#include <QtCore/QList>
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
    // A sub-material switch is no change of its own: the snapshot of a
    // multi-material takes it up.
    void setActiveRoot(NodeId root, vyr::MaterialId active)
    {
        if (!m_multiMaterial)
            return;
        m_rootId = root;
        m_activeSubMaterial = active;
    }

private:
    struct EdgeState {
        bool deleted = false;
        bool enabled = true;
        // The place in a multi-input, which a label's reorder changes.
        int32_t index = -1;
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
    // In sub-material order.
    QList<NodeId> m_subMaterialRoots;
    // Every root's sub-material id, which turning a material into a
    // multi-material and back changes.
    QHash<NodeId, vyr::MaterialId> m_rootSubMaterials;
};

} // namespace vyrMaterialGraph
