// Display images for KImagePainter: float pixels drawn through the
// colour-adjust shader, and 8-bit pixels drawn plainly for contexts
// without shaders. Create and destroy them with the view's context current.
#pragma once

#include <memory>

#include "libs/opengl_utility/core/kimagepainter.h"

namespace opengl {

class ByteTexture;

class KDefaultImage : public KDisplayImage {
public:
    KDefaultImage();
    ~KDefaultImage() override;

    Texture *texture() override { return m_texture.get(); }
    // Null when gamma and brightness are both exactly 1: the other
    // adjustments act only together with one of them.
    QOpenGLShaderProgram *bindProgram() override;

    // Each replaces the texture: do not keep the old texture pointer.
    void setImage(const float *rgb, int width, int height);
    void setImage(const unsigned char *rgb, int width, int height);
    void setImageRgba(const float *rgba, int width, int height);

    void setBrightness(float value);
    void setGamma(float value);
    void setHue(float turns);
    void setSaturation(float value);
    void setWhitePoint(float r, float g, float b);

    float brightness() const { return m_brightness; }
    float gamma() const { return m_gamma; }
    float hue() const { return m_hue; }
    float saturation() const { return m_saturation; }
    const float *whitePoint() const { return m_white; }
    bool hasProgram() const { return m_program != nullptr; }
    // The 1 / white value per channel (1 for a channel not above 0), then 1.
    void inverseWhite(float out[4]) const;

private:
    void replaceTexture(Texture *texture, int width, int height, int channels, const void *pixels);

    float m_brightness = 1.0f;
    float m_gamma = 1.0f;
    float m_saturation = 1.0f;
    float m_hue = 0.0f;
    float m_white[3] = {1.0f, 1.0f, 1.0f};
    std::unique_ptr<Texture> m_texture;
    std::unique_ptr<QOpenGLShaderProgram> m_program;
    int m_locBrightness = -1;
    int m_locInvGamma = -1;
    int m_locSaturation = -1;
    int m_locHue = -1;
    int m_locInvWhite = -1;
};

class KFallbackImage : public KDisplayImage {
public:
    KFallbackImage();
    ~KFallbackImage() override;

    Texture *texture() override;
    void setImage(const unsigned char *rgb, int width, int height);

private:
    std::unique_ptr<ByteTexture> m_texture;
};

} // namespace opengl
