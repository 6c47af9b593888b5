// Copies a set of nodes, with the edges among them, from a source graph into
// a target graph (which may be the same one): the copies get new node and
// edge ids, and the copier answers which copy each source node got. Made on
// the stack for one operation and finished once. GUI thread.
#pragma once

#include <cstdint>

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QSet>

#include "kscene/materialgraph/core/ids/graphid.h"
#include "rtapi/values/vyrids.h"

namespace vyrMaterialGraph {

class KShaderGraph;

class KGraphCopier {
public:
    // Option bits of copyRootInputs.
    enum RootInput : uint32_t {
        SurfaceInputs = 0x1,
        Labels = 0x2,
    };

    // Source and target are that graph.
    explicit KGraphCopier(KShaderGraph *graph);

    KShaderGraph *target() const { return m_target; }
    KShaderGraph *source() const { return m_source; }
    // A source other than the target clears keep-external-inputs.
    void setSource(KShaderGraph *graph);
    // The material manager's graph of that material (made and loaded when
    // there is none yet) becomes the source; null when it cannot load.
    KShaderGraph *setSourceMaterial(vyr::MaterialId id);
    // Also copies the edges that come into the selection from outside it,
    // onto the same outside nodes; only while source and target are one.
    void setKeepExternalInputs(bool on);
    bool keepExternalInputs() const { return m_keepExternalInputs; }

    void copyNode(NodeId id);
    void copyNodes(const QSet<NodeId> &ids);
    void copyNodes(const QList<NodeId> &ids);
    // Every node upstream of a selected node joins the selection.
    void addUpstreamNodes();
    // In the order the nodes were added.
    const QList<NodeId> &selection() const { return m_selection; }

    // Copies; the copy of the first selected node that could be cloned, or
    // the invalid id without a source or when nothing was copied.
    NodeId finish();
    // The id of the source node's copy, or the invalid id.
    NodeId mappedId(NodeId source) const { return m_idMap.value(source); }
    const QHash<NodeId, NodeId> &idMap() const { return m_idMap; }

    // Replaces the target root's labels and/or its surface node's inputs
    // by copies of the source's; false (and nothing copied) unless both
    // graphs, different ones, have a root.
    bool copyRootInputs(uint32_t options);

private:
    bool isSelected(NodeId id) const { return m_selected.contains(id); }
    void select(NodeId id);

    KShaderGraph *m_target;
    KShaderGraph *m_source;
    QList<NodeId> m_selection;
    QSet<NodeId> m_selected;
    QHash<NodeId, NodeId> m_idMap;
    bool m_keepExternalInputs = false;
};

} // namespace vyrMaterialGraph
