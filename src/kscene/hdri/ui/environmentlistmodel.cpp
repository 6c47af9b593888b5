/*
 * Mirrors the API's environments as a flat Qt item model that stores ids alone and fetches each
 * name when a view asks for it. Setting an API refills all rows at once; after that the manager's
 * added and removed signals insert or erase single rows. Adding a listed id or removing an
 * unlisted one does nothing, so a repeated signal leaves the rows alone.
 */
#include "kscene/hdri/ui/environmentlistmodel.h"

#include <algorithm>

#include "kscene/hdri/environment.h"
#include "kscene/hdri/environmentapi.h"
#include "kscene/hdri/ui/ienvmanager.h"

namespace vyr {
namespace hdri {

EnvironmentListModel::EnvironmentListModel(IEnvManager *manager)
{
    registerEnvironmentIdType();
    if (!manager)
        return;
    connect(manager, &IEnvManager::added, this, &EnvironmentListModel::addRow);
    connect(manager, &IEnvManager::removed, this, &EnvironmentListModel::removeRow);
}

int EnvironmentListModel::rowCount(const QModelIndex &parent) const
{
    // A valid parent is one of the rows, and rows have no children; returning the count there
    // would make a tree view nest the list inside itself.
    return parent.isValid() ? 0 : count();
}

QVariant EnvironmentListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= count())
        return QVariant();
    const EnvironmentId id = m_ids[size_t(index.row())];
    if (role == IdRole)
        return id.value;
    if (role == Qt::DisplayRole || role == Qt::EditRole) {
        const EnvironmentPtr env = environmentOf(id);
        return env ? QString::fromStdString(env->name()) : QString();
    }
    return QVariant();
}

EnvironmentId EnvironmentListModel::otherId(EnvironmentId id) const
{
    for (EnvironmentId listed : m_ids)
        if (listed != id)
            return listed;
    return EnvironmentId();
}

QModelIndex EnvironmentListModel::indexOf(EnvironmentId id) const
{
    const auto at = std::find(m_ids.begin(), m_ids.end(), id);
    return at == m_ids.end() ? QModelIndex() : index(int(at - m_ids.begin()));
}

EnvironmentId EnvironmentListModel::idAt(int row) const
{
    return row >= 0 && row < count() ? m_ids[size_t(row)] : EnvironmentId();
}

void EnvironmentListModel::setEnvironmentApi(std::shared_ptr<EnvironmentApi> api)
{
    beginResetModel();
    m_api = std::move(api);
    m_ids = m_api ? m_api->environmentIds() : std::vector<EnvironmentId>();
    endResetModel();
}

void EnvironmentListModel::environmentChanged(vyr::EnvironmentId id)
{
    const EnvironmentPtr env = environmentOf(id);
    // Deletion is a flag on an object the API may still return, so a change report can also mean
    // that the row must go.
    if (env && env->isDeleted()) {
        removeRow(id);
        return;
    }
    const QModelIndex at = indexOf(id);
    if (at.isValid())
        emit dataChanged(at, at);
}

void EnvironmentListModel::addRow(EnvironmentId id)
{
    if (!id.isValid() || indexOf(id).isValid())
        return;
    // In the module's order, so that an undone delete comes back in place.
    int row = count();
    if (m_api) {
        const std::vector<EnvironmentId> order = m_api->environmentIds();
        const auto self = std::find(order.begin(), order.end(), id);
        if (self != order.end()) {
            // The row goes right behind its last listed predecessor. With the order 1, 2, 3, 4 and
            // the rows 1, 4, adding 3 finds 1 at row 0, skips the unlisted 2 and inserts at row 1,
            // before 4. Without an API, or when the id is not in the order, it goes to the end.
            row = 0;
            for (auto it = order.begin(); it != self; ++it)
                if (indexOf(*it).isValid())
                    row = indexOf(*it).row() + 1;
        }
    }
    beginInsertRows(QModelIndex(), row, row);
    m_ids.insert(m_ids.begin() + row, id);
    endInsertRows();
}

void EnvironmentListModel::removeRow(EnvironmentId id)
{
    const QModelIndex at = indexOf(id);
    if (!at.isValid())
        return;
    beginRemoveRows(QModelIndex(), at.row(), at.row());
    m_ids.erase(m_ids.begin() + at.row());
    endRemoveRows();
}

EnvironmentPtr EnvironmentListModel::environmentOf(EnvironmentId id) const
{
    return m_api ? m_api->environment(id) : nullptr;
}

} // namespace hdri
} // namespace vyr
