/*
 * Turns the description of a dragged texture node into bytes and back. Both directions must keep
 * the same order of fields: id text, parameter, owner, texture.
 */
#include "kscene/materialgraph/ui/drop/internaltexturepayload.h"

#include <QtCore/QDataStream>

#include "vyrcore/kdatastream.h"

namespace vyrMaterialGraph {

QByteArray InternalTexturePayload::encode() const
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << QString::number(materialId) << parameter << qint32(ownerNode.value) << qint32(textureNode.value);
    return bytes;
}

bool InternalTexturePayload::decode(const QByteArray &data, InternalTexturePayload &out)
{
    // Resetting first means that an early return leaves no values of a previous decode.
    out = InternalTexturePayload();
    QDataStream in(data);
    QString id, parameter;
    qint32 owner = 0, texture = 0;
    if (vyr::vyrcore::readString(in, id).status() != QDataStream::Ok ||
        vyr::vyrcore::readString(in, parameter).status() != QDataStream::Ok)
        return false;
    in >> owner >> texture;
    if (in.status() != QDataStream::Ok)
        return false;
    // An id of -1 is written as "-1", which toUInt refuses, so it comes back as -1.
    bool ok = false;
    const uint value = id.toUInt(&ok);
    out.materialId = ok ? qint64(value) : -1;
    out.parameter = parameter;
    out.ownerNode = NodeId(owner);
    out.textureNode = NodeId(texture);
    return true;
}

} // namespace vyrMaterialGraph
