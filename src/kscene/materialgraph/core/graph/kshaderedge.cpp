#include "kscene/materialgraph/core/graph/kshaderedge.h"

#include "kscene/materialgraph/core/graph/kshadernode.h"

namespace vyrMaterialGraph {

vyrShader_edit *KShaderEdge::sourceEdit() const
{
    if (m_conversion)
        return m_conversion;
    return m_source ? m_source->shaderEdit() : nullptr;
}

} // namespace vyrMaterialGraph
