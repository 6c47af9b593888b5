/*
 * Copies nodes in two phases: the wanted edges are gathered and the nodes cloned, then the edges
 * are rebuilt between whatever stands for their ends in the target. finish copies the selection as
 * it stands, while copyRootInputs first fills it from the source root's inputs and everything
 * upstream. Both record the source-to-copy ids for the caller.
 */
#include "kscene/materialgraph/core/editing/kgraphcopier.h"

#include <QtCore/QDebug>

#include "kscene/materialgraph/core/graph/kmaterialnode.h"
#include "kscene/materialgraph/core/graph/kshaderedge.h"
#include "kscene/materialgraph/core/graph/kshadergraph.h"
#include "kscene/materialgraph/core/graph/kshadernode.h"
#include "kscene/materialgraph/core/imaterialmanager.h"

namespace vyrMaterialGraph {

namespace {

// Recreates source edges in the target graph between the nodes that stand
// for their ends.
class EdgeCopier {
public:
    EdgeCopier(KShaderGraph *target, bool keepParameterNames)
        : m_target(target), m_keepParameterNames(keepParameterNames)
    {
    }

    void mapNode(NodeId from, NodeId to) { m_nodeMap.insert(from, to); }
    void addEdge(KShaderEdge *edge)
    {
        if (edge && !m_queued.contains(edge)) {
            m_queued.insert(edge);
            m_edges.append(edge);
        }
    }
    // The edges among `selected` into their nodes, and with `external` the
    // ones from outside, whose sources then stand for themselves.
    void collect(KShaderGraph *source, const QList<NodeId> &selected, const QSet<NodeId> &members, bool external)
    {
        // Only input edges are read, so an edge between two selected nodes is met at its target
        // and edges leaving the selection stay out. With A to B to C and B and C selected, B to C
        // is taken, and A to B only with external.
        for (NodeId id : selected) {
            const KShaderNode *n = source->findNode(id);
            if (!n)
                continue;
            for (KShaderEdge *e : n->inputEdgeList()) {
                if (!e->source())
                    continue;
                const NodeId from = e->source()->id();
                if (members.contains(from)) {
                    addEdge(e);
                } else if (external) {
                    addEdge(e);
                    // The copy is then fed by the very same outside node, which works only when
                    // both graphs are one.
                    mapNode(from, from);
                }
            }
        }
    }
    void recreateAll()
    {
        for (KShaderEdge *e : qAsConst(m_edges))
            recreate(e);
    }

private:
    void recreate(KShaderEdge *edge)
    {
        if (!edge->source() || !edge->target())
            return;
        // An end without a copy gives the default id, which no node should have, so the edge is
        // dropped.
        const NodeId from = m_nodeMap.value(edge->source()->id());
        const NodeId to = m_nodeMap.value(edge->target()->id());
        KShaderNode *target = m_target->findNode(to);
        if (!m_target->findNode(from) || !target)
            return;
        QString name = edge->parameterName();
        const ShaderParameterPtr &p = edge->parameter();
        // The target may name its colour input differently, so the edge goes to the target's own
        // one, or is dropped if it has none.
        if (!m_keepParameterNames && p && p->hasFlag(ShaderParameter::Color)) {
            const ShaderParameterPtr colour = target->colorParameter();
            if (!colour)
                return;
            name = colour->name();
        }
        const EdgeId made = m_target->connect(from, to, name, edge->parameterIndex());
        if (!made.isValid())
            return;
        // connect is not told the enabled state, so it is carried over afterwards.
        m_target->setEdgeEnabled(made, edge->isEnabled());
        m_edgeMap.insert(edge->id(), made);
    }

