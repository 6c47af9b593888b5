// Sort-and-filter proxy over the project material model: every material, or
// only those that certain parts of the scene use (1: every part that is not
// deleted, hidden ones too, 2: visible parts, 3: the multi-materials of
// visible parts). Sorts by name, or by type and then name.
#pragma once

#include <QtCore/QMetaObject>
#include <QtCore/QSortFilterProxyModel>
#include <QtCore/QTimer>

#include <cstdint>
#include <vector>

#include "kscene/scene/nodes/knode.h"
#include "kscene/scene/document/vyrsortedset.h"
#include "rtapi/values/vyrids.h"

class KProjectMaterialModel;
namespace vyrMaterialGraph {
class IMaterialManager;
}

// The material models keep material ids in ascending order as unsigned
// 32-bit numbers, as the engine counts them.
struct KMaterialIdLess {
    bool operator()(vyr::MaterialId a, vyr::MaterialId b) const { return uint32_t(a.value) < uint32_t(b.value); }
};
using KMaterialIdSet = vyr::SortedSet<vyr::MaterialId, KMaterialIdLess>;

class KMaterialModelFilter : public QSortFilterProxyModel {
    Q_OBJECT
public:
    enum Mode : int {
        AllMaterials = 0,
        ActiveModelSets = 1,
        VisibleParts = 2,
        VisibleMultiMaterials = 3,
    };

    // Collects the materials of the parts it is let into.
    class NodeMaterialVisitor : public KNodeVisitor {
    public:
        NodeMaterialVisitor(KMaterialModelFilter *filter, vyrMaterialGraph::IMaterialManager *manager,
                            bool includeHidden, bool multiMaterialsOnly);
        bool visitPart(KNode *node) override;
        bool visitGroup(KNode *node) override;
        bool visitModelSet(KNode *node) override;

    private:
        KMaterialModelFilter *m_filter;
        vyrMaterialGraph::IMaterialManager *m_manager;
        bool m_includeHidden;
        bool m_multiMaterialsOnly;
    };

    explicit KMaterialModelFilter(KProjectMaterialModel *source);
    ~KMaterialModelFilter() override;

    void setMode(int mode);
    int mode() const { return m_mode; }
    vyr::MaterialId materialIdAt(const QModelIndex &proxyIndex) const;
    const KMaterialIdSet &acceptedIds() const { return m_accepted; }

signals:
    void filterChanged();

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;
    bool lessThan(const QModelIndex &left, const QModelIndex &right) const override;

private:
    void refilter();
    void accept(vyr::MaterialId id);
    void disconnectScene();
    void startRefilter() { m_timer.start(); }

    KProjectMaterialModel *m_source;
    int m_mode = AllMaterials;
    KMaterialIdSet m_accepted;
    QTimer m_timer;
    std::vector<QMetaObject::Connection> m_sceneConnections;
};
