/*
 * Creates 2D textures and fills them, directly from the caller's memory or by streaming through a
 * pixel-unpack buffer. upload() must come first, as it fixes the size and channels that write()
 * and update() rely on; both do nothing before that. The first update() after a sizing goes
 * through write(), later ones through the mapped buffer. Subclasses supply the formats and, where
 * pixels need converting, the row copy used by both paths. Float and half textures with a pixel
 * buffer also hold a fence, which lets update() skip a frame instead of stalling. The texture's GL
 * context must be current throughout.
 */
#include "libs/opengl_utility/core/texture.h"

#include "libs/opengl_utility/core/glfence.h"
#include "libs/opengl_utility/core/halffloat.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace opengl {

namespace {
// The entry points are pointers that stay null when the context does not offer buffer objects.
bool haveBuffers() { return glGenBuffers && glBindBuffer && glBufferData; }
} // namespace

Texture::Texture(unsigned flags)
    : flags_(flags), usesPixelBuffer_(flags & TEXTURE_PIXEL_BUFFER), hasAlpha_(flags & TEXTURE_ALPHA)
{
    glGenTextures(1, &texture_);
    glBindTexture(GL_TEXTURE_2D, texture_);
    // Clamping keeps filtering at the border from blending in texels of the opposite edge.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    const GLint filter = (flags & TEXTURE_LINEAR) ? GL_LINEAR : GL_NEAREST;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    // GL's default minifying filter expects mipmaps; none are made here, so without this the
    // texture would be incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glBindTexture(GL_TEXTURE_2D, 0);
    // If no buffer can be made, pixelBuffer_ stays 0 and every update() returns false; upload()
    // and write() still work.
    if (usesPixelBuffer_ && glGenBuffers)
        glGenBuffers(1, &pixelBuffer_);
}

Texture::~Texture()
{
    fence_.reset();
    glDeleteTextures(1, &texture_);
    if (pixelBuffer_ && haveBuffers())
        glDeleteBuffers(1, &pixelBuffer_);
}

// Tells whether rows end on the 4-byte boundary GL assumes by default. Five RGB byte texels take
// 15 bytes, which GL would read as 16, skewing each following row; four channels or 4-byte
// components always fit.
bool Texture::rowsAligned(int channels) const
{
    return channels == 4 || bytesPerComponent() % 4 == 0;
}

void Texture::upload(int width, int height, int channels, const void *pixels)
{
    if (width < 1 || height < 1)
        return;
    width_ = width;
    height_ = height;
    channels_ = channels;
    const bool realign = !rowsAligned(channels);
    if (realign)
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glBindTexture(GL_TEXTURE_2D, texture_);
    // Pixels that need conversion are not in the layout GL is told of, so only storage is made
    // here and write() fills it below.
    glTexImage2D(GL_TEXTURE_2D, 0, GLint(internalFormat()), width, height, 0, clientFormat(), componentType(),
                 convertsPixels() ? nullptr : pixels);
    glBindTexture(GL_TEXTURE_2D, 0);
    // The pixel buffer's storage follows with the second update.
    updatedOnce_ = false;
    // 4 is GL's default, which other uploads count on. It is restored before write(), which makes
    // its own switch.
    if (realign)
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    if (pixels && convertsPixels())
        write(pixels, false);
}

void Texture::copyRow(void *to, const void *from, size_t values) const
{
    std::memcpy(to, from, values * size_t(bytesPerComponent()));
}

void Texture::write(const void *pixels, bool topRowFirst)
{
    if (!pixels || width_ < 1 || height_ < 1)
        return;
    const bool realign = !rowsAligned(channels_);
    if (realign)
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glBindTexture(GL_TEXTURE_2D, texture_);
    const size_t values = size_t(width_) * size_t(channels_);
    // Row lengths in bytes on both sides. They differ when converting: 100 RGBA floats take 1600
    // bytes from the caller and 800 as halves.
    const size_t from = values * size_t(sourceBytesPerComponent()), to = values * size_t(bytesPerComponent());
    if (!topRowFirst && !convertsPixels()) {
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width_, height_, clientFormat(), componentType(), pixels);
    } else {
        // Strips of about 256 KiB.
        const int strip = int(std::max<size_t>(1, (size_t(1) << 18) / std::max<size_t>(to, 1)));
        std::vector<unsigned char> rows(size_t(std::min(strip, height_)) * to);
        const auto *source = static_cast<const unsigned char *>(pixels);
        for (int y0 = 0; y0 < height_; y0 += strip) {
            const int n = std::min(strip, height_ - y0);
            for (int i = 0; i < n; ++i) {
                // GL row y0 + i counts from the bottom. With 1080 rows turned over, GL row 34
                // comes from source row 1045.
                const int y = topRowFirst ? height_ - 1 - (y0 + i) : y0 + i;
                copyRow(rows.data() + size_t(i) * to, source + size_t(y) * from, values);
            }
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, y0, width_, n, clientFormat(), componentType(), rows.data());
        }
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    if (realign)
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
}

