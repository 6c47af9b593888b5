// Writers of high-dynamic-range environment images: OpenEXR (half RGB or
// RGBA), Radiance RGBE and the plain hdz file (64-byte header, one RGBE
// image). Each writes a temporary file beside the target and renames it
// over the target only when complete.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kscene/hdri/ipainter.h"

class vyrTemp_file;

namespace vyr {

struct rgbe {
    uint8_t r = 0, g = 0, b = 0, e = 0;
};

rgbe rgbToRgbe(float r, float g, float b);

class RgbeFile {
public:
    explicit RgbeFile(const std::string &path);
    ~RgbeFile();
    RgbeFile(const RgbeFile &) = delete;
    RgbeFile &operator=(const RgbeFile &) = delete;

    bool isOpen() const;
    // Renames the finished file over the target; false when any write failed.
    bool close();
    // File row j is image row height - 1 - j.
    void setFlipped(bool flipped) { m_flipped = flipped; }
    bool writeRadianceHeader(int width, int height);
    bool writeHdzHeader(int width, int height);
    // height x width pixels, rows top first.
    bool writePixels(const rgbe *pixels);
    bool writePixelsFloat(const float *rgb);

    // The run-length form of one channel plane.
    static void writeBytesRle(const uint8_t *plane, int n, std::vector<uint8_t> &out);

private:
    bool writeRows(const rgbe *pixels, const float *rgb);
    bool put(const void *data, size_t size);

    std::unique_ptr<vyrTemp_file> m_file;
    bool m_flipped = false;
    bool m_failed = false;
    int m_width = 0;
    int m_height = 0;
};

// Pixels held elsewhere (an engine image): width x height RGB floats, top
// row first.
struct RgbPixels {
    const vyrColor *data = nullptr;
    int32_t width = 0;
    int32_t height = 0;
};

bool writeRadiance(const std::string &path, const hdri::EnvironmentImage &image);
bool writeHdz(const std::string &path, const hdri::EnvironmentImage &image);
// Half R, G, B; values above 65504 are clamped with one warning.
bool writeExrRgb(const std::string &path, const hdri::EnvironmentImage &image);
// Half R, G, B and A = 1, clamped like writeExrRgb.
bool writeExrRgba(const std::string &path, const hdri::EnvironmentImage &image);
// The same writers over pixels held elsewhere; false for no pixels.
bool writeRadiance(const std::string &path, const RgbPixels &pixels);
bool writeHdz(const std::string &path, const RgbPixels &pixels);
bool writeExrRgb(const std::string &path, const RgbPixels &pixels);

} // namespace vyr
