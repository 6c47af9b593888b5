#include "vyrrender/images/vyrimageio.h"

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <new>
#include <string>

#include "vyrrender/core/vyrsavefile.h"
#include "vyrrender/images/vyrimageio_internal.h"

namespace vyrimageio {

bool commitTemporary(vyrTemp_file &temporary, std::string *error)
{
    return temporary.commit() || fail(error, "Cannot replace " + temporary.path() + ": " + temporary.error_text());
}

void fitted(long long width, long long height, size_t maxPixels, int &outWidth, int &outHeight)
{
    outWidth = int(width);
    outHeight = int(height);
    if (size_t(width) * size_t(height) <= maxPixels)
        return;
    const double scale = std::sqrt(double(maxPixels) / (double(width) * double(height)));
    outWidth = std::clamp(int(double(width) * scale), 1, int(width));
    outHeight = std::clamp(int(double(height) * scale), 1, int(height));
}

} // namespace vyrimageio

namespace {

using vyrimageio::fail;

bool startsWith(const uint8_t *data, size_t size, const char *magic)
{
    const size_t length = std::strlen(magic);
    return size >= length && std::memcmp(data, magic, length) == 0;
}

bool isExr(const uint8_t *data, size_t size) { return startsWith(data, size, "\x76\x2f\x31\x01"); }
bool isHdr(const uint8_t *data, size_t size) { return startsWith(data, size, "#?"); }

QSize fitted(long long width, long long height, size_t maxPixels)
{
    int w = 0, h = 0;
    vyrimageio::fitted(width, height, maxPixels, w, h);
    return QSize(w, h);
}

// Box filter down to `target` (never up), channel by channel.
void shrink(vyrImage_data &image, QSize target)
{
    const int w = target.width(), h = target.height(), c = image.channels;
    std::vector<float> pixels(size_t(w) * size_t(h) * size_t(c));
    for (int y = 0; y < h; ++y) {
        const int y0 = int((long long)y * image.height / h), y1 = std::max(y0 + 1, int((long long)(y + 1) * image.height / h));
        for (int x = 0; x < w; ++x) {
            const int x0 = int((long long)x * image.width / w), x1 = std::max(x0 + 1, int((long long)(x + 1) * image.width / w));
            float *out = &pixels[(size_t(y) * w + x) * c];
            for (int sy = y0; sy < y1; ++sy)
                for (int sx = x0; sx < x1; ++sx)
                    for (int k = 0; k < c; ++k)
                        out[k] += image.pixels[(size_t(sy) * image.width + sx) * c + k];
            const float n = float((y1 - y0) * (x1 - x0));
            for (int k = 0; k < c; ++k)
                out[k] /= n;
        }
    }
    image.pixels.swap(pixels);
    image.width = w;
    image.height = h;
}

// The most pixels a file may name: more than any of the formats' own
// compression gives from its bytes, and a megapixel from any file. A GIF
// of a few bytes may name a screen of tens of millions of pixels, which
// Qt's reader fills before anything is read, and which would take
// gigabytes here as floats.
constexpr size_t kPixelsPerFileByte = size_t(1) << 14, kPixelsOfAnyFile = size_t(1) << 20;

bool sizeFitsFile(const QSize &size, size_t fileBytes)
{
    const size_t pixels = size_t(size.width()) * size_t(size.height());
    return pixels <= kPixelsOfAnyFile || pixels / kPixelsPerFileByte <= fileBytes;
}

// An icon or cursor file lists where each of its pictures lies and how
// long it is. Qt's reader sets aside as many bytes as an entry says before
// it reads them, up to 2 GB for a file of a few bytes: each entry must lie
// within the file.
bool iconEntriesInFile(const uint8_t *data, size_t size)
{
    if (size < 6)
        return false;
    const size_t count = qFromLittleEndian<quint16>(data + 4);
    if (6 + 16 * count > size)
        return false;
    for (size_t i = 0; i < count; ++i) {
        const uint8_t *entry = data + 6 + 16 * i;
        const size_t bytes = qFromLittleEndian<quint32>(entry + 8), offset = qFromLittleEndian<quint32>(entry + 12);
        if (offset > size || bytes > size - offset)
            return false;
    }
    return true;
}

// An Apple icon file is a run of blocks, each a type and a big-endian
// length that counts its own eight bytes; its table of contents lists the
// others' lengths again. Qt's reader sets aside what either says, as for
// the icons above.
bool icnsBlocksInFile(const uint8_t *data, size_t size)
{
    for (size_t at = 8; at + 8 <= size;) {
        const size_t length = qFromBigEndian<quint32>(data + at + 4);
        if (length < 8 || length > size - at)
            return false;
        if (std::memcmp(data + at, "TOC ", 4) == 0)
            for (size_t entry = at + 8; entry + 8 <= at + length; entry += 8) {
                const size_t listed = qFromBigEndian<quint32>(data + entry + 4);
                if (listed < 8 || listed > size)
                    return false;
            }
        at += length;
    }
    return true;
}

// Formats other than PNG, through Qt's plug-ins. The image is converted in
// place where its format allows, and only the channels asked for are kept.
bool decodeQt(const uint8_t *data, size_t size, vyrImage_data &out, std::string *error,
              size_t maxPixels = kVyrImageMaxPixels, QSize *original = nullptr, bool dropAlpha = false)
{
    QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), int(std::min<size_t>(size, INT32_MAX)));
    QBuffer buffer(&bytes);
    QImageReader reader(&buffer);
    const QByteArray format = reader.format();
    if (((format == "ico" || format == "cur") && !iconEntriesInFile(data, size)) ||
        (format == "icns" && !icnsBlocksInFile(data, size)))
        return fail(error, "An icon's picture runs past the end of the file");
    QSize size2 = reader.size();
    // Qt's GIF reader tells the first picture's size but fills the whole
    // screen the header names.
    if (format == "gif" && size >= 10)
        size2 = size2.expandedTo(QSize(qFromLittleEndian<quint16>(data + 6), qFromLittleEndian<quint16>(data + 8)));
    if (size2.isValid() && !vyrimageio::sizeAllowed(size2.width(), size2.height()))
        return fail(error, "Image too large");
    if (size2.isValid() && !sizeFitsFile(size2, size))
        return fail(error, "Image too large for its file (" + std::to_string(size2.width()) + " x " +
                               std::to_string(size2.height()) + " pixels in " + std::to_string(size) + " bytes)");
    if (original)
        *original = size2;
    if (size2.isValid() && size_t(size2.width()) * size_t(size2.height()) > maxPixels)
        reader.setScaledSize(fitted(size2.width(), size2.height(), maxPixels));
    QImage image;
    bool alpha = false;
    // Qt's readers throw where they cannot get the memory.
    try {
        image = reader.read();
        if (image.isNull())
            return fail(error, "Unreadable image: " + reader.errorString().toStdString());
        if (!vyrimageio::sizeAllowed(image.width(), image.height()))
            return fail(error, "Image too large");
        alpha = image.hasAlphaChannel() && !dropAlpha;
        image.convertTo(QImage::Format_RGBA8888);
    } catch (const std::bad_alloc &) {
        image = QImage();
    }
    if (image.isNull())
        return fail(error, "Out of memory for the image");
    out = vyrImage_data();
    out.width = image.width();
    out.height = image.height();
    out.channels = alpha ? 4 : 3;
    out.srgb = true;
    out.channel_names = alpha ? std::vector<std::string>{"R", "G", "B", "A"} : std::vector<std::string>{"R", "G", "B"};
    out.pixels.resize(size_t(out.width) * out.height * out.channels);
    float *p = out.pixels.data();
    for (int y = 0; y < out.height; ++y) {
        const uchar *row = image.constScanLine(y);
        for (int x = 0; x < out.width; ++x)
            for (int c = 0; c < out.channels; ++c)
                *p++ = row[x * 4 + c] / 255.f;
    }
    return true;
}

