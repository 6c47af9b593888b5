// Names one node of a material graph; 0 means no node.
#pragma once

#include <cstdint>

namespace vyrMaterialGraph {

struct NodeId {
    int32_t value = 0;

    constexpr NodeId() = default;
    constexpr explicit NodeId(int32_t v) : value(v) {}

    constexpr bool isValid() const { return value != 0; }
    constexpr bool operator==(NodeId o) const { return value == o.value; }
    constexpr bool operator!=(NodeId o) const { return value != o.value; }
    constexpr bool operator<(NodeId o) const { return value < o.value; }
};

} // namespace vyrMaterialGraph
