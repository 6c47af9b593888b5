// Strings in QDataStream records of outside input (drag payloads, update
// tokens).
#pragma once

#include <QtCore/QDataStream>
#include <QtCore/QIODevice>
#include <QtCore/QString>
#include <QtCore/QtEndian>

namespace vyr::vyrcore {

// `in >> text`, except that a length the bytes left cannot hold fails at
// once with ReadPastEnd (text cleared): Qt would first reserve up to 2 MB
// for it.
inline QDataStream &readString(QDataStream &in, QString &text)
{
    QIODevice *device = in.device();
    if (in.status() != QDataStream::Ok || !device || in.version() == 1)
        return in >> text;
    const QByteArray head = device->peek(4);
    if (head.size() == 4) {
        const quint32 bytes = in.byteOrder() == QDataStream::BigEndian ? qFromBigEndian<quint32>(head.constData())
                                                                       : qFromLittleEndian<quint32>(head.constData());
        if (bytes != 0xffffffffu && qint64(bytes) > device->bytesAvailable() - 4) {
            text.clear();
            in.skipRawData(int(device->bytesAvailable()));
            in.setStatus(QDataStream::ReadPastEnd);
            return in;
        }
    }
    return in >> text;
}

} // namespace vyr::vyrcore
