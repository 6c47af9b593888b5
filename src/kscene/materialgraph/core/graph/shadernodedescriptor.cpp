#include "kscene/materialgraph/core/graph/shadernodedescriptor.h"

#include <QtCore/QFileInfo>

namespace vyrMaterialGraph {

namespace {
// Volume data sets the renderer reads as volumes rather than images.
bool isVolumeFile(const QString &file)
{
    const QString suffix = QFileInfo(file).suffix().toLower();
    return suffix == QLatin1String("vdb") || suffix == QLatin1String("nvdb");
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
