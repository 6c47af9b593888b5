/*
 * Ties a boolean engine switch to the unit of one size parameter, in the same way for three nodes.
 * Each declareParameters declares the switch with a holder that calls the node's setter, lets the
 * base class or engine declare the rest, and then looks up the size parameter and keeps it. From
 * then on a change of the switch, whether by parameter or by setter, reaches the kept parameter
 * through applySizeUnit.
 */
#include "kscene/materialgraph/core/nodes/special/kunitswitchnodes.h"

#include <QtCore/QCoreApplication>

#include "kscene/materialgraph/core/parameters/parameterdecls.h"

namespace vyrMaterialGraph {

namespace {

using P = ShaderParameter;

ShaderParameterDecl switchDecl(const char *name, const QString &label, vyr::Variant *holder, int32_t order)
{
    ShaderParameterDecl d(QLatin1String(name), label);
    d.setVariant(holder).setEngineBacked().setOrder(order);
    return d;
}

} // namespace

// The null check lets a node whose shader has no such size parameter, or which has not declared
// its parameters yet, change its switch without a unit to update.
void applySizeUnit(const ShaderParameterPtr &size, bool inPixels)
{
    if (size)
        size->setUnit(inPixels ? P::UnitPixel : P::UnitMeter);
}

KShaderNode *KCurvatureNode::create(KShaderGraph *graph, const KShaderType *type) { return new KCurvatureNode(graph, type); }

void KCurvatureNode::declareParameters()
{
    addParameter(switchDecl("adaptive_radius", QCoreApplication::translate("KCurvatureNode", "Radius In Pixels"),
                            new vyr::FunctorVariant<bool>([this] { return m_adaptiveRadius; },
                                                          [this](const bool &v) { setAdaptiveRadius(v); }),
                            -8)
                     .addFlags(P::Advanced));
    declareEngineParameters();
    // The lookup has to follow declareEngineParameters; earlier, "radius" would not be found and
    // the kept pointer would stay null.
    m_radiusParameter = parameter(QStringLiteral("radius"));
    if (m_radiusParameter)
        m_radiusParameter->setUnit(P::UnitPixel);
    // Written to the field directly, as the unit was already set to pixels above. The two must
    // agree, because the setter returns early on an equal value and would not correct the unit.
    m_adaptiveRadius = true;
}

// The unit is touched only on a real change, so setting the current value again keeps any unit the
// parameter has.
void KCurvatureNode::setAdaptiveRadius(bool on)
{
    if (on == m_adaptiveRadius)
        return;
    m_adaptiveRadius = on;
    applySizeUnit(m_radiusParameter, on);
}

KShaderNode *KToonNode::create(KShaderGraph *graph, const KShaderType *type) { return new KToonNode(graph, type); }

void KToonNode::declareParameters()
{
    addParameter(switchDecl("contour width is in pixels",
                            QCoreApplication::translate("KToonNode", "Contour Width In Pixels"),
                            new vyr::FunctorVariant<bool>([this] { return m_contourWidthInPixels; },
                                                          [this](const bool &v) { setContourWidthInPixels(v); }),
                            -6)
                     .addFlags(P::Advanced));
    KSurfaceNode::declareParameters();
    if (const ShaderParameterPtr angle = parameter(QStringLiteral("contour angle")))
        angle->setUnit(P::UnitDegree);
    // No unit is set here: the parameter keeps its declared one until the switch first changes.
    m_contourWidthParameter = parameter(QStringLiteral("contour width"));
}

void KToonNode::setContourWidthInPixels(bool on)
{
    if (on == m_contourWidthInPixels)
        return;
    m_contourWidthInPixels = on;
    applySizeUnit(m_contourWidthParameter, on);
}

KShaderNode *KWireframeNode::create(KShaderGraph *graph, const KShaderType *type) { return new KWireframeNode(graph, type); }

void KWireframeNode::declareParameters()
{
    ShaderParameterDecl d = switchDecl("width in pixels", QCoreApplication::translate("KToonNode", "Width In Pixels"),
                                       new vyr::FunctorVariant<bool>([this] { return m_widthInPixels; },
                                                                     [this](const bool &v) { setWidthInPixels(v); }),
                                       -1);
    d.setToolTip(QCoreApplication::translate(
        "KToonNode", "When enabled wireframe lines are defined using pixels; when disabled wireframe line thickness is "
                     "defined using scene units."));
    // The switch is declared ahead of the base class's parameters, and the width is looked up
    // after them, once it can exist.
    addParameter(d);
    KSurfaceNode::declareParameters();
    m_widthParameter = parameter(QStringLiteral("width"));
}

void KWireframeNode::setWidthInPixels(bool on)
{
    if (on == m_widthInPixels)
        return;
    m_widthInPixels = on;
    applySizeUnit(m_widthParameter, on);
}

} // namespace vyrMaterialGraph
