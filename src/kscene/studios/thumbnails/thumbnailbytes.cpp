/*
 * Converts between the renderer's raw pixels, Qt images and the stored byte string. Sizes and
 * buffers are checked first, and bad input gives an empty result instead of an error.
 */
#include "kscene/studios/thumbnails/thumbnailbytes.h"

#include <limits>

#include <QtCore/QBuffer>
#include <QtCore/QByteArray>

#include "kscene/studios/thumbnails/thumbnailrenderer.h"

bool ThumbnailImage::isComplete() const
{
    if (width == 0 || height == 0)
        return false;
    const uint64_t expected = uint64_t(width) * uint64_t(height) * 3u;
    return expected <= uint64_t(std::numeric_limits<int>::max()) && uint64_t(pixels.size()) == expected;
}

namespace studios {

std::string thumbnailBytes(const QPixmap &pixmap)
{
    if (pixmap.isNull())
        return {};
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly) || !pixmap.save(&buffer, "PNG", 99) || bytes.isEmpty())
        return {};
    // Built with an explicit length because PNG data contains zero bytes, which would end a C
    // string early.
    return std::string("0") + std::string(bytes.constData(), size_t(bytes.size()));
}

QSize thumbnailSize(const QSize &renderSize)
{
    if (renderSize.width() <= 0 || renderSize.height() <= 0)
        return {};
    return renderSize.scaled(kThumbnailSide, kThumbnailSide, Qt::KeepAspectRatio);
}

QImage imageFromThumbnail(const ThumbnailImage &image)
{
    if (!image.isComplete())
        return {};
    // The row length is passed explicitly since QImage otherwise expects rows padded to four
    // bytes: 150 pixels take 450 bytes here, not 452.
    const int width = int(image.width), height = int(image.height);
    // Wrapped only for the copy: the image must not outlive the buffer.
    const QImage wrapped(image.pixels.data(), width, height, 3 * width, QImage::Format_RGB888);
    // Flips vertically only, turning bottom row first into top row first.
    return wrapped.mirrored(false, true);
}

} // namespace studios
