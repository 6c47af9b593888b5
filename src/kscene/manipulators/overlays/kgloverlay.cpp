/*
 * Drives a list of shared render tools against one GL context, handing them the context, sizes,
 * frames and input. Painting and input do nothing before initializeGL or after cleanupGL, and both
 * make the context current before a tool is called. A frame goes to each active tool in list
 * order, while an input event stops at the first active tool that returns true. The last size is
 * kept so that a tool added later can be given it.
 */
#include "kscene/manipulators/overlays/kgloverlay.h"

#include "kscene/manipulators/tools/openglrendertool.h"
#include "libs/opengl_utility/core/iglcontext.h"
#include "libs/opengl_utility/core/iviewinfo.h"
#include "libs/opengl_utility/shader/iglshadercontext.h"

KGLOverlay::KGLOverlay(opengl::IGLContext *context) : context_(context) {}

void KGLOverlay::makeCurrent()
{
    if (context_)
        context_->makeCurrent();
}

void KGLOverlay::addTool(const std::shared_ptr<OpenGLRenderTool> &tool)
{
    if (!tool)
        return;
    // A tool added before initializeGL gets its context there; one added later has missed that
    // pass and is given the context and the last size here.
    if (initialized_) {
        makeCurrent();
        tool->setGLContext(context_);
        tool->resize(width_, height_, devicePixelRatio_);
    }
    tools_.append(tool);
}

bool KGLOverlay::removeTool(const std::shared_ptr<OpenGLRenderTool> &tool)
{
    const int i = tools_.indexOf(tool);
    if (i < 0)
        return false;
    tools_.removeAt(i);
    return true;
}

void KGLOverlay::notifySelection(const ToolSelection &selection)
{
    // A tool may finish (and be removed by its owner) while it hears this.
    const auto tools = tools_;
    // The copy shares ownership, so a tool removed during the loop stays alive until the loop
    // ends.
    for (const auto &tool : tools)
        if (tool->isActive())
            tool->onSelectionChanged(selection);
}

void KGLOverlay::setUserData(void *data)
{
    for (const auto &tool : tools_)
        tool->setUserData(data);
}

void KGLOverlay::initializeGL()
{
    initialized_ = true;
    makeCurrent();
    for (const auto &tool : tools_)
        tool->setGLContext(context_);
}

void KGLOverlay::cleanupGL()
{
    makeCurrent();
    for (const auto &tool : tools_)
        tool->cleanupGL();
    initialized_ = false;
}

void KGLOverlay::resize(int width, int height, float devicePixelRatio, float imageScale)
{
    width_ = width;
    height_ = height;
    devicePixelRatio_ = devicePixelRatio;
    if (initialized_)
        makeCurrent();
    for (const auto &tool : tools_) {
        tool->resize(width, height, devicePixelRatio);
        tool->setImageScale(imageScale);
    }
}

void KGLOverlay::paint(void *argument, bool pass)
{
    if (!initialized_ || !context_)
        return;
    makeCurrent();
    // The viewport is read back from GL once the context is current, so the view info gets the
    // size in force there and not the one stored by resize.
    GLint viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, viewport);
    if (auto *view = dynamic_cast<opengl::IViewInfo *>(context_->viewInfo())) {
        view->setViewportSize(viewport[2], viewport[3]);
        view->apply();
    }
    if (opengl::IGLShaderContext *shaders = context_->shaderContext())
        shaders->useNoProgram();
    const auto tools = tools_;
    for (const auto &tool : tools)
        if (tool->isActive())
            tool->paint(argument, pass);
}

// Shared by all the input handlers below, so keys, wheel and mouse obey the same gate, context and
// order.
bool KGLOverlay::dispatch(const std::function<bool(OpenGLRenderTool &)> &offer)
{
    if (!initialized_)
        return false;
    makeCurrent();
    const auto tools = tools_;
    // Activity is checked just before each offer, so a tool switched off by an earlier one's
    // handler is passed over. With A inactive and B and C active, a wheel event goes to B first
    // and reaches C only if B returns false.
    for (const auto &tool : tools)
        if (tool->isActive() && offer(*tool))
            return true;
    return false;
}

bool KGLOverlay::keyPressEvent(QKeyEvent *event)
{
    return dispatch([&](OpenGLRenderTool &t) { return t.keyPressEvent(event); });
}

bool KGLOverlay::keyReleaseEvent(QKeyEvent *event)
{
    return dispatch([&](OpenGLRenderTool &t) { return t.keyReleaseEvent(event); });
}

bool KGLOverlay::wheelEvent(int delta, int orientation)
{
    return dispatch([&](OpenGLRenderTool &t) { return t.wheelEvent(delta, orientation); });
}

bool KGLOverlay::mousePressEvent(const QPoint &pos, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers)
{
    return dispatch([&](OpenGLRenderTool &t) { return t.mousePressEvent(pos, buttons, modifiers); });
}

bool KGLOverlay::mouseReleaseEvent(const QPoint &pos, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers)
{
    return dispatch([&](OpenGLRenderTool &t) { return t.mouseReleaseEvent(pos, buttons, modifiers); });
}

bool KGLOverlay::mouseMoveEvent(const QPoint &pos, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers)
{
    return dispatch([&](OpenGLRenderTool &t) { return t.mouseMoveEvent(pos, buttons, modifiers); });
}

bool KGLOverlay::mouseDoubleClickEvent(const QPoint &pos, Qt::MouseButtons buttons,
                                       Qt::KeyboardModifiers modifiers)
{
    return dispatch([&](OpenGLRenderTool &t) { return t.mouseDoubleClickEvent(pos, buttons, modifiers); });
}
