// Feeds node paths to the path syntax: splitting, the sub-material
// position and the parameter steps with their array indices.
#include <cstdint>
#include <cstdlib>

#include <QtCore/QString>

#include "kscene/materialgraph/core/services/materialpath.h"

using namespace vyrMaterialGraph;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString path = QString::fromUtf8(reinterpret_cast<const char *>(data), int(size));
    const auto parts = splitMaterialPath(path);
    if (!parts)
        return 0;
    if (!path.startsWith(QLatin1Char('/')))
        std::abort();
    for (const QString &part : *parts) {
        if (part.isEmpty() || part.contains(QLatin1Char('/')))
            std::abort();
        if (const auto index = parseSubMaterialIndex(part)) {
            // Only sign and digits pass, and they read back as the number.
            const QString digits = part.startsWith(QLatin1Char('+')) ? part.mid(1) : part;
            if (QString::number(*index) != digits && digits.toLongLong() != *index)
                std::abort();
        }
        const auto step = parseMaterialPathStep(part);
        if (!step)
            continue;
        if (step->index < -1)
            std::abort();
        if (step->index == -1 && step->parameter != part)
            std::abort();
        if (step->index >= 0) {
            if (!part.startsWith(step->parameter) || !part.endsWith(QLatin1Char(']')))
                std::abort();
            const QString digits = part.mid(step->parameter.size() + 1, part.size() - step->parameter.size() - 2);
            if (digits.toInt() != step->index)
                std::abort();
        }
    }
    return 0;
}
