// The geometry shaders' nodes: the generic one (the engine definition's
// parameters) and the displacement, whose triangle size is a length or a
// number of pixels by an engine switch.
#pragma once

#include "kscene/materialgraph/core/graph/kshadernode.h"

namespace vyrMaterialGraph {

class KGeometryNode : public KShaderNode {
public:
    using KShaderNode::KShaderNode;
    static KShaderNode *create(KShaderGraph *graph, const KShaderType *type);
};

class KDisplaceNode : public KGeometryNode {
public:
    using KGeometryNode::KGeometryNode;
    static KShaderNode *create(KShaderGraph *graph, const KShaderType *type);
    // Only its own six parameters.
    void declareParameters() override;
    bool resolutionInPixels() const { return m_resolutionInPixels; }
    // Sets the triangle size's unit on every call.
    void setResolutionInPixels(bool on);

private:
    float m_displacementHeight = 0.01f;
    float m_offset = 0.f;
    float m_maxTriangles = 1.f;
    float m_resolution = 0.001f;
    bool m_resolutionInPixels = false;
    ShaderParameterPtr m_resolutionParameter;
};

} // namespace vyrMaterialGraph
