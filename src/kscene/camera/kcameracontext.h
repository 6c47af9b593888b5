// The camera model of the open document; its mouse and 3D-mouse navigation
// is the KCameraNavigator it owns. It keeps a copy of the engine's camera
// record, a double-precision view frame (eye, direction, right, up) carried
// into the world by a committed and a drag transform, a pivot, the orbit
// angles and distance and the lens, derives each from the others and writes
// every change back through the camera manager.
#pragma once

#include <memory>

#include "kscene/camera/icameramodel.h"
#include "kscene/camera/kcameralenshelper.h"
#include "kscene/camera/kcameranavigationlimits.h"
#include "rtapi/scene/vyrrt_camera.h"

class KCameraManager;
class KCameraNavigator;
class KCameraNode;
class KUndoStack;
class vyrScene_manager;

// The lens of the context's record: fields of view in degrees, shifts as
// fractions of the frame.
struct KCameraLens {
    double fov = 54.4322014;
    double fovH = 54.4322014;
    double shiftH = 0;
    double fovV = 54.4322014;
    double shiftV = 0;

    double diagonalFov() const;
    double focalLength(uint32_t type) const;
    void setFocalLength(double mm, uint32_t type);
    // The two edge angles of one axis.
    static void edgeAngles(double fov, double shift, double &a, double &b);
    static uint32_t fovMode(const vyrRT_camera &record);
};

class KCameraContext : public ICameraModel {
    Q_OBJECT
public:
    explicit KCameraContext(QObject *parent = nullptr);
    ~KCameraContext() override;

    // ---- wiring
    void setEngine(vyrRT_api *api);
    void setCameraManager(KCameraManager *manager);
    void setSceneManager(vyrScene_manager *manager);
    // Takes ownership.
    void setAdapter(KCameraContextAdapter *adapter);
    void setUndoStack(KUndoStack *stack) { m_undoStack = stack; }
    KCameraManager *cameraManager() const { return m_cameraManager; }

    // ---- scene and camera loading
    void initFromScene();
    // Writes the camera initFromScene will show to the engine before its
    // first frame (from the render thread's first batch, or before the
    // renderer starts), as initFromScene writes it, so that the frame is
    // rendered through it and the view's own writes change nothing. False
    // (nothing written) for a locked or animated camera and one through the
    // panorama lens, which the view's start sets up as before.
    static bool showBeforeRendering(vyrRT_api *api);
    void reloadEngineCamera();
    void loadCamera(int cameraId);
    void setFirstPersonMode(bool on);
    bool firstPersonMode() const { return m_firstPersonMode; }
    void applyCamera(int flags);

    // ---- navigation (by the navigator)
    void beginDrag(int x, int y, bool force);
    void drag(int x, int y, KCameraMoveMode mode, bool force);
    void endDrag(bool force);
    void changeLeftButtonMode(KCameraMoveMode mode);
    void setViewportSize(int width, int height);
    void spaceNavigatorInput(const double first[3], const double second[3]);
    void endSpaceNavigatorMove();

    // ---- ICameraModel
    void setLeftButtonMode(KCameraMoveMode mode) override;
    KCameraMoveMode leftButtonMode() const override { return m_leftButtonMode; }
    void restoreActiveCamera() override;
    bool canNavigate(bool force) override;
    void zoomStep(float steps) override;
    vyrRT_camera *cameraData() override { return &m_record; }
    void setCameraData(const vyrRT_camera &record, bool modified) override;
    bool stayAboveGround() const override { return (m_record.flags & KCRF_STAY_ABOVE_GROUND) != 0; }
    void setStayAboveGround(bool on) override;
    float twist() const override { return m_twist; }
    bool isLocked() const override { return (m_record.flags & KCRF_LOCKED) != 0; }
    void setLocked(bool locked) override;
    void setTarget(float x, float y, float z) override;
    float distance() const override { return m_distance; }
    float azimuth() const override { return m_azimuth; }
    float focalLength() const override;
    KFloat3 position() const override;
    KFloat3 direction() const override;
    KFloat3 up() const override;
    KFloat3 target() const override;
    KCameraNavigationLimits *navigationLimits() override { return m_limits.get(); }
    bool isModified() const override;
    void setModified(bool modified) override;
    void clearModified() override { setModified(false); }
    KCameraLensHelper *lensHelper() override { return m_lensHelper.get(); }
    vyrRT_api *engine() const override { return m_api; }
    void setCameraType(int type, const KPanoramaSettings *settings) override;
    int cameraType() const override { return m_cameraType; }
    bool fitToBox(const KFloat3 &min, const KFloat3 &max) override;
    bool isMoving() const override;
    void setFocalLength(float mm) override;
    void zoomToFocalLength(float mm) override;
    void setFieldOfView(float degrees) override;
    void setVerticalShift(float shift) override;
    void setHorizontalShift(float shift) override;
    void setFocusDistance(float distance) override;
    void setFStop(float fstop) override;
    void setDofEnabled(bool on) override;
    float setPosition(const vyrVector &position, bool keepDirection) override;
    void lookAt(const vyrVector &point, bool moveWithPivot) override;
    void setDirection(const vyrVector &direction) override;
    void setUp(const vyrVector &up) override;
    void setTwist(float degrees) override;
    void setAzimuth(float degrees) override;
    void setInclination(float degrees) override;
    void setDistance(float distance, bool force) override;

