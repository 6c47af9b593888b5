// The panel of the texture-mapping tool over the real-time view, as the
// move controllers see it: the graph editor's panel implements it, and a
// manipulator whose controller widget is none has no such panel.
#pragma once

namespace vyrMaterialGraph {

class KMoveController;

class ITextureMappingPanel {
public:
    virtual ~ITextureMappingPanel() = default;
    ITextureMappingPanel(const ITextureMappingPanel &) = delete;
    ITextureMappingPanel &operator=(const ITextureMappingPanel &) = delete;

    // The controller whose options the panel offers; it may go at any time.
    virtual void setController(KMoveController *controller) = 0;
    // Reads the controller's option bits, centre choice and mode again.
    virtual void updateFromController() = 0;

protected:
    ITextureMappingPanel() = default;
};

} // namespace vyrMaterialGraph
