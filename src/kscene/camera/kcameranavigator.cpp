/*
 * Turns mouse drags, wheel steps and 3D-mouse readings into changes of the camera context.
 * beginDrag sets an anchor, each drag rebuilds m_drag from the whole offset since that anchor, and
 * endDrag multiplies it into m_committed. The 3D mouse has no such preview and changes m_committed
 * directly. Matrix products apply from left to right, so a later motion stands further right.
 */
#include "kscene/camera/kcameranavigator.h"

#include <algorithm>
#include <cmath>

#include "kscene/camera/kcameracommands.h"
#include "kscene/camera/kcameracontext.h"
#include "rtapi/api/vyrrt_api.h"
#include "rtapi/settings/vyrrt_settings.h"
#include "vyrcore/ksettings.h"
#include "vyrcore/kundostack.h"
#include "vyrrender/core/vyrrender.h"
#include "vyrwidgets/view/viewctrlsettings.h"

namespace {

constexpr double kDegToRad = 0.017453292519943295;
constexpr float kDegToRadF = 0.017453292f;
constexpr float kPiF = 3.1415927f;
constexpr int kPerformanceMode = 57;

// Looked up at every call, so no copy of the preference has to be kept up to date here.
bool uiFlag(const char *key, bool fallback)
{
    return KSettings(QStringLiteral("ui")).value(QLatin1String(key), fallback).toBool();
}

vyrVector normalised(vyrVector v) { return v.normalize(); }

} // namespace

bool KCameraNavigator::movesAreUndoable() { return uiFlag("undoCameraMovements", false); }

// A drag across the full width or height turns by pi: in a view 1000 pixels wide, 100 pixels give
// 0.314 rad or 18 degrees. Sizes of zero or less are ignored, which keeps the last factors and
// avoids a division by zero.
void KCameraNavigator::setViewportSize(int width, int height)
{
    if (width <= 0 || height <= 0)
        return;
    m_inverseWidth = 1.f / float(width);
    m_pixelAngleX = kPiF / float(width);
    m_inverseHeight = 1.f / float(height);
    m_pixelAngleY = kPiF / float(height);
}

// Only arms the anchor; the move itself starts with the first drag, so a click without movement
// leaves no undo command and does not touch the performance mode.
void KCameraNavigator::beginDrag(int x, int y, bool force)
{
    if (!m_camera.canNavigate(force))
        return;
    m_anchorArmed = true;
    m_anchorX = x;
    m_anchorY = y;
    m_camera.m_limits->beginDrag(m_camera.m_inclination, m_camera.m_azimuth);
    m_camera.m_drag.make_identity();
}

// Used on both sides of a move, each time with the camera record as it stands at that moment.
void KCameraNavigator::pushMoveCommand()
{
    if (m_camera.m_undoStack)
        m_camera.m_undoStack->push(new KCameraMoveCommand(m_camera.m_sceneManager, &m_camera, m_camera.m_record));
}

void KCameraNavigator::startMove()
{
    if (m_camera.m_adapter)
        m_camera.m_adapter->setInteracting(true);
    m_moving = true;
    if (uiFlag("enableFastCameraMoveMode", true) && m_camera.m_api && m_camera.m_api->fps_get() < 20.f) {
        vyrRT_settings record{};
        // Performance mode is switched on only if it was off, and m_fastMoveActive remembers that,
        // so endDrag does not switch off a mode the user had chosen.
        if (m_camera.m_api->settings_get(kPerformanceMode, &record) && !vyrRT_settings_words::getBool(record, 0)) {
            vyrRT_settings on{};
            *vyrRT_settings_words::at(on, 0) = 1;
            m_camera.m_api->settings_set(kPerformanceMode, &on);
            m_fastMoveActive = true;
        }
        m_camera.m_api->events_flush(false);
    }
    if (movesAreUndoable())
        pushMoveCommand();
}

