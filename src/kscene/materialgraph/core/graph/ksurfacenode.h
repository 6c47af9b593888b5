// The node of a surface material: the engine shader's own parameters plus
// the inputs the material root composes around it, a bump texture and an
// opacity map, with the values the root reads ("bump_height",
// "apply_bump_to_labels", "opacitymap_mode"). The bump texture reaches the
// engine through a "vyr_bumpmap" wrapper of the node's own and the opacity
// map through a "vyr_advanced" opacity layer that the root's composite puts
// first.
#pragma once

#include "kscene/materialgraph/core/graph/kshadernode.h"
#include "kscene/materialgraph/core/parameters/variant.h"
#include "rtapi/materials/vyrrt_parameter_access.h"
#include "rtapi/materials/vyrrt_shader_names.h"

namespace vyrMaterialGraph {

class KSurfaceNode : public KShaderNode {
public:
    KSurfaceNode(KShaderGraph *graph, const KShaderType *type);
    ~KSurfaceNode() override;

    static KShaderNode *create(KShaderGraph *graph, const KShaderType *type);

    KSurfaceNode *asSurfaceNode() override { return this; }
    void declareParameters() override;
    void pushParameters() override;
    void prepareCommit() override;
    void pushEdges() override;
    void clearShaderValues() override;
    // The bump wrapper while the node wraps itself, else its own edit.
    vyrShader_edit *shaderEdit() const override;

    float bumpHeight() const;
    void setBumpHeight(float height);
    bool applyBumpToLabels() const;
    void setApplyBumpToLabels(bool on);
    int32_t opacityMapMode() const;
    void setOpacityMapMode(int32_t mode);

    bool supportsBump() const;
    bool supportsOpacity() const;
    // 0 without an opacity map; with one 2 when the node itself serves as
    // a label, else 1.
    int32_t opacityMode() const;
    // opacityMode as the last commit's preparation found it.
    int32_t opacityState() const { return m_opacityState; }
    // An output edge ends at a label input of a material or at the
    // "surface" of a label composite.
    bool isLabelLayer() const;
    // Nothing takes the node's bump up for it: no output edge ends at the
    // "surface" of a material root or label composite.
    bool wrapsOwnBump() const;
    // The mask that carries colour and opacity of a label surface; its first
    // three entries (colour, opacity, mode). Empty until a commit needs it.
    const vyrEdit_params3 &edgeMask() const { return m_edgeMask; }
    // The opacity layer and its "diffuse", "opacity_mode" and
    // "use_diffuse_map_alpha" entries; empty until the root asks for one.
    const vyrDiffuse_params &opacityInfo() const { return m_opacity; }
    // Gives back the previous opacity layer and takes this one.
    void readSurfaceInfo(vyrShader_edit *edit);
    // The node's own bump wrapper, made on first need while a texture
    // feeds "bumpmap"; null edit without one.
    BumpWrapperInfo bumpShaderEdit();
    // A loaded opacity layer: taken as the node's, its mode read and its
    // opacity texture connected back.
    void loadFromShader(KGraphLoader *loader, vyrShader_edit *edit);

    // A loaded "vyr_bumpmap" wrapper around the node's own edit: taken as
    // the node's bump wrapper, its bump texture connected back.
    void adoptBumpWrapper(KGraphLoader *loader, vyrShader_edit *edit);
    // A label material read back: an edge mask under its colour becomes
    // its own again, and what fed the mask feeds the colour and Opacity.
    bool attachShaderEdit(KGraphLoader *loader, vyrShader_edit *edit) override;

protected:
    // The bump and opacity inputs with their companions, for nodes that
    // declare their own engine parameters.
    void declareSurfaceParameters();

private:
    void wire(vyrShader_edit_parm *parameter, vyrShader_edit *edit);
    void updateEdgeMask();
    void pushEdgeMask();

    vyrDiffuse_params m_opacity;
    BumpWrapperInfo m_bump;
    vyrEdit_params3 m_edgeMask;
    vyrShader_edit *m_effective = nullptr;
    int32_t m_opacityState = 0;
};

} // namespace vyrMaterialGraph
