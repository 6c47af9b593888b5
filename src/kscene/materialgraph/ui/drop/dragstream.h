// Reading the texts of drag data from another program: a QString whose
// stated length the bytes left cannot hold is refused before anything is
// allocated for it.
#pragma once

#include <QtCore/QDataStream>
#include <QtCore/QIODevice>
#include <QtCore/QString>
#include <QtCore/QtEndian>

namespace vyrMaterialGraph {

// One QString in the stream's form (big-endian byte length, UTF-16); false
// and the stream's status set when it is cut short or malformed.
inline bool readDragString(QDataStream &in, QString &out)
{
    QIODevice *device = in.device();
    const QByteArray head = device ? device->peek(4) : QByteArray();
    if (head.size() == 4 && in.byteOrder() == QDataStream::BigEndian) {
        const quint32 bytes = qFromBigEndian<quint32>(head.constData());
        if (bytes != 0xffffffffu && qint64(bytes) > device->bytesAvailable() - 4) {
            out.clear();
            in.setStatus(QDataStream::ReadPastEnd);
            return false;
        }
    }
    in >> out;
    return in.status() == QDataStream::Ok;
}

} // namespace vyrMaterialGraph
