/*
 * Ties a measured data file to the engine shader that can show it. Choosing a file loads it,
 * stores its path and real size and works out the kind, but leaves the engine shader alone. The
 * next push creates a shader if the kind changed, then writes the path and the values that kind
 * takes. A pull goes the other way: the shader's name gives the kind, and the file is loaded again
 * from the stored path. The kind describes the node's shader, the load status only the last load,
 * and the two can differ.
 */
#include "kscene/materialgraph/core/nodes/materials/kmeasuredmaterial.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFileInfo>

#include "kscene/materialgraph/core/graph/shadereditholder.h"
#include "kscene/materialgraph/core/parameters/parameterdecls.h"
#include "vyrcache/vyrcache.h"

namespace vyrMaterialGraph {

namespace {

QString label(const char *text) { return QCoreApplication::translate("ShaderEditor", text); }

// The bump height is the surface's own: the material root applies it.
const char *const kAxfValues[] = {"diffuse_tint",  "diffuse_gain",     "specular_tint",
                                  "specular_gain", "roughness_factor", "cc_bump_height"};
const char *const kCarPaintValues[] = {"show_flakes", "cc_bump_height"};

// Calls f with the name of each value that the kind's shader takes. A radiance BSDF and None have
// no such values, so f is not called for them.
template <size_t N, typename F> void forEachValueOf(int kind, const char *const (&svbrdf)[N], F f)
{
    if (kind == KMeasuredMaterial::Svbrdf)
        for (const char *name : svbrdf)
            f(QLatin1String(name));
    else if (kind == KMeasuredMaterial::CarPaint)
        for (const char *name : kCarPaintValues)
            f(QLatin1String(name));
}

} // namespace

KMeasuredMaterial::KMeasuredMaterial(KShaderGraph *graph, const KShaderType *type)
    : KSurfaceNode(graph, type), m_mapping(this, KMapping2D::OfferRepeat)
{
}

KMeasuredMaterial::~KMeasuredMaterial() = default;

KShaderNode *KMeasuredMaterial::create(KShaderGraph *graph, const KShaderType *type)
{
    return new KMeasuredMaterial(graph, type);
}

// Three names stand for a radiance BSDF, but shaderOfKind gives back only "bsdf_radiance". The
// pair is thus no round trip: "vyr_rad_bsdf" maps to RadianceBsdf and from there to
// "bsdf_radiance".
int KMeasuredMaterial::kindOfShader(const QString &name)
{
    if (name == QLatin1String("bsdf_radiance") || name == QLatin1String("vyr_rad_bsdf") ||
        name == QLatin1String("vyr_measured_bsdf"))
        return RadianceBsdf;
    if (name == QLatin1String("bsdf_axf_carpaint"))
        return CarPaint;
    if (name == QLatin1String("bsdf_axf_svbrdf"))
        return Svbrdf;
    return None;
}

QString KMeasuredMaterial::shaderOfKind(int kind)
{
    switch (kind) {
    case RadianceBsdf: return QStringLiteral("bsdf_radiance");
    case CarPaint: return QStringLiteral("bsdf_axf_carpaint");
    case Svbrdf: return QStringLiteral("bsdf_axf_svbrdf");
    default: return QString();
    }
}

bool KMeasuredMaterial::usesLengthUnits() const
{
    const int p = m_mapping.projection();
    return p == KMapping2D::Planar || p == KMapping2D::Box || p == KMapping2D::Cylinder;
}

// False as well while no measured data is held, which is the case after an ".xml" file was loaded.
bool KMeasuredMaterial::hasFlakes() const { return m_measuredData && m_measuredData->hasFlakes; }
bool KMeasuredMaterial::hasClearcoat() const { return m_measuredData && m_measuredData->hasClearcoat; }

bool KMeasuredMaterial::initFromType(const ShaderNodeDescriptor &)
{
    vyrShader_edit *edit = createShader(shaderOfKind(CarPaint), true);
    if (!edit)
        return false;
    // The kind is set only once the shader exists. The load status stays as it was, since no file
    // has been read.
    setShaderEdit(edit);
    m_kind = CarPaint;
    return true;
}

void KMeasuredMaterial::declareParameters()
{
    declareSurfaceParameters();
    QList<ShaderParameterDecl> decls;
    auto add = [&decls](const char *id, const QString &text, vyr::Variant *holder) -> ShaderParameterDecl & {
        return appendParameter(decls, id, text, holder);
    };
    // Setting this parameter loads the file. The result of setBsdfFile is dropped here, so after a
    // failed load the getter still returns the earlier path.
    add("bsdf", label("Filename"),
        new vyr::FunctorVariant<QString>([this] { return m_bsdfPath; }, [this](const QString &v) { setBsdfFile(v); }));
    add("diffuse_tint", label("Diffuse Tint"), field(&m_diffuseTint)).setVarying();
    add("diffuse_gain", label("Diffuse Brightness"), field(&m_diffuseGain)).setVarying();
    add("specular_tint", label("Specular Tint"), field(&m_specularTint)).setVarying();
    add("specular_gain", label("Specular Brightness"), field(&m_specularGain)).setVarying();
    add("roughness_factor", label("Roughness Factor"), field(&m_roughnessFactor)).setVarying();
    // The surface's own bump height serves when the type has one.
    if (!hasParameter(QStringLiteral("bump_height")))
        add("bump_height", label("Bump Height"), field(&m_bumpHeight)).setVarying();
    add("show_flakes", label("Show Flakes"), field(&m_showFlakes));
    add("cc_bump_height", label("Clear-coat Bump Height"), field(&m_clearcoatBumpHeight));
    m_mapping.declareParameters(decls);
    addParameters(decls);
}

// Changes only the load status and the measured data; path and kind are left to the caller. The
// suffix is compared in lower case, so "Paint.AXF" is accepted.
void KMeasuredMaterial::loadBsdf(const QString &path)
{
    // A failed load keeps the data of the file the node keeps.
    const QFileInfo info(path);
    const QString suffix = info.suffix().toLower();
    if (!info.exists() || info.isDir() || (suffix != QLatin1String("xml") && suffix != QLatin1String("axf"))) {
        m_lastLoadStatus = None;
        return;
    }
    if (suffix == QLatin1String("xml")) {
        m_lastLoadStatus = RadianceBsdf;
        // A radiance file has no measured data here, so that of an earlier ".axf" must go, or
        // hasFlakes and hasClearcoat would answer for the wrong file.
        m_measuredData.reset();
        return;
    }
    std::shared_ptr<const vyr::axfData> data =
        vyr::axfLoad(scene(), info.absoluteFilePath().toUtf8().constData());
    // An unknown representation is a failed load too.
    if (!data || (data->representation != 0 && data->representation != 1)) {
        m_lastLoadStatus = None;
        return;
    }
    m_measuredData = std::move(data);
    // Read through m_measuredData because data is empty after the move. Representation 0 gives
    // Svbrdf and 1 gives CarPaint.
    m_lastLoadStatus = m_measuredData->representation == 0 ? Svbrdf : CarPaint;
}

bool KMeasuredMaterial::setBsdfFile(const QString &path)
{
    loadBsdf(path);
    if (m_lastLoadStatus == None)
        return false;
    m_bsdfPath = QFileInfo(path).absoluteFilePath();
    if (m_lastLoadStatus != RadianceBsdf && m_measuredData) {
        // The file gives millimetres and the mapping takes metres: a sample 250 mm wide becomes
        // 0.25.
        m_mapping.setSize(float(m_measuredData->widthMm * 0.001), float(m_measuredData->heightMm * 0.001));
        m_mapping.setLockAspect(true);
    }
    // Changing one car paint file for another keeps the shader; only a different kind asks for a
    // new one, which pushParameters creates.
    if (m_lastLoadStatus != m_kind) {
        m_kind = m_lastLoadStatus;
        m_shaderStale = true;
    }
    return true;
}

void KMeasuredMaterial::pullParameters()
{
    // The kind comes from the shader and stays even if the file cannot be loaded; loadBsdf then
    // changes only the load status.
    m_kind = m_lastLoadStatus = editHolder() ? kindOfShader(editHolder()->definitionName()) : None;
    if (m_kind == None)
        return;
    m_bsdfPath = engineString("bsdf");
    loadBsdf(m_bsdfPath);
    forEachValueOf(m_kind, kAxfValues, [this](const QString &name) { pullParameter(name); });
    if (m_kind != RadianceBsdf)
        m_mapping.readFromShader(editHolder());
    KSurfaceNode::pullParameters();
    // The kind was just read from the shader in place, so the next push has no reason to replace
    // it.
    m_shaderStale = false;
}

void KMeasuredMaterial::pushParameters()
{
    if (m_kind == None)
        return;
    if (m_shaderStale) {
        // The shader is exchanged before anything is written, since values pushed earlier would go
        // to the one being replaced. The mapping is marked dirty because the new shader has not
        // received it yet; a radiance BSDF takes none.
        if (vyrShader_edit *edit = createShader(shaderOfKind(m_kind), false)) {
            setShaderEdit(edit);
            m_mapping.setDirty(m_kind != RadianceBsdf);
        }
        m_shaderStale = false;
    }
    setEngineString("bsdf", m_bsdfPath);
    forEachValueOf(m_kind, kAxfValues, [this](const QString &name) { pushParameter(name); });
    KSurfaceNode::pushParameters();
}

} // namespace vyrMaterialGraph
