// The hdz environment file: a 64-byte header and RGBE image blocks (run-
// length scanlines from 8 to 32767 pixels wide, flat pixels otherwise).
// Everything here is outside input: sizes are checked against the bytes
// that are left before anything is allocated.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "kscene/hdri/colormodifier.h"
#include "kscene/hdri/hdrifwd.h"
#include "kscene/hdri/files/hdrwriters.h"
#include "vyrrender/images/vyrkimage.h"
#include "vyrrender/math/vyrmath.h"

namespace vyr {

using RgbeImage = KImage<rgbe>;
using RgbeImagePtr = std::shared_ptr<RgbeImage>;

namespace hdri {

// One pin or group (type 4) of the XML part.
struct HdzPin {
    int type = 0;
    int shape = 0;
    float radius = 45, width = 45, height = 45;
    float intensity = 1;
    float falloff = 0.5f;
    int falloffKind = 16;
    float angle = 0;
    vyrColor color{1, 1, 1};
    bool enabled = true;
    bool half = false;
    int blend = 0;
    float theta = 0, phi = 0;
    float zlevel = 0;
    float sourceTheta = 0, sourcePhi = 0;
    RgbeImagePtr image;
    int32_t imageWidth = 0, imageHeight = 0;
    std::string imagePath;
    std::string name;
    uint32_t groupId = 0;
    uint32_t id = 0;
};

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
    const std::vector<HdzPin> &pins() const { return m_pins; }
    const ColorModifier &colorModifier() const { return m_modifier; }
    float blur() const { return m_blur; }
    // True when a background image or an image pin holds pixels that the
    // document can only use from files of their own.
    bool needsPainting() const;

    // Writes those images as plain hdz files into the folder, named from
    // the base name and the pin names (made safe: no separators, "..",
    // control characters, at most 100 bytes); every path stays inside the
    // folder. False when the folder is missing or a file failed.
    bool explode(const std::string &baseName, const std::string &folder);
    // The background brush and the root group of groups and pins.
    BrushPtr toBackgroundBrush() const;
    GroupPtr toRootGroup() const;

    static std::string uniqueHdzPath(const std::string &name, const std::string &folder);
    static std::string safeFileName(const std::string &name);

    // One image block at `pos` into the image (its size set); pos moves on.
    static bool readRgbe(const uint8_t *data, size_t size, size_t &pos, RgbeImage &image, std::string *error);

private:
    bool fail(const std::string &text);
    bool parseXml(const std::string &xml);
    void addPin(HdzPin pin);

    std::vector<HdzPin> m_pins;
    std::unordered_set<uint32_t> m_ids;
    ColorModifier m_modifier;
    float m_blur = 0, m_tiltTheta = 0, m_tiltPhi = 0;
    std::string m_backgroundPath;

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
