// The node of the procedural 2D textures kept from older scenes (fibre and
// cloth weave, brushed, the two meshes): the engine shader's parameters
// placed by the legacy 2D mapping, whose signed scales it moves itself.
#pragma once

#include "kscene/materialgraph/core/graph/kshadernode.h"
#include "kscene/materialgraph/core/nodes/mappings/kmapping2dlegacy.h"

namespace vyrMaterialGraph {

class K2DLegacyNode : public KShaderNode {
public:
    K2DLegacyNode(KShaderGraph *graph, const KShaderType *type);
    static KShaderNode *create(KShaderGraph *graph, const KShaderType *type);

    KMapping *mapping() const override { return &m_mapping; }
    KMapping2DLegacy &legacyMapping() const { return m_mapping; }
    float imageAspect() const { return m_mapping.imageAspect(); }
    bool isSphericalProjection() const { return m_mapping.projection() == KMapping2DLegacy::Spherical; }
    bool fitToPart(int axis) { return m_mapping.fitToPart(axis); }
    // The edge into "uvmap", or none.
    EdgeId uvmapEdge() const;

    // Mapping changes followed by the node's change notice.
    bool positionAt(int x, int y);
    bool fitToPartAndNotify(int axis);
    bool setProjection(int projection);
    void setImageSize(int width, int height);

    // Mapping defaults and "sync" also when the engine shader cannot be
    // made; the answer is the creation's.
    bool initFromType(const ShaderNodeDescriptor &descriptor) override;
    void declareParameters() override;
    void pushParameters() override;
    void pullParameters() override;

private:
    mutable KMapping2DLegacy m_mapping;
};

} // namespace vyrMaterialGraph
