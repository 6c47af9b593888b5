/*
 * Creates the geometry nodes and declares the displacement's parameters over its member fields.
 * The unit of the triangle size depends on the pixel switch, so the node keeps a pointer to that
 * parameter. declareParameters sets the pointer after adding the declarations, and
 * setResolutionInPixels uses it whenever the switch is written.
 */
#include "kscene/materialgraph/core/nodes/geometry/kgeometrynodes.h"

#include <QtCore/QCoreApplication>

#include "kscene/materialgraph/core/parameters/parameterdecls.h"

namespace vyrMaterialGraph {

namespace {

QString tr(const char *text) { return QCoreApplication::translate("KDisplaceNode", text); }

} // namespace

KShaderNode *KGeometryNode::create(KShaderGraph *graph, const KShaderType *type) { return new KGeometryNode(graph, type); }

KShaderNode *KDisplaceNode::create(KShaderGraph *graph, const KShaderType *type) { return new KDisplaceNode(graph, type); }

void KDisplaceNode::declareParameters()
{
    using P = ShaderParameter;
    QList<ShaderParameterDecl> decls;
    // Built without appendParameter and without a field, since this value is input only and no
    // member of the node stores it.
    decls.append(ShaderParameterDecl(QStringLiteral("displace"), tr("Displace"))
                     .setType(0x10002)
                     .setEngineBacked()
                     .setVarying()
                     .addFlags(P::InputOnly | P::ShowSocket)
                     .setToolTip(tr("Displacement texture")));
    appendParameter(decls, "displacement height", tr("Displacement Height"), field(&m_displacementHeight))
        .setEngineBacked()
        .setAnimatable()
        .setUnit(P::UnitMeter)
        .setToolTip(tr("Displaced height away from surface along normal"));
    appendParameter(decls, "offset", tr("Offset"), field(&m_offset))
        .setEngineBacked()
        .setAnimatable()
        .setHelp("-limits,-1,1-")
        .setToolTip(tr("Value for zero displacement height"));
    const QString resolutionTip =
        tr("Size of smallest triangle. Small values adds more triangles and smoother displaced mesh.");
    appendParameter(decls, "resolution", tr("Triangle Size"), field(&m_resolution))
        .setEngineBacked()
        .setHelp("-limits,0,inf-")
        .setToolTip(resolutionTip);
    // Bound through the setter instead of the field, so that a write to this parameter also
    // changes the unit of "resolution". Binding the field directly would leave the old unit in
    // place.
    appendParameter(decls, "resolution in pixels", tr("Triangle Size in Pixels"),
                    new vyr::FunctorVariant<bool>([this] { return m_resolutionInPixels; },
                                                  [this](const bool &v) { setResolutionInPixels(v); }))
        .setEngineBacked()
        .setToolTip(resolutionTip);
    // Counted in millions, so the lower limit of 0.000001 is one triangle.
    appendParameter(decls, "max triangles (millions)", tr("Max Triangles"), field(&m_maxTriangles))
        .setEngineBacked()
        .setHelp("-limits,0.000001,inf-")
        .setToolTip(tr("Limit the number of triangles (in millions). This is a hint only and may produce more "
                       "triangles."));
    addParameters(decls);
    // The parameter can be looked up only after addParameters has run.
    m_resolutionParameter = parameter(QStringLiteral("resolution"));
}

void KDisplaceNode::setResolutionInPixels(bool on)
{
    m_resolutionInPixels = on;
    // Null until declareParameters has finished; the flag is still stored. Only the unit changes
    // here, and m_resolution is not converted: 0.001 remains 0.001 when the switch goes on.
    if (m_resolutionParameter)
        m_resolutionParameter->setUnit(on ? ShaderParameter::UnitPixel : ShaderParameter::UnitMeter);
}

} // namespace vyrMaterialGraph
