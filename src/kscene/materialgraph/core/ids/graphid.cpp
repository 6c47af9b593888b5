/*
 * Hands out node and edge ids from separate counters; post-increment makes the first id 1, never
 * 0.
 */
#include "kscene/materialgraph/core/ids/graphid.h"

namespace vyrMaterialGraph {

namespace {
int32_t g_nextNode = 1;
int32_t g_nextEdge = 1;
} // namespace

template <> NodeId NodeId::next() { return NodeId(g_nextNode++); }
template <> EdgeId EdgeId::next() { return EdgeId(g_nextEdge++); }

} // namespace vyrMaterialGraph
