/*
 * Keeps the state of the three projections in arrays indexed by axis, 0 to 2, and declares it to
 * the engine under ids that end in X, Y or Z. Setting a file loads its image, and the image's size
 * gives the axis height from its width. Image sizes are no parameters, so pullParameters loads the
 * images again. The x image also stands for the node as a whole: it goes to setTextureImage and is
 * the one that browsing sets.
 */
#include "kscene/materialgraph/core/nodes/textures/ktriplanar.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFileInfo>

#include "kscene/materialgraph/core/manager/kmaterialmanager.h"
#include "kscene/materialgraph/core/parameters/parameterdecls.h"
#include "kscene/materialgraph/core/types/pagefactories.h"
#include "kscene/materialgraph/core/graph/kpropertiescontext.h"
#include "rtapi/api/vyrrt_api.h"
#include "vyrcore/kimageinfo.h"

namespace vyrMaterialGraph {

namespace {

QString tr(const char *text) { return QCoreApplication::translate("KTriPlanar", text); }

KMaterialManager *managerOf(const KShaderNode *node)
{
    return qobject_cast<KMaterialManager *>(node->materialManager());
}

// The position is the axis index and the letter ends the parameter ids, so order and case are part
// of the ids: axis 1 gives textureY, normalY and uScaleY.
const char kLetters[] = "XYZ";

} // namespace

KTriPlanar::KTriPlanar(KShaderGraph *graph, const KShaderType *type)
    : KTexture3DNode(graph, type, KMapping3D::OfferCenterOn)
{
}

KShaderNode *KTriPlanar::create(KShaderGraph *graph, const KShaderType *type) { return new KTriPlanar(graph, type); }

KShaderProperties *KTriPlanar::createPropertiesPage(const KPropertiesContext &context)
{
    if (context.isInline())
        return nullptr;
    return pagefactories::makePage(this, context);
}

QString KTriPlanar::textureFile(int axis) const { return m_textureFiles[index(axis)]; }

bool KTriPlanar::setTextureFile(const QString &file)
{
    // The results for y and z are dropped. With images on x and z only, z and x take the file and
    // y stays empty.
    for (int axis : {1, 2})
        if (!m_textureFiles[size_t(axis)].isEmpty())
            setTextureFile(axis, file);
    return setTextureFile(0, file);
}

bool KTriPlanar::setTextureFile(int axis, const QString &file)
{
    if (file.isEmpty())
        return false;
    const size_t a = index(axis);
    m_textureFiles[a] = file;
    // Only the file name counts, not its folders, and case is ignored: Brick_Normal.png turns the
    // switch on. It is set before the load, so it stays on if that fails, and no name turns it
    // off.
    if (QFileInfo(file).fileName().contains(QLatin1String("normal"), Qt::CaseInsensitive))
        m_isNormalMap[a] = true;
    if (!loadAxisImage(int(a), false))
        return false;
    const QSize size = m_imageSize[a];
    // The width is kept: at width 0.5 a 1024 x 512 image gives 512 * 0.5 / 1024 = 0.25.
    // loadAxisImage has refused empty sizes, so the divisor is not zero.
    m_height[a] = float(size.height()) * m_width[a] / float(size.width());
    return true;
}

void KTriPlanar::clearTexture(int axis)
{
    if (axis >= 0 && axis < 3)
        m_textureFiles[size_t(axis)].clear();
}

double KTriPlanar::textureAspect(int axis) const
{
    if (axis < 0 || axis > 2)
        return 1.0;
    const QSize size = m_imageSize[size_t(axis)];
    // isEmpty also covers a QSize that was never set, which is -1 x -1. A 1024 x 512 image gives
    // 0.5.
    return size.isEmpty() ? 1.0 : double(size.height()) / double(size.width());
}

bool KTriPlanar::loadAxisImage(int axis, bool reload)
{
    if (axis < 0 || axis > 2 || m_textureFiles[size_t(axis)].isEmpty())
        return false;
    KMaterialManager *manager = managerOf(this);
    const KImageInfo info = manager ? manager->loadImageInfo(m_textureFiles[size_t(axis)], reload) : KImageInfo();
    // A failed load returns before anything is stored, so the last good size stays.
    if (!info.isValid() || info.size().isEmpty())
        return false;
    if (axis == 0)
        setTextureImage(info);
    m_imageSize[size_t(axis)] = info.size();
    return true;
}

void KTriPlanar::reloadTexture(int axis)
{
    if (axis < 0 || axis > 2 || m_textureFiles[size_t(axis)].isEmpty())
        return;
    if (vyrRT_api *api = renderApi())
        api->texture_reload(m_textureFiles[size_t(axis)].toUtf8().constData());
    // This refreshes the stored image size but leaves the axis height as it is.
    loadAxisImage(axis, true);
}

QString KTriPlanar::askTextureFile(QWidget *parent) const
{
    KMaterialManager *manager = managerOf(this);
    return manager ? manager->openTextureDialog(parent) : QString();
}

bool KTriPlanar::browseTextureFile()
{
    const QString file = askTextureFile(nullptr);
    return !file.isEmpty() && setTextureFile(0, file);
}

bool KTriPlanar::initFromType(const ShaderNodeDescriptor &descriptor)
{
    if (!KTexture3DNode::initFromType(descriptor))
        return false;
    const float extent = m_mapping.objectExtent();
    m_width.fill(extent);
    m_height.fill(extent);
    return true;
}

void KTriPlanar::declareParameters()
{
    using P = ShaderParameter;
    QList<ShaderParameterDecl> decls;
    auto add = [&decls](const QString &id, const QString &label, vyr::Variant *holder) -> ShaderParameterDecl & {
        return appendParameter(decls, id.toLatin1().constData(), label, holder);
    };
    // One loop for each property groups the parameters by property, not by axis: textureX,
    // textureY, textureZ, then the normal maps.
    for (int a = 0; a < 3; ++a) {
        const QString letter{QLatin1Char(kLetters[a])};
        add(QStringLiteral("texture") + letter, tr("Texture %1").arg(letter), field(&m_textureFiles[size_t(a)]))
            .setEngineBacked()
            .addFlags(P::FilePath);
    }
    for (int a = 0; a < 3; ++a)
        add(QStringLiteral("normal") + QLatin1Char(kLetters[a]), tr("Normal Map"), field(&m_isNormalMap[size_t(a)]))
            .setEngineBacked()
            .setBump();
    for (int a = 0; a < 3; ++a) {
        const QString letter{QLatin1Char(kLetters[a])};
        add(QStringLiteral("uScale") + letter, tr("Width %1").arg(letter), field(&m_width[size_t(a)]))
            .setEngineBacked()
            .setUnit(P::UnitMeter);
    }
    for (int a = 0; a < 3; ++a) {
        const QString letter{QLatin1Char(kLetters[a])};
        add(QStringLiteral("vScale") + letter, tr("Height %1").arg(letter), field(&m_height[size_t(a)]))
            .setEngineBacked()
            .setUnit(P::UnitMeter);
    }
    for (int a = 0; a < 3; ++a) {
        const QString letter{QLatin1Char(kLetters[a])};
        add(QStringLiteral("angle") + letter, tr("Angle %1").arg(letter), field(&m_angle[size_t(a)])).setEngineBacked();
    }
    add(QStringLiteral("blend"), tr("Blend Seams"), field(&m_blend)).setEngineBacked().setHelp("-limits,0,inf--range,0,2-");
    add(QStringLiteral("blend_color"), tr("Blend with Color"), field(&m_blendColor)).setEngineBacked();
    add(QStringLiteral("default_color"), tr("Background"), field(&m_defaultColor)).setEngineBacked().addFlags(P::Color);
    addParameters(decls);
    KTexture3DNode::declareParameters();
}

void KTriPlanar::pullParameters()
{
    KTexture3DNode::pullParameters();
    // The base pull comes first because the loads need the paths it brings in. Width and height
    // keep the pulled values; neither is derived from the images here.
    for (int a = 0; a < 3; ++a)
        loadAxisImage(a, false);
}

bool KTriPlanar::syncFrom(KShaderNode *other)
{
    auto *t = dynamic_cast<KTriPlanar *>(other);
    if (!t)
        return false;
    // Only the placement and the seam blend are taken over; files, normal-map switches and colours
    // stay this node's own.
    m_width = t->m_width;
    m_height = t->m_height;
    m_angle = t->m_angle;
    m_mapping.setTransform(t->m_mapping.transform());
    m_mapping.setTextureSpace(t->m_mapping.textureSpace());
    m_blend = t->m_blend;
    return true;
}

} // namespace vyrMaterialGraph
