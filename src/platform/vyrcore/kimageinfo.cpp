#include "vyrcore/kimageinfo.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QStringList>
#include <QtCore/QtEndian>
#include <QtGui/QImageReader>

#include <cstring>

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

template <size_t N> QStringList listOf(const char *const (&extensions)[N])
{
    QStringList out;
    for (const char *e : extensions)
        out << QLatin1String(e);
    return out;
}

// The resolution statements sit near the start of a file.
constexpr qint64 kHeadBytes = 64 * 1024;

bool pngResolution(const QByteArray &d, double &x, double &y)
{
    static const char signature[] = "\x89PNG\r\n\x1a\n";
    if (d.size() < 8 || std::memcmp(d.constData(), signature, 8) != 0)
        return false;
    qint64 at = 8;
    while (at + 8 <= d.size()) {
        const quint32 length = qFromBigEndian<quint32>(d.constData() + at);
        const QByteArray kind = d.mid(int(at + 4), 4);
        if (length > quint32(0x7fffffff) || at + 12 + qint64(length) > d.size())
            return false;
        if (kind == "IDAT" || kind == "IEND")
            return false;
        if (kind == "pHYs" && length == 9) {
            const char *p = d.constData() + at + 8;
            const quint32 px = qFromBigEndian<quint32>(p), py = qFromBigEndian<quint32>(p + 4);
            // Unit 1 is the metre; 0 states only the pixels' aspect.
            if (p[8] != 1 || px == 0 || py == 0)
                return false;
            x = px;
            y = py;
            return true;
        }
        at += 12 + qint64(length);
    }
    return false;
}

bool jpegResolution(const QByteArray &d, double &x, double &y)
{
    const auto *u = reinterpret_cast<const uchar *>(d.constData());
    if (d.size() < 4 || u[0] != 0xFF || u[1] != 0xD8)
        return false;
    qint64 at = 2;
    while (at + 4 <= d.size()) {
        if (u[at] != 0xFF)
            return false;
        const uchar marker = u[at + 1];
        // Start of scan: no header segment follows.
        if (marker == 0xDA || marker == 0xD9)
            return false;
        const quint16 length = qFromBigEndian<quint16>(d.constData() + at + 2);
        if (length < 2 || at + 2 + length > d.size())
            return false;
        if (marker == 0xE0 && length >= 16 && std::memcmp(d.constData() + at + 4, "JFIF\0", 5) == 0) {
            const uchar units = u[at + 11];
            const quint16 dx = qFromBigEndian<quint16>(d.constData() + at + 12);
            const quint16 dy = qFromBigEndian<quint16>(d.constData() + at + 14);
            if (dx == 0 || dy == 0)
                return false;
            // 1 dots per inch, 2 per centimetre, 0 only the aspect.
            const double perMeter = units == 1 ? 1.0 / 0.0254 : units == 2 ? 100.0 : 0.0;
            if (perMeter == 0.0)
                return false;
            x = dx * perMeter;
            y = dy * perMeter;
            return true;
        }
        at += 2 + length;
    }
    return false;
}

} // namespace

KImageInfo KImageInfo::read(const QString &fileName)
{
    KImageInfo info;
    const QFileInfo file(fileName);
    if (fileName.isEmpty() || !file.isFile())
        return info;
    info.m_fileName = fileName;
    QImageReader reader(fileName);
    info.m_size = reader.size();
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
        if (!info.m_size.isValid() && !scaled)
            info.m_size = QSize(data.width, data.height);
    }
    // Formats Qt's readers do not know (EXR, Radiance) tell their size
    // only to the render library's reader.
    if (!info.m_size.isValid() && info.hasThumbnail()) {
        vyrImage_data full;
        if (vyr_image_load(file.absoluteFilePath().toStdString(), full))
            info.m_size = QSize(full.width, full.height);
    }
    info.readPhysicalSize();
    return info;
}

void KImageInfo::readPhysicalSize()
{
    QFile head(m_fileName);
    double perMeterX = 0, perMeterY = 0;
    if (m_size.isValid() && head.open(QIODevice::ReadOnly) &&
        readResolution(head.read(kHeadBytes), perMeterX, perMeterY))
        m_sizeMeters = QSizeF(m_size.width() / perMeterX, m_size.height() / perMeterY);
}

KImageInfo KImageInfo::readHeader(const QString &fileName)
{
    KImageInfo info;
    const QFileInfo file(fileName);
    if (fileName.isEmpty() || !file.isFile())
        return info;
    info.m_fileName = fileName;
    info.m_size = QImageReader(file.absoluteFilePath()).size();
    info.readPhysicalSize();
    return info;
}

QString KImageInfo::imageFileTypesFilter() { return filterOf("Images", kImageExtensions); }

QString KImageInfo::volumeFileTypesFilter() { return filterOf("Volumes", kVolumeExtensions); }

QStringList KImageInfo::imageExtensions() { return listOf(kImageExtensions); }

QStringList KImageInfo::volumeExtensions() { return listOf(kVolumeExtensions); }

bool KImageInfo::readResolution(const QByteArray &head, double &perMeterX, double &perMeterY)
{
    return pngResolution(head, perMeterX, perMeterY) || jpegResolution(head, perMeterX, perMeterY);
}
