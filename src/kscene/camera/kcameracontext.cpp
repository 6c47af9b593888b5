/*
 * Keeps the live camera in two forms, an engine record and a frame of eye, direction, up and right
 * with pivot, distance, angles in degrees and lens, and holds them in step. Loading goes from the
 * record through loadFrameFromCamera() to the frame. Edits change the frame, and applyCamera()
 * turns it into world values, refreshes lens and depth of field, derives the angles again and
 * writes the record out. Since that step recomputes the angles from the frame, an angle edit has
 * to run rebuildFromAngles() first. Switching cameras arrives as a signal from the camera manager,
 * and drags are handed to the navigator.
 */
#include "kscene/camera/kcameracontext.h"

#include <QtCore/QDebug>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "kscene/camera/kcameranavigator.h"
#include "kscene/scene/document/kcameramanager.h"
#include "kscene/scene/nodes/kcameranode.h"
#include "kscene/scene/document/vyrscenemanager.h"
#include "rtapi/api/vyrrt_api.h"
#include "vyrcore/ksettings.h"
#include "vyrrender/core/vyrrender.h"
#include "vyrrender/render/vyrrenderers.h"
#include "vyrrender/scene/vyrscene.h"
#include "vyrrender/scene/vyrscenedb.h"
#include "vyrrender/scene/vyrscenedoc.h"
#include "vyrwidgets/view/kmouseactionsettings.h"

namespace {

constexpr double kDegToRad = 0.017453292519943295;
constexpr float kDegToRadF = 0.017453292f;
// Equal to the mask in freshCameraRecord(), so a record from either place starts alike.
constexpr uint32_t kFreshMask = 239;

bool uiFlag(const char *key, bool fallback)
{
    // Looked up on each call and not kept here, so a changed setting applies from the next edit.
    return KSettings(QStringLiteral("ui")).value(QLatin1String(key), fallback).toBool();
}

// When on, the pivot is kept on the view axis at the current distance.
bool lockPivotToTarget() { return uiFlag("lockCameraPivotToTarget", false); }

vyrVector fromFloats(const float v[3]) { return {v[0], v[1], v[2]}; }

void toFloats(const vyrVector &v, float out[3])
{
    out[0] = float(v.x);
    out[1] = float(v.y);
    out[2] = float(v.z);
}

// Works on its own copy, so the caller's vector keeps its length.
vyrVector normalised(vyrVector v) { return v.normalize(); }

// direction x (0,1,0), or x (1,0,0) when the direction is vertical.
vyrVector horizontalRight(const vyrVector &direction)
{
    vyrVector r = direction.cross({0, 1, 0});
    // The limit applies to the squared length, so a direction within about 0.00001 of vertical
    // takes the fallback axis.
    if (r.dot(r) <= 1e-10)
        r = direction.cross({1, 0, 0});
    return r.normalize();
}

} // namespace

// Vectors are rows multiplied from the left, so the translation sits in the last row, elements 12
// to 14.
vyrMatrix kTranslation(const vyrVector &t)
{
    vyrMatrix m;
    m.m[12] = t.x;
    m.m[13] = t.y;
    m.m[14] = t.z;
    return m;
}

// The angle is in radians and the axis need not have unit length. A quarter turn about z takes the
// row vector (1,0,0) to (0,1,0).
vyrMatrix kRotationAboutAxis(const vyrVector &axisIn, double angle)
{
    vyrVector a = normalised(axisIn);
    const double c = std::cos(angle), s = std::sin(angle), t = 1 - c;
    const double x = a.x, y = a.y, z = a.z;
    // The column-vector rotation, transposed for row vectors.
    const double col[3][3] = {
        {t * x * x + c, t * x * y - s * z, t * x * z + s * y},
        {t * x * y + s * z, t * y * y + c, t * y * z - s * x},
        {t * x * z - s * y, t * y * z + s * x, t * z * z + c},
    };
    vyrMatrix m;
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 3; ++k)
            m.at(r, k) = col[k][r];
    return m;
}

// ---- lens

double KCameraLens::diagonalFov() const
{
    // Combines the half-width and half-height at unit distance by Pythagoras. With 90 degrees both
    // ways each half is 1, and the diagonal angle is 2 * atan(1.414), about 109.5 degrees.
    const double h = std::tan(fovH * 0.5 * kDegToRad), v = std::tan(fovV * 0.5 * kDegToRad);
    return 2.0 * std::atan(std::sqrt(h * h + v * v)) / kDegToRad;
}

// The shift constant is 18 times the square root of 2, to go with the diagonal angle. With 90
// degrees both ways the two formulas agree: 25.456 / 1.414 and 18 / 1 are both 18.
double KCameraLens::focalLength(uint32_t type) const
{
    if (type == KCT_SHIFT)
        return 25.4558441227 / std::tan(diagonalFov() * 0.5 * kDegToRad);
    return 18.0 / std::tan(fov * 0.5 * kDegToRad);
}

void KCameraLens::setFocalLength(double mm, uint32_t type)
{
    // Zero would divide by zero below and a negative length has no angle, so the lens stays as it
    // is.
    if (mm <= 0)
        return;
    if (type == KCT_SHIFT) {
        // Read before fovH and fovV change, because it is computed from them.
        const double before = focalLength(type);
        // Scales the half-tangents by one ratio, which keeps the proportion of width to height.
        // Going from 18 to 36 turns 90 degrees into 2 * atan(0.5), about 53.1.
        auto scaled = [&](double f) { return 2.0 * std::atan(std::tan(f * 0.5 * kDegToRad) * before / mm) / kDegToRad; };
        fovH = scaled(fovH);
        fovV = scaled(fovV);
        return;
    }
    // A lens without shift uses one angle for all three fields.
    fov = fovH = fovV = 2.0 * std::atan(18.0 / mm) / kDegToRad;
}

