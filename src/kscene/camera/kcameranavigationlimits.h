// An optional constraint on tumbling: the camera turns in whole frame steps
// inside an angle range and the environment map may follow its azimuth.
#pragma once

#include <memory>

#include "rtapi/scene/vyrrt_camera.h"

class KCameraContext;
class KXRSettings;

// The environment whose map rotation follows the camera.
class KNavigationEnvironment {
public:
    virtual ~KNavigationEnvironment() = default;
    virtual float mapRotation() const = 0;
    virtual void setMapRotation(float degrees) = 0;
    // Called just before a rotation change while the camera turns; requestFullUpdate follows once
    // at the end of the drag.
    virtual void markInteractiveChange() = 0;
    virtual void requestFullUpdate() = 0;
};

class KCameraNavigationLimits {
public:
    // The context is not owned; it must be non-null and outlive this object, as it is used without
    // a check.
    explicit KCameraNavigationLimits(KCameraContext *context) : m_context(context) {}

    void beginConstrainedNavigation(const KXRSettings &settings, std::shared_ptr<KNavigationEnvironment> environment,
                                    float azimuthDegrees, float inclinationDegrees);
    void endConstrainedNavigation(bool lock);
    void beginDrag(float inclinationDegrees, float azimuthDegrees);
    void limitDragAngles(float &pitch, float &yaw) const;
    void followAzimuth(float azimuthDegrees);
    void endDrag();

    bool isActive() const { return m_active; }

private:
    KCameraContext *m_context;
    std::shared_ptr<KNavigationEnvironment> m_environment;
    bool m_savedStayAboveGround = false;
    bool m_active = false;
    int m_verticalFrames = 0;
    int m_horizontalFrames = 0;
    // Radians, and begin may be greater than end.
    float m_inclinationBegin = 0, m_inclinationEnd = 0, m_inclinationStart = 0;
    float m_azimuthBegin = 0, m_azimuthEnd = 0, m_azimuthStart = 0;
    // Fraction of the range covered by one frame, not an angle.
    float m_verticalStep = 1, m_horizontalStep = 1;
    // Angles at the start of the drag, in radians; drag offsets are limited relative to them.
    float m_dragAzimuth = 0, m_dragInclination = 0;
    bool m_followEnvironment = false;
    vyrRT_camera m_savedCamera;
    // Kept in degrees, unlike the ranges, and set only when the environment follows.
    float m_azimuthAtBegin = 0;
    float m_rotationAtBegin = 0;
};