void KCameraNavigator::drag(int x, int y, KCameraMoveMode mode, bool force)
{
    if (!m_camera.canNavigate(force))
        return;
    if (!m_moving)
        startMove();
    if (m_anchorArmed) {
        // If the pointer is already more than 32 pixels away at the first drag, the anchor jumps
        // to it so the view does not: pressed at 100 and first seen at 140, the offset starts at
        // 0, but first seen at 120 it starts at 20.
        if (std::abs(x - m_anchorX) > 32 || std::abs(y - m_anchorY) > 32) {
            m_anchorX = x;
            m_anchorY = y;
        }
        // Taken once per drag, because the zoom factor covers the whole offset and would otherwise
        // compound with every event.
        if (mode == KCMM_ZOOM)
            m_zoomBase = m_camera.focalLength();
        m_anchorArmed = false;
    }
    const float d = m_camera.m_distance;
    const float dx = float(x - m_anchorX);
    const float dyUp = float(m_anchorY - y);
    // Converts pixels to scene units at the pivot distance: at distance 10 and a 90 degree field
    // of view, a tenth of the width pans by 1. The dolly uses hx and hy without the field of view
    // factor.
    const float hx = dx * m_inverseWidth * d;
    const float hy = dyUp * m_inverseHeight * d;
    const float t = std::tan(float(m_camera.m_lens.fov) * 0.5f * kDegToRadF);
    const float panX = hx * t, panY = hy * t;
    float yaw = dx * m_pixelAngleX;
    float pitch = float(y - m_anchorY) * m_pixelAngleY;
    // Must run before the signs are flipped below, since the limits add these offsets to the
    // camera's own starting angles.
    m_camera.m_limits->limitDragAngles(pitch, yaw);
    // The axes come from the committed transform, not from the drag in progress, so they stay
    // fixed until the release.
    const vyrVector dirW = normalised(m_camera.m_committed.transform_dir(m_camera.m_direction));
    const vyrVector rightW = normalised(m_camera.m_committed.transform_dir(m_camera.m_right));
    const vyrVector upW = rightW.cross(dirW);
    yaw = -yaw;
    pitch = -pitch;

    vyrMatrix R;
    bool rigid = true;
    // The camera moves against the pointer, so the scene appears to follow it.
    auto panTranslation = [&] { return kTranslation(-(rightW * double(panX)) - upW * double(panY)); };
    switch (mode) {
    case KCMM_TUMBLE:
        // Brings the pivot to the origin, pitches about the camera's right axis, then yaws about
        // the world's y axis and moves back. With yaw last, a level right axis stays level.
        R = kTranslation(-m_camera.m_pivot) * kRotationAboutAxis(rightW, pitch) * kRotationAboutAxis({0, 1, 0}, yaw) *
            kTranslation(m_camera.m_pivot);
        break;
    case KCMM_PAN:
        R = panTranslation();
        break;
    case KCMM_DOLLY: {
        float a = 0;
        switch (ViewCtrl::Settings::instance()->dollyAxis) {
        case 0: a = hy + hx; break;
        case 1: a = hy; break;
        case 2: a = -hy; break;
        case 3: a = hx - hy; break;
        default: a = 0; break;
        }
        // An amount of 0.0001 or less pans instead, and so does an unknown axis setting, which
        // leaves a at 0.
        R = std::fabs(a) > 0.0001f ? kTranslation(dirW * double(a)) : panTranslation();
        break;
    }
    case KCMM_ZOOM:
        rigid = false;
        // A panX of 0.5 turns a base of 35 into 52.5. The lens changes rather than the position,
        // so m_drag is left alone.
        m_camera.zoomToFocalLength(std::clamp((panX + 1.f) * m_zoomBase, 5.f, 500.f));
        break;
    default:
        rigid = false;
        vyr_warning("Unknown camera mode %d\n", int(mode));
        break;
    }
    if (rigid) {
        // Tests where the eye would end up. A motion that takes it to the ground or below is not
        // stored, so the last accepted drag stays in force.
        const vyrVector eye = (m_camera.m_committed * R).transform_pos(m_camera.m_eye);
        if (!m_camera.stayAboveGround() || eye.y > 0)
            m_camera.m_drag = R;
    }
    m_camera.setModified(true);
    m_camera.applyCamera(mode == KCMM_PAN ? 9 : 1);
    if (mode == KCMM_TUMBLE)
        m_camera.m_limits->followAzimuth(m_camera.m_azimuth);
}

void KCameraNavigator::endDrag(bool force)
{
    if (!m_camera.canNavigate(force))
        return;
    if (m_moving) {
        // Commits the same product that drag tested, then resets m_drag so the motion is not
        // counted twice. The undo command comes after this, to record the final camera.
        if (!m_camera.m_drag.is_identity()) {
            m_camera.m_committed = m_camera.m_committed * m_camera.m_drag;
            m_camera.m_drag.make_identity();
            m_camera.applyCamera(1);
        }
        if (movesAreUndoable())
            pushMoveCommand();
    }
    m_moving = false;
    m_anchorArmed = false;
    if (m_camera.m_adapter)
        m_camera.m_adapter->setInteracting(false);
    m_camera.m_limits->endDrag();
    // The zeroed record switches performance mode off again, followed by a request to refresh the
    // render.
    if (uiFlag("enableFastCameraMoveMode", true) && m_fastMoveActive) {
        if (m_camera.m_api) {
            vyrRT_settings off{};
            m_camera.m_api->settings_set(kPerformanceMode, &off);
            m_camera.m_api->refresh_render(0);
        }
        m_fastMoveActive = false;
    }
}

// Positive steps shorten the focal length: 50 becomes 45 after one step and 55 after one step
// back. Below 0.1 a step is half the value. Below 0.001, stepping back restarts from 0.001, so one
// step gives 0.0015 instead of an increase too small to be accepted. Results of 0.001 or less are
// dropped.
void KCameraNavigator::zoomStep(float steps)
{
    if (m_moving)
        return;
    float f = m_camera.focalLength();
    float step = 0.1f * f;
    if (f < 0.001f && steps < 0) {
        f = 0.001f;
        step = 0.0005f;
    } else if (f < 0.1f) {
        step = 0.5f * f;
    }
    const float n = f - step * steps;
    if (n > 0.001f)
        m_camera.setFocalLength(n);
}

