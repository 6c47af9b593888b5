// The render tools of a graphics scene: their GL lifecycle, size, painting
// and input, in the order they were added.
#pragma once

#include "kscene/manipulators/tools/toolselection.h"

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QPoint>

#include <functional>
#include <memory>

class QKeyEvent;
class OpenGLRenderTool;
namespace opengl { class IGLContext; }

class KGLOverlay : public QObject {
    Q_OBJECT
public:
    explicit KGLOverlay(opengl::IGLContext *context);

    void addTool(const std::shared_ptr<OpenGLRenderTool> &tool);
    // False when the tool was not in the list.
    bool removeTool(const std::shared_ptr<OpenGLRenderTool> &tool);
    const QList<std::shared_ptr<OpenGLRenderTool>> &tools() const { return tools_; }
    // Offered to every tool that is active at this moment.
    void notifySelection(const ToolSelection &selection);
    void setUserData(void *data);
    bool isInitialized() const { return initialized_; }
    opengl::IGLContext *context() const { return context_; }

    virtual void initializeGL();
    virtual void cleanupGL();
    virtual void resize(int width, int height, float devicePixelRatio, float imageScale);
    virtual void paint(void *argument, bool pass);
    // Each offers the event to the active tools in list order until one
    // consumes it; nothing reaches a tool before initializeGL.
    virtual bool keyPressEvent(QKeyEvent *event);
    virtual bool keyReleaseEvent(QKeyEvent *event);
    virtual bool wheelEvent(int delta, int orientation);
    virtual bool mousePressEvent(const QPoint &pos, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers);
    virtual bool mouseReleaseEvent(const QPoint &pos, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers);
    virtual bool mouseMoveEvent(const QPoint &pos, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers);
    virtual bool mouseDoubleClickEvent(const QPoint &pos, Qt::MouseButtons buttons,
                                       Qt::KeyboardModifiers modifiers);

signals:
    void updateImage();

private:
    bool dispatch(const std::function<bool(OpenGLRenderTool &)> &offer);
    void makeCurrent();

    QList<std::shared_ptr<OpenGLRenderTool>> tools_;
    int width_ = 0;
    int height_ = 0;
    float devicePixelRatio_ = 1.f;
    opengl::IGLContext *context_;
    bool initialized_ = false;
};
