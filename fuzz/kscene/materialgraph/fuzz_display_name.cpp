// Feeds identifiers to the display-name maker: no piece may start with a
// blank or an underscore, and no blank may double.
#include <cstdint>
#include <cstdlib>

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include "kscene/materialgraph/core/parameters/displayname.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray identifier(reinterpret_cast<const char *>(data), int(size));
    const QString label = vyrMaterialGraph::displayNameFromIdentifier(identifier);
    if (label.contains(QLatin1String("  ")) || label.startsWith(QLatin1Char(' ')) || label.endsWith(QLatin1Char(' ')))
        std::abort();
    if (label.contains(QLatin1Char('_')))
        std::abort();
    return 0;
}
