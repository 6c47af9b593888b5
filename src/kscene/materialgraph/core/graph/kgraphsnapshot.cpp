/*
 * Copies a graph's state by node and edge id and puts it back later. capture reads the graph's
 * tables, and apply works through them in a fixed order: nodes the snapshot had alive, the
 * sub-material list and its active entry, the current root, the nodes that have to go, and then
 * the edges. A single commit at the end carries the result to the engine. apply does not alter the
 * snapshot's own data.
 */
#include "kscene/materialgraph/core/graph/kgraphsnapshot.h"

#include <algorithm>

#include "kscene/materialgraph/core/graph/kmaterialnode.h"
#include "kscene/materialgraph/core/graph/kshaderedge.h"
#include "kscene/materialgraph/core/graph/kshadergraph.h"
#include "kscene/materialgraph/core/imaterialmanager.h"
#include "kscene/materialgraph/core/types/kshadertype.h"
#include "rtapi/api/vyrrt_api.h"
#include "vyrrender/scene/vyrscene.h"

namespace vyrMaterialGraph {

std::unique_ptr<KGraphSnapshot> KGraphSnapshot::capture(KShaderGraph *graph)
{
    std::unique_ptr<KGraphSnapshot> s(new KGraphSnapshot);
    s->m_graph = graph;
    if (!graph)
        return s;
    s->m_rootId = graph->rootNodeId();
    // Outside a multi-material the active id is stored as a default one, whatever the graph still
    // holds.
    s->m_activeSubMaterial = graph->m_multiMaterial ? graph->m_activeSubMaterialId : vyr::MaterialId();
    s->m_multiMaterial = graph->isMultiMaterial();
    for (auto it = graph->m_nodeTable.cbegin(); it != graph->m_nodeTable.cend(); ++it) {
        NodeState n;
        // A deleted node gets no checkpoint, since apply does not restore it but deletes it again.
        n.deleted = it.value()->isDeleted();
        if (!n.deleted)
            n.checkpoint.reset(it.value()->makeCheckpoint());
        s->m_nodes.insert(it.key(), n);
        // Roots that are deleted at this moment are recorded too.
        if (const KMaterialNode *r = it.value()->asMaterialNode())
            s->m_rootSubMaterials.insert(it.key(), r->subMaterialId());
    }
    if (s->m_multiMaterial)
        for (const KMaterialNode *r : graph->m_subMaterialRoots)
            s->m_subMaterialRoots.append(r->id());
    for (auto it = graph->m_edgeTable.cbegin(); it != graph->m_edgeTable.cend(); ++it)
        s->m_edges.insert(it.key(), EdgeState{it.value()->isDeleted(), it.value()->isEnabled(), it.value()->parameterIndex()});
    return s;
}

void KGraphSnapshot::apply()
{
    KShaderGraph *g = m_graph.data();
    if (!g)
        return;
    g->m_multiMaterial = m_multiMaterial;
    // Restores first, so that a root made after the snapshot is no longer
    // the current one when it goes.
    const QList<NodeId> nodeIds = g->m_nodeTable.keys();
    for (NodeId id : nodeIds) {
        KShaderNode *n = g->m_nodeTable.value(id);
        const auto state = m_nodes.constFind(id);
        if (state == m_nodes.cend() || state->deleted)
            continue;
        // The node comes back before its checkpoint is restored, so the values are written into a
        // live node. The second argument marks the snapshot's root.
        if (n->isDeleted())
            g->restoreNode(id, id == m_rootId);
        if (state->checkpoint)
            state->checkpoint->restore();
        KMaterialNode *r = n->asMaterialNode();
        const auto sub = m_rootSubMaterials.constFind(id);
        if (r && sub != m_rootSubMaterials.cend() && r->subMaterialId() != *sub) {
            // Leaves the list under the id it was entered with.
            if (g->m_subMaterialRoots.contains(r) && !m_subMaterialRoots.contains(id)) {
                g->m_subMaterialRoots.removeAll(r);
                emit g->materialDeleted(r->subMaterialId());
            }
            r->setSubMaterialId(*sub);
        }
        if (r && m_subMaterialRoots.contains(id)) {
            // A root enters the list once, and just with a valid id that differs from the graph's
            // own material id. It is appended at the end here; the order is put right below.
            if (!g->m_subMaterialRoots.contains(r) && r->subMaterialId().isValid() && r->subMaterialId() != g->materialId()) {
                g->m_subMaterialRoots.append(r);
                emit g->materialAdded(r->subMaterialId());
            }
        } else if (r && g->m_subMaterialRoots.contains(r)) {
            g->m_subMaterialRoots.removeAll(r);
            emit g->materialDeleted(r->subMaterialId());
        }
        emit g->nodeChanged(id);
    }
    // The snapshot's order, and its active sub-material.
    QList<KMaterialNode *> ordered;
    // The snapshot's roots come first in its order, followed by the others still listed, such as
    // roots made since. With A, B in the snapshot and B, C, A in the graph the result is A, B, C.
    for (NodeId id : m_subMaterialRoots) {
        KShaderNode *n = g->m_nodeTable.value(id);
        KMaterialNode *r = n ? n->asMaterialNode() : nullptr;
        if (r && g->m_subMaterialRoots.contains(r))
            ordered.append(r);
    }
    for (KMaterialNode *r : qAsConst(g->m_subMaterialRoots))
        if (!ordered.contains(r))
            ordered.append(r);
    // The signal goes out just when the order really differs.
    if (ordered != g->m_subMaterialRoots) {
        g->m_subMaterialRoots = ordered;
        emit g->materialOrderingChanged();
    }
    if (g->m_activeSubMaterialId != m_activeSubMaterial) {
        // The engine shows the sub-material the snapshot had active again
        // (by its place in the engine's list, which keeps earlier entries
        // where they were).
        const std::vector<uint32_t> engineIds = g->engineSubMaterialList();
        // The engine selects by position, not by id: in a list of 7, 9, 12 the active id 9 gives
        // position 1. If the id is not listed the engine is not called, but the graph's active id
        // and the signals still follow the snapshot.
        const auto at = std::find(engineIds.begin(), engineIds.end(), uint32_t(m_activeSubMaterial.value));
        if (m_activeSubMaterial.isValid() && at != engineIds.end() && g->m_api && g->m_engineMaterial)
            g->m_api->material_select(g->m_engineMaterial->id, uint32_t(at - engineIds.begin()));
        g->m_activeSubMaterialId = m_activeSubMaterial;
        emit g->materialActivated(m_activeSubMaterial);
        if (g->m_manager)
            emit g->m_manager->materialActivated(g->materialId(), m_activeSubMaterial);
    }
    // The current root is switched while the newer nodes still exist, so the loop below does not
    // delete a root that is still current.
    if (KShaderNode *root = g->m_nodeTable.value(m_rootId))
        if (root->asMaterialNode() && !root->isDeleted())
            g->m_currentRoot = root->asMaterialNode();
    // Nodes made after the snapshot and nodes it had as deleted go here.
    for (NodeId id : nodeIds) {
        const auto state = m_nodes.constFind(id);
        if (state == m_nodes.cend() || state->deleted)
            g->deleteNode(id);
    }
    // Edges follow the nodes, so that an edge's restored ends are already back when restoreEdge
    // runs.
    const QList<EdgeId> edgeIds = g->m_edgeTable.keys();
    for (EdgeId id : edgeIds) {
        KShaderEdge *e = g->m_edgeTable.value(id);
        const auto state = m_edges.constFind(id);
        // An edge the snapshot does not know was made later; it is deleted, and it has no stored
        // flag or index to set.
        if (state == m_edges.cend()) {
            if (!e->isDeleted())
                g->deleteEdge(id);
            continue;
        }
        if (state->deleted)
            g->deleteEdge(id);
        else
            g->restoreEdge(id);
        // Deleted edges get their flag and index as well, so the record is right if they are
        // restored later.
        e->setEnabled(state->enabled);
        if (e->parameterIndex() != state->index) {
            e->setParameterIndex(state->index);
            g->markDirty();
        }
    }
    // The commit below takes in everything pending, so a delayed one would just repeat it.
    g->m_commitTimer.stop();
    g->commitGraph(false);
    g->emitMaterialChanged();
}

} // namespace vyrMaterialGraph