// Turns a field of view f and a shift s into the angles from the view axis to the two edges. The
// shift is a fraction of the image size, so 0.5 puts one edge on the axis.
void KCameraLens::edgeAngles(double f, double s, double &a, double &b)
{
    if (s == 0) {
        a = b = f * 0.5;
        return;
    }
    // With an image of size 1, c * 0.5 is the distance of the image plane from the eye. For f = 90
    // and s = 0.5, c is 1, the edges lie at 1 and 0, and the angles are about 63.4 and 0 degrees.
    const double c = std::tan((90.0 - f * 0.5) * kDegToRad);
    const double ua = s + 0.5, ub = s - 0.5;
    a = std::atan(std::fabs(ua) / (c * 0.5)) / kDegToRad;
    // An edge that has crossed to the other side of the axis gets a negative angle, so a + b is
    // still the full opening.
    if (!(ua > 0))
        a = -a;
    b = std::atan(std::fabs(ub) / (c * 0.5)) / kDegToRad;
    if (!(ub < 0))
        b = -b;
}

// Finds the camera type of a record. Explicit type bits win, in the order of the list; without
// them the orthographic flag decides, and then the edge angles.
uint32_t KCameraLens::fovMode(const vyrRT_camera &record)
{
    const uint32_t bits = record.flags & KCT_TYPE_MASK;
    for (uint32_t type : {KCT_PANORAMA, KCT_SHIFT, KCT_PERSPECTIVE, KCT_STEREO_PERSPECTIVE, KCT_ORTHOGRAPHIC})
        if (bits & type)
            return type;
    if (record.orthographic)
        return KCT_ORTHOGRAPHIC;
    const float *e = record.fov_extent;
    // Four equal edges mean a centred view, so a difference can be expressed only by a shift lens.
    if (e[0] != e[1] || e[0] != e[2] || e[0] != e[3])
        return KCT_SHIFT;
    return KCT_PERSPECTIVE;
}

namespace {

// Field of view and shift of one axis from its two edge angles.
void shiftFromAngles(double a, double b, double &shift, double &fov)
{
    // This undoes edgeAngles(). Equal edges mean no shift, and the field of view is their sum.
    if (a == b) {
        shift = 0;
        fov = a + b;
        return;
    }
    const double sinAB = std::sin((a + b) * kDegToRad);
    // The division below needs a nonzero sine, so this case is treated as an unshifted view.
    if (sinAB == 0) {
        shift = 0;
        fov = a + b;
        return;
    }
    // k times the cosine of a is the plane distance for an image of size 1. For edges of 63.4 and
    // 0 degrees k is 1.118, which gives back a shift of 0.5 and a field of view of 90 degrees.
    const double k = std::sin((90.0 - b) * kDegToRad) / sinAB;
    shift = std::cos((90.0 - a) * kDegToRad) * k - 0.5;
    fov = 2.0 * std::atan(0.5 / (k * std::sin((90.0 - a) * kDegToRad))) / kDegToRad;
}

} // namespace

// ---- context

KCameraContext::KCameraContext(QObject *parent)
    : ICameraModel(parent), m_lensHelper(std::make_unique<KCameraLensHelper>()),
      m_limits(std::make_unique<KCameraNavigationLimits>(this)),
      m_navigator(std::make_unique<KCameraNavigator>(*this))
{
    m_record.position[0] = m_record.position[1] = m_record.position[2] = 0;
    m_record.direction[0] = 1;
    m_record.direction[1] = m_record.direction[2] = 0;
    m_record.ortho_scale = 1;
    m_record.id = 0xFFFFFFFFu;
    m_record.update_mask = kFreshMask;
    m_record.orthographic = false;
    // A change of the panorama lens is passed on as a camera change, so listeners need one signal
    // for both.
    connect(m_lensHelper.get(), &KCameraLensHelper::panoramaUpdated, this, &ICameraModel::cameraUpdated);
}

KCameraContext::~KCameraContext() = default;

// The lens helper writes to the engine by itself, so it has to follow each change of engine.
void KCameraContext::setEngine(vyrRT_api *api)
{
    m_api = api;
    m_lensHelper->setEngine(api);
}

void KCameraContext::setCameraManager(KCameraManager *manager)
{
    // Without this the former manager would go on switching cameras in this context.
    if (m_cameraManager)
        disconnect(m_cameraManager, nullptr, this, nullptr);
    m_cameraManager = manager;
    if (manager)
        connect(manager, &KCameraManager::activeCameraChanged, this, &KCameraContext::onActiveCameraChanged);
}

void KCameraContext::setSceneManager(vyrScene_manager *manager)
{
    // As with the camera manager, signals from the former scene manager must stop before the new
    // one is connected.
    if (m_sceneManager)
        disconnect(m_sceneManager, nullptr, this, nullptr);
    m_sceneManager = manager;
    if (manager)
        connect(manager, &vyrScene_manager::sceneRebuilt, this, &KCameraContext::onSceneRebuilt);
}

// The context owns the adapter; setting another one releases the one before.
void KCameraContext::setAdapter(KCameraContextAdapter *adapter) { m_adapter.reset(adapter); }

void KCameraContext::setFirstPersonMode(bool on)
{
    m_firstPersonMode = on;
    emit firstPersonModeChanged(on);
}

// m_eye and the frame vectors are local, and worldTransform() takes them to the world. The
// directions are normalised after it, the eye is a point and is not.
vyrVector KCameraContext::worldEye() const { return worldTransform().transform_pos(m_eye); }
vyrVector KCameraContext::worldDirection() const { return normalised(worldTransform().transform_dir(m_direction)); }
vyrVector KCameraContext::worldRight() const { return normalised(worldTransform().transform_dir(m_right)); }
vyrVector KCameraContext::worldUp() const { return normalised(worldTransform().transform_dir(m_up)); }

namespace {

// Through the inverse of `transform`, as a point or as a direction; false
// (nothing changed) when the transform is singular.
bool throughInverse(vyrMatrix transform, const vyrVector &world, bool point, vyrVector &local)
{
    // The matrix is taken by value, so inverting it leaves the caller's transform alone.
    if (transform.is_identity()) {
        local = world;
        return true;
    }
    if (!transform.invert())
        return false;
    local = point ? transform.transform_pos(world) : transform.transform_dir(world);
    return true;
}

} // namespace

bool KCameraContext::toLocalPos(const vyrVector &world, vyrVector &local) const
{
    return throughInverse(worldTransform(), world, true, local);
}

bool KCameraContext::toLocalDir(const vyrVector &world, vyrVector &local) const
{
    return throughInverse(worldTransform(), world, false, local);
}

// Returns false without an engine, a scene or bounds, and callers then need their own fallback.
bool KCameraContext::sceneBounds(vyrVector &low, vyrVector &high) const
{
    vyrScene *scene = m_api ? m_api->scene_get() : nullptr;
    return scene && vyr_scene_bounds_get(scene, low, high);
}

