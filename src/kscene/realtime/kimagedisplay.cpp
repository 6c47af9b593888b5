/*
 * Shows a finished picture in the viewport by one of two routes: a texture handed to the painter,
 * or RGB bytes drawn with glDrawPixels. Each class keeps the logical viewport size and the device
 * pixel ratio from resize(), so that call has to come before painting. The painter route ends in
 * leaveState(), whether the texture was painted or the picture was already drawn, so that later
 * drawing starts from one known state.
 */
#include "libs/opengl_utility/core/glinclude.h"

#include "kscene/realtime/kimagedisplay.h"

#include <QtCore/QDebug>

#include "libs/opengl_utility/core/kimagepainter.h"
#include "vyrcore/kcolormanagement.h"

KRealtimeImageDisplay::KRealtimeImageDisplay(opengl::IGLContext *context)
    : m_painter(std::make_unique<opengl::KImagePainter>(context))
{
}

KRealtimeImageDisplay::~KRealtimeImageDisplay() = default;

void KRealtimeImageDisplay::resize(const QSize &viewport, double devicePixelRatio)
{
    m_painter->setDevicePixelRatio(devicePixelRatio);
    m_painter->setViewportSize(viewport);
    m_viewport = viewport;
}

void KRealtimeImageDisplay::paint(const opengl::Texture *texture)
{
    if (!texture)
        return;
    m_painter->paintFrame(texture);
    leaveState();
}

void KRealtimeImageDisplay::paintDrawn()
{
    // What paintFrame's own set-up leaves beside its texture.
    glUseProgram(0);
    // leaveState() switches off GL_TEXTURE_2D for the active unit alone, so unit 0 has to be
    // selected first.
    glActiveTexture(GL_TEXTURE0);
    glColor4f(1, 1, 1, 1);
    glDisable(GL_LIGHTING);
    glDisable(GL_BLEND);
    glShadeModel(GL_SMOOTH);
    const QSize pixels = pixelSize();
    glViewport(0, 0, pixels.width(), pixels.height());
    leaveState();
}

// Fractions are cut off, not rounded: a viewport 801 wide at ratio 1.5 gives 1201 pixels.
QSize KRealtimeImageDisplay::pixelSize() const
{
    const double ratio = m_painter->devicePixelRatio();
    return QSize(int(m_viewport.width() * ratio), int(m_viewport.height() * ratio));
}

void KRealtimeImageDisplay::leaveState()
{
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_DEPTH_TEST);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // One unit is one logical viewport unit with the origin at the bottom left, while glViewport
    // counts device pixels. Code drawing afterwards therefore needs no pixel ratio.
    glOrtho(0, m_viewport.width(), 0, m_viewport.height(), -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_COLOR_LOGIC_OP);
}

KFallbackImageDisplay::KFallbackImageDisplay(KColorManagement *colorManagement) : m_cms(colorManagement) {}

void KFallbackImageDisplay::resize(const QSize &viewport, double devicePixelRatio)
{
    m_viewport = viewport;
    m_ratio = devicePixelRatio;
}

void KFallbackImageDisplay::drawImage(const QSize &size, const unsigned char *rgb)
{
    const int w = size.width(), h = size.height();
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_DEPTH_TEST);
    const int W = int(m_viewport.width() * m_ratio);
    const int H = int(m_viewport.height() * m_ratio);
    glViewport(0, 0, W, H);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, w, 0, h, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_COLOR_LOGIC_OP);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    // A missing or empty image would divide by zero below; the cleared
    // viewport is all there is to show.
    if (w < 1 || h < 1 || !rgb)
        return;
    // The RGB rows are taken as tightly packed. A row 3 pixels wide has 9 bytes, and with GL's
    // default alignment of 4 it would be read as 12, skewing the picture. The default is put back
    // after the draw.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glDisable(GL_BLEND);
    // Zoom is target pixels over image pixels: a 400x300 image in an 800x600 viewport is drawn at
    // 2 by 2. The axes are independent, so the image's proportions are not kept.
    glPixelZoom(float(W) / float(w), float(H) / float(h));
    glRasterPos2i(0, 0);
    const QByteArray managed = KColorManagement::transformImage(rgb, w, h);
    glDrawPixels(w, h, GL_RGB, GL_UNSIGNED_BYTE, managed.constData());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
}

void KFallbackImageDisplay::paint(const opengl::Texture *)
{
    qDebug() << "Calling unsurported paint";
}
