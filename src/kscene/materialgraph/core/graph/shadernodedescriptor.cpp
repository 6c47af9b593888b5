#include "kscene/materialgraph/core/graph/shadernodedescriptor.h"

#include <QtCore/QFileInfo>

#include "vyrcore/kimageinfo.h"

namespace vyrMaterialGraph {

namespace {
// Volume data sets the renderer reads as volumes rather than images.
bool isVolumeFile(const QString &file)
{
    return KImageInfo::volumeExtensions().contains(QFileInfo(file).suffix().toLower());
}
} // namespace

ShaderNodeDescriptor &ShaderNodeDescriptor::setTextureFile(const QString &file)
{
    textureFile = file;
    if (typeName.isEmpty())
        typeName = isVolumeFile(file) ? QStringLiteral("vyr_volume") : QStringLiteral("__texture");
    return *this;
}

} // namespace vyrMaterialGraph
