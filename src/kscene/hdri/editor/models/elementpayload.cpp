#include "kscene/hdri/editor/models/elementpayload.h"

#include <QtCore/QDataStream>
#include <QtCore/QIODevice>

namespace vyr {
namespace hdri {

QByteArray writeElementIds(const QList<qint64> &ids)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << qint32(ids.size());
    for (qint64 id : ids)
        out << id;
    return bytes;
}

bool readElementIds(const QByteArray &bytes, QList<qint64> &ids)
{
    ids.clear();
    if (bytes.size() < 4)
        return false;
    QDataStream in(bytes);
    qint32 count = 0;
    in >> count;
    // The count is checked against the bytes before anything is read: a
    // forged count would otherwise run two thousand million reads past the
    // end. Bytes beyond the ids are a payload that is not ours.
    const qint64 room = (qint64(bytes.size()) - 4) / 8;
    if (count < 0 || qint64(count) != room || (qint64(bytes.size()) - 4) % 8 != 0)
        return false;
    for (qint32 i = 0; i < count; ++i) {
        qint64 id = 0;
        in >> id;
        ids.append(id);
    }
    if (in.status() != QDataStream::Ok) {
        ids.clear();
        return false;
    }
    return true;
}

} // namespace hdri
} // namespace vyr
