// The conversion an edge needs between a source's output type and the type
// code of the parameter it feeds: 0 direct, 1 to 5 a conversion shader,
// -1 none exists.
#pragma once

#include <cstdint>

namespace vyrMaterialGraph {

int32_t edgeConversionKind(int32_t sourceType, int32_t parameterType);
inline bool isConvertible(int32_t sourceType, int32_t parameterType)
{
    return edgeConversionKind(sourceType, parameterType) != -1;
}

} // namespace vyrMaterialGraph
