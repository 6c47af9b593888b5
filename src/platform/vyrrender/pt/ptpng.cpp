/*
 * Builds a whole PNG in memory, then writes it in one call. Rows are laid out with their filter
 * bytes, compressed with zlib and wrapped in chunks. The file is opened only after that, so a
 * rejected frame or failed compression leaves an existing file untouched.
 */
#include "vyrrender/pt/ptpng.h"

#include <cstdio>
#include <memory>
#include <vector>

#include <zlib.h>

namespace vyr::pt {

namespace {

void putU32(std::vector<uint8_t> &out, uint32_t v)
{
    // Most significant byte first, as PNG wants: 258 goes out as 0, 0, 1, 2.
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(uint8_t(v >> shift));
}

void putChunk(std::vector<uint8_t> &out, const char type[4], const std::vector<uint8_t> &data)
{
    putU32(out, uint32_t(data.size()));
    // The CRC covers type and data but not the length, so it starts here.
    const size_t typeAt = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    const uLong crc = crc32(0L, out.data() + typeAt, uInt(4 + data.size()));
    putU32(out, uint32_t(crc));
}

}  // namespace

bool writePng(const std::string &path, const Frame8 &frame)
{
    const size_t w = size_t(frame.width > 0 ? frame.width : 0), h = size_t(frame.height > 0 ? frame.height : 0);
    if (w == 0 || h == 0 || frame.rgba.size() != w * h * 4)
        return false;

    // Every row gets filter type 0 (none).
    std::vector<uint8_t> raw;
    // One filter byte per row: 2 by 3 pixels take 3 * (2 * 4 + 1) = 27 bytes.
    raw.reserve(h * (w * 4 + 1));
    for (size_t y = 0; y < h; ++y) {
        raw.push_back(0);
        raw.insert(raw.end(), frame.rgba.begin() + y * w * 4, frame.rgba.begin() + (y + 1) * w * 4);
    }
    // An upper bound going in; compress2 replaces it with the real size.
    uLongf packedSize = compressBound(uLong(raw.size()));
    std::vector<uint8_t> packed(packedSize);
    if (compress2(packed.data(), &packedSize, raw.data(), uLong(raw.size()), 6) != Z_OK)
        return false;
    packed.resize(packedSize);

    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> header;
    putU32(header, uint32_t(w));
    putU32(header, uint32_t(h));
    header.insert(header.end(), {8, 6, 0, 0, 0});  // 8-bit RGBA, deflate, no interlace
    putChunk(png, "IHDR", header);
    putChunk(png, "IDAT", packed);
    putChunk(png, "IEND", {});

    std::unique_ptr<FILE, int (*)(FILE *)> file(std::fopen(path.c_str(), "wb"), &std::fclose);
    if (!file)
        return false;
    return std::fwrite(png.data(), 1, png.size(), file.get()) == png.size();
}

}  // namespace vyr::pt
