/*
 * Runs, reverses and merges the camera edits kept on the undo stack. A value command snapshots the
 * model around its first redo, with apply() in between; from then on undo and redo put the
 * snapshots back without running the edit again. KCameraState does that copying and writes either
 * the live model or a camera stored in the engine. The other commands keep just what their own
 * reversal needs: a record, a node id, a lock value or a flag. Ids are preferred to node pointers
 * where a node may be deleted and brought back between runs.
 */
#include "kscene/camera/kcameracommands.h"

#include <QtCore/QCoreApplication>

#include <cmath>

#include "kscene/camera/kcameralenshelper.h"
#include "kscene/scene/nodes/kanimationnode.h"
#include "kscene/scene/document/kcameramanager.h"
#include "kscene/scene/nodes/kcameranode.h"
#include "kscene/scene/document/vyrscenemanager.h"
#include "rtapi/api/vyrrt_api.h"
#include "vyrrender/scene/vyrscene.h"
#include "vyrrender/scene/vyrscenedoc.h"

namespace {

// One row of the undo text table. A null context marks a text that is shown as it stands, without
// a translation lookup.
struct TextEntry {
    KCommandId id;
    const char *text;
    const char *context;
};

// The context strings are lookup keys for Qt's translations together with the text, so changing
// either one loses the translated entry.
constexpr TextEntry kTexts[] = {
    {KCC_DOF_ENABLE, "Enable DOF", "KDofEnableCommand"},
    {KCC_FOCUS_DISTANCE, "Change Focal Distance", "KCameraCommand"},
    {KCC_FSTOP, "Change F-Stop", "KCameraCommand"},
    {KCC_CREATE, "Create Camera", "KCameraCreateCommand"},
    {KCC_SET, "Switch Camera", "KCameraSetCommand"},
    {KCC_MOVE, "Move Camera", "KCameraMoveCommand"},
    {KCC_AZIMUTH, "Change Camera Azimuth", "KCameraCommand"},
    {KCC_INCLINATION, "Change Camera Inclination", "KCameraCommand"},
    {KCC_TWIST, "Change Camera Twist", "KCameraCommand"},
    {KCC_DISTANCE, "Change Camera Distance", "KCameraCommand"},
    {KCC_DIRECTION, "Change Camera Direction", "KCameraCommand"},
    {KCC_POSITION, "Change Camera Position", "KCameraCommand"},
    {KCC_UP, "Change Camera Up", "KCameraCommand"},
    {KCC_PIVOT, "Change Camera Pivot", "KCameraCommand"},
    {KCC_TARGET, "Change Camera Target", "KCameraCommand"},
    {KCC_FOCAL_LENGTH, "Change Focal Length", "KCameraCommand"},
    {KCC_ZOOM_FOCAL_LENGTH, "Change Perspective", "KCameraCommand"},
    {KCC_FOV, "Change Fov", "KCameraCommand"},
    {KCC_HORIZONTAL_SHIFT, "Change Camera Shift", "KCameraCommand"},
    {KCC_VERTICAL_SHIFT, "Change Camera Shift", "KCameraCommand"},
    {KCC_CENTER_AND_FIT, "Center and Fit", "KCameraCommand"},
    {KCC_STANDARD_VIEW, "Set Camera Standard View", "KCameraCommand"},
    {KCC_STAY_ABOVE_GROUND, "Stay Above Ground", "KCameraCommand"},
    {KCC_LOCK, "Camera Lock", "KCameraLockCommand"},
    {KCC_LENS_TYPE, "Change Lens Type", "KCameraCommand"},
    {KCC_SAVE, "Save Camera", nullptr},
    {KCC_RESET, "Camera Reset", "KCameraResetCommand"},
};

// Cameras of these two types keep their lens in KPanoramaSettings, outside the record, so whoever
// copies such a record must carry the settings along with it.
bool isPanoramaRecord(const vyrRT_camera &record) { return (record.flags & (KCT_PANORAMA | KCT_STEREO_PERSPECTIVE)) != 0; }

KCameraManager *managerOf(vyrScene_manager *sceneManager)
{
    return sceneManager ? sceneManager->cameraManager() : nullptr;
}

} // namespace

