#include "vyrcore/kcolormanagement.h"

#include <limits>

QByteArray KColorManagement::transformImage(const unsigned char *rgb, int width, int height)
{
    if (!rgb || width <= 0 || height <= 0)
        return {};
    const qint64 bytes = qint64(width) * height * 3;
    if (bytes > std::numeric_limits<int>::max())
        return {};
    return QByteArray(reinterpret_cast<const char *>(rgb), int(bytes));
}

bool KColorManagement::make_CLUT(float *table) const
{
    if (!table)
        return false;
    const float step = 1.0f / float(kClutSide - 1);
    for (int b = 0; b < kClutSide; ++b)
        for (int g = 0; g < kClutSide; ++g)
            for (int r = 0; r < kClutSide; ++r) {
                float *cell = table + ((size_t(b) * kClutSide + g) * kClutSide + r) * 3;
                cell[0] = float(r) * step;
                cell[1] = float(g) * step;
                cell[2] = float(b) * step;
            }
    return true;
}
