#include "vyrcore/kimageinfo.h"

#include <algorithm>
#include <cmath>

#include <QtCore/QFileInfo>
#include <QtCore/QStringList>

#include "vyrrender/images/vyrimageio.h"

namespace {

// Extensions of the file dialogs, by kind.
constexpr const char *kImageExtensions[] = {"png", "jpg", "jpeg", "exr", "hdr", "tif", "tiff", "bmp", "tga"};
constexpr const char *kVolumeExtensions[] = {"vdb", "nvdb"};

template <size_t N> QString filterOf(const char *label, const char *const (&extensions)[N])
{
    QStringList patterns;
    for (const char *e : extensions)
        patterns << QStringLiteral("*.") + QLatin1String(e);
    return QStringLiteral("%1 (%2);;All Files (*)").arg(QLatin1String(label), patterns.join(QLatin1Char(' ')));
}

uint8_t toByte(float v)
{
    // Not-a-number fails the comparison.
    if (!(v > 0.f))
        return 0;
    return uint8_t(std::min(v, 1.f) * 255.f + 0.5f);
}

float srgbEncode(float linear)
{
    return linear <= 0.0031308f ? 12.92f * linear : 1.055f * std::pow(linear, 1.f / 2.4f) - 0.055f;
}

// The decoded pixels as a display image: linear values are encoded, values
// outside 0..1 and not-a-number are clamped.
QImage toImage(const vyrImage_data &data)
{
    if (!data.valid() || data.channels < 1)
        return QImage();
    QImage image(data.width, data.height, QImage::Format_RGBA8888);
    if (image.isNull())
        return QImage();
    auto byteOf = [&](float v) { return toByte(data.srgb || !(v > 0.f) ? v : srgbEncode(std::min(v, 1.f))); };
    const int c = data.channels;
    for (int y = 0; y < data.height; ++y) {
        uchar *row = image.scanLine(y);
        const float *p = data.pixels.data() + size_t(y) * size_t(data.width) * size_t(c);
        for (int x = 0; x < data.width; ++x, p += c) {
            const uint8_t r = byteOf(p[0]);
            row[x * 4 + 0] = r;
            row[x * 4 + 1] = c >= 3 ? byteOf(p[1]) : r;
            row[x * 4 + 2] = c >= 3 ? byteOf(p[2]) : r;
            // Alpha is never display-encoded.
            const float a = c == 4 ? p[3] : c == 2 ? p[1] : 1.f;
            row[x * 4 + 3] = toByte(a);
        }
    }
    return image;
}

} // namespace

KImageInfo KImageInfo::read(const QString &fileName)
{
    KImageInfo info;
    const QFileInfo file(fileName);
    if (fileName.isEmpty() || !file.isFile())
        return info;
    info.m_fileName = fileName;
    vyrImage_data data;
    bool scaled = false;
    // Read at thumbnail size: the file's own size may be anything.
    if (vyr_image_load_bounded(file.absoluteFilePath().toStdString(), size_t(kThumbnailSide) * kThumbnailSide, data,
                               scaled)) {
        QImage image = toImage(data);
        if (image.width() > kThumbnailSide || image.height() > kThumbnailSide)
            image = image.scaled(kThumbnailSide, kThumbnailSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        info.m_thumbnail = image;
    }
    return info;
}

QString KImageInfo::imageFileTypesFilter() { return filterOf("Images", kImageExtensions); }

QString KImageInfo::volumeFileTypesFilter() { return filterOf("Volumes", kVolumeExtensions); }
