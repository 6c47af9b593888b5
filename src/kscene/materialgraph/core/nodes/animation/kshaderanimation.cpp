#include "kscene/materialgraph/core/nodes/animation/kshaderanimation.h"

#include <QtCore/QCoreApplication>

#include "kscene/materialgraph/core/graph/kshadergraph.h"
#include "kscene/materialgraph/core/graph/kshadernodecheckpoint.h"
#include "kscene/materialgraph/core/graph/shadereditholder.h"
#include "kscene/materialgraph/core/graph/shadernodedescriptor.h"
#include "kscene/materialgraph/core/imaterialmodel.h"
#include "kscene/materialgraph/core/manager/shadereditcompare.h"
#include "kscene/materialgraph/core/parameters/parameterdecls.h"
#include "kscene/materialgraph/core/types/kshadertype.h"

namespace vyrMaterialGraph {

namespace {

QColor toQColor(const vyrColor &c)
{
    return QColor::fromRgbF(qBound(0.f, c.r, 1.f), qBound(0.f, c.g, 1.f), qBound(0.f, c.b, 1.f));
}

} // namespace

KShaderAnimation::KShaderAnimation(KShaderGraph *graph, const KShaderType *type)
    : KShaderNode(graph, type), m_animation(this)
{
}

KShaderNode *KShaderAnimation::create(KShaderGraph *graph, const KShaderType *type)
{
    return new KShaderAnimation(graph, type);
}

QSharedPointer<AnimationParsHandle> KShaderAnimation::animationParameters() const { return m_animation.shared(); }

bool KShaderAnimation::initFromType(const ShaderNodeDescriptor &descriptor)
{
    if (!KShaderNode::initFromType(descriptor))
        return false;
    m_animation.initDefaults();
    return true;
}

void KShaderAnimation::declareParameters()
{
    addParameters(m_animation.declareParameters());
    declareEngineParameters();
}

void KShaderAnimation::pushParameters()
{
    KShaderNode::pushParameters();
    if (editHolder() && editHolder()->find("enabled"))
        setEngineBool("enabled", !m_animation.isDisabled());
}

// The base checkpoint holds the bound values; the ramp goes with them.
class KColorAnimation::ColorCheckpoint : public KShaderNodeCheckpoint {
public:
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
    m_gradient.clearStops();
    const ShaderParameterPtr target = graph() && descriptor.targetNode.isValid()
                                          ? graph()->parameterOf(descriptor.targetNode, descriptor.targetParameter)
                                          : ShaderParameterPtr();
    using P = ShaderParameter;
    const int32_t kind = target ? (target->type() & ~0x18000) : 0;
    if (!target || !target->isValid() || target->hasFlag(P::InputOnly) || (kind != 1 && kind != 2)) {
        m_gradient.addColorStop(0, Qt::white);
        m_gradient.addColorStop(1, Qt::black);
        return true;
    }
    // A stop cannot hold the engine's not-a-number sentinel: a colour
    // without a holder reads black.
    vyrColor c(0.f);
    if (target->value())
        c = target->value()->toColor(c);
    m_gradient.addColorStop(0, toQColor(c));
    m_gradient.addColorStop(1, toQColor(vyrColor(1.f - c.r, 1.f - c.g, 1.f - c.b)));
    return true;
}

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
    if (colors && at && left && right)
        gradientToParameters(m_gradient, *colors, *at, *left, *right);
}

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
