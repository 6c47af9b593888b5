// The node of a solid (3D) procedural texture: the engine shader's
// parameters after those of its 3D mapping. New nodes start centred on the
// model with an identity transform.
#pragma once

#include "kscene/materialgraph/core/graph/kshadernode.h"
#include "kscene/materialgraph/core/nodes/mappings/kmapping3d.h"

namespace vyrMaterialGraph {

class KTexture3DNode : public KShaderNode {
public:
    KTexture3DNode(KShaderGraph *graph, const KShaderType *type, int mappingOptions);

    // Options Scale and Center On.
    static KShaderNode *create(KShaderGraph *graph, const KShaderType *type);
    // The same, a click aligning the texture's y axis with the surface.
    static KShaderNode *createWithAxis(KShaderGraph *graph, const KShaderType *type);
    // Grained textures: the transform shown as well, axis y.
    static KShaderNode *createGrained(KShaderGraph *graph, const KShaderType *type);

    bool usesLengthUnits() const override;
    KMapping *mapping() const override { return &m_mapping; }
    KMapping3D &mapping3d() const { return m_mapping; }
    bool initFromType(const ShaderNodeDescriptor &descriptor) override;
    void declareParameters() override;

protected:
    mutable KMapping3D m_mapping;
};

} // namespace vyrMaterialGraph
