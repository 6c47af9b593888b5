// Image files of textures, environments and render outputs: PNG through
// libpng, the other 8-bit formats through Qt's image plug-ins, EXR through
// OpenEXR, Radiance HDR by our own reader. Every reader takes outside input: sizes are checked before
// anything is allocated, and a malformed file is an error, never a crash.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class QImage;

struct vyrImage_data {
    int width = 0;
    int height = 0;
    int channels = 0;
    // Row-major, top row first, `channels` floats per pixel.
    std::vector<float> pixels;
    // One per channel; EXR files keep them, the other formats ignore them.
    std::vector<std::string> channel_names;
    // Values already display-encoded (8-bit files); otherwise linear.
    bool srgb = false;

    bool valid() const
    {
        return width > 0 && height > 0 && channels > 0 &&
               pixels.size() == size_t(width) * size_t(height) * size_t(channels);
    }
};

// Larger images are refused as malformed rather than allocated.
constexpr int kVyrImageMaxSide = 16384;
constexpr size_t kVyrImageMaxPixels = size_t(1) << 26;
// All one image may take in memory while it is read: its pixels and the
// reader's own buffers, worked out from the file's header before reading.
constexpr size_t kVyrImageMaxBytes = size_t(1) << 31;

// By content, not by name: PNG, JPEG (and what else the Qt plug-ins read),
// EXR, Radiance HDR.
bool vyr_image_decode(const uint8_t *data, size_t size, vyrImage_data &out, std::string *error = nullptr);
bool vyr_image_load(const std::string &path, vyrImage_data &out, std::string *error = nullptr);
// Whether a bounded read keeps an image's alpha channel.
enum class vyrImage_alpha { keep, drop };
// The same with at most `maxPixels` pixels: a larger image keeps its aspect
// and is scaled down (8-bit files while they are read, PNG a row at a time
// without a full-size copy; the others after); `scaled` tells whether it
// was. With vyrImage_alpha::drop the result is RGB.
bool vyr_image_load_bounded(const std::string &path, size_t maxPixels, vyrImage_data &out, bool &scaled,
                            std::string *error = nullptr, vyrImage_alpha alpha = vyrImage_alpha::keep);

// `format`: "png", "jpeg", "exr", "tiff", "tiff8" (the psd formats are
// refused). Written to a temporary file next to `path` and renamed over it
// when complete. Linear values are sRGB-encoded for the 8-bit formats.
bool vyr_image_save(const std::string &path, const char *format, const vyrImage_data &image,
                    std::string *error = nullptr);

// The image for display or an 8-bit file: linear values sRGB-encoded,
// values outside 0..1 and not-a-number clamped; grey images made RGB. With
// `keepAlpha`, an image with alpha (two or four channels) keeps it.
QImage vyr_image_to_qimage(const vyrImage_data &image, bool keepAlpha);

// Radiance HDR alone (the other decoders are behind vyr_image_decode).
bool vyr_image_decode_hdr(const uint8_t *data, size_t size, vyrImage_data &out, std::string *error = nullptr);
