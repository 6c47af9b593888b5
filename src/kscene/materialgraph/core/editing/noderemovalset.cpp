/*
 * Grows a set of nodes to delete by the upstream nodes that feed nothing outside it, then deletes
 * them in the order they joined. Call expand before removeAll, or only the nodes added by hand go.
 */
#include "kscene/materialgraph/core/editing/noderemovalset.h"

#include "kscene/materialgraph/core/graph/kshaderedge.h"
#include "kscene/materialgraph/core/graph/kshadergraph.h"
#include "kscene/materialgraph/core/graph/kshadernode.h"

namespace vyrMaterialGraph {

void NodeRemovalSet::add(NodeId id)
{
    if (id.isValid() && !m_members.contains(id)) {
        m_members.insert(id);
        m_nodes.append(id);
    }
}

void NodeRemovalSet::expand()
{
    if (!m_graph)
        return;
    QList<NodeId> frontier = m_nodes;
    while (!frontier.isEmpty()) {
        QList<NodeId> taken;
        for (NodeId id : qAsConst(frontier)) {
            const KShaderNode *n = m_graph->findNode(id);
            if (!n)
                continue;
            for (const KShaderEdge *in : n->inputEdgeList()) {
                const KShaderNode *candidate = in->source();
                if (!candidate || m_members.contains(candidate->id()))
                    continue;
                bool feedsOnlyTheSet = true;
                for (const KShaderEdge *out : candidate->outputEdgeList())
                    if (!out->target() || !m_members.contains(out->target()->id())) {
                        feedsOnlyTheSet = false;
                        break;
                    }
                if (feedsOnlyTheSet)
                    taken.append(candidate->id());
            }
        }
        // A node refused in one round can pass in a later one. If A feeds B and C, B feeds C, and
        // C is removed, round one takes only B; round two reaches A through B and takes it.
        // Duplicates in taken are dropped by add.
        for (NodeId id : qAsConst(taken))
            add(id);
        frontier = taken;
    }
}

void NodeRemovalSet::removeAll()
{
    if (!m_graph)
        return;
    for (NodeId id : qAsConst(m_nodes))
        m_graph->deleteNode(id);
}

} // namespace vyrMaterialGraph