// The flag is kept by the camera manager. Without a manager the camera counts as unmodified and
// setModified() has no effect.
bool KCameraContext::isModified() const { return m_cameraManager && m_cameraManager->isActiveCameraModified(); }

void KCameraContext::setModified(bool modified)
{
    if (m_cameraManager)
        m_cameraManager->setActiveCameraModified(modified);
}

KFloat3 KCameraContext::position() const
{
    return {m_record.position[0], m_record.position[1], m_record.position[2]};
}

KFloat3 KCameraContext::direction() const
{
    return {m_record.direction[0], m_record.direction[1], m_record.direction[2]};
}

KFloat3 KCameraContext::up() const { return {m_record.up[0], m_record.up[1], m_record.up[2]}; }

// The point on the view axis at the current distance. It differs from m_pivot when the pivot lies
// beside the axis.
KFloat3 KCameraContext::target() const
{
    const KFloat3 p = position(), d = direction();
    return {p[0] + m_distance * d[0], p[1] + m_distance * d[1], p[2] + m_distance * d[2]};
}

float KCameraContext::focalLength() const { return float(m_lens.focalLength(uint32_t(m_cameraType))); }

void KCameraContext::requestUpdate()
{
    if (m_adapter)
        m_adapter->requestUpdate();
}

// ---- frame

void KCameraContext::loadFrameFromCamera()
{
    // Positions in the record are in world space. With both matrices reset, the local frame and
    // the world frame are the same.
    m_committed.make_identity();
    m_drag.make_identity();
    m_eye = fromFloats(m_record.position);
    m_direction = normalised(fromFloats(m_record.direction));
    m_up = normalised(fromFloats(m_record.up));
    m_right = m_direction.cross(m_up);
    // A record without a pivot turns about the middle of the scene, or about a default point when
    // there are no bounds.
    if (m_record.has_pivot) {
        m_pivot = fromFloats(m_record.pivot);
    } else {
        vyrVector low, high;
        m_pivot = sceneBounds(low, high) ? (low + high) * 0.5 : vyrVector();
    }
    const uint32_t type = KCameraLens::fovMode(m_record);
    // The derived type is written into the flags before setCameraType() runs below, so that
    // loading a camera does not look like a change of type and mark it modified.
    m_record.flags = (m_record.flags & ~KCT_TYPE_MASK) | type;
    m_lens.fov = m_record.fov;
    if (type == KCT_SHIFT) {
        // Edges 0 and 1 are the vertical pair, 2 and 3 the horizontal one. writeLens() uses the
        // same order.
        shiftFromAngles(m_record.fov_extent[2], m_record.fov_extent[3], m_lens.shiftH, m_lens.fovH);
        shiftFromAngles(m_record.fov_extent[0], m_record.fov_extent[1], m_lens.shiftV, m_lens.fovV);
    } else {
        // Half of the field of view on each side, such as 15 for 30 degrees. Equal edges keep
        // fovMode() from taking the record for a shift camera.
        for (float &e : m_record.fov_extent)
            e = float(m_lens.fov * 0.5);
        m_lens.fovH = m_lens.fovV = m_record.fov;
        m_lens.shiftH = m_lens.shiftV = 0;
    }
    m_dofEnabled = m_record.depth_of_field;
    m_fStop = m_record.fstop;
    m_focusDistance = m_record.focal_distance;
    // Needs the pivot chosen above and yields the distance that the pivot lock below uses.
    updateAnglesAndDistance();
    if (lockPivotToTarget())
        m_pivot = m_eye + m_direction * double(m_distance);
    // These two values mark a focus that has not been set; setDofEnabled() looks for them.
    if (!m_dofEnabled) {
        m_focusDistance = 5;
        m_fStop = 1;
    }
    // Comes last because it applies the camera, which writes the frame, lens and focus set above
    // into the record.
    setCameraType(int(type), nullptr);
}

// Derives inclination, azimuth, distance and twist from the record's position, direction and up,
// relative to the pivot.
void KCameraContext::updateAnglesAndDistance()
{
    const float *p = m_record.position, *d = m_record.direction;
    float v[3] = {p[0] - float(m_pivot.x), p[1] - float(m_pivot.y), p[2] - float(m_pivot.z)};
    const float vv = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
    // An orthographic camera uses the full length to the pivot as its distance. The vector is laid
    // along the view axis so that the projection below gives that same length.
    if (m_record.orthographic) {
        const float len = std::sqrt(vv);
        m_distance = len;
        for (int i = 0; i < 3; ++i)
            v[i] = -d[i] * len;
    }
    // Looking down is positive: a direction with y = -0.5 gives 30 degrees. Straight up or down
    // stops at 89.99, so that a direction rebuilt from the angles keeps a horizontal part.
    if (std::fabs(d[1]) < 1.f)
        m_inclination = std::asin(-d[1]) * 57.295776f;
    else
        m_inclination = d[1] < 0 ? 89.99f : -89.99f;

    float az;
    // Direction (1,0,0) is azimuth 0, and (0,0,-1) gives 90 + 180 = 270, wrapped to -90. A
    // vertical view has no horizontal part and uses y in place of z.
    if (std::fabs(d[2]) > 1e-10f || std::fabs(d[0]) > 1e-10f)
        az = std::atan2(-d[2], -d[0]) * 57.295776f + 180.f;
    else
        az = std::atan2(-d[1], -d[0]) * 57.295776f + 180.f;
    if (az > 180.f)
        az -= 360.f;
    else if (az < -180.f)
        az += 360.f;
    // Near the seam the new value stays on the side of the old one and may pass 180. After -179.95
    // a computed 179.95 becomes -180.05, so the azimuth does not jump by a full turn.
    if (m_azimuth < -179.9f && az > 179.9f)
        az -= 360.f;
    else if (m_azimuth > 179.9f && az < -179.9f)
        az += 360.f;
    m_azimuth = az;

    const float lenSq = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
    // With the eye on the pivot there is nothing to measure, and the old distance stays.
    if (lenSq > 1e-10f) {
        // Measures along the view axis only. With the eye at (0,0,10), direction (0,0,-1) and
        // pivot (3,0,0) the distance is 10; the 3 sideways do not count.
        m_distance = -(v[0] * d[0] + v[1] * d[1] + v[2] * d[2]);
        m_record.ortho_scale = m_distance;
    }

    // A twist that is already set is kept. Code that loads a new camera sets m_twist to 0 first,
    // so that it is read from the up vector here.
    if (std::fabs(m_twist) < 0.00001f) {
        const vyrVector dir(d[0], d[1], d[2]);
        vyrVector h = dir.cross({0, 1, 0});
        // A vertical view has no horizon to measure a roll against.
        if (h.dot(h) <= 1e-10) {
            m_twist = 0;
        } else {
            h.normalize();
            const vyrVector upV(m_record.up[0], m_record.up[1], m_record.up[2]);
            const vyrVector u = upV - dir * upV.dot(dir);
            // x and y are the up vector's parts along the level right and the level up. A level
            // camera has x = 0 and y = 1, which gives 90 - 90 = 0.
            const double x = u.dot(h), y = u.dot(h.cross(dir));
            if (std::fabs(x) > 0.00001 || std::fabs(y) > 0.00001) {
                const float candidate = float(std::atan2(y, x) * 57.29577951308232 - 90.0);
                // Outside a load, a twist more than 90 degrees from the present one is refused, so
                // an edit does not flip the camera over.
                if (m_loading || std::fabs(candidate - m_twist) <= 90.f)
                    m_twist = candidate;
            }
        }
        while (m_twist > 180.f)
            m_twist -= 360.f;
        while (m_twist < -180.f)
            m_twist += 360.f;
    }
}

