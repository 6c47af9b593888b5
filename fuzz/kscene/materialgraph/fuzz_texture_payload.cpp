// The drags the material editor reads: a texture node dragged off a
// parameter (material id text, parameter, owner and texture ids), a list of
// texture files and the material ids of a material drag. Any bytes give the
// fields the stream spells or a refusal with every field at its start
// value; what was read writes back to bytes that read the same.
#include <cstddef>
#include <cstdint>

#include <QtCore/QByteArray>
#include <QtCore/QDataStream>
#include <QtCore/QMimeData>

#include "kscene/materialgraph/ui/drop/internaltexturepayload.h"
#include "kscene/materialgraph/ui/drop/materialdragpayload.h"
#include "vyrcore/kmimetypes.h"

using vyrMaterialGraph::InternalTexturePayload;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));

    InternalTexturePayload payload;
    payload.materialId = 7;
    payload.parameter = QStringLiteral("stale");
    if (InternalTexturePayload::decode(bytes, payload)) {
        if (payload.materialId < -1 || payload.materialId > qint64(UINT32_MAX))
            __builtin_trap();
        InternalTexturePayload again;
        if (!InternalTexturePayload::decode(payload.encode(), again) || again.materialId != payload.materialId ||
            again.parameter != payload.parameter || again.ownerNode != payload.ownerNode ||
            again.textureNode != payload.textureNode)
            __builtin_trap();
    } else if (payload.materialId != -1 || !payload.parameter.isEmpty() || payload.ownerNode.isValid() ||
               payload.textureNode.isValid()) {
        __builtin_trap();
    }

    QMimeData mime;
    mime.setData(QLatin1String(KMimeTypes::TEXTURE), bytes);
    const QStringList files = KMimeTypes::decodeTextures(&mime);
    if (KMimeTypes::isTexture(&mime, false) != !files.isEmpty())
        __builtin_trap();
    for (const QString &f : files)
        if (f.isEmpty())
            __builtin_trap();
    if (!files.isEmpty()) {
        QMimeData back;
        back.setData(QLatin1String(KMimeTypes::TEXTURE), KMimeTypes::encodeTextures(files));
        if (KMimeTypes::decodeTextures(&back) != files)
            __builtin_trap();
    }

    namespace mdp = vyrMaterialGraph::materialdragpayload;
    const QVector<int32_t> ids = mdp::readMaterialIds(bytes);
    int32_t first = -1;
    if (mdp::readMaterialId(bytes, first) && (ids.isEmpty() || ids.first() != first))
        __builtin_trap();
    QByteArray written;
    {
        QDataStream out(&written, QIODevice::WriteOnly);
        for (int32_t id : ids) {
            if (id < 0)
                __builtin_trap();
            out << QString::number(id);
        }
    }
    if (mdp::readMaterialIds(written) != ids)
        __builtin_trap();
    return 0;
}
