/*
 * Holds what the manipulator tools share: placing a handle in the scene, picking it, and turning
 * pointer moves into changes of the manipulator. A press runs beginPress(), a pick and
 * finishPress(), which leave the pointer position, the drag depth and the active handle for the
 * drag. commonDrag() then reads the handle's channel to choose between moving the pivot and
 * setting a rotation, and commonRelease() commits and clears. worldAxes_ decides throughout
 * whether the axes are those of the world or of the object.
 */
#include "kscene/manipulators/handles/kmanipulatortool.h"

#include "kscene/manipulators/picking/irayprovider.h"
#include "kscene/manipulators/handles/kmanipulator.h"
#include "kscene/manipulators/tools/kmanipulatorcontroller.h"
#include "kscene/manipulators/handles/kmanipulatorhandle.h"
#include "kscene/manipulators/handles/manipulatormath.h"
#include "libs/opengl_utility/core/glmatrix.h"
#include "libs/opengl_utility/core/glpicker.h"
#include "libs/opengl_utility/core/iglcontext.h"
#include "libs/opengl_utility/core/iviewinfo.h"
#include "rtapi/api/vyrrt_api.h"
#include "rtapi/settings/vyrrt_settings.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

constexpr float kRadToDeg = 57.2957763671875f;

} // namespace

KManipulatorTool::KManipulatorTool(KManipulator *manipulator, IRayProvider *rayProvider)
    : manipulator_(manipulator), rayProvider_(rayProvider)
{
    if (KManipulatorController *c = manipulator_ ? manipulator_->controller() : nullptr) {
        // With this as the context object, Qt drops the connection when the tool is destroyed.
        connect(c, &KManipulatorController::localClicked, this, [this] { worldAxes_ = false; });
        connect(c, &KManipulatorController::globalClicked, this, [this] { worldAxes_ = true; });
    }
}

opengl::IGLContext *KManipulatorTool::context() const { return manipulator_->glContext(); }

opengl::IViewInfo *KManipulatorTool::view() const
{
    opengl::IGLContext *c = context();
    // Null both without a context and when the context's view info is of another kind, so callers
    // test the result.
    return c ? dynamic_cast<opengl::IViewInfo *>(c->viewInfo()) : nullptr;
}

float KManipulatorTool::unitSizeAt(const vyrVector &p) const
{
    opengl::IViewInfo *v = view();
    return v ? v->unitSizeAt({float(p.x), float(p.y), float(p.z)}) : 1.f;
}

bool KManipulatorTool::isTranslationChannel(int c)
{
    // The numbers are those of KManipulatorHandle::Channel: three arrows, then three planes that
    // are sums of two arrows, such as 48 = 16 + 32.
    return c == 16 || c == 32 || c == 64 || c == 48 || c == 80 || c == 96;
}

bool KManipulatorTool::isRotationChannel(int c) { return c == 2 || c == 4 || c == 8; }

float KManipulatorTool::snapAngle(float degrees) { return std::floor(degrees / 15.f + 0.5f) * 15.f; }

vyrVector KManipulatorTool::handlePosition(const KManipulatorHandle &handle) const
{
    const vyrMatrix frame = manipulator_->rotationDelta() * manipulator_->orientation();
    // The offset is in the object's own axes and the pivot in the parent's space, so the offset is
    // turned before the two are added. The inverse parent matrix then takes the sum to the world.
    const vyrVector p = frame.transform_pos(handle.offset) + manipulator_->pivot();
    return manipulator_->inverseParentMatrix().transform_pos(p);
}

QPoint KManipulatorTool::handleWindowPosition(const KManipulatorHandle &handle) const
{
    opengl::IGLContext *c = context();
    if (!c)
        return {};
    const vyrVector p = handlePosition(handle);
    const float world[4] = {float(p.x), float(p.y), float(p.z), 1.f};
    const auto eye = opengl::transformVector(c->modelViewMatrix(), world);
    const auto clip = opengl::transformVector(c->projectionMatrix(), eye.data());
    // A point with w = 0 has no place in the window, and the division below would fail.
    if (clip[3] == 0.f)
        return {};
    const float x = clip[0] / clip[3], y = clip[1] / clip[3];
    const float w = float(manipulator_->viewportWidth()), h = float(manipulator_->viewportHeight());
    // Window y runs downwards while clip y runs upwards, hence the subtraction. In an 800 by 600
    // viewport, x = 0 and y = 0.5 give (400, 150).
    return QPoint(int((x * 0.5f + 0.5f) * w), int(h - (y * 0.5f + 0.5f) * h));
}