    // ---- plain getters
    vyrVector pivot() const { return m_pivot; }
    bool dofEnabled() const { return m_dofEnabled; }
    float focusDistance() const { return m_focusDistance; }
    float fStop() const { return m_fStop; }
    float inclination() const { return m_inclination; }
    const KCameraLens &lens() const { return m_lens; }
    const vyrMatrix &committedTransform() const { return m_committed; }
    const vyrMatrix &dragTransform() const { return m_drag; }

public slots:
    void onActiveCameraChanged(KCameraNode *camera);
    void onSceneRebuilt();

signals:
    void cameraLeftButtonMode(KCameraMoveMode mode);
    void firstPersonModeChanged(bool on);

private:
    // The navigator moves the view frame through the transforms below.
    friend class KCameraNavigator;

    // After an edit of the camera: the document is modified and the engine
    // gets the camera.
    void applyEdit()
    {
        setModified(true);
        applyCamera(1);
    }
    vyrMatrix worldTransform() const { return m_committed * m_drag; }
    vyrVector worldEye() const;
    vyrVector worldDirection() const;
    vyrVector worldRight() const;
    vyrVector worldUp() const;
    // Through the inverse of the world transform; false (nothing changed)
    // when that transform is singular.
    bool toLocalPos(const vyrVector &world, vyrVector &local) const;
    bool toLocalDir(const vyrVector &world, vyrVector &local) const;

    void loadFrameFromCamera();
    void updateAnglesAndDistance();
    void rebuildFromAngles();
    void writeLens(bool force);
    void writeDepthOfField(bool force);
    bool sceneBounds(vyrVector &low, vyrVector &high) const;
    void defaultCameraFromBounds(bool resetFlags);
    void requestUpdate();
    // Through the camera manager, which keeps a locked camera as it is;
    // without one, the camera shown before rendering straight to the engine.
    void writeCamera(bool force);

    vyrRT_camera m_record;
    vyrVector m_eye{0, 0, 0};
    vyrVector m_direction{1, 0, 0};
    vyrVector m_right{0, 0, 1};
    vyrVector m_up{0, 1, 0};
    vyrVector m_pivot{0, 0, 0};
    float m_inclination = 0;
    float m_azimuth = 0;
    float m_twist = 0;
    float m_distance = 1;
    float m_focusDistance = 5;
    float m_fStop = 1;
    bool m_dofEnabled = false;
    int m_cameraType = KCT_PERSPECTIVE;
    KCameraLens m_lens;
    std::unique_ptr<KCameraLensHelper> m_lensHelper;
    bool m_loading = false;
    bool m_firstPersonMode = false;
    // Without a camera manager: the camera shown before rendering starts,
    // written to the engine itself.
    bool m_writesEngine = false;
    vyrRT_api *m_api = nullptr;
    KCameraManager *m_cameraManager = nullptr;
    vyrScene_manager *m_sceneManager = nullptr;
    std::unique_ptr<KCameraContextAdapter> m_adapter;

    // The committed transform and that of the drag under way.
    vyrMatrix m_committed;
    vyrMatrix m_drag;
    KCameraMoveMode m_leftButtonMode = KCMM_TUMBLE;
    std::unique_ptr<KCameraNavigationLimits> m_limits;
    KUndoStack *m_undoStack = nullptr;
    std::unique_ptr<KCameraNavigator> m_navigator;
};

// Post-multiplied rotation about a unit axis through the origin, in radians
// (right-handed), for row vectors.
vyrMatrix kRotationAboutAxis(const vyrVector &axis, double angle);
vyrMatrix kTranslation(const vyrVector &t);
