// The anisotropic material: highlights that follow a direction laid on the
// surface by the engine's mode (linear, radial or by the UV), turned by an
// angle. The node owns the 3D mapping that places the radial centre.
#pragma once

#include "kscene/materialgraph/core/graph/ksurfacenode.h"
#include "kscene/materialgraph/core/nodes/mappings/kmapping3d.h"

namespace vyrMaterialGraph {

class KAnisotropic : public KSurfaceNode {
public:
    KAnisotropic(KShaderGraph *graph, const KShaderType *type);
    ~KAnisotropic() override;
    static KShaderNode *create(KShaderGraph *graph, const KShaderType *type);

    // The mapping only while a mode lays the direction out; none in mode 0.
    KMapping *mapping() const override;
    void declareParameters() override;

    int mode() const { return m_mode; }
    // Placing the mapping aligns its y axis with the surface in mode 2 only.
    void setMode(int mode);
    float angle() const { return m_angle; }
    KMapping3D &textureMapping() const { return m_mapping; }

private:
    int32_t m_mode = 0;
    float m_angle = 0.f;
    mutable KMapping3D m_mapping;
};

} // namespace vyrMaterialGraph
