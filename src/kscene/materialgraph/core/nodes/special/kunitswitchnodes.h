// Nodes whose size parameter is given in scene lengths or in pixels by an
// engine switch: the curvature texture (radius), the toon material
// (contour width; its contour angle is in degrees) and the wireframe
// material (wire width). A switch change sets the size's unit, so pages
// show and convert it as pixels or lengths.
#pragma once

#include "kscene/materialgraph/core/graph/ksurfacenode.h"

namespace vyrMaterialGraph {

// Sets the unit of `size` (none: nothing) for a switch value.
void applySizeUnit(const ShaderParameterPtr &size, bool inPixels);

class KCurvatureNode : public KShaderNode {
public:
    using KShaderNode::KShaderNode;
    static KShaderNode *create(KShaderGraph *graph, const KShaderType *type);
    void declareParameters() override;
    bool adaptiveRadius() const { return m_adaptiveRadius; }
    void setAdaptiveRadius(bool on);

private:
    ShaderParameterPtr m_radiusParameter;
    bool m_adaptiveRadius = false;
};

class KToonNode : public KSurfaceNode {
public:
    using KSurfaceNode::KSurfaceNode;
    static KShaderNode *create(KShaderGraph *graph, const KShaderType *type);
    void declareParameters() override;
    bool contourWidthInPixels() const { return m_contourWidthInPixels; }
    void setContourWidthInPixels(bool on);

private:
    ShaderParameterPtr m_contourWidthParameter;
    bool m_contourWidthInPixels = false;
};

class KWireframeNode : public KSurfaceNode {
public:
    using KSurfaceNode::KSurfaceNode;
    static KShaderNode *create(KShaderGraph *graph, const KShaderType *type);
    void declareParameters() override;
    bool widthInPixels() const { return m_widthInPixels; }
    void setWidthInPixels(bool on);

private:
    ShaderParameterPtr m_widthParameter;
    bool m_widthInPixels = false;
};

} // namespace vyrMaterialGraph
