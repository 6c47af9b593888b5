// The comment block at the top of a script: any bytes give exactly the three
// keys, an author and a version that are never empty, and the same answer
// read twice.
#include <cstdint>
#include <cstdlib>

#include <QtCore/QBuffer>

#include "scripting/runtime/scriptheader.h"

namespace {

QMap<QString, QString> parse(QByteArray &bytes)
{
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    return parseScriptHeader(buffer);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    const QMap<QString, QString> header = parse(bytes);
    if (header.keys() != QStringList{QStringLiteral("author"), QStringLiteral("description"), QStringLiteral("version")})
        __builtin_trap();
    if (header.value(QStringLiteral("author")).isEmpty() || header.value(QStringLiteral("version")).isEmpty())
        __builtin_trap();
    if (parse(bytes) != header)
        __builtin_trap();
    return 0;
}
