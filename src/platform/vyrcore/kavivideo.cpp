/*
 * Reads an AVI file held in memory and decodes single frames of its first video stream on demand.
 * parse walks the RIFF chunks with a Reader, which collects the stream's format and the position
 * of each frame, then checks size and codec and copies the result into the KAviVideo. No pixels
 * are decoded until frame is called; it takes the chunk from the kept data and sends it through
 * decodeRaw or Qt's JPEG reader. A failed parse returns early with m_error set.
 */
#include "vyrcore/kavivideo.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include <QtCore/QBuffer>
#include <QtGui/QImageReader>

namespace {

// The RIFF body is depth 0, so lists down to depth 8 are read. The limit bounds the recursion in
// walk.
constexpr int kMaxDepth = 8;
// Bytes a decoded frame may take.
constexpr int kAllocationLimitMb = 256;
// JPEG packs a flat 16 x 16 block (1 KB decoded) into a couple of bytes at
// best: a frame that would decode to more than that ratio of its chunk (and
// more than a small frame takes anyway) only claims its size.
constexpr qint64 kJpegExpansion = 2048;
// 16 MiB, as much as a 2048 x 2048 frame takes at 4 bytes per pixel.
constexpr qint64 kAnyFrameBytes = qint64(16) << 20;

// Going through unsigned char keeps bytes above 127 from being sign-extended. The bytes 10 27 00
// 00 (hex) give 10000, whatever the host's byte order.
uint32_t le32(const char *p)
{
    const auto *u = reinterpret_cast<const unsigned char *>(p);
    return uint32_t(u[0]) | uint32_t(u[1]) << 8 | uint32_t(u[2]) << 16 | uint32_t(u[3]) << 24;
}

uint16_t le16(const char *p)
{
    const auto *u = reinterpret_cast<const unsigned char *>(p);
    return uint16_t(u[0] | u[1] << 8);
}

bool isTag(const char *p, const char *tag) { return std::memcmp(p, tag, 4) == 0; }

bool isMjpeg(const char *fourcc)
{
    for (const char *tag : {"MJPG", "mjpg", "AVRn", "jpeg", "JPEG", "dmb1"})
        if (isTag(fourcc, tag))
            return true;
    return false;
}

// What the headers say, gathered while the lists are walked.
struct Reader {
    const char *data = nullptr;
    qint64 size = 0;
    uint32_t microSecondsPerFrame = 0;
    int videoStream = -1;
    int streamCount = 0;
    uint32_t scale = 0, rate = 0;
    char handler[4] = {0, 0, 0, 0};
    bool haveFormat = false;
    int32_t width = 0, height = 0;
    uint16_t bitCount = 0;
    char compression[4] = {0, 0, 0, 0};
    uint32_t compressionCode = 0;
    // Body offset and length of each frame, with offsets counted from the start of the file.
    std::vector<std::pair<qint64, qint64>> frames;
    bool tooDeep = false;

    // The chunks of [begin, end), lists descended into.
    void walk(qint64 begin, qint64 end, int depth)
    {
        if (depth > kMaxDepth) {
            tooDeep = true;
            return;
        }
        qint64 at = begin;
        while (at + 8 <= end) {
            const char *id = data + at;
            const qint64 length = le32(data + at + 4);
            const qint64 body = at + 8;
            // A chunk that claims more than is there ends the walk.
            if (length > end - body)
                return;
            if (isTag(id, "LIST") || isTag(id, "RIFF")) {
                if (length >= 4) {
                    const char *kind = data + body;
                    // Counted before the descent, so the headers inside the first strl list see
                    // streamCount 1 and belong to stream 0.
                    if (isTag(kind, "strl"))
                        ++streamCount;
                    walk(body + 4, body + length, depth + 1);
                }
            } else if (isTag(id, "avih") && length >= 4) {
                microSecondsPerFrame = le32(data + body);
            } else if (isTag(id, "strh") && length >= 32) {
                // Only the first video stream is taken. Its frames per second are rate / scale.
                if (videoStream < 0 && isTag(data + body, "vids")) {
                    videoStream = streamCount - 1;
                    std::memcpy(handler, data + body + 4, 4);
                    scale = le32(data + body + 20);
                    rate = le32(data + body + 24);
                }
            } else if (isTag(id, "strf") && length >= 40) {
                // A format belongs to the stream whose list is being walked, so it counts only
                // while that is the video stream, and only once.
                if (videoStream == streamCount - 1 && videoStream >= 0 && !haveFormat) {
                    haveFormat = true;
                    width = int32_t(le32(data + body + 4));
                    height = int32_t(le32(data + body + 8));
                    bitCount = le16(data + body + 14);
                    std::memcpy(compression, data + body + 16, 4);
                    compressionCode = le32(data + body + 16);
                }
            } else if (videoStream >= 0 && frames.size() < size_t(KAviVideo::kMaxFrames) && length > 0 &&
                       id[0] == char('0' + videoStream / 10) && id[1] == char('0' + videoStream % 10) &&
                       id[2] == 'd' && (id[3] == 'c' || id[3] == 'b')) {
                frames.emplace_back(body, length);
            }
            // Chunks are padded to an even length: a body at 108 with 5 bytes puts the next chunk
            // at 114.
            at = body + length + (length & 1);
        }
    }
};

} // namespace