// The first reading of a move pushes the undo command, and m_spaceMoveActive holds back further
// ones until endSpaceNavigatorMove.
void KCameraNavigator::spaceNavigatorInput(const double first[3], const double second[3])
{
    if (!m_camera.canNavigate(false))
        return;
    if (movesAreUndoable() && !m_spaceMoveActive) {
        m_spaceMoveActive = true;
        pushMoveCommand();
    }
    KSettings ui(QStringLiteral("ui"));
    // Values 0 to 2 become rotations about the right, up and view axes, 3 to 5 shifts along right,
    // up and view. Outside model mode all six are reversed, moving the camera instead of the
    // object.
    double v[6] = {first[0], first[1], first[2], -second[0], second[1], -second[2]};
    if (!ui.value(QStringLiteral("spaceNavigatorModelMode"), false).toBool())
        for (double &x : v)
            x = -x;
    const double s = ui.value(QStringLiteral("spaceNavigatorSensitivity"), 0.0).toDouble();
    // The cube gives fine control at the low end: a sensitivity of 0 gives 0.1, 0.5 gives 0.5875
    // and 1 gives 4.
    const double g = s * s * s * 3.9 + 0.1;
    for (int i = 0; i < 3; ++i) {
        v[i] *= 0.8 * g;
        v[i + 3] *= 10 * g;
    }
    v[1] = -v[1];
    const bool major = ui.value(QStringLiteral("spaceNavigatorMajorAxis"), false).toBool();
    // Keeps only the strongest axis, compared after scaling; on a tie the lower index wins.
    if (major) {
        int best = 0;
        for (int i = 1; i < 6; ++i)
            if (std::fabs(v[i]) > std::fabs(v[best]))
                best = i;
        for (int i = 0; i < 6; ++i)
            if (i != best)
                v[i] = 0;
    }
    const double d = m_camera.m_distance;
    double panX = v[3] * 0.1 * 100 * m_inverseWidth * d * 8;
    double panY = v[4] * 0.1 * 100 * m_inverseHeight * d * 8;
    const double push = v[5] * 0.1 * 100 * m_inverseWidth * d * 2 * 3.141592653589793;
    if (major && (std::fabs(panX) > std::fabs(panY) || std::fabs(push) > std::fabs(panY)))
        panY = 0;
    const double t = std::tan(m_camera.m_lens.fov * 0.5 * kDegToRad);
    panX *= t;
    panY *= t;
    const vyrVector dirW = normalised(m_camera.m_committed.transform_dir(m_camera.m_direction));
    const vyrVector rightW = normalised(m_camera.m_committed.transform_dir(m_camera.m_right));
    const vyrVector eyeW = m_camera.m_committed.transform_pos(m_camera.m_eye);
    const vyrVector upW = rightW.cross(dirW);
    const bool worldUp = ui.value(QStringLiteral("spaceNavigatorWorldUp"), false).toBool();
    vyrMatrix R = kTranslation(-m_camera.m_pivot) * kRotationAboutAxis(rightW, -0.1 * v[0]) *
                  kRotationAboutAxis(worldUp ? vyrVector(0, 1, 0) : upW, 0.1 * v[1]) * kTranslation(m_camera.m_pivot);
    const double c = 0.1 * v[2];
    // Roll has a dead zone that is also subtracted, so it starts smoothly: 0.03 rolls by 0.02. It
    // turns about the eye's position before this reading, not about the pivot.
    if (std::fabs(c) > 0.01) {
        double r = std::fabs(c) - 0.01;
        if (c > 0)
            r = -r;
        m_camera.m_twist = 0;
        R = R * kTranslation(-eyeW) * kRotationAboutAxis(dirW, r) * kTranslation(eyeW);
    }
    R = R * kTranslation(rightW * panX + upW * panY + dirW * push);
    // Readings that barely differ from no motion are skipped, so a resting device does not mark
    // the camera as modified. The shift is compared squared, so its threshold is about 0.003
    // units.
    vyrMatrix diff = R;
    diff -= vyrMatrix();
    const vyrVector move = R.get_transformed_origin();
    if (diff.largest_scale_factor() >= 0.00001 || move.dot(move) >= 0.00001) {
        const vyrMatrix N = m_camera.m_committed * R;
        // A step that would bring the eye to the ground or below is dropped whole.
        if (!m_camera.stayAboveGround() || N.transform_pos(m_camera.m_eye).y > 0)
            m_camera.m_committed = N;
        m_camera.setModified(true);
        m_camera.applyCamera(1);
        m_camera.requestUpdate();
    }
}

// Closes the undo pair opened by the first reading; without an open move it does nothing.
void KCameraNavigator::endSpaceNavigatorMove()
{
    if (movesAreUndoable() && m_spaceMoveActive) {
        pushMoveCommand();
        m_spaceMoveActive = false;
    }
}
