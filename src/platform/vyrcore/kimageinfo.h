// What the editors show of an image file: its name, its pixel size, the
// physical size its header states and a small thumbnail read from it. The
// file is outside input: a file that cannot be decoded still counts as a
// file, only without thumbnail and size.
#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QMetaType>
#include <QtCore/QSize>
#include <QtCore/QSizeF>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtGui/QImage>

class KImageInfo {
public:
    // The longest side of a thumbnail, in pixels.
    static constexpr int kThumbnailSide = 120;

    KImageInfo() = default;

    // A regular file that exists gives valid information; its thumbnail is
    // null when the file is no image we can decode.
    static KImageInfo read(const QString &fileName);
    // The same without the thumbnail: the sizes as the file's header gives them.
    static KImageInfo readHeader(const QString &fileName);

    bool isValid() const { return !m_fileName.isEmpty(); }
    QString fileName() const { return m_fileName; }
    bool hasThumbnail() const { return !m_thumbnail.isNull(); }
    // At most kThumbnailSide on its longer side, display-encoded.
    QImage thumbnail() const { return m_thumbnail; }
    // The file's own size in pixels; invalid when it could not be read.
    QSize size() const { return m_size; }
    // The file states its resolution (PNG pHYs in metres, JPEG JFIF or
    // Exif-less density in inches or centimetres).
    bool hasPhysicalSize() const { return m_sizeMeters.isValid(); }
    // Width and height in metres; invalid without a stated resolution.
    QSizeF sizeMeters() const { return m_sizeMeters; }

    // The file-dialog filters of the texture images and of the volumes.
    static QString imageFileTypesFilter();
    static QString volumeFileTypesFilter();
    // Lower-case extensions without the dot.
    static QStringList imageExtensions();
    static QStringList volumeExtensions();

    // The pixels per metre along x and y that the head of a PNG or JPEG file
    // states; false for other data, no statement, or a malformed head.
    static bool readResolution(const QByteArray &head, double &perMeterX, double &perMeterY);

private:
    // From the head of the file, once the pixel size is known.
    void readPhysicalSize();

    QString m_fileName;
    QImage m_thumbnail;
    QSize m_size;
    QSizeF m_sizeMeters;
};

Q_DECLARE_METATYPE(KImageInfo)
