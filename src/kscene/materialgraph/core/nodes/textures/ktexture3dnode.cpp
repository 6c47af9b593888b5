/*
 * Wraps a solid procedural shader in a node with a 3D mapping. The factories differ only in the
 * options and axis they give that mapping, and initFromType replaces the placement taken from the
 * engine with a fresh one in model space.
 */
#include "kscene/materialgraph/core/nodes/textures/ktexture3dnode.h"

namespace vyrMaterialGraph {

KTexture3DNode::KTexture3DNode(KShaderGraph *graph, const KShaderType *type, int mappingOptions)
    : KShaderNode(graph, type), m_mapping(this, mappingOptions)
{
}

KShaderNode *KTexture3DNode::create(KShaderGraph *graph, const KShaderType *type)
{
    return new KTexture3DNode(graph, type, KMapping3D::OfferScale | KMapping3D::OfferCenterOn);
}

KShaderNode *KTexture3DNode::createWithAxis(KShaderGraph *graph, const KShaderType *type)
{
    auto *n = new KTexture3DNode(graph, type, KMapping3D::OfferScale | KMapping3D::OfferCenterOn);
    n->m_mapping.setAxis(1);
    return n;
}

KShaderNode *KTexture3DNode::createGrained(KShaderGraph *graph, const KShaderType *type)
{
    auto *n = new KTexture3DNode(graph, type,
                                 KMapping3D::OfferScale | KMapping3D::OfferCenterOn | KMapping3D::ShowTransform);
    n->m_mapping.setAxis(1);
    return n;
}

// Any texture space but Legacy counts as measured in lengths.
bool KTexture3DNode::usesLengthUnits() const { return m_mapping.textureSpace() != KMapping3D::Legacy; }

bool KTexture3DNode::initFromType(const ShaderNodeDescriptor &descriptor)
{
    if (!KShaderNode::initFromType(descriptor))
        return false;
    // What the engine's defaults held goes; the scale stays.
    const float scale = m_mapping.scaleValue();
    // The scale was read before these calls and is written back last, so neither the new space nor
    // the new transform can alter it.
    m_mapping.setTextureSpace(KMapping3D::Model);
    m_mapping.setTransform(vyrMatrix());
    m_mapping.setScaleValue(scale);
    return true;
}

void KTexture3DNode::declareParameters()
{
    QList<ShaderParameterDecl> decls;
    m_mapping.declareParameters(decls);
    addParameters(decls);
    declareEngineParameters();
}

} // namespace vyrMaterialGraph
