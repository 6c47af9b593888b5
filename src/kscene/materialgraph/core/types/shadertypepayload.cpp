/*
 * Writes a shader type's name into drag bytes and reads it back strictly, so that both ends of a
 * drag agree on one layout.
 */
#include "kscene/materialgraph/core/types/shadertypepayload.h"

#include <QtCore/QDataStream>

#include "vyrcore/kdatastream.h"

namespace vyrMaterialGraph {

QByteArray encodeShaderTypePayload(const QString &typeName)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << typeName;
    return bytes;
}

bool decodeShaderTypePayload(const QByteArray &bytes, QString &typeName)
{
    QDataStream in(bytes);
    QString name;
    vyr::vyrcore::readString(in, name);
    // The atEnd test refuses bytes left over behind the name.
    if (in.status() != QDataStream::Ok || !in.atEnd() || name.isEmpty()) {
        typeName.clear();
        return false;
    }
    typeName = name;
    return true;
}

} // namespace vyrMaterialGraph
