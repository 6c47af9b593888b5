/*
 * Presents the manager's hierarchy of folders and studios as a one-column Qt tree, with a
 * filtering proxy on top. The source model keeps no tree of its own: m_root and the internal
 * pointers of its indexes refer to the manager's items, so it resets when studios come or go. A
 * change to one studio drops its cached thumbnail and emits dataChanged. Renames go through a
 * controller, while drops move the hierarchy items directly, between Qt's begin and end calls. The
 * proxy passes lookups on to the source and adds check states from an optional provider.
 */
#include "kscene/studios/ui/kstudioshierarchymodel.h"

#include <algorithm>

#include <QtCore/QDataStream>
#include <QtCore/QMimeData>

#include "kscene/studios/istudiocontroller.h"
#include "kscene/studios/studiomanager.h"
#include "kscene/studios/studiopayload.h"
#include "kscene/studios/ui/studiosuiresources.h"
#include "vyrcore/kglobaliconcache.h"
#include "vyrcore/kmimetypes.h"
#include "vyrwidgets/basic/kshowntext.h"

namespace studios {

// ------------------------------------------------------------ source model

KStudiosHierarchyModel::KStudiosHierarchyModel(StudioManager *manager) : m_manager(manager)
{
    initStudiosUiResources();
    // Additions and removals reset the whole model instead of announcing single rows, so views
    // drop their old indexes and read the tree anew.
    connect(manager, &IStudioManager::added, this, [this](vyr::StudioId) { resetIfInitialized(); });
    connect(manager, &IStudioManager::removed, this, [this](vyr::StudioId) { resetIfInitialized(); });
    connect(manager, &IStudioManager::initialized, this, [this] { resetIfInitialized(); });
    connect(manager, &IStudioManager::cleared, this, [this] { clear(); });
    // An activation counts as a change because the decoration icon depends on which studio is
    // active.
    connect(manager, &IStudioManager::activated, this, [this](vyr::StudioId id) { studioChanged(id); });
    connect(manager, &IStudioManager::updated, this, [this](vyr::StudioId id) { studioChanged(id); });
    connect(manager, &IStudioManager::updatedThumbnail, this, [this](vyr::StudioId id) { studioChanged(id); });
    m_root = manager->hierarchyRoot();
}

// Signals that come before the manager is initialized are dropped; the initialized signal is
// connected here too and brings the reset that covers them.
void KStudiosHierarchyModel::resetIfInitialized()
{
    if (!m_manager->isInitialized())
        return;
    beginResetModel();
    m_thumbnails.clear();
    m_root = m_manager->hierarchyRoot();
    endResetModel();
}

void KStudiosHierarchyModel::clear()
{
    beginResetModel();
    m_thumbnails.clear();
    // With a null root the invalid index resolves to no item, so rowCount gives 0 and index finds
    // no child. The model stays empty until the next reset fetches a root.
    m_root = nullptr;
    endResetModel();
}

void KStudiosHierarchyModel::studioChanged(vyr::StudioId id)
{
    // The cached pixmap must go before dataChanged is emitted, or a view that asks again would get
    // the old one.
    m_thumbnails.erase(id);
    // Stops the id for no studio here, since findItem would return the first item that carries -1.
    if (id == -1)
        return;
    const QModelIndex changed = indexOfStudio(id);
    // The empty role list tells views that any role may have changed.
    if (changed.isValid())
        emit dataChanged(changed, changed, {});
}

// Only column 0 exists and has children. The child item travels in the internal pointer, from
// which parent and itemFromIndex read it back; a missing child gives an invalid index.
QModelIndex KStudiosHierarchyModel::index(int row, int column, const QModelIndex &parent) const
{
    if (row < 0 || column != 0 || (parent.isValid() && parent.column() != 0) || !m_manager->isInitialized())
        return QModelIndex();
    StudioHierarchyItem *item = itemFromIndex(parent);
    StudioHierarchyItem *child = item ? item->child(row) : nullptr;
    return child ? createIndex(row, 0, child) : QModelIndex();
}

QModelIndex KStudiosHierarchyModel::indexOfItem(StudioHierarchyItem *item) const
{
    // Qt represents the top level by the invalid index, so the root must map to it. This is also
    // how parent reports that a row is at the top level.
    if (!item || item == m_root)
        return QModelIndex();
    return createIndex(item->row(), 0, item);
}

QModelIndex KStudiosHierarchyModel::parent(const QModelIndex &index) const
{
    if (!index.isValid())
        return QModelIndex();
    auto *item = static_cast<StudioHierarchyItem *>(index.internalPointer());
    return indexOfItem(item->parent());
}

int KStudiosHierarchyModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid() && parent.column() != 0)
        return 0;
    StudioHierarchyItem *item = itemFromIndex(parent);
    return item ? item->childCount() : 0;
}

