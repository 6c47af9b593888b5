// The views' proxies over the scene tree model: KSceneModel hides deleted
// and turntable nodes, shows the roots, check boxes and detail column on
// request and filters rows through its KSceneModelFilter; KCameraModel
// lists only the cameras. Every proxy of a document shares its one tree
// model. GUI thread only.
#pragma once

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QSet>
#include <QtCore/QSortFilterProxyModel>
#include <QtCore/QStringList>

#include <memory>
#include <vector>

#include "kscene/scene/models/kscenetreemodel.h"

class KNode;
class KSceneModel;

class KSceneModelFilter : public QObject {
public:
    // Bits of the type mask.
    enum TypeBit : int32_t {
        Animations = 1,
        Parts = 2,
        LightParts = 4,
        HiddenNodes = 8,
        AllTypes = 15,
    };

    explicit KSceneModelFilter(KSceneModel *model);

    void setFilterText(const QString &nameText, const QString &materialText);
    void setTypeMask(int32_t mask);
    void setRenderLayers(const QSet<int32_t> &layers);
    void setExcludedNodes(const QSet<KNode *> &nodes);
    int32_t typeMask() const { return m_typeMask; }
    const QStringList &nameWords() const { return m_nameWords; }
    const QStringList &materialWords() const { return m_materialWords; }

    bool acceptsItem(KSceneItem *item);
    QList<KSceneItem *> visibleItems();
    // Every setting back to its default.
    void reset();
    // The item sets are recomputed before the next test.
    void invalidate() { m_stale = true; }

    static bool typeAccepted(int32_t mask, int type, KNode *node);

private:
    bool anyFilter() const;
    void recompute();
    bool filterItem(KSceneItem *item);
    void acceptSubtree(KSceneItem *item);
    bool nameMatches(const QString &name) const;
    bool materialMatches(const QString &material) const;
    void refilter();

    KSceneModel *m_model = nullptr;
    QStringList m_nameWords;
    QStringList m_materialWords;
    QSet<KNode *> m_excluded;
    int32_t m_typeMask = AllTypes;
    QSet<int32_t> m_renderLayers;
    bool m_stale = false;
    QSet<KSceneItem *> m_accepted;
    QSet<KSceneItem *> m_visible;
};

class KSceneModel : public QSortFilterProxyModel {
    Q_OBJECT
public:
    explicit KSceneModel(std::shared_ptr<KSceneBaseModel> baseModel);
    ~KSceneModel() override;

    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    bool canDropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                         const QModelIndex &parent) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    void setShowCheckStates(bool on);
    void setShowDetailColumn(bool on);
    void setCamerasEditable(bool on);
    // Stored only; the next re-filter applies them.
    void setShowModelSets(bool on) { m_showModelSets = on; }
    void setShowCameras(bool on) { m_showCameras = on; }
    bool showModelSets() const { return m_showModelSets; }

    std::shared_ptr<KSceneBaseModel> baseModel() const { return m_baseModel; }
    KSceneModelFilter *filter() const { return m_filter.get(); }
    QModelIndex camerasRootIndex() const;
    QModelIndex modelSetsRootIndex() const;
    QModelIndex modelsRootIndex() const;
    QModelIndex indexForItem(const KSceneItem *item) const;
    QModelIndex indexForNode(const KNode *node) const;
    KSceneItem *itemForIndex(const QModelIndex &index) const;
    KNode *nodeForIndex(const QModelIndex &index) const;

    // Empty when both texts hold no words.
    QList<KSceneItem *> setFilterText(const QString &nameText, const QString &materialText);

    // For the filter, which re-filters through its proxy.
    void refilter() { invalidateFilter(); }
    void announceFilterUpdated() { emit filterUpdated(); }

signals:
    void updateView();
    void dropColor(KColor color, QString colorName);
    void dropMaterial(vyr::MaterialId matId, bool libraryMaterial);
    void filterUpdated();

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;
    // Keeps the proxy's own column mapping in step with columnCount.
    bool filterAcceptsColumn(int sourceColumn, const QModelIndex &sourceParent) const override;
    // The base model's column-0 index of the row and its item; null item
    // for an invalid index.
    KSceneItem *sourceItem(int sourceRow, const QModelIndex &sourceParent) const;

private:
    std::shared_ptr<KSceneBaseModel> m_baseModel;
    std::unique_ptr<KSceneModelFilter> m_filter;
    bool m_showCheckStates = true;
    bool m_showDetailColumn = true;
    bool m_showModelSets = true;
    bool m_showCameras = true;
    bool m_camerasEditable = false;
};

class KCameraModel : public KSceneModel {
public:
    explicit KCameraModel(std::shared_ptr<KSceneBaseModel> baseModel);

    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    void setShowFreeCamera(bool on) { m_showFreeCamera = on; }
    void setShowIcons(bool on) { m_showIcons = on; }
    void setDisabledCameras(const QList<KNode *> &cameras);

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;
    bool filterAcceptsColumn(int sourceColumn, const QModelIndex &sourceParent) const override;

private:
    bool m_showFreeCamera = true;
    bool m_showIcons = true;
    QList<KNode *> m_disabledCameras;
};
