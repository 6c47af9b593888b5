// The list of a scene's environments for the user interface: one row per
// environment id, in the module's order, named after the environment.
#pragma once

#include <QtCore/QAbstractListModel>

#include <memory>
#include <vector>

#include "kscene/hdri/environmentid.h"
#include "kscene/hdri/hdrifwd.h"

class KImageCache;

namespace vyr {
namespace hdri {

class IEnvManager;

class EnvironmentListModel : public QAbstractListModel {
    Q_OBJECT
public:
    // The id of a row's environment (int).
    static constexpr int IdRole = Qt::UserRole + 1;

    // Follows the manager's added and removed signals.
    explicit EnvironmentListModel(IEnvManager *manager);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    int count() const { return int(m_ids.size()); }
    // The first listed id that differs from id; -1 when none.
    EnvironmentId otherId(EnvironmentId id) const;
    QModelIndex indexOf(EnvironmentId id) const;
    EnvironmentId idAt(int row) const;
    // With an API the rows become its environment ids; null empties.
    void setEnvironmentApi(std::shared_ptr<EnvironmentApi> api);
    void setImageCache(KImageCache *cache) { m_imageCache = cache; }
    KImageCache *imageCache() const { return m_imageCache; }

public slots:
    // A deleted environment's row goes; any other row is reported changed.
    void environmentChanged(vyr::EnvironmentId id);

private:
    void addRow(EnvironmentId id);
    void removeRow(EnvironmentId id);
    EnvironmentPtr environmentOf(EnvironmentId id) const;

    std::vector<EnvironmentId> m_ids;
    std::shared_ptr<EnvironmentApi> m_api;
    KImageCache *m_imageCache = nullptr;
};

} // namespace hdri
} // namespace vyr