QString cameraCommandText(KCommandId id)
{
    // The first row with a matching id wins. "Save Camera" is the row with no context and takes
    // the Latin-1 path.
    for (const TextEntry &e : kTexts)
        if (e.id == id)
            return e.context ? QCoreApplication::translate(e.context, e.text) : QString::fromLatin1(e.text);
    return QCoreApplication::translate("KCameraCommand", "Move Camera");
}

// A record that names no stored camera: the id is the one the context gives a free camera, and the
// mask equals kFreshMask there.
vyrRT_camera freshCameraRecord()
{
    vyrRT_camera r;
    r.update_mask = 239;
    r.id = 0xFFFFFFFFu;
    return r;
}

// ---- state

void KCameraState::capture()
{
    // A state with no model is inert: capture() and apply() both return at once.
    if (!model)
        return;
    // Taken from the model even when the record comes from a stored camera, since apply() puts the
    // flag back in both cases.
    modified = model->isModified();
    if (cameraId == -1) {
        record = *model->cameraData();
        // For other types lensSettings keeps its old content, which apply() does not use while the
        // record is no panorama.
        if (isPanoramaRecord(record) && model->lensHelper())
            lensSettings = model->lensHelper()->settingsFor(-1);
        return;
    }
    vyrRT_api *api = model->engine();
    if (api) {
        // Reading into a copy leaves the last good record in place when the engine has no such
        // camera.
        vyrRT_camera read = record;
        if (api->camera_get(uint32_t(cameraId), &read))
            record = read;
    }
    // This tests the record just read, so the lens settings match the camera they are stored with.
    if (isPanoramaRecord(record) && model->lensHelper())
        lensSettings = model->lensHelper()->settingsFor(cameraId);
}

// Puts the captured camera back. For the live model this replaces the whole record; for a stored
// camera it writes the engine and then sets the model's modified flag.
void KCameraState::apply() const
{
    if (!model)
        return;
    if (cameraId == -1) {
        // The type goes first because setCameraData reloads the type without settings, and the
        // context would then pick a preset if its lens helper had none. The record goes last so
        // that the saved modified flag stands, as a change of type can set it.
        if (isPanoramaRecord(record))
            model->setCameraType(int(record.flags & KCT_TYPE_MASK), &lensSettings);
        model->setCameraData(record, modified);
        return;
    }
    // The mask is adjusted per write, so a copy is changed and the snapshot stays as captured.
    vyrRT_camera stored = record;
    if (KCameraLensHelper *helper = model->lensHelper()) {
        if (isPanoramaRecord(stored)) {
            helper->applyToCamera(lensSettings, cameraId);
            // The helper has just written the panorama lens. With the lens bit still set,
            // camera_set would write the record's lens over it.
            stored.update_mask &= ~uint8_t(VYR_RT_CAMERA_LENS);
        } else {
            helper->resetLens(cameraId);
            // With the panorama lens gone, the bit makes the engine take the record's own depth of
            // field values.
            stored.update_mask |= VYR_RT_CAMERA_LENS;
        }
    }
    if (vyrRT_api *api = model->engine())
        api->camera_set(uint32_t(cameraId), &stored);
    model->setModified(modified);
    emit model->cameraUpdated();
}

// ---- value commands

KCameraCommand::KCameraCommand(KCommandId id, ICameraModel *model, bool mergeable)
    : KUndoCommand(id, cameraCommandText(id)), m_model(model), m_mergeable(mergeable)
{
    // The camera ids stay at -1, so both snapshots are of the live model and not of a stored
    // camera.
    m_before.model = m_after.model = model;
}

