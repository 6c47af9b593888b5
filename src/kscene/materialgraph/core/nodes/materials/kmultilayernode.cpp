/*
 * Keeps a layer specification as readable text and carries it to and from the engine's string
 * values. Pulling reads the readable "specification" and the enciphered "data"; a non-empty "data"
 * is what marks the node as locked. Locking fills "data" and then empties the text, while clearing
 * empties both and so makes the node editable again. When the node takes over from another one, it
 * either writes a new JSON text from a dielectric's values or uses the base class's copy for a
 * node of its own type.
 */
#include "kscene/materialgraph/core/nodes/materials/kmultilayernode.h"

#include <string>

#include <QtCore/QCoreApplication>

#include <nlohmann/json.hpp>

#include "kscene/materialgraph/core/multilayer/cipher/specificationcipher.h"
#include "kscene/materialgraph/core/multilayer/cipher/specificationkey.h"
#include "kscene/materialgraph/core/parameters/parameterdecls.h"
#include "kscene/materialgraph/core/types/kshadertype.h"
#include "vyrrender/core/vyrrender.h"

namespace vyrMaterialGraph {

namespace {

QString tr(const char *text) { return QCoreApplication::translate("KMultiLayerNode", text); }

// Names are matched exactly. To carry its colour over, a type added here needs "color" and
// "transparency", since only "vyr_glass" is read under other parameter names.
const char *const kConvertible[] = {"vyr_window_glass", "vyr_glass", "vyr_glass_simple", "vyr_gem", "vyr_liquid"};

// On false the target keeps its value, so callers preload it with the default they want. A
// parameter that is absent, invalid, without a holder or of a value kind other than 3 counts as
// not found.
bool floatOf(KShaderNode *node, const char *name, float *out)
{
    const ShaderParameterPtr p = node->parameter(QLatin1String(name));
    if (!p || !p->isValid() || !p->value() || ShaderParameter::valueKind(p->type()) != 3)
        return false;
    *out = p->value()->toFloat();
    return true;
}

} // namespace

KMultiLayerNode::KMultiLayerNode(KShaderGraph *graph, const KShaderType *type) : KSurfaceNode(graph, type) {}

KMultiLayerNode::~KMultiLayerNode() = default;

KShaderNode *KMultiLayerNode::create(KShaderGraph *graph, const KShaderType *type)
{
    return new KMultiLayerNode(graph, type);
}

bool KMultiLayerNode::isConvertible(const QString &typeName)
{
    for (const char *name : kConvertible)
        if (typeName == QLatin1String(name))
            return true;
    return false;
}

// Also the setter behind the "specification" parameter, so an edit made through the parameter list
// is dropped while locked too.
void KMultiLayerNode::setSpecificationText(const QString &text)
{
    if (!m_locked)
        m_specification = text;
}

void KMultiLayerNode::declareParameters()
{
    using P = ShaderParameter;
    declareSurfaceParameters();
    QList<ShaderParameterDecl> decls;
    // Unlike the parameters below, this one is not marked engine-backed: pushParameters and
    // pullParameters carry the text by hand.
    appendParameter(decls, "specification", tr("Specification"),
                    new vyr::FunctorVariant<QString>([this] { return m_specification; },
                                                     [this](const QString &text) { setSpecificationText(text); }))
        .addFlags(P::Text)
        .setToolTip(tr("Defines thin-film surface layers and substrate."));
    appendParameter(decls, "color", tr("Color"), field(&m_color))
        .setType(1)
        .setEngineBacked()
        .setToolTip(tr("Transmittance at the transparency distance."));
    appendParameter(decls, "color_density", tr("Transparency Distance"), field(&m_colorDensity))
        .setEngineBacked()
        .setUnit(P::UnitMeter)
        .setToolTip(tr("Defines the distance at which the transmitted color is achieved."));
    appendParameter(decls, "ior_out", tr("Refractive Index Outside"), field(&m_iorOut)).setEngineBacked();
    appendParameter(decls, "dispersion", tr("Simulate Substrate Dispersion"), field(&m_dispersion))
        .setEngineBacked()
        .setToolTip(tr("Enable to simulate caustics in dispersive substrates."));
    addParameters(decls);
}

void KMultiLayerNode::pullParameters()
{
    KSurfaceNode::pullParameters();
    // The lock has no engine value of its own; deriving it here keeps it in step with the "data"
    // that was pulled.
    m_locked = !engineStringValue("data").isEmpty();
    m_specification = engineStringValue("specification");
}

void KMultiLayerNode::pushParameters()
{
    KSurfaceNode::pushParameters();
    setEngineString("specification", m_specification);
}

bool KMultiLayerNode::lockSpecification()
{
    if (m_locked)
        return false;
    std::string hex;
    // The check that the copy deciphers to the text comes before anything
    // readable is given up.
    if (vyr::encryptSpecification(m_specification.toStdString(), vyr::specificationKey(), hex) != 0) {
        vyr_critical("Failed to encrypt specification.\n");
        return false;
    }
    // Only "data" is written here. The engine's "specification" follows with the next
    // pushParameters, which writes the emptied text.
    setEngineString("data", QString::fromStdString(hex));
    m_specification.clear();
    m_locked = true;
    return true;
}

void KMultiLayerNode::clearSpecification()
{
    m_specification.clear();
    setEngineString("data", QString());
    m_locked = false;
}

// Text already present or a lock wins over the other node's values. A node that is neither a
// listed dielectric nor of this type leaves everything as it is.
void KMultiLayerNode::copyValuesFrom(KShaderNode *other)
{
    if (!other || m_locked || !m_specification.isEmpty())
        return;
    const QString otherType = other->type() ? other->type()->name() : QString();
    if (isConvertible(otherType))
        convertDielectric(other);
    else if (other->type() == type())
        KSurfaceNode::copyValuesFrom(other);
}

// A source labelled "Gem" with index 1.5 and Abbe number 55 gives
// {"Gem":{"abbe":55.0,"n":1.5},"layers":[{"material":"Gem"}]}. The label is both the material's
// key and the layer's reference to it, so the two must stay equal.
void KMultiLayerNode::convertDielectric(KShaderNode *other)
{
    // These stand when the source lacks the parameter; an Abbe number of 0 leaves dispersion off.
    float ior = 1.5f, abbe = 0.f;
    floatOf(other, "ior", &ior);
    floatOf(other, "abbe_number", &abbe);
    m_dispersion = abbe > 0.f;
    const std::string label = other->type()->label().toStdString();
    try {
        nlohmann::json doc = nlohmann::json::object();
        doc[label] = {{"abbe", double(abbe)}, {"n", double(ior)}};
        doc["layers"] = nlohmann::json::array({{{"material", label}}});
        m_specification = QString::fromStdString(doc.dump());
    } catch (const nlohmann::json::exception &) {
        // Dumping throws on a label that is not valid UTF-8. The text is then empty, but the
        // colour and outside index are still taken over below.
        m_specification.clear();
    }
    const bool glass = other->type()->name() == QLatin1String("vyr_glass");
    const ShaderParameterPtr color = other->parameter(glass ? QStringLiteral("transmission") : QStringLiteral("color"));
    float distance = 0.f;
    const int32_t colorKind = color && color->isValid() && color->value() ? ShaderParameter::valueKind(color->type()) : 0;
    // Colour and distance are taken as a pair or not at all, because the colour is defined as the
    // transmittance at that distance.
    if ((colorKind == 1 || colorKind == 2) && floatOf(other, glass ? "thickness" : "transparency", &distance)) {
        m_color = color->value()->toColor(m_color);
        m_colorDensity = distance;
    }
    float outside = 0.f;
    if (floatOf(other, "ior_out", &outside))
        m_iorOut = outside;
}

} // namespace vyrMaterialGraph
