/*
 * Drives four texture shaders that give colour, colour with alpha, bump and normal map output. On
 * each push chooseShaderVariant reads the outgoing edges and swaps the shader if another variant
 * is wanted; m_isBump, m_isRgba and m_bumpIsNormalMap record the variant and decide which values
 * are written or read. pullParameters recovers these flags from the shader's definition name. The
 * node keeps two image paths, and the mapping's projection decides which of them is current.
 */
#include "kscene/materialgraph/core/nodes/textures/ktexturemaplegacy.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDebug>
#include <QtCore/QFileInfo>

#include "kscene/materialgraph/core/graph/kshaderedge.h"
#include "kscene/materialgraph/core/graph/kshadergraph.h"
#include "kscene/materialgraph/core/graph/shadereditholder.h"
#include "kscene/materialgraph/core/imaterialmodel.h"
#include "kscene/materialgraph/core/manager/kmaterialmanager.h"
#include "kscene/materialgraph/core/parameters/parameterdecls.h"
#include "kscene/materialgraph/core/types/pagefactories.h"
#include "rtapi/api/vyrrt_api.h"
#include "vyrcore/kimageinfo.h"

namespace vyrMaterialGraph {

namespace {

const QString kRgb = QStringLiteral("texture_rgb");
const QString kRgba = QStringLiteral("texture_rgba");
const QString kBump = QStringLiteral("texture_bumpmap_normal");
const QString kNormalMap = QStringLiteral("texture_normalmap_normal");

QString tr(const char *text) { return QCoreApplication::translate("KTextureMapLegacy", text); }

KMaterialManager *managerOf(const KShaderNode *node)
{
    return qobject_cast<KMaterialManager *>(node->materialManager());
}

// Covers the enumerators from MatCap to MatCapTexture inclusive, so the result depends on their
// order in the enum.
bool isUvProjection(int p) { return p >= KMapping2DLegacy::MatCap && p <= KMapping2DLegacy::MatCapTexture; }

} // namespace

KTextureMapLegacy::KTextureMapLegacy(KShaderGraph *graph, const KShaderType *type)
    : KShaderNode(graph, type), m_mapping(this, true)
{
    m_mapping.setOffersDpi(true);
    m_mapping.setProjectionLocked(true);
}

KShaderNode *KTextureMapLegacy::create(KShaderGraph *graph, const KShaderType *type)
{
    return new KTextureMapLegacy(graph, type);
}

KShaderProperties *KTextureMapLegacy::createPropertiesPage(const KPropertiesContext &context)
{
    return pagefactories::makePage(this, context);
}

QString KTextureMapLegacy::textureFile() const
{
    // The projection selects the slot, so switching to or from MatCapTexture changes the current
    // file without losing the other.
    return m_mapping.projection() == KMapping2DLegacy::MatCapTexture ? m_textureFile2 : m_textureFile;
}

QString KTextureMapLegacy::caption() const
{
    const QString name = QFileInfo(textureFile()).fileName();
    return m_isBump ? QStringLiteral("%1 (%2)").arg(name, tr("Bump")) : name;
}

bool KTextureMapLegacy::setTextureFile(const QString &file, bool fit)
{
    if (file.isEmpty())
        return false;
    // The path goes into the current slot before the file is looked for. A missing file is
    // therefore remembered and announced through notifyChanged, although the call returns false.
    if (m_mapping.projection() == KMapping2DLegacy::MatCapTexture)
        m_textureFile2 = file;
    else
        m_textureFile = file;
    if (!file.startsWith(QLatin1Char(':')) && !QFileInfo::exists(file)) {
        qWarning().noquote() << "Could not find texture map" << file;
        notifyChanged();
        return false;
    }
    loadImageInfo(false);
    if (fit)
        m_mapping.fitAspect();
    // Only ever sets the flag; a later file without the word in its name leaves it on.
    if (QFileInfo(file).fileName().contains(QLatin1String("normal"), Qt::CaseInsensitive))
        m_isNormalMap = true;
    notifyChanged();
    return true;
}

bool KTextureMapLegacy::browseTextureFile(QWidget *parent)
{
    KMaterialManager *manager = managerOf(this);
    const QString file = manager ? manager->openTextureDialog(parent) : QString();
    return !file.isEmpty() && setTextureFile(file, false);
}

void KTextureMapLegacy::loadImageInfo(bool reload)
{
    KMaterialManager *manager = managerOf(this);
    const QString file = textureFile();
    if (!manager || file.isEmpty())
        return;
    const KImageInfo info = manager->loadImageInfo(file, reload);
    if (!info.isValid())
        return;
    m_mapping.setImageSize(info.size(), true);
    setTextureImage(info);
}

bool KTextureMapLegacy::refreshTexture()
{
    vyrRT_api *api = renderApi();
    if (!api)
        return false;
    bool ok = api->texture_reload(m_textureFile.toUtf8().constData());
    // The reload stands before ok in the condition, so the second file is reloaded even after the
    // first has failed, and the result is true only if both succeed.
    if (m_mapping.projection() == KMapping2DLegacy::MatCapTexture)
        ok = api->texture_reload(m_textureFile2.toUtf8().constData()) && ok;
    else if (ok)
        loadImageInfo(true);
    return ok;
}

bool KTextureMapLegacy::initFromType(const ShaderNodeDescriptor &)
{
    // The node starts with the RGB shader; a later push replaces it if the edges call for another
    // variant.
    vyrShader_edit *edit = createShader(kRgb, true);
    // The type's own start values stand also when the engine refuses.
    if (!edit)
        return false;
    setShaderEdit(edit);
    m_isRgba = false;
    m_isBump = false;
    setSync(true);
    return true;
}

void KTextureMapLegacy::declareParameters()
{
    QList<ShaderParameterDecl> decls;
    m_mapping.declareParameters(decls);
    auto add = [&decls](const char *id, const QString &label, vyr::Variant *holder) -> ShaderParameterDecl & {
        return appendParameter(decls, id, label, holder);
    };
    add("repeat", tr("Repeat"), field(&m_repeat)).setEngineName("wrap").setEngineBacked();
    add("texture", tr("Filename"),
        new vyr::FunctorVariant<QString>([this] { return textureFile(); },
                                         [this](const QString &v) { setTextureFile(v, false); }));
    // Named for the edges into them; the node moves these values itself.
    constexpr int32_t kEngine = ShaderParameter::EngineBacked;
    add("bump_height", tr("Bump Height"), field(&m_bumpHeight)).setEngineName("bump_scale").removeFlags(kEngine).setVarying();
    add("is_normalmap", tr("Normal Map"), field(&m_isNormalMap));
    add("brightness", tr("Brightness"), field(&m_brightness))
        .setAnimatable()
        .setEngineName("color_scale")
        .removeFlags(kEngine);
    add("contrast", tr("Contrast"), field(&m_contrast)).setAnimatable();
    add("blend_color", tr("Blend with Color"), field(&m_blendWithColor)).setEngineName("modulate").removeFlags(kEngine);
    add("default_color", tr("Background Color"), field(&m_backgroundColor))
        .addFlags(ShaderParameter::Color)
        .setEngineName("default_color")
        .removeFlags(kEngine);
    addParameters(decls);
    addSyncParameter();
    // Looked up by id, so this has to follow addParameters. Both pointers are tested before use,
    // as a lookup may find nothing.
    m_backgroundParameter = parameter(QStringLiteral("default_color"));
    m_useDpiParameter = parameter(QStringLiteral("use_dpi"));
}

bool KTextureMapLegacy::chooseShaderVariant()
{
    bool feedsBump = false;
    bool wantsAlpha = false;
    // The edges are all scanned before choosing, because one bump input outweighs any number of
    // colour inputs.
    for (const KShaderEdge *edge : outputEdgeList()) {
        KShaderNode *target = edge ? edge->target() : nullptr;
        if (!target)
            continue;
        const ShaderParameterPtr p = edge->parameter();
        if (p && p->hasFlag(ShaderParameter::BumpShader))
            feedsBump = true;
        else if (target->parameterType(p) == 2)
            wantsAlpha = true;
    }
    vyrShader_edit *edit = nullptr;
    if (feedsBump) {
        // A new shader is needed if there is none, if the current one gives colour, or if the
        // normal map switch no longer matches it. Otherwise edit stays null and the current shader
        // is kept.
        if (!editHolder() || !m_isBump || m_bumpIsNormalMap != m_isNormalMap)
            edit = createShader(m_isNormalMap ? kNormalMap : kBump, false);
        if (edit || editHolder()) {
            m_isBump = true;
            m_bumpIsNormalMap = m_isNormalMap;
        }
    } else {
        // For the projections that isUvProjection accepts, the RGB shader is used even where a
        // target takes alpha.
        wantsAlpha = wantsAlpha && !isUvProjection(m_mapping.projection());
        if (!editHolder() || m_isBump || m_isRgba != wantsAlpha)
            edit = createShader(wantsAlpha ? kRgba : kRgb, false);
        m_isBump = false;
        m_isRgba = wantsAlpha;
    }
    if (!edit)
        return false;
    setShaderEdit(edit);
    if (KShaderGraph *g = graph())
        emit g->nodeChanged(id());
    return true;
}

void KTextureMapLegacy::prepareCommit()
{
    if (m_isBump)
        return;
    // Targets of type 3 take a single number and get the unweighted mean: a background of 0.9,
    // 0.6, 0.3 gives 1.8 / 3 = 0.6.
    const float mean = (m_backgroundColor.r + m_backgroundColor.g + m_backgroundColor.b) * 0.33333334f;
    // The background is copied into the values held by the parameters this node feeds, so this
    // changes the target nodes and not this one.
    for (const KShaderEdge *edge : outputEdgeList()) {
        KShaderNode *target = edge ? edge->target() : nullptr;
        const ShaderParameterPtr p = edge ? edge->parameter() : ShaderParameterPtr();
        if (!target || !p || !p->isValid() || p->hasFlag(ShaderParameter::InputOnly) || !p->value())
            continue;
        const int32_t type = target->parameterType(p);
        if (type == 1 || type == 2)
            p->value()->setColor(m_backgroundColor);
        else if (type == 3)
            p->value()->setFloat(mean);
    }
}

void KTextureMapLegacy::pushParameters()
{
    // Must come first, since everything below writes to the shader chosen here, and m_isBump and
    // m_isRgba steer which entries are written.
    chooseShaderVariant();
    if (isLmtFile() && m_useDpiParameter && m_useDpiParameter->value())
        m_useDpiParameter->value()->setBool(true);
    // The base push writes the scales' magnitudes; the signed values and
    // the variant's own entries follow it.
    KShaderNode::pushParameters();
    // Both paths are written whatever the projection, so that pullParameters can restore both
    // slots.
    setEngineString("texture", m_textureFile);
    setEngineString("texture2", m_textureFile2);
    setEngineFloat("scale", m_mappingScale);
    setEngineFloat("scale_u", m_mapping.signedScaleU());
    setEngineFloat("scale_v", m_mapping.signedScaleV());
    setEngineFloat("dpi", m_mapping.signedDpi());
    // The bump variants get their height only; the colour entries below are for the RGB and RGBA
    // shaders.
    if (m_isBump) {
        setEngineFloat("bump_scale", m_bumpHeight);
        return;
    }
    setEngineFloat("contrast", m_contrast);
    setEngineFloat("color_scale", m_brightness);
    setEngineBool("modulate", m_blendWithColor);
    // The entry has four components in the RGBA shader and three in the RGB one; the fourth is
    // sent as 0.
    if (m_isRgba)
        setEngineColor4("default_color", vyrColor_rgba{m_backgroundColor.r, m_backgroundColor.g, m_backgroundColor.b, 0.f});
    else
        setEngineColor("default_color", m_backgroundColor);
}

void KTextureMapLegacy::pullParameters()
{
    // Without a shader the name is empty and all three variant flags come out false.
    const QString def = editHolder() ? editHolder()->definitionName() : QString();
    m_isBump = def.endsWith(QLatin1String("_normal"));
    m_bumpIsNormalMap = def == kNormalMap;
    // A colour shader says nothing about the normal map switch, so the switch is then left as it
    // was.
    if (m_isBump)
        m_isNormalMap = m_bumpIsNormalMap;
    m_isRgba = def.endsWith(QLatin1String("_rgba"));
    // The paths must be read before loadImageInfo, which takes its file from these members.
    m_textureFile = engineString("texture");
    m_textureFile2 = engineString("texture2");
    loadImageInfo(false);
    KShaderNode::pullParameters();
    m_mappingScale = engineFloat("scale");
    const float dpi = engineFloat("dpi");
    // Follows the base pull, as the counterpart of the direct writes in pushParameters, so that
    // the signs of the scales are kept.
    m_mapping.setScale(engineFloat("scale_u"), engineFloat("scale_v"));
    m_mapping.setDpi(dpi);
    if (m_isBump) {
        m_bumpHeight = engineFloat("bump_scale");
        return;
    }
    m_blendWithColor = engineBool("modulate");
    m_contrast = engineFloat("contrast");
    m_brightness = engineFloat("color_scale");
    vyrColor background;
    if (m_isRgba) {
        const vyrColor_rgba c = engineColor4("default_color");
        background = vyrColor(c.r, c.g, c.b);
    } else {
        background = engineColor("default_color");
    }
    // The parameter is bound to m_backgroundColor, so both branches end in the same member; the
    // second serves a node whose parameter was not found.
    if (m_backgroundParameter && m_backgroundParameter->value())
        m_backgroundParameter->value()->setColor(background);
    else
        m_backgroundColor = background;
}

bool KTextureMapLegacy::syncFrom(KShaderNode *other)
{
    auto *map = dynamic_cast<KTextureMapLegacy *>(other);
    if (!map)
        return false;
    m_mappingScale = map->m_mappingScale;
    m_repeat = map->m_repeat;
    m_mapping.copyFrom(map->m_mapping);
    if (KShaderGraph *g = graph())
        emit g->nodeChanged(id());
    return true;
}

void KTextureMapLegacy::copyValuesFrom(KShaderNode *other)
{
    auto *map = dynamic_cast<KTextureMapLegacy *>(other);
    if (!map)
        return;
    // The variant flags are not copied, since chooseShaderVariant works them out from this node's
    // own edges.
    m_textureFile = map->m_textureFile;
    m_textureFile2 = map->m_textureFile2;
    m_mapping.setImageSize(map->m_mapping.imageSize(), false);
    m_bumpHeight = map->m_bumpHeight;
    m_contrast = map->m_contrast;
    m_brightness = map->m_brightness;
    m_isNormalMap = map->m_isNormalMap;
    m_blendWithColor = map->m_blendWithColor;
    m_repeat = map->m_repeat;
    m_backgroundColor = map->m_backgroundColor;
    // Comes last so that nodeChanged goes out after all values are in place; it also brings over
    // the mapping and its scale.
    syncFrom(other);
}

} // namespace vyrMaterialGraph