// The first run does the edit and returns its result. Later runs restore m_after instead of
// calling apply(), because after a merge m_after belongs to a newer command while this object
// still holds its own, older value.
bool KCameraCommand::redo()
{
    if (m_firstRedo) {
        m_firstRedo = false;
        // Captured here and not in the constructor, so it shows the model as it is right before
        // the edit.
        m_before.capture();
        const bool result = apply();
        m_after.capture();
        return result;
    }
    m_after.apply();
    return true;
}

// Merging leaves m_before alone, so undoing a merged run goes back to the camera before its first
// edit.
bool KCameraCommand::undo()
{
    m_before.apply();
    return true;
}

// Absorbs a newer command that has already run, as its m_after is taken over. With azimuth 10 to
// 20 followed by 20 to 30, the merged command undoes to 10 and redoes to 30.
bool KCameraCommand::mergeWith(const KUndoCommand *other)
{
    if (!m_mergeable || !other || other->id() != id())
        return false;
    const auto *next = dynamic_cast<const KCameraCommand *>(other);
    // The newer command is asked, with this one as the argument, so its override decides.
    if (!next || !next->canMergeWith(this))
        return false;
    m_after = next->m_after;
    // Taking over the newer flag lets a non-mergeable edit close a run: it is merged in, and the
    // edit after it starts a new entry.
    m_mergeable = next->m_mergeable;
    return true;
}

KCameraFloatCommand::KCameraFloatCommand(KCommandId id, ICameraModel *model, float value, bool mergeable)
    : KCameraCommand(id, model, mergeable), m_value(value)
{
}

// The command id selects the setter. An id outside this list returns false and leaves the model
// unchanged.
bool KCameraFloatCommand::apply()
{
    switch (id()) {
    case KCC_FOCUS_DISTANCE: m_model->setFocusDistance(m_value); return true;
    case KCC_FSTOP: m_model->setFStop(m_value); return true;
    case KCC_AZIMUTH: m_model->setAzimuth(m_value); return true;
    case KCC_INCLINATION: m_model->setInclination(m_value); return true;
    case KCC_TWIST: m_model->setTwist(m_value); return true;
    // The force argument makes the context accept the distance even while a drag is in progress.
    case KCC_DISTANCE: m_model->setDistance(m_value, true); return true;
    case KCC_FOCAL_LENGTH: m_model->setFocalLength(m_value); return true;
    case KCC_ZOOM_FOCAL_LENGTH: m_model->zoomToFocalLength(m_value); return true;
    case KCC_FOV: m_model->setFieldOfView(m_value); return true;
    case KCC_HORIZONTAL_SHIFT: m_model->setHorizontalShift(m_value); return true;
    case KCC_VERTICAL_SHIFT: m_model->setVerticalShift(m_value); return true;
    default: return false;
    }
}

KCameraVectorCommand::KCameraVectorCommand(KCommandId id, ICameraModel *model, const vyrVector &value, bool flag)
    : KCameraCommand(id, model, true), m_value(value), m_flag(flag)
{
}

// m_flag reaches the model for two ids: as keepDirection for a position and as moveWithPivot for a
// target.
bool KCameraVectorCommand::apply()
{
    switch (id()) {
    case KCC_DIRECTION: m_model->setDirection(m_value); return true;
    case KCC_POSITION: m_model->setPosition(m_value, m_flag); return true;
    case KCC_UP: m_model->setUp(m_value); return true;
    case KCC_PIVOT: m_model->setTarget(float(m_value.x), float(m_value.y), float(m_value.z)); return true;
    case KCC_TARGET: m_model->lookAt(m_value, m_flag); return true;
    default: return false;
    }
}

bool KCameraVectorCommand::canMergeWith(const KCameraCommand *other) const
{
    const auto *vector = dynamic_cast<const KCameraVectorCommand *>(other);
    if (!vector)
        return false;
    // For these two ids the flag changes what the edit does to the aim or the eye, so edits with
    // different flags stay separate entries. For the other ids it has no effect.
    if (id() == KCC_POSITION || id() == KCC_TARGET)
        return vector->m_flag == m_flag;
    return true;
}

