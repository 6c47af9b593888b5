/*
 * Wraps a 2D procedural shader in a node whose mapping is a member that the node itself keeps in
 * step with the shader. Declaring puts the mapping's parameters first, pulling refreshes the
 * mapping after the base class, and syncing copies it before the base class runs.
 */
#include "kscene/materialgraph/core/nodes/textures/ktexture2dnode.h"

#include "kscene/materialgraph/core/manager/kmaterialmanager.h"
#include "kscene/materialgraph/core/types/kshadertype.h"

namespace vyrMaterialGraph {

KTexture2DNode::KTexture2DNode(KShaderGraph *graph, const KShaderType *type, int mappingOptions)
    : KShaderNode(graph, type), m_mapping(this, mappingOptions)
{
}

KShaderNode *KTexture2DNode::create(KShaderGraph *graph, const KShaderType *type)
{
    return new KTexture2DNode(graph, type, 0);
}

KShaderNode *KTexture2DNode::createMesh(KShaderGraph *graph, const KShaderType *type)
{
    return new KTexture2DNode(graph, type, KMapping2D::OfferClipping);
}

bool KTexture2DNode::initFromType(const ShaderNodeDescriptor &descriptor)
{
    if (!KShaderNode::initFromType(descriptor))
        return false;
    // A material manager of another class, or none, gives a null cast and leaves the projection as
    // it is.
    auto *manager = qobject_cast<KMaterialManager *>(materialManager());
    if (manager && manager->uvMappingDefault())
        m_mapping.setProjection(KMapping2D::UV);
    return true;
}

void KTexture2DNode::declareParameters()
{
    QList<ShaderParameterDecl> decls;
    m_mapping.declareParameters(decls);
    addParameters(decls);
    addSyncParameter();
    declareEngineParameters();
}

void KTexture2DNode::pullParameters()
{
    KShaderNode::pullParameters();
    m_mapping.readFromShader(editHolder());
}

bool KTexture2DNode::syncFrom(KShaderNode *other)
{
    auto *o = dynamic_cast<KTexture2DNode *>(other);
    // Refused before anything is copied, so a node of another type leaves this one unchanged.
    if (!o || !type() || !o->type() || *type() != *o->type())
        return false;
    m_mapping.copyFrom(o->m_mapping);
    m_mapping.setDirty(true);
    return KShaderNode::syncFrom(other);
}

} // namespace vyrMaterialGraph
