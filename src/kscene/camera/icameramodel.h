// The interactive camera of the open document: what the real-time view, the
// presentation widgets, the resolution model and the camera commands read
// and change of the camera the engine renders from.
#pragma once

#include <QtCore/QObject>

#include <array>
#include <cstdint>

#include "kscene/camera/kpanoramasettings.h"
#include "vyrrender/math/vyrmath.h"

// The interface uses these only through pointers and references, so declaring them is enough here.
class KCameraLensHelper;
class KCameraNavigationLimits;
class vyrRT_api;
struct vyrRT_camera;

// What the left mouse button does.
enum KCameraMoveMode : uint32_t {
    KCMM_USER = 0,
    KCMM_TUMBLE = 1,
    KCMM_PAN = 2,
    KCMM_DOLLY = 3,
    KCMM_ZOOM = 4,
};

// Lens types: the type bits of the camera flags.
enum : uint32_t {
    KCT_PANORAMA = 0x1000,
    KCT_SHIFT = 0x2000,
    KCT_PERSPECTIVE = 0x4000,
    KCT_STEREO_PERSPECTIVE = 0x8000,
    KCT_ORTHOGRAPHIC = 0x10000,
    // The union of the five bits above. A new lens type needs its bit added here too, or masking
    // the flags would lose it.
    KCT_TYPE_MASK = 0x1F000,
};

// Camera flag bits of the record beside the lens type.
enum : uint32_t {
    // These bits lie outside KCT_TYPE_MASK, so they can change without disturbing the lens type
    // held in the same flags.
    KCRF_LOCKED = 0x1,
    KCRF_ACTIVE = 0x2,
    KCRF_STAY_ABOVE_GROUND = 0x200,
};

using KFloat3 = std::array<float, 3>;

// The host of a camera context; the context owns and deletes it.
class KCameraContextAdapter {
public:
    virtual ~KCameraContextAdapter() = default;
    // The defaults describe a host that never interferes: writes are allowed, it is not busy,
    // navigation is not blocked, and update and interaction notices are ignored. A host overrides
    // just what differs.
    virtual bool allowsCameraWrite() { return true; }
    virtual bool isBusy() { return false; }
    virtual void requestUpdate() {}
    virtual void setInteracting(bool) {}
    virtual bool isNavigationBlocked() { return false; }
    virtual double viewportAspect() { return 16.0 / 9.0; }
};

// Abstract apart from its signal, so commands and views can work on the camera without knowing the
// class behind it. KCameraCommandController reads its state here and hands the model to the
// commands that change it.
class ICameraModel : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

public slots:
    virtual void setLeftButtonMode(KCameraMoveMode mode) = 0;

public:
    virtual KCameraMoveMode leftButtonMode() const = 0;
    virtual void restoreActiveCamera() = 0;
    virtual bool canNavigate(bool force) = 0;
    // Fractions count: the wheel handler passes delta / 60 * 0.5, so a delta of 120 arrives as
    // 1.0.
    virtual void zoomStep(float steps) = 0;
    virtual vyrRT_camera *cameraData() = 0;
    virtual void setCameraData(const vyrRT_camera &record, bool modified) = 0;
    virtual bool stayAboveGround() const = 0;
    virtual void setStayAboveGround(bool on) = 0;
    virtual float twist() const = 0;
    virtual bool isLocked() const = 0;
    virtual void setLocked(bool locked) = 0;
    virtual void setTarget(float x, float y, float z) = 0;
    virtual float distance() const = 0;
    virtual float azimuth() const = 0;
    virtual float focalLength() const = 0;
    virtual KFloat3 position() const = 0;
    // KCameraCommandController::focusOnPoint projects onto this vector to get a distance, which
    // needs it to have unit length.
    virtual KFloat3 direction() const = 0;
    virtual KFloat3 up() const = 0;
    virtual KFloat3 target() const = 0;
    virtual KCameraNavigationLimits *navigationLimits() = 0;
    virtual bool isModified() const = 0;
    virtual void setModified(bool modified) = 0;
    virtual void clearModified() = 0;
    virtual KCameraLensHelper *lensHelper() = 0;
    virtual vyrRT_api *engine() const = 0;
    virtual void setCameraType(int type, const KPanoramaSettings *settings) = 0;
    // Compared by callers with the KCT_ lens bits, so it is one of those values and not a running
    // index.
    virtual int cameraType() const = 0;
    virtual bool fitToBox(const KFloat3 &min, const KFloat3 &max) = 0;
    // While this is true the command controller drops f-stop and field of view edits, and distance
    // edits that are not forced.
    virtual bool isMoving() const = 0;
    virtual void setFocalLength(float mm) = 0;
    virtual void zoomToFocalLength(float mm) = 0;
    virtual void setFieldOfView(float degrees) = 0;
    virtual void setVerticalShift(float shift) = 0;
    virtual void setHorizontalShift(float shift) = 0;
    virtual void setFocusDistance(float distance) = 0;
    virtual void setFStop(float fstop) = 0;
    virtual void setDofEnabled(bool on) = 0;
    virtual float setPosition(const vyrVector &position, bool keepDirection) = 0;
    virtual void lookAt(const vyrVector &point, bool moveWithPivot) = 0;
    virtual void setDirection(const vyrVector &direction) = 0;
    virtual void setUp(const vyrVector &up) = 0;
    virtual void setTwist(float degrees) = 0;
    virtual void setAzimuth(float degrees) = 0;
    virtual void setInclination(float degrees) = 0;
    virtual void setDistance(float distance, bool force) = 0;

signals:
    // Carries no data; a receiver reads the new state from the model.
    void cameraUpdated();
};
