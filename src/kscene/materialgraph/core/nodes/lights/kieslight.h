// The IES light: a light whose angular pattern comes from a photometric
// profile file. It declares its five values only; a new node gets the
// default profile.
#pragma once

#include "kscene/materialgraph/core/graph/kshadernode.h"
#include "vyrrender/math/vyrmath.h"

namespace vyrMaterialGraph {

class KIESLight : public KShaderNode {
public:
    using KShaderNode::KShaderNode;
    static KShaderNode *create(KShaderGraph *graph, const KShaderType *type);
    // The profile the render library ships.
    static QString defaultProfile();

    bool initFromType(const ShaderNodeDescriptor &descriptor) override;
    void declareParameters() override;
    QString profileFile() const { return m_profileFile; }

private:
    QString m_profileFile;
    vyrColor m_color{1.f};
    float m_multiplier = 1.f;
    float m_radius = 0.f;
    int32_t m_lightAxis = 4;
};

} // namespace vyrMaterialGraph
