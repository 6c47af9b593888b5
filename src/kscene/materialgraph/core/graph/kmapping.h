// The texture mapping of a node (planar, cylindrical, box, ...): the mapping
// node types implement it; the graph and the material manager only scale it
// and start its move tool.
#pragma once

#include <memory>

class KManipulator;

namespace vyrMaterialGraph {

class KMoveController;

class KMapping {
public:
    virtual ~KMapping() = default;
    KMapping(const KMapping &) = delete;
    KMapping &operator=(const KMapping &) = delete;

    // Scales the mapping's lengths by the factor; false when the node's
    // parameters are to be scaled instead.
    virtual bool scale(double factor) = 0;
    // A new move controller that edits the mapping with the manipulator;
    // owned by the caller.
    virtual KMoveController *createMoveController(const std::shared_ptr<KManipulator> &manipulator) = 0;

protected:
    KMapping() = default;
};

} // namespace vyrMaterialGraph