// Any image as RGB: grey repeated, alpha left out.
void keepRgb(vyrImage_data &image)
{
    if (image.channels == 3)
        return;
    const size_t count = size_t(image.width) * size_t(image.height);
    const int c = image.channels;
    std::vector<float> rgb(count * 3);
    for (size_t i = 0; i < count; ++i)
        for (int k = 0; k < 3; ++k)
            rgb[i * 3 + size_t(k)] = image.pixels[i * size_t(c) + size_t(c >= 3 ? k : 0)];
    image.pixels.swap(rgb);
    image.channels = 3;
    image.channel_names.resize(3);
}

uint8_t toByte(float value, bool encode)
{
    if (!std::isfinite(value))
        value = 0.f;
    value = std::clamp(value, 0.f, 1.f);
    if (encode)
        value = value <= 0.0031308f ? value * 12.92f : 1.055f * std::pow(value, 1.f / 2.4f) - 0.055f;
    return uint8_t(std::lround(value * 255.f));
}

bool saveQt(const std::string &path, const char *qtFormat, const vyrImage_data &image, std::string *error)
{
    if (!QImageWriter::supportedImageFormats().contains(qtFormat))
        return fail(error, std::string("No image writer for ") + qtFormat + " is installed");
    const QImage qimage = vyr_image_to_qimage(image, std::strcmp(qtFormat, "jpeg") != 0);
    if (qimage.isNull())
        return fail(error, "Out of memory for " + path);
    vyrSave_file out(QFile::decodeName(path.c_str()));
    if (!out.isOpen())
        return fail(error, "Cannot write " + path + ": " + out.errorString().toStdString());
    QImageWriter writer(out.device(), qtFormat);
    if (std::strcmp(qtFormat, "jpeg") == 0)
        writer.setQuality(95);
    if (!writer.write(qimage))
        return fail(error, "Cannot write " + path + ": " + writer.errorString().toStdString());
    return out.commit() || fail(error, "Cannot replace " + path + ": " + out.errorString().toStdString());
}

} // namespace

