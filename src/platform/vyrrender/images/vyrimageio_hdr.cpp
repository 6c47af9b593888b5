// Radiance HDR (RGBE): flat or run-length encoded scan lines, top row first.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "vyrrender/images/vyrimageio_internal.h"

namespace {

using vyrimageio::fail;

// Reads forward through the caller's bytes without copying or owning them, so the buffer must
// outlive it. m_pos never passes m_size, which lets the length checks subtract without wrapping.
class Cursor {
public:
    Cursor(const uint8_t *data, size_t size) : m_data(data), m_size(size) {}
    bool line(std::string &out)
    {
        out.clear();
        while (m_pos < m_size && m_data[m_pos] != '\n') {
            if (out.size() > 4096)
                return false;
            out.push_back(char(m_data[m_pos++]));
        }
        // Text that runs out before a newline is a failure, not a last line.
        if (m_pos >= m_size)
            return false;
        ++m_pos;
        return true;
    }
    bool bytes(uint8_t *out, size_t n)
    {
        if (m_size - m_pos < n)
            return false;
        std::memcpy(out, m_data + m_pos, n);
        m_pos += n;
        return true;
    }
    size_t remaining() const { return m_size - m_pos; }
    // Looks at four bytes without consuming them, so a flat line can still be read from its first
    // pixel.
    bool peek(uint8_t out[4]) const
    {
        if (m_size - m_pos < 4)
            return false;
        std::memcpy(out, m_data + m_pos, 4);
        return true;
    }

private:
    const uint8_t *m_data;
    size_t m_size;
    size_t m_pos = 0;
};

// The fewest bytes a scan line of this width can take: run-length lines
// carry their 4-byte head and, per channel, a 2-byte run per 127 pixels.
size_t minimumScanlineBytes(int width)
{
    // For width 1024 this gives 9 runs per channel, so 4 + 4 * 2 * 9 = 76 bytes against 4096 for a
    // flat line.
    if (width >= 8 && width < 32768)
        return 4 + 4 * 2 * ((size_t(width) + 126) / 127);
    return size_t(width) * 4;
}

// One scan line of RGBE quadruples.
bool readScanline(Cursor &in, int width, std::vector<uint8_t> &rgbe)
{
    uint8_t head[4];
    // A run-length line opens with 2, 2 and the width in two bytes, high byte first. Anything else
    // is taken as flat pixels.
    const bool rle = width >= 8 && width < 32768 && in.peek(head) && head[0] == 2 && head[1] == 2 &&
                     (head[2] & 0x80) == 0;
    if (!rle)
        return in.bytes(rgbe.data(), size_t(width) * 4);
    in.bytes(head, 4);
    if (((head[2] << 8) | head[3]) != width)
        return false;
    // The four channels are stored one after another, each covering the full width, and are
    // interleaved into rgbe here.
    for (int c = 0; c < 4; ++c) {
        for (int x = 0; x < width;) {
            uint8_t count = 0;
            if (!in.bytes(&count, 1))
                return false;
            // A count of 131 repeats the next byte 3 times; a count of 5 is followed by 5 literal
            // bytes. 128 itself still means literals.
            const bool run = count > 128;
            const int n = run ? count - 128 : count;
            // A run may not cross into the next channel, which also keeps the writes inside rgbe.
            if (n == 0 || x + n > width)
                return false;
            if (run) {
                uint8_t value = 0;
                if (!in.bytes(&value, 1))
                    return false;
                for (int i = 0; i < n; ++i)
                    rgbe[size_t(x++) * 4 + c] = value;
            } else {
                for (int i = 0; i < n; ++i)
                    if (!in.bytes(&rgbe[size_t(x++) * 4 + c], 1))
                        return false;
            }
        }
    }
    return true;
}

} // namespace

bool vyr_image_decode_hdr(const uint8_t *data, size_t size, vyrImage_data &out, std::string *error)
{
    if (!data)
        return fail(error, "Empty HDR image");
    Cursor in(data, size);
    std::string line;
    if (!in.line(line) || line.rfind("#?", 0) != 0)
        return fail(error, "Not a Radiance HDR image");
    // A header without a FORMAT line is accepted; with several, the last one decides.
    bool rgbe = true;
    while (in.line(line) && !line.empty())
        if (line.rfind("FORMAT=", 0) == 0)
            rgbe = line == "FORMAT=32-bit_rle_rgbe";
    if (!rgbe)
        return fail(error, "Unsupported HDR pixel format");
    if (!in.line(line))
        return fail(error, "HDR image without resolution");
    int height = 0, width = 0;
    // Catches anything after the width: sscanf then returns 3 instead of 2 and the line is
    // refused.
    char tail = 0;
    // Only the standard orientation; the others are rare and refused.
    if (std::sscanf(line.c_str(), "-Y %d +X %d%c", &height, &width, &tail) != 2 || !vyrimageio::sizeAllowed(width, height))
        return fail(error, "Unsupported HDR resolution line");
    // A header may claim any size: the pixels are allocated only for as many
    // lines as the bytes left can hold.
    if (size_t(height) > in.remaining() / minimumScanlineBytes(width))
        return fail(error, "Truncated or malformed HDR scan line");
    vyrImage_data image;
    image.width = width;
    image.height = height;
    image.channels = 3;
    image.channel_names = {"R", "G", "B"};
    image.pixels.resize(size_t(width) * height * 3);
    std::vector<uint8_t> scan(size_t(width) * 4);
    for (int y = 0; y < height; ++y) {
        if (!readScanline(in, width, scan))
            return fail(error, "Truncated or malformed HDR scan line");
        float *row = &image.pixels[size_t(y) * width * 3];
        for (int x = 0; x < width; ++x) {
            const uint8_t *p = &scan[size_t(x) * 4];
            // The shared exponent is biased by 128, and 8 more bits scale the byte to a fraction:
            // 128 with exponent 129 gives 128 * 2^-7 = 1.0. Exponent 0 means black.
            const float scale = p[3] ? std::ldexp(1.f, int(p[3]) - 136) : 0.f;
            for (int c = 0; c < 3; ++c)
                row[x * 3 + c] = p[c] * scale;
        }
    }
    // Reached only once every line has decoded, so a failure leaves out untouched.
    out = std::move(image);
    return true;
}
