/*
 * Switches a metal between two engine shaders: a plain colour one and one driven by measured
 * optical data. Setters and file loading change only the node; pushParameters exchanges the shader
 * if the metal type calls for it and then writes the values. pullParameters works backwards and
 * derives the metal type from the shader's name. The spectral samples travel as a flat float
 * array, filled only for the custom preset.
 */
#include "kscene/materialgraph/core/nodes/materials/kmetalnode.h"

#include <algorithm>

#include <QtCore/QCoreApplication>
#include <QtCore/QFileInfo>

#include "kscene/materialgraph/core/graph/shadereditholder.h"
#include "kscene/materialgraph/core/manager/shadereditcompare.h"
#include "kscene/materialgraph/core/multilayer/files/complexiorfile.h"
#include "kscene/materialgraph/core/parameters/parameterdecls.h"
#include "rtapi/materials/vyrrt_edit_records.h"

namespace vyrMaterialGraph {

namespace {

const QString kColorShader = QStringLiteral("vyr_metal");
// Serves measured metals whether or not the coating is on; "coated" is just a value inside it.
const QString kCoatedShader = QStringLiteral("vyr_metal_coated");

QString tr(const char *text) { return QCoreApplication::translate("KMetalNode", text); }

} // namespace

// The ids run from 1 to 13 and are what the engine's "preset" receives. QT_TRANSLATE_NOOP only
// marks a name for translation, so it must still be translated in the "KMetalNode" context when
// shown.
const KMetalNode::Preset KMetalNode::kPresets[13] = {
    {1, QT_TRANSLATE_NOOP("KMetalNode", "Gold")},
    {2, QT_TRANSLATE_NOOP("KMetalNode", "Copper")},
    {3, QT_TRANSLATE_NOOP("KMetalNode", "Aluminum")},
    {4, QT_TRANSLATE_NOOP("KMetalNode", "Titanium")},
    {5, QT_TRANSLATE_NOOP("KMetalNode", "Silver")},
    {6, QT_TRANSLATE_NOOP("KMetalNode", "Nickel")},
    {7, QT_TRANSLATE_NOOP("KMetalNode", "Chromium")},
    {8, QT_TRANSLATE_NOOP("KMetalNode", "Zinc")},
    {9, QT_TRANSLATE_NOOP("KMetalNode", "Iron")},
    {10, QT_TRANSLATE_NOOP("KMetalNode", "Platinum")},
    {11, QT_TRANSLATE_NOOP("KMetalNode", "Brass (70/30)")},
    {12, QT_TRANSLATE_NOOP("KMetalNode", "Magnesium")},
    {13, QT_TRANSLATE_NOOP("KMetalNode", "Niobium")},
};

KMetalNode::KMetalNode(KShaderGraph *graph, const KShaderType *type) : KSurfaceNode(graph, type) {}

KMetalNode::~KMetalNode() = default;

KShaderNode *KMetalNode::create(KShaderGraph *graph, const KShaderType *type) { return new KMetalNode(graph, type); }

// Types other than 0 and 1 are ignored. Preset 0 is not in the table, so switching to measured
// data turns it into 1, while a preset chosen before is kept.
void KMetalNode::setMetalType(int type)
{
    if (type != 0 && type != 1)
        return;
    m_metalType = type;
    if (type == 1 && m_metalPreset == 0)
        m_metalPreset = 1;
}

void KMetalNode::declareParameters()
{
    using P = ShaderParameter;
    QList<ShaderParameterDecl> decls;
    auto add = [&decls](const char *id, const QString &label, vyr::Variant *holder) -> ShaderParameterDecl & {
        return appendParameter(decls, id, label, holder);
    };
    add("color", tr("Color"), field(&m_color))
        .setType(2)
        .setEngineBacked()
        .setVarying()
        .addFlags(P::Color | P::ShowSocket)
        .setToolTip(tr("Defines the color of specular reflections, or simple metal color."));
    add("roughness", tr("Roughness"), field(&m_roughness))
        .setEngineBacked()
        .setVarying()
        .setToolTip(tr("Controls the amount of microscopic imperfections in reflections. Roughness of 0 replicates a "
                       "perfectly smooth surface, and increasing roughness makes the material more satin or matte."));
    // Declared without a holder, as the node has no member for it; the value is the engine's.
    decls.append(ShaderParameterDecl(QStringLiteral("glossy_samples"), tr("Samples"))
                     .setType(6)
                     .setEngineBacked()
                     .setToolTip(QStringLiteral(
                         "Defines the number of times that a ray is emitted to determine a pixel\u2019s color. Lower "
                         "values create more noise and higher values are smoother. 4-8 for rough materials, 9-12 for "
                         "simple materials, 16-24 for textured materials.")));
    // From here to the preset, the entries are not marked as engine backed. Pull and push move
    // them by name, and only while the coated shader is in use, because the colour shader is not
    // expected to take them.
    add("coated", tr("Anodized"),
        new vyr::FunctorVariant<bool>([this] { return m_coated; }, [this](const bool &on) { setCoated(on); }))
        .setToolTip(tr("Enables anodized coating when using measured metal presets."));
    add("film_ior", tr("Film Refractive Index"), field(&m_filmIor))
        .setHelp("-limits,1,10--range,1,5-")
        .setToolTip(tr("Defines refractive index for anodized coating. Higher value shows more distortion."));
    add("film_extinction", tr("Film Extinction Coefficient"), field(&m_filmExtinction))
        .setHelp("-limits,0,10--range,0,5-")
        .setToolTip(tr("Controls the absorption of the anodized coating. Values larger than 0 will darken the "
                       "coating and reduce variation."));
    add("film_thickness", tr("Film Thickness"), field(&m_filmThickness))
        .setHelp("-limits,0,10000--range,0,1000-")
        .setUnit(4)
        .setToolTip(tr("Defines the coating thickness in nanometers. Can be used to define perceived hue."));
    add("metal_preset", tr("Metal Preset"), field(&m_metalPreset))
        .setToolTip(tr("Measured metal preset or custom profile. Custom profiles can be loaded via .ior, .nk, .csv."));
    // No engine entry is read or written for this one: the type is expressed by which shader the
    // node has.
    add("metal_type", tr("Metal Type"),
        new vyr::FunctorVariant<int32_t>([this] { return m_metalType; },
                                         [this](const int32_t &type) { setMetalType(type); }))
        .setToolTip(tr("Specify metal reflection using a color or accurate measured data"));
    addParameters(decls);
    declareSurfaceParameters();
}

void KMetalNode::pullParameters()
{
    if (editHolder() && editHolder()->definitionName() == kColorShader) {
        m_metalType = 0;
        m_usesCoatedShader = false;
    } else {
        m_metalType = 1;
        m_usesCoatedShader = true;
        m_metalPreset = engineInt("preset");
    }
    if (m_usesCoatedShader) {
        // Cleared first, so a shader without samples does not leave the node with those of an
        // earlier custom metal. The values are then copied, and the node does not depend on the
        // engine's block.
        m_spectralIor.clear();
        if (const vyrShader_edit_parm *e = editHolder() ? editHolder()->find("spectral_ior") : nullptr)
            if (const auto *values = static_cast<const float *>(e->block()))
                m_spectralIor.assign(values, values + e->block_count());
        for (const char *name : {"coated", "film_ior", "film_extinction", "film_thickness"})
            pullParameter(QLatin1String(name));
    }
    KSurfaceNode::pullParameters();
}

void KMetalNode::pushParameters()
{
    // After a switch from colour to measured data the flag is still false while isIorType() is
    // true, so the coated shader is created. The flag changes only on success; if creation fails,
    // the old shader stays, the writes below still match it, and the next push tries again.
    if (m_usesCoatedShader != isIorType()) {
        if (vyrShader_edit *edit = createShader(isIorType() ? kCoatedShader : kColorShader, false)) {
            setShaderEdit(edit);
            m_usesCoatedShader = isIorType();
        }
    }
    if (m_usesCoatedShader) {
        // A custom preset without samples would have nothing to show, so the node itself falls
        // back to preset 1, and node and engine agree.
        if (m_metalPreset == kCustomPreset && m_spectralIor.empty())
            m_metalPreset = 1;
        if (vyrShader_edit_parm *e = editHolder() ? editHolder()->find("spectral_ior") : nullptr) {
            const bool custom = m_metalPreset == kCustomPreset;
            // A table preset gets a count of 0, which empties the array and removes samples left
            // by a custom metal. For a custom one the copy waits for a successful resize, so the
            // block has room for all samples.
            const uint32_t count = custom ? uint32_t(m_spectralIor.size()) : 0;
            if (resizeArray(*e, count, sizeof(float)) && custom)
                std::copy(m_spectralIor.begin(), m_spectralIor.end(), static_cast<float *>(e->block()));
        }
        for (const char *name : {"coated", "film_ior", "film_extinction", "film_thickness"})
            pushParameter(QLatin1String(name));
        setEngineInt("preset", m_metalPreset);
    }
    KSurfaceNode::pushParameters();
}

// Reads a custom metal from a file. A missing or unreadable file returns false before anything is
// changed. On success the samples and the custom preset are set, but not the metal type, so they
// reach the engine only when a push finds the coated shader in use.
bool KMetalNode::loadIorFile(const QString &path)
{
    if (path.isEmpty() || !QFileInfo::exists(path))
        return false;
    const vyr::SpectralSamples rows = vyr::readComplexIor(path.toUtf8().toStdString());
    if (rows.empty())
        return false;
    m_spectralIor.clear();
    m_spectralIor.reserve(rows.size() * 3);
    // Each row becomes three floats in the order wavelength, n, k, so 40 rows give 120 values. A
    // pull reads the array back in the same flat form.
    for (const vyr::SpectralSample &row : rows) {
        m_spectralIor.push_back(float(row.wavelength));
        m_spectralIor.push_back(float(row.n));
        m_spectralIor.push_back(float(row.k));
    }
    m_metalPreset = kCustomPreset;
    // A name already given is kept. Otherwise the file name up to its last dot is used:
    // "gold.v2.nk" gives "gold.v2".
    if (name().isEmpty())
        setName(QFileInfo(path).completeBaseName());
    return true;
}

} // namespace vyrMaterialGraph
