/*
 * Keeps a list of environment ids and reads names, icons and locks afresh from the environment API
 * whenever a view asks. setEnvironmentApi fills the list; after that the manager's signals and
 * environmentChanged add, drop or refresh single rows. Edits and dropped files go through the
 * manager, so reading needs the API and writing needs the manager, and either may be null.
 */
#include "kscene/hdri/editor/models/environmentlistmodel.h"

#include <QtCore/QMimeData>
#include <QtGui/QIcon>

#include "kscene/hdri/editor/controllers/kenvironmentctrl.h"
#include "kscene/hdri/editor/editorresources.h"
#include "kscene/hdri/environment.h"
#include "kscene/hdri/environmentapi.h"
#include "kscene/hdri/ienvmanager.h"
#include "vyrcore/kmimetypes.h"

namespace vyr {
namespace hdri {

EnvironmentListModel::EnvironmentListModel(IEnvManager *manager) : m_manager(manager)
{
    registerEnvironmentIdType();
    if (!manager)
        return;
    connect(manager, &IEnvManager::added, this, &EnvironmentListModel::appendEnvironment);
    connect(manager, &IEnvManager::removed, this, &EnvironmentListModel::removeEnvironment);
}

int EnvironmentListModel::rowCount(const QModelIndex &) const { return count(); }

QVariant EnvironmentListModel::data(const QModelIndex &index, int role) const
{
    const EnvironmentId id = idAt(index);
    const EnvironmentPtr env = id.isValid() ? environmentOf(id) : nullptr;
    if (!env)
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole: {
        const QString name = QString::fromStdString(env->name());
        // Display and edit share the fallback, so an unnamed environment also opens its editor
        // with the translated word.
        return name.isEmpty() ? tr("Environment") : name;
    }
    case Qt::DecorationRole:
        // Compared on each request; a change of the current environment shows when the row is read
        // again.
        return m_api && id == m_api->currentEnvironmentId()
                   ? editorIcon(":/ui/hdrieditor/environment_list_icon_active.png")
                   : editorIcon(":/ui/hdrieditor/environment_list_icon_inactive.png");
    case IdRole: return QVariant::fromValue(id);
    case LockRole: return env->isLocked();
    default: return QVariant();
    }
}

bool EnvironmentListModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    const EnvironmentId id = idAt(index);
    KEnvironmentCtrl *ctrl = id.isValid() && m_manager ? m_manager->controller(id) : nullptr;
    const EnvironmentPtr env = ctrl ? ctrl->environment() : nullptr;
    if (!env)
        return false;
    if (role == Qt::EditRole) {
        // A copy, since setName works on the live environment. Comparing before and after tells
        // whether the edit took: a refused name, or the same name again, answers false.
        const std::string before = env->name();
        ctrl->setName(value.toString());
        return env->name() != before;
    }
    if (role == LockRole) {
        const bool before = env->isLocked();
        ctrl->setLocked(value.toBool());
        return env->isLocked() != before;
    }
    return false;
}

bool EnvironmentListModel::canDropMimeData(const QMimeData *data, Qt::DropAction, int, int,
                                           const QModelIndex &) const
{
    return KMimeTypes::isEnvironment(data, true);
}

bool EnvironmentListModel::dropMimeData(const QMimeData *data, Qt::DropAction, int, int, const QModelIndex &)
{
    if (!m_manager)
        return false;
    // Files that fail to import are skipped, and the last one that succeeds becomes current: if
    // the third of three fails, it is the second. No row is inserted here; that is left to the
    // manager's added signal.
    EnvironmentId last;
    for (const QString &path : KMimeTypes::decodeEnvironments(data)) {
        const EnvironmentId imported = m_manager->importEnvironment(path);
        if (imported.isValid())
            last = imported;
    }
    if (!last.isValid())
        return false;
    m_manager->setCurrentEnvironment(last);
    return true;
}

Qt::ItemFlags EnvironmentListModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::ItemIsDropEnabled;
    Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    const EnvironmentId id = idAt(index);
    const KEnvironmentCtrl *ctrl = id.isValid() && m_manager ? m_manager->controller(id) : nullptr;
    if (ctrl && !ctrl->isLocked())
        flags |= Qt::ItemIsEditable;
    return flags;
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
    const int row = m_ids.indexOf(id);
    return row < 0 ? QModelIndex() : index(row);
}

EnvironmentId EnvironmentListModel::idAt(const QModelIndex &index) const
{
    return index.isValid() && index.row() >= 0 && index.row() < count() ? m_ids.at(index.row()) : EnvironmentId();
}

void EnvironmentListModel::setEnvironmentApi(std::shared_ptr<EnvironmentApi> api)
{
    // The API and the ids change inside one reset, so that views do not ask the new API for rows
    // of the old list.
    beginResetModel();
    m_api = std::move(api);
    m_ids.clear();
    if (m_api)
        for (EnvironmentId id : m_api->environmentIds())
            m_ids.append(id);
    endResetModel();
}

void EnvironmentListModel::appendEnvironment(vyr::EnvironmentId id)
{
    // An id that setEnvironmentApi has already listed may be announced again; a second row for it
    // would be out of reach of indexOf, which finds the first.
    if (!id.isValid() || m_ids.contains(id))
        return;
    beginInsertRows(QModelIndex(), count(), count());
    m_ids.append(id);
    endInsertRows();
}

void EnvironmentListModel::removeEnvironment(vyr::EnvironmentId id)
{
    // Unknown ids are ignored, so a removal told twice, by environmentChanged and by the manager's
    // signal, takes out one row.
    const int row = m_ids.indexOf(id);
    if (row < 0)
        return;
    beginRemoveRows(QModelIndex(), row, row);
    m_ids.remove(row);
    endRemoveRows();
}

void EnvironmentListModel::environmentChanged(vyr::EnvironmentId id)
{
    // The flag of a deleted environment can be read only while the API still returns it. Ids that
    // are not listed are ignored, so an environment restored after its row has gone comes back
    // through appendEnvironment, not from here.
    const EnvironmentPtr env = environmentOf(id);
    const QModelIndex at = indexOf(id);
    if (!env || !at.isValid())
        return;
    if (env->isDeleted())
        removeEnvironment(id);
    else
        emit dataChanged(at, at);
}

EnvironmentPtr EnvironmentListModel::environmentOf(EnvironmentId id) const
{
    return m_api ? m_api->environment(id) : nullptr;
}

} // namespace hdri
} // namespace vyr
