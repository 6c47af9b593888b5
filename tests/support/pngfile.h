// PNG files made byte by byte for the image readers' tests: any header,
// any pixel data, and large flat images written without holding them whole.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <fstream>
#include <string>

namespace pngfile {

inline std::string be32(uint32_t v)
{
    return {char(v >> 24), char(v >> 16 & 0xFF), char(v >> 8 & 0xFF), char(v & 0xFF)};
}

inline std::string chunk(const std::string &type, const std::string &data)
{
    const std::string body = type + data;
    const uLong crc = crc32(0, reinterpret_cast<const Bytef *>(body.data()), uInt(body.size()));
    return be32(uint32_t(data.size())) + body + be32(uint32_t(crc));
}

// A PNG of the given header whose pixel data is `raw` (filter bytes
// included) deflated, or `idat` as it is.
inline std::string file(uint32_t width, uint32_t height, int depth, int type, const std::string &raw,
                        int interlace = 0, const std::string *idat = nullptr, const std::string &extra = {})
{
    std::string compressed(compressBound(uLong(raw.size())), '\0');
    uLongf length = uLongf(compressed.size());
    compress(reinterpret_cast<Bytef *>(compressed.data()), &length, reinterpret_cast<const Bytef *>(raw.data()),
             uLong(raw.size()));
    compressed.resize(length);
    const std::string header = be32(width) + be32(height) + char(depth) + char(type) + '\0' + '\0' + char(interlace);
    return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + extra +
           chunk("IDAT", idat ? *idat : compressed) + chunk("IEND", "");
}

// A flat grey RGB image of width x height, deflated a row at a time.
inline bool writeFlat(const std::string &path, uint32_t width, uint32_t height, uint8_t grey)
{
    const std::string row = '\0' + std::string(size_t(width) * 3, char(grey));
    z_stream z{};
    if (deflateInit(&z, 9) != Z_OK)
        return false;
    std::string data;
    char out[1 << 16];
    for (uint32_t y = 0; y <= height; ++y) {
        const bool last = y == height;
        z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(row.data()));
        z.avail_in = last ? 0 : uInt(row.size());
        do {
            z.next_out = reinterpret_cast<Bytef *>(out);
            z.avail_out = sizeof out;
            deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
            data.append(out, sizeof out - z.avail_out);
        } while (z.avail_out == 0);
    }
    deflateEnd(&z);
    const std::string header = be32(width) + be32(height) + char(8) + char(2) + '\0' + '\0' + '\0';
    std::ofstream f(path, std::ios::binary);
    f << std::string("\x89PNG\r\n\x1a\n", 8) << chunk("IHDR", header) << chunk("IDAT", data) << chunk("IEND", "");
    return bool(f);
}

} // namespace pngfile