int KStudiosHierarchyModel::columnCount(const QModelIndex &) const
{
    return 1;
}

// A null pixmap is returned as an empty value and not cached, so the next request asks the manager
// again and can pick up a thumbnail made in the meantime.
QVariant KStudiosHierarchyModel::thumbnail(vyr::StudioId id) const
{
    const auto cached = m_thumbnails.find(id);
    if (cached != m_thumbnails.end())
        return cached->second;
    const QPixmap pixmap = m_manager->thumbnail(id);
    if (pixmap.isNull())
        return QVariant();
    m_thumbnails[id] = pixmap;
    return pixmap;
}

QVariant KStudiosHierarchyModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return QVariant();
    const vyr::StudioId id = studioIdOf(index);
    const StudioPtr studio = id == -1 ? nullptr : m_manager->studio(id);
    // An item with id -1, or one whose studio the manager does not return, answers every role with
    // an empty value.
    if (!studio)
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        // Shown, a name's invisible characters are codes; the view elides
        // it to its width, the tooltip holds it whole.
        return KShownText::codes(QString::fromStdString(studio->name()));
    // The editor gets the raw name. Editing the displayed form would write its codes into the
    // name.
    case Qt::EditRole:
        return QString::fromStdString(studio->name());
    case Qt::DecorationRole:
        if (index.column() != 0)
            return QVariant();
        return KGlobalIconCache::get(id == m_manager->activeStudioId()
                                         ? QStringLiteral(":/ui/studios/Studios_List-icon_active.png")
                                         : QStringLiteral(":/ui/studios/Studios_List-icon_inactive.png"));
    case ThumbnailRole:
        return thumbnail(id);
    case StudioIdRole:
        return QVariant::fromValue<vyr::StudioId>(id);
    default:
        return QVariant();
    }
}

bool KStudiosHierarchyModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || role != Qt::EditRole)
        return false;
    const vyr::StudioId id = studioIdOf(index);
    if (id == -1)
        return false;
    std::unique_ptr<IStudioController> controller = m_manager->createController(id);
    if (!controller)
        return false;
    // No dataChanged is emitted here; in this model it comes from studioChanged, which the
    // manager's signals call. The true below means that the name was handed to the controller.
    controller->setName(value.toString().toUtf8().toStdString());
    return true;
}

Qt::ItemFlags KStudiosHierarchyModel::flags(const QModelIndex &index) const
{
    // The root takes drops only: views and Qt's model checks expect no
    // other flag there, and it has nothing to edit.
    if (!index.isValid())
        return QAbstractItemModel::flags(index) | Qt::ItemIsDropEnabled;
    // Studios accept drops as well as folders, because dropMimeData turns a drop on a studio into
    // one at its row in the parent.
    return QAbstractItemModel::flags(index) | Qt::ItemIsEditable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
}

Qt::DropActions KStudiosHierarchyModel::supportedDragActions() const
{
    // Both actions end in a move: dropMimeData looks at the action just to let IgnoreAction pass.
    return Qt::CopyAction | Qt::MoveAction;
}

QStringList KStudiosHierarchyModel::mimeTypes() const
{
    return {QLatin1String(KMimeTypes::STUDIO)};
}

