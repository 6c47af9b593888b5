// The thumbnail line of a scene file and the picture it holds.
#include <cstddef>
#include <cstdint>

#include <QtCore/QBuffer>
#include <QtCore/QByteArray>
#include <QtGui/QImage>

#include "viewer/app/fileutils.h"

// Runs the input through the line reader and then the image decoder, trapping if the picture
// exceeds the side limit.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    // QBuffer keeps a pointer to bytes, which must therefore outlive it.
    QBuffer device(&bytes);
    device.open(QIODevice::ReadOnly);
    const QByteArray hex = viewer::readThumbnailLine(device);
    const QImage image = viewer::decodeThumbnail(hex);
    // A null image passes; a side of exactly kMaxThumbnailSide is accepted, one pixel more traps.
    if (!image.isNull() && (image.width() > viewer::kMaxThumbnailSide || image.height() > viewer::kMaxThumbnailSide))
        __builtin_trap();
    return 0;
}
