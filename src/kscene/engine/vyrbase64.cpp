/*
 * Converts between bytes and Base64 text, and reads a serialised map of texts out of a memory
 * block. The map reader lays a stream over the block and takes numbers and texts from it in turn,
 * so the stream's state is the one error signal they share: a failed read still returns a value,
 * and the caller has to look at the stream before using it. Texts pass through a converter that
 * remembers half a surrogate pair between calls.
 */
#include "kscene/engine/vyrbase64.h"

#include <algorithm>

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

struct DecodeTable {
    int8_t value[256];
};

// Built from the encoder's alphabet, so the two directions cannot drift apart. -1 marks a
// character outside it; lookups go through uint8_t because a negative char would index before the
// table.
constexpr DecodeTable makeDecodeTable()
{
    DecodeTable t{};
    for (int i = 0; i < 256; ++i)
        t.value[i] = -1;
    for (int i = 0; i < 64; ++i)
        t.value[uint8_t(kAlphabet[i])] = int8_t(i);
    return t;
}

constexpr DecodeTable kDecode = makeDecodeTable();

// Value type codes of the serialised map.
constexpr uint32_t kTextType = 10;
constexpr uint32_t kPointType = 26;
constexpr uint32_t kNullText = 0xFFFFFFFF;
constexpr size_t kPointBytes = 8;

// Collects UTF-8 from UTF-16 code units, pairing surrogates; a surrogate
// without its partner becomes U+FFFD.
class Utf16ToUtf8 {
public:
    explicit Utf16ToUtf8(std::string &out) : m_out(out) {}

    void put(uint16_t unit)
    {
        if (m_high) {
            const uint16_t high = m_high;
            m_high = 0;
            if (isLow(unit)) {
                // For example 0xD83D and 0xDE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600.
                append(0x10000 + ((uint32_t(high) - 0xD800) << 10) + (unit - 0xDC00u));
                return;
            }
            // Only the stranded high half is replaced; the current unit is still handled below, so
            // 0xD83D followed by "A" gives U+FFFD and "A".
            append(kReplacement);
        }
        if (isHigh(unit))
            m_high = unit;
        else
            append(isLow(unit) ? kReplacement : unit);
    }

    // Must follow the last unit, or a high surrogate at the end of the text would vanish without a
    // replacement.
    void finish()
    {
        if (m_high)
            append(kReplacement);
        m_high = 0;
    }

private:
    static constexpr uint32_t kReplacement = 0xFFFD;
    static bool isHigh(uint16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
    static bool isLow(uint16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

    void append(uint32_t cp)
    {
        if (cp < 0x80) {
            m_out += char(cp);
        } else if (cp < 0x800) {
            m_out += char(0xC0 | cp >> 6);
            m_out += char(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            m_out += char(0xE0 | cp >> 12);
            m_out += char(0x80 | (cp >> 6 & 0x3F));
            m_out += char(0x80 | (cp & 0x3F));
        } else {
            m_out += char(0xF0 | cp >> 18);
            m_out += char(0x80 | (cp >> 12 & 0x3F));
            m_out += char(0x80 | (cp >> 6 & 0x3F));
            m_out += char(0x80 | (cp & 0x3F));
        }
    }

    std::string &m_out;
    // Zero can mean "none pending" because high surrogates start at 0xD800.
    uint16_t m_high = 0;
};

} // namespace

std::string vyr_base64_decode(std::string_view text)
{
    std::string out;
    out.reserve(text.size() / 4 * 3 + 2);
    uint32_t bits = 0;
    int count = 0;
    for (const char ch : text) {
        const int8_t v = kDecode.value[uint8_t(ch)];
        if (v < 0)
            break;
        bits = bits << 6 | uint32_t(v);
        if (++count == 4) {
            out += char(bits >> 16);
            out += char(bits >> 8);
            out += char(bits);
            bits = 0;
            count = 0;
        }
    }
    // Two characters hold 12 bits and three hold 18, so the lowest 4 or 2 bits are padding and are
    // shifted out: "TWE=" gives "Ma". A single leftover character has too few bits for a byte and
    // is dropped.
    if (count == 2) {
        out += char(bits >> 4);
    } else if (count == 3) {
        out += char(bits >> 10);
        out += char(bits >> 2);
    }
    return out;
}

std::string vyr_base64_encode(std::string_view bytes)
{
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        // Without the uint8_t casts a byte above 0x7F could be sign-extended and overwrite the
        // bits of its neighbours.
        const uint32_t bits = uint32_t(uint8_t(bytes[i])) << 16 | uint32_t(uint8_t(bytes[i + 1])) << 8 |
                              uint8_t(bytes[i + 2]);
        for (int shift = 18; shift >= 0; shift -= 6)
            out += kAlphabet[bits >> shift & 0x3F];
    }
    const size_t rest = bytes.size() - i;
    // The missing bytes count as zero bits, and "=" fills the group up to four characters: "M"
    // becomes "TQ==".
    if (rest) {
        uint32_t bits = uint32_t(uint8_t(bytes[i])) << 16;
        if (rest == 2)
            bits |= uint32_t(uint8_t(bytes[i + 1])) << 8;
        out += kAlphabet[bits >> 18 & 0x3F];
        out += kAlphabet[bits >> 12 & 0x3F];
        out += rest == 2 ? kAlphabet[bits >> 6 & 0x3F] : '=';
        out += '=';
    }
    return out;
}

namespace vyr {

membuf::membuf(const char *start, size_t size)
{
    char *p = const_cast<char *>(start); // the get area is only read
    // A null start gives an empty area whatever the size, so the first read meets the end.
    setg(p, p, p + (start ? size : 0));
}

} // namespace vyr

// Zero may also be a genuine value; only the stream's state tells it from a short read.
uint32_t vyr_read_be32(std::istream &stream)
{
    unsigned char b[4];
    if (!stream.read(reinterpret_cast<char *>(b), 4))
        return 0;
    return uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3];
}