QMimeData *KStudiosHierarchyModel::mimeData(const QModelIndexList &indexes) const
{
    auto *mime = new QMimeData;
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    // QDataStream writes big-endian by default, four bytes for each id: 258 becomes 00 00 01 02.
    // The reader in dropMimeData depends on this layout.
    for (const QModelIndex &index : indexes)
        if (index.isValid())
            stream << qint32(studioIdOf(index));
    mime->setData(QLatin1String(KMimeTypes::STUDIO), bytes);
    return mime;
}

// The payload comes from outside the model (any drag source may offer the
// format): only whole ids are read, and a payload with a torn id is refused
// rather than half-read.
bool KStudiosHierarchyModel::dropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                                          const QModelIndex &parent)
{
    if (action == Qt::IgnoreAction)
        return true;
    if (!data || !data->hasFormat(QLatin1String(KMimeTypes::STUDIO)) || column > 0)
        return false;
    StudioHierarchyItem *target = itemFromIndex(parent);
    if (!target)
        return false;
    // Qt passes row -1 for a drop on an item rather than between rows; for a folder this means
    // appending.
    if (row < 0)
        row = target->childCount();
    if (target->type() != StudioHierarchyItem::Folder) {
        if (!target->parent())
            return false;
        // A drop on a studio lands in its parent at the studio's own row, so the dropped items go
        // in front of it.
        row = target->row();
        target = target->parent();
    }

    const QByteArray bytes = data->data(QLatin1String(KMimeTypes::STUDIO));
    std::vector<vyr::StudioId> ids;
    if (!readStudioIds(bytes.constData(), size_t(bytes.size()), ids))
        return false;
    // The ids are checked before anything moves, so -1 or the target's own id refuses the whole
    // drop. Ids that are not in the tree are skipped, and a repeated id is taken once.
    std::vector<StudioHierarchyItem *> items;
    for (const vyr::StudioId id : ids) {
        if (id == target->studioId() || id == -1)
            return false;
        if (StudioHierarchyItem *item = findItem(id))
            if (std::find(items.begin(), items.end(), item) == items.end())
                items.push_back(item);
    }
    if (items.empty())
        return false;

    // A row past the end appends.
    const int destination = std::min(std::max(row, 0), int(target->childCount()));
    for (StudioHierarchyItem *item : items) {
        StudioHierarchyItem *from = item->parent();
        if (!from)
            continue;
        const int itemRow = item->row();
        if (from == target) {
            // Qt refuses a move that would change nothing: for an item in row 2 of the same folder
            // these are destinations 2 and 3. The item then stays where it is.
            if (!beginMoveRows(indexOfItem(from), itemRow, itemRow, indexOfItem(target), destination))
                continue;
            // The destination counts rows before the removal, as beginMoveRows expects, so a move
            // down shrinks by one once the item is out. In A B C D, moving B from row 1 to
            // destination 3 leaves A C D and inserts at 2, giving A C B D. A move up keeps its
            // number.
            if (from->removeChild(item))
                target->insertChild(item, itemRow < destination ? destination - 1 : destination);
            endMoveRows();
            continue;
        }
        // Between folders the row leaves one parent and enters the other:
        // a proxy that hides one of them does not follow a move there.
        beginRemoveRows(indexOfItem(from), itemRow, itemRow);
        // The result is kept until endRemoveRows has run, because a begun removal must be ended
        // even if the item did not come out.
        const bool removed = from->removeChild(item);
        endRemoveRows();
        if (!removed)
            continue;
        // beginInsertRows accepts rows from 0 to the child count, and the count itself means
        // appending.
        const int at = std::min(destination, int(target->childCount()));
        beginInsertRows(indexOfItem(target), at, at);
        target->insertChild(item, at);
        endInsertRows();
    }
    return true;
}

StudioHierarchyItem *KStudiosHierarchyModel::itemFromIndex(const QModelIndex &index) const
{
    return index.isValid() ? static_cast<StudioHierarchyItem *>(index.internalPointer()) : m_root;
}

// An invalid index resolves to the root and yields the root's id; -1 is the answer when there is
// no root.
vyr::StudioId KStudiosHierarchyModel::studioIdOf(const QModelIndex &index) const
{
    StudioHierarchyItem *item = itemFromIndex(index);
    return item ? item->studioId() : -1;
}

