// The camera edits the rest of the system makes. With "undoCameraMovements"
// on, each edit is a command on the document's undo stack; with it off the
// edit runs at once and leaves no entry.
#pragma once

#include <QtCore/QString>

#include "kscene/camera/icameramodel.h"

class KCameraManager;
class KCameraNode;
class KMouseAction;
class KNode;
class KUndoCommand;
class KUndoStack;
class vyrScene_manager;

namespace studios {
class IStudioQueries;
}

class KCameraCommandController {
public:
    KCameraCommandController(ICameraModel *model, KUndoStack *undoStack);

    ICameraModel *model() const { return m_model; }
    KUndoStack *undoStack() const { return m_undoStack; }

    // Takes ownership. With undo off the result is the command's own redo.
    bool push(KUndoCommand *command);

    bool centerAndFit(const KFloat3 &min, const KFloat3 &max);
    int createCamera(const QString &name, vyrScene_manager *sceneManager, bool activate);
    bool deleteCamera(KCameraNode *node, studios::IStudioQueries *studioManager);
    bool resetCamera();
    void saveCamera(vyrScene_manager *sceneManager);
    void setActiveCamera(KCameraNode *node, vyrScene_manager *sceneManager);
    void setAzimuth(float value, bool mergeable);
    void setInclination(float value, bool mergeable);
    void setTwist(float value, bool mergeable);
    void setDistance(float value, bool force, bool mergeable);
    void setDirection(const vyrVector &value);
    void setPosition(const vyrVector &value, bool keepDirection);
    void setUp(const vyrVector &value);
    void setPivot(const vyrVector &value);
    void lookAt(const vyrVector &value, bool moveWithPivot);
    void setFocusDistance(float value, bool mergeable);
    void focusOnPoint(const vyrVector &point);
    void setFStop(float value, bool mergeable);
    void setFocalLength(float value, bool mergeable);
    void zoomToFocalLength(float value, bool mergeable);
    void setFieldOfView(float value, bool mergeable);
    void setHorizontalShift(float value, bool mergeable);
    void setVerticalShift(float value, bool mergeable);
    void setStandardView(int view, vyrRT_api *engine);
    void setStayAboveGround(bool on);
    void setCameraType(int type);
    void setDofEnabled(bool on);
    void toggleLock(KCameraManager *cameraManager, KCameraNode *node);
    void toggleActiveLock();
    bool centerOnNode(KNode *node);
    void beginMacro(const QString &text);
    void endMacro();

    // The wheel: delta in the wheel's angle units (120 a notch).
    bool applyWheelAction(int delta, const KMouseAction *action);
    void distanceStep(float delta);

private:
    KCameraManager *cameraManager() const;

    ICameraModel *m_model;
    KUndoStack *m_undoStack;
};
