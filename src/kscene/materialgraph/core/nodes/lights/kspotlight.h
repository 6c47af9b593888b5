// The spotlight: power, colour, cone angle, radius and colour stencil; its
// falloff is edited as the complement of the engine's "full_fraction".
#pragma once

#include "kscene/materialgraph/core/graph/kshadernode.h"
#include "vyrrender/math/vyrmath.h"

namespace vyrMaterialGraph {

class KSpotLight : public KShaderNode {
public:
    using KShaderNode::KShaderNode;
    static KShaderNode *create(KShaderGraph *graph, const KShaderType *type);

    // A new spot's stencil is 0.1 across.
    bool initFromType(const ShaderNodeDescriptor &descriptor) override;
    void declareParameters() override;
    void pushParameters() override;
    void pullParameters() override;
    float falloff() const { return m_falloff; }

private:
    float m_power = 100.f;
    vyrColor m_color{1.f};
    bool m_lumen = false;
    bool m_focusPowerInCone = true;
    float m_angle = 60.f;
    float m_falloff = 0.33f;
    float m_radius = 0.f;
    float m_colorStencilWidth = 0.1f;
};

} // namespace vyrMaterialGraph