bool Texture::update(const void *pixels, bool topRowFirst)
{
    if (!pixels || !pixelBuffer_ || !haveBuffers() || width_ < 1 || height_ < 1)
        return false;
    // Overwriting the texture while the last transfer is pending could stall, so the frame is
    // dropped and the caller may try again.
    if (fence_ && !fence_->wait(50, false))
        return false;
    // upload() clears this flag, so each new sizing takes the direct path once.
    if (!updatedOnce_) {
        updatedOnce_ = true;
        write(pixels, topRowFirst);
        if (fence_)
            fence_->insert();
        return true;
    }
    const bool realign = adjustsAlignment() && !rowsAligned(channels_);
    if (realign)
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    const size_t values = size_t(width_) * size_t(channels_);
    const size_t from = values * size_t(sourceBytesPerComponent());
    const size_t row = values * size_t(bytesPerComponent());
    const size_t bytes = row * size_t(height_);
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, pixelBuffer_);
    // Storage is made again only when the byte size changes; same-sized frames reuse it.
    if (pixelBufferBytes_ != bytes) {
        glBufferData(GL_PIXEL_UNPACK_BUFFER, GLsizeiptr(bytes), nullptr, GL_STREAM_DRAW);
        pixelBufferBytes_ = bytes;
    }
    // The whole buffer is written: the old contents need not be kept, nor
    // waited for.
    void *target = glMapBufferRange ? glMapBufferRange(GL_PIXEL_UNPACK_BUFFER, 0, GLsizeiptr(bytes),
                                                       GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT)
                                    : glMapBuffer(GL_PIXEL_UNPACK_BUFFER, GL_WRITE_ONLY);
    bool mapped = false;
    if (target) {
        const auto *source = static_cast<const unsigned char *>(pixels);
        auto *to = static_cast<unsigned char *>(target);
        if (!topRowFirst && !convertsPixels()) {
            std::memcpy(target, pixels, bytes);
        } else {
            // Source rows are read in order and, when turned over, written from the last buffer
            // row backwards.
            for (size_t y = 0, h = size_t(height_); y < h; ++y)
                copyRow(to + (topRowFirst ? h - 1 - y : y) * row, source + y * from, values);
        }
        // GL returns false if the buffer's contents were lost while mapped; the frame is then not
        // uploaded and update() reports false.
        mapped = glUnmapBuffer(GL_PIXEL_UNPACK_BUFFER) == GL_TRUE;
    }
    if (mapped) {
        glBindTexture(GL_TEXTURE_2D, texture_);
        // With an unpack buffer bound the null pointer means offset 0 in it, so GL copies from the
        // buffer.
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width_, height_, clientFormat(), componentType(), nullptr);
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    // Must be unbound even after a failed map: later uploads would otherwise take client pointers
    // for buffer offsets.
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    // Placed after the upload command, so that the wait in the next update covers this transfer.
    if (mapped && fence_)
        fence_->insert();
    if (realign)
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    return mapped;
}

void Texture::waitForUpdate()
{
    if (!fence_)
        return;
    // Bounded: a lost context must not hang the GUI thread.
    for (int i = 0; i < 20000000 && !fence_->wait(50, true); ++i) {
    }
}

// Asks GL through the proxy target, which allocates nothing and reports width 0 for a size it
// cannot hold. The format comes from the argument because channels_ may not be set yet.
bool Texture::isSizeSupported(int width, int height, int channels)
{
    glBindTexture(GL_TEXTURE_2D, texture_);
    glTexImage2D(GL_PROXY_TEXTURE_2D, 0, GLint(internalFormat()), width, height, 0,
                 channels == 3 ? GL_RGB : GL_RGBA, componentType(), nullptr);
    GLint w = 0;
    glGetTexLevelParameteriv(GL_PROXY_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
    glBindTexture(GL_TEXTURE_2D, 0);
    return w != 0;
}

void Texture::bind() { glBindTexture(GL_TEXTURE_2D, texture_); }

void Texture::bindToUnit(GLenum unit)
{
    // Leaves this unit active, so later texture binds go to it as well.
    glActiveTexture(unit);
    bind();
}

ByteTexture::ByteTexture(unsigned flags) : Texture(flags), single_(flags & TEXTURE_SINGLE_CHANNEL) {}

GLenum ByteTexture::internalFormat() const
{
    // Only red is stored, although the caller's pixels keep the layout of clientFormat().
    if (single_)
        return GL_RED;
    return hasAlpha_ ? GL_RGBA : GL_RGB;
}

// Either half flag selects 16-bit storage; only TEXTURE_HALF_PIXELS also converts the pixels on
// the CPU.
FloatTexture::FloatTexture(unsigned flags)
    : Texture(flags), half_(flags & (TEXTURE_HALF_FLOAT | TEXTURE_HALF_PIXELS)), halfPixels_(flags & TEXTURE_HALF_PIXELS)
{
    if (flags & TEXTURE_PIXEL_BUFFER)
        fence_ = GLFence::create();
}

HalfTexture::HalfTexture(unsigned flags) : Texture(flags)
{
    if (flags & TEXTURE_PIXEL_BUFFER)
        fence_ = GLFence::create();
}

GLenum FloatTexture::internalFormat() const
{
    if (half_)
        return hasAlpha_ ? GL_RGBA16F : GL_RGB16F;
    return hasAlpha_ ? GL_RGBA32F : GL_RGB32F;
}

void FloatTexture::copyRow(void *to, const void *from, size_t values) const
{
    // values counts components, not texels or bytes: a row of 100 RGB texels passes 300.
    if (halfPixels_)
        halfFromFloats(static_cast<const float *>(from), static_cast<uint16_t *>(to), values);
    else
        Texture::copyRow(to, from, values);
}

} // namespace opengl
