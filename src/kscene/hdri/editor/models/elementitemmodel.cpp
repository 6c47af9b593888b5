/*
 * Translates between list rows and the element controllers of one map, and turns the map
 * controller's signals into row signals. An index holds its controller's serial: controllerAt
 * looks the controller up again, indexOf makes an index from an element, and much of the model
 * builds on these two. Rows run against the child order, and the background takes the row after
 * the root's children. Edits and drops are handed to the controllers.
 */
#include "kscene/hdri/editor/models/elementitemmodel.h"

#include <QtCore/QMimeData>

#include "kscene/hdri/brush.h"
#include "kscene/hdri/editor/controllers/kelementctrl.h"
#include "kscene/hdri/editor/controllers/kmapctrl.h"
#include "kscene/hdri/editor/models/elementpayload.h"
#include "kscene/hdri/element.h"

namespace vyr {
namespace hdri {

namespace {

int rootCount(const KMapCtrl &map) { return map.root() ? map.root()->childCount() : 0; }

// In the map's tree, not in a group that has left it.
bool attached(const DrawElement &element, const Group *root)
{
    GroupPtr up = element.parent();
    if (!up)
        return false;
    // Climbs to the topmost group. A child of a removed group still has a parent, so a test of the
    // direct parent alone would take it for listed.
    while (const GroupPtr above = up->parent())
        up = above;
    return up.get() == root;
}

} // namespace

ElementItemModel::ElementItemModel(KMapCtrl *parent) : QAbstractItemModel(parent), m_mapCtrl(parent)
{
    if (!parent)
        return;
    connect(parent, &KMapCtrl::elementAdded, this, &ElementItemModel::onElementAdded);
    connect(parent, &KMapCtrl::elementRemoved, this, &ElementItemModel::onElementRemoved);
    connect(parent, &KMapCtrl::elementChanged, this, &ElementItemModel::onElementChanged);
    connect(parent, &KMapCtrl::backgroundReplaced, this, &ElementItemModel::onBackgroundReplaced);
}

KElementCtrl *ElementItemModel::controllerAt(const QModelIndex &index) const
{
    return index.isValid() && m_mapCtrl ? m_mapCtrl->controllerById(qint64(index.internalId())) : nullptr;
}

ConstElementPtr ElementItemModel::elementAt(const QModelIndex &index) const
{
    const KElementCtrl *ctrl = controllerAt(index);
    return ctrl ? ctrl->element() : nullptr;
}

QModelIndex ElementItemModel::indexOf(const ConstElementPtr &element) const
{
    // The root answers an invalid index, which Qt reads as the top level; parent() and the row
    // signals rely on that for the root's children.
    if (!element || !m_mapCtrl || element.get() == m_mapCtrl->root().get())
        return QModelIndex();
    KElementCtrl *ctrl = m_mapCtrl->controller(element);
    if (!ctrl)
        return QModelIndex();
    int row;
    // The background has no place among the children, so its row is computed apart. The kind test
    // must stay ahead of attached(): it turns away kinds from KindColor up before the cast to
    // DrawElement.
    if (element.get() == m_mapCtrl->background().get())
        row = rootCount(*m_mapCtrl);
    else if (element->kind() >= KindColor ||
             !attached(static_cast<const DrawElement &>(*element), m_mapCtrl->root().get()))
        return QModelIndex();
    else
        row = ctrl->row();
    if (row < 0)
        return QModelIndex();
    return createIndex(row, 0, quintptr(ctrl->serial()));
}

QModelIndex ElementItemModel::backgroundIndex() const
{
    return m_mapCtrl ? indexOf(m_mapCtrl->background()) : QModelIndex();
}

QModelIndex ElementItemModel::index(int row, int column, const QModelIndex &parent) const
{
    if (!m_mapCtrl || !hasIndex(row, column, parent))
        return QModelIndex();
    if (parent.isValid()) {
        const KElementCtrl *group = controllerAt(parent);
        const KElementCtrl *child = group ? group->childController(row) : nullptr;
        return child ? indexOf(child->element()) : QModelIndex();
    }
    // With n = 3, row 0 is child 2, row 2 is child 0 and row 3 is the background, which is tested
    // first because n - row - 1 would be -1 for it.
    const int n = rootCount(*m_mapCtrl);
    if (row == n)
        return indexOf(m_mapCtrl->background());
    return m_mapCtrl->root() ? indexOf(m_mapCtrl->root()->child(n - row - 1)) : QModelIndex();
}

QModelIndex ElementItemModel::parent(const QModelIndex &index) const
{
    const KElementCtrl *ctrl = controllerAt(index);
    return ctrl ? indexOf(ctrl->parentGroup()) : QModelIndex();
}

int ElementItemModel::rowCount(const QModelIndex &parent) const
{
    if (!m_mapCtrl)
        return 0;
    // The extra row is the background's; it is counted even without a root group.
    if (!parent.isValid())
        return rootCount(*m_mapCtrl) + 1;
    const KElementCtrl *ctrl = controllerAt(parent);
    return ctrl ? ctrl->childCount() : 0;
}

int ElementItemModel::columnCount(const QModelIndex &) const { return 1; }

QVariant ElementItemModel::data(const QModelIndex &index, int role) const
{
    const KElementCtrl *ctrl = controllerAt(index);
    if (!ctrl)
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole: return ctrl->name();
    case Qt::DecorationRole: return ctrl->icon();
    case Qt::CheckStateRole:
        if (ctrl->isBackground())
            return QVariant();
        return ctrl->isEnabled() ? Qt::Checked : Qt::Unchecked;
    case LockedRole: return ctrl->isLocked();
    default: return QVariant();
    }
}

bool ElementItemModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    KElementCtrl *ctrl = controllerAt(index);
    // A lock refuses renaming and hiding alike. No dataChanged is emitted here; that is left to
    // onElementChanged.
    if (!ctrl || ctrl->isLocked())
        return false;
    if (role == Qt::EditRole)
        return ctrl->setName(value.toString());
    if (role == Qt::CheckStateRole)
        return ctrl->setEnabled(value.toInt() == Qt::Checked);
    return false;
}

