#include "vyrcore/kimageinfo.h"

#include <QtCore/QFileInfo>
#include <QtCore/QStringList>
#include <QtGui/QImageReader>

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
        // The bounded read tells the size only when it did not scale.
        const QSize header = QImageReader(file.absoluteFilePath()).size();
        info.m_size = header.isValid() ? header : (scaled ? QSize() : QSize(data.width, data.height));
        QImage image = vyr_image_to_qimage(data, true);
        if (image.width() > kThumbnailSide || image.height() > kThumbnailSide)
            image = image.scaled(kThumbnailSide, kThumbnailSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        info.m_thumbnail = image;
    }
    return info;
}

KImageInfo KImageInfo::readHeader(const QString &fileName)
{
    KImageInfo info;
    const QFileInfo file(fileName);
    if (fileName.isEmpty() || !file.isFile())
        return info;
    info.m_fileName = fileName;
    info.m_size = QImageReader(file.absoluteFilePath()).size();
    return info;
}

QString KImageInfo::imageFileTypesFilter() { return filterOf("Images", kImageExtensions); }

QString KImageInfo::volumeFileTypesFilter() { return filterOf("Volumes", kVolumeExtensions); }