// Builds the frame from azimuth, inclination, twist, distance and pivot, the reverse of
// updateAnglesAndDistance(). The eye swings around the pivot.
void KCameraContext::rebuildFromAngles()
{
    const vyrMatrix N = worldTransform();
    const vyrVector dirW = worldDirection();
    const vyrVector right0 = horizontalRight(m_direction);
    const vyrVector rightW = normalised(N.transform_dir(right0));
    const vyrVector upW = normalised(rightW.cross(dirW));
    // How far the eye is from where pivot and distance alone would put it. Kept in camera axes and
    // added again after the turn, it holds an off-axis pivot at the same place in the view.
    const vyrVector offset = N.transform_pos(m_eye) - (m_pivot - dirW * double(m_distance));
    const double oR = offset.dot(rightW), oD = offset.dot(dirW), oU = offset.dot(upW);
    m_right = right0;
    // The new frame is computed from the pivot in world space, so the transforms must be reset or
    // they would be applied on top of it.
    m_committed.make_identity();
    m_drag.make_identity();

    const float a = (m_azimuth - 180.f) * kDegToRadF, i = m_inclination * kDegToRadF;
    // Matches the angle formulas: azimuth 0 and inclination 0 give a = -180 degrees and the
    // direction (1,0,0).
    m_direction = vyrVector(-std::cos(a) * std::cos(i), -std::sin(i), -std::sin(a) * std::cos(i));
    m_eye = m_pivot - m_direction * double(m_distance);
    m_right = horizontalRight(m_direction);
    m_up = normalised(m_right.cross(m_direction));
    m_eye += m_right * oR + m_direction * oD + m_up * oU;
    // Twist 0 gives 90 degrees and leaves up as it is; twist 90 gives 180 and turns up to the
    // negative right. m_right itself stays level.
    const double w = (double(m_twist) + 90.0) * kDegToRad;
    m_up = normalised(m_right * std::cos(w) + m_up * std::sin(w));
}

// Copies the lens to the record and sets the mask bit that tells the engine to read it. Without
// force an unchanged value clears the bit and ends here, so moving the camera does not rewrite the
// lens.
void KCameraContext::writeLens(bool force)
{
    const uint32_t type = uint32_t(m_cameraType);
    if (type == KCT_SHIFT) {
        double va, vb, ha, hb;
        KCameraLens::edgeAngles(m_lens.fovV, m_lens.shiftV, va, vb);
        KCameraLens::edgeAngles(m_lens.fovH, m_lens.shiftH, ha, hb);
        const float e[4] = {float(va), float(vb), float(ha), float(hb)};
        if (!force && std::equal(e, e + 4, m_record.fov_extent)) {
            m_record.update_mask &= ~uint8_t(VYR_RT_CAMERA_FOV_EXTENT);
            return;
        }
        m_record.fov = float(m_lens.fov);
        std::copy(e, e + 4, m_record.fov_extent);
        m_record.update_mask |= VYR_RT_CAMERA_FOV_EXTENT;
    } else if (type == KCT_PERSPECTIVE || type == KCT_STEREO_PERSPECTIVE) {
        if (!force && m_record.fov == float(m_lens.fov)) {
            m_record.update_mask &= ~uint8_t(VYR_RT_CAMERA_FOV);
            return;
        }
        m_record.update_mask |= VYR_RT_CAMERA_FOV;
        m_record.fov = float(m_lens.fov);
    } else if (type == KCT_ORTHOGRAPHIC) {
        m_record.update_mask |= VYR_RT_CAMERA_FOV;
    }
    m_record.focal_length = focalLength();
}

void KCameraContext::writeDepthOfField(bool force)
{
    // Force also passes the panorama check, so use it when the record's depth of field is meant to
    // reach the engine.
    if (!force) {
        // Both render through the panorama lens, which has no depth of
        // field: a lens write would drop it.
        if (m_cameraType == int(KCT_PANORAMA) || m_cameraType == int(KCT_STEREO_PERSPECTIVE)) {
            m_record.update_mask &= ~uint8_t(VYR_RT_CAMERA_LENS);
            return;
        }
        if (m_dofEnabled == m_record.depth_of_field && m_fStop == m_record.fstop &&
            m_focusDistance == m_record.focal_distance) {
            m_record.update_mask &= ~uint8_t(VYR_RT_CAMERA_LENS);
            return;
        }
    }
    m_record.update_mask |= VYR_RT_CAMERA_LENS;
    m_record.depth_of_field = m_dofEnabled;
    m_record.fstop = m_fStop;
    m_record.focal_distance = m_focusDistance;
}

