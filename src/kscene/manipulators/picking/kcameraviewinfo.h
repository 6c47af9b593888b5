// The view object of a host view: the projection and model-view of the
// render library's current camera, and from them the eye and the world size
// of a screen unit.
#pragma once

#include "libs/opengl_utility/core/iviewinfo.h"
#include "vyrrender/math/vyrmath.h"

#include <array>

class vyrRT_api;
namespace opengl { class IGLContext; }

class KCameraViewInfo : public opengl::IViewInfo {
public:
    // The handles' screen unit: an arrow is 1.5 units long.
    static constexpr float kUnitPixels = 60.f;

    explicit KCameraViewInfo(opengl::IGLContext *context);

    // From the engine's current camera at the render resolution; false
    // (the view unchanged) without a scene or camera.
    bool updateFromEngine(vyrRT_api *api);
    // cameraToWorld as the render library's camera keeps it (row vectors);
    // fovY in degrees; for an orthographic view the window height.
    void setCamera(const vyrMatrix &cameraToWorld, float fovY, float aspect, bool orthographic,
                   float orthoHeight);
    void setDevicePixelRatio(float ratio) { ratio_ = ratio; }

    const opengl::Matrix &modelView() const { return modelView_; }
    const opengl::Matrix &projection() const { return projection_; }
    const std::array<double, 6> &sceneBounds() const { return bounds_; }
    int viewportHeight() const { return height_; }

    opengl::float3 eyePosition() const override;
    opengl::float3 upDirection() const override;
    float scaleAt(const opengl::float3 &point) const override { return unitSizeAt(point); }
    float unitSizeAt(const opengl::float3 &point) const override;
    void setSceneBounds(const double *bounds) override;
    void setViewportSize(int width, int height) override;
    void apply() override;

private:
    opengl::IGLContext *context_;
    opengl::Matrix modelView_;
    opengl::Matrix projection_;
    opengl::float3 eye_;
    opengl::float3 up_{0, 1, 0};
    std::array<double, 6> bounds_{};
    int width_ = 1;
    int height_ = 1;
    float ratio_ = 1.f;
};
