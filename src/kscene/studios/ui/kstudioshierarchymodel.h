// The studio hierarchy of the open scene as item models: the whole tree of
// folders and studios with names, icons, thumbnails and ids, renamed in
// place and reordered by drag and drop; and a proxy over it that keeps the
// live studios of the top level, with check boxes from a provider.
#pragma once

#include <map>

#include <QtCore/QAbstractItemModel>
#include <QtCore/QSortFilterProxyModel>
#include <QtGui/QPixmap>

#include "kscene/studios/studiohierarchy.h"
#include "kscene/studios/studioid.h"

namespace studios {

class StudioManager;

enum StudioModelRole { ThumbnailRole = 256, StudioIdRole = 257 };

class StudioCheckStateProvider {
public:
    virtual ~StudioCheckStateProvider() = default;
    virtual int checkState(vyr::StudioId id) = 0;
    // True when the state was taken.
    virtual bool setCheckState(vyr::StudioId id, int state) = 0;
};

class KStudiosHierarchyModel : public QAbstractItemModel {
public:
    explicit KStudiosHierarchyModel(StudioManager *manager);

    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &index) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    Qt::DropActions supportedDragActions() const override;
    QStringList mimeTypes() const override;
    QMimeData *mimeData(const QModelIndexList &indexes) const override;
    bool dropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                      const QModelIndex &parent) override;

    // The root for the invalid index.
    StudioHierarchyItem *itemFromIndex(const QModelIndex &index) const;
    vyr::StudioId studioIdOf(const QModelIndex &index) const;
    // Depth first below the root, each child before its own children.
    StudioHierarchyItem *findItem(vyr::StudioId id) const;
    QModelIndex indexOfStudio(vyr::StudioId id) const;

private:
    // Invalid for the root.
    QModelIndex indexOfItem(StudioHierarchyItem *item) const;
    QVariant thumbnail(vyr::StudioId id) const;
    void resetIfInitialized();
    void clear();
    void studioChanged(vyr::StudioId id);

    StudioManager *m_manager;
    StudioHierarchyItem *m_root = nullptr;
    mutable std::map<vyr::StudioId, QPixmap> m_thumbnails;
};

class KFilteredStudiosHierarchyModel : public QSortFilterProxyModel {
    Q_OBJECT
public:
    KFilteredStudiosHierarchyModel(KStudiosHierarchyModel *source, StudioManager *manager);

    void setCheckStateProvider(StudioCheckStateProvider *provider) { m_provider = provider; }
    StudioCheckStateProvider *checkStateProvider() const { return m_provider; }
    KStudiosHierarchyModel *hierarchyModel() const { return m_source; }

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    QModelIndex indexOfStudio(vyr::StudioId id) const;
    vyr::StudioId studioIdOf(const QModelIndex &proxyIndex) const;
    StudioHierarchyItem *itemFromIndex(const QModelIndex &proxyIndex) const;

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    bool isCheckableStudio(const QModelIndex &index) const;

    KStudiosHierarchyModel *m_source;
    StudioManager *m_manager;
    StudioCheckStateProvider *m_provider = nullptr;
};

} // namespace studios