// Brings the record up to date with the frame and may write it. The flags add up: 1 writes and
// signals, 2 forces the lens, 4 forces depth of field, 8 lets the pivot follow the view axis if
// the setting is on, 16 forces the manager's write. So 21 is 16 + 4 + 1.
void KCameraContext::applyCamera(int flags)
{
    toFloats(worldEye(), m_record.position);
    toFloats(worldDirection(), m_record.direction);
    toFloats(worldUp(), m_record.up);
    writeLens((flags & 2) != 0);
    writeDepthOfField((flags & 4) != 0);
    if ((flags & 8) && lockPivotToTarget())
        m_pivot = fromFloats(m_record.position) + fromFloats(m_record.direction) * double(m_distance);
    toFloats(m_pivot, m_record.pivot);
    // Run after position, direction, up and pivot are in the record, since the angles are read
    // from there.
    updateAnglesAndDistance();
    if (flags & 1) {
        // The adapter can hold back the write. The record is then still current, but neither the
        // scene nor listeners hear of it here.
        if (!m_adapter || m_adapter->allowsCameraWrite()) {
            writeCamera((flags & 0x10) != 0);
            emit cameraUpdated();
        }
    }
}

// ---- whole-record changes

void KCameraContext::setCameraData(const vyrRT_camera &record, bool modified)
{
    // While this is set, a twist of any size is accepted from the new record; together with the
    // zeroed twist it lets the roll be read afresh.
    m_loading = true;
    m_record = record;
    m_twist = 0;
    loadFrameFromCamera();
    // Forces the record's depth of field out. Panorama cameras are left out because a forced lens
    // write would replace their lens.
    if (m_cameraType != int(KCT_PANORAMA) && m_cameraType != int(KCT_STEREO_PERSPECTIVE))
        applyCamera(5);
    // Set after loading, since applying the type may have changed the flag.
    setModified(modified);
    m_loading = false;
    emit cameraUpdated();
}

// Changes the lens type, sets up or removes the panorama lens, and applies the camera. Null
// settings mean a preset where a lens has to be chosen.
void KCameraContext::setCameraType(int type, const KPanoramaSettings *settings)
{
    int f = 3;
    const int previous = m_cameraType;
    // loadFrameFromCamera() puts the type bit in first, so this fires for a real change of type.
    if (!(m_record.flags & uint32_t(type)))
        setModified(true);
    m_record.orthographic = false;
    switch (uint32_t(type)) {
    case KCT_PANORAMA:
        // -1 is what the helper is set to when panorama is left, and 2 is the stereo preset. A
        // different panorama lens already in use is kept, even if settings are given.
        if (m_lensHelper->panoramaType() == -1 || m_lensHelper->panoramaType() == 2) {
            const KPanoramaSettings chosen = settings ? *settings : [] {
                KCameraLensHelper preset;
                preset.setPreset(0);
                return preset.settings();
            }();
            KCameraLensHelper::setEngineLens(m_api, chosen, 0);
            if (settings)
                m_lensHelper->setSettings(*settings);
            else
                m_lensHelper->setPreset(0);
        }
        break;
    case KCT_SHIFT:
        // A shift camera is described by its four edges, so the single angle must not be written
        // as well; the perspective case does the reverse.
        m_record.update_mask &= ~uint8_t(VYR_RT_CAMERA_FOV);
        m_record.update_mask |= VYR_RT_CAMERA_FOV_EXTENT;
        break;
    case KCT_PERSPECTIVE:
        m_record.update_mask |= VYR_RT_CAMERA_FOV;
        m_record.update_mask &= ~uint8_t(VYR_RT_CAMERA_FOV_EXTENT);
        break;
    case KCT_STEREO_PERSPECTIVE:
        if (m_lensHelper->panoramaType() != 2) {
            if (settings) {
                KCameraLensHelper::setEngineLens(m_api, *settings, 0);
                m_lensHelper->setSettings(*settings);
            } else {
                m_lensHelper->setPreset(2);
                m_lensHelper->applyToEngine();
            }
        }
        break;
    case KCT_ORTHOGRAPHIC:
        m_record.orthographic = true;
        break;
    default:
        qWarning() << "Unknown camera type: " << type;
        break;
    }
    const bool wasPanorama = previous == int(KCT_PANORAMA) || previous == int(KCT_STEREO_PERSPECTIVE);
    const bool isPanorama = type == int(KCT_PANORAMA) || type == int(KCT_STEREO_PERSPECTIVE);
    // Leaving a panorama type takes its lens off the engine. The write carries only the lens bit,
    // with depth of field off, so the other values of the active camera stay.
    if (wasPanorama && !isPanorama) {
        m_lensHelper->setPreset(-1);
        if (m_api) {
            vyrRT_camera active;
            if (m_api->camera_get_active(&active)) {
                active.id = 0xFFFFFFFFu;
                active.update_mask = VYR_RT_CAMERA_LENS;
                active.depth_of_field = false;
                m_api->camera_set_active(&active);
            }
            m_api->events_flush(true);
        }
        // The write above turned depth of field off, so the record's real values are forced out
        // afterwards.
        f |= 4;
    }
    m_record.flags = (m_record.flags & ~KCT_TYPE_MASK) | (uint32_t(type) & KCT_TYPE_MASK);
    // Must be set before applyCamera(), because writeLens() and writeDepthOfField() choose by it.
    m_cameraType = type;
    applyCamera(f);
}

// The lock is kept in the record and in the manager, and both have to change together. The camera
// itself is not written.
void KCameraContext::setLocked(bool locked)
{
    if (locked)
        m_record.flags |= KCRF_LOCKED;
    else
        m_record.flags &= ~KCRF_LOCKED;
    if (m_cameraManager)
        m_cameraManager->setActiveCameraLocked(locked);
    emit cameraUpdated();
}

void KCameraContext::setStayAboveGround(bool on)
{
    if (on)
        m_record.flags |= KCRF_STAY_ABOVE_GROUND;
    else
        m_record.flags &= ~KCRF_STAY_ABOVE_GROUND;
    applyEdit();
}

// ---- position and aim

void KCameraContext::setTarget(float x, float y, float z)
{
    // Moves the whole camera: direction and distance stay, and the eye is placed back from the new
    // pivot. For pivot (0,0,0), direction (0,0,-1) and distance 10 the eye goes to (0,0,10).
    m_pivot = vyrVector(x, y, z);
    toFloats(m_pivot, m_record.pivot);
    // Makes a later load of this record use the pivot instead of the scene centre.
    m_record.has_pivot = true;
    vyrVector local;
    if (toLocalPos(m_pivot - worldDirection() * double(m_distance), local))
        m_eye = local;
    applyEdit();
    if (KCameraNavigator::movesAreUndoable() && m_api)
        m_api->sync();
}

