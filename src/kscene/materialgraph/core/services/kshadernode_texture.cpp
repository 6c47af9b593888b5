// A node's texture icon: the thumbnail of the file it shows, read through
// the material manager's image cache, and the texture-mapping tool on its
// mapping.
#include <QtGui/QPixmap>

#include "kscene/materialgraph/core/graph/kshadergraph.h"
#include "kscene/materialgraph/core/graph/kshadernode.h"
#include "kscene/materialgraph/core/manager/kmaterialmanager.h"
#include "vyrcore/kimageinfo.h"

namespace vyrMaterialGraph {

namespace {

QPixmap iconOf(const KImageInfo &info)
{
    if (!info.hasThumbnail())
        return QPixmap();
    return QPixmap::fromImage(info.thumbnail().scaled(KImageInfo::kThumbnailSide, KImageInfo::kThumbnailSide,
                                                      Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
}

KMaterialManager *managerOf(const KShaderNode *node)
{
    // Null when the node has no manager or one of another class, so callers test it.
    return qobject_cast<KMaterialManager *>(node->materialManager());
}

} // namespace

void KShaderNode::setTextureImage(const KImageInfo &info)
{
    // An invalid info or the file already shown changes nothing, so repeated calls do not scale
    // the thumbnail again.
    if (!info.isValid() || info.fileName() == m_textureFile)
        return;
    m_textureFile = info.fileName();
    // The file name is kept even without a thumbnail; the icon shown so far then stays.
    if (info.hasThumbnail())
        setIcon(iconOf(info));
}

void KShaderNode::loadTexture(const QString &fileName, bool reload)
{
    // Without a manager the info is empty, and setTextureImage ignores it.
    KMaterialManager *manager = managerOf(this);
    setTextureImage(manager ? manager->loadImageInfo(fileName, reload) : KImageInfo());
}

bool KShaderNode::reloadTexture(const QString &file)
{
    // False tells the caller that this node does not show the file.
    if (file.isEmpty() || file != m_textureFile)
        return false;
    KMaterialManager *manager = managerOf(this);
    // A missing thumbnail gives the type's icon back.
    setIcon(iconOf(manager ? manager->loadImageInfo(file, false) : KImageInfo()));
    // True even when no thumbnail was found, since the icon was reset.
    return true;
}

KMoveController *KShaderNode::startMoveTool()
{
    KMapping *m = mapping();
    KMaterialManager *manager = managerOf(this);
    // The tool needs a mapping to edit and a part to show it on, so a mapping part must be set in
    // the graph first.
    if (!m || !manager || !mappingObject())
        return nullptr;
    return manager->textureMappingCtrl(m);
}

void KShaderNode::endMoveTool()
{
    if (KMaterialManager *manager = managerOf(this))
        manager->finishMoveController();
}

} // namespace vyrMaterialGraph
