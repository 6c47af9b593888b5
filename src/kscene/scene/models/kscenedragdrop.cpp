// Drag and drop of the scene tree model: the payloads it writes and reads,
// whether a drop is allowed and what a drop does.
#include "kscene/scene/models/kscenedragdrop.h"

#include <QtCore/QDataStream>
#include <QtCore/QIODevice>
#include <QtCore/QRandomGenerator>

#include <algorithm>
#include <limits>

#include "kscene/scene/document/kmodelsetmanager.h"
#include "kscene/scene/commands/kmovenodescommand.h"
#include "kscene/scene/commands/knodecommands.h"
#include "kscene/scene/models/kscenetreemodel.h"
#include "kscene/scene/document/vyrscenemanager.h"
#include "vyrcore/kcolor.h"
#include "vyrcore/kdatastream.h"
#include "vyrcore/kmimetypes.h"
#include "vyrcore/kundostack.h"

// ---- payload

quint64 KSceneItemPayload::processToken()
{
    // Drawn once per process, at the first call, and constant from then on. Zero is drawn again,
    // so a token never equals a variable that was merely set to zero.
    static const quint64 token = [] {
        quint64 value = 0;
        while (value == 0)
            value = QRandomGenerator::system()->generate64();
        return value;
    }();
    return token;
}

// Writes an 8-byte token, a 4-byte count and 8 bytes per entry, so two entries take 8 + 4 + 16 =
// 28 bytes. decode reads the same fields in the same order, so a change here needs one there.
QByteArray KSceneItemPayload::encode(const std::vector<quintptr> &entries, quint64 token)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << token << qint32(entries.size());
    for (quintptr entry : entries)
        out << qint64(entry);
    return bytes;
}

// No value means the payload was refused; an empty vector means a well-formed payload with no
// entries. A token from another process is refused before any entry is read.
std::optional<std::vector<quintptr>> KSceneItemPayload::decode(const QByteArray &bytes, quint64 token)
{
    QDataStream in(bytes);
    quint64 sender = 0;
    qint32 count = 0;
    in >> sender >> count;
    if (in.status() != QDataStream::Ok || sender != token)
        return std::nullopt;
    // The count is the sender's word: only what the bytes can hold is read.
    const qint64 room = (qint64(bytes.size()) - kHeaderSize) / kEntrySize;
    // Tested before the reserve below, so a count in the billions in a short payload cannot cause
    // a huge allocation. Bytes beyond the counted entries are ignored.
    if (count < 0 || count > room)
        return std::nullopt;
    std::vector<quintptr> entries;
    entries.reserve(size_t(count));
    for (qint32 i = 0; i < count; ++i) {
        qint64 entry = 0;
        in >> entry;
        if (in.status() != QDataStream::Ok)
            return std::nullopt;
        entries.push_back(quintptr(entry));
    }
    return entries;
}

namespace {

// True for an empty list as well, so callers have to rule that out themselves.
bool isAllAnimations(const std::vector<KSceneItem *> &items)
{
    return std::all_of(items.begin(), items.end(), [](const KSceneItem *item) { return item->kind() == KN_ANIMATION; });
}

bool isAllAnimations(const std::vector<KNode *> &nodes)
{
    return std::all_of(nodes.begin(), nodes.end(), [](const KNode *node) { return node->isAnimation(); });
}

bool acceptsColourOrMaterial(KNode *node)
{
    if (!node || node->isLocked())
        return false;
    // Nodes of other types are refused, even when unlocked.
    const int type = node->type();
    return type == KNT_GROUP || type == KNT_PART || type == KNT_SHADED_PART || type == KNT_TOP_LEVEL_GROUP;
}

bool hasColourOrMaterial(const QMimeData *data)
{
    // Expects non-null data, which both callers check. One of the three formats is enough.
    return data->hasFormat(QString::fromLatin1(KMimeTypes::COLOR)) ||
           data->hasFormat(QString::fromLatin1(KMimeTypes::MATERIAL)) ||
           data->hasFormat(QString::fromLatin1(KMimeTypes::INPROJECT_MATERIAL));
}

// Qt passes row -1 for a drop right on the parent; otherwise the row picks a child, so row 2 means
// the third one. The result can be null and is tested by the callers.
KSceneItem *childOrSelf(KSceneItem *parent, int row) { return !parent ? nullptr : row == -1 ? parent : parent->child(row); }

// The material id a material payload names; -1 for anything that is not an
// unsigned decimal number in range.
vyr::MaterialId readMaterialId(const QByteArray &bytes)
{
    QDataStream in(bytes);
    QString text;
    vyr::vyrcore::readString(in, text);
    bool ok = false;
    const uint value = text.toUInt(&ok);
    // Ids are signed: 2147483647 still fits, while 2147483648 would turn negative in the cast
    // below.
    if (in.status() != QDataStream::Ok || !ok || value > uint(std::numeric_limits<int32_t>::max()))
        return vyr::MaterialId();
    return vyr::MaterialId(int32_t(value));
}

} // namespace

