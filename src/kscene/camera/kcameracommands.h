// The undoable camera edits: a state snapshot, the value commands that
// change one quantity of the camera model, and the commands with their own
// undo logic (move, create, switch, reset, lock, save, depth of field).
#pragma once

#include <QtCore/QString>

#include <set>
#include <utility>

#include "kscene/camera/icameramodel.h"
#include "kscene/camera/kpanoramasettings.h"
#include "rtapi/scene/vyrrt_camera.h"
#include "vyrcore/kundocommand.h"

class KCameraManager;
class KCameraNode;
class KNode;
class vyrScene_manager;

// The id picks the undo text, selects the setter in the float and vector commands, and must match
// for two value commands to merge. A new value id therefore needs a text row and a case in
// apply().
enum KCameraCommandId : KCommandId {
    KCC_DOF_ENABLE = 50,
    KCC_FOCUS_DISTANCE = 51,
    KCC_FSTOP = 52,
    KCC_CREATE = 53,
    KCC_SET = 54,
    KCC_MOVE = 55,
    KCC_AZIMUTH = 56,
    KCC_INCLINATION = 57,
    KCC_TWIST = 58,
    KCC_DISTANCE = 59,
    KCC_DIRECTION = 60,
    KCC_POSITION = 61,
    KCC_UP = 62,
    // Calls the model's setTarget(), which moves the eye along with the pivot; KCC_TARGET below
    // calls lookAt() instead.
    KCC_PIVOT = 63,
    KCC_TARGET = 64,
    KCC_FOCAL_LENGTH = 65,
    // Unlike KCC_FOCAL_LENGTH this also changes the distance, to keep the size of what lies at the
    // pivot.
    KCC_ZOOM_FOCAL_LENGTH = 66,
    KCC_FOV = 67,
    KCC_HORIZONTAL_SHIFT = 68,
    KCC_VERTICAL_SHIFT = 69,
    KCC_CENTER_AND_FIT = 70,
    KCC_STANDARD_VIEW = 71,
    KCC_STAY_ABOVE_GROUND = 72,
    KCC_LOCK = 73,
    KCC_LENS_TYPE = 74,
    KCC_SAVE = 75,
    KCC_RESET = 76,
};

// The undo text of a camera command id ("Move Camera" for an id the value
// commands do not list).
QString cameraCommandText(KCommandId id);

// The starting value for records that have not yet been read from a model or an engine.
vyrRT_camera freshCameraRecord();

// One camera as it was: the model itself (cameraId -1) or a stored engine
// camera.
struct KCameraState {
    // Borrowed; it must outlive the state when set.
    ICameraModel *model = nullptr;
    vyrRT_camera record = freshCameraRecord();
    bool modified = true;
    // Meaningful while the record's flags name a panorama or stereo type.
    KPanoramaSettings lensSettings;
    int cameraId = -1;

    void capture();
    void apply() const;
};

// Base of the edits that can be reversed by putting a whole snapshot back. A subclass supplies
// apply() and, where the id alone does not decide, canMergeWith().
class KCameraCommand : public KUndoCommand {
public:
    KCameraCommand(KCommandId id, ICameraModel *model, bool mergeable);

    bool undo() override;
    bool redo() override;
    bool hasRedo() const override { return true; }
    bool mergeWith(const KUndoCommand *other) override;
    // Called once, from the first redo, and its result is passed on. It should change the model
    // and leave the snapshots to the caller.
    virtual bool apply() = 0;
    // Asked of the newer command, with the older one as the argument, after the ids have been
    // found equal.
    virtual bool canMergeWith(const KCameraCommand *) const { return true; }

    bool isMergeable() const { return m_mergeable; }

protected:
    ICameraModel *m_model;
    KCameraState m_before;
    // Replaced by the newer command's snapshot on a merge, while m_before stays.
    KCameraState m_after;
    bool m_firstRedo = true;
    // Not constant: a merge copies the newer command's value.
    bool m_mergeable;
};

// Edits of one number, such as an angle, a distance or a lens value, told apart by the command id.
class KCameraFloatCommand : public KCameraCommand {
public:
    KCameraFloatCommand(KCommandId id, ICameraModel *model, float value, bool mergeable);
    bool apply() override;

private:
    float m_value;
};

// Edits of a point or direction. These are created mergeable, so repeated edits with one id
// collapse into one entry unless their flags forbid it.
class KCameraVectorCommand : public KCameraCommand {
public:
    KCameraVectorCommand(KCommandId id, ICameraModel *model, const vyrVector &value, bool flag = false);
    bool apply() override;
    bool canMergeWith(const KCameraCommand *other) const override;
    bool flag() const { return m_flag; }

private:
    vyrVector m_value;
    bool m_flag;
};

// Holds the box and not the resulting camera; the fit is worked out on the first redo with the
// lens of that moment.
class KCameraBBoxCommand : public KCameraCommand {
public:
    KCameraBBoxCommand(ICameraModel *model, const KFloat3 &min, const KFloat3 &max);
    bool apply() override;

private:
    KFloat3 m_min, m_max;
};

