// The textured cloth: a surface whose threads cross in a weave pattern the
// node keeps and exchanges with the engine as the int array "weave".
#pragma once

#include "kscene/materialgraph/core/graph/ksurfacenode.h"
#include "kscene/materialgraph/core/nodes/materials/kweavepattern.h"

namespace vyrMaterialGraph {

class KClothNode : public KSurfaceNode {
public:
    KClothNode(KShaderGraph *graph, const KShaderType *type);
    ~KClothNode() override;
    static KShaderNode *create(KShaderGraph *graph, const KShaderType *type);

    // Starts from the plain 2 x 2 weave unless the engine holds one.
    bool initFromType(const ShaderNodeDescriptor &descriptor) override;
    void pushParameters() override;
    void pullParameters() override;
    // Keeps the weave with the values, so undo gives a page's edit back.
    Checkpoint *makeCheckpoint() const override;

    // For the page to edit in place; the next push writes it.
    KWeavePattern &weave() { return m_weave; }
    // "weft_color" or "warp_color"; empty when the node has none.
    ShaderParameterPtr threadColorParameter(bool weft) const;
    ShaderParameterPtr threadWidthParameter(bool weft) const;

    static KWeavePattern plainWeave();

private:
    class WeaveCheckpoint;
    KWeavePattern m_weave;
};

} // namespace vyrMaterialGraph
