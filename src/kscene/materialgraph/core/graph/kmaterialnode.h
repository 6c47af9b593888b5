// The root of a material graph: one engine material (or one sub-material).
// It has no engine shader of its own; it owns the Surface, Geometry and
// Label inputs and assembles from them the edit the commit hands to the
// engine, through its label stack. The graph's root metadata lives in the
// engine material's attribute "matgraph".
#pragma once

#include <memory>

#include "kscene/materialgraph/core/graph/kshadernode.h"
#include "kscene/materialgraph/core/graph/labelstack.h"
#include "rtapi/values/vyrids.h"

struct vyrMaterial;

namespace vyrMaterialGraph {

class KMaterialNode : public KShaderNode {
public:
    KMaterialNode(KShaderGraph *graph, const KShaderType *type);
    ~KMaterialNode() override;

    // The factory of "__root" and "__label_composite".
    static KShaderNode *create(KShaderGraph *graph, const KShaderType *type);

    static const QString &surfaceId();
    static const QString &geometryId();
    static const QString &labelsId();

    // ---- node overrides
    // Renames the engine material too (under the render API's lock).
    bool setName(const QString &name) override;
    ShaderParameterPtr colorParameter() const override;
    ShaderParameterPtr specularParameter() const override;
    QString textureFile() const override;
    KMaterialNode *asMaterialNode() override { return this; }
    bool attachShaderEdit(KGraphLoader *loader, vyrShader_edit *edit) override;
    void declareParameters() override;
    void pushParameters() override;
    void clearShaderValues() override {}
    void pushEdges() override;
    vyrShader_edit *shaderEdit() const override;
    const char *shaderAttributes() const override;
    void writeMetadata(bool deferred) override;

    // ---- own
    void declareInputs();
    KShaderNode *surfaceNode() const;
    NodeId surfaceNodeId() const;
    bool hasSurfaceMaterial() const;
    KSurfaceNode *surfaceMaterial() const;
    KShaderNode *geometryNode() const;
    vyrShader_edit *geometryShaderEdit() const;
    const ShaderParameterPtr &surfaceParameter() const { return m_surface; }
    const ShaderParameterPtr &labelParameter() const { return m_labels; }
    // The edit of the last push, else the composite, else the surface's.
    vyrShader_edit *materialShaderEdit() const;
    vyr::MaterialId subMaterialId() const { return m_subMaterialId; }
    void setSubMaterialId(vyr::MaterialId id);
    // The record of the sub-material, else of the graph's material.
    vyrMaterial *engineMaterial() const;
    bool isSubMaterialRoot() const;
    LabelStack &labelStack() { return *m_labelStack; }
    const LabelStack &labelStack() const { return *m_labelStack; }

private:
    ShaderParameterPtr m_surface;
    ShaderParameterPtr m_labels;
    std::unique_ptr<LabelStack> m_labelStack;
    vyrShader_edit *m_materialEdit = nullptr;
    vyrShader_edit *m_wireframeEdit = nullptr;
    vyr::MaterialId m_subMaterialId;
};

// Renames the engine material (posted to the render thread and at once in
// the scene); false when there is no such material. The caller holds the
// render API's lock.
bool renameEngineMaterial(vyrRT_api *api, vyr::MaterialId id, const QString &name);

} // namespace vyrMaterialGraph
