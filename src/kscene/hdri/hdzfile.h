// The hdz environment file: a 64-byte header and RGBE image blocks (run-
// length scanlines from 8 to 32767 pixels wide, flat pixels otherwise).
// Everything here is outside input: sizes are checked against the bytes
// that are left before anything is allocated.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kscene/hdri/hdrwriters.h"
#include "vyrrender/vyrkimage.h"
#include "vyrrender/vyrmath.h"

namespace vyr {

using RgbeImage = KImage<rgbe>;
using RgbeImagePtr = std::shared_ptr<RgbeImage>;

namespace hdri {

class HdzFile {
public:
    // Larger images are refused as malformed.
    static constexpr int32_t kMaxSide = 32768;
    static constexpr uint64_t kMaxPixels = uint64_t(1) << 27;

    HdzFile() = default;

    bool readHeader(const std::string &path);
    bool read(const std::string &path);
    // The same over bytes in memory (the whole file).
    bool readBytes(const uint8_t *data, size_t size);
    bool parseHeader(const uint8_t *header, size_t size);

    int32_t width() const { return m_width; }
    int32_t height() const { return m_height; }
    // No XML part: the plain variant.
    bool isEmpty() const { return !m_hasXml; }
    int xmlMode() const { return m_xmlMode; }
    bool isSingleColor() const { return m_singleColor; }
    vyrColor color() const { return m_color; }
    // Null when the background is a single colour.
    const RgbeImagePtr &image() const { return m_image; }
    // The XML part as it stands in the file.
    const std::string &xml() const { return m_xml; }
    const std::string &errorText() const { return m_error; }

    // One image block at `pos` into the image (its size set); pos moves on.
    static bool readRgbe(const uint8_t *data, size_t size, size_t &pos, RgbeImage &image, std::string *error);

private:
    bool fail(const std::string &text);

    int32_t m_width = 0;
    int32_t m_height = 0;
    bool m_hasXml = false;
    int m_xmlMode = -1;
    bool m_singleColor = false;
    vyrColor m_color;
    RgbeImagePtr m_image;
    std::string m_xml;
    std::string m_error;
};

vyrColor rgbeToRgb(const rgbe &p);

} // namespace hdri
} // namespace vyr
