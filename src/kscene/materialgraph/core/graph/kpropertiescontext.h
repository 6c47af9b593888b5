// Where the node of a property page sits: standalone, or feeding an input
// (the owner parameter) of another node (the owner); whether it belongs to
// a label of a material, is shown inline under a colour editor, or wants
// the compact presentation. Callers fill one and hand it to
// KShaderNode::createPropertiesPage.
#pragma once

#include "kscene/materialgraph/core/parameters/shaderparameter.h"

namespace vyrMaterialGraph {

class KShaderNode;

class KPropertiesContext {
public:
    KPropertiesContext() = default;

    // The context whose owner is the node and whose owner parameter is the
    // node's parameter of that name (empty when it has none).
    static KPropertiesContext forParameter(KShaderNode *owner, const QString &name);

    void clear() { *this = KPropertiesContext(); }
    KPropertiesContext &setOwner(KShaderNode *node, const ShaderParameterPtr &parameter)
    {
        ownerNode = node;
        ownerParameter = parameter;
        return *this;
    }
    KPropertiesContext &setInLabel(bool on)
    {
        inLabel = on;
        return *this;
    }
    KPropertiesContext &setInline(bool on)
    {
        isInlineFlag = on;
        return *this;
    }
    KPropertiesContext &setCompact(bool on)
    {
        compact = on;
        return *this;
    }
    bool isInline() const { return isInlineFlag; }

    KShaderNode *ownerNode = nullptr;
    ShaderParameterPtr ownerParameter;
    bool inLabel = false;
    bool isInlineFlag = false;
    bool compact = false;
};

} // namespace vyrMaterialGraph
