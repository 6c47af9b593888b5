// What the editors show of an image file: its name and a small thumbnail
// read from it. The file is outside input: a file that cannot be decoded
// still counts as a file, only without thumbnail.
#pragma once

#include <QtCore/QMetaType>
#include <QtCore/QString>
#include <QtGui/QImage>

class KImageInfo {
public:
    // The longest side of a thumbnail, in pixels.
    static constexpr int kThumbnailSide = 120;

    KImageInfo() = default;

    // A regular file that exists gives valid information; its thumbnail is
    // null when the file is no image we can decode.
    static KImageInfo read(const QString &fileName);
    // The same without the thumbnail: the size as the file's header gives it.
    static KImageInfo readHeader(const QString &fileName);

    bool isValid() const { return !m_fileName.isEmpty(); }
    QString fileName() const { return m_fileName; }
    bool hasThumbnail() const { return !m_thumbnail.isNull(); }
    // At most kThumbnailSide on its longer side, display-encoded.
    QImage thumbnail() const { return m_thumbnail; }
    // The file's own size in pixels; invalid when it could not be read.
    QSize size() const { return m_size; }

    // The file-dialog filters of the texture images and of the volumes.
    static QString imageFileTypesFilter();
    static QString volumeFileTypesFilter();

private:
    QString m_fileName;
    QImage m_thumbnail;
    QSize m_size;
};

Q_DECLARE_METATYPE(KImageInfo)
