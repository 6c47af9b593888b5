/*
 * Places an image through a 2D mapping and keeps the engine shader in step with the file, the
 * colour settings and the kind of input the node feeds. setTextureFile and assignTextureFile share
 * loadTextureFile and differ in whether the mapping is fitted to the image. pushParameters first
 * settles on the RGB or RGBA shader from the outgoing edges and then writes the values;
 * pullParameters restores the members, the variant flag included, from the shader. syncFrom shares
 * the mapping alone, while copyValuesFrom takes the image and its settings too.
 */
#include "kscene/materialgraph/core/nodes/textures/ktexturemap.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDebug>
#include <QtCore/QFileInfo>

#include "kscene/materialgraph/core/graph/kshaderedge.h"
#include "kscene/materialgraph/core/graph/kshadergraph.h"
#include "kscene/materialgraph/core/graph/shadereditholder.h"
#include "kscene/materialgraph/core/graph/shadernodedescriptor.h"
#include "kscene/materialgraph/core/imaterialmodel.h"
#include "kscene/materialgraph/core/manager/kmaterialmanager.h"
#include "kscene/materialgraph/core/parameters/parameterdecls.h"
#include "kscene/materialgraph/core/types/pagefactories.h"
#include "vyrcore/kimageinfo.h"

namespace vyrMaterialGraph {

namespace {

// kRgb is a prefix of kRgba, so telling the two apart by prefix works only by testing for the
// longer name.
const QString kRgb = QStringLiteral("texture2_rgb");
const QString kRgba = QStringLiteral("texture2_rgba");

QString tr(const char *text) { return QCoreApplication::translate("KTextureMap", text); }

KMaterialManager *managerOf(const KShaderNode *node)
{
    return qobject_cast<KMaterialManager *>(node->materialManager());
}

KImageInfo imageInfo(const KShaderNode *node, const QString &file)
{
    KMaterialManager *manager = managerOf(node);
    return manager && !file.isEmpty() ? manager->loadImageInfo(file, false) : KImageInfo();
}

} // namespace

KTextureMap::KTextureMap(KShaderGraph *graph, const KShaderType *type)
    : KShaderNode(graph, type), m_mapping(this, KMapping2D::OfferDpi | KMapping2D::OfferRepeat)
{
}

KShaderNode *KTextureMap::create(KShaderGraph *graph, const KShaderType *type) { return new KTextureMap(graph, type); }

KShaderProperties *KTextureMap::createPropertiesPage(const KPropertiesContext &context)
{
    return pagefactories::makePage(this, context);
}

QString KTextureMap::caption() const { return QFileInfo(m_textureFile).fileName(); }

bool KTextureMap::setTextureFile(const QString &file) { return loadTextureFile(file, true); }

bool KTextureMap::assignTextureFile(const QString &file) { return loadTextureFile(file, false); }

bool KTextureMap::browseTextureFile()
{
    KMaterialManager *manager = managerOf(this);
    const QString file = manager ? manager->openTextureDialog(nullptr) : QString();
    return !file.isEmpty() && setTextureFile(file);
}

bool KTextureMap::usesLengthUnits() const
{
    const int p = m_mapping.projection();
    return p == KMapping2D::Planar || p == KMapping2D::Box || p == KMapping2D::Cylinder;
}

bool KTextureMap::loadTextureFile(const QString &file, bool fit)
{
    // An empty path fails this test as well, so the texture cannot be cleared through here.
    if (!file.startsWith(QLatin1Char(':')) && !QFileInfo::exists(file)) {
        qWarning().noquote() << "Cannot find texture map " + file;
        return false;
    }
    // Setting the current path again succeeds without fitting, so a size changed since then is
    // kept.
    if (file != m_textureFile) {
        const KImageInfo info = imageInfo(this, file);
        if (info.isValid()) {
            m_mapping.setImageSize(info.size());
            setTextureImage(info);
            if (fit) {
                // The old base name must be taken before m_textureFile changes. A node still
                // called wood after wood.png becomes oak with oak.jpg, while one renamed by hand
                // keeps its name.
                const QString oldBase = QFileInfo(m_textureFile).completeBaseName();
                m_textureFile = file;
                fitToImage(info);
                if (name().isEmpty() || name() == oldBase)
                    setName(QFileInfo(file).completeBaseName());
                // This only switches normal mapping on; a later file without the word leaves the
                // mode as it is.
                if (QFileInfo(file).fileName().contains(QLatin1String("normal"), Qt::CaseInsensitive))
                    m_bumpMode = 1;
            }
        }
        // A file whose image information cannot be read is still stored, and the call still
        // returns true.
        m_textureFile = file;
    }
    return true;
}

void KTextureMap::fitToImage(const KImageInfo &info)
{
    m_mapping.setLockAspect(true);
    if (info.hasPhysicalSize()) {
        m_mapping.setSize(float(info.sizeMeters().width()), float(info.sizeMeters().height()));
        m_mapping.setUseDpi(true);
    } else if (info.size().width() > 0) {
        // Without a physical size the width stays and the height follows the pixels: width 2 with
        // a 1000 by 500 image gives 2 * 500 / 1000 = 1.
        const float w = m_mapping.width();
        m_mapping.setSize(w, w * float(info.size().height()) / float(info.size().width()));
    }
}

bool KTextureMap::initFromType(const ShaderNodeDescriptor &descriptor)
{
    // The shader comes first, so a refusal returns before any member has changed.
    vyrShader_edit *edit = createShader(kRgb, true);
    if (!edit)
        return false;
    m_isRgba = false;
    setShaderEdit(edit);
    setSync(true);
    m_bumpMode = 0;
    m_blendColor = false;
    m_brightness = m_contrast = m_bumpHeight = 1.f;
    m_defaultColor = vyrColor(0.f);
    if (descriptor.labelTexture) {
        m_mapping.setProjection(KMapping2D::Planar);
        m_mapping.setRepeat(false, false);
    } else if (KMaterialManager *manager = managerOf(this); manager && manager->uvMappingDefault()) {
        m_mapping.setProjection(KMapping2D::UV);
    }
    // This precedes setTextureFile because fitToImage derives the height from the width the
    // mapping has by then.
    m_mapping.fitToObject();
    if (!descriptor.textureFile.isEmpty())
        setTextureFile(descriptor.textureFile);
    applyDescriptor(descriptor);
    return true;
}

void KTextureMap::declareParameters()
{
    using P = ShaderParameter;
    QList<ShaderParameterDecl> decls;
    m_mapping.declareParameters(decls);
    auto add = [&decls](const char *id, const QString &label, vyr::Variant *holder) -> ShaderParameterDecl & {
        return appendParameter(decls, id, label, holder);
    };
    // Goes to assignTextureFile, so a value set through the parameter neither refits the mapping
    // nor renames the node.
    add("texture", tr("Texture"),
        new vyr::FunctorVariant<QString>([this] { return m_textureFile; },
                                         [this](const QString &v) { assignTextureFile(v); }));
    add("brightness", tr("Brightness"), field(&m_brightness)).setEngineBacked();
    add("contrast", tr("Contrast"), field(&m_contrast)).setEngineBacked();
    add("bump_height", tr("Bump Height"), field(&m_bumpHeight)).setEngineBacked().setHelp("-range,-1,1-");
    // Shows the integer mode as a switch: 1 reads as on, other values as off. pushParameters
    // writes the integer itself.
    add("normal", tr("Normal Map"),
        new vyr::FunctorVariant<bool>([this] { return m_bumpMode == 1; },
                                      [this](const bool &v) { m_bumpMode = v ? 1 : 0; }));
    add("blend_color", tr("Blend with Color"), field(&m_blendColor)).setEngineBacked();
    add("default_color", tr("Background"), field(&m_defaultColor)).setEngineBacked().addFlags(P::Color);
    addParameters(decls);
    addSyncParameter();
    declareEngineParameters();
}

bool KTextureMap::feedsRgba() const
{
    // One edge into a parameter of type 2 is enough, whatever the others feed.
    for (const KShaderEdge *edge : outputEdgeList())
        if (edge && edge->target() && edge->target()->parameterType(edge->parameter()) == 2)
            return true;
    return false;
}

void KTextureMap::pushParameters()
{
    const bool wanted = feedsRgba();
    if (wanted != m_isRgba) {
        // If the engine refuses, m_isRgba keeps its old value and the next push tries again.
        if (vyrShader_edit *edit = createShader(wanted ? kRgba : kRgb, false)) {
            setShaderEdit(edit);
            m_isRgba = wanted;
            // The replacement shader has not yet received the mapping's values, so the mapping is
            // marked as changed before the push below.
            m_mapping.setDirty(true);
        }
    }
    KShaderNode::pushParameters();
    setEngineString("texture", m_textureFile);
    setEngineInt("bump_mode", m_bumpMode);
}

void KTextureMap::pullParameters()
{
    KShaderNode::pullParameters();
    m_mapping.readFromShader(editHolder());
    m_textureFile = engineString("texture");
    const KImageInfo info = imageInfo(this, m_textureFile);
    if (info.isValid()) {
        m_mapping.setImageSize(info.size());
        setTextureImage(info);
    }
    m_bumpMode = engineInt("bump_mode");
    m_isRgba = editHolder() && editHolder()->definitionName().startsWith(kRgba);
}

bool KTextureMap::syncFrom(KShaderNode *other)
{
    auto *map = dynamic_cast<KTextureMap *>(other);
    if (!map)
        return false;
    // Only the placement is shared; file, colours and bump mode remain this node's own.
    m_mapping.copyFrom(map->m_mapping);
    if (KShaderGraph *g = graph())
        emit g->nodeChanged(id());
    return true;
}

void KTextureMap::copyValuesFrom(KShaderNode *other)
{
    auto *map = dynamic_cast<KTextureMap *>(other);
    if (!map)
        return;
    m_mapping.copyFrom(map->m_mapping);
    // The size belongs to the file copied below. m_isRgba is left out because it describes this
    // node's own shader, which pushParameters picks from its own edges.
    m_mapping.setImageSize(map->m_mapping.imageSize());
    m_textureFile = map->m_textureFile;
    m_brightness = map->m_brightness;
    m_contrast = map->m_contrast;
    m_bumpHeight = map->m_bumpHeight;
    m_defaultColor = map->m_defaultColor;
    m_blendColor = map->m_blendColor;
    m_bumpMode = map->m_bumpMode;
    if (KShaderGraph *g = graph())
        emit g->nodeChanged(id());
}

} // namespace vyrMaterialGraph
