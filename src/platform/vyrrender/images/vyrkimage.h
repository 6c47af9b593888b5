// A plain image of width x height pixels of one type, row-major with the
// top row first, held by a shared pointer. Making one leaves the pixels as
// the pixel type's default constructor leaves them; whoever makes an image
// writes every pixel. A big image's pixels are on pages kept for the next
// one (maps and thumbnails are made again and again).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "vyrrender/pt/system/ptpages.h"

namespace vyr {

template <class Pixel>
class KImage {
public:
    using Ptr = std::shared_ptr<KImage>;

    // Null for a side below 1.
    static Ptr create(int32_t width, int32_t height)
    {
        if (width < 1 || height < 1)
            return nullptr;
        return Ptr(new KImage(width, height));
    }

    int32_t width() const { return m_width; }
    int32_t height() const { return m_height; }
    size_t pixelCount() const { return m_pixels.size(); }

    Pixel *data() { return m_pixels.data(); }
    const Pixel *data() const { return m_pixels.data(); }
    Pixel *row(int32_t y) { return m_pixels.data() + size_t(y) * size_t(m_width); }
    const Pixel *row(int32_t y) const { return m_pixels.data() + size_t(y) * size_t(m_width); }
    Pixel &at(int32_t x, int32_t y) { return row(y)[x]; }
    const Pixel &at(int32_t x, int32_t y) const { return row(y)[x]; }

private:
    KImage(int32_t width, int32_t height)
        : m_width(width), m_height(height), m_pixels(size_t(width) * size_t(height), Pixel())
    {
    }

    int32_t m_width;
    int32_t m_height;
    pt::PageVector<Pixel> m_pixels;
};

} // namespace vyr