KCameraBBoxCommand::KCameraBBoxCommand(ICameraModel *model, const KFloat3 &min, const KFloat3 &max)
    : KCameraCommand(KCC_CENTER_AND_FIT, model, true), m_min(min), m_max(max)
{
}

// The model's answer becomes the result of the first redo; a later redo restores the snapshot and
// returns true.
bool KCameraBBoxCommand::apply() { return m_model->fitToBox(m_min, m_max); }

KCameraBoolCommand::KCameraBoolCommand(ICameraModel *model, bool value)
    : KCameraCommand(KCC_STAY_ABOVE_GROUND, model, true), m_value(value)
{
}

bool KCameraBoolCommand::apply()
{
    m_model->setStayAboveGround(m_value);
    return true;
}

KCameraViewCommand::KCameraViewCommand(ICameraModel *model, int view, vyrRT_api *engine)
    : KCameraCommand(KCC_STANDARD_VIEW, model, true), m_view(view), m_engine(engine)
{
}

// Places the camera on one side of the scene, looking at the centre of its bounds. It runs once,
// so a redo returns to the same place even if the scene has since grown.
bool KCameraViewCommand::apply()
{
    struct View {
        float position[3];
        float direction[3];
        float up[3];
    };
    // Rows are for views 1 to 7. The position is a unit offset from the centre and the direction
    // is its negative, which is what aims the camera at the centre; keep the two in step when
    // changing a row.
    static const View kViews[] = {
        {{0, 0, 1}, {0, 0, -1}, {0, 1, 0}},
        {{0, 0, -1}, {0, 0, 1}, {0, 1, 0}},
        {{-1, 0, 0}, {1, 0, 0}, {0, 1, 0}},
        {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}},
        {{0, 1, 0}, {0, -1, 0}, {0, 0, -1}},
        {{0, -1, 0}, {0, 1, 0}, {0, 0, 1}},
        {{-0.57735f, 0.577344f, 0.577353f}, {0.57735f, -0.577344f, -0.577353f}, {0.408f, 0.8165f, -0.408f}},
    };
    // An unknown view leaves the camera alone but still counts as done.
    if (m_view < 1 || m_view > 7)
        return true;
    vyrVector low, high;
    vyrScene *scene = m_engine ? m_engine->scene_get() : nullptr;
    // Without bounds both corners are equal, so the diagonal and l are 0 and the camera lands on
    // the centre itself.
    if (!scene || !vyr_scene_bounds_get(scene, low, high))
        low = high = vyrVector();
    const vyrVector c = (low + high) * 0.5;
    // The distance is one and a half box diagonals. For a box from (0,0,0) to (2,2,1) the diagonal
    // is 3 and l is 4.5, so view 1 stands at (1,1,5) and looks along -z.
    const float l = float(1.5 * (high - low).length());
    const View &v = kViews[m_view - 1];
    // Starting from the current record keeps its lens, type flags and pivot; position, direction
    // and up are replaced.
    vyrRT_camera record = *m_model->cameraData();
    const double centre[3] = {c.x, c.y, c.z};
    for (int i = 0; i < 3; ++i) {
        record.position[i] = float(centre[i]) + v.position[i] * l;
        record.direction[i] = v.direction[i];
        record.up[i] = v.up[i];
    }
    m_model->setCameraData(record, true);
    return true;
}

KCameraLensCommand::KCameraLensCommand(ICameraModel *model, int type)
    : KCameraCommand(KCC_LENS_TYPE, model, true), m_type(type)
{
}

bool KCameraLensCommand::apply()
{
    // With no settings given, the context falls back on a lens preset when a panorama type needs
    // one.
    m_model->setCameraType(m_type, nullptr);
    return true;
}

// ---- move

