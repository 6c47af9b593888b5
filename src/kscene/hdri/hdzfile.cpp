/*
 * Decodes an hdz file into either one colour or an RGBE image and keeps the XML part as unparsed
 * text. read loads the bytes and hands them to readBytes, which checks the header, decodes the
 * image blocks with readRgbe and then cuts out the XML. A position shared by these steps marks how
 * far the data has been used. Malformed image data ends the load with false and a reason in
 * m_error.
 */
#include "kscene/hdri/hdzfile.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

namespace vyr {
namespace hdri {

namespace {

constexpr size_t kHeaderSize = 64;
// A whole file is read into memory: larger ones are refused.
constexpr uint64_t kMaxFileBytes = uint64_t(1) << 31;

// The lowest byte comes first: 44, 1, 0, 0 gives 300.
int32_t int32At(const uint8_t *p)
{
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= uint32_t(p[i]) << (8 * i);
    return int32_t(v);
}

// The limit is tested before the buffer is resized, so an oversized file costs no memory.
bool readFile(const std::string &path, std::vector<uint8_t> &out, uint64_t limit)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    if (size < 0 || uint64_t(size) > limit)
        return false;
    in.seekg(0);
    out.resize(size_t(size));
    return size == 0 || bool(in.read(reinterpret_cast<char *>(out.data()), size));
}

} // namespace

// With e = 129 the factor is 2^-7, so a component of 64 becomes 0.5.
vyrColor rgbeToRgb(const rgbe &p)
{
    if (p.e == 0)
        return vyrColor(0.f);
    const float f = std::ldexp(1.f, int(p.e) - (128 + 8));
    return vyrColor(p.r * f, p.g * f, p.b * f);
}

bool HdzFile::fail(const std::string &text)
{
    m_error = text;
    return false;
}

// The size and mode are stored only after their checks, and the length test guards the fixed
// offsets.
bool HdzFile::parseHeader(const uint8_t *h, size_t size)
{
    if (size < kHeaderSize)
        return fail("hdz header truncated");
    if (std::memcmp(h, "hdzvyr", 6) != 0 || h[6] != 0 || h[7] != 2)
        return fail("not an hdz file");
    const int32_t w = int32At(h + 16), hgt = int32At(h + 20);
    if (w <= 0 || hgt <= 0 || w > kMaxSide || hgt > kMaxSide || uint64_t(w) * uint64_t(hgt) > kMaxPixels)
        return fail("hdz image size out of range");
    // Value 0x33 marks a file without XML, which then has one image block instead of two.
    switch (h[24]) {
    case 0: m_hasXml = true; m_xmlMode = 0; break;
    case 1:
        if (h[25] > 3)
            return fail("hdz XML mode out of range");
        m_hasXml = true;
        m_xmlMode = h[25];
        break;
    case 0x33: m_hasXml = false; m_xmlMode = -1; break;
    default: return fail("hdz storage mode unknown");
    }
    m_width = w;
    m_height = hgt;
    return true;
}

bool HdzFile::readHeader(const std::string &path)
{
    std::vector<uint8_t> bytes;
    std::ifstream in(path, std::ios::binary);
    uint8_t header[kHeaderSize];
    if (!in || !in.read(reinterpret_cast<char *>(header), kHeaderSize))
        return fail("hdz header truncated");
    return parseHeader(header, kHeaderSize);
}

bool HdzFile::read(const std::string &path)
{
    std::vector<uint8_t> bytes;
    if (!readFile(path, bytes, kMaxFileBytes))
        return fail("cannot read '" + path + "'");
    return readBytes(bytes.data(), bytes.size());
}

// Needs pos to be no greater than size. Each plane must fill its row exactly, and any count that
// does not fit fails the whole block.
bool HdzFile::readRgbe(const uint8_t *data, size_t size, size_t &pos, RgbeImage &image, std::string *error)
{
    const auto bad = [&](const char *text) {
        if (error)
            *error = text;
        return false;
    };
    const size_t w = size_t(image.width()), h = size_t(image.height());
    // These widths are stored flat, with 4 bytes per pixel and no row markers.
    if (w < 8 || w > 32767) {
        const uint64_t need = uint64_t(w) * uint64_t(h) * 4;
        if (need > size - pos)
            return bad("hdz image block truncated");
        std::memcpy(image.data(), data + pos, size_t(need));
        pos += size_t(need);
        return true;
    }
    std::vector<uint8_t> plane(w * 4);
    for (size_t y = 0; y < h; ++y) {
        if (size - pos < 4)
            return bad("hdz scanline truncated");
        const uint8_t *m = data + pos;
        // A row of 300 pixels starts with 2, 2, 1, 44, since 1 * 256 + 44 = 300.
        if (m[0] != 2 || m[1] != 2 || ((size_t(m[2]) << 8) | m[3]) != w)
            return bad("hdz scanline marker missing");
        pos += 4;
        for (size_t c = 0; c < 4; ++c) {
            size_t x = 0;
            while (x < w) {
                if (pos >= size)
                    return bad("hdz scanline truncated");
                // pos now stands behind the count byte, so the checks below concern only the bytes
                // that follow it.
                size_t count = data[pos++];
                if (count > 128) {
                    count -= 128;
                    if (count > w - x || pos >= size)
                        return bad("hdz run too long");
                    std::memset(&plane[c * w + x], data[pos++], count);
                } else {
                    // A count of 0 would never advance x, so it has to be refused for the loop to
                    // end.
                    if (count == 0 || count > w - x || count > size - pos)
                        return bad("hdz literal block malformed");
                    std::memcpy(&plane[c * w + x], data + pos, count);
                    pos += count;
                }
                x += count;
            }
        }
        // Joins the four component planes into pixels once the row is complete.
        rgbe *row = image.row(int32_t(y));
        for (size_t x = 0; x < w; ++x)
            row[x] = rgbe{plane[x], plane[w + x], plane[2 * w + x], plane[3 * w + x]};
    }
    return true;
}

bool HdzFile::readBytes(const uint8_t *data, size_t size)
{
    *this = HdzFile();
    if (!parseHeader(data, size))
        return false;
    size_t pos = kHeaderSize;
    // Before allocating: even run-length blocks take 4 bytes per row and
    // flat ones 4 per pixel.
    const bool flat = m_width < 8 || m_width > 32767;
    // A valid row takes a 4-byte marker and at least 2 bytes for each of its four planes, so 8
    // bytes per row never refuses a good file. 512 rows ask for 4096 bytes.
    const uint64_t least = flat ? uint64_t(m_width) * uint64_t(m_height) * 4 : uint64_t(m_height) * 4 * 2;
    if (least > size - pos)
        return fail("hdz image block truncated");
    RgbeImagePtr image = RgbeImage::create(m_width, m_height);
    // Both blocks go into the same image, so the second replaces the first, which is decoded to
    // find where the second starts.
    const int blocks = m_hasXml ? 2 : 1;
    for (int i = 0; i < blocks; ++i)
        if (!readRgbe(data, size, pos, *image, &m_error))
            return false;
    const rgbe first = *image->data();
    const size_t count = size_t(m_width) * size_t(m_height);
    // The loop stops at the first pixel that differs.
    m_singleColor = true;
    for (size_t i = 0; i < count && m_singleColor; ++i) {
        const rgbe &p = image->data()[i];
        m_singleColor = p.r == first.r && p.g == first.g && p.b == first.b && p.e == first.e;
    }
    if (m_singleColor)
        m_color = rgbeToRgb(first);
    else
        m_image = image;
    if (!m_hasXml)
        return true;
    // Modes 0 and 1 store no length, so the rest of the data is the XML.
    if (m_xmlMode <= 1) {
        m_xml.assign(reinterpret_cast<const char *>(data + pos), size - pos);
        return true;
    }
    if (size - pos < 4)
        return fail("hdz XML length missing");
    const uint32_t length = uint32_t(int32At(data + pos));
    pos += 4;
    // Compared with the remaining bytes so that a huge length cannot overflow a sum.
    if (length > size - pos)
        return fail("hdz XML part truncated");
    m_xml.assign(reinterpret_cast<const char *>(data + pos), length);
    return true;
}

} // namespace hdri
} // namespace vyr
