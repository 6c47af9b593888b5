// The OpenGL surface of the GL views, with the pick framebuffer.
#pragma once

#include "libs/opengl_utility/core/glinclude.h"

#include <QOpenGLWidget>

#include <functional>
#include <memory>

class QOpenGLFramebufferObject;
namespace opengl { class IGLContext; }

class KOpenGLWidget : public QOpenGLWidget {
public:
    explicit KOpenGLWidget(opengl::IGLContext *context);
    ~KOpenGLWidget() override;

    void ensurePickFramebuffer();
    QOpenGLFramebufferObject *pickFramebuffer();
    void bindPickFramebuffer();
    void releasePickFramebuffer();
    GLuint currentFramebuffer() const;
    void copyToPickFramebuffer(bool depth);
    int pickUsers() const { return pickUsers_; }
    int initializeStatus() const { return initStatus_; }

    // Answers the "requires OpenGL 2.0" box; tests replace the modal box.
    using OldGLHandler = std::function<void(const QString &version)>;
    static void setOldGLHandler(OldGLHandler handler);
    // The exit code of a process without OpenGL 2.0.
    static constexpr int kNoOpenGL2ExitCode = 3;

protected:
    void initializeGL() override;

private:
    QSize deviceSize() const;

    opengl::IGLContext *context_;
    std::unique_ptr<QOpenGLFramebufferObject> pick_;
    int pickUsers_ = 0;
    int initStatus_ = -1;
};
