/*
 * Builds the context of a property page from an owner node and a parameter name; a null owner
 * gives an empty parameter.
 */
#include "kscene/materialgraph/core/graph/kpropertiescontext.h"

#include "kscene/materialgraph/core/graph/kshadernode.h"

namespace vyrMaterialGraph {

KPropertiesContext KPropertiesContext::forParameter(KShaderNode *owner, const QString &name)
{
    KPropertiesContext context;
    context.setOwner(owner, owner ? owner->parameter(name) : ShaderParameterPtr());
    return context;
}

} // namespace vyrMaterialGraph
