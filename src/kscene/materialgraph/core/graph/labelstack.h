// The label part of a material root: label materials on the root's Label
// input, layered with the surface material in one "vyr_composite" shader
// (with an opacity layer first when the surface's opacity map must survive
// the layering), label materials that cannot serve as layers wrapped in
// "vyr_label" shaders, and the surface's bump on the surface alone or, in
// "apply_bump_to_labels" mode, on the whole composite through a
// "vyr_bumpmap" wrapper. Reads such an assembly back on load.
#pragma once

#include <cstdint>
#include <vector>

#include <QtCore/QList>
#include <QtCore/QString>

#include "kscene/materialgraph/core/ids/graphid.h"
#include "rtapi/materials/vyrrt_parameter_access.h"
#include "rtapi/materials/vyrrt_shader_names.h"

class vyrRT_api;
struct vyrRay;

namespace vyrMaterialGraph {

class KGraphLoader;
class KMaterialNode;
class KShaderEdge;
class KShaderNode;
class KSurfaceNode;

class LabelStack {
public:
    explicit LabelStack(KMaterialNode *owner);
    ~LabelStack();
    LabelStack(const LabelStack &) = delete;
    LabelStack &operator=(const LabelStack &) = delete;

    // Label edges in stack order: sort order descending, then index.
    QList<KShaderEdge *> labelEdges() const;
    int labelCount() const;
    KShaderEdge *labelEdge(EdgeId id) const;
    KShaderNode *labelNode(EdgeId id) const;
    EdgeId labelEdgeOfNode(NodeId node) const;
    KShaderNode *labelTextureNode(EdgeId id) const;
    // The new label goes first; the others move down by one.
    EdgeId addLabel(NodeId node);
    EdgeId addTextureLabel(NodeId textureNode);
    // The texture node made, or null.
    KShaderNode *addTextureFileLabel(const QString &file);
    EdgeId replaceLabel(EdgeId id, NodeId node, bool prune);
    void swapLabels(EdgeId a, EdgeId b);
    void deleteLabel(EdgeId id, bool prune);
    // The label on top under a pixel of the render image where this root's
    // material shows there; invalid elsewhere.
    EdgeId pickLabel(int32_t x, int32_t y) const;
    // The same for a ray that has hit the material already.
    EdgeId pickLabelAtHit(vyrRay *ray) const;

    // What stands for the labels in the engine material, or null.
    vyrShader_edit *compositeShaderEdit() const;
    // The edit the root hands to the engine around the surface's edit.
    vyrShader_edit *compose(vyrShader_edit *surfaceEdit);
    void pushLabelEdges();
    void load(KGraphLoader *loader, vyrShader_edit *edit);

    // For the dump and tests.
    vyrShader_edit *compositeEdit() const { return m_composite.edit; }
    vyrShader_edit *bumpWrapperEdit() const { return m_bump.edit; }
    int wrapperCount() const { return int(m_wrappers.size()); }

private:
    KSurfaceNode *surface() const;
    bool applyBumpToLabels() const;
    vyrShader_edit *buildComposite(vyrShader_edit *inner);
    vyrShader_edit *wrapBump(vyrShader_edit *inner);
    vyrShader_edit *surfaceBumpEdit(vyrShader_edit *inner);
    void loadComposite(KGraphLoader *loader, vyrShader_edit *composite);
    void loadBumpWrapper(KGraphLoader *loader, vyrShader_edit *bump);
    vyrShader_edit *newEdit(const char *shader) const;
    vyrRT_api *api() const;

    struct Wrapper {
        vyrShader_edit *edit = nullptr;
        vyrShader_edit_parm *first = nullptr;
    };

    KMaterialNode *m_owner;
    std::vector<Wrapper> m_wrappers;
    vyrShaders_params m_composite;
    BumpWrapperInfo m_bump;
};

// Sets the entry's link to the edit and its value to the edit's shader.
void wireShaderEdit(vyrShader_edit_parm *parameter, vyrShader_edit *edit);
// Clears an edit's links and gives it back (deletes it without a facade).
void releaseShaderEdit(vyrRT_api *api, vyrShader_edit *&edit);

} // namespace vyrMaterialGraph
