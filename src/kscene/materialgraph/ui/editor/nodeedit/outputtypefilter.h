// Offers the types whose output may feed a parameter of one output type;
// in label mode only label materials.
#pragma once

#include <cstdint>

#include "kscene/materialgraph/core/types/itypefilter.h"

namespace vyrMaterialGraph {

class OutputTypeFilter : public ITypeFilter {
public:
    OutputTypeFilter(int32_t outputType, bool labelOnly) : m_outputType(outputType), m_labelOnly(labelOnly) {}

    bool acceptType(const KShaderType *type, const QModelIndex &index) override;

private:
    int32_t m_outputType;
    bool m_labelOnly;
};

} // namespace vyrMaterialGraph
