// Zip entry names and link targets: a name that passes never climbs out of
// the folder, and its clean form passes again unchanged.
#include <cstddef>
#include <cstdint>

#include <QtCore/QString>
#include <QtCore/QStringList>

#include "viewer/package/zipentryname.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString all = QString::fromUtf8(reinterpret_cast<const char *>(data), int(size));
    const int split = all.indexOf(QChar(0x7c));
    const QString name = split < 0 ? all : all.left(split);
    const QString target = split < 0 ? QString() : all.mid(split + 1);
    const QString clean = viewer::cleanZipEntryName(name);
    if (!clean.isEmpty()) {
        if (clean.startsWith(QLatin1Char('/')) || clean.contains(QLatin1Char('\\')) ||
            clean.split(QLatin1Char('/')).contains(QStringLiteral("..")) || viewer::cleanZipEntryName(clean) != clean)
            __builtin_trap();
    }
    if (viewer::isSafeZipLinkTarget(name, target) &&
        (target.startsWith(QLatin1Char('/')) || target.contains(QLatin1Char('\\')) || clean.isEmpty()))
        __builtin_trap();
    return 0;
}