KManipulatorTool::Bounds KManipulatorTool::handleBounds(const KManipulatorHandle &handle) const
{
    const vyrVector p = handlePosition(handle);
    const double s = unitSizeAt(p);
    // A box reaching 2 handle units to each side, so its size in the scene follows unitSizeAt().
    return {p.x - 2 * s, p.y - 2 * s, p.z - 2 * s, p.x + 2 * s, p.y + 2 * s, p.z + 2 * s};
}

void KManipulatorTool::applyHandleFrame(const KManipulatorHandle &handle)
{
    opengl::IGLContext *c = context();
    if (!c)
        return;
    const vyrVector p = handlePosition(handle);
    const float s = unitSizeAt(p);
    if (opengl::IViewInfo *v = view()) {
        // Calls the virtual bounds(), so an override must not come back to applyHandleFrame(), or
        // the two would call each other without end.
        const Bounds b = bounds();
        v->setSceneBounds(b.data());
    }
    const opengl::double3 t{p.x, p.y, p.z};
    c->translate(&t);
    // In world mode the turn is left out, which leaves the gizmo lined up with the world axes.
    if (!worldAxes_) {
        c->multMatrix(manipulator_->parentRotation().m);
        const vyrMatrix frame = manipulator_->rotationDelta() * manipulator_->orientation();
        c->multMatrix(frame.m);
    }
    c->scale(&s);
}

QPoint KManipulatorTool::toDevice(const QPoint &pos) const
{
    const float ratio = manipulator_->devicePixelRatio();
    // Flips y to count from the bottom row and scales to device pixels, as
    // KManipulatorHandle::pick() expects. With a height of 600 and a ratio of 2, y = 0 becomes 599
    // * 2 = 1198 and y = 599 becomes 0.
    return QPoint(int(float(pos.x()) * ratio), int(float(manipulator_->viewportHeight() - pos.y() - 1) * ratio));
}

bool KManipulatorTool::pickHandle(int x, int y, KManipulatorHandle &handle)
{
    opengl::IGLContext *c = context();
    if (!c)
        return false;
    // The frame is multiplied into the current matrix, so without the push and pop each pick would
    // shift the next one.
    c->pushMatrix();
    applyHandleFrame(handle);
    const bool hit = handle.pick(c, x, y);
    c->popMatrix();
    return hit;
}

KManipulatorHandle *KManipulatorTool::handleAt(const QPoint &pos, KManipulatorHandle &handle)
{
    opengl::IGLContext *c = context();
    if (!c)
        return nullptr;
    std::unique_ptr<opengl::IModelViewMemento> saved(c->saveMatrices());
    const QPoint d = toDevice(pos);
    return pickHandle(d.x(), d.y(), handle) ? &handle : nullptr;
}

void KManipulatorTool::hoverHandle(const QPoint &pos, KManipulatorHandle &handle)
{
    handle.resetChannel();
    const QPoint d = toDevice(pos);
    pickHandle(d.x(), d.y(), handle);
    emit manipulator_->requestUpdate();
}

KManipulatorTool::Bounds KManipulatorTool::boundsAround(const KManipulatorHandle &handle, double reach) const
{
    const vyrVector p = handlePosition(handle);
    const Bounds h = handleBounds(handle);
    // Takes whichever reaches further on each side, the given reach in scene units or the gizmo's
    // own box.
    return {std::min(p.x - reach, h[0]), std::min(p.y - reach, h[1]), std::min(p.z - reach, h[2]),
            std::max(p.x + reach, h[3]), std::max(p.y + reach, h[4]), std::max(p.z + reach, h[5])};
}

void KManipulatorTool::drawHandle(KManipulatorHandle &handle)
{
    opengl::IGLContext *c = context();
    if (!c)
        return;
    c->pushMatrix();
    applyHandleFrame(handle);
    handle.draw(c);
    c->popMatrix();
}

