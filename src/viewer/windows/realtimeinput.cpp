/*
 * A press looks up the user's drag binding and begins a camera drag, moves continue it while the
 * same binding matches, and the release ends it. Wheel steps skip that state and go through the
 * bound action to the command controller. Both paths emit resetTimer when they navigate, so the
 * scene asks for a frame early.
 */
#include "viewer/windows/realtimeinput.h"

#include "kscene/camera/kcameracommandcontroller.h"
#include "kscene/camera/kcameracontext.h"
#include "viewer/windows/overlaytextpainter.h"
#include "vyrwidgets/view/kmouseactionsettings.h"

namespace viewer {

namespace {
constexpr int kMessageDuration = 5000;
} // namespace

RealtimeInput::RealtimeInput(KCameraContext *camera, KCameraCommandController *controller,
                             OverlayTextPainter *overlay, QObject *parent)
    : QObject(parent), m_camera(camera), m_controller(controller), m_overlay(overlay)
{
}

int RealtimeInput::dragModeFor(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers)
{
    if (buttons == Qt::NoButton && modifiers == Qt::NoModifier)
        return kNone;
    KMouseActionSettings *settings = KMouseActionSettings::instance();
    const KMouseAction *found = settings->findAction(KMouseAction::Drag, buttons, modifiers);
    if (!found)
        return kNone;
    // Table positions, compared in this order.
    static constexpr struct {
        int position;
        int mode;
    } kBindings[] = {{5, kZoom}, {1, kPan}, {2, kPan}, {3, kDolly}, {4, kDolly}, {0, kTumble}};
    // The match is by pointer, not by value: an action found at position 2 fails against 5 and 1,
    // then yields kPan.
    for (const auto &binding : kBindings)
        if (found == settings->action(binding.position))
            return binding.mode;
    return kNone;
}

void RealtimeInput::mousePressed(const QPoint &point, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers)
{
    m_pressed = true;
    m_moved = false;
    m_buttons = int(buttons);
    // A second button pressed in mid-drag neither changes the mode nor begins another drag.
    if (m_dragMode != kNone)
        return;
    m_dragMode = dragModeFor(buttons, modifiers);
    if (m_dragMode != kNone && m_camera)
        m_camera->beginDrag(point.x(), point.y(), false);
}

void RealtimeInput::mouseMoved(const QPoint &point, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers)
{
    if (!m_pressed)
        return;
    // A changed modifier does not switch the navigation in mid-drag.
    if (dragModeFor(buttons, modifiers) != m_dragMode)
        return;
    // Set ahead of the mode check, so moved() also reports motion that navigates nothing.
    m_moved = true;
    if (m_dragMode == kNone || !m_camera)
        return;
    if (m_camera->isLocked() && m_overlay)
        m_overlay->setMessage(4, kMessageDuration);
    // The mode is cast by number, so DragMode must keep matching KCameraMoveMode.
    m_camera->drag(point.x(), point.y(), KCameraMoveMode(m_dragMode), false);
    emit resetTimer();
}

void RealtimeInput::mouseReleased(const QPoint &, Qt::MouseButtons, Qt::KeyboardModifiers)
{
    // Ends only what mousePressed began: kNone had no beginDrag.
    if (m_dragMode != kNone && m_camera)
        m_camera->endDrag(false);
    m_dragMode = kNone;
    m_buttons = 0;
}

void RealtimeInput::wheelMoved(int delta, Qt::KeyboardModifiers modifiers)
{
    const KMouseAction *action = KMouseActionSettings::instance()->findAction(KMouseAction::Wheel, Qt::NoButton, modifiers);
    if (action && m_controller && m_controller->applyWheelAction(delta, action))
        emit resetTimer();
}

} // namespace viewer
