// Style-sheet platform blocks and the font-size rule over any text.
#include <cstddef>
#include <cstdint>

#include <QtCore/QString>

#include "viewer/app/stylesheet.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), int(size));
    bool ok = true;
    const QString result = viewer::preprocessStyleSheet(text, &ok);
    if (!result.endsWith(QLatin1Char('\n')))
        __builtin_trap();
    viewer::applyFontSizeRule(text, 144.0);
    return 0;
}