vyrVector KManipulatorTool::dragDelta(const QPoint &pos) const
{
    if (!rayProvider_)
        return {};
    const int dx = pos.x() - lastPos_.x(), dy = pos.y() - lastPos_.y();
    vyrVector oA, dA, oB, dB;
    // Both rays start from lastPos_, and the second is shifted by the move since then. If either
    // fails the result is a zero move, so the drag stands still for that step.
    if (!rayProvider_->rayThrough(*manipulator_, lastPos_.x(), lastPos_.y(), 0, 0, oA, dA) ||
        !rayProvider_->rayThrough(*manipulator_, lastPos_.x(), lastPos_.y(), dx, dy, oB, dB))
        return {};
    // Compares the points at depth_ along the two rays. That depth is fixed at the press, so the
    // scale of the move doesn't change during a drag.
    const vyrVector d = (oB + dB * depth_) - (oA + dA * depth_);
    if (worldAxes_)
        return d;
    vyrMatrix inverseOrientation;
    if (!manipulator::invert(manipulator_->orientation(), inverseOrientation))
        return {};
    // From the world into the parent's space, then into the object's own axes, where the
    // components match the handle's arrows.
    return inverseOrientation.transform_dir(manipulator_->parentMatrix().transform_dir(d));
}

vyrVector KManipulatorTool::translationDelta(const QPoint &pos, const KManipulatorHandle &handle) const
{
    const int c = handle.channel();
    if (!isTranslationChannel(c))
        return {};
    vyrVector d = dragDelta(pos);
    // The channel's bits name the axes that may move. PlaneXZ is 80 = 16 + 64, so x and z stay and
    // y is cleared.
    if (!(c & 16))
        d.x = 0;
    if (!(c & 32))
        d.y = 0;
    if (!(c & 64))
        d.z = 0;
    // Either way the result is in the parent's space, the one movePivot() is given moves in.
    return worldAxes_ ? manipulator_->parentMatrix().transform_dir(d) : manipulator_->orientation().transform_dir(d);
}

vyrMatrix KManipulatorTool::rotationDelta(const QPoint &pos, const KManipulatorHandle &handle,
                                          Qt::KeyboardModifiers modifiers) const
{
    const QPoint centre = handleWindowPosition(handle);
    // Measured from the press and not from the last position. commonDrag() sets the result as the
    // whole rotation so far, so steps don't add up.
    const float x0 = float(pressPos_.x() - centre.x()), y0 = float(pressPos_.y() - centre.y());
    const float x1 = float(pos.x() - centre.x()), y1 = float(pos.y() - centre.y());
    // With the pointer on the centre there is no direction to take an angle from.
    if ((std::fabs(x0) < 1e-5f && std::fabs(y0) < 1e-5f) || (std::fabs(x1) < 1e-5f && std::fabs(y1) < 1e-5f))
        return vyrMatrix();
    const float a0 = std::atan2(y0, x0) * kRadToDeg;
    // Crossing the seam of atan2 at 180 degrees changes the difference by 360, which is the same
    // rotation. Snapping keeps that true, as 360 is a multiple of 15.
    const float a1 = std::atan2(y1, x1) * kRadToDeg;

    vyrVector eye;
    if (opengl::IViewInfo *v = view()) {
        const opengl::float3 e = v->eyePosition();
        eye = {e.x, e.y, e.z};
    } else if (rayProvider_) {
        eye = rayProvider_->eyePosition(*manipulator_);
    }
    const vyrVector toHandle = handlePosition(handle) - eye;
    const vyrMatrix axes = manipulator::pureRotation(manipulator_->orientation() * manipulator_->inverseParentMatrix());

    float angles[3] = {0.f, 0.f, 0.f};
    const int c = handle.channel();
    const int axis = c == 2 ? 0 : c == 4 ? 1 : c == 8 ? 2 : -1;
    if (axis >= 0) {
        vyrVector a;
        a[axis] = 1.0;
        const vyrVector w = axes.transform_dir(a);
        // Window y runs down, so a growing angle is clockwise on screen. That is a positive turn
        // about an axis pointing away from the viewer; when the axis points towards the viewer,
        // the sign has to flip.
        angles[axis] = w.dot(toHandle) < 0 ? a0 - a1 : a1 - a0;
    }
    if (modifiers & Qt::ShiftModifier)
        for (float &angle : angles)
            angle = snapAngle(angle);

    if (!worldAxes_) {
        vyrMatrix r;
        r.rotate_deg(angles[0], angles[1], angles[2]);
        return r;
    }
    // For world axes the turn goes in between the parent rotation and its inverse, so it acts
    // outside the object's own axes.
    vyrMatrix r = manipulator_->orientation() * manipulator_->parentRotation();
    r.rotate_deg(angles[0], angles[1], angles[2]);
    r = r * manipulator_->inverseParentRotation();
    r = r * manipulator_->objectMatrixNoTranslation();
    return r;
}