std::string vyr_read_utf16_text(std::istream &stream)
{
    const uint32_t length = vyr_read_be32(stream);
    std::string out;
    if (!stream || length == kNullText)
        return out;
    // Read in small steps: the length comes from the data and may promise
    // more than the stream holds.
    constexpr uint32_t kStepUnits = 2048;
    unsigned char buf[2 * kStepUnits];
    Utf16ToUtf8 text(out);
    for (uint32_t units = length / 2; units;) {
        const uint32_t n = std::min(units, kStepUnits);
        // A step that comes up short is dropped whole and leaves the stream failed, while the text
        // of earlier steps is kept; 5000 units are read as 2048, 2048 and 904.
        if (!stream.read(reinterpret_cast<char *>(buf), std::streamsize(2 * n)))
            break;
        for (uint32_t i = 0; i < n; ++i)
            text.put(uint16_t(buf[2 * i] << 8 | buf[2 * i + 1]));
        units -= n;
    }
    text.finish();
    return out;
}

std::map<std::string, std::string> vyr_string_map_read(const void *start, size_t size)
{
    std::map<std::string, std::string> entries;
    vyr::membuf buffer(static_cast<const char *>(start), size);
    std::istream in(&buffer);
    vyr_read_be32(in); // the writer's format version
    if (!in.good())
        return entries;
    const uint32_t count = vyr_read_be32(in);
    // The count comes from the data, so the stream's state also ends the loop when the block runs
    // out early.
    for (uint32_t i = 0; i < count && in; ++i) {
        std::string key = vyr_read_utf16_text(in);
        const uint32_t type = vyr_read_be32(in);
        in.get(); // flag byte, not used
        if (!in)
            break;
        if (type == kTextType) {
            std::string value = vyr_read_utf16_text(in);
            if (!in)
                break;
            // When a key occurs twice, the later value wins.
            entries[std::move(key)] = std::move(value);
        } else if (type == kPointType) {
            // The 16 bytes of this value are skipped so that the next key is read from its proper
            // start.
            in.ignore(kPointBytes);
            in.ignore(kPointBytes);
        } else {
            // The size of an unknown value is not known, so the start of the next entry cannot be
            // found.
            break;
        }
    }
    return entries;
}
