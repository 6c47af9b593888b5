// The logic of the sub-material list: the list and selection models, and
// the actions that add, duplicate (with or without sharing the textures),
// remove and cycle sub-materials. Selecting a row activates that
// sub-material as one undo step; an activation elsewhere only moves the
// selection. Every change goes through the graph's own operations.
#pragma once

#include <QtCore/QPointer>

#include "kscene/materialgraph/core/ids/graphid.h"
#include "kscene/materialgraph/core/graph/kshadergraph.h"
#include "kscene/materialgraph/core/manager/imultimaterialmanager.h"

class QAction;
class QItemSelectionModel;

namespace vyrMaterialGraph {

class KMaterialManager;
class KShaderGraph;
class KSubMaterialItemModel;

class KMultiMaterialManager : public IMultiMaterialManager {
    Q_OBJECT
public:
    KMultiMaterialManager(KMaterialManager *manager, QObject *parent = nullptr);
    ~KMultiMaterialManager() override;

    // ---- IMultiMaterialManager
    IMaterialModel *graph() const override;
    void setMaterial(vyr::MaterialId id) override;
    QAbstractItemModel *itemModel() const override;
    QItemSelectionModel *selectionModel() const override { return m_selection; }
    std::unique_ptr<QAbstractItemDelegate> styledItemDelegate() const override;
    std::vector<vyr::MaterialId> selectedMaterialIds() const override;
    vyr::MaterialId materialIdAt(const QModelIndex &index) const override;
    QModelIndex indexOf(vyr::MaterialId id) const override;
    QAction *action(const QString &objectName) const override;
    void setPassiveSelection(bool passive) override { m_passive = passive; }

    void setGraph(IMaterialModel *graph);
    KShaderGraph *shaderGraph() const { return m_graph.data(); }
    KSubMaterialItemModel *subMaterialModel() const { return m_model; }

public slots:
    void selectSubMaterial(vyr::MaterialId id);
    void updateActions();
    void cycleSubMaterials();
    void newSubMaterial();
    void duplicateSubMaterials(bool link);
    void removeSubMaterials();

private:
    void activateCurrent(const QModelIndex &current);
    void emitSubMaterialAdded(NodeId root);

    KMaterialManager *m_manager;
    QPointer<KShaderGraph> m_graph;
    KSubMaterialItemModel *m_model;
    QItemSelectionModel *m_selection;
    QAction *m_duplicate;
    QAction *m_duplicateLinked;
    QAction *m_remove;
    QAction *m_new;
    QAction *m_cycle;
    bool m_updating = false;
    bool m_passive = false;
};

} // namespace vyrMaterialGraph