void KCameraContext::setDistance(float d, bool force)
{
    // A distance of zero or less would put the eye on or beyond the pivot. During a drag a change
    // is refused unless forced.
    if ((m_navigator->isMoving() && !force) || d <= 0.00001f)
        return;
    vyrVector local;
    // Moves the eye by the difference along the view: from 10 to 4 it goes 6 forward. The pivot
    // does not move.
    if (!toLocalPos(worldEye() + worldDirection() * double(m_distance - d), local))
        return;
    m_eye = local;
    m_distance = d;
    applyEdit();
}

// Moves the eye to p. With keepDirection the camera slides without turning; otherwise it turns to
// keep looking at the point it was aimed at, which becomes the pivot. Returns the resulting
// distance.
float KCameraContext::setPosition(const vyrVector &p, bool keepDirection)
{
    const float oldTwist = m_twist;
    const vyrVector eyeW = worldEye();
    const double s = (eyeW - m_pivot).length();
    // The point straight ahead, as far away as the pivot. It has to be computed before the eye
    // moves.
    const vyrVector aim = eyeW + worldDirection() * s;
    vyrVector local;
    if (!toLocalPos(p, local))
        return m_distance;
    m_eye = local;
    if (!keepDirection) {
        m_pivot = aim;
        vyrVector dirLocal;
        if (toLocalDir(normalised(aim - p), dirLocal))
            m_direction = normalised(dirLocal);
    }
    setModified(true);
    // Derives the angles from the new direction, which rebuildFromAngles() below needs. The flag 8
    // lets a locked pivot follow.
    applyCamera(9);
    if (!keepDirection) {
        // Puts the roll back, as the step above may have derived another one from the old up
        // vector.
        m_twist = oldTwist;
        rebuildFromAngles();
        applyCamera(1);
    }
    const vyrVector v = worldEye() - m_pivot;
    const vyrVector dirW = worldDirection();
    m_distance = v.dot(v) > 1e-10 ? float(-v.dot(dirW)) : float(v.length());
    return m_distance;
}

// Aims at p, either by sliding the camera with its pivot or by turning it where it stands.
void KCameraContext::lookAt(const vyrVector &p, bool moveWithPivot)
{
    if (moveWithPivot) {
        setTarget(float(p.x), float(p.y), float(p.z));
    } else {
        const float oldTwist = m_twist;
        m_pivot = p;
        toFloats(p, m_record.pivot);
        const vyrVector eyeW = worldEye();
        const vyrVector dirW = normalised(p - eyeW);
        m_distance = float((p - eyeW).length());
        vyrVector dirLocal;
        if (toLocalDir(dirW, dirLocal))
            m_direction = dirLocal;
        // Turns the new direction into angles. The rebuild then makes an up vector that fits it
        // and carries the old twist.
        applyCamera(1);
        m_twist = oldTwist;
        rebuildFromAngles();
    }
    applyEdit();
}

// The vector need not have unit length, as worldDirection() normalises it. If the transform cannot
// be inverted the old direction stays.
void KCameraContext::setDirection(const vyrVector &v)
{
    vyrVector local;
    if (toLocalDir(v, local))
        m_direction = local;
    applyEdit();
}

void KCameraContext::setUp(const vyrVector &v)
{
    vyrVector local;
    if (toLocalDir(v, local))
        m_up = local;
    applyEdit();
}

// Rolls the camera about its view axis; the rebuild leaves the aim to azimuth and inclination.
void KCameraContext::setTwist(float degrees)
{
    m_twist = degrees;
    setModified(true);
    rebuildFromAngles();
    applyCamera(1);
}

void KCameraContext::setAzimuth(float degrees)
{
    m_azimuth = degrees;
    setModified(true);
    // Has to come before applyCamera(), which would otherwise compute the azimuth again from the
    // old frame and lose the new one. The same holds for the inclination.
    rebuildFromAngles();
    applyCamera(1);
}

void KCameraContext::setInclination(float degrees)
{
    m_inclination = degrees;
    setModified(true);
    rebuildFromAngles();
    applyCamera(1);
}

// Centres the pivot on the box and backs off far enough to see it, keeping the direction. The
// result tells whether the engine took the camera.
bool KCameraContext::fitToBox(const KFloat3 &min, const KFloat3 &max)
{
    setTarget((min[0] + max[0]) * 0.5f, (min[1] + max[1]) * 0.5f, (min[2] + max[2]) * 0.5f);
    // The width seen at unit distance, so dividing a width by it gives the distance at which that
    // width fills the view.
    const double t2 = 2.0 * std::tan(m_lens.fov * 0.5 * kDegToRad);
    const double aspect = m_adapter ? m_adapter->viewportAspect() : 16.0 / 9.0;
    const double dx = min[0] - max[0], dy = max[1] - min[1], dz = min[2] - max[2];
    const double a = std::sqrt(dx * dx + dz * dz) / t2;
    const double b = aspect > 0 ? dy / (aspect * t2) : 0.0;
    const double c = std::sqrt(dx * dx + dy * dy + dz * dz);
    // Adds 30 percent of room and does not go closer than the box diagonal. A box of no size gives
    // 0, which setDistance() ignores, so the old distance stays.
    setDistance(float(std::max(1.3 * std::max(a, b), c)), false);
    return m_api && m_api->camera_set_active(&m_record);
}

// ---- lens

void KCameraContext::setFocalLength(float mm)
{
    m_lens.setFocalLength(mm, uint32_t(m_cameraType));
    applyEdit();
}

// Changes the focal length and moves the eye so that things at the pivot keep their size: distance
// times the half-tangent stays constant. From 18 to 36 at distance 10, the half-tangent goes from
// 1 to 0.5 and the distance to 20.
void KCameraContext::zoomToFocalLength(float mm)
{
    if (std::fabs(focalLength() - mm) < 0.0001f || mm <= 0)
        return;
    if (m_cameraType == int(KCT_SHIFT)) {
        // Read before setFocalLength() replaces the angles. A shift camera is compared by its
        // diagonal, as its focal length is.
        const double before = m_lens.diagonalFov();
        setFocalLength(mm);
        const double after = m_lens.diagonalFov();
        setDistance(float(m_distance * std::tan(before * 0.5 * kDegToRad) / std::tan(after * 0.5 * kDegToRad)), true);
        return;
    }
    const double before = m_lens.fov;
    setFocalLength(mm);
    setDistance(float(m_distance * std::tan(before * 0.5 * kDegToRad) / std::tan(std::atan(18.0 / mm))), true);
}

