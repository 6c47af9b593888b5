/*
 * Keeps a cloth's weave pattern in step with the int array "weave" of its engine shader. A pull
 * copies the array into the node, edits then change only the node's pattern, and a push resizes
 * the array and writes the pattern back. The checkpoint stores the pattern beside the values the
 * base checkpoint covers.
 */
#include "kscene/materialgraph/core/nodes/materials/kclothnode.h"

#include <algorithm>

#include "kscene/materialgraph/core/graph/kshadernodecheckpoint.h"
#include "kscene/materialgraph/core/graph/shadereditholder.h"
#include "kscene/materialgraph/core/manager/shadereditcompare.h"
#include "rtapi/materials/vyrrt_edit_records.h"

namespace vyrMaterialGraph {

KClothNode::KClothNode(KShaderGraph *graph, const KShaderType *type) : KSurfaceNode(graph, type) {}

KClothNode::~KClothNode() = default;

KShaderNode *KClothNode::create(KShaderGraph *graph, const KShaderType *type) { return new KClothNode(graph, type); }

class KClothNode::WeaveCheckpoint : public KShaderNodeCheckpoint {
public:
    explicit WeaveCheckpoint(const KClothNode *node) : KShaderNodeCheckpoint(node), m_weave(node->m_weave) {}
    void restore() override
    {
        // The base restores its values first; the weave follows only if the node found now is
        // still a cloth, since the cast gives null otherwise.
        KShaderNodeCheckpoint::restore();
        if (auto *n = dynamic_cast<KClothNode *>(node()))
            n->m_weave = m_weave;
    }

private:
    KWeavePattern m_weave;
};

KShaderNode::Checkpoint *KClothNode::makeCheckpoint() const { return new WeaveCheckpoint(this); }

KWeavePattern KClothNode::plainWeave()
{
    KWeavePattern plain;
    // Two sizes, 2 and 2, then the four cells 0 1 and 1 0, so neighbouring crossings alternate.
    plain.fromArray({2, 2, 0, 1, 1, 0});
    return plain;
}

bool KClothNode::initFromType(const ShaderNodeDescriptor &descriptor)
{
    // Set before the base call, so that a weave taken from the engine during initialisation is not
    // overwritten by the default.
    m_weave = plainWeave();
    return KSurfaceNode::initFromType(descriptor);
}

void KClothNode::pullParameters()
{
    KSurfaceNode::pullParameters();
    // With no such entry, or an entry without a block, the node keeps the weave it has.
    const vyrShader_edit_parm *e = editHolder() ? editHolder()->find("weave") : nullptr;
    if (e && e->block())
        m_weave.fromArray(static_cast<const int32_t *>(e->block()), e->block_count());
}

void KClothNode::pushParameters()
{
    if (vyrShader_edit_parm *e = editHolder() ? editHolder()->find("weave") : nullptr) {
        const std::vector<int32_t> values = m_weave.toArray();
        // The array length follows the pattern, 6 ints for the plain weave. The block is fetched
        // after the resize and filled only if that succeeded, so the copy always has room.
        if (resizeArray(*e, uint32_t(values.size()), sizeof(int32_t)))
            std::copy(values.begin(), values.end(), static_cast<int32_t *>(e->block()));
    }
    KSurfaceNode::pushParameters();
}

ShaderParameterPtr KClothNode::threadColorParameter(bool weft) const
{
    return parameter(weft ? QStringLiteral("weft_color") : QStringLiteral("warp_color"));
}

ShaderParameterPtr KClothNode::threadWidthParameter(bool weft) const
{
    return parameter(weft ? QStringLiteral("weft_width") : QStringLiteral("warp_width"));
}

} // namespace vyrMaterialGraph