KCameraMoveCommand::KCameraMoveCommand(vyrScene_manager *sceneManager, ICameraModel *model, const vyrRT_camera &record)
    : KUndoCommand(KCC_MOVE, cameraCommandText(KCC_MOVE)), m_sceneManager(sceneManager), m_model(model),
      m_before(record), m_after(record)
{
}

// Both records start equal, so a command that has merged nothing redoes to the place where the
// move began. The end position arrives through mergeWith().
bool KCameraMoveCommand::redo()
{
    m_model->setCameraData(m_after, true);
    return true;
}

bool KCameraMoveCommand::undo()
{
    m_model->setCameraData(m_before, true);
    return true;
}

bool KCameraMoveCommand::mergeWith(const KUndoCommand *other)
{
    const auto *next = dynamic_cast<const KCameraMoveCommand *>(other);
    if (!m_mergeOnce || !next || next->id() != KCC_MOVE)
        return false;
    // The start command holds record A and the end command record B. After the merge undo gives A
    // and redo gives B.
    m_after = next->m_after;
    // Clearing this keeps the next move, which pushes its own start command, from being drawn into
    // this entry.
    m_mergeOnce = false;
    return true;
}

// ---- create

KCameraCreateCommand::KCameraCreateCommand(vyrScene_manager *sceneManager, const QString &name, bool unique,
                                           bool activate)
    : KUndoCommand(KCC_CREATE, cameraCommandText(KCC_CREATE)), m_sceneManager(sceneManager), m_name(name),
      m_activate(activate)
{
    // The unique name is settled once here, before the camera exists, so that the command keeps
    // one name.
    if (unique)
        if (KCameraManager *cameras = managerOf(sceneManager))
            m_name = cameras->uniqueCameraName(name);
}

// The first run creates the node. Later runs find that same node by its id and lift its deleted
// mark, so commands further up the stack that refer to the id still find it.
bool KCameraCreateCommand::redo()
{
    KCameraManager *cameras = managerOf(m_sceneManager);
    if (!cameras)
        return false;
    KCameraNode *node = nullptr;
    if (m_cameraId == -1) {
        node = cameras->createCamera(m_name, false, m_sceneManager, m_activate);
        if (!node)
            return false;
        m_cameraId = node->objectId().value;
    } else {
        node = m_sceneManager->cameraNode(vyr::ObjectId(m_cameraId));
        if (!node)
            return false;
    }
    node->setDeleted(false, true);
    if (m_activate)
        cameras->setActiveCamera(node);
    emit m_sceneManager->deleteStateUpdated();
    return true;
}

// Marks the node deleted instead of destroying it, which is what lets redo find it again by id.
bool KCameraCreateCommand::undo()
{
    KCameraManager *cameras = managerOf(m_sceneManager);
    KCameraNode *node = m_sceneManager && m_cameraId != -1 ? m_sceneManager->cameraNode(vyr::ObjectId(m_cameraId))
                                                           : nullptr;
    if (!cameras || !node)
        return false;
    // The active role moves to another camera before the node is marked deleted. If there is no
    // other camera, the node stays active.
    if (cameras->activeCamera() == node) {
        const auto remaining = cameras->cameras(false, true);
        for (KCameraNode *first : remaining)
            if (first != node) {
                cameras->setActiveCamera(first);
                break;
            }
    }
    node->setDeleted(true, true);
    emit m_sceneManager->deleteStateUpdated();
    return true;
}

// ---- switch

KCameraSetCommand::KCameraSetCommand(ICameraModel *model, vyrScene_manager *sceneManager, KCameraNode *node)
    : KUndoCommand(KCC_SET, cameraCommandText(KCC_SET)), m_model(model), m_sceneManager(sceneManager)
{
    // Ids are stored because a node looked up at each run can be checked for null. An id of -1
    // makes switchTo() fail, for instance on undo when no camera was active before.
    m_targetId = node ? node->objectId().value : -1;
    KCameraManager *cameras = managerOf(sceneManager);
    KCameraNode *active = cameras ? cameras->activeCamera() : nullptr;
    m_previousId = active ? active->objectId().value : -1;
}

