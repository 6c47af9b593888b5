// The planar projection: a rectangle in the frame's x-z plane (width along
// z, height along x) with a centre gizmo and eight size handles.
#pragma once

#include "kscene/manipulators/handles/kmanipulatortool.h"

#include <memory>
#include <vector>

class KManipulatorPlanar : public KManipulatorTool {
public:
    // Positions in the handle list.
    enum HandleIndex { Corner0, Corner1, Corner2, Corner3, Centre, Edge5, Edge6, Edge7, Edge8, HandleCount };

    KManipulatorPlanar(KManipulator *manipulator, IRayProvider *rayProvider);
    ~KManipulatorPlanar() override;

    // Places the handles for the width and height.
    void setSize(float width, float height);
    float width() const;
    float height() const;
    void setLockAspect(bool lock) { lockAspect_ = lock; }
    bool lockAspect() const { return lockAspect_; }
    KManipulatorHandle &handle(int index) { return *handles_[size_t(index)]; }
    // The index of a handle of this tool, -1 for another.
    int indexOf(const KManipulatorHandle *handle) const;

    bool press(const QPoint &pos, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers) override;
    bool drag(const QPoint &pos, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers) override;
    bool release() override;
    void hover(const QPoint &pos) override;
    void draw(void *argument, bool pass) override;
    Bounds bounds() override;

    // One resize step of the grabbed size handle, measured from the press.
    void resize(const QPoint &pos, bool symmetric);

protected:
    void resetChannels() override;

private:
    KManipulatorHandle *handleAt(const QPoint &pos);
    void suppressAllBut(const KManipulatorHandle *kept);
    vyrVector orientDelta(vyrVector d, int index) const;
    void drawOutlineAndPreview();

    std::vector<std::unique_ptr<KManipulatorHandle>> handles_;
    bool lockAspect_ = false;
    float pressWidth_ = 0.f;
    float pressHeight_ = 0.f;
    vyrVector pressPivot_;
};
