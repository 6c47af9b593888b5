/*
 * Ties a 3D texture node's volume file to its name and mapping scale. A path from the dialog or
 * from the "texture" parameter goes through setTextureFile, which checks it, may rename the node
 * and calls fitToPart when the path differs. pullParameters stores the engine's path directly
 * instead, so reading values back neither renames the node nor replaces the mapping with a fresh
 * fit.
 */
#include "kscene/materialgraph/core/nodes/textures/kvolume.h"

#include <algorithm>
#include <cmath>

#include <QtCore/QCoreApplication>
#include <QtCore/QDebug>
#include <QtCore/QFileInfo>

#include "kscene/materialgraph/core/manager/kmaterialmanager.h"
#include "kscene/materialgraph/core/parameters/parameterdecls.h"
#include "kscene/materialgraph/core/types/kshadertype.h"

namespace vyrMaterialGraph {

KVolume::KVolume(KShaderGraph *graph, const KShaderType *type)
    : KTexture3DNode(graph, type, KMapping3D::OfferScale | KMapping3D::OfferCenterOn)
{
}

KShaderNode *KVolume::create(KShaderGraph *graph, const KShaderType *type) { return new KVolume(graph, type); }

QString KVolume::caption() const { return QFileInfo(m_volumeFile).fileName(); }

bool KVolume::setTextureFile(const QString &file)
{
    // An empty path fails this test too, so the current file stays and the caller gets false.
    if (!file.startsWith(QLatin1Char(':')) && !QFileInfo::exists(file)) {
        qDebug().noquote() << "Cannot find texture map " + file;
        return false;
    }
    // The old base name must be taken before m_volumeFile changes. When smoke.vol gives way to
    // fire.vol, a node called smoke becomes fire, while one named by hand keeps its name.
    const QString oldBase = QFileInfo(m_volumeFile).completeBaseName();
    const bool same = file == m_volumeFile;
    m_volumeFile = file;
    if (name().isEmpty() || name() == oldBase)
        setName(QFileInfo(file).completeBaseName());
    if (!same)
        fitToPart();
    return true;
}

QString KVolume::askVolumeFile(QWidget *parent)
{
    auto *manager = qobject_cast<KMaterialManager *>(materialManager());
    return manager ? manager->openVolumeDialog(parent) : QString();
}

bool KVolume::browseTextureFile(QWidget *parent)
{
    const QString file = askVolumeFile(parent);
    return !file.isEmpty() && setTextureFile(file);
}

void KVolume::fitToPart()
{
    m_mapping.reset();
    KShaderNode::MappingFrame box;
    float smallest = 1.f;
    if (mappingObjectCenter(box)) {
        const vyrMatrix toTexture = m_mapping.objectToTextureSpace();
        double s = 0;
        // Each box edge is measured alone in texture space and the shortest wins: lengths 2, 4 and
        // 3 give a scale of 2.
        for (int i = 0; i < 3; ++i) {
            vyrVector edge;
            edge[i] = box.maximum[i] - box.minimum[i];
            const double l = toTexture.transform_dir(edge).length();
            s = i == 0 ? l : std::min(s, l);
        }
        // A flat box has an edge of length zero, which would give a zero scale. In that case, and
        // when no box is available, the scale stays 1.
        if (s > 0 && std::isfinite(s))
            smallest = float(s);
    }
    m_mapping.setScaleValue(smallest);
}

void KVolume::declareParameters()
{
    QList<ShaderParameterDecl> decls;
    appendParameter(decls, "texture", QCoreApplication::translate("KVolume", "Texture"),
                    new vyr::FunctorVariant<QString>([this] { return m_volumeFile; },
                                                     [this](const QString &v) { setTextureFile(v); }));
    addParameters(decls);
    KTexture3DNode::declareParameters();
}

void KVolume::pullParameters()
{
    KTexture3DNode::pullParameters();
    m_volumeFile = engineString("texture");
}

void KVolume::pushParameters()
{
    KTexture3DNode::pushParameters();
    setEngineString("texture", m_volumeFile);
}

void KVolume::copyValuesFrom(KShaderNode *other)
{
    auto *o = dynamic_cast<KVolume *>(other);
    if (!o || !type() || !o->type() || *type() != *o->type())
        return;
    setTextureFile(o->m_volumeFile);
    KShaderNode::copyValuesFrom(other);
}

} // namespace vyrMaterialGraph