// Swaps the model's state with the saved one while changing the active camera, so unsaved edits
// survive. Leaving A with edits for B saves A's record; undo saves B's record, activates A and
// puts A's edits back.
bool KCameraSetCommand::switchTo(int id)
{
    KCameraManager *cameras = managerOf(m_sceneManager);
    KCameraNode *node = cameras && id != -1 ? m_sceneManager->cameraNode(vyr::ObjectId(id)) : nullptr;
    if (!node)
        return false;
    const bool modified = m_model->isModified();
    // Copied before the switch, since activating another camera makes the context load that camera
    // over this record.
    const vyrRT_camera left = *m_model->cameraData();
    cameras->setActiveCamera(node);
    // On the first run m_saved is still a fresh record, so the camera is left as it was loaded.
    if (!m_firstRun)
        m_model->setCameraData(m_saved, m_savedModified);
    m_saved = left;
    m_savedModified = modified;
    m_firstRun = false;
    return true;
}

bool KCameraSetCommand::redo() { return switchTo(m_targetId); }
bool KCameraSetCommand::undo() { return switchTo(m_previousId); }

// ---- reset

KCameraResetCommand::KCameraResetCommand(ICameraModel *model)
    : KUndoCommand(KCC_RESET, cameraCommandText(KCC_RESET)), m_model(model)
{
    // The snapshot is taken at construction, so the command must be built while the camera still
    // has the edits that undo should bring back.
    m_state.model = model;
    m_state.capture();
}

bool KCameraResetCommand::redo()
{
    // Reloads the active camera from the engine, which drops unsaved edits. For a free camera the
    // context does nothing.
    m_model->restoreActiveCamera();
    return true;
}

bool KCameraResetCommand::undo()
{
    m_state.apply();
    return true;
}

// ---- lock

KCameraLockCommand::KCameraLockCommand(ICameraModel *model, KCameraManager *cameraManager, KCameraNode *node)
    : KUndoCommand(KCC_LOCK, cameraCommandText(KCC_LOCK)), m_model(model), m_cameraManager(cameraManager),
      m_node(node)
{
    // A null m_node sends the change through the model, which also keeps the lock flag in its own
    // record. A node that is not active is locked directly.
    if (!node || !cameraManager || node == cameraManager->activeCamera())
        m_node = nullptr;
    m_savedModified = model->isModified();
    // The target value is fixed here, so redo and undo set definite values and do not toggle
    // whatever they find.
    m_newValue = m_node ? !m_node->isLocked() : !model->isLocked();
}

bool KCameraLockCommand::redo()
{
    if (m_node)
        m_node->setLocked(m_newValue, true);
    else
        m_model->setLocked(m_newValue);
    return true;
}

bool KCameraLockCommand::undo()
{
    if (m_node) {
        m_node->setLocked(!m_newValue, true);
    } else {
        m_model->setLocked(!m_newValue);
        // Set after the lock change, so the flag from before the command is the one that stands.
        m_model->setModified(m_savedModified);
    }
    return true;
}

// ---- save

KCameraSaveCommand::KCameraSaveCommand(ICameraModel *model, vyrScene_manager *sceneManager,
                                       KCameraManager *cameraManager)
    : KUndoCommand(KCC_SAVE, cameraCommandText(KCC_SAVE)), m_model(model), m_sceneManager(sceneManager),
      m_cameraManager(cameraManager)
{
    // The save is tied to the camera that is active now. Both states name its stored copy, and -1
    // means that there is nothing to save to.
    KCameraNode *active = cameraManager ? cameraManager->activeCamera() : nullptr;
    const int id = active ? active->objectId().value : -1;
    m_before.model = m_after.model = model;
    m_before.cameraId = m_after.cameraId = id;
}

void KCameraSaveCommand::applyToStored(const KCameraState &state) const
{
    // KCameraState takes -1 as the live model, so without this check a save with no target would
    // overwrite the view.
    if (state.cameraId == -1)
        return;
    state.apply();
}

