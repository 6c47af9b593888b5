/*
 * Holds a camera to whole frame steps within an angle range and can turn an environment map along
 * with it. beginConstrainedNavigation saves the camera and converts the range to radians,
 * beginDrag fixes the starting angles, and limitDragAngles then snaps and clamps each drag offset
 * against them. followAzimuth and endDrag serve the environment, and endConstrainedNavigation
 * restores what was saved. Outside a begin and end pair the drag methods do nothing.
 */
#include "kscene/camera/kcameranavigationlimits.h"

#include <cmath>

#include "kscene/camera/kcameracontext.h"
#include "kscene/webexport/kxrsettings.h"

namespace {

constexpr float k = 0.017453292f;
constexpr float kTurn = 6.2831855f;

// Whole frame steps at four times the free sensitivity, kept inside the
// range when it is less than a full turn.
void limitAxis(float &angle, float begin, float end, int frames, float step, float start)
{
    const float w = std::fabs(end - begin);
    // Truncation drops partial frames: with a full turn, 36 frames and step 1/36, a drag of 0.5
    // rad gives 11.46, so 11 frames or 1.92 rad. A range of no width or a count of zero gives no
    // turn.
    if (w > 0 && frames > 0)
        angle = std::trunc(angle * 4.f / w * float(frames)) * (w * step);
    else
        angle = 0;
    // A full turn has no ends to stop at; the limit lies slightly below 2 pi so that rounding does
    // not make one look partial. Otherwise the result stops about 0.18 degrees inside the end it
    // would pass. Begin may be the larger end, hence min and max.
    if (w < 6.283175307179839f) {
        const float hi = std::max(begin, end), lo = std::min(begin, end);
        if (start + angle > hi)
            angle = hi - start - 0.003141593f;
        else if (start + angle < lo)
            angle = lo - start + 0.003141593f;
    }
}

} // namespace

// The camera and the ground flag are saved before anything changes. There is one place to save
// them, so each begin needs its own end.
void KCameraNavigationLimits::beginConstrainedNavigation(const KXRSettings &settings,
                                                         std::shared_ptr<KNavigationEnvironment> environment,
                                                         float az, float incl)
{
    m_savedCamera = *m_context->cameraData();
    m_savedStayAboveGround = m_context->stayAboveGround();
    m_context->setLocked(false);
    m_environment = std::move(environment);
    m_active = true;
    m_verticalFrames = settings.vFrames;
    m_horizontalFrames = settings.hFrames;
    // Vertical frames sit on both ends of the range, so 10 frames make 9 steps; horizontal frames
    // divide it evenly, so 36 make 36. The fallback of 1 avoids a division by zero.
    m_verticalStep = m_verticalFrames < 2 ? 1.f : 1.f / float(m_verticalFrames - 1);
    m_horizontalStep = m_horizontalFrames < 1 ? 1.f : 1.f / float(m_horizontalFrames);
    m_azimuthStart = az * k;
    // The azimuth range is relative to the starting azimuth, while the inclination range below is
    // absolute.
    m_azimuthBegin = m_azimuthStart - settings.uAngleBegin * k;
    m_azimuthEnd = m_azimuthStart - settings.uAngleEnd * k;
    m_inclinationStart = incl * k;
    if (m_verticalFrames == 1) {
        m_inclinationBegin = m_inclinationEnd = m_inclinationStart;
    } else {
        m_inclinationBegin = settings.vAngleBegin * k;
        m_inclinationEnd = settings.vAngleEnd * k;
    }
    // Seen from the camera itself, the angles run the other way, so both ranges change sign. The
    // target moves onto the camera with a tiny distance left, so a tumble turns the view almost in
    // place.
    if (settings.vrCenterType == KXRSettings::kCenterOnCamera) {
        if (m_verticalFrames >= 2) {
            m_inclinationBegin = -m_inclinationBegin;
            m_inclinationEnd = -m_inclinationEnd;
        }
        m_azimuthBegin = m_azimuthStart + settings.uAngleBegin * k;
        m_azimuthEnd = m_azimuthStart + settings.uAngleEnd * k;
        const KFloat3 p = m_context->position();
        m_context->setTarget(p[0], p[1], p[2]);
        m_context->setDistance(0.00011f, true);
    }
    if (settings.lockEnvironmentHorizontal && m_environment) {
        m_followEnvironment = true;
        m_rotationAtBegin = m_environment->mapRotation();
        m_azimuthAtBegin = m_context->azimuth();
    }
}

// The caller chooses the lock state to leave behind, because begin unlocks without saving the old
// one.
void KCameraNavigationLimits::endConstrainedNavigation(bool lock)
{
    m_active = false;
    if (m_followEnvironment) {
        m_followEnvironment = false;
        if (m_environment)
            m_environment->setMapRotation(m_rotationAtBegin);
    }
    m_context->setCameraData(m_savedCamera, false);
    m_context->setStayAboveGround(m_savedStayAboveGround);
    m_context->setLocked(lock);
    m_environment.reset();
}

// Inclination comes first here, unlike in beginConstrainedNavigation. The azimuth is moved by
// whole turns towards the range, since limitAxis compares plain numbers: with a range of -0.5 to
// 0.5, 6.2 becomes -0.083.
void KCameraNavigationLimits::beginDrag(float incl, float az)
{
    if (!m_active)
        return;
    m_dragInclination = incl * k;
    m_dragAzimuth = az * k;
    // Bounded: a huge angle would not change by a turn in float.
    for (int i = 0; i < 64 && m_dragAzimuth > m_azimuthBegin && m_dragAzimuth > m_azimuthEnd; ++i)
        m_dragAzimuth -= kTurn;
    for (int i = 0; i < 64 && m_dragAzimuth < m_azimuthBegin && m_dragAzimuth < m_azimuthEnd; ++i)
        m_dragAzimuth += kTurn;
}

void KCameraNavigationLimits::limitDragAngles(float &pitch, float &yaw) const
{
    if (!m_active)
        return;
    limitAxis(yaw, m_azimuthBegin, m_azimuthEnd, m_horizontalFrames, m_horizontalStep, m_dragAzimuth);
    limitAxis(pitch, m_inclinationBegin, m_inclinationEnd, m_verticalFrames, m_verticalStep, m_dragInclination);
}

void KCameraNavigationLimits::followAzimuth(float az)
{
    if (!m_active || !m_followEnvironment || !m_environment)
        return;
    // Computed from the values at the start, so errors do not add up: from azimuth 30 and rotation
    // 10, azimuth 50 gives rotation -10.
    const float r = m_azimuthAtBegin - az + m_rotationAtBegin;
    if (m_environment->mapRotation() != r) {
        m_environment->markInteractiveChange();
        m_environment->setMapRotation(r);
    }
}

void KCameraNavigationLimits::endDrag()
{
    if (m_active && m_followEnvironment && m_environment)
        m_environment->requestFullUpdate();
}
