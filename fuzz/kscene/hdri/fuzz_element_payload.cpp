// Feeds bytes to the element tree's drag payload reader as a drop would
// bring them. What it reads must write back to the same bytes; what it
// refuses leaves no ids behind.
#include <cstdint>
#include <cstdlib>

#include <QtCore/QByteArray>
#include <QtCore/QList>

#include "kscene/hdri/editor/models/elementpayload.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    QList<qint64> ids{7};
    if (!vyr::hdri::readElementIds(bytes, ids)) {
        if (!ids.isEmpty())
            std::abort();
        return 0;
    }
    if (vyr::hdri::writeElementIds(ids) != bytes)
        std::abort();
    return 0;
}
