/*
 * Ties a manipulator's signals to one mapping and keeps the handles, the view and the mapping
 * panel in step with it. Clicks change the mapping and end in commitChange(), which notifies the
 * mapped node. Changes reported by the node's graph come back through nodeChanged() to refresh(),
 * which calls the subclass's syncManipulator(). Two flags guard this loop: m_committing stops a
 * commit from refreshing its own source, and m_finished lets at most one of accept() and cancel()
 * run.
 */
#include "kscene/materialgraph/core/manager/kmovecontroller.h"

#include <cstdint>

#include <QtCore/QDebug>
#include <QtWidgets/QWidget>

#include "kscene/manipulators/handles/kmanipulator.h"
#include "kscene/materialgraph/core/graph/kmapping.h"
#include "kscene/materialgraph/core/graph/kshadergraph.h"
#include "kscene/materialgraph/core/graph/kshadernode.h"
#include "kscene/materialgraph/core/manager/itexturemappingpanel.h"

namespace vyrMaterialGraph {

namespace {
constexpr Qt::KeyboardModifiers kAlternative = Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier;
} // namespace

namespace {

// GUI thread only, as the controllers are.
int32_t g_lastMergeKey = 0;

} // namespace

// The key counts down: the first controller gets -1, the next -2, and after INT32_MIN it starts
// again at -1, so it never reaches 0. There is no refresh() here, because syncManipulator() is
// pure virtual until the subclass is built; that call is left to the subclass constructors.
KMoveController::KMoveController(std::shared_ptr<KManipulator> manipulator, KMapping *mapping)
    : m_manipulator(std::move(manipulator)), m_mapping(mapping),
      m_mergeKey(g_lastMergeKey > INT32_MIN ? --g_lastMergeKey : (g_lastMergeKey = -1))
{
    if (m_manipulator) {
        m_manipulator->hideAllTools();
        connect(m_manipulator.get(), &KManipulator::imageClicked, this, &KMoveController::onClick);
        connect(m_manipulator.get(), &KManipulator::updated, this, &KMoveController::manipulatorMoved);
        connect(m_manipulator.get(), &KManipulator::done, this, &KMoveController::onDone);
        connect(m_manipulator.get(), &KManipulator::cancel, this, &KMoveController::onCancel);
    }
    KShaderNode *node = m_mapping ? m_mapping->node() : nullptr;
    if (node && node->graph())
        connect(node->graph(), &IMaterialModel::nodeChanged, this, &KMoveController::nodeChanged);
    if (ITextureMappingPanel *panel = mappingPanel())
        panel->setController(this);
}

KMoveController::~KMoveController()
{
    if (ITextureMappingPanel *panel = mappingPanel())
        panel->setController(nullptr);
}

ITextureMappingPanel *KMoveController::mappingPanel() const
{
    return m_manipulator ? dynamic_cast<ITextureMappingPanel *>(m_manipulator->controllerWidget()) : nullptr;
}

void KMoveController::onClick(int px, int py, Qt::KeyboardModifiers modifiers, bool &accepted)
{
    bool r = false;
    // The modifiers must match exactly: Ctrl alone positions, Shift+Ctrl+Alt together take the
    // alternative, and Ctrl+Shift does neither. In position mode the first branch takes every
    // click, even one with the alternative combination.
    if (m_positionMode || modifiers == Qt::ControlModifier)
        r = positionAt(px, py, modifiers);
    else if (modifiers == kAlternative)
        r = alternativeClick(px, py, modifiers);
    if (r)
        accepted = true;
}

bool KMoveController::positionAt(int px, int py, Qt::KeyboardModifiers)
{
    if (!m_mapping || !m_mapping->positionAt(px, py))
        return false;
    // The refresh has to come before the commit, because refresh() does nothing while m_committing
    // is set.
    refresh();
    commitChange(true);
    return true;
}

void KMoveController::commitChange(bool immediate)
{
    KShaderNode *node = m_mapping ? m_mapping->node() : nullptr;
    if (!node)
        return;
    // While the flag is up, a nodeChanged signal raised by this notification stops at refresh(),
    // so the handles are not rewritten under the user's drag. A signal that arrives after the flag
    // falls refreshes as usual.
    m_committing = true;
    if (immediate) {
        // A commit at once records no step of its own: this tool's changes
        // made at once merge into one, which holds the state before them.
        if (KShaderGraph *g = node->graph())
            g->createChangeCommand(true, NodeId(m_mergeKey));
        node->notifyChangedNow();
    } else {
        node->notifyChanged();
    }
    m_committing = false;
}

void KMoveController::refresh()
{
    if (m_committing)
        return;
    syncManipulator();
    if (m_manipulator)
        m_manipulator->requestUpdate();
    if (ITextureMappingPanel *panel = mappingPanel())
        panel->updateFromController();
}

void KMoveController::nodeChanged(NodeId id)
{
    const KShaderNode *node = m_mapping ? m_mapping->node() : nullptr;
    // An invalid id names no particular node, so it is taken as possibly meaning this one.
    if (!id.isValid() || (node && id == node->id()))
        refresh();
}

void KMoveController::setFlag(int bit, bool on)
{
    if (bit < 0 || bit >= OptionCount) {
        qWarning() << "KMoveController::setFlag: no option bit" << bit;
        return;
    }
    m_options.set(size_t(bit), on);
}

bool KMoveController::testFlag(int bit) const
{
    return bit >= 0 && bit < OptionCount && m_options.test(size_t(bit));
}

void KMoveController::onDone()
{
    if (m_finished)
        return;
    // Set before accept() runs, so that a nested onDone(), onCancel() or finish() returns at once
    // and done() is emitted a single time.
    m_finished = true;
    accept();
    emit done();
}

void KMoveController::onCancel()
{
    if (m_finished)
        return;
    m_finished = true;
    cancel();
    emit done();
}

void KMoveController::finish(bool accepted)
{
    if (m_finished)
        return;
    if (accepted)
        onDone();
    else
        onCancel();
}

} // namespace vyrMaterialGraph
