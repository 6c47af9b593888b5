// Feeds attribute texts to the node-metadata reader: as they come, and
// behind the marker with the bytes as the block. Whatever the reader gives
// must be what the writer writes, and read back to the same bytes.
#include <cstdint>
#include <cstdlib>

#include <QtCore/QByteArray>
#include <QtCore/QtGlobal>
#include <QtCore/QPointF>
#include <QtCore/QVariantMap>

#include "kscene/materialgraph/core/metadata/materialmeta.h"

namespace {

void quiet(QtMsgType, const QMessageLogContext &, const QString &) {}

void check(const QByteArray &text)
{
    const QVariantMap map = vyrMaterialGraph::decodeMaterialMeta(text);
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        const int type = it.value().userType();
        if (type != QMetaType::QString && type != QMetaType::QPointF)
            std::abort();
    }
    // Compared as bytes: a point may hold a NaN, which equals nothing.
    if (text.startsWith("--MATMETA--") && !map.isEmpty()) {
        const QByteArray again = vyrMaterialGraph::encodeMaterialMeta(map);
        if (vyrMaterialGraph::encodeMaterialMeta(vyrMaterialGraph::decodeMaterialMeta(again)) != again)
            std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Unknown versions are warned about; the warnings are not what is tested.
    static const QtMessageHandler previous = qInstallMessageHandler(&quiet);
    (void)previous;
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    check(bytes);
    check(QByteArray("--MATMETA--") + bytes.toBase64());
    return 0;
}
