// Packed texts and compressed bytes: any input unpacks or gives nothing,
// never more than the output cap.
#include <cstddef>
#include <cstdint>

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include "viewer/app/systemutils.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    if (viewer::uncompressBytes(bytes).size() > viewer::kMaxUncompressedSize)
        __builtin_trap();
    viewer::unpackText(QString::fromLatin1(bytes));
    return 0;
}
