/*
 * Implements the animated number and colour nodes on top of KShaderNode. Both declare the timing
 * parameters of m_animation and push an "enabled" switch derived from it. The colour node also
 * owns a ramp, which is not a declared parameter. Its checkpoint, push, pull and copy therefore
 * each call the base step first and then handle the ramp themselves.
 */
#include "kscene/materialgraph/core/nodes/animation/kshaderanimation.h"

#include <QtCore/QCoreApplication>

#include "kscene/materialgraph/core/graph/kshadergraph.h"
#include "kscene/materialgraph/core/graph/kshadernodecheckpoint.h"
#include "kscene/materialgraph/core/graph/shadereditholder.h"
#include "kscene/materialgraph/core/graph/shadernodedescriptor.h"
#include "kscene/materialgraph/core/imaterialmodel.h"
#include "kscene/materialgraph/core/manager/shadereditcompare.h"
#include "kscene/materialgraph/core/nodes/textures/kgradientnode.h"
#include "kscene/materialgraph/core/parameters/parameterdecls.h"
#include "kscene/materialgraph/core/types/kshadertype.h"

namespace vyrMaterialGraph {

KShaderAnimation::KShaderAnimation(KShaderGraph *graph, const KShaderType *type)
    : KShaderNode(graph, type), m_animation(this)
{
}

KShaderNode *KShaderAnimation::create(KShaderGraph *graph, const KShaderType *type)
{
    return new KShaderAnimation(graph, type);
}

QSharedPointer<AnimationParsHandle> KShaderAnimation::animationParameters() const { return m_animation.shared(); }

// The timing defaults are set only once the base has accepted the descriptor; a refused node
// returns before they are touched.
bool KShaderAnimation::initFromType(const ShaderNodeDescriptor &descriptor)
{
    if (!KShaderNode::initFromType(descriptor))
        return false;
    m_animation.initDefaults();
    return true;
}

// The timing parameters are added before those taken from the engine definition. KColorAnimation
// replaces this method and does not add the engine's own.
void KShaderAnimation::declareParameters()
{
    addParameters(m_animation.declareParameters());
    declareEngineParameters();
}

void KShaderAnimation::pushParameters()
{
    KShaderNode::pushParameters();
    // The engine value is the inverse of the stored state: isDisabled() true writes false. A
    // shader without an "enabled" parameter is skipped.
    if (editHolder() && editHolder()->find("enabled"))
        setEngineBool("enabled", !m_animation.isDisabled());
}

// The base checkpoint holds the bound values; the ramp goes with them.
class KColorAnimation::ColorCheckpoint : public KShaderNodeCheckpoint {
public:
    // The ramp is copied when the checkpoint is made, so later edits to the node do not reach the
    // saved one.
    explicit ColorCheckpoint(const KColorAnimation *node) : KShaderNodeCheckpoint(node), m_gradient(node->m_gradient) {}
    void restore() override
    {
        KShaderNodeCheckpoint::restore();
        if (auto *n = dynamic_cast<KColorAnimation *>(node()))
            n->m_gradient = m_gradient;
    }

private:
    KGradient m_gradient;
};

KShaderNode *KColorAnimation::create(KShaderGraph *graph, const KShaderType *type)
{
    return new KColorAnimation(graph, type);
}

KShaderNode::Checkpoint *KColorAnimation::makeCheckpoint() const { return new ColorCheckpoint(this); }

bool KColorAnimation::initFromType(const ShaderNodeDescriptor &descriptor)
{
    if (!KShaderAnimation::initFromType(descriptor))
        return false;
    startGradientFor(m_gradient, graph(), descriptor);
    return true;
}

// The "blend" accessors capture this, so the declared parameter must not be used after the node is
// gone.
void KColorAnimation::declareParameters()
{
    QList<ShaderParameterDecl> decls = m_animation.declareParameters();
    appendParameter(decls, "blend", QCoreApplication::translate("KColorAnimation", "Blend"),
                    new vyr::FunctorVariant<bool>([this] { return m_blend; }, [this](const bool &v) { m_blend = v; }))
        .setEngineName("blend")
        .setEngineBacked()
        .setType(7);
    addParameters(decls);
}

void KColorAnimation::pushParameters()
{
    KShaderAnimation::pushParameters();
    ShaderEditHolder *h = editHolder();
    if (!h)
        return;
    vyrShader_edit_parm *colors = h->find("stop_colors"), *at = h->find("stop_location"),
                        *left = h->find("stop_slope_left"), *right = h->find("stop_slope_right");
    // The ramp is spread over four engine parameters that belong together. If one is missing none
    // is written, which avoids colours without matching positions or slopes.
    if (colors && at && left && right)
        gradientToParameters(m_gradient, *colors, *at, *left, *right);
}

// Mirrors pushParameters with the same four names, so a name changed in one has to change in the
// other. When one is missing, m_gradient keeps its current stops.
void KColorAnimation::pullParameters()
{
    KShaderNode::pullParameters();
    ShaderEditHolder *h = editHolder();
    if (!h)
        return;
    vyrShader_edit_parm *colors = h->find("stop_colors"), *at = h->find("stop_location"),
                        *left = h->find("stop_slope_left"), *right = h->find("stop_slope_right");
    if (colors && at && left && right)
        gradientFromParameters(m_gradient, *colors, *at, *left, *right);
}

// Does nothing unless the other node is a colour animation of an equal type; the types are
// compared by value, not by address. The signal comes last, so listeners already see the new ramp.
void KColorAnimation::copyValuesFrom(KShaderNode *other)
{
    auto *o = dynamic_cast<KColorAnimation *>(other);
    if (!o || !type() || !o->type() || *type() != *o->type())
        return;
    KShaderNode::copyValuesFrom(other);
    m_gradient = o->m_gradient;
    if (KShaderGraph *g = graph())
        emit g->nodeChanged(id());
}

} // namespace vyrMaterialGraph
