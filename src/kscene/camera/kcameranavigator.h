// The mouse and 3D-mouse navigation of a camera context. A drag from an
// anchor builds the context's drag transform (tumble about the pivot, pan,
// dolly) or zooms the lens; the release commits it. While a move lasts a
// slow view runs in the engine's performance mode, and with the user's
// "undoCameraMovements" setting every move is one undo step.
#pragma once

#include "kscene/camera/icameramodel.h"

class KCameraContext;

class KCameraNavigator {
public:
    explicit KCameraNavigator(KCameraContext &camera) : m_camera(camera) {}
    KCameraNavigator(const KCameraNavigator &) = delete;
    KCameraNavigator &operator=(const KCameraNavigator &) = delete;

    // Pixels of the view, for the pan distances and turn angles of a drag.
    void setViewportSize(int width, int height);
    void beginDrag(int x, int y, bool force);
    void drag(int x, int y, KCameraMoveMode mode, bool force);
    void endDrag(bool force);
    // Wheel steps change the focal length by a tenth each; not during a drag.
    void zoomStep(float steps);
    // One reading of the 3D mouse: translation and rotation axes.
    void spaceNavigatorInput(const double first[3], const double second[3]);
    void endSpaceNavigatorMove();
    bool isMoving() const { return m_moving; }

    // The user's choice that camera moves are undo steps.
    static bool movesAreUndoable();

private:
    void startMove();
    void pushMoveCommand();

    KCameraContext &m_camera;
    bool m_anchorArmed = false;
    int m_anchorX = 0;
    int m_anchorY = 0;
    float m_inverseWidth = 1.f / 1024.f;
    float m_inverseHeight = 1.f / 768.f;
    float m_pixelAngleX = 3.1415927f / 1024.f;
    float m_pixelAngleY = 3.1415927f / 768.f;
    float m_zoomBase = 35.f;
    bool m_moving = false;
    bool m_fastMoveActive = false;
    bool m_spaceMoveActive = false;
};
