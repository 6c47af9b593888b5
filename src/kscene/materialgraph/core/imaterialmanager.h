// The scene's material manager as the scene document sees it: material
// copies, names, sub-materials and geometry shaders, and the signals that
// announce material changes. Lives on the GUI thread.
#pragma once

#include <cstdint>
#include <vector>

#include <QtCore/QObject>
#include <QtCore/QString>

#include "kscene/materialgraph/core/ids/graphid.h"
#include "rtapi/values/vyrids.h"
#include "vyrcore/kcolor.h"

class KUndoStack;

namespace vyrMaterialGraph {

class IMaterialManager : public QObject {
    Q_OBJECT
public:
    explicit IMaterialManager(QObject *parent = nullptr);
    ~IMaterialManager() override;

    // A new engine material cloned from the source under a unique copy name
    // with `flags` ORed into its flags; -1 when the clone fails. With a root
    // source other than -1 and a non-zero selection, the selected parts of
    // that material's graph are carried into the copy.
    virtual vyr::MaterialId copyMaterial(vyr::MaterialId source, uint32_t flags, vyr::MaterialId rootSource,
                                         int32_t rootSelection) = 0;
    // copyMaterial without root source and selection.
    virtual vyr::MaterialId copyMaterialDefault(vyr::MaterialId source, uint32_t flags) = 0;
    // Empty when the material does not exist.
    virtual QString materialName(vyr::MaterialId id) const = 0;
    // The sub-materials of a multi-material; empty for any other.
    virtual std::vector<vyr::MaterialId> subMaterials(vyr::MaterialId id) const = 0;
    // False when the name is refused (blank or taken) or there is no graph.
    virtual bool renameMaterial(vyr::MaterialId id, const QString &name) = 0;
    // -1 does nothing.
    virtual void executeGeometryShaders(vyr::MaterialId id) = 0;
    virtual void executeAllGeometryShaders() = 0;
    // The stack material edits are pushed on; may be null.
    virtual KUndoStack *undoStack() const = 0;

    // ---- what the project material model uses (neutral answers by default)
    // The project's material list the manager reads from; null forgets it.
    virtual void setMaterialProvider(class IProjectMaterialModel *) {}
    // The type name of the material's surface shader.
    virtual QString materialTypeName(vyr::MaterialId) const { return QString(); }
    // The material's graph, loaded on demand and kept by the manager; null
    // for -1 or when it cannot be loaded. A mapping part other than -1 is
    // stored as the graph's mapping part.
    virtual class IMaterialModel *graph(vyr::MaterialId, vyr::ObjectId) { return nullptr; }
    // Offers the image to the live nodes of every loaded graph.
    virtual void reloadTexture(const struct TextureReload &) {}
    // A new sub-material list (an IMultiMaterialManager) under the parent;
    // null while no editor is installed that makes one.
    virtual QObject *createMultiMaterialManager(QObject *) { return nullptr; }

signals:
    void saveMaterialToLibrary(vyr::MaterialId matId);
    void saveColorToLibrary(KColor c);
    void materialAdded(vyr::MaterialId matId);
    void materialDeleted(vyr::MaterialId matId);
    void materialChanged(vyr::MaterialId matId);
    void materialDataChanged(vyr::MaterialId matId);
    void materialActivated(vyr::MaterialId matId, vyr::MaterialId subId);
    void materialRenamed(vyr::MaterialId id, QString name);
    void animationChanged(vyr::MaterialId matId, vyrMaterialGraph::NodeId id);
    void animationCreated(vyr::MaterialId matId, vyrMaterialGraph::NodeId id);
    void animationDeleted(vyr::MaterialId matId, vyrMaterialGraph::NodeId id);
};

} // namespace vyrMaterialGraph
