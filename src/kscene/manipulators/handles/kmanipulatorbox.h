// The box projection: a handle at the frame's origin, a wire cube and a
// preview of one texture tile on its faces.
#pragma once

#include "kscene/manipulators/handles/kmanipulatortool.h"

#include <memory>

class KManipulatorBox : public KManipulatorTool {
public:
    KManipulatorBox(KManipulator *manipulator, IRayProvider *rayProvider);
    ~KManipulatorBox() override;

    // The mapping's texture size.
    void setSize(float width, float height);
    // The mapping's texture rotation, degrees.
    void setAngle(float degrees) { angle_ = degrees; }
    float width() const { return width_; }
    float height() const { return height_; }
    float angle() const { return angle_; }
    // The edge of the drawn cube.
    float edge() const;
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
    void drawWireCube(float d);
    void drawPreview(float d);

    std::unique_ptr<KManipulatorHandle> handle_;
    float width_ = 0.f;
    float height_ = 0.f;
    float angle_ = 0.f;
};
