// One material's node graph as the scene document uses it: its material,
// the sub-materials of a multi-material, its colour and the commit that
// builds the engine shaders. Owned by the material manager.
#pragma once

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QVariant>

#include <vector>

#include "kscene/materialgraph/core/ids/graphid.h"
#include "rtapi/values/vyrids.h"
#include "vyrrender/math/vyrmath.h"

namespace vyrMaterialGraph {

// An image offered to the live nodes of the loaded graphs: a material root
// whose material is `materialId` takes it as its preview; other nodes take
// it only when `fileName` names their texture file.
struct TextureReload {
    QString fileName;
    vyr::MaterialId materialId;
    QVariant image;
};

class IMaterialModel : public QObject {
    Q_OBJECT
public:
    // What a node preview shows; 3 (the grey of a float output) is chosen
    // by the graph itself.
    enum PreviewMode { NoPreview = -1, PreviewColor = 0, PreviewAlpha = 1, PreviewBump = 2, PreviewGrey = 3 };
    Q_ENUM(PreviewMode)

    using QObject::QObject;

    // -1 without material.
    virtual vyr::MaterialId materialId() const = 0;
    virtual bool isMultiMaterial() const = 0;
    // True makes the material a multi-material whose first sub-material is
    // a new engine material holding the current root (the container keeps
    // the material's id and name); false turns it back.
    virtual void setMultiMaterial(bool multi) = 0;
    virtual std::vector<vyr::MaterialId> subMaterialIds() const = 0;
    // Clones the material (each sub-material of a multi-material) as new
    // sub-material roots; the first new root, or 0 when nothing was added.
    virtual NodeId addSubMaterialFrom(vyr::MaterialId source, int32_t carryBits) = 0;
    virtual bool activateSubMaterial(vyr::MaterialId sub) = 0;
    // The material id for a plain material.
    virtual vyr::MaterialId activeSubMaterialId() const = 0;
    // False when the material has no colour to set.
    virtual bool setMaterialColor(const vyrColor &rgb, const QString &colorName) = 0;
    virtual void commit(bool build) = 0;

signals:
    void nodeCreated(vyrMaterialGraph::NodeId id);
    void nodeDeleted(vyrMaterialGraph::NodeId id);
    // Parameters or inputs changed; also the target of every edge made,
    // deleted or restored.
    void nodeChanged(vyrMaterialGraph::NodeId id);
    void edgeCreated(vyrMaterialGraph::EdgeId id);
    void edgeDeleted(vyrMaterialGraph::EdgeId id);
    // Enabled or disabled.
    void edgeChanged(vyrMaterialGraph::EdgeId id);
    void materialAdded(vyr::MaterialId id);
    void materialDeleted(vyr::MaterialId id);
    // -1: no sub-material is active.
    void materialActivated(vyr::MaterialId id);
    void materialOrderingChanged();
    void previewModeChanged(vyrMaterialGraph::IMaterialModel::PreviewMode mode);
};

} // namespace vyrMaterialGraph
