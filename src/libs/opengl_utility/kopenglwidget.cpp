/*
 * Hosts the GL surface and an offscreen framebuffer for picking that matches the widget's size in
 * device pixels. The framebuffer is made on first need and replaced after a size change. Users
 * bracket their work with bind and release; a counter lets them nest, and the last release returns
 * to the default framebuffer. Initialisation is left to the context object, and a status of 3 from
 * it leads to the old-OpenGL handler or, without one, to a message box that ends the process.
 */
#include "libs/opengl_utility/kopenglwidget.h"

#include "libs/opengl_utility/core/iglcontext.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QOpenGLFramebufferObject>

#include <cstdlib>

namespace {

// One handler shared by all widgets, created on first use; the reference lets the setter replace
// it in place.
KOpenGLWidget::OldGLHandler &oldGLHandler()
{
    static KOpenGLWidget::OldGLHandler handler;
    return handler;
}

// Does not return: once the box is closed the process exits.
void showOldGLBox(const QString &version)
{
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Solvane"),
                    QCoreApplication::translate("KOpenGLWidget", "Solvane requires OpenGL 2.0 but (%1) was found!")
                        .arg(version),
                    QMessageBox::NoButton, nullptr, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    box.setWindowFlags(box.windowFlags() | Qt::WindowStaysOnTopHint);
    box.exec();
    std::exit(KOpenGLWidget::kNoOpenGL2ExitCode);
}

} // namespace

KOpenGLWidget::KOpenGLWidget(opengl::IGLContext *context) : QOpenGLWidget(nullptr), context_(context) {}

KOpenGLWidget::~KOpenGLWidget()
{
    // Deleting the framebuffer frees GL objects, which needs this widget's context to be current.
    makeCurrent();
    pick_.reset();
    doneCurrent();
}

void KOpenGLWidget::setOldGLHandler(OldGLHandler handler) { oldGLHandler() = std::move(handler); }

void KOpenGLWidget::initializeGL()
{
    // Without a context object the status is 5, which skips the handler below.
    initStatus_ = context_ ? context_->initialize(this) : 5;
    if (initStatus_ != 3)
        return;
    const GLubyte *v = glGetString(GL_VERSION);
    // glGetString may return null, and the handler then gets an empty version.
    const QString version = v ? QString::fromLatin1(reinterpret_cast<const char *>(v)) : QString();
    if (oldGLHandler())
        oldGLHandler()(version);
    else
        showOldGLBox(version);
}

// Framebuffers are sized in device pixels: a 300 x 200 widget at ratio 2 needs 600 x 400.
QSize KOpenGLWidget::deviceSize() const
{
    const int ratio = devicePixelRatio();
    return QSize(width() * ratio, height() * ratio);
}

void KOpenGLWidget::ensurePickFramebuffer()
{
    const QSize size = deviceSize();
    if (pick_ && pick_->size() == size)
        return;
    // Replaces the old framebuffer, so pointers and handles taken before a resize are no longer
    // valid.
    pick_ = std::make_unique<QOpenGLFramebufferObject>(size, QOpenGLFramebufferObject::Depth, GL_TEXTURE_2D);
}

QOpenGLFramebufferObject *KOpenGLWidget::pickFramebuffer()
{
    ensurePickFramebuffer();
    return pick_.get();
}

void KOpenGLWidget::bindPickFramebuffer()
{
    pickFramebuffer()->bind();
    ++pickUsers_;
}

void KOpenGLWidget::releasePickFramebuffer()
{
    // A release without a matching bind is ignored, which keeps the counter from going negative.
    if (pickUsers_ <= 0)
        return;
    if (--pickUsers_ == 0 && context_)
        context_->bindDefaultFramebuffer();
}

GLuint KOpenGLWidget::currentFramebuffer() const
{
    return pickUsers_ > 0 && pick_ ? pick_->handle() : defaultFramebufferObject();
}

// Copies the depth or the colour of the default framebuffer, not both. It leaves the pick
// framebuffer bound without counting a user.
void KOpenGLWidget::copyToPickFramebuffer(bool depth)
{
    ensurePickFramebuffer();
    const QSize size = deviceSize();
    glBindFramebuffer(GL_READ_FRAMEBUFFER, defaultFramebufferObject());
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, pick_->handle());
    // Both rectangles are the same size, and GL accepts only GL_NEAREST for depth.
    glBlitFramebuffer(0, 0, size.width(), size.height(), 0, 0, size.width(), size.height(),
                      depth ? GL_DEPTH_BUFFER_BIT : GL_COLOR_BUFFER_BIT, GL_NEAREST);
    if (context_)
        context_->checkError(__LINE__, "src/libs/opengl_utility/KOpenGLWidget");
    glBindFramebuffer(GL_FRAMEBUFFER, pick_->handle());
}