// ---- the model's drag and drop

Qt::DropActions KSceneBaseModel::supportedDropActions() const { return Qt::CopyAction | Qt::MoveAction; }

QStringList KSceneBaseModel::mimeTypes() const
{
    return {QString::fromLatin1(KMimeTypes::SCENE_ITEM), QString::fromLatin1(KMimeTypes::COLOR),
            QString::fromLatin1(KMimeTypes::INPROJECT_MATERIAL), QString::fromLatin1(KMimeTypes::MATERIAL)};
}

QMimeData *KSceneBaseModel::mimeData(const QModelIndexList &indexList) const
{
    // Without data a view starts no drag.
    if (indexList.isEmpty())
        return nullptr;
    std::vector<const KSceneItem *> items;
    for (const QModelIndex &index : indexList)
        if (KSceneItem *item = index.isValid() ? itemForIndex(index) : nullptr)
            items.push_back(item);
    std::vector<quintptr> entries;
    for (const KSceneItem *item : items) {
        // An item whose ancestor is dragged too is left out, because it travels with that ancestor
        // and would otherwise be moved twice. This relies on contains() being false for the item
        // itself.
        const bool nested = std::any_of(items.begin(), items.end(),
                                        [item](const KSceneItem *other) { return other->contains(item); });
        if (!nested)
            entries.push_back(quintptr(item->serial()));
    }
    auto *data = new QMimeData;
    data->setData(QString::fromLatin1(KMimeTypes::SCENE_ITEM), KSceneItemPayload::encode(entries));
    return data;
}

std::vector<KSceneItem *> KSceneBaseModel::decodeSceneItems(const QMimeData *data) const
{
    const QString type = QString::fromLatin1(KMimeTypes::SCENE_ITEM);
    if (!data || !data->hasFormat(type))
        return {};
    const std::optional<std::vector<quintptr>> entries = KSceneItemPayload::decode(data->data(type));
    if (!entries)
        return {};
    // An entry is the serial of a node item this model holds now; anything
    // else (a label, a stale drag) is skipped. Another process's payload
    // never decodes.
    std::vector<KSceneItem *> items;
    for (quintptr entry : *entries) {
        const auto it = m_itemsBySerial.find(quint64(entry));
        // An item without a parent, such as the root, or without a node cannot be dragged.
        if (it != m_itemsBySerial.end() && it->second->parent() && it->second->node())
            items.push_back(it->second);
    }
    return items;
}

KNode *KSceneBaseModel::colourOrMaterialTarget(int row, const QModelIndex &parent) const
{
    KSceneItem *target = childOrSelf(itemForIndex(parent), row);
    return target ? target->node() : nullptr;
}

bool KSceneBaseModel::canDropMimeData(const QMimeData *data, Qt::DropAction action, int row, int,
                                      const QModelIndex &parent) const
{
    if (action == Qt::IgnoreAction)
        return true;
    if (!data || !parent.isValid())
        return false;
    // Formats are tested in the same order as in dropMimeData, so that what is allowed here is
    // what the drop then does.
    if (hasColourOrMaterial(data))
        return acceptsColourOrMaterial(colourOrMaterialTarget(row, parent));
    if (!data->hasFormat(QString::fromLatin1(KMimeTypes::SCENE_ITEM)))
        return false;
    // Runs again and again while the drag moves over the view, so it must stay free of side
    // effects.
    const std::vector<KSceneItem *> items = decodeSceneItems(data);
    return !items.empty() && canDropItems(itemForIndex(parent), row, items);
}

