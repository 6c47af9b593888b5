// The texture mapping of one node: where and how a texture lies on the
// object. The mapping node types derive the 2D, 3D and legacy mappings from
// it; the node pushes and pulls it with its parameters, the graph scales it
// with the scene's unit, and the material manager starts its move tool.
#pragma once

#include <memory>

class KManipulator;

namespace vyrMaterialGraph {

class KMoveController;
class KShaderNode;
class ShaderEditHolder;

class KMapping {
public:
    // The node is not owned; the mapping starts dirty.
    explicit KMapping(KShaderNode *node);
    virtual ~KMapping();
    KMapping(const KMapping &) = delete;
    KMapping &operator=(const KMapping &) = delete;

    // ---- in slot order
    // Places the mapping at the surface under the view pixel; true when it
    // moved.
    virtual bool positionAt(int px, int py) = 0;
    virtual bool reset() = 0;
    // The controller of the mapping on the manipulator; owned by the caller.
    virtual KMoveController *createMoveController(std::shared_ptr<KManipulator> manipulator) = 0;
    // After the node pulled its parameters from the engine.
    virtual void readFromShader(ShaderEditHolder *edit) {}
    // While dirty, with the node's push.
    virtual void writeToShader(ShaderEditHolder *edit) {}
    // A change of the scene's length unit; false when the node is to scale
    // its own parameters instead.
    virtual bool scale(float factor) { return false; }

    KShaderNode *node() const { return m_node; }
    // The node's change notice: a scheduled commit and nodeChanged.
    void notifyChanged();
    void setDirty(bool dirty) { m_dirty = dirty; }
    bool isDirty() const { return m_dirty; }
    // The node is set and its graph has a part picked as the mapping's
    // target in the engine.
    bool hasMappingPart() const;
    bool hasNode() const { return hasMappingPart(); }

private:
    KShaderNode *m_node;
    bool m_dirty = true;
};

} // namespace vyrMaterialGraph
