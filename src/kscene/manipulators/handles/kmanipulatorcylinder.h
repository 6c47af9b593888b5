// The cylindrical projection: a handle at the frame's origin, a wire
// cylinder about the frame's y axis and a preview of the texture on it.
#pragma once

#include "kscene/manipulators/handles/kmanipulatortool.h"

#include <memory>

class KManipulatorCylinder : public KManipulatorTool {
public:
    KManipulatorCylinder(KManipulator *manipulator, IRayProvider *rayProvider);
    ~KManipulatorCylinder() override;

    void setRadiusAndLength(float radius, float length);
    // The mapping's texture size.
    void setSize(float width, float height);
    void setAngle(float degrees) { angle_ = degrees; }
    float radius() const { return radius_; }
    float length() const { return length_; }
    float textureWidth() const { return textureWidth_; }
    float textureHeight() const { return textureHeight_; }
    float angle() const { return angle_; }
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
    void drawWireCylinder();
    void drawPreview();

    std::unique_ptr<KManipulatorHandle> handle_;
    float radius_ = 0.f;
    float length_ = 1.f;
    float textureWidth_ = 0.f;
    float textureHeight_ = 0.f;
    float angle_ = 0.f;
};
