// The colour drag payload: any bytes must read to a colour or fail cleanly.
#include <cstddef>
#include <cstdint>

#include <QtCore/QByteArray>
#include <QtCore/QDataStream>

#include "vyrcore/kcolor.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), int(size));
    QDataStream in(bytes);
    KColor color;
    in >> color;
    if (in.status() != QDataStream::Ok && color.isValid())
        __builtin_trap();
    return 0;
}
