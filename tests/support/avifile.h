// AVI files made byte by byte for the video readers' tests: one video
// stream of flat-coloured frames, uncompressed (24-bit, bottom up) or
// Motion JPEG, with any stream rate.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <QtCore/QBuffer>
#include <QtCore/QByteArray>
#include <QtGui/QColor>
#include <QtGui/QImage>

namespace avifile {

// The casts are needed because braces do not allow narrowing, and the list keeps zero bytes:
// le32(0x10) is the four bytes 10 00 00 00.
inline std::string le32(uint32_t v) { return {char(v & 0xFF), char(v >> 8 & 0xFF), char(v >> 16 & 0xFF), char(v >> 24)}; }
inline std::string le16(uint16_t v) { return {char(v & 0xFF), char(v >> 8)}; }

inline std::string chunk(const std::string &id, const std::string &body)
{
    // The size field counts the body alone. An odd body gets a zero byte that is not counted, so 5
    // bytes of body store the size 5 but take 4 + 4 + 5 + 1 = 14 bytes.
    std::string out = id + le32(uint32_t(body.size())) + body;
    if (body.size() & 1)
        out += '\0';
    return out;
}

// The kind is part of the body, so the list's size includes its four bytes.
inline std::string list(const std::string &kind, const std::string &body) { return chunk("LIST", kind + body); }

struct Options {
    int width = 8;
    int height = 6;
    bool mjpeg = false;
    uint32_t scale = 1; // seconds per frame = scale / rate
    uint32_t rate = 1;
};

// The frame chunk's bytes for one flat colour.
inline std::string frameBytes(const Options &o, QColor colour)
{
    // JPEG is lossy, so decoded colours may differ slightly from the one given.
    if (o.mjpeg) {
        QImage image(o.width, o.height, QImage::Format_RGB32);
        image.fill(colour);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "JPG", 95);
        return bytes.toStdString();
    }
    // Rows are padded to a multiple of four bytes: width 5 needs 15 and takes 16, width 8 needs
    // exactly 24.
    const int stride = (o.width * 3 + 3) & ~3;
    std::string pixels(size_t(stride * o.height), '\0');
    for (int y = 0; y < o.height; ++y)
        for (int x = 0; x < o.width; ++x) {
            char *p = &pixels[size_t(y * stride + x * 3)];
            // Uncompressed pixels are stored blue first.
            p[0] = char(colour.blue());
            p[1] = char(colour.green());
            p[2] = char(colour.red());
        }
    return pixels;
}

inline std::string file(const std::vector<QColor> &frames, const Options &o = {})
{
    // The first field is microseconds per frame, 40000 for scale 1 and rate 25. The 64-bit product
    // cannot overflow, and a rate of 0 gives 0 instead of dividing by it.
    const std::string avih = le32(o.rate ? uint32_t(1000000ull * o.scale / o.rate) : 0) + le32(0) + le32(0) +
                             le32(0x10) + le32(uint32_t(frames.size())) + le32(0) + le32(1) + le32(0) +
                             le32(uint32_t(o.width)) + le32(uint32_t(o.height)) + std::string(16, '\0');
    const std::string handler = o.mjpeg ? "MJPG" : std::string(4, '\0');
    const std::string strh = std::string("vids") + handler + le32(0) + le32(0) + le32(0) + le32(o.scale) +
                             le32(o.rate) + le32(0) + le32(uint32_t(frames.size())) + le32(0) + le32(0xFFFFFFFF) +
                             le32(0) + std::string(8, '\0');
    const std::string strf = le32(40) + le32(uint32_t(o.width)) + le32(uint32_t(o.height)) + le16(1) +
                             le16(24) + (o.mjpeg ? std::string("MJPG") : le32(0)) + le32(0) + le32(0) + le32(0) +
                             le32(0) + le32(0);
    const std::string hdrl = list("hdrl", chunk("avih", avih) + list("strl", chunk("strh", strh) + chunk("strf", strf)));
    std::string movi;
    for (const QColor &c : frames)
        movi += chunk(o.mjpeg ? "00dc" : "00db", frameBytes(o, c));
    const std::string body = "AVI " + hdrl + list("movi", movi);
    // Chunks come padded, so the body is always even and needs no padding of its own.
    return "RIFF" + le32(uint32_t(body.size())) + body;
}

} // namespace avifile
