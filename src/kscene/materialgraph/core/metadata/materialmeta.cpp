/*
 * Converts a string-keyed variant map to attribute text and back. Encoding normalises the values,
 * serialises them through QDataStream and puts the marker before the Base64 of the result.
 * Decoding cuts the text at its first NUL and lets the marker choose between the block parser and
 * the separated-item parser. The block is parsed by hand with BlockReader, so types and lengths
 * are checked before a value is built from them. A rejected block gives an empty map, not the
 * entries read so far.
 */
#include "kscene/materialgraph/core/metadata/materialmeta.h"

#include <cstring>

#include <QtCore/QDataStream>
#include <QtCore/QDebug>
#include <QtCore/QIODevice>
#include <QtCore/QMetaType>
#include <QtCore/QPointF>
#include <QtCore/QStringList>

namespace vyrMaterialGraph {

namespace {

const char kMarker[] = "--MATMETA--";
// sizeof counts the terminating NUL, so one is taken off: 12 bytes become 11 characters.
constexpr int kMarkerSize = int(sizeof kMarker) - 1;
// Pins the stream layout whatever Qt release the program is built with; BlockReader depends on
// that layout.
constexpr int kStreamVersion = 17;
constexpr int32_t kVersion = 1;
// The length QDataStream writes for a null QString; an empty one has length 0.
constexpr uint32_t kNullString = 0xFFFFFFFFu;
// Key length, value type, null flag and the shortest payload (an empty
// string's length).
constexpr uint32_t kSmallestEntry = 4 + 4 + 1 + 4;

// Big-endian reader over a block that never reads past its end.
class BlockReader {
public:
    // Borrows the bytes, so the array must outlive the reader.
    explicit BlockReader(const QByteArray &bytes) : m_data(bytes.constData()), m_left(size_t(bytes.size())) {}

    size_t left() const { return m_left; }

    // Built byte by byte, so host byte order and alignment do not matter. On short input neither
    // the position nor the output changes.
    bool u32(uint32_t &out)
    {
        if (m_left < 4)
            return false;
        const auto *p = reinterpret_cast<const unsigned char *>(m_data);
        out = (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
        skip(4);
        return true;
    }
    bool u8(uint8_t &out)
    {
        if (m_left < 1)
            return false;
        out = uint8_t(*m_data);
        skip(1);
        return true;
    }
    // The high word comes first. If the second word is missing the first is already consumed, so
    // the caller has to stop on false.
    bool f64(double &out)
    {
        uint32_t hi = 0, lo = 0;
        if (!u32(hi) || !u32(lo))
            return false;
        const uint64_t bits = (uint64_t(hi) << 32) | lo;
        std::memcpy(&out, &bits, sizeof out);
        return true;
    }
    bool string(QString &out)
    {
        uint32_t bytes = 0;
        if (!u32(bytes))
            return false;
        if (bytes == kNullString) {
            out = QString();
            return true;
        }
        // The length counts bytes of UTF-16, so it must be even: 6 bytes make 3 characters.
        // Testing it against the bytes left before allocating keeps a corrupt length from asking
        // for a huge string.
        if (bytes % 2 != 0 || bytes > m_left)
            return false;
        QString s(int(bytes / 2), Qt::Uninitialized);
        const auto *p = reinterpret_cast<const unsigned char *>(m_data);
        for (uint32_t i = 0; i < bytes / 2; ++i)
            s[int(i)] = QChar(ushort((p[2 * i] << 8) | p[2 * i + 1]));
        skip(bytes);
        out = s;
        return true;
    }

private:
    // Does no check of its own; callers compare n with m_left first, or the unsigned count would
    // wrap.
    void skip(size_t n)
    {
        m_data += n;
        m_left -= n;
    }
    const char *m_data;
    size_t m_left;
};

// The map of a decoded version-1 block; false when it is not what the
// writer makes.
bool readBlock(const QByteArray &block, QVariantMap &map)
{
    BlockReader in(block);
    uint32_t version = 0;
    if (!in.u32(version))
        return false;
    if (int32_t(version) != kVersion) {
        qWarning() << "Material uses unknown meta data version" << int32_t(version);
        return false;
    }
    uint32_t count = 0;
    // Bounds the loop before it starts: at 13 bytes an entry, 40 bytes left allow at most 3.
    if (!in.u32(count) || count > in.left() / kSmallestEntry)
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        QString key;
        uint32_t type = 0;
        uint8_t isNull = 1;
        // A set null flag rejects the whole block. A repeated key is accepted, and its later value
        // replaces the earlier one.
        if (!in.string(key) || !in.u32(type) || !in.u8(isNull) || isNull != 0)
            return false;
        if (type == QMetaType::QString) {
            QString value;
            if (!in.string(value))
                return false;
            map.insert(key, value);
        } else if (type == QMetaType::QPointF) {
            double x = 0, y = 0;
            if (!in.f64(x) || !in.f64(y))
                return false;
            map.insert(key, QPointF(x, y));
        } else {
            return false;
        }
    }
    return in.left() == 0;
}

// Items without exactly one '=' are dropped: "a=1;;;b;;;c=d=e" yields only a. An item "k=" is kept
// with an empty value.
QVariantMap readLegacy(const QByteArray &text)
{
    QVariantMap map;
    const QStringList items = QString::fromUtf8(text).split(QStringLiteral(";;;"), Qt::SkipEmptyParts);
    for (const QString &item : items) {
        const QStringList fields = item.split(QLatin1Char('='), Qt::KeepEmptyParts);
        if (fields.size() == 2)
            map.insert(fields.at(0), fields.at(1));
    }
    return map;
}

} // namespace

QByteArray encodeMaterialMeta(const QVariantMap &map)
{
    if (map.isEmpty())
        return QByteArray();
    QVariantMap written;
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        // Types other than points do not survive a round trip: an int 5 is read back as the string
        // "5".
        if (it.value().userType() == QMetaType::QPointF)
            written.insert(it.key(), it.value());
        else
            written.insert(it.key(), it.value().toString());
    }
    QByteArray block;
    QDataStream out(&block, QIODevice::WriteOnly);
    // Must come before the first write, because the version decides how the values are laid out.
    out.setVersion(kStreamVersion);
    out << qint32(kVersion) << written;
    return QByteArray(kMarker) + block.toBase64();
}

QVariantMap decodeMaterialMeta(const QByteArray &bytes)
{
    // fromBase64 skips characters outside its alphabet, so without this cut bytes after a NUL
    // could be decoded as part of the block.
    const int nul = bytes.indexOf('\0');
    const QByteArray text = nul < 0 ? bytes : bytes.left(nul);
    if (!text.startsWith(kMarker))
        return readLegacy(text);
    QVariantMap map;
    // The map may be partly filled when readBlock fails, hence the fresh one returned.
    if (!readBlock(QByteArray::fromBase64(text.mid(kMarkerSize)), map))
        return QVariantMap();
    return map;
}

QVariantMap decodeMaterialMeta(const char *text)
{
    if (!text)
        return QVariantMap();
    // The explicit QByteArray selects the other overload; passing the pointer on would recurse.
    return decodeMaterialMeta(QByteArray(text));
}

} // namespace vyrMaterialGraph