QMimeData *ElementItemModel::mimeData(const QModelIndexList &indexes) const
{
    QList<qint64> ids;
    for (const QModelIndex &index : indexes)
        ids.append(qint64(index.internalId()));
    auto *data = new QMimeData;
    data->setData(QString::fromLatin1(kElementMimeType), writeElementIds(ids));
    return data;
}

bool ElementItemModel::canDropMimeData(const QMimeData *data, Qt::DropAction, int, int, const QModelIndex &) const
{
    if (!data || !m_mapCtrl)
        return false;
    return data->hasFormat(QString::fromLatin1(kElementMimeType)) || m_mapCtrl->canDropFiles(data);
}

bool ElementItemModel::dropMimeData(const QMimeData *data, Qt::DropAction, int row, int, const QModelIndex &parent)
{
    if (!data || !m_mapCtrl)
        return false;
    const QString format = QString::fromLatin1(kElementMimeType);
    if (!data->hasFormat(format))
        return m_mapCtrl->dropFiles(data);
    QList<qint64> ids;
    if (!readElementIds(data->data(format), ids) || ids.isEmpty())
        return false;
    // The root stays the target unless the drop names a group as its parent, so a drop onto a pin
    // also goes to the root.
    GroupPtr target = m_mapCtrl->root();
    if (parent.isValid()) {
        const KElementCtrl *ctrl = controllerAt(parent);
        if (!ctrl)
            return false;
        if (ctrl->isGroup())
            target = std::static_pointer_cast<Group>(ctrl->mutableElement());
    }
    if (!target || target->isLockedRecursive())
        return false;
    // Turns a gap between rows into a child index. In a group of 3, row 1 lies between children 2
    // and 1 and gives index 2; row 0, and the -1 Qt passes for a drop onto an item, give 3, the
    // front of the list.
    const int index = row > 0 ? target->childCount() - row : target->childCount();
    return m_mapCtrl->moveElements(ids, index, target);
}

Qt::ItemFlags ElementItemModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::ItemIsDropEnabled;
    const KElementCtrl *ctrl = controllerAt(index);
    if (!ctrl)
        return Qt::NoItemFlags;
    if (ctrl->isBackground())
        return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
    Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsEnabled;
    if (!ctrl->isLocked())
        flags |= Qt::ItemIsEditable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
    if (!ctrl->isGroup())
        flags |= Qt::ItemNeverHasChildren;
    return flags;
}

void ElementItemModel::onElementAdded(const ConstDrawElementPtr &element)
{
    if (!element || !m_mapCtrl)
        return;
    const KElementCtrl *ctrl = m_mapCtrl->controller(element);
    // The row is read from the element's present place, so it must already be in its group when
    // the signal arrives. Additions to a detached group are passed over: their parent index would
    // be invalid and look like the top level.
    const int row = ctrl ? ctrl->row() : -1;
    if (row < 0 || !attached(*element, m_mapCtrl->root().get()))
        return;
    const QModelIndex parent = indexOf(element->parent());
    beginInsertRows(parent, row, row);
    endInsertRows();
}

void ElementItemModel::onElementRemoved(const ConstGroupPtr &group, int index, const ConstDrawElementPtr &)
{
    // Without a group no row can be computed, so the views are made to read everything again.
    if (!group) {
        beginResetModel();
        endResetModel();
        return;
    }
    // The count is taken after the removal: the row the element had.
    const QModelIndex parent = indexOf(group);
    // With 4 children, the one at index 1 stood in row 4 - 1 - 1 = 2; now 3 are left, and 3 - 1
    // gives the same 2.
    const int row = group->childCount() - index;
    // An invalid parent means the top level only if the group is the root; a removal from a
    // detached group must not take a row there.
    if (row < 0 || (!parent.isValid() && group.get() != m_mapCtrl->root().get()))
        return;
    beginRemoveRows(parent, row, row);
    endRemoveRows();
}

void ElementItemModel::onElementChanged(const ConstElementPtr &element)
{
    const QModelIndex index = indexOf(element);
    if (index.isValid())
        emit dataChanged(index, index);
}

void ElementItemModel::onBackgroundReplaced()
{
    const QModelIndex index = backgroundIndex();
    if (index.isValid())
        emit dataChanged(index, index);
}

} // namespace hdri
} // namespace vyr
