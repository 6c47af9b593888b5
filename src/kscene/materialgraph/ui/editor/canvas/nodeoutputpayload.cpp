/*
 * Turns a node id into the bytes a drag carries and back, refusing malformed bytes on reading.
 */
#include "nodeoutputpayload.h"

#include <QtCore/QDataStream>
#include <QtCore/QMimeData>

namespace vyrMaterialGraph {

const char *const kNodeOutputMime = "solvane/shader-node-output";

QByteArray encodeNodeOutput(NodeId id)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << qint32(id.value);
    return bytes;
}

bool decodeNodeOutput(const QByteArray &bytes, NodeId &id)
{
    QDataStream in(bytes);
    qint32 value = 0;
    in >> value;
    // Four bytes holding 7 give id 7; a fifth byte or the value 0 fails, and `id` stays untouched.
    if (in.status() != QDataStream::Ok || !in.atEnd() || value == 0)
        return false;
    id = NodeId(value);
    return true;
}

bool hasNodeOutput(const QMimeData *data) { return data && data->hasFormat(QLatin1String(kNodeOutputMime)); }

} // namespace vyrMaterialGraph