void KCameraContext::setFieldOfView(float degrees)
{
    // The three angles are set together, so the value holds for a shift camera as well as for the
    // single-angle types.
    m_lens.fov = m_lens.fovH = m_lens.fovV = degrees;
    applyEdit();
}

void KCameraContext::setHorizontalShift(float shift)
{
    // Shifts are not taken while the camera is being moved; the value is dropped, not kept for
    // later.
    if (m_navigator->isMoving())
        return;
    m_lens.shiftH = shift;
    applyEdit();
}

void KCameraContext::setVerticalShift(float shift)
{
    if (m_navigator->isMoving())
        return;
    m_lens.shiftV = shift;
    applyEdit();
}

void KCameraContext::setFocusDistance(float distance)
{
    m_focusDistance = distance;
    applyEdit();
}

void KCameraContext::setFStop(float fstop)
{
    m_fStop = fstop;
    applyEdit();
}

void KCameraContext::setDofEnabled(bool on)
{
    const bool switchingOn = on && !m_dofEnabled;
    m_dofEnabled = on;
    setModified(true);
    // 5 and 1 are what loading leaves when depth of field is off. Finding them unchanged means no
    // focus was chosen, so the pivot distance is used; a chosen focus is kept.
    if (switchingOn && m_focusDistance == 5.f && m_fStop == 1.f)
        m_focusDistance = m_distance;
    applyCamera(1);
}

// ---- scene start and camera switching

void KCameraContext::defaultCameraFromBounds(bool resetFlags)
{
    vyr_warning("No camera in input file?\n");
    vyrVector low, high;
    sceneBounds(low, high);
    toFloats(high, m_record.position);
    toFloats(normalised(high - low), m_record.direction);
    m_record.up[0] = 0;
    m_record.up[1] = 1;
    m_record.up[2] = 0;
    // The edges are half of 30 on each side, so the record reads as an unshifted camera.
    m_record.fov = 30.f;
    for (float &e : m_record.fov_extent)
        e = 15.f;
    m_record.depth_of_field = false;
    // Scene start clears flags and pivot, so the pivot falls back to the scene centre. A reload
    // passes false and keeps them.
    if (resetFlags) {
        m_record.flags = 0;
        m_record.has_pivot = false;
    }
    writeCamera(false);
}

// Takes over the scene's active camera, or a default one, and ends unmodified with the frame
// built.
void KCameraContext::initFromScene()
{
    m_record.position[0] = m_record.position[1] = m_record.position[2] = 0;
    m_record.direction[0] = 1;
    m_record.direction[1] = m_record.direction[2] = 0;
    m_record.ortho_scale = 1;
    m_twist = 0;
    m_lensHelper->setPreset(-1);
    vyrScene *scene = m_api ? m_api->scene_get() : nullptr;
    const vyrCamera *current = scene ? vyr_camera_get(scene) : nullptr;
    if (current && m_api->camera_get_active(&m_record)) {
        // The record read from the engine is tied to the first camera in the list that is marked
        // active, which is needed to look up its lens below.
        for (const vyrCamera *c : vyr_camera_list(scene))
            if (c && (c->flags & KCF_ACTIVE)) {
                m_record.id = c->id;
                break;
            }
        writeCamera(false);
    } else if (m_api && m_api->camera_get_active(&m_record)) {
        writeCamera(false);
    } else {
        defaultCameraFromBounds(true);
    }
    if (scene && m_record.id != 0xFFFFFFFFu) {
        vyrGroup_item *item = vyr_group_item_from_id(scene, m_record.id);
        if (item && item->kind == VYR_ITEM_CAMERA) {
            KPanoramaSettings read;
            // Reads into a spare object first, so the helper is changed only when the camera does
            // have such a lens.
            if (KCameraLensHelper::readLens(m_api, static_cast<vyrCamera *>(item->ref), read))
                m_lensHelper->readFromCamera(static_cast<vyrCamera *>(item->ref));
        }
    }
    // With perspective as the previous type, setCameraType() does not run its steps for leaving a
    // panorama.
    m_cameraType = KCT_PERSPECTIVE;
    m_record.update_mask = kFreshMask;
    m_loading = true;
    loadFrameFromCamera();
    m_loading = false;
    applyCamera(1);
    m_distance = m_record.ortho_scale;
    setModified(false);
    emit cameraUpdated();
}

// Writes the scene's camera to the engine before a view exists. Returns false before the first
// write if there is no camera or if one of the excluded kinds is found.
bool KCameraContext::showBeforeRendering(vyrRT_api *api)
{
    vyrScene *scene = api ? api->scene_get() : nullptr;
    if (!scene)
        return false;
    const vyrCamera *current = vyr_camera_get(scene);
    vyrRT_camera read;
    if (!current || !api->camera_get_active(&read))
        return false;
    // A panorama lens is set up through the lens helper and a locked camera
    // is never written: both stay as the scene has them until the view
    // starts.
    KPanoramaSettings lens;
    const uint32_t type = KCameraLens::fovMode(read);
    if (type == KCT_PANORAMA || type == KCT_STEREO_PERSPECTIVE || KCameraLensHelper::readLens(api, current, lens))
        return false;
    // The scene's time places an animated camera after the first batch.
    for (const vyrCamera *c : vyr_camera_list(scene))
        if (c && (c->first_item || ((c->flags & KCF_ACTIVE) &&
                                    ((c->flags & KCF_LOCKED) || KCameraLensHelper::readLens(api, c, lens)))))
            return false;
    // The scene tree gives the pivots when it is built; the camera is read
    // with the one it will have.
    vyrScene_manager::fillCameraPivots(*api);
    // A short-lived context without a manager; m_writesEngine is what lets its writes go straight
    // to the engine.
    KCameraContext shown;
    shown.m_writesEngine = true;
    shown.setEngine(api);
    shown.initFromScene();
    return true;
}

