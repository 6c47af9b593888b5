// The colour gradient: a 3D texture whose colour ramp (stops with slopes)
// and shape (type, scale, angle, shift, invert, repeat) the node keeps and
// translates to and from the engine shader's arrays. The shift is held in
// the page's units: degrees for the angular and camera types.
#pragma once

#include "kscene/materialgraph/core/nodes/textures/ktexture3dnode.h"
#include "vyrwidgets/editors/kgradient.h"

namespace vyrMaterialGraph {

class KGradientNode : public KTexture3DNode {
public:
    enum Type { Planar = 1, Spherical, Cylindrical, Angular, Camera, Diamond, Map, Curve, ViewDirection };

    KGradientNode(KShaderGraph *graph, const KShaderType *type);
    static KShaderNode *create(KShaderGraph *graph, const KShaderType *type);

    bool usesLengthUnits() const override;
    Checkpoint *makeCheckpoint() const override;
    // Two stops: the colour of the parameter it is made for and its
    // complement, or white to black.
    bool initFromType(const ShaderNodeDescriptor &descriptor) override;
    void declareParameters() override;
    void pushParameters() override;
    void pullParameters() override;
    bool syncFrom(KShaderNode *other) override;
    void copyValuesFrom(KShaderNode *other) override { syncFrom(other); }

    KGradient &gradient() { return m_gradient; }
    const KGradient &gradient() const { return m_gradient; }
    bool blend() const { return m_blend; }
    void setBlend(bool on) { m_blend = on; }
    int gradientType() const { return m_gradientType; }
    // Keeps the shift's meaning across a change of units.
    void setGradientType(int type);
    // 1 to 9; other values are logged and change nothing.
    void changeGradientType(int type);
    float shift() const { return m_shift; }
    void setShift(float shift) { m_shift = shift; }
    // 180 for the angular and camera types, 1 otherwise.
    static float shiftFactor(int type);

private:
    class GradientCheckpoint;

    KGradient m_gradient;
    bool m_blend = false;
    float m_gradientScale = 1.f;
    float m_angle = 0.f;
    float m_shift = 0.f;
    bool m_invert = false;
    bool m_repeat = false;
    int32_t m_gradientType = Planar;
};

// The two stops a gradient made for `descriptor`'s target starts with: the
// target's colour and its complement, or white to black where the target
// takes no colour.
void startGradientFor(KGradient &gradient, KShaderGraph *graph, const ShaderNodeDescriptor &descriptor);

} // namespace vyrMaterialGraph