namespace {

// The item passed in is not tested itself, so a search from the root cannot return the root.
StudioHierarchyItem *findBelow(StudioHierarchyItem *item, vyr::StudioId id)
{
    for (int32_t row = 0; row < item->childCount(); ++row) {
        StudioHierarchyItem *child = item->child(row);
        if (child->studioId() == id)
            return child;
        if (StudioHierarchyItem *found = findBelow(child, id))
            return found;
    }
    return nullptr;
}

} // namespace

StudioHierarchyItem *KStudiosHierarchyModel::findItem(vyr::StudioId id) const
{
    return m_root ? findBelow(m_root, id) : nullptr;
}

QModelIndex KStudiosHierarchyModel::indexOfStudio(vyr::StudioId id) const
{
    StudioHierarchyItem *item = findItem(id);
    return item ? indexOfItem(item) : QModelIndex();
}

// ------------------------------------------------------------ filtered model

KFilteredStudiosHierarchyModel::KFilteredStudiosHierarchyModel(KStudiosHierarchyModel *source,
                                                               StudioManager *manager)
    : m_source(source), m_manager(manager)
{
    // The members are set before this call because filterAcceptsRow reads both as soon as the
    // proxy maps rows.
    setSourceModel(source);
}

bool KFilteredStudiosHierarchyModel::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    const QModelIndex index = m_source->index(sourceRow, 0, sourceParent);
    if (!index.isValid())
        return false;
    const vyr::StudioId id = m_source->studioIdOf(index);
    // Recursive filtering is not switched on, so rejecting an item also hides everything below it.
    if (id == -1)
        return false;
    const StudioPtr studio = m_manager->studio(id);
    // A studio marked deleted is hidden here even while the source model still lists it.
    return studio && !studio->isDeleted();
}

// data, setData and flags all ask this, so a row shows a check box, accepts its changes and
// carries the flag under the same condition: a provider is set and the item is a studio.
bool KFilteredStudiosHierarchyModel::isCheckableStudio(const QModelIndex &index) const
{
    if (!m_provider || !index.isValid())
        return false;
    StudioHierarchyItem *item = itemFromIndex(index);
    return item && item->type() == StudioHierarchyItem::StudioItem;
}

QVariant KFilteredStudiosHierarchyModel::data(const QModelIndex &index, int role) const
{
    if (role == Qt::CheckStateRole && isCheckableStudio(index))
        return m_provider->checkState(studioIdOf(index));
    // Without a provider the check state role also ends up here; the source has no case for it and
    // returns an empty value, so no box is drawn.
    return QSortFilterProxyModel::data(index, role);
}

bool KFilteredStudiosHierarchyModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role == Qt::CheckStateRole && isCheckableStudio(index))
        return m_provider->setCheckState(studioIdOf(index), value.toInt());
    return QSortFilterProxyModel::setData(index, value, role);
}

Qt::ItemFlags KFilteredStudiosHierarchyModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags base = QSortFilterProxyModel::flags(index);
    if (isCheckableStudio(index))
        base |= Qt::ItemIsUserCheckable;
    return base;
}

// The proxy maps a row below a parent it does not show as if that parent
// were shown; a studio inside a folder is not listed here.
QModelIndex KFilteredStudiosHierarchyModel::indexOfStudio(vyr::StudioId id) const
{
    const QModelIndex source = m_source->indexOfStudio(id);
    // For an unknown id the source index is invalid: the loop does not run and the mapping below
    // gives an invalid index too.
    for (QModelIndex up = source.parent(); up.isValid(); up = up.parent())
        if (!mapFromSource(up).isValid())
            return QModelIndex();
    return mapFromSource(source);
}

vyr::StudioId KFilteredStudiosHierarchyModel::studioIdOf(const QModelIndex &proxyIndex) const
{
    return m_source->studioIdOf(mapToSource(proxyIndex));
}

StudioHierarchyItem *KFilteredStudiosHierarchyModel::itemFromIndex(const QModelIndex &proxyIndex) const
{
    return m_source->itemFromIndex(mapToSource(proxyIndex));
}

} // namespace studios