class KCameraBoolCommand : public KCameraCommand {
public:
    KCameraBoolCommand(ICameraModel *model, bool value);
    bool apply() override;

private:
    bool m_value;
};

class KCameraViewCommand : public KCameraCommand {
public:
    KCameraViewCommand(ICameraModel *model, int view, vyrRT_api *engine);
    bool apply() override;
    // Overrides the mergeable flag given to the base, so each chosen view can be undone by itself.
    bool canMergeWith(const KCameraCommand *) const override { return false; }

private:
    int m_view;
    // Borrowed, and used on the first redo to get the scene bounds. Null is allowed.
    vyrRT_api *m_engine;
};

class KCameraLensCommand : public KCameraCommand {
public:
    KCameraLensCommand(ICameraModel *model, int type);
    bool apply() override;

private:
    int m_type;
};

// A whole camera move: pushed when the move starts and when it ends; the
// second merges into the first, which then never merges again.
class KCameraMoveCommand : public KUndoCommand {
public:
    KCameraMoveCommand(vyrScene_manager *sceneManager, ICameraModel *model, const vyrRT_camera &record);
    bool undo() override;
    bool redo() override;
    bool hasRedo() const override { return true; }
    bool mergeWith(const KUndoCommand *other) override;

private:
    // Kept with the command; its undo and redo need none of it.
    [[maybe_unused]] vyrScene_manager *m_sceneManager;
    ICameraModel *m_model;
    // The record at the start of the move; merging does not change it.
    vyrRT_camera m_before;
    vyrRT_camera m_after;
    bool m_mergeOnce = true;
};

class KCameraCreateCommand : public KUndoCommand {
public:
    KCameraCreateCommand(vyrScene_manager *sceneManager, const QString &name, bool unique, bool activate);
    bool undo() override;
    bool redo() override;
    bool hasRedo() const override { return true; }
    // Stays -1 until a redo has created the node, so read it after the command has run.
    int cameraId() const { return m_cameraId; }

private:
    // Borrowed. With no scene manager both redo and undo return false.
    vyrScene_manager *m_sceneManager;
    int m_cameraId = -1;
    QString m_name;
    bool m_activate;
};

// Switches the active camera and carries unsaved edits across in both directions.
class KCameraSetCommand : public KUndoCommand {
public:
    KCameraSetCommand(ICameraModel *model, vyrScene_manager *sceneManager, KCameraNode *node);
    bool undo() override;
    bool redo() override;
    bool hasRedo() const override { return true; }

private:
    bool switchTo(int id);

    ICameraModel *m_model;
    vyrScene_manager *m_sceneManager;
    int m_targetId = -1;
    int m_previousId = -1;
    // State of the camera last left. Each successful switch exchanges it with the model's state,
    // so one record serves undo and redo.
    vyrRT_camera m_saved = freshCameraRecord();
    bool m_savedModified = false;
    bool m_firstRun = true;
};

class KCameraResetCommand : public KUndoCommand {
public:
    explicit KCameraResetCommand(ICameraModel *model);
    bool undo() override;
    bool redo() override;
    bool hasRedo() const override { return true; }

private:
    ICameraModel *m_model;
    // Taken in the constructor and not changed afterwards, so repeated undo returns to the same
    // camera.
    KCameraState m_state;
};

class KCameraLockCommand : public KUndoCommand {
public:
    KCameraLockCommand(ICameraModel *model, KCameraManager *cameraManager, KCameraNode *node);
    bool undo() override;
    bool redo() override;
    bool hasRedo() const override { return true; }
    // Two toggles in a row cancel out, so each stays an entry of its own.
    bool mergeWith(const KUndoCommand *) override { return false; }

private:
    ICameraModel *m_model;
    // Read at construction only.
    [[maybe_unused]] KCameraManager *m_cameraManager;
    // Null when the change concerns the active camera, which is then reached through the model.
    KCameraNode *m_node;
    bool m_savedModified;
    bool m_newValue;
};

class KCameraSaveCommand : public KUndoCommand {
public:
    KCameraSaveCommand(ICameraModel *model, vyrScene_manager *sceneManager, KCameraManager *cameraManager);
    bool undo() override;
    bool redo() override;
    bool hasRedo() const override { return true; }

private:
    // Writes a state to its stored camera and ignores a state whose id is -1.
    void applyToStored(const KCameraState &state) const;

    ICameraModel *m_model;
    vyrScene_manager *m_sceneManager;
    KCameraManager *m_cameraManager;
    KCameraState m_before;
    KCameraState m_after;
    bool m_firstRedo = true;
    // Node id and whether the node was hidden before the save. Filled on the first redo and hidden
    // again on each later one.
    std::set<std::pair<int, bool>> m_hiddenAnimations;
};

class KDofEnableCommand : public KUndoCommand {
public:
    KDofEnableCommand(bool enable, ICameraModel *model);
    bool undo() override;
    bool redo() override;
    bool hasRedo() const override { return true; }

private:
    // The value redo sets; undo sets its opposite.
    bool m_enable;
    ICameraModel *m_model;
};
