// Mouse drags and wheel steps over the real-time image turned into camera
// navigation, as the user's mouse actions bind them.
#pragma once

#include <QtCore/QObject>
#include <QtCore/QPoint>
#include <Qt>

class KCameraCommandController;
class KCameraContext;

namespace viewer {

class OverlayTextPainter;

class RealtimeInput : public QObject {
    Q_OBJECT
public:
    enum DragMode { kNone = 0, kTumble = 1, kPan = 2, kDolly = 3, kZoom = 4 };

    RealtimeInput(KCameraContext *camera, KCameraCommandController *controller, OverlayTextPainter *overlay,
                  QObject *parent = nullptr);

    // The navigation bound to a drag with these buttons and modifiers.
    static int dragModeFor(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers);

    void mousePressed(const QPoint &point, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers);
    void mouseMoved(const QPoint &point, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers);
    void mouseReleased(const QPoint &point, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers);
    void wheelMoved(int delta, Qt::KeyboardModifiers modifiers);

    int dragMode() const { return m_dragMode; }
    bool moved() const { return m_moved; }

signals:
    // The camera changed: draw without waiting for the frame timer.
    void resetTimer();

private:
    KCameraContext *m_camera;
    KCameraCommandController *m_controller;
    OverlayTextPainter *m_overlay;
    int m_dragMode = kNone;
    bool m_pressed = false;
    bool m_moved = false;
    int m_buttons = 0;
};

} // namespace viewer
