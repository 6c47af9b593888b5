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
