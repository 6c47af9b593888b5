/*
 * Draws one texture as a quad with immediate-mode GL. Both paint operations follow the same order:
 * reset the state and clear, set the viewport and matrices, bind the texture, draw, unbind. They
 * differ in colour: one may run the image's program, the other uses the texture environment to
 * replace the alpha. The view's context must be current throughout.
 */
#include "libs/opengl_utility/core/glinclude.h"

#include "libs/opengl_utility/core/kimagepainter.h"

#include <QtCore/QDebug>
#include <QtGui/QOpenGLShaderProgram>
#include <QtGui/QPaintDevice>

#include "libs/opengl_utility/core/iglcontext.h"
#include "libs/opengl_utility/core/texture.h"

namespace opengl {

namespace {
constexpr int kFeatureShaderPrograms = 1;
constexpr int kFeatureFramebuffers = 3;
} // namespace

// The quad's corners are scaled first and moved afterwards. A 200 x 100 image at scale 1 in an 800
// x 600 viewport gets the factors 100 and 50 and the centre (400, 300), so corner (1, 1) lands on
// (500, 350). The factor 0.5 is there because the quad is 2 units wide.
Matrix KFixedAspectTransform::transform(const QSize &viewport, const QSize &image)
{
    Matrix m = identityMatrix();
    m = translateMatrix(m.data(), {float(viewport.width() / 2), float(viewport.height() / 2), 0.0f});
    m = translateMatrix(m.data(), {offsetX, offsetY, 0.0f});
    // A negative factor mirrors the image about its own centre, so flipping does not move it.
    const float sx = flipHorizontal ? -1.0f : 1.0f;
    const float sy = flipVertical ? -1.0f : 1.0f;
    return scaleMatrix(m.data(), {float(image.width()) * scale * sx * 0.5f,
                                  float(image.height()) * scale * sy * 0.5f, 1.0f});
}

bool supportsDisplayShaders(IGLContext *context)
{
    // supports returns 0 for a present feature, hence the comparison with 0.
    return context && context->supports(kFeatureFramebuffers) == 0 && context->supports(kFeatureShaderPrograms) == 0;
}

KImagePainter::KImagePainter(IGLContext *context)
    : m_context(context), m_useShaders(supportsDisplayShaders(context))
{
}

void KImagePainter::resizeToDevice(QPaintDevice *device)
{
    if (!device)
        return;
    // The size is in logical pixels and the ratio is kept apart; setupViewport multiplies the two.
    m_viewport = QSize(device->width(), device->height());
    m_ratio = device->devicePixelRatioF();
}

void KImagePainter::prepareState()
{
    // Whoever drew before (an image-style pass, the widget painter) may
    // have left its program, another texture unit or a colour that would
    // tint the texture.
    if (glUseProgram)
        glUseProgram(0);
    if (glActiveTexture)
        glActiveTexture(GL_TEXTURE0);
    glColor4f(1, 1, 1, 1);
    glEnable(GL_TEXTURE_2D);
    glDisable(GL_LIGHTING);
    glDisable(GL_BLEND);
    glShadeModel(GL_SMOOTH);
    glDisable(GL_DEPTH_TEST);
    const QColor c = clearColor();
    glClearColor(float(c.redF()), float(c.greenF()), float(c.blueF()), float(c.alphaF()));
    glClear(GL_COLOR_BUFFER_BIT);
}

void KImagePainter::setupViewport(int imageWidth, int imageHeight)
{
    // glViewport takes device pixels while the projection below works in logical ones: a width of
    // 800 at ratio 1.5 covers 1200 device pixels.
    glViewport(0, 0, int(m_viewport.width() * m_ratio), int(m_viewport.height() * m_ratio));
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    if (m_transform) {
        glOrtho(0, m_viewport.width(), 0, m_viewport.height(), -1, 1);
        const Matrix mv = m_transform->transform(m_viewport, QSize(imageWidth, imageHeight));
        glMatrixMode(GL_MODELVIEW);
        glLoadMatrixf(mv.data());
    } else {
        // With both matrices identity the corners at -1 and 1 reach the viewport's edges, whatever
        // the image size.
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
    }
}

void KImagePainter::drawQuad()
{
    // Texture row 0 lies at the bottom of the viewport.
    glBegin(GL_QUADS);
    glTexCoord2f(0, 1);
    glVertex2f(-1, 1);
    glTexCoord2f(0, 0);
    glVertex2f(-1, -1);
    glTexCoord2f(1, 0);
    glVertex2f(1, -1);
    glTexCoord2f(1, 1);
    glVertex2f(1, 1);
    glEnd();
}

Texture *KImagePainter::paint(KDisplayImage *image)
{
    if (!image)
        return nullptr;
    // Clearing comes before the texture is asked for, so an image without pixels still leaves a
    // plain background.
    prepareState();
    Texture *texture = image->texture();
    if (!texture) {
        qDebug() << "KImagePainter::paint image returned nullptr painted image";
        return nullptr;
    }
    setupViewport(texture->width(), texture->height());
    // Without a program the texture is multiplied by the white set in prepareState and so keeps
    // its colours.
    QOpenGLShaderProgram *program = m_useShaders ? image->bindProgram() : nullptr;
    glBindTexture(GL_TEXTURE_2D, texture->textureId());
    drawQuad();
    glBindTexture(GL_TEXTURE_2D, 0);
    if (program)
        program->release();
    return texture;
}

void KImagePainter::paintFrame(const Texture *texture)
{
    if (!texture)
        return;
    prepareState();
    setupViewport(texture->width(), texture->height());
    // The frame's alpha is coverage, not the view's: the viewport keeps the
    // background's, or the window would show through where nothing was hit.
    // It is written, not masked: a masked channel makes a software
    // rasteriser read every pixel back, several times the cost of the draw.
    const QColor c = clearColor();
    glColor4f(1, 1, 1, float(c.alphaF()));
    // Colour is taken from the texture alone and alpha from the primary colour set above. With a
    // background alpha of 0.5, each pixel of the quad gets 0.5 whatever the texture's alpha is;
    // blending is already off, so it is written as it stands.
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
    glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, GL_REPLACE);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB, GL_TEXTURE);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_RGB, GL_SRC_COLOR);
    glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA, GL_REPLACE);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_ALPHA, GL_PRIMARY_COLOR);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_ALPHA, GL_SRC_ALPHA);
    glBindTexture(GL_TEXTURE_2D, texture->textureId());
    drawQuad();
    glBindTexture(GL_TEXTURE_2D, 0);
    // prepareState does not reset the texture environment, so a later paint without a program
    // relies on this return to GL_MODULATE.
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glColor4f(1, 1, 1, 1);
}

} // namespace opengl
