/*
 * An undo step that swaps two snapshots of a graph. undo captures the current state for redo and
 * then applies and gives up the earlier one; redo does the reverse, so each direction captures its
 * state afresh.
 */
#include "kscene/materialgraph/core/graph/kmaterialchangecommand.h"

#include <QtCore/QCoreApplication>

#include "kscene/materialgraph/core/graph/kgraphsnapshot.h"
#include "kscene/materialgraph/core/graph/kshadergraph.h"

namespace vyrMaterialGraph {

KMaterialChangeCommand::KMaterialChangeCommand(std::unique_ptr<KGraphSnapshot> before, bool mergeable,
                                               int32_t mergeKey)
    : KUndoCommand(kId),
      m_graph(before ? before->graph() : nullptr),
      m_before(std::move(before)),
      m_mergeable(mergeable),
      m_mergeKey(mergeKey)
{
    const QString name = m_graph ? m_graph->materialName() : QString();
    setText(name + QLatin1Char(' ') + QCoreApplication::translate("KShaderGraph", "material change"));
}

KMaterialChangeCommand::~KMaterialChangeCommand() = default;

bool KMaterialChangeCommand::undo()
{
    if (!m_graph)
        return false;
    if (!m_after)
        m_after = KGraphSnapshot::capture(m_graph);
    if (!m_before)
        return false;
    std::unique_ptr<KGraphSnapshot> before = std::move(m_before);
    before->apply();
    return true;
}

bool KMaterialChangeCommand::redo()
{
    if (!m_graph)
        return false;
    if (!m_before)
        m_before = KGraphSnapshot::capture(m_graph);
    // Before the first undo there is no later snapshot, so redo changes nothing and still
    // succeeds.
    if (m_after) {
        std::unique_ptr<KGraphSnapshot> after = std::move(m_after);
        after->apply();
    }
    return true;
}

bool KMaterialChangeCommand::mergeWith(const KUndoCommand *next)
{
    if (!next || next->id() != id())
        return false;
    const auto *other = dynamic_cast<const KMaterialChangeCommand *>(next);
    if (!other || !m_graph || !other->m_graph)
        return false;
    // Nothing is copied from next: this command keeps its older snapshot, and undo captures the
    // later state, so one step spans both changes.
    return m_graph->materialId() == other->m_graph->materialId() && m_mergeable && other->m_mergeable
           && m_mergeKey == other->m_mergeKey;
}

} // namespace vyrMaterialGraph