int KManipulatorTool::activeChannel() const { return activeHandle_ ? activeHandle_->channel() : 1; }

void KManipulatorTool::beginPress(const QPoint &pos, const KManipulatorHandle &main)
{
    // A pick that misses must not leave the handle of an earlier press active.
    activeHandle_ = nullptr;
    const vyrVector eye = rayProvider_ ? rayProvider_->eyePosition(*manipulator_) : vyrVector();
    // The distance from the eye to the main handle, which dragDelta() uses for the rest of the
    // drag.
    depth_ = float((handlePosition(main) - eye).length());
    pressPos_ = lastPos_ = pos;
}

bool KManipulatorTool::finishPress(KManipulatorHandle *hit)
{
    activeHandle_ = hit;
    // A miss passes false, so a press on empty space also ends any moving state.
    manipulator_->setMoving(hit != nullptr);
    return hit != nullptr;
}

void KManipulatorTool::emitChanged()
{
    emit manipulator_->requestUpdate();
    emit manipulator_->updated();
}

bool KManipulatorTool::commonDrag(const QPoint &pos, Qt::KeyboardModifiers modifiers)
{
    if (!activeHandle_)
        return false;
    const int c = activeHandle_->channel();
    // A channel that is neither kind changes nothing here, but the signals still go out and the
    // drag counts as handled.
    if (isTranslationChannel(c))
        manipulator_->movePivot(translationDelta(pos, *activeHandle_));
    else if (isRotationChannel(c))
        manipulator_->setRotationDelta(rotationDelta(pos, *activeHandle_, modifiers));
    emitChanged();
    // Has to come after the move, as translationDelta() measures from the old value. Setting it
    // here makes each translation step cover only the latest move.
    lastPos_ = pos;
    return true;
}

void KManipulatorTool::commonRelease()
{
    manipulator_->setMoving(false);
    // Committed before updated() goes out, so whoever listens sees the final state.
    manipulator_->commitRotationDelta();
    emit manipulator_->updated();
    activeHandle_ = nullptr;
    resetChannels();
}

void KManipulatorTool::applyObjectFrame()
{
    opengl::IGLContext *c = context();
    if (!c)
        return;
    // Builds the same path as handlePosition(), but as matrices and without the handle scale, so
    // corner offsets can be drawn in scene units. The caller has to push and pop around it.
    c->multMatrix(manipulator_->inverseParentMatrix().m);
    const vyrVector p = manipulator_->pivot();
    const opengl::double3 t{p.x, p.y, p.z};
    c->translate(&t);
    const vyrMatrix frame = manipulator_->rotationDelta() * manipulator_->orientation();
    c->multMatrix(frame.m);
}

float KManipulatorTool::meterScale() const
{
    constexpr int32_t kMeterScaleSetting = 40;
    auto *api = static_cast<vyrRT_api *>(manipulator_->userData());
    if (!api)
        return 1.f;
    vyrRT_settings record{};
    if (!api->settings_get(kMeterScaleSetting, &record))
        return 1.f;
    const float scale = vyrRT_settings_words::get<float>(record, 0);
    // Callers divide by this value, so zero, negative and non-finite settings fall back to 1, as
    // do a missing interface and a failed read.
    return std::isfinite(scale) && scale > 0.f ? scale : 1.f;
}
