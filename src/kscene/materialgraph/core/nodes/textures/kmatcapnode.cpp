/*
 * Holds two image paths and the look settings of a matcap node and shows one of the images as its
 * preview. Both setters go through storeFile, which checks the path, stores it and refreshes the
 * preview through loadPreview. The file parameters call these same setters, so an edit made
 * through them is checked just as a call from code is. reloadTextures makes the engine read the
 * files again before the preview is loaded anew.
 */
#include "kscene/materialgraph/core/nodes/textures/kmatcapnode.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDebug>
#include <QtCore/QFileInfo>

#include "kscene/materialgraph/core/graph/kshadergraph.h"
#include "rtapi/api/vyrrt_api.h"

namespace vyrMaterialGraph {

namespace {
QString tr(const char *text) { return QCoreApplication::translate("KMatCapNode", text); }
template <typename T> vyr::PointerVariant<T> *field(T *p) { return new vyr::PointerVariant<T>(p); }
} // namespace

KShaderNode *KMatCapNode::create(KShaderGraph *graph, const KShaderType *type) { return new KMatCapNode(graph, type); }

QString KMatCapNode::caption() const { return QFileInfo(m_matcapFile).fileName(); }

// The slot is written only after the checks, so a refused path leaves the earlier file and the
// preview as they were.
bool KMatCapNode::storeFile(QString &slot, const QString &file, bool rename)
{
    if (file.isEmpty())
        return false;
    // A path starting with a colon names a Qt resource and passes without the check on disk.
    if (!file.startsWith(QLatin1Char(':')) && !QFileInfo::exists(file)) {
        qWarning().noquote() << "Failed to find texture " + file;
        return false;
    }
    if (rename && name().isEmpty())
        setName(QFileInfo(file).completeBaseName());
    // The slot must be set before loadPreview, which picks its file from the members.
    slot = file;
    loadPreview(false);
    return true;
}

bool KMatCapNode::setMatcapFile(const QString &file) { return storeFile(m_matcapFile, file, true); }

bool KMatCapNode::setTextureFile(const QString &file) { return storeFile(m_textureFile, file, false); }

void KMatCapNode::loadPreview(bool reload)
{
    // The capture wins only while it is set and applied; with m_applyMatcap off, or no capture,
    // the secondary texture is taken instead.
    loadTexture(!m_matcapFile.isEmpty() && m_applyMatcap ? m_matcapFile : m_textureFile, reload);
}

void KMatCapNode::reloadTextures()
{
    vyrRT_api *api = renderApi();
    if (api && m_applyMatcap && !m_matcapFile.isEmpty())
        api->texture_reload(m_matcapFile.toUtf8().constData());
    if (api && isMode2() && !m_textureFile.isEmpty())
        api->texture_reload(m_textureFile.toUtf8().constData());
    loadPreview(true);
}

void KMatCapNode::declareParameters()
{
    using P = ShaderParameter;
    // Binds a getter and a setter as one string variant. The setter's result is dropped, so a
    // refused path shows only as an unchanged value.
    auto file = [this](QString (KMatCapNode::*get)() const, bool (KMatCapNode::*set)(const QString &)) {
        return new vyr::FunctorVariant<QString>([this, get] { return (this->*get)(); },
                                                [this, set](const QString &v) { (this->*set)(v); });
    };
    QList<ShaderParameterDecl> decls;
    decls << ShaderParameterDecl(QStringLiteral("matcap"), tr("Matcap"))
                 .setVariant(file(&KMatCapNode::matcapFile, &KMatCapNode::setMatcapFile))
                 .setEngineBacked()
                 .addFlags(P::FilePath)
          << ShaderParameterDecl(QStringLiteral("texture"), tr("Texture"))
                 .setVariant(file(&KMatCapNode::textureFile, &KMatCapNode::setTextureFile))
                 .setEngineBacked()
                 .addFlags(P::FilePath)
          << ShaderParameterDecl(QStringLiteral("mode"), tr("Mode")).setVariant(field(&m_mode)).setEngineBacked()
          << ShaderParameterDecl(QStringLiteral("apply_matcap"), tr("Apply MatCap"))
                 .setVariant(field(&m_applyMatcap))
                 .setEngineBacked()
          << ShaderParameterDecl(QStringLiteral("brightness"), tr("Brightness"))
                 .setVariant(field(&m_brightness))
                 .setEngineBacked()
          << ShaderParameterDecl(QStringLiteral("contrast"), tr("Contrast")).setVariant(field(&m_contrast)).setEngineBacked();
    addParameters(decls);
}

} // namespace vyrMaterialGraph
