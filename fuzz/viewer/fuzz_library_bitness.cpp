// Library headers: the first byte picks the name's suffix, the rest is the
// file.
#include <cstddef>
#include <cstdint>

#include <QtCore/QBuffer>
#include <QtCore/QByteArray>
#include <QtCore/QString>

#include "viewer/app/fileutils.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    static const char *const names[] = {"lib.so", "lib.dylib", "lib.dll", "lib.txt"};
    QByteArray bytes(reinterpret_cast<const char *>(data + 1), int(size - 1));
    QBuffer device(&bytes);
    device.open(QIODevice::ReadOnly);
    const int bits = viewer::libraryBitness(device, QString::fromLatin1(names[data[0] % 4]));
    if (bits != 0 && bits != 32 && bits != 64)
        __builtin_trap();
    return 0;
}
