/*
 * Drives a colour ramp texture whose stops live in a gradient object, outside the bound
 * parameters. Pushing and pulling therefore let the base class do its part, carry the listed
 * parameters by name, convert the shift and finally move the stops through four engine records.
 * The shift is stored in a scale that depends on the gradient type, so type changes go through
 * setGradientType, which rescales it. Checkpoints and syncFrom copy the ramp explicitly for the
 * same reason: the parameters do not cover it.
 */
#include "kscene/materialgraph/core/nodes/textures/kgradientnode.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDebug>

#include "kscene/materialgraph/core/graph/kshadergraph.h"
#include "kscene/materialgraph/core/graph/kshadernodecheckpoint.h"
#include "kscene/materialgraph/core/graph/shadereditholder.h"
#include "kscene/materialgraph/core/graph/shadernodedescriptor.h"
#include "kscene/materialgraph/core/imaterialmodel.h"
#include "kscene/materialgraph/core/manager/shadereditcompare.h"
#include "kscene/materialgraph/core/parameters/parameterdecls.h"

namespace vyrMaterialGraph {

namespace {

QString tr(const char *text) { return QCoreApplication::translate("KGradientNode", text); }

// QColor expects components from 0 to 1, so a brighter colour is cut off: 3.0 becomes 1.0.
QColor toQColor(const vyrColor &c) { return QColor::fromRgbF(qBound(0.f, c.r, 1.f), qBound(0.f, c.g, 1.f), qBound(0.f, c.b, 1.f)); }

// The engine records the ramp's stops are written to and read from; all four
// or none is of use.
struct StopRecords {
    vyrShader_edit_parm *colors, *at, *left, *right;
    explicit operator bool() const { return colors && at && left && right; }
};

// A missing holder gives four nulls, which test false just like a missing record, so callers need
// a single check.
StopRecords stopRecords(ShaderEditHolder *h)
{
    if (!h)
        return {nullptr, nullptr, nullptr, nullptr};
    return {h->find("stop_colors"), h->find("stop_location"), h->find("stop_slope_left"), h->find("stop_slope_right")};
}

} // namespace

// The base checkpoint holds the bound values and the transform; the ramp
// goes with them.
class KGradientNode::GradientCheckpoint : public KShaderNodeCheckpoint {
public:
    // Takes copies of the ramp and blend, so later edits of the node do not reach the checkpoint.
    explicit GradientCheckpoint(const KGradientNode *node)
        : KShaderNodeCheckpoint(node), m_gradient(node->m_gradient), m_blend(node->m_blend)
    {
    }
    void restore() override
    {
        KShaderNodeCheckpoint::restore();
        // When the node is gone or of another class, the cast gives null and only the base class's
        // part is restored.
        if (auto *n = dynamic_cast<KGradientNode *>(node())) {
            n->m_gradient = m_gradient;
            n->m_blend = m_blend;
        }
    }

private:
    KGradient m_gradient;
    bool m_blend;
};

// Starts the ramp from the colour it is about to replace and ends it at the complement: (0.2, 0.5,
// 1) runs to (0.8, 0.5, 0). Without a valid target of value kind 1 or 2, or when the target takes
// input only, it runs from white to black. Earlier stops are dropped in each case.
void startGradientFor(KGradient &gradient, KShaderGraph *graph, const ShaderNodeDescriptor &descriptor)
{
    gradient.clearStops();
    const ShaderParameterPtr target =
        graph && descriptor.targetNode.isValid() ? graph->parameterOf(descriptor.targetNode, descriptor.targetParameter)
                                                 : ShaderParameterPtr();
    using P = ShaderParameter;
    const int32_t kind = target ? P::valueKind(target->type()) : 0;
    if (!target || !target->isValid() || target->hasFlag(P::InputOnly) || (kind != 1 && kind != 2)) {
        gradient.addColorStop(0, Qt::white);
        gradient.addColorStop(1, Qt::black);
        return;
    }
    // A colour without a holder reads black: a stop cannot hold the
    // engine's not-a-number sentinel.
    vyrColor c(0.f);
    if (target->value())
        c = target->value()->toColor(c);
    gradient.addColorStop(0, toQColor(c));
    gradient.addColorStop(1, toQColor(vyrColor(1.f - c.r, 1.f - c.g, 1.f - c.b)));
}

KGradientNode::KGradientNode(KShaderGraph *graph, const KShaderType *type)
    : KTexture3DNode(graph, type, KMapping3D::OfferCenterOn | KMapping3D::ShowTransform)
{
}

KShaderNode *KGradientNode::create(KShaderGraph *graph, const KShaderType *type)
{
    return new KGradientNode(graph, type);
}

// Ratio of the node's shift to the engine's. For Angular and Camera an engine shift of 0.25 is 45
// here; for other types the two are equal.
float KGradientNode::shiftFactor(int type) { return type == Angular || type == Camera ? 180.f : 1.f; }

bool KGradientNode::usesLengthUnits() const
{
    const int t = m_gradientType;
    return KTexture3DNode::usesLengthUnits() && (t == Planar || t == Spherical || t == Cylindrical || t == Diamond);
}

KShaderNode::Checkpoint *KGradientNode::makeCheckpoint() const { return new GradientCheckpoint(this); }

// A failed base call returns before the scale, shift and ramp get their starting values.
bool KGradientNode::initFromType(const ShaderNodeDescriptor &descriptor)
{
    if (!KTexture3DNode::initFromType(descriptor))
        return false;
    m_gradientScale = m_mapping.objectExtent();
    m_shift = -0.5f;
    startGradientFor(m_gradient, graph(), descriptor);
    return true;
}

void KGradientNode::declareParameters()
{
    using P = ShaderParameter;
    QList<ShaderParameterDecl> decls;
    m_mapping.declareParameters(decls);
    auto add = [&decls](const char *id, const QString &label, vyr::Variant *holder) -> ShaderParameterDecl & {
        return appendParameter(decls, id, label, holder);
    };
    // This and the next four, like "gradient_type", are not marked engine-backed; pushParameters
    // and pullParameters name them one by one. A parameter added in this way must be added there
    // too.
    add("scale", tr("Scale"), field(&m_gradientScale)).setUnit(P::UnitMeter);
    add("angle", tr("Angle"), field(&m_angle));
    add("shift", tr("Shift"), field(&m_shift));
    add("invert", tr("Invert"), field(&m_invert));
    add("repeat", tr("Repeat"), field(&m_repeat));
    // The engine also knows a step blend (2); the node's switch is 0 or 1.
    add("blend", tr("Blend"),
        new vyr::FunctorVariant<int32_t>([this] { return m_blend ? 1 : 0; }, [this](const int32_t &v) { m_blend = v != 0; }))
        .setEngineName("blend")
        .setEngineBacked();
    add("gradient_type", tr("Gradient Type"),
        new vyr::FunctorVariant<int32_t>([this] { return m_gradientType; },
                                         [this](const int32_t &v) { changeGradientType(v); }));
    decls.append(ShaderParameterDecl(QStringLiteral("map"), tr("Map"))
                     .setType(0x10003)
                     .setOrder(-1000)
                     .setEngineBacked()
                     .setVarying()
                     .addFlags(P::InputOnly | P::ShowSocket));
    addParameters(decls);
    declareEngineParameters();
    // Assigned to the fields directly, so resetting the type neither rescales the shift nor
    // changes the mapping's axis nor sends a notice.
    m_gradientScale = 1.f;
    m_angle = 0.f;
    m_shift = 0.f;
    m_invert = m_repeat = false;
    m_gradientType = Planar;
}

void KGradientNode::setGradientType(int type)
{
    if (type == m_gradientType)
        return;
    // Has to be read before the type changes. Going from Planar to Angular turns a shift of 0.25
    // into 45, and going back restores 0.25, so the engine's value stays the same.
    const float before = shiftFactor(m_gradientType);
    m_gradientType = type;
    m_mapping.setAxis(type == Cylindrical || type == Angular || type == Diamond ? 1 : -1);
    m_shift *= shiftFactor(type) / before;
    notifyChanged();
}

// Setter behind the "gradient_type" parameter. A value outside Planar to ViewDirection is logged
// and the current type kept, while setGradientType itself does not check.
void KGradientNode::changeGradientType(int type)
{
    if (type < Planar || type > ViewDirection) {
        qWarning() << "Unknown gradient type" << type;
        return;
    }
    setGradientType(type);
}

void KGradientNode::pushParameters()
{
    // Comes first so that the shift and the type pushed below already belong to Map.
    if (isParameterConnected(QStringLiteral("map")))
        setGradientType(Map);
    KTexture3DNode::pushParameters();
    // Written apart from the loop because the engine needs the unscaled value; the loop would send
    // m_shift as stored.
    setEngineFloat("shift", m_shift / shiftFactor(m_gradientType));
    for (const char *name : {"scale", "angle", "invert", "repeat", "gradient_type"})
        pushParameter(QLatin1String(name));
    if (const StopRecords r = stopRecords(editHolder()))
        gradientToParameters(m_gradient, *r.colors, *r.at, *r.left, *r.right);
}

void KGradientNode::pullParameters()
{
    KTexture3DNode::pullParameters();
    // The type precedes "shift" because changing it rescales m_shift; the engine's raw value must
    // replace that result before the factor is applied below.
    for (const char *name : {"scale", "angle", "invert", "repeat", "gradient_type", "shift"})
        pullParameter(QLatin1String(name));
    m_shift *= shiftFactor(m_gradientType);
    // If one of the four records is missing, the node keeps the ramp it has.
    if (const StopRecords r = stopRecords(editHolder()))
        gradientFromParameters(m_gradient, *r.colors, *r.at, *r.left, *r.right);
}

bool KGradientNode::syncFrom(KShaderNode *other)
{
    auto *o = dynamic_cast<KGradientNode *>(other);
    if (!o)
        return false;
    // Fields are copied without the setters: the other node's shift is already scaled for its
    // type, and setGradientType would rescale it. It also leaves a single notice at the end, sent
    // only when the node has a graph.
    m_gradient = o->m_gradient;
    m_blend = o->m_blend;
    m_gradientScale = o->m_gradientScale;
    m_angle = o->m_angle;
    m_shift = o->m_shift;
    m_invert = o->m_invert;
    m_repeat = o->m_repeat;
    m_gradientType = o->m_gradientType;
    m_mapping.setTransform(o->m_mapping.transform());
    if (KShaderGraph *g = graph())
        emit g->nodeChanged(id());
    return true;
}

} // namespace vyrMaterialGraph
