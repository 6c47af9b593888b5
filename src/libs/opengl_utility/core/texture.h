// 2D GL textures with an optional pixel-unpack buffer for streaming.
#pragma once

#include "libs/opengl_utility/core/glinclude.h"

#include <cstddef>
#include <memory>

class GLFence;

namespace opengl {

// TEXTURE_HALF_FLOAT: half-float storage that GL fills from floats (a value
// past the half range becomes infinite). TEXTURE_HALF_PIXELS: the same
// storage, filled from floats converted here, clamped to the half range
// (a NaN stays one), so that no pixel turns infinite on the way.
enum TextureFlags : unsigned {
    TEXTURE_PIXEL_BUFFER = 1, TEXTURE_LINEAR = 2, TEXTURE_ALPHA = 4, TEXTURE_HALF_FLOAT = 8,
    TEXTURE_SINGLE_CHANNEL = 16, TEXTURE_HALF_PIXELS = 32,
};

class Texture {
public:
    explicit Texture(unsigned flags);
    virtual ~Texture();
    Texture(const Texture &) = delete;
    Texture &operator=(const Texture &) = delete;

    virtual bool isSizeSupported(int width, int height, int channels);
    // False when skipped: no pixel buffer, not sized, GPU still busy, or
    // the buffer could not be mapped. Pixels run bottom row first, as GL
    // takes them, unless topRowFirst: then the copy into the buffer turns
    // them over. The first update after a sizing goes from the pixels
    // themselves: the buffer's storage, as large as the texture, is made by
    // the second, out of the way of a first picture.
    virtual bool update(const void *pixels, bool topRowFirst = false);
    virtual void waitForUpdate();
    virtual GLenum internalFormat() const = 0;
    // Of the texels GL takes; the caller's pixels may be wider (see
    // sourceBytesPerComponent()).
    virtual int bytesPerComponent() const = 0;
    virtual GLenum componentType() const = 0;
    virtual int sourceBytesPerComponent() const { return bytesPerComponent(); }

    // Sizes the texture; pixels (null: left unset) run bottom row first.
    void upload(int width, int height, int channels, const void *pixels);
    // All of a sized texture from the pixels themselves, without a pixel
    // buffer; a copy, where rows are turned over or converted, goes in
    // strips of a few rows, never a whole frame at once.
    void write(const void *pixels, bool topRowFirst = false);
    void bind();
    void bindToUnit(GLenum unit);

    int width() const { return width_; }
    int height() const { return height_; }
    int channels() const { return channels_; }
    GLuint textureId() const { return texture_; }
    GLuint pixelBuffer() const { return pixelBuffer_; }
    unsigned flags() const { return flags_; }
    GLFence *fence() const { return fence_.get(); }

protected:
    bool rowsAligned(int channels) const;
    GLenum clientFormat() const { return channels_ == 3 ? GL_RGB : GL_RGBA; }
    // Byte textures switch the unpack alignment for unaligned rows.
    virtual bool adjustsAlignment() const { return false; }
    // `values` components of the caller's pixels into texels GL takes.
    virtual void copyRow(void *to, const void *from, size_t values) const;
    bool convertsPixels() const { return sourceBytesPerComponent() != bytesPerComponent(); }

    unsigned flags_;
    int width_ = 0, height_ = 0, channels_ = 0;
    GLuint texture_ = 0, pixelBuffer_ = 0;
    bool usesPixelBuffer_, hasAlpha_;
    size_t pixelBufferBytes_ = 0;
    bool updatedOnce_ = false;
    std::unique_ptr<GLFence> fence_;
};

class ByteTexture : public Texture {
public:
    explicit ByteTexture(unsigned flags);
    GLenum internalFormat() const override;
    int bytesPerComponent() const override { return 1; }
    GLenum componentType() const override { return GL_UNSIGNED_BYTE; }

protected:
    bool adjustsAlignment() const override { return true; }

private:
    bool single_;
};

// Float pixels; with TEXTURE_HALF_PIXELS GL takes them as half floats.
class FloatTexture : public Texture {
public:
    explicit FloatTexture(unsigned flags);
    GLenum internalFormat() const override;
    int bytesPerComponent() const override { return halfPixels_ ? 2 : 4; }
    GLenum componentType() const override { return halfPixels_ ? GL_HALF_FLOAT : GL_FLOAT; }
    int sourceBytesPerComponent() const override { return 4; }

protected:
    bool adjustsAlignment() const override { return halfPixels_; }
    void copyRow(void *to, const void *from, size_t values) const override;

private:
    bool half_, halfPixels_;
};

// Half floats as they are (bits of IEEE halves).
class HalfTexture : public Texture {
public:
    explicit HalfTexture(unsigned flags);
    GLenum internalFormat() const override { return hasAlpha_ ? GL_RGBA16F : GL_RGB16F; }
    int bytesPerComponent() const override { return 2; }
    GLenum componentType() const override { return GL_HALF_FLOAT; }

protected:
    bool adjustsAlignment() const override { return true; }
};

} // namespace opengl
