/*
 * Filters node types for a pending connection: a type passes when its category fits and its output
 * can feed the stored parameter.
 */
#include "kscene/materialgraph/core/types/validedgefilter.h"

#include "kscene/materialgraph/core/types/kshadertype.h"

namespace vyrMaterialGraph {

ValidEdgeFilter::ValidEdgeFilter(const KShaderType *targetType, ShaderParameterPtr parameter)
    : m_target(targetType), m_parameter(std::move(parameter))
{
}

bool ValidEdgeFilter::acceptType(const KShaderType *type, const QModelIndex &)
{
    // Without a target or parameter nothing passes.
    if (!type || !m_target || !m_parameter)
        return false;
    if (m_category != 0 && type->category().category != m_category)
        return false;
    return type->canFeed(*m_target, *m_parameter);
}

} // namespace vyrMaterialGraph
