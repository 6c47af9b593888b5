/*
 * Narrows the scene tree to the "Model Sets" row and the sets below it. Lookups translate between
 * proxy and source indexes, so callers work with this model's indexes and receive scene items or
 * nodes. An optional provider takes over check states and decides which rows can be ticked. Drops
 * are decoded by draggedNodes, tested in canDropMimeData and turned into a copy or move command in
 * dropMimeData.
 */
#include "kscene/studios/modelsets/kmodelsetscenemodel.h"

#include <algorithm>

#include <QtCore/QMimeData>

#include "kscene/scene/commands/kmovenodescommand.h"
#include "kscene/scene/models/kscenetreemodel.h"
#include "kscene/scene/nodes/kmodelsetnode.h"
#include "kscene/scene/nodes/knode.h"
#include "kscene/studios/modelsets/kcopytomodelsetcommand.h"
#include "vyrcore/kmimetypes.h"
#include "vyrcore/kundostack.h"

namespace {

uint32_t idOf(const KNode *node) { return uint32_t(node->objectId().value); }

// True for a node directly under the scene root or directly in a model set. The root fails, having
// no parent, and so does a part inside a group of a set, since its parent is neither the root nor
// a set.
bool isTopLevel(KNode *node) { return node->parent() && (!node->parent()->parent() || node->parent()->isModelSet()); }

} // namespace

KModelSetSceneModel::KModelSetSceneModel(std::shared_ptr<KSceneBaseModel> source, bool editable)
    : m_source(std::move(source)), m_editable(editable)
{
    // setSourceModel takes no ownership; the shared pointer in m_source keeps the source alive.
    setSourceModel(m_source.get());
}

KModelSetSceneModel::~KModelSetSceneModel() = default;

QModelIndex KModelSetSceneModel::modelSetsRootIndex() const
{
    KSceneItem *root = m_source ? m_source->modelSetsRoot() : nullptr;
    return root ? mapFromSource(m_source->indexForItem(root)) : QModelIndex();
}

KSceneItem *KModelSetSceneModel::itemForIndex(const QModelIndex &index) const
{
    return m_source ? m_source->itemForIndex(mapToSource(index)) : nullptr;
}

KNode *KModelSetSceneModel::nodeForIndex(const QModelIndex &index) const
{
    return index.isValid() && m_source ? m_source->nodeForIndex(mapToSource(index)) : nullptr;
}

KModelSetNode *KModelSetSceneModel::modelSetForIndex(const QModelIndex &index) const
{
    KNode *node = nodeForIndex(index);
    return node ? node->asModelSet() : nullptr;
}

QModelIndex KModelSetSceneModel::indexForItem(const KSceneItem *item) const
{
    return m_source ? mapFromSource(m_source->indexForItem(item)) : QModelIndex();
}

QModelIndex KModelSetSceneModel::indexForNode(const KNode *node) const
{
    return m_source ? mapFromSource(m_source->indexForNode(node)) : QModelIndex();
}

QModelIndex KModelSetSceneModel::indexForModelSet(const KNode *node) const
{
    KSceneItem *root = m_source ? m_source->modelSetsRoot() : nullptr;
    if (!root || !node)
        return {};
    // Only direct children of the "Model Sets" row are searched. The active set's node also stands
    // behind the "Models" row, which the filter hides, so a general search by node could end
    // there.
    for (KSceneItem *child : root->children())
        if (child->node() == node)
            return indexForItem(child);
    return {};
}

bool KModelSetSceneModel::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    const QModelIndex index = m_source->index(sourceRow, 0, sourceParent);
    if (!index.isValid())
        return false;
    KSceneItem *item = m_source->itemForIndex(index);
    // The parent row has to pass, because the proxy does not show children of a row it refuses.
    if (item == m_source->modelSetsRoot())
        return true;
    // The "Models" row stands for the one active set too: only the rows
    // under "Model Sets" count. An inactive set is listed; only a
    // soft-deleted one is not.
    KNode *node = item ? item->node() : nullptr;
    // The KNode:: qualifier calls the base class test directly and bypasses any override.
    return node && node->isModelSet() && item->parent() == m_source->modelSetsRoot() && !node->KNode::isDeleted();
}

int KModelSetSceneModel::columnCount(const QModelIndex &) const { return 1; }

QVariant KModelSetSceneModel::data(const QModelIndex &index, int role) const
{
    if (role == Qt::DecorationRole)
        return {};
    // With a provider the tick comes from it and not from the scene. Rows without a node fall
    // through to the source's data.
    if (role == Qt::CheckStateRole && m_provider) {
        if (KNode *node = nodeForIndex(index))
            return m_provider->checkState(idOf(node));
    }
    return QSortFilterProxyModel::data(index, role);
}