QImage vyr_image_to_qimage(const vyrImage_data &image, bool keepAlpha)
{
    const bool hasAlpha = image.channels == 4 || image.channels == 2;
    const bool alpha = keepAlpha && hasAlpha;
    QImage out(image.width, image.height, alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    if (out.isNull() || !image.valid())
        return out;
    const int stride = alpha ? 4 : 3;
    const bool grey = image.channels < 3;
    for (int y = 0; y < image.height; ++y) {
        uchar *row = out.scanLine(y);
        const float *src = &image.pixels[size_t(y) * image.width * image.channels];
        for (int x = 0; x < image.width; ++x, src += image.channels) {
            for (int c = 0; c < 3; ++c)
                row[x * stride + c] = toByte(src[grey ? 0 : c], !image.srgb);
            if (alpha)
                row[x * stride + 3] = toByte(src[image.channels - 1], false);
        }
    }
    return out;
}

bool vyr_image_decode(const uint8_t *data, size_t size, vyrImage_data &out, std::string *error)
{
    if (!data || size == 0)
        return fail(error, "Empty image");
    if (isExr(data, size))
        return vyrimageio::decodeExr(data, size, out, error);
    if (isHdr(data, size))
        return vyr_image_decode_hdr(data, size, out, error);
    int width = 0, height = 0;
    if (vyrimageio::isPng(data, size))
        return vyrimageio::decodePng(data, size, kVyrImageMaxPixels, false, out, width, height, error);
    return decodeQt(data, size, out, error);
}

bool vyr_image_load(const std::string &path, vyrImage_data &out, std::string *error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return fail(error, "Cannot open " + path);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return vyr_image_decode(bytes.data(), bytes.size(), out, error);
}

bool vyr_image_load_bounded(const std::string &path, size_t maxPixels, vyrImage_data &out, bool &scaled,
                            std::string *error, vyrImage_alpha alpha)
{
    scaled = false;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return fail(error, "Cannot open " + path);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    maxPixels = std::max<size_t>(1, maxPixels);
    const uint8_t *data = bytes.data();
    const size_t size = bytes.size();
    const bool dropAlpha = alpha == vyrImage_alpha::drop;
    QSize original;
    // PNG files are shrunk row by row as they are read, the other 8-bit
    // files by their Qt readers; EXR and HDR are bounded by their own readers
    // and shrunk after.
    bool read = false;
    if (size > 0 && vyrimageio::isPng(data, size)) {
        int width = 0, height = 0;
        read = vyrimageio::decodePng(data, size, maxPixels, dropAlpha, out, width, height, error);
        original = QSize(width, height);
    } else if (size > 0 && !isExr(data, size) && !isHdr(data, size)) {
        read = decodeQt(data, size, out, error, maxPixels, &original, dropAlpha);
    } else {
        read = vyr_image_decode(data, size, out, error);
    }
    if (!read)
        return false;
    if (!original.isValid())
        original = QSize(out.width, out.height);
    if (size_t(out.width) * size_t(out.height) > maxPixels)
        shrink(out, fitted(out.width, out.height, maxPixels));
    if (dropAlpha)
        keepRgb(out);
    scaled = original != QSize(out.width, out.height);
    return true;
}

bool vyr_image_save(const std::string &path, const char *format, const vyrImage_data &image, std::string *error)
{
    if (!image.valid())
        return fail(error, "No image to write to " + path);
    const std::string name = format ? format : "";
    // Format names of the outputs and the Qt writer that serves each.
    static constexpr struct {
        const char *format;
        const char *qt;
    } kQtFormats[] = {{"png", "png"}, {"jpeg", "jpeg"}, {"tiff", "tiff"}, {"tiff8", "tiff"}};
    for (const auto &entry : kQtFormats)
        if (name == entry.format)
            return saveQt(path, entry.qt, image, error);
    if (name == "exr")
        return vyrimageio::saveExr(path, image, error);
    if (name.rfind("psd", 0) == 0)
        return fail(error, "Cannot write " + path + ": PSD output is not available (use PNG, TIFF or EXR)");
    return fail(error, "Cannot write " + path + ": unknown image format \"" + name + "\"");
}
