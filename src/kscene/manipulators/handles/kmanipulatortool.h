// The base of the manipulator's shape tools: where a handle stands in the
// world and in the window, the drawing frame that keeps it the same size on
// screen, its pick pass, and how pointer drags become moves and turns of the
// manipulator's frame.
#pragma once

#include "vyrrender/math/vyrmath.h"

#include <QtCore/QObject>
#include <QtCore/QPoint>

#include <array>

class IRayProvider;
class KManipulator;
class KManipulatorHandle;
namespace opengl { class IGLContext; class IViewInfo; }

class KManipulatorTool : public QObject {
public:
    using Bounds = std::array<double, 6>;

    KManipulatorTool(KManipulator *manipulator, IRayProvider *rayProvider);

    virtual bool press(const QPoint &pos, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers) = 0;
    virtual bool drag(const QPoint &pos, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers) = 0;
    virtual bool release() = 0;
    virtual void hover(const QPoint &pos) {}
    virtual void draw(void *argument, bool pass) = 0;
    // Minimum x, y, z, maximum x, y, z in world space.
    virtual Bounds bounds() = 0;

    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled) { enabled_ = enabled; }
    bool worldAxes() const { return worldAxes_; }
    void setWorldAxes(bool world) { worldAxes_ = world; }
    KManipulatorHandle *activeHandle() const { return activeHandle_; }
    KManipulator *manipulator() const { return manipulator_; }
    float depth() const { return depth_; }

    vyrVector handlePosition(const KManipulatorHandle &handle) const;
    // Logical pixels, origin top left.
    QPoint handleWindowPosition(const KManipulatorHandle &handle) const;
    Bounds handleBounds(const KManipulatorHandle &handle) const;
    void applyHandleFrame(const KManipulatorHandle &handle);
    // x, y in device pixels from the bottom left.
    bool pickHandle(int x, int y, KManipulatorHandle &handle);
    // A pointer position as device pixels from the bottom left.
    QPoint toDevice(const QPoint &pos) const;
    void drawHandle(KManipulatorHandle &handle);

    vyrVector dragDelta(const QPoint &pos) const;
    vyrVector translationDelta(const QPoint &pos, const KManipulatorHandle &handle) const;
    vyrMatrix rotationDelta(const QPoint &pos, const KManipulatorHandle &handle,
                            Qt::KeyboardModifiers modifiers) const;
    // The hot channel of the grabbed handle; 1 without one.
    int activeChannel() const;

    // The world length of a screen unit at p; 1 without a view.
    float unitSizeAt(const vyrVector &p) const;
    // 15-degree steps, halves rounded up.
    static float snapAngle(float degrees);
    static bool isTranslationChannel(int channel);
    static bool isRotationChannel(int channel);

protected:
    opengl::IGLContext *context() const;
    opengl::IViewInfo *view() const;
    // The common steps; `main` is the handle the depth is measured to.
    void beginPress(const QPoint &pos, const KManipulatorHandle &main);
    bool finishPress(KManipulatorHandle *hit);
    bool commonDrag(const QPoint &pos, Qt::KeyboardModifiers modifiers);
    void emitChanged();
    void commonRelease();
    // Picks the single handle at the pointer inside a saved matrix state.
    KManipulatorHandle *handleAt(const QPoint &pos, KManipulatorHandle &handle);
    // The hover of a tool with a single handle: lights the part under the
    // pointer and asks for a redraw.
    void hoverHandle(const QPoint &pos, KManipulatorHandle &handle);
    // The handle's bounds joined with the cube of half edge `reach` about it.
    Bounds boundsAround(const KManipulatorHandle &handle, double reach) const;
    // Every handle of the tool, for the channel resets.
    virtual void resetChannels() = 0;
    // Model-view from the object's frame: inverse parent, pivot, rotation.
    void applyObjectFrame();
    // The scene's meter scale from the render facade in the user data; 1
    // when it cannot be read or is not above 0.
    float meterScale() const;

    KManipulator *manipulator_;
    IRayProvider *rayProvider_;
    bool enabled_ = false;
    KManipulatorHandle *activeHandle_ = nullptr;
    QPoint pressPos_;
    QPoint lastPos_;
    float depth_ = 0.f;
    bool worldAxes_ = false;
};
