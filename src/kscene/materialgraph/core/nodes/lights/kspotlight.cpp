/*
 * Exposes the spotlight's fields as parameters and converts the one value that the engine stores
 * differently. Every parameter except falloff is engine backed, and the base class's push and pull
 * are called for them. Falloff is converted by this class's own pushParameters and pullParameters,
 * which run after the base versions and clamp to 0 to 1 in both directions.
 */
#include "kscene/materialgraph/core/nodes/lights/kspotlight.h"

#include <algorithm>
#include <cmath>

#include <QtCore/QCoreApplication>

#include "kscene/materialgraph/core/parameters/parameterdecls.h"

namespace vyrMaterialGraph {

namespace {

QString tr(const char *text) { return QCoreApplication::translate("KSpotLightNode", text); }

// Not a number counts as 0.
float unitClamp(float v) { return std::isfinite(v) ? std::clamp(v, 0.f, 1.f) : 0.f; }

} // namespace

KShaderNode *KSpotLight::create(KShaderGraph *graph, const KShaderType *type) { return new KSpotLight(graph, type); }

bool KSpotLight::initFromType(const ShaderNodeDescriptor &descriptor)
{
    if (!KShaderNode::initFromType(descriptor))
        return false;
    // Assigned after the base call, so a new node gets this width whatever that call left in the
    // field.
    m_colorStencilWidth = 0.1f;
    return true;
}

void KSpotLight::declareParameters()
{
    using P = ShaderParameter;
    QList<ShaderParameterDecl> decls;
    appendParameter(decls, "power", tr("Power"), field(&m_power))
        .setEngineBacked()
        .setToolTip(tr("Defines light output (luminous flux). Lumen recommended for a more accurate result."));
    // The only parameter here that is marked varying and shows a socket, so the colour can be fed
    // by a texture.
    appendParameter(decls, "color", tr("Color"), field(&m_color))
        .setEngineBacked()
        .setVarying()
        .addFlags(P::ShowSocket)
        .setHelp("-kelvin-")
        .setToolTip(tr("The color of light output"));
    appendParameter(decls, "lumen", tr("Lumen"), field(&m_lumen)).setEngineBacked();
    appendParameter(decls, "angle", tr("Beam Angle"), field(&m_angle))
        .setEngineBacked()
        .setAnimatable()
        .setHelp("-limits,0,180-")
        .setUnit(P::UnitDegree)
        .setToolTip(QStringLiteral("Angular size of cast light."));
    appendParameter(decls, "radius", tr("Radius"), field(&m_radius))
        .setEngineBacked()
        .setAnimatable()
        .setUnit(P::UnitMeter)
        .setToolTip(tr("Simulates size of light source using scene units. Higher values soften cast light. Can "
                       "create noise in final results."));
    // Deliberately without setEngineBacked: the engine has no value of this meaning, only its
    // complement. Adding the flag would bypass the conversion in pushParameters and
    // pullParameters.
    appendParameter(decls, "falloff", tr("Falloff"), field(&m_falloff))
        .setHelp("-limits,0,1-")
        .setToolTip(tr("Controls concentration of light. Higher values reduce concentration of light as the "
                       "distance from the center increases."));
    // The value is a diameter, while "radius" above is a radius; both are in metres.
    appendParameter(decls, "color_stencil_width", tr("Color Stencil Diameter"), field(&m_colorStencilWidth))
        .setEngineBacked()
        .setAnimatable()
        .setUnit(P::UnitMeter)
        .setToolTip(tr("Specifies the diameter of a virtual stencil disc, which always fits the Spotlight's beam "
                       "exactly. The stencil is analogous to real-life gobos or projection templates of spotlight "
                       "lamps. It serves as a reference for texturing the Color of a Spotlight."));
    appendParameter(decls, "focus_power_in_cone", tr("Constant Light Output"), field(&m_focusPowerInCone))
        .setEngineBacked()
        .setToolTip(tr("Ensures total light output is constant, regardless of Beam Angle. Total output matches "
                       "entered Power value. Useful as flexible replacement for IES Lights."));
    addParameters(decls);
}

void KSpotLight::pullParameters()
{
    KShaderNode::pullParameters();
    // A full_fraction of 0.25 gives a falloff of 0.75. An engine value of 1.2 gives -0.2, which is
    // clamped to 0, so the next push writes 1 and not 1.2.
    m_falloff = unitClamp(1.f - engineFloat("full_fraction"));
}

void KSpotLight::pushParameters()
{
    KShaderNode::pushParameters();
    // The default falloff of 0.33 is written as 0.67. A falloff that is not finite is written as
    // 0, because unitClamp sees the result of the subtraction.
    setEngineFloat("full_fraction", unitClamp(1.f - m_falloff));
}

} // namespace vyrMaterialGraph