    KShaderGraph *m_target;
    // From a source id to its copy, to the target's own root or surface node, or to itself for an
    // outside node.
    QHash<NodeId, NodeId> m_nodeMap;
    QList<KShaderEdge *> m_edges;
    QSet<KShaderEdge *> m_queued;
    QHash<EdgeId, EdgeId> m_edgeMap;
    bool m_keepParameterNames;
};

} // namespace

KGraphCopier::KGraphCopier(KShaderGraph *graph) : m_target(graph), m_source(graph) {}

void KGraphCopier::setSource(KShaderGraph *graph)
{
    m_source = graph;
    // Outside nodes have no counterpart in another graph. Going back to the target as source does
    // not set the flag again.
    if (m_source != m_target)
        m_keepExternalInputs = false;
}

KShaderGraph *KGraphCopier::setSourceMaterial(vyr::MaterialId id)
{
    IMaterialManager *manager = m_target ? m_target->materialManager() : nullptr;
    KShaderGraph *graph = manager ? qobject_cast<KShaderGraph *>(manager->graph(id, vyr::ObjectId())) : nullptr;
    setSource(graph);
    return graph;
}

// The request is dropped while the graphs differ, so choose the source first.
void KGraphCopier::setKeepExternalInputs(bool on) { m_keepExternalInputs = on && m_source == m_target; }

void KGraphCopier::select(NodeId id)
{
    // The set answers membership and the list keeps the order; both change only here, together.
    if (id.isValid() && !m_selected.contains(id)) {
        m_selected.insert(id);
        m_selection.append(id);
    }
}

void KGraphCopier::copyNode(NodeId id) { select(id); }

void KGraphCopier::copyNodes(const QSet<NodeId> &ids)
{
    // A QSet has no fixed order, so pass a list when it matters whose copy finish returns.
    for (NodeId id : ids)
        select(id);
}

void KGraphCopier::copyNodes(const QList<NodeId> &ids)
{
    for (NodeId id : ids)
        select(id);
}

void KGraphCopier::addUpstreamNodes()
{
    if (!m_source)
        return;
    QList<NodeId> pending = m_selection;
    while (!pending.isEmpty()) {
        const KShaderNode *n = m_source->findNode(pending.takeLast());
        if (!n)
            continue;
        for (const KShaderEdge *e : n->inputEdgeList()) {
            // Nodes are selected as they are queued, so each is queued at most once and loops or
            // shared inputs end. They join behind the nodes already chosen.
            if (!e->source() || isSelected(e->source()->id()))
                continue;
            select(e->source()->id());
            pending.append(e->source()->id());
        }
    }
}

NodeId KGraphCopier::finish()
{
    if (!m_source || !m_target)
        return NodeId();
    EdgeCopier edges(m_target, true);
    // Gathered before cloning, while a graph that is both source and target is still unchanged.
    edges.collect(m_source, m_selection, m_selected, m_keepExternalInputs);
    NodeId first;
    for (NodeId id : qAsConst(m_selection)) {
        KShaderNode *n = m_source->findNode(id);
        if (!n) {
            qDebug() << "Failed to find node" << id << " to clone";
            continue;
        }
        KShaderNode *copy = m_target->cloneNode(n);
        if (!copy)
            continue;
        m_idMap.insert(id, copy->id());
        edges.mapNode(id, copy->id());
        if (!first.isValid())
            first = copy->id();
    }
    // Waits for all the clones, since a node may be selected before the one that feeds it.
    edges.recreateAll();
    return first;
}

bool KGraphCopier::copyRootInputs(uint32_t options)
{
    // With one graph, the edges removed below would be the very ones to copy.
    if (!m_source || !m_target || m_source == m_target)
        return false;
    KMaterialNode *from = m_source->rootNode();
    KMaterialNode *to = m_target->rootNode();
    if (!from || !to)
        return false;
    KShaderNode *fromSurface = from->surfaceNode();
    KShaderNode *toSurface = to->surfaceNode();

    QList<KShaderEdge *> incoming;
    if (options & Labels)
        for (KShaderEdge *e : from->inputEdgeList())
            if (e->parameter() && e->parameter()->hasFlag(ShaderParameter::LabelInput))
                incoming.append(e);
    if ((options & SurfaceInputs) && fromSurface)
        incoming.append(fromSurface->inputEdgeList());
    for (const KShaderEdge *e : qAsConst(incoming))
        if (e->source())
            select(e->source()->id());
    addUpstreamNodes();

    QList<KShaderEdge *> dropped;
    if (options & Labels)
        for (KShaderEdge *e : to->inputEdgeList())
            if (e->parameter() && e->parameter()->hasFlag(ShaderParameter::LabelInput))
                dropped.append(e);
    if ((options & SurfaceInputs) && toSurface)
        dropped.append(toSurface->inputEdgeList());
    // Removed from a separate list, since removal may change the input lists being walked.
    for (KShaderEdge *e : qAsConst(dropped))
        e->remove(false);

    EdgeCopier edges(m_target, false);
    // Root and surface are not cloned; the target's own stand in for them. Without a target
    // surface the id is invalid and its edges are dropped.
    edges.mapNode(from->id(), to->id());
    if (fromSurface)
        edges.mapNode(fromSurface->id(), toSurface ? toSurface->id() : NodeId());
    edges.collect(m_source, m_selection, m_selected, false);
    // These edges end at the root or surface, outside the selection, where collect does not look.
    for (KShaderEdge *e : qAsConst(incoming))
        edges.addEdge(e);
    for (NodeId id : qAsConst(m_selection)) {
        KShaderNode *n = m_source->findNode(id);
        if (!n) {
            qDebug() << "Failed to find node" << id << " to clone";
            continue;
        }
        if (KShaderNode *copy = m_target->cloneNode(n)) {
            m_idMap.insert(id, copy->id());
            edges.mapNode(id, copy->id());
        }
    }
    edges.recreateAll();
    // A clone whose edge could not be rebuilt would otherwise stay behind unconnected.
    m_target->pruneUnconnectedNodes(NodeId());
    // Also true when the source had no inputs to copy.
    return true;
}

} // namespace vyrMaterialGraph
