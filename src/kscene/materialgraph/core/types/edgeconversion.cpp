/*
 * Tests fixed pairs of type codes in turn; equal types that reach the end connect directly.
 */
#include "kscene/materialgraph/core/types/edgeconversion.h"

namespace vyrMaterialGraph {

int32_t edgeConversionKind(int32_t s, int32_t p)
{
    // Such a parameter takes a source of any type.
    if ((p & ~0x10000) == 0)
        return 0;
    if ((s == 1 || s == 2) && p == 3)
        return 2;
    if (s == 2 && p == 1)
        return 1;
    if (s == 1 && p == 2)
        return 0;
    if (s == 3 && p == 1)
        return 3;
    if (s == 3 && p == 2)
        return 4;
    return s == p ? 0 : -1;
}

} // namespace vyrMaterialGraph
