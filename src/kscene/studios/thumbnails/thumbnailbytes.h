// The stored form of a studio thumbnail and the size it is rendered at.
#pragma once

#include <string>

#include <QtCore/QSize>
#include <QtGui/QImage>
#include <QtGui/QPixmap>

struct ThumbnailImage;

namespace studios {

constexpr int kThumbnailSide = 256;

// '0' followed by the pixmap as PNG (quality 99); empty when the pixmap is
// null or the save fails.
std::string thumbnailBytes(const QPixmap &pixmap);

// The render size scaled to fit 256 x 256 with its aspect ratio kept; an
// empty size for a size that is not positive.
QSize thumbnailSize(const QSize &renderSize);

// The picture top row first; a null image when the buffer does not hold
// exactly width x height x 3 bytes.
QImage imageFromThumbnail(const ThumbnailImage &image);

} // namespace studios
