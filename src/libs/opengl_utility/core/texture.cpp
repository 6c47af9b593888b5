#include "libs/opengl_utility/core/texture.h"

#include "libs/opengl_utility/core/glfence.h"

#include <cstring>

namespace opengl {

namespace {
bool haveBuffers() { return glGenBuffers && glBindBuffer && glBufferData; }
} // namespace

Texture::Texture(unsigned flags)
    : flags_(flags), usesPixelBuffer_(flags & TEXTURE_PIXEL_BUFFER), hasAlpha_(flags & TEXTURE_ALPHA)
{
    glGenTextures(1, &texture_);
    glBindTexture(GL_TEXTURE_2D, texture_);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    const GLint filter = (flags & TEXTURE_LINEAR) ? GL_LINEAR : GL_NEAREST;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glBindTexture(GL_TEXTURE_2D, 0);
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
    glTexImage2D(GL_TEXTURE_2D, 0, GLint(internalFormat()), width, height, 0, clientFormat(), componentType(), pixels);
    if (pixelBuffer_ && haveBuffers()) {
        glBindBuffer(GL_PIXEL_UNPACK_BUFFER, pixelBuffer_);
        glBufferData(GL_PIXEL_UNPACK_BUFFER, GLsizeiptr(bytesPerComponent()) * width * height * channels, nullptr,
                     GL_STREAM_DRAW);
        glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    if (realign)
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
}

bool Texture::update(const void *pixels)
{
    if (!pixels || !pixelBuffer_ || !haveBuffers() || width_ < 1 || height_ < 1)
        return false;
    if (fence_ && !fence_->wait(50, false))
        return false;
    const bool realign = adjustsAlignment() && !rowsAligned(channels_);
    if (realign)
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, pixelBuffer_);
    void *target = glMapBuffer(GL_PIXEL_UNPACK_BUFFER, GL_WRITE_ONLY);
    bool mapped = false;
    if (target) {
        std::memcpy(target, pixels, size_t(width_) * height_ * channels_ * bytesPerComponent());
        mapped = glUnmapBuffer(GL_PIXEL_UNPACK_BUFFER) == GL_TRUE;
    }
    if (mapped) {
        glBindTexture(GL_TEXTURE_2D, texture_);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width_, height_, clientFormat(), componentType(), nullptr);
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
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
    glActiveTexture(unit);
    bind();
}

ByteTexture::ByteTexture(unsigned flags) : Texture(flags), single_(flags & TEXTURE_SINGLE_CHANNEL) {}

GLenum ByteTexture::internalFormat() const
{
    if (single_)
        return GL_RED;
    return hasAlpha_ ? GL_RGBA : GL_RGB;
}

FloatTexture::FloatTexture(unsigned flags) : Texture(flags), half_(flags & TEXTURE_HALF_FLOAT)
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

} // namespace opengl
