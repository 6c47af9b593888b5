// Accepts the types whose output may feed one parameter of a node type.
#pragma once

#include "kscene/materialgraph/core/parameters/shaderparameter.h"
#include "kscene/materialgraph/core/types/itypefilter.h"

namespace vyrMaterialGraph {

class ValidEdgeFilter : public ITypeFilter {
public:
    ValidEdgeFilter(const KShaderType *targetType, ShaderParameterPtr parameter);

    // Only types of that category; 0 (the default) allows any.
    void setCategory(int32_t category) { m_category = category; }

    bool acceptType(const KShaderType *type, const QModelIndex &index) override;

private:
    const KShaderType *m_target;
    ShaderParameterPtr m_parameter;
    int32_t m_category = 0;
};

} // namespace vyrMaterialGraph
