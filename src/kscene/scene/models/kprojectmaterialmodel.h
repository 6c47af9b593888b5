// The materials the scene's parts use, as a flat two-column item model with
// a rendered sphere per material. It is also the material manager's view of
// the project's materials, and the drop target of materials and colours.
#pragma once

#include <QtCore/QAbstractItemModel>
#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QPointer>
#include <QtCore/QStringList>
#include <QtCore/QTimer>
#include <QtGui/QPixmap>

#include <cstdint>
#include <memory>
#include <vector>

#include "kscene/materialgraph/core/imaterialmanager.h"
#include "kscene/materialgraph/core/iprojectmaterialmodel.h"
#include "kscene/scene/models/kmaterialmodelfilter.h"
#include "kscene/scene/document/ksphererenderer.h"
#include "rtapi/values/vyrids.h"

class vyrRT_api;
class vyrScene_manager;
class KUndoStack;
class KColor;

// Views read it by row as an item model, while the material manager reaches it by id through
// IProjectMaterialModel. Ids survive a rebuild, rows and indexes do not, so hold on to ids.
class KProjectMaterialModel : public QAbstractItemModel, public vyrMaterialGraph::IProjectMaterialModel {
    Q_OBJECT
public:
    // Both values lie above Qt::UserRole (256), outside the roles Qt keeps for itself.
    enum Role : int {
        MultiMaterialRole = 257,
        MaterialIdRole = 258,
    };

    // Resumes the model when it goes.
    struct Resume {
        void operator()(KProjectMaterialModel *model) const;
    };
    using SuspendHandle = std::unique_ptr<KProjectMaterialModel, Resume>;

    explicit KProjectMaterialModel(QObject *parent = nullptr);
    ~KProjectMaterialModel() override;

    // Takes ownership of none of its arguments. The scene manager, the api and the undo stack are
    // kept as raw pointers, so they have to live as long as the model uses them.
    void initialize(vyrMaterialGraph::IMaterialManager *materialManager, vyrScene_manager *sceneManager,
                    vyrRT_api *api, KUndoStack *undoStack);
    void shutdown();

    void refreshAll();
    void setSuspended(bool suspended);
    bool isSuspended() const { return !m_renderingEnabled; }
    SuspendHandle suspend();

    // Made once in the constructor, so the pointer stays the same across initialize and shutdown.
    KMaterialModelFilter *filterModel() const { return m_filter; }
    vyrScene_manager *sceneManager() const { return m_sceneManager; }
    // Null before initialize, after shutdown and once the manager has been destroyed.
    vyrMaterialGraph::IMaterialManager *materialManager() const { return m_materialManager; }

    QStringList materialNames() const;
    QString typeName(vyr::MaterialId id) const;
    QModelIndexList indexesForMaterials(const QList<vyr::MaterialId> &ids) const;
    vyr::MaterialId createMultiMaterial(QList<vyr::MaterialId> ids);
    vyr::MaterialId materialIdAt(const QModelIndex &index) const;
    int rowOf(vyr::MaterialId id) const;
    void requestThumbnail(vyr::MaterialId id) const;
    void applyColor(const QList<vyr::MaterialId> &ids, const KColor &color, const QString &colorName);

    // ---- material provider
    QPixmap thumbnail(vyr::MaterialId id, vyr::MaterialId sub) override;
    vyr::ObjectId findObjectWithMaterial(vyr::MaterialId id) const override;
    QString materialName(vyr::MaterialId id) const override;
    bool renameMaterial(vyr::MaterialId id, const QString &name) override;
    void updateMaterialName(vyr::MaterialId id) override;
    bool containsMaterialName(const QString &name) const override;
    QList<vyr::MaterialId> materialsWithBaseName(const QString &name) const override;
    QList<vyr::MaterialId> materialIds() const override;

    // ---- item model
    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QStringList mimeTypes() const override;
    QMimeData *mimeData(const QModelIndexList &indexes) const override;
    // The material a dragged material payload names (a decimal id in a
    // data-stream text); invalid for anything else.
    static vyr::MaterialId payloadMaterial(const QByteArray &payload);
    bool canDropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                         const QModelIndex &parent) const override;
    bool dropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                      const QModelIndex &parent) override;
    Qt::DropActions supportedDropActions() const override;

signals:
    void apiInitialized();

public slots:
    // Both slots return at once; their effect shows only after the event loop has run the timers.
    void refreshModel();
    void refreshMaterial(vyr::MaterialId id);

private:
    // One row. For a multi-material, thumbnail shows the active sub-material's sphere and
    // subThumbnails keeps each one received, so activating another can change the picture without
    // a render.
    struct MaterialEntry {
        vyr::MaterialId id;
        QString name;
        // Null until fetched.
        mutable QString typeName;
        QPixmap thumbnail;
        // Set when the picture may no longer match the material, cleared when a sphere arrives. A
        // picture is shown either way, the last one or the placeholder.
        bool stale = false;
        QHash<vyr::MaterialId, QPixmap> subThumbnails;
        // As of the last refresh: true when the manager reported at least one sub-material.
        bool multiMaterial = false;
    };

    void flushRefreshQueue();
    void rebuildRows();
    void refreshEntry(MaterialEntry &entry);
    void onSphereRendered(const KMaterialSpherePtr &sphere);
    void onMaterialActivated(vyr::MaterialId id, vyr::MaterialId sub);
    void onOwnDataChanged(const QModelIndex &topLeft);
    void emitRowChanged(int row, int lastColumn);
    QString typeText(const MaterialEntry &entry) const;
    const MaterialEntry *entryAt(const QModelIndex &index) const;
    MaterialEntry *entryFor(vyr::MaterialId id);
    QList<vyr::MaterialId> materialIdsOf(const QModelIndexList &indexes) const;
    bool dropColor(const QByteArray &payload, vyr::MaterialId target);
    bool dropMaterial(const QByteArray &payload, vyr::MaterialId target);

    // Shared by rows that have no sphere yet; QPixmap copies share their pixels until one is
    // changed.
    QPixmap m_placeholder;
    // Ascending by id as unsigned; one per material.
    std::vector<MaterialEntry> m_entries;
    QTimer m_refreshTimer;
    QTimer m_rebuildTimer;
    KMaterialIdSet m_pendingRefresh;
    // Exists only between initialize and shutdown, so it is tested before use elsewhere.
    std::unique_ptr<KSphereRenderer> m_renderer;
    // Turns null by itself when the manager is destroyed, so the null tests also cover a manager
    // that goes before the model.
    QPointer<vyrMaterialGraph::IMaterialManager> m_materialManager;
    // Also tells rebuildRows whether the model is running, since shutdown sets it to null.
    vyrRT_api *m_api = nullptr;
    vyrScene_manager *m_sceneManager = nullptr;
    KMaterialModelFilter *m_filter = nullptr;
    KUndoStack *m_undoStack = nullptr;
    // False while suspended.
    bool m_renderingEnabled = true;
};
