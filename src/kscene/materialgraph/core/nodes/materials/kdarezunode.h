// The measured paint: a surface whose colour over the viewing angle is the
// three tweak entries "_A", "_B" and "_C" of its engine shader (per CIE
// channel A e^(-B x) + C), edited by the colour tweaker and marked by "_set"
// once it was opened. Undo keeps the tweak with the paint's values.
#pragma once

#include <array>

#include "kscene/materialgraph/core/graph/ksurfacenode.h"

namespace vyrMaterialGraph {

class KDarezuNode : public KSurfaceNode {
public:
    KDarezuNode(KShaderGraph *graph, const KShaderType *type);
    ~KDarezuNode() override;
    static KShaderNode *create(KShaderGraph *graph, const KShaderType *type);

    Checkpoint *makeCheckpoint() const override;
    // The surface parameters and the paint's own four; no other entry of
    // the engine definition.
    void declareParameters() override;

    // The node has all three tweak entries.
    bool hasTweakEntries() const;

private:
    class PaintCheckpoint;

    float m_roughness = 0.f;
    float m_ior = 0.f;
    int32_t m_glossySamples = 0;
};

} // namespace vyrMaterialGraph
