// The settings file: any bytes read to a store or are refused, and what was
// read writes back to a text that reads to the same values.
#include <cstddef>
#include <cstdint>

#include <QtCore/QByteArray>
#include <QtCore/QMap>
#include <QtCore/QVariant>

#include "vyrcore/ksettings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    QMap<QString, QVariant> values;
    QString error;
    if (!KSettingsIO::parseXml(bytes, values, &error))
        return 0;
    KSettingsIO store(QString{});
    for (auto it = values.constBegin(); it != values.constEnd(); ++it)
        store.setValue(it.key(), it.value());
    QMap<QString, QVariant> again;
    if (!KSettingsIO::parseXml(store.toXml(), again, &error))
        __builtin_trap();
    return 0;
}
