/*
 * Keeps an image in a GL texture and supplies it to the painter, either with a colour-adjust
 * program or without one. A setImage call builds or refills the texture; the painter then asks for
 * the texture and, when it draws by shaders, for the bound program. The adjustment setters only
 * store numbers, which become uniforms at the next bind, so changing them needs no new upload of
 * pixels.
 */
#include "libs/opengl_utility/core/glinclude.h"

#include "libs/opengl_utility/core/kdisplayimages.h"

#include <QtCore/QDebug>
#include <QtGui/QOpenGLShaderProgram>

#include <cmath>

#include "libs/opengl_utility/core/texture.h"

namespace opengl {

// A failed compile or link drops the program, after which bindProgram returns null and the image
// is drawn unadjusted. No texture exists until the first image is set.
KDefaultImage::KDefaultImage() : m_program(std::make_unique<QOpenGLShaderProgram>())
{
    if (!m_program->addShaderFromSourceFile(QOpenGLShader::Fragment, QStringLiteral(":/res/shaders/adjust_color.frag"))) {
        qWarning() << "Failed to compile color adjust shader";
        m_program.reset();
        return;
    }
    if (!m_program->link()) {
        qWarning() << "Failed to link color adjust shader";
        m_program.reset();
        return;
    }
    m_locBrightness = m_program->uniformLocation("brightness");
    m_locInvGamma = m_program->uniformLocation("inv_gamma");
    m_locSaturation = m_program->uniformLocation("saturation");
    m_locHue = m_program->uniformLocation("hue");
    m_locInvWhite = m_program->uniformLocation("inv_white");
}

KDefaultImage::~KDefaultImage() = default;

// A white point of (0.5, 1, 0) gives (2, 1, 1, 1).
void KDefaultImage::inverseWhite(float out[4]) const
{
    for (int i = 0; i < 3; ++i)
        out[i] = m_white[i] > 0.0f ? 1.0f / m_white[i] : 1.0f;
    out[3] = 1.0f;
}

QOpenGLShaderProgram *KDefaultImage::bindProgram()
{
    if (!m_program || (m_gamma == 1.0f && m_brightness == 1.0f))
        return nullptr;
    if (!m_program->bind())
        return nullptr;
    // The uniforms are set after the bind because they go to the program in use. Gamma 2 is sent
    // as 0.5; setGamma rejects 0, so the division has a nonzero divisor.
    float white[4];
    inverseWhite(white);
    m_program->setUniformValue(m_locBrightness, m_brightness);
    m_program->setUniformValue(m_locInvGamma, 1.0f / m_gamma);
    m_program->setUniformValue(m_locInvWhite, white[0], white[1], white[2], white[3]);
    m_program->setUniformValue(m_locSaturation, m_saturation);
    m_program->setUniformValue(m_locHue, m_hue);
    return m_program.get();
}

void KDefaultImage::replaceTexture(Texture *texture, int width, int height, int channels, const void *pixels)
{
    // Takes ownership of the new texture and destroys the old one.
    m_texture.reset(texture);
    m_texture->upload(width, height, channels, pixels);
}

void KDefaultImage::setImage(const float *rgb, int width, int height)
{
    replaceTexture(new FloatTexture(TEXTURE_PIXEL_BUFFER), width, height, 3, rgb);
}

void KDefaultImage::setImage(const unsigned char *rgb, int width, int height)
{
    replaceTexture(new ByteTexture(TEXTURE_PIXEL_BUFFER), width, height, 3, rgb);
}

void KDefaultImage::setImageRgba(const float *rgba, int width, int height)
{
    replaceTexture(new FloatTexture(TEXTURE_PIXEL_BUFFER | TEXTURE_ALPHA), width, height, 4, rgba);
}

void KDefaultImage::setBrightness(float value)
{
    // A NaN fails this comparison too, so it leaves the old value in place just as 0 or a negative
    // does.
    if (value > 0.0f)
        m_brightness = value;
}

void KDefaultImage::setGamma(float value)
{
    if (value > 0.0f)
        m_gamma = value;
}

void KDefaultImage::setHue(float turns)
{
    if (turns >= 0.0f)
        m_hue = turns;
}

void KDefaultImage::setSaturation(float value)
{
    if (value >= 0.0f)
        m_saturation = value;
}

void KDefaultImage::setWhitePoint(float r, float g, float b)
{
    const float v[3] = {r, g, b};
    // All three channels are checked before one is stored, so a bad channel leaves the whole old
    // white point. Zero is accepted, and inverseWhite turns it into 1.
    for (float c : v)
        if (!std::isfinite(c) || c < 0.0f)
            return;
    for (int i = 0; i < 3; ++i)
        m_white[i] = v[i];
}

// The texture object exists from construction and is refilled by each setImage, so its pointer
// stays the same for the life of the image.
KFallbackImage::KFallbackImage() : m_texture(std::make_unique<ByteTexture>(0)) {}

KFallbackImage::~KFallbackImage() = default;

Texture *KFallbackImage::texture() { return m_texture.get(); }

void KFallbackImage::setImage(const unsigned char *rgb, int width, int height)
{
    m_texture->upload(width, height, 3, rgb);
}

} // namespace opengl
