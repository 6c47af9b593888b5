// The configurator's view of one multi-material of the engine scene: its
// name, its sub-materials and which of them is active, switched through the
// render library's sub-material selection. MultiMaterials keeps one per
// engine multi-material of the current scene and makes the switches
// undoable on the document's stack.
#pragma once

#include <QtCore/QHash>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>

#include <vector>

#include "rtapi/values/vyrids.h"

class KUndoStack;
class vyrRT_api;
class vyrScene_manager;

namespace vyrMaterialGraph {
class IMaterialModel;
}

namespace Configurator {

class MultiMaterials;

class MultiMaterial : public QObject {
    Q_OBJECT
public:
    MultiMaterial(MultiMaterials *owner, vyr::MaterialId id);

    vyr::MaterialId materialId() const { return m_id; }
    bool isMultiMaterial() const { return true; }
    QString materialName() const { return m_name; }
    // False for a blank name.
    bool setMaterialName(const QString &name);
    std::vector<vyr::MaterialId> subMaterialIds() const { return m_subIds; }
    QString subMaterialName(vyr::MaterialId sub) const;
    // -1 when none is active.
    vyr::MaterialId activeSubMaterialId() const { return m_active; }
    // One undoable step on the owner's stack when it has one; false for an
    // id that is not a sub-material.
    bool setActiveSubMaterial(vyr::MaterialId sub);
    // The order must name the same sub-materials.
    void setSubMaterialOrder(const std::vector<vyr::MaterialId> &order);

    // Without undo: the engine's selection and the signal.
    bool applyActiveSubMaterial(vyr::MaterialId sub);
    // Re-reads the sub-materials from the engine; announces additions and
    // removals.
    void reload();

signals:
    void materialAdded(vyr::MaterialId id);
    void materialDeleted(vyr::MaterialId id);
    void materialActivated(vyr::MaterialId id);
    void materialOrderingChanged();

private:
    MultiMaterials *m_owner;
    vyr::MaterialId m_id;
    QString m_name;
    std::vector<vyr::MaterialId> m_subIds;
    QHash<int32_t, QString> m_subNames;
    vyr::MaterialId m_active;
};

class MultiMaterials : public QObject {
    Q_OBJECT
public:
    explicit MultiMaterials(vyrScene_manager *sceneManager, QObject *parent = nullptr);
    ~MultiMaterials() override;

    void setUndoStack(KUndoStack *stack) { m_undoStack = stack; }
    KUndoStack *undoStack() const { return m_undoStack; }
    // The multi-material of the id, made on first use; null for -1, for a
    // material that is not a multi-material and without a scene.
    MultiMaterial *graph(vyr::MaterialId id);
    // Drops every multi-material (their tracking references read null).
    void clear();
    vyrRT_api *api() const;
    vyrScene_manager *sceneManager() const { return m_sceneManager; }
    // The material manager's graph of the material; null without a manager
    // or when it cannot load one (the engine then serves alone).
    vyrMaterialGraph::IMaterialModel *materialGraph(vyr::MaterialId id) const;

signals:
    // As the material manager would announce them.
    void materialAdded(vyr::MaterialId id);
    void materialChanged(vyr::MaterialId id);
    void materialDeleted(vyr::MaterialId id);
    void materialRenamed(vyr::MaterialId id, QString name);

private:
    vyrScene_manager *m_sceneManager;
    KUndoStack *m_undoStack = nullptr;
    vyrRT_api *m_api = nullptr;
    QHash<int32_t, QPointer<MultiMaterial>> m_graphs;
};

} // namespace Configurator