bool KSceneBaseModel::canDropItems(KSceneItem *parent, int row, const std::vector<KSceneItem *> &items) const
{
    KSceneItem *target = childOrSelf(parent, row);
    KNode *targetNode = target ? target->node() : nullptr;
    // A target node without a parent is the top of the scene and takes no items directly.
    if (!targetNode || targetNode->isLocked() || !targetNode->parent() || target->kind() == KN_CAMERA)
        return false;
    bool allAnimations = true;
    for (const KSceneItem *item : items) {
        // Moving a node onto itself or into its own subtree would cut that subtree off from the
        // tree.
        if (item == target || item->contains(target))
            return false;
        KNode *node = item->node();
        if (!node)
            continue;
        KAnimationNode *animation = node->asAnimation();
        if (node->isLocked() || node->isCameraAnimation() || (animation && animation->isDeformable()))
            return false;
        allAnimations = allAnimations && animation;
    }
    // An animation accepts only animations. One other node among the items is enough to refuse the
    // whole drop.
    return !targetNode->isAnimation() || allAnimations;
}

bool KSceneBaseModel::dropColourOrMaterial(const QMimeData *data)
{
    const QString colourType = QString::fromLatin1(KMimeTypes::COLOR);
    if (data->hasFormat(colourType)) {
        QDataStream in(data->data(colourType));
        KColor colour;
        in >> colour;
        // A damaged colour is not handed on.
        if (in.status() != QDataStream::Ok || !colour.isValid())
            return false;
        // The signal carries no target, so the receiver has to know where the drop went.
        emit dropColor(colour, colour.name());
        return true;
    }
    const QString libraryType = QString::fromLatin1(KMimeTypes::MATERIAL);
    // The library format wins when both are present, and the flag tells the receiver which one it
    // was. An unreadable payload arrives as an invalid id, which the receiver has to test for.
    const bool library = data->hasFormat(libraryType);
    const QString type = library ? libraryType : QString::fromLatin1(KMimeTypes::INPROJECT_MATERIAL);
    emit dropMaterial(readMaterialId(data->data(type)), library);
    return true;
}

bool KSceneBaseModel::dropMimeData(const QMimeData *data, Qt::DropAction action, int row, int,
                                   const QModelIndex &parent)
{
    if (action == Qt::IgnoreAction)
        return true;
    if (!data)
        return false;
    if (hasColourOrMaterial(data))
        return dropColourOrMaterial(data);
    const std::vector<KSceneItem *> items = decodeSceneItems(data);
    if (items.empty())
        return false;

    KSceneItem *dropParent = itemForIndex(parent);
    if (!dropParent)
        return false;
    // With exactly one active model set, a drop on the root counts as a drop on the models root.
    if (dropParent == m_root.get() && m_sceneManager && m_sceneManager->modelSetManager()->activeModelSets().size() == 1)
        dropParent = m_modelsRoot;
    // An invalid parent means the empty area of the view, where the row does not pick a child.
    KSceneItem *target = parent.isValid() ? childOrSelf(dropParent, row) : dropParent;
    // A drop target set on the model overrides the position Qt passed. The cameras root sends the
    // items to the end of the models root; another target means its own place among its siblings,
    // so one at row 3 has the items put behind child 2.
    if (m_dropTarget) {
        if (m_dropTarget == m_camerasRoot) {
            dropParent = target = m_modelsRoot;
            row = m_modelsRoot->childCount();
        } else {
            dropParent = target = m_dropTarget->parent();
            row = m_dropTarget->row();
        }
    }
    if (!target || !target->node())
        return false;

    if (KModelSetNode *set = target->node()->asModelSet()) {
        std::vector<KNode *> nodes;
        for (KSceneItem *item : items) {
            KNode *node = item->node();
            if (!node)
                continue;
            // One node that already lies in this model set makes the whole drop a move. Only when
            // none does are the nodes copied into the set.
            if (node->isDescendantOf(set))
                return moveDroppedItems(dropParent, row, items);
            nodes.push_back(node);
        }
        if (!nodes.empty())
            copyDroppedNodes(target, -1, nodes);
        return true;
    }
    return moveDroppedItems(dropParent, row, items);
}

