// The node of a 2D procedural texture and of the 2D mapping utility: the
// engine shader's parameters after those of its 2D mapping and "sync".
#pragma once

#include "kscene/materialgraph/core/graph/kshadernode.h"
#include "kscene/materialgraph/core/mapping/kmapping2d.h"

namespace vyrMaterialGraph {

class KTexture2DNode : public KShaderNode {
public:
    KTexture2DNode(KShaderGraph *graph, const KShaderType *type, int mappingOptions);
    static KShaderNode *create(KShaderGraph *graph, const KShaderType *type);
    // The mesh pattern clips instead of repeating.
    static KShaderNode *createMesh(KShaderGraph *graph, const KShaderType *type);

    bool usesLengthUnits() const override { return m_mapping.isWorldSizedProjection(); }
    KMapping *mapping() const override { return &m_mapping; }
    KMapping2D &mapping2d() const { return m_mapping; }
    bool initFromType(const ShaderNodeDescriptor &descriptor) override;
    void declareParameters() override;
    void pullParameters() override;
    // False for a node of another type or class.
    bool syncFrom(KShaderNode *other) override;
    void copyValuesFrom(KShaderNode *other) override { syncFrom(other); }

private:
    mutable KMapping2D m_mapping;
};

} // namespace vyrMaterialGraph
