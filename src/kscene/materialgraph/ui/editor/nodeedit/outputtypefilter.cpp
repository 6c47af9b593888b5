/*
 * Accepts a shader type when its output converts to the wanted output type, after turning away
 * null types and, in label mode, everything but label materials.
 */
#include "kscene/materialgraph/ui/editor/nodeedit/outputtypefilter.h"

#include "kscene/materialgraph/core/types/edgeconversion.h"
#include "kscene/materialgraph/core/types/kshadertype.h"

namespace vyrMaterialGraph {

bool OutputTypeFilter::acceptType(const KShaderType *type, const QModelIndex &)
{
    if (!type)
        return false;
    if (m_labelOnly && !type->isLabelMaterial())
        return false;
    return isConvertible(type->outputType(), m_outputType);
}

} // namespace vyrMaterialGraph
