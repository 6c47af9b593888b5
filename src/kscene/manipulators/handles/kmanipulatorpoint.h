// A bare handle, with an optional outline of a legacy projection.
#pragma once

#include "kscene/manipulators/handles/kmanipulatortool.h"

#include <memory>

// The tool owns its one handle and gives it a zero offset by never setting one, so the handle sits
// at the manipulator's pivot.
class KManipulatorPoint : public KManipulatorTool {
public:
    enum Mode { NoShape = 0, BoxShape = 1, SphereShape = 2, CylinderShape = 3 };

    KManipulatorPoint(KManipulator *manipulator, IRayProvider *rayProvider);
    ~KManipulatorPoint() override;

    // Takes any number; one that is no shape of Mode simply draws no outline.
    void setMode(int mode) { mode_ = mode; }
    int mode() const { return mode_; }
    void setRotationHandlesEnabled(bool enabled);
    // The reference is valid only as long as the tool lives.
    KManipulatorHandle &handle() { return *handle_; }

    bool press(const QPoint &pos, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers) override;
    bool drag(const QPoint &pos, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers) override;
    bool release() override;
    void hover(const QPoint &pos) override;
    void draw(void *argument, bool pass) override;
    Bounds bounds() override;

protected:
    void resetChannels() override;

private:
    void drawShape();

    std::unique_ptr<KManipulatorHandle> handle_;
    int mode_ = NoShape;
};
