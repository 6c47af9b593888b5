/*
 * Copies a node's parameter values and attached values on construction and writes them back on
 * restore. Invalid and input-only parameters, and those whose value is null or not of a variant
 * kind, are not recorded, so restore leaves them as they are.
 */
#include "kscene/materialgraph/core/graph/kshadernodecheckpoint.h"

namespace vyrMaterialGraph {

KShaderNodeCheckpoint::KShaderNodeCheckpoint(const KShaderNode *node)
    : Checkpoint(node ? node->graph() : nullptr, node ? node->id() : NodeId())
{
    if (!node)
        return;
    for (const ShaderParameterPtr &p : node->parameterTable()) {
        if (!p->isValid() || p->hasFlag(ShaderParameter::InputOnly) || !p->value()
            || !vyr::isVariantKind(p->value()->kind()))
            continue;
        m_entries.push_back({p->name(), std::unique_ptr<vyr::Variant>(vyr::copyVariant(*p->value())), p->attached()});
    }
}

void KShaderNodeCheckpoint::restore()
{
    KShaderNode *n = node();
    if (!n)
        return;
    for (const Entry &e : m_entries) {
        // Matched by name, so an entry whose parameter has gone is skipped.
        const ShaderParameterPtr p = n->parameter(e.identifier);
        if (!p)
            continue;
        vyr::copyVariantValue(e.value.get(), p->value());
        p->setAttached(e.attached);
    }
}

} // namespace vyrMaterialGraph