bool KSceneBaseModel::moveDroppedItems(KSceneItem *target, int row, const std::vector<KSceneItem *> &items)
{
    if (!target || !target->node() || !m_undoStack)
        return false;
    // Sent before the command is pushed, while the old hierarchy still stands.
    if (!target->node()->isModelSet())
        emit aboutToChangeHierarchy(false);
    const bool allAnimations = isAllAnimations(items);
    // The command is given a sibling to follow and not a row: row 3 gives child 2, while rows 0
    // and -1 give none.
    KSceneItem *previous = row >= 1 ? target->child(row - 1) : nullptr;
    KNode *targetNode = target->node();
    // A part takes only animations and an animation takes nothing below itself, so the drop is
    // turned into one right behind that node, in its parent. This replaces the sibling found from
    // the row.
    if ((targetNode->isPart() && !allAnimations) || targetNode->isAnimation()) {
        previous = target;
        target = target->parent();
        if (!target || !target->node())
            return false;
    }
    std::vector<KNode *> nodes;
    for (KSceneItem *item : items) {
        // Tested here as well, because the target may have become its parent above or come from
        // m_dropTarget, which canDropItems does not look at.
        if (item == target || item->contains(target))
            return false;
        if (item->node())
            nodes.push_back(item->node());
    }
    if (nodes.empty())
        return false;
    m_undoStack->push(new KMoveNodesCommand(nodes, target->node(), previous ? previous->node() : nullptr));
    emit refreshFilteredView();
    return true;
}

std::vector<KNode *> KSceneBaseModel::copyDroppedNodes(KSceneItem *parent, int row, const std::vector<KNode *> &nodes)
{
    KSceneItem *target = childOrSelf(parent, row);
    KNode *targetNode = target ? target->node() : nullptr;
    if (!targetNode || nodes.empty() || !m_undoStack || !m_sceneManager)
        return {};
    const bool allAnimations = isAllAnimations(nodes);
    if (!allAnimations)
        emit aboutToChangeHierarchy(false);
    // Copying, showing and moving the copies become one undo step. All checks that can return come
    // before this line, so endMacro is always reached.
    m_undoStack->beginMacro(nodes.size() == 1 ? tr("Copy Node") : tr("Copy Nodes"));
    // The copy rebuilds the items: from here on only nodes are safe to hold.
    const std::vector<KNode *> copies = m_sceneManager->copyNodes(nodes, true);
    for (KNode *copy : copies)
        m_undoStack->push(new KNodeVisibilityCommand(2, copy));
    KNode *newParent = targetNode;
    KNode *after = nullptr;
    // Looked up again by its node, since the item held in target may be gone after the copy.
    if (KSceneItem *item = itemForNode(targetNode)) {
        newParent = item->node();
        // As with a move, copies that are not all animations go behind a part or an animation,
        // into its parent.
        if (!allAnimations && (targetNode->isPart() || targetNode->isAnimation())) {
            after = targetNode;
            newParent = item->parent() ? item->parent()->node() : nullptr;
        }
    }
    // Without a parent to move to, the copies stay where copyNodes put them.
    if (!copies.empty() && newParent)
        m_undoStack->push(new KMoveNodesCommand(copies, newParent, after));
    m_undoStack->endMacro();
    emit refreshFilteredView();
    return copies;
}

bool KSceneBaseModel::moveNodesToGroup(const std::vector<KNode *> &nodes, KNode *group)
{
    if (!m_undoStack || nodes.empty() || !group)
        return false;
    // The macro gives the single move its own name in the undo history. Unlike moveDroppedItems
    // this emits no signals and tests no nesting, so the caller settles beforehand that the nodes
    // may go into the group.
    m_undoStack->beginMacro(tr("Move Nodes to Group"));
    m_undoStack->push(new KMoveNodesCommand(nodes, group, nullptr));
    m_undoStack->endMacro();
    return true;
}
