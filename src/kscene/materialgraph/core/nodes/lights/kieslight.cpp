/*
 * Binds the light's profile, colour, strength, radius and axis to engine parameters. initFromType
 * fills in the profile name for a new node, and declareParameters exposes the member fields, so
 * edits to a parameter land in the fields.
 */
#include "kscene/materialgraph/core/nodes/lights/kieslight.h"

#include <QtCore/QCoreApplication>

#include "kscene/materialgraph/core/parameters/parameterdecls.h"

namespace vyrMaterialGraph {

namespace {

// Texts are looked up under the "KIESLight" context; another context name would lose the existing
// translations.
QString tr(const char *text) { return QCoreApplication::translate("KIESLight", text); }

} // namespace

KShaderNode *KIESLight::create(KShaderGraph *graph, const KShaderType *type) { return new KIESLight(graph, type); }

QString KIESLight::defaultProfile() { return QStringLiteral("solvane_spot_45.ies"); }

bool KIESLight::initFromType(const ShaderNodeDescriptor &descriptor)
{
    if (!KShaderNode::initFromType(descriptor))
        return false;
    // Set after the base call, so the default replaces whatever that call left in m_profileFile.
    // When the base refuses the descriptor, the field is not touched.
    m_profileFile = defaultProfile();
    return true;
}

void KIESLight::declareParameters()
{
    using P = ShaderParameter;
    QList<ShaderParameterDecl> decls;
    // The file name is engine backed but, unlike colour, multiplier and radius, not animatable.
    appendParameter(decls, "file", tr("Filename"), field(&m_profileFile))
        .setEngineBacked()
        .addFlags(P::FilePath)
        .setToolTip(tr("Specifies IES profile used."));
    appendParameter(decls, "color", tr("Color"), field(&m_color))
        .setEngineBacked()
        .setAnimatable()
        .setToolTip(tr("The color of light output."));
    appendParameter(decls, "multiplier", tr("Multiplier"), field(&m_multiplier))
        .setEngineBacked()
        .setAnimatable()
        .setToolTip(tr("The light output is derived from the IES profile and can be decreased or increased with the "
                       "Multiplier."));
    appendParameter(decls, "radius", tr("Radius"), field(&m_radius))
        .setEngineBacked()
        .setAnimatable()
        .setUnit(P::UnitMeter)
        .setHelp("-range,0,0.2-")
        .setToolTip(tr("Simulates size of light source using scene units. Can create noise in final results."));
    appendParameter(decls, "light axis", tr("Light Axis"), field(&m_lightAxis))
        .setEngineBacked()
        .setToolTip(tr("Local axis for light direction"));
    addParameters(decls);
}

} // namespace vyrMaterialGraph