bool KModelSetSceneModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role == Qt::CheckStateRole && m_provider) {
        // The provider's answer is returned directly, so updateView is emitted only for edits that
        // reach the scene model.
        if (KNode *node = nodeForIndex(index))
            return m_provider->setCheckState(idOf(node), value.toInt());
    }
    if (!m_source || !m_source->setData(mapToSource(index), value, role))
        return false;
    emit updateView();
    return true;
}

QVariant KModelSetSceneModel::headerData(int, Qt::Orientation, int role) const
{
    return role == Qt::DisplayRole ? QVariant(tr("Model Sets")) : QVariant();
}

Qt::ItemFlags KModelSetSceneModel::flags(const QModelIndex &index) const
{
    // The hidden root is the scene model's.
    if (!index.isValid())
        return QSortFilterProxyModel::flags(index);
    // A check box inherited from the scene model is removed for every row; only the provider can
    // give it back.
    Qt::ItemFlags f = QSortFilterProxyModel::flags(index) & ~Qt::ItemIsUserCheckable;
    if (!m_provider) {
        if (m_editable)
            f |= Qt::ItemIsEditable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
        else
            f &= ~Qt::ItemIsSelectable;
        return f;
    }
    // With a provider m_editable plays no part. Rows serve for ticking and not for selecting, and
    // a row the provider refuses is disabled.
    f &= ~Qt::ItemIsSelectable;
    if (KNode *node = nodeForIndex(index)) {
        if (m_provider->isCheckable(idOf(node)))
            f |= Qt::ItemIsEditable | Qt::ItemIsUserCheckable;
        else
            f &= ~Qt::ItemIsEnabled;
    }
    return f;
}

// The list can contain null for an item without a node: canDropMimeData then refuses the drag, and
// dropMimeData skips the entry.
std::vector<KNode *> KModelSetSceneModel::draggedNodes(const QMimeData *data) const
{
    std::vector<KNode *> nodes;
    if (!m_source || !data || !data->hasFormat(QString::fromLatin1(KMimeTypes::SCENE_ITEM)))
        return nodes;
    // decodeSceneItems refuses another process's payload as a whole and
    // names only items the scene model holds now; checked again here, as a
    // dangling item would be followed at once.
    for (KSceneItem *item : m_source->decodeSceneItems(data))
        if (m_source->isLiveItem(item))
            nodes.push_back(item->node());
    return nodes;
}

bool KModelSetSceneModel::canDropMimeData(const QMimeData *data, Qt::DropAction, int, int, const QModelIndex &) const
{
    const std::vector<KNode *> nodes = draggedNodes(data);
    if (nodes.empty() || std::find(nodes.begin(), nodes.end(), nullptr) != nodes.end())
        return false;
    const bool a = std::all_of(nodes.begin(), nodes.end(), isTopLevel);
    const bool b = std::all_of(nodes.begin(), nodes.end(), [](KNode *node) {
        return node->isModelSet() &&
               (!node->parent() || (node->parent()->parent() && !node->parent()->isModelSet()));
    });
    // The two tests exclude each other for any node, so this accepts a drag that is wholly of one
    // kind. Two parts directly under the root pass by the first test; one of them together with a
    // set nested deeper passes neither and is refused.
    return a != b;
}

bool KModelSetSceneModel::dropMimeData(const QMimeData *data, Qt::DropAction action, int row, int,
                                       const QModelIndex &parent)
{
    if (action == Qt::IgnoreAction)
        return false;
    // Qt gives a row of 0 or more for a drop between rows and -1 for a drop onto the parent item
    // itself. A drop behind the last row gives an invalid index and so no target.
    const QModelIndex dropIndex = row >= 0 ? index(row, 0, parent) : parent;
    KNode *target = nodeForIndex(dropIndex);
    KModelSetNode *targetSet = target ? target->asModelSet() : nullptr;

    std::vector<KNode *> copies, moves;
    for (KNode *node : draggedNodes(data)) {
        if (!node)
            continue;
        if (isTopLevel(node) && !node->isModelSet())
            copies.push_back(node);
        else if (node->isModelSet() && node != target)
            moves.push_back(node);
    }

    KUndoCommand *command = nullptr;
    // Moves take precedence: as soon as one set is to be moved, the collected copies are not used.
    // Copying needs a set as target, moving does not.
    if (moves.empty()) {
        if (!targetSet)
            return false;
        command = new KCopyToModelSetCommand(copies, targetSet);
    } else {
        // The first moved set supplies the parent for all of them. The sibling passed is the one
        // before the target, or null when the target comes first or there is none.
        command = new KMoveNodesCommand(moves, moves.front()->parent(), target ? target->previousSibling() : nullptr);
    }
    // With an undo stack the result of push decides. Without one the command runs once and is
    // deleted here, so the drop cannot be undone.
    if (KUndoStack *stack = m_source->getUndoStack())
        return stack->push(command);
    command->redo();
    delete command;
    return true;
}
