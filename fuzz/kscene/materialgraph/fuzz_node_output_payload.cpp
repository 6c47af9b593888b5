// The graph editor's drag payloads: any bytes either decode to exactly the
// one non-null node id they encode, or are refused; and either decode to
// one non-empty shader-type name that encodes to the same bytes, or are
// refused with the name cleared.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <QtCore/QByteArray>
#include <QtCore/QMimeData>

#include "kscene/materialgraph/core/types/shadertypepayload.h"
#include "kscene/materialgraph/ui/editor/canvas/nodeoutputpayload.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace vyrMaterialGraph;
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    NodeId id;
    const bool ok = decodeNodeOutput(bytes, id);
    if (ok && (bytes.size() != 4 || !id.isValid() || encodeNodeOutput(id) != bytes))
        std::abort();
    if (!ok && bytes.size() == 4 && bytes != QByteArray(4, '\0'))
        std::abort();
    QMimeData mime;
    mime.setData(QLatin1String(kNodeOutputMime), bytes);
    if (!hasNodeOutput(&mime))
        std::abort();

    QString name = QStringLiteral("x");
    if (decodeShaderTypePayload(bytes, name)) {
        if (name.isEmpty() || encodeShaderTypePayload(name) != bytes)
            std::abort();
    } else if (!name.isEmpty()) {
        std::abort();
    }
    return 0;
}
