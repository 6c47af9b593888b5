// The scene's lighting environments as a list: one row per environment id,
// named after the environment, the current one marked by its icon. Rows
// are renamed and locked through the environments' controllers, with undo;
// environment files dropped on the list are imported as new environments.
#pragma once

#include <QtCore/QAbstractListModel>
#include <QtCore/QVector>

#include <memory>

#include "kscene/hdri/environmentid.h"
#include "kscene/hdri/hdrifwd.h"

class KImageCache;

namespace vyr {
namespace hdri {

class IEnvManager;

class EnvironmentListModel : public QAbstractListModel {
    Q_OBJECT
public:
    // The row's vyr::EnvironmentId.
    static constexpr int IdRole = Qt::UserRole + 1;
    // The row's lock flag (bool); setting it locks or unlocks.
    static constexpr int LockRole = Qt::UserRole + 2;

    // Follows the manager's added and removed signals.
    explicit EnvironmentListModel(IEnvManager *manager);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    // True when the row's environment changed.
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    bool canDropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                         const QModelIndex &parent) const override;
    bool dropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                      const QModelIndex &parent) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    int count() const { return m_ids.size(); }
    // The first listed id that differs from id; -1 when none.
    EnvironmentId otherId(EnvironmentId id) const;
    QModelIndex indexOf(EnvironmentId id) const;
    // -1 for an invalid index or a row out of range.
    EnvironmentId idAt(const QModelIndex &index) const;
    // With an API the rows become its environment ids; null empties.
    void setEnvironmentApi(std::shared_ptr<EnvironmentApi> api);
    void setImageCache(KImageCache *cache) { m_imageCache = cache; }
    KImageCache *imageCache() const { return m_imageCache; }

public slots:
    // At the end of the list.
    void appendEnvironment(vyr::EnvironmentId id);
    void removeEnvironment(vyr::EnvironmentId id);
    // A deleted environment's row goes; any other row is reported changed.
    void environmentChanged(vyr::EnvironmentId id);

private:
    EnvironmentPtr environmentOf(EnvironmentId id) const;

    IEnvManager *m_manager;
    std::shared_ptr<EnvironmentApi> m_api;
    QVector<EnvironmentId> m_ids;
    KImageCache *m_imageCache = nullptr;
};

} // namespace hdri
} // namespace vyr