// The first run gathers the old stored camera and the new record. Each run then writes the stored
// camera and loads the same record into the model, so both agree and the view counts as
// unmodified.
bool KCameraSaveCommand::redo()
{
    if (m_before.cameraId == -1)
        return false;
    KCameraNode *active = m_cameraManager ? m_cameraManager->activeCamera() : nullptr;
    if (m_firstRedo) {
        m_firstRedo = false;
        // Must come before the write below, because it reads the stored camera that is about to be
        // replaced.
        m_before.capture();
        vyrRT_camera *record = m_model->cameraData();
        // The context drops these mask bits when a lens value has not changed since its last
        // write. They are set again so that the stored camera does receive the field of view: the
        // four edge angles for a shift camera, the single angle for the others.
        if (m_model->cameraType() == int(KCT_SHIFT))
            record->update_mask |= VYR_RT_CAMERA_FOV_EXTENT;
        else
            record->update_mask |= VYR_RT_CAMERA_FOV;
        // Cleared before the capture so that m_after carries the unmodified state.
        m_model->clearModified();
        // The stored camera takes the model's record; the id names the stored
        // camera the state is written to.
        m_after.cameraId = -1;
        m_after.capture();
        m_after.cameraId = m_before.cameraId;
        // Saving an orthographic camera hides its zoom animations. The earlier hidden state is
        // kept with each id so that undo can tell which ones to show again.
        if (m_model->cameraType() == int(KCT_ORTHOGRAPHIC) && active)
            for (KNode *child : active->children())
                if (KAnimationNode *animation = child->isAnimation() ? child->asAnimation() : nullptr)
                    if (animation->animationKind() == KAK_CAMERA_ZOOM)
                        m_hiddenAnimations.insert({animation->objectId().value, animation->isHidden()});
    }
    for (const auto &entry : m_hiddenAnimations)
        if (KNode *node = m_sceneManager ? m_sceneManager->nodeForId(vyr::ObjectId(entry.first)) : nullptr)
            node->hide(true, false);
    applyToStored(m_after);
    vyrRT_camera record = m_after.record;
    if (isPanoramaRecord(record))
        m_model->setCameraType(int(record.flags & KCT_TYPE_MASK), &m_after.lensSettings);
    // The record takes the id the model holds now, so loading it does not point the model at a
    // different camera.
    record.id = m_model->cameraData()->id;
    m_model->setCameraData(record, false);
    // Needed again because setCameraType above may have marked the camera modified.
    m_model->clearModified();
    emit m_model->cameraUpdated();
    if (m_cameraManager)
        emit m_cameraManager->activeCameraSaved();
    return true;
}

// Restores the stored camera and leaves the view's record as it is. The modified flag returns to
// its value before the save, so the edits in the view count as unsaved again.
bool KCameraSaveCommand::undo()
{
    for (const auto &entry : m_hiddenAnimations)
        if (!entry.second)
            if (KNode *node = m_sceneManager ? m_sceneManager->nodeForId(vyr::ObjectId(entry.first)) : nullptr)
                node->unhide(true, false);
    applyToStored(m_before);
    if (m_cameraManager)
        emit m_cameraManager->activeCameraSaved();
    return true;
}

// ---- depth of field

KDofEnableCommand::KDofEnableCommand(bool enable, ICameraModel *model)
    : KUndoCommand(KCC_DOF_ENABLE, cameraCommandText(KCC_DOF_ENABLE)), m_enable(enable), m_model(model)
{
}

// Goes through the model, which may also move the focus to the pivot distance when depth of field
// is switched on.
bool KDofEnableCommand::redo()
{
    m_model->setDofEnabled(m_enable);
    return true;
}

// Sets the opposite of the requested value and not a remembered one, so the command has to stand
// for a real change.
bool KDofEnableCommand::undo()
{
    m_model->setDofEnabled(!m_enable);
    return true;
}
