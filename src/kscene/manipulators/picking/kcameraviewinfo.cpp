/*
 * Turns the engine's current camera into an OpenGL model-view and projection matrix, and keeps the
 * eye and up direction beside them. updateFromEngine reads the camera under the API lock and
 * passes it to setCamera, which fills the matrices; apply then hands them to the GL context.
 * unitSizeAt works from these matrices plus the viewport height and pixel ratio, so both must be
 * current before sizes are asked for.
 */
#include "kscene/manipulators/picking/kcameraviewinfo.h"

#include "kscene/manipulators/handles/manipulatormath.h"
#include "libs/opengl_utility/core/iglcontext.h"
#include "rtapi/api/vyrrt_api.h"
#include "rtapi/api/vyrrt_apilock.h"
#include "vyrrender/render/vyrcameraprojection.h"
#include "vyrrender/render/vyrrenderers.h"
#include "vyrrender/scene/vyrscene.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kNear = 0.01f;
constexpr float kFar = 10000.f;

} // namespace

KCameraViewInfo::KCameraViewInfo(opengl::IGLContext *context)
    : context_(context), modelView_(opengl::identityMatrix()), projection_(opengl::identityMatrix())
{
}

bool KCameraViewInfo::updateFromEngine(vyrRT_api *api)
{
    if (!api)
        return false;
    vyrRT_api_lock guard(*api);
    vyrScene *scene = api->scene_get();
    const vyrCamera *camera = scene ? vyr_camera_get(scene) : nullptr;
    const vyrScene_options *options = scene ? vyr_scene_options(scene) : nullptr;
    if (!camera || !options)
        return false;
    // At least 1 each way, so the fallback aspect below can't divide by zero.
    const int w = std::max(options->width, 1), h = std::max(options->height, 1);
    const vyrCamera_projection pt = vyr_camera_projection(*camera, w, h);
    const float aspect = pt.aspect > 0 ? pt.aspect : float(w) / float(h);
    setCamera(pt.cameraToWorld, pt.fovY, aspect, pt.orthographic, pt.orthoHeight);
    return true;
}

void KCameraViewInfo::setCamera(const vyrMatrix &cameraToWorld, float fovY, float aspect, bool orthographic,
                                float orthoHeight)
{
    vyrMatrix worldToCamera;
    // A matrix without an inverse returns before any member is written, so the previous view stays
    // whole.
    if (!manipulator::invert(cameraToWorld, worldToCamera))
        return;
    // Row vectors row by row are the column form column by column.
    for (int i = 0; i < 16; ++i)
        modelView_[size_t(i)] = float(worldToCamera.m[i]);
    // With row vectors the translation is the fourth row (12 to 14) and the camera's y axis the
    // second (4 to 6).
    eye_ = {float(cameraToWorld.m[12]), float(cameraToWorld.m[13]), float(cameraToWorld.m[14])};
    up_ = {float(cameraToWorld.m[4]), float(cameraToWorld.m[5]), float(cameraToWorld.m[6])};

    projection_.fill(0.f);
    const float a = aspect > 0 ? aspect : 1.f;
    if (orthographic) {
        // Half extents: a height of 4 with aspect 2 gives hh 2 and hw 4, so x scales by 0.25 and y
        // by 0.5.
        const float hh = 0.5f * (orthoHeight > 0 ? orthoHeight : 2.f), hw = hh * a;
        projection_[0] = 1.f / hw;
        projection_[5] = 1.f / hh;
        projection_[10] = -2.f / (kFar - kNear);
        projection_[14] = -(kFar + kNear) / (kFar - kNear);
        projection_[15] = 1.f;
    } else {
        // The clamp keeps the tangent finite and above zero; 90 degrees gives f = 1.
        const float fov = std::clamp(fovY > 0 ? fovY : 45.f, 1e-3f, 179.f);
        const float f = 1.f / std::tan(0.5f * fov * float(M_PI) / 180.f);
        projection_[0] = f / a;
        projection_[5] = f;
        projection_[10] = (kFar + kNear) / (kNear - kFar);
        projection_[11] = -1.f;
        projection_[14] = 2.f * kFar * kNear / (kNear - kFar);
    }
}

opengl::float3 KCameraViewInfo::eyePosition() const { return eye_; }

opengl::float3 KCameraViewInfo::upDirection() const { return up_; }

float KCameraViewInfo::unitSizeAt(const opengl::float3 &p) const
{
    const float world[4] = {p.x, p.y, p.z, 1.f};
    const auto v = opengl::transformVector(modelView_.data(), world);
    // Clip-space w: the depth before the eye in perspective, and 1 in an orthographic view, where
    // size doesn't depend on depth.
    const float w = projection_[3] * v[0] + projection_[7] * v[1] + projection_[11] * v[2] + projection_[15] * v[3];
    if (!(projection_[5] != 0.f) || height_ <= 0)
        return 1.f;
    // World length of one device pixel at that depth, times the unit.
    const float pixel = 2.f * std::fabs(w) / (projection_[5] * float(height_));
    // At depth 10 with a 90 degree field and 1000 pixels of height, a pixel is 0.02 world units,
    // so the result is 1.2 at ratio 1.
    return pixel * kUnitPixels * ratio_;
}

void KCameraViewInfo::setSceneBounds(const double *bounds)
{
    if (bounds)
        std::copy(bounds, bounds + 6, bounds_.begin());
}

void KCameraViewInfo::setViewportSize(int width, int height)
{
    width_ = std::max(width, 1);
    height_ = std::max(height, 1);
}

void KCameraViewInfo::apply()
{
    if (!context_)
        return;
    context_->setProjectionMatrix(projection_.data());
    context_->setModelViewMatrix(modelView_.data());
}
