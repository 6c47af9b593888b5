/*
 * Passes a mapping's change notice and its question about a picked part on to its node; without a
 * node, nothing is sent and the answer is false.
 */
#include "kscene/materialgraph/core/graph/kmapping.h"

#include "kscene/materialgraph/core/graph/kshadernode.h"

namespace vyrMaterialGraph {

KMapping::KMapping(KShaderNode *node) : m_node(node) {}

KMapping::~KMapping() = default;

void KMapping::notifyChanged()
{
    if (m_node)
        m_node->notifyChanged();
}

bool KMapping::hasMappingPart() const { return m_node && m_node->mappingObject(); }

} // namespace vyrMaterialGraph
