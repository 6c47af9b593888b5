/*
 * Turns camera requests into undo commands. The setters check or normalise their input and give a
 * new command to push(), which either records it on the undo stack or runs it once and discards
 * it, depending on the "undoCameraMovements" setting. Creating, deleting, saving and activating a
 * camera use the undo stack whatever that setting says, and do nothing without a stack. Wheel
 * input ends in the same setters, except for zooming, which acts on the model directly.
 */
#include "kscene/camera/kcameracommandcontroller.h"

#include <QtCore/QCoreApplication>

#include <cmath>
#include <memory>

#include "kscene/camera/istudioqueries.h"
#include "kscene/camera/kcameracommands.h"
#include "kscene/camera/kcameracontext.h"
#include "kscene/scene/document/kcameramanager.h"
#include "kscene/scene/nodes/kcameranode.h"
#include "kscene/scene/commands/knodecommands.h"
#include "vyrcore/ksettings.h"
#include "vyrcore/kundostack.h"
#include "vyrwidgets/dialogs/kmessagebox.h"
#include "vyrwidgets/view/kmouseactionsettings.h"

namespace {

// Read afresh for every edit, so a change of the setting applies from the next one. When it is
// unset, camera movements are not recorded.
bool undoCameraMovements()
{
    return KSettings(QStringLiteral("ui")).value(QStringLiteral("undoCameraMovements"), false).toBool();
}

// No is the preset button, so confirming without reading keeps the camera. The text is the
// untranslated source string and is looked up here.
bool askDelete(const char *text)
{
    return KMessageBox::warning(nullptr, QCoreApplication::translate("KCameraCommandController", "Delete Camera"),
                                QCoreApplication::translate("KCameraCommandController", text),
                                QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::No;
}

} // namespace

KCameraCommandController::KCameraCommandController(ICameraModel *model, KUndoStack *undoStack)
    : m_model(model), m_undoStack(undoStack)
{
}

KCameraManager *KCameraCommandController::cameraManager() const
{
    // The cast yields null when the model is not a KCameraContext, so callers have to cope with
    // having no manager.
    auto *context = qobject_cast<KCameraContext *>(m_model);
    return context ? context->cameraManager() : nullptr;
}

// Takes over the command in both cases: the stack receives it, or it is deleted here after
// running. Callers must not touch it afterwards. A null command counts as failure.
bool KCameraCommandController::push(KUndoCommand *command)
{
    if (!command)
        return false;
    if (undoCameraMovements() && m_undoStack)
        return m_undoStack->push(command);
    // Without undo the edit runs once; its own answer is the caller's.
    std::unique_ptr<KUndoCommand> owned(command);
    return owned->redo();
}

bool KCameraCommandController::centerAndFit(const KFloat3 &min, const KFloat3 &max)
{
    if (!m_model->canNavigate(false))
        return false;
    return push(new KCameraBBoxCommand(m_model, min, max));
}

int KCameraCommandController::createCamera(const QString &name, vyrScene_manager *sceneManager, bool activate)
{
    if (!m_undoStack)
        return -1;
    auto *command = new KCameraCreateCommand(sceneManager, name, true, activate);
    // A successful push keeps the command (it never merges); a failed one
    // deletes it.
    if (!m_undoStack->push(command))
        return -1;
    return command->cameraId();
}

bool KCameraCommandController::deleteCamera(KCameraNode *node, studios::IStudioQueries *studioManager)
{
    if (!node || node->isFreeCamera() || node->isLocked() || !m_undoStack)
        return false;
    // The two questions are independent: a camera with events that is also used in a studio asks
    // twice, and a No to either leaves before anything has changed.
    if (KCameraManager *cameras = cameraManager())
        if (!cameras->eventsForName(node->name()).empty() &&
            !askDelete("Deleting this camera will also delete any events associated with the camera.\n"
                       "Are you sure you want to delete this camera?"))
            return false;
    if (studioManager && !studioManager->studiosUsingCamera(node->objectId().value).empty() &&
        !askDelete("This camera is currently used in a studio.\nAre you sure you want to delete this camera?"))
        return false;
    return m_undoStack->push(new KNodeDeleteStateCommand(node, true));
}

bool KCameraCommandController::resetCamera() { return push(new KCameraResetCommand(m_model)); }

void KCameraCommandController::saveCamera(vyrScene_manager *sceneManager)
{
    if (m_undoStack)
        m_undoStack->push(new KCameraSaveCommand(m_model, sceneManager, cameraManager()));
}

void KCameraCommandController::setActiveCamera(KCameraNode *node, vyrScene_manager *sceneManager)
{
    // Choosing the camera that is already active would only add an empty undo step. Without a
    // manager this cannot be told, and the command is pushed.
    KCameraManager *cameras = cameraManager();
    if (!node || !m_undoStack || (cameras && cameras->activeCamera() == node))
        return;
    m_undoStack->push(new KCameraSetCommand(m_model, sceneManager, node));
}

void KCameraCommandController::setAzimuth(float v, bool mergeable)
{
    push(new KCameraFloatCommand(KCC_AZIMUTH, m_model, v, mergeable));
}

void KCameraCommandController::setInclination(float v, bool mergeable)
{
    push(new KCameraFloatCommand(KCC_INCLINATION, m_model, v, mergeable));
}

void KCameraCommandController::setTwist(float v, bool mergeable)
{
    // NaN would fail every comparison below, and fmod turns an infinity into NaN, so either would
    // reach the command unchanged.
    if (!std::isfinite(v))
        return;
    // A huge value would never come into range by whole turns in float.
    if (std::fabs(v) > 3600.f)
        v = std::fmod(v, 360.f);
    // Brings the angle into 0 to 360: 725 becomes 365 and then 5, and -90 becomes 270. Exactly 360
    // stays as it is. A value of 4000 has already been cut to 40 by fmod.
    while (v > 360.f)
        v -= 360.f;
    while (v < 0.f)
        v += 360.f;
    push(new KCameraFloatCommand(KCC_TWIST, m_model, v, mergeable));
}

void KCameraCommandController::setDistance(float v, bool force, bool mergeable)
{
    // A moving camera takes a new distance only when forced. Zero, negative and nearly zero
    // distances are dropped even then.
    if ((m_model->isMoving() && !force) || v <= 0.00001f)
        return;
    push(new KCameraFloatCommand(KCC_DISTANCE, m_model, v, mergeable));
}

void KCameraCommandController::setDirection(const vyrVector &v)
{
    push(new KCameraVectorCommand(KCC_DIRECTION, m_model, v));
}

void KCameraCommandController::setPosition(const vyrVector &v, bool keepDirection)
{
    push(new KCameraVectorCommand(KCC_POSITION, m_model, v, keepDirection));
}

void KCameraCommandController::setUp(const vyrVector &v) { push(new KCameraVectorCommand(KCC_UP, m_model, v)); }

void KCameraCommandController::setPivot(const vyrVector &v) { push(new KCameraVectorCommand(KCC_PIVOT, m_model, v)); }

void KCameraCommandController::lookAt(const vyrVector &v, bool moveWithPivot)
{
    push(new KCameraVectorCommand(KCC_TARGET, m_model, v, moveWithPivot));
}

void KCameraCommandController::setFocusDistance(float v, bool mergeable)
{
    push(new KCameraFloatCommand(KCC_FOCUS_DISTANCE, m_model, v, mergeable));
}

void KCameraCommandController::focusOnPoint(const vyrVector &p)
{
    const KFloat3 pos = m_model->position(), dir = m_model->direction();
    // The focus distance is measured along the viewing direction, not straight to the point. From
    // the origin looking along (0, 0, -1), the point (3, 0, -10) gives 10, although it is about
    // 10.44 away.
    const float d = float((p.x - pos[0]) * dir[0] + (p.y - pos[1]) * dir[1] + (p.z - pos[2]) * dir[2]);
    push(new KCameraFloatCommand(KCC_FOCUS_DISTANCE, m_model, d, false));
}

void KCameraCommandController::setFStop(float v, bool mergeable)
{
    if (m_model->isMoving())
        return;
    push(new KCameraFloatCommand(KCC_FSTOP, m_model, v, mergeable));
}

void KCameraCommandController::setFocalLength(float v, bool mergeable)
{
    push(new KCameraFloatCommand(KCC_FOCAL_LENGTH, m_model, v, mergeable));
}

void KCameraCommandController::zoomToFocalLength(float v, bool mergeable)
{
    // A mergeable edit that would hardly change the focal length is dropped. One that is not
    // mergeable goes through even if the value is the same.
    if (mergeable && std::fabs(v - m_model->focalLength()) < 0.0001f)
        return;
    push(new KCameraFloatCommand(KCC_ZOOM_FOCAL_LENGTH, m_model, v, mergeable));
}

void KCameraCommandController::setFieldOfView(float v, bool mergeable)
{
    if (m_model->isMoving())
        return;
    push(new KCameraFloatCommand(KCC_FOV, m_model, v, mergeable));
}

void KCameraCommandController::setHorizontalShift(float v, bool mergeable)
{
    push(new KCameraFloatCommand(KCC_HORIZONTAL_SHIFT, m_model, v, mergeable));
}

void KCameraCommandController::setVerticalShift(float v, bool mergeable)
{
    push(new KCameraFloatCommand(KCC_VERTICAL_SHIFT, m_model, v, mergeable));
}

void KCameraCommandController::setStandardView(int view, vyrRT_api *engine)
{
    push(new KCameraViewCommand(m_model, view, engine));
}

void KCameraCommandController::setStayAboveGround(bool on) { push(new KCameraBoolCommand(m_model, on)); }

void KCameraCommandController::setCameraType(int type) { push(new KCameraLensCommand(m_model, type)); }

void KCameraCommandController::setDofEnabled(bool on) { push(new KDofEnableCommand(on, m_model)); }

void KCameraCommandController::toggleLock(KCameraManager *cameras, KCameraNode *node)
{
    push(new KCameraLockCommand(m_model, cameras, node));
}

// With neither manager nor node, the lock command has only the model to work from.
void KCameraCommandController::toggleActiveLock() { toggleLock(nullptr, nullptr); }

bool KCameraCommandController::centerOnNode(KNode *node)
{
    if (!node)
        return false;
    // The box starts inside out, so the first point replaces both corners. If no point is added it
    // stays that way, which the comparison of the corners below detects.
    double min[3] = {1e20, 1e20, 1e20}, max[3] = {-1e20, -1e20, -1e20};
    if (!node->extendBounds(min, max, [](KNode *) { return false; }))
        return false;
    if (min[0] > max[0] || min[1] > max[1] || min[2] > max[2])
        return false;
    // The pivot becomes the middle of the box; a span from 2 to 10 on one axis gives 6. The true
    // returned afterwards means that bounds were found, not that the pivot edit succeeded.
    setPivot(vyrVector((min[0] + max[0]) * 0.5, (min[1] + max[1]) * 0.5, (min[2] + max[2]) * 0.5));
    return true;
}

void KCameraCommandController::beginMacro(const QString &text)
{
    // Same condition as in push(), so a macro is opened only when the commands inside it are
    // recorded. The setting has to stay the same until endMacro(), which reads it again, or the
    // two calls would not pair up.
    if (undoCameraMovements() && m_undoStack)
        m_undoStack->beginMacro(text);
}

void KCameraCommandController::endMacro()
{
    if (undoCameraMovements() && m_undoStack)
        m_undoStack->endMacro();
}

// Returns whether the action was recognised, not whether the camera changed. Actions are compared
// by address, so `action` has to be one of the objects held by the KMouseActionSettings instance.
bool KCameraCommandController::applyWheelAction(int delta, const KMouseAction *action)
{
    if (!action)
        return false;
    KMouseActionSettings *s = KMouseActionSettings::instance();
    const float x = float(delta);
    if (action == s->action(8)) {
        const int type = m_model->cameraType();
        // Panorama and orthographic lenses do not zoom here, yet the wheel event still counts as
        // handled. The step bypasses push(), so this code records no undo command for it.
        if (type == int(KCT_SHIFT) || type == int(KCT_PERSPECTIVE) || type == int(KCT_STEREO_PERSPECTIVE))
            m_model->zoomStep((x / 60.f) * 0.5f);
        return true;
    }
    if (action == s->action(9)) {
        // A delta of 120 turns the camera by 2 degrees. setTwist() wraps the sum, so 359 goes to
        // 1.
        setTwist(m_model->twist() + x / 60.f, true);
        return true;
    }
    if (action == s->action(3) || action == s->action(4)) {
        distanceStep(x);
        return true;
    }
    return false;
}

void KCameraCommandController::distanceStep(float x)
{
    if (KSettings(QStringLiteral("ui")).value(QStringLiteral("reverseCameraDistanceScrolling"), false).toBool())
        x = -x;
    // The factor grows with the size of the delta and is at least 1. With 120 it is 1.12, so a
    // distance of 100 becomes 112, or about 89.3 in the other direction. Multiplying one way and
    // dividing the other lets opposite steps cancel out, and keeps a positive distance positive.
    const float b = std::fabs(x) * 0.001f + 1.f;
    const float d = m_model->distance();
    // Not forced, so the wheel has no effect while the camera is moving; mergeable, so that a run
    // of wheel steps may be joined.
    setDistance(x >= 0 ? d * b : d / b, false, true);
}