KAviVideo KAviVideo::parse(const QByteArray &data)
{
    KAviVideo video;
    video.m_data = data;
    if (data.size() < 12 || !isTag(data.constData(), "RIFF") || !isTag(data.constData() + 8, "AVI ")) {
        video.m_error = QStringLiteral("not an AVI file");
        return video;
    }
    Reader r;
    r.data = data.constData();
    r.size = data.size();
    // The end is the smaller of the real size and the size the header claims; 64-bit arithmetic
    // keeps the added 8 from overflowing.
    const qint64 riffEnd = std::min<qint64>(data.size(), 8 + qint64(le32(data.constData() + 4)));
    r.walk(12, riffEnd, 0);
    if (r.videoStream < 0 || !r.haveFormat) {
        video.m_error = QStringLiteral("no video stream");
        return video;
    }
    if (r.tooDeep) {
        video.m_error = QStringLiteral("lists nested too deeply");
        return video;
    }
    // INT32_MIN has no positive counterpart in 32 bits, so it becomes 0, which the size check
    // below refuses. A height of -480 means 480 rows stored top down.
    const int32_t height = r.height == INT32_MIN ? 0 : r.height;
    video.m_width = r.width;
    video.m_height = height < 0 ? -height : height;
    video.m_topDown = height < 0;
    video.m_bitCount = r.bitCount;
    if (video.m_width <= 0 || video.m_height <= 0 || video.m_width > kMaxSide || video.m_height > kMaxSide) {
        video.m_error = QStringLiteral("frame size out of range");
        return video;
    }
    if (isMjpeg(r.compression) || isMjpeg(r.handler))
        video.m_codec = Codec::Mjpeg;
    else if (r.compressionCode == 0 && (r.bitCount == 24 || r.bitCount == 32))
        video.m_codec = Codec::Raw;
    else {
        // The four characters come from the file, so they are escaped in case the message is shown
        // as rich text.
        video.m_error = QStringLiteral("the codec \"%1\" cannot be decoded")
                            .arg(QString::fromLatin1(r.compression, 4).toHtmlEscaped());
        return video;
    }
    if (r.frames.empty()) {
        video.m_error = QStringLiteral("no frames");
        return video;
    }
    for (const auto &[offset, size] : r.frames)
        video.m_frames.push_back(Chunk{offset, size});
    // The stream's own rate comes first: 300 frames at rate 30000 and scale 1001 last 10.01 s. The
    // main header's frame time is the fallback: 250 frames of 40000 microseconds last 10 s.
    const double frames = double(video.m_frames.size());
    if (r.rate > 0 && r.scale > 0)
        video.m_duration = frames * double(r.scale) / double(r.rate);
    else if (r.microSecondsPerFrame > 0)
        video.m_duration = frames * double(r.microSecondsPerFrame) * 1e-6;
    return video;
}

// Returns a null image for an index out of range, a frame over the limits or data that does not
// decode.
QImage KAviVideo::frame(int index) const
{
    if (index < 0 || index >= frameCount())
        return {};
    const Chunk &chunk = m_frames[size_t(index)];
    if (m_codec == Codec::Raw)
        return decodeRaw(chunk);
    // Wraps the chunk without copying; m_data outlives the buffer and the reader, which are local.
    QByteArray bytes = QByteArray::fromRawData(m_data.constData() + chunk.offset, int(chunk.size));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "jpeg");
    // Asks for the size before read(), so that an oversized frame is refused without decoding its
    // pixels. A 10000-byte chunk may decode to 20480000 bytes, a smaller one to at least the 16
    // MiB allowance.
    const QSize size = reader.size();
    const qint64 decoded = qint64(size.width()) * size.height() * 4;
    if (!size.isValid() || size.width() > kMaxSide || size.height() > kMaxSide ||
        decoded > qint64(kAllocationLimitMb) << 20 ||
        decoded > std::max(kAnyFrameBytes, chunk.size * kJpegExpansion))
        return {};
    QImage image = reader.read();
    return image.isNull() ? QImage() : image.convertToFormat(QImage::Format_RGB32);
}

QImage KAviVideo::decodeRaw(const Chunk &chunk) const
{
    const int bytesPerPixel = m_bitCount / 8;
    // Rows are padded to a multiple of 4 bytes: 5 pixels of 3 bytes make 15, stored as 16.
    const qint64 stride = (qint64(m_width) * bytesPerPixel + 3) & ~qint64(3);
    // The chunk must hold all rows in full, which keeps the reads below inside it.
    if (chunk.size < stride * m_height || qint64(m_width) * m_height * 4 > qint64(kAllocationLimitMb) << 20)
        return {};
    QImage image(m_width, m_height, QImage::Format_RGB32);
    if (image.isNull())
        return {};
    const char *base = m_data.constData() + chunk.offset;
    for (int y = 0; y < m_height; ++y) {
        // Rows run bottom up unless the height was negative.
        const char *row = base + stride * (m_topDown ? y : m_height - 1 - y);
        auto *out = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < m_width; ++x) {
            const auto *p = reinterpret_cast<const unsigned char *>(row + x * bytesPerPixel);
            // Pixels are stored blue, green, red; the fourth byte of a 32-bit pixel is ignored.
            out[x] = qRgb(p[2], p[1], p[0]);
        }
    }
    return image;
}
