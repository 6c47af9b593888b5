/*
 * Decodes material ids from drag data: text comes off the stream through readString and becomes an
 * id only if parseMaterialId accepts it.
 */
#include "kscene/materialgraph/ui/drop/materialdragpayload.h"

#include <QtCore/QDataStream>

#include "vyrcore/kdatastream.h"

namespace vyrMaterialGraph {
namespace materialdragpayload {

bool parseMaterialId(const QString &text, int32_t &id)
{
    bool ok = false;
    const uint value = text.toUInt(&ok);
    // toUInt takes values up to 4294967295; without the bound, 2147483648 would turn negative as
    // an int32_t.
    if (!ok || value > uint(INT32_MAX))
        return false;
    id = int32_t(value);
    return true;
}

bool readMaterialId(const QByteArray &bytes, int32_t &id)
{
    QDataStream in(bytes);
    QString text;
    return vyr::vyrcore::readString(in, text).status() == QDataStream::Ok && parseMaterialId(text, id);
}

QVector<int32_t> readMaterialIds(const QByteArray &bytes)
{
    QVector<int32_t> ids;
    QDataStream in(bytes);
    while (!in.atEnd()) {
        QString text;
        if (vyr::vyrcore::readString(in, text).status() != QDataStream::Ok)
            break;
        int32_t id = -1;
        // The stream already stands past a refused entry, so the loop can go on.
        if (parseMaterialId(text, id))
            ids << id;
    }
    return ids;
}

} // namespace materialdragpayload
} // namespace vyrMaterialGraph
