// A width x height image of one pixel type, row-major with the top row
// first, held by a shared pointer. Making one leaves the pixels
// uninitialised: whoever makes an image writes every pixel.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

namespace vyr {

template <class T>
class KImage {
public:
    using Ptr = std::shared_ptr<KImage>;

    // Null for a negative size or when the pixels cannot be allocated.
    static Ptr create(int width, int height)
    {
        if (width < 0 || height < 0)
            return nullptr;
        const uint64_t count = uint64_t(width) * uint64_t(height);
        if (count > uint64_t(SIZE_MAX / sizeof(T)))
            return nullptr;
        Ptr image(new (std::nothrow) KImage(width, height));
        if (!image)
            return nullptr;
        image->m_pixels.reset(new (std::nothrow) T[size_t(count)]);
        if (count && !image->m_pixels)
            return nullptr;
        return image;
    }

    int width() const { return m_width; }
    int height() const { return m_height; }
    size_t pixelCount() const { return size_t(m_width) * size_t(m_height); }
    bool isEmpty() const { return pixelCount() == 0; }

    T *data() { return m_pixels.get(); }
    const T *data() const { return m_pixels.get(); }
    T *row(int y) { return m_pixels.get() + size_t(y) * size_t(m_width); }
    const T *row(int y) const { return m_pixels.get() + size_t(y) * size_t(m_width); }
    T &at(int x, int y) { return row(y)[x]; }
    const T &at(int x, int y) const { return row(y)[x]; }

private:
    KImage(int width, int height) : m_width(width), m_height(height) {}

    int m_width;
    int m_height;
    std::unique_ptr<T[]> m_pixels;
};

} // namespace vyr
