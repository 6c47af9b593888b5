// The base of interactive tools drawn with OpenGL over the real-time image
// and fed the view's input by the graphics scene's GL overlay.
#pragma once

#include "kscene/manipulators/tools/toolselection.h"

#include <QtCore/QObject>
#include <QtCore/QPoint>

class QKeyEvent;
class QWidget;
class KGraphicsScene;
namespace opengl { class IGLContext; }

class OpenGLRenderTool : public QObject {
    Q_OBJECT
public:
    OpenGLRenderTool() = default;

    // -1 until a graphics scene adds the tool.
    int id() const { return id_; }
    KGraphicsScene *scene() const { return scene_; }
    // Called by the graphics scene that adds the tool.
    void attach(KGraphicsScene *scene, int id);

    virtual void setGLContext(opengl::IGLContext *context) = 0;
    virtual void cleanupGL() {}
    // `argument` is the host's and is passed on unread; `pass` tells the
    // host's two paint passes apart.
    virtual void paint(void *argument, bool pass) = 0;
    virtual bool isBusy() const = 0;
    virtual bool isActive() const = 0;
    // Logical size of the view and its device pixel ratio.
    virtual void resize(int width, int height, float devicePixelRatio) {}
    // Render pixels per logical view pixel.
    virtual void setImageScale(float scale) {}
    virtual void setUserData(void *data) {}

    // Input, offered while the tool is active; true when consumed.
    virtual bool keyPressEvent(QKeyEvent *event) { return false; }
    virtual bool keyReleaseEvent(QKeyEvent *event) { return false; }
    virtual bool wheelEvent(int delta, int orientation) { return false; }
    virtual bool mousePressEvent(const QPoint &pos, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers)
    {
        return false;
    }
    virtual bool mouseReleaseEvent(const QPoint &pos, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers)
    {
        return false;
    }
    virtual bool mouseMoveEvent(const QPoint &pos, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers)
    {
        return false;
    }
    virtual bool mouseDoubleClickEvent(const QPoint &pos, Qt::MouseButtons buttons,
                                       Qt::KeyboardModifiers modifiers)
    {
        return false;
    }

    // The panel shown over the view while the tool runs, or null.
    virtual QWidget *controllerWidget() const { return nullptr; }
    virtual void onSelectionChanged(const ToolSelection &selection) {}

signals:
    void requestUpdate();

private:
    int id_ = -1;
    KGraphicsScene *scene_ = nullptr;
};
