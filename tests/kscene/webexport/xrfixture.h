// Frames for the web export tests: numbered images of distinct colours, as
// a render writes them.
#pragma once

#include <QtCore/QDir>
#include <QtCore/QString>
#include <QtGui/QColor>
#include <QtGui/QImage>

namespace xrtest {

// first.ext, first+1.ext ... each a plain picture of its own hue.
inline void writeFrames(const QString &folder, int first, int count, const char *extension = "jpg", int size = 16)
{
    QDir().mkpath(folder);
    for (int i = first; i < first + count; ++i) {
        QImage image(size, size, QImage::Format_RGB32);
        image.fill(QColor::fromHsv((i * 37) % 360, 200, 220));
        image.save(QDir(folder).filePath(QStringLiteral("%1.%2").arg(i).arg(QLatin1String(extension))));
    }
}

} // namespace xrtest