// The manager has priority and is the one that uses force. Without it, and without m_writesEngine,
// the record is not written anywhere.
void KCameraContext::writeCamera(bool force)
{
    if (m_cameraManager)
        m_cameraManager->writeCamera(m_record, force);
    else if (m_writesEngine && m_api)
        m_api->camera_set_active(&m_record);
}

void KCameraContext::reloadEngineCamera()
{
    bool read = m_api && m_api->camera_get_active(&m_record);
    if (!read)
        read = m_api && m_api->camera_get_active(&m_record);
    // Keeps the flags and the pivot of the record, as this is the same session and not a new
    // scene.
    if (!read)
        defaultCameraFromBounds(false);
    emit cameraUpdated();
    loadFrameFromCamera();
    applyCamera(1);
    m_distance = m_record.ortho_scale;
}

// Makes a stored camera the live one and reads its record and lens. A negative id or a failed read
// leaves the record alone, but listeners are still told.
void KCameraContext::loadCamera(int cameraId)
{
    if (m_api && cameraId >= 0) {
        m_api->camera_use(uint32_t(cameraId));
        vyrRT_camera read = m_record;
        if (m_api->camera_get(uint32_t(cameraId), &read)) {
            // The mask says what this context has to write, so its own is kept over the one that
            // was read.
            read.update_mask = m_record.update_mask;
            m_record = read;
            if (vyrScene *scene = m_api->scene_get()) {
                vyrGroup_item *item = vyr_group_item_from_id(scene, uint32_t(cameraId));
                if (item && item->kind == VYR_ITEM_CAMERA)
                    m_lensHelper->readFromCamera(static_cast<vyrCamera *>(item->ref));
            }
            m_twist = 0;
            m_loading = true;
            loadFrameFromCamera();
            m_loading = false;
            const bool panorama = m_cameraType == int(KCT_PANORAMA) || m_cameraType == int(KCT_STEREO_PERSPECTIVE);
            if (!panorama && m_record.depth_of_field)
                applyCamera(21);
            if (m_cameraType == int(KCT_ORTHOGRAPHIC) && isLocked())
                applyCamera(17);
            setModified(false);
        }
    }
    KCameraNode *active = m_cameraManager ? m_cameraManager->activeCamera() : nullptr;
    // A free camera has no stored counterpart to protect, so it is kept unlocked.
    if (active && active->isFreeCamera())
        setLocked(false);
    emit cameraUpdated();
    requestUpdate();
}

// Follows a switch made in the manager. A stored camera is loaded by its id; a free camera keeps
// the present view and loses its engine id and its lock.
void KCameraContext::onActiveCameraChanged(KCameraNode *camera)
{
    setModified(false);
    if (!camera)
        return;
    const vyrCamera *engine = camera->engineCamera();
    m_record.id = camera->isFreeCamera() || !engine ? 0xFFFFFFFFu : engine->id;
    if (camera->isFreeCamera())
        setLocked(false);
    if (engine && (engine->flags & KCF_ACTIVE))
        m_record.flags |= KCRF_ACTIVE;
    if (!camera->isFreeCamera())
        loadCamera(camera->objectId().value);
}

// After a rebuild the view stays where it is; the lock, and a free camera's id, are brought in
// line with the new nodes.
void KCameraContext::onSceneRebuilt()
{
    KCameraNode *active = m_cameraManager ? m_cameraManager->activeCamera() : nullptr;
    if (!active)
        return;
    if (active->isFreeCamera()) {
        m_record.id = 0xFFFFFFFFu;
        setLocked(false);
    } else {
        setLocked(active->isLocked());
    }
}

void KCameraContext::restoreActiveCamera()
{
    KCameraNode *active = m_cameraManager ? m_cameraManager->activeCamera() : nullptr;
    // A free camera has nothing stored to go back to, so it is left alone.
    if (active && !active->isFreeCamera())
        loadCamera(active->objectId().value);
}

// ---- navigation

bool KCameraContext::canNavigate(bool force)
{
    // The lock comes first, so force does not get past it. Force skips the busy check only; a
    // blocked navigation still refuses.
    if (isLocked())
        return false;
    if (!force && m_adapter && m_adapter->isBusy())
        return false;
    return !(m_adapter && m_adapter->isNavigationBlocked());
}

bool KCameraContext::isMoving() const { return m_navigator->isMoving(); }
void KCameraContext::setViewportSize(int width, int height) { m_navigator->setViewportSize(width, height); }
void KCameraContext::beginDrag(int x, int y, bool force) { m_navigator->beginDrag(x, y, force); }
void KCameraContext::drag(int x, int y, KCameraMoveMode mode, bool force) { m_navigator->drag(x, y, mode, force); }
void KCameraContext::endDrag(bool force) { m_navigator->endDrag(force); }
void KCameraContext::zoomStep(float steps) { m_navigator->zoomStep(steps); }

void KCameraContext::spaceNavigatorInput(const double first[3], const double second[3])
{
    m_navigator->spaceNavigatorInput(first, second);
}

void KCameraContext::endSpaceNavigatorMove() { m_navigator->endSpaceNavigatorMove(); }

// Sets what the left button does. Choosing the mode that is already on switches to the user's own
// action, if there is one.
void KCameraContext::setLeftButtonMode(KCameraMoveMode mode)
{
    KMouseActionSettings *s = KMouseActionSettings::instance();
    if (mode == m_leftButtonMode) {
        const KMouseAction *own = s->getSettingsNonDefaultLeftMouseAction();
        // Actions 0, 1 and 3 are the ones used for tumble, pan and dolly below, so finding one of
        // them means there is no separate user action.
        if (own && own != s->action(0) && own != s->action(1) && own != s->action(3))
            mode = KCMM_USER;
    }
    m_leftButtonMode = mode;
    // A mode without a built-in action, the user mode included, sets null as the default action.
    const KMouseAction *left = mode == KCMM_TUMBLE ? s->action(0)
                               : mode == KCMM_PAN  ? s->action(1)
                               : mode == KCMM_DOLLY ? s->action(3)
                                                    : nullptr;
    s->setDefaultLeftMouseAction(left);
    emit cameraLeftButtonMode(mode);
}

void KCameraContext::changeLeftButtonMode(KCameraMoveMode mode)
{
    // Without this check, asking for the current mode again would switch to the user action.
    if (mode != m_leftButtonMode)
        setLeftButtonMode(mode);
}
