/*
 * Wraps a legacy 2D mapping as a texture node: placement calls go to the mapping, and the node
 * sends its change notice afterwards. The mapping's parameters are declared together with the
 * engine shader's own. Scales need extra steps in both directions, because the base push writes
 * them without their sign.
 */
#include "kscene/materialgraph/core/nodes/textures/k2dlegacynode.h"

#include <cmath>

#include "kscene/materialgraph/core/graph/kshaderedge.h"

namespace vyrMaterialGraph {

K2DLegacyNode::K2DLegacyNode(KShaderGraph *graph, const KShaderType *type)
    : KShaderNode(graph, type), m_mapping(this, false)
{
}

KShaderNode *K2DLegacyNode::create(KShaderGraph *graph, const KShaderType *type)
{
    return new K2DLegacyNode(graph, type);
}

EdgeId K2DLegacyNode::uvmapEdge() const
{
    // The id is returned by value, so callers hold no pointer to an edge that may go away.
    const KShaderEdge *edge = inputEdge(QStringLiteral("uvmap"), -1);
    return edge ? edge->id() : EdgeId();
}

bool K2DLegacyNode::positionAt(int x, int y)
{
    const bool changed = m_mapping.positionAt(x, y);
    if (changed)
        notifyChanged();
    return changed;
}

bool K2DLegacyNode::fitToPartAndNotify(int axis)
{
    const bool changed = m_mapping.fitToPart(axis);
    if (changed)
        notifyChanged();
    return changed;
}

bool K2DLegacyNode::setProjection(int projection)
{
    const bool changed = m_mapping.setProjection(projection);
    if (changed)
        notifyChanged();
    return changed;
}

// Notifies on every call, unlike the setters above, which do so only when the mapping reports a
// change.
void K2DLegacyNode::setImageSize(int width, int height)
{
    m_mapping.setImageSize(QSize(width, height), true);
    notifyChanged();
}

bool K2DLegacyNode::initFromType(const ShaderNodeDescriptor &descriptor)
{
    const bool made = KShaderNode::initFromType(descriptor);
    m_mapping.setDefaults();
    setSync(true);
    return made;
}

void K2DLegacyNode::declareParameters()
{
    QList<ShaderParameterDecl> decls;
    m_mapping.declareParameters(decls);
    addParameters(decls);
    declareEngineParameters();
}

void K2DLegacyNode::pushParameters()
{
    // After the base push, which writes the scales' magnitudes.
    KShaderNode::pushParameters();
    // In the opposite order a signed scale of -2 would end up in the engine as 2.
    setEngineFloat("uvmap_scale_u", m_mapping.signedScaleU());
    setEngineFloat("uvmap_scale_v", m_mapping.signedScaleV());
}

void K2DLegacyNode::pullParameters()
{
    KShaderNode::pullParameters();
    pullParameter(QStringLiteral("scale_u"));
    pullParameter(QStringLiteral("scale_v"));
    // Needs both pulls done first, as it hands the mapping the two values just read.
    m_mapping.setScale(m_mapping.scaleU(), m_mapping.scaleV());
}

} // namespace vyrMaterialGraph
