// The fade nodes: a number the engine animates over a time span ("Number
// Fade") and a colour animated along a ramp ("Color Fade"). Both carry the
// animation timing of the material graph; a disabled animation writes
// "enabled" false.
#pragma once

#include "kscene/materialgraph/core/animation/kanimationpars.h"
#include "kscene/materialgraph/core/graph/kshadergraph.h"
#include "kscene/materialgraph/core/graph/kshadernode.h"
#include "vyrwidgets/editors/kgradient.h"

namespace vyrMaterialGraph {

class KShaderAnimation : public KShaderNode {
public:
    KShaderAnimation(KShaderGraph *graph, const KShaderType *type);
    static KShaderNode *create(KShaderGraph *graph, const KShaderType *type);

    QSharedPointer<AnimationParsHandle> animationParameters() const override;
    bool initFromType(const ShaderNodeDescriptor &descriptor) override;
    void declareParameters() override;
    void pushParameters() override;
    KAnimationPars &animation() { return m_animation; }

protected:
    mutable KAnimationPars m_animation;
};

class KColorAnimation : public KShaderAnimation {
public:
    using KShaderAnimation::KShaderAnimation;
    static KShaderNode *create(KShaderGraph *graph, const KShaderType *type);

    Checkpoint *makeCheckpoint() const override;
    // Two stops: the colour of the parameter it is made to feed and its
    // complement, or white to black.
    bool initFromType(const ShaderNodeDescriptor &descriptor) override;
    void declareParameters() override;
    void pushParameters() override;
    void pullParameters() override;
    void copyValuesFrom(KShaderNode *other) override;

    KGradient &gradient() { return m_gradient; }
    bool blend() const { return m_blend; }

private:
    class ColorCheckpoint;

    KGradient m_gradient;
    bool m_blend = false;
};

} // namespace vyrMaterialGraph
