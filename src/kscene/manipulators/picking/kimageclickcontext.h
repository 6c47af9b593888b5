// The arbiter of image-click modes: at most one image-click controller is
// active, and it receives the clicks on the image.
#pragma once

#include <QtCore/QObject>
#include <QtCore/QPointer>

#include <cstdint>

class KImageClickController;

struct KImageClickData {
    // The clicked image pixel.
    int32_t x = 0;
    int32_t y = 0;
    // -1 when no object lies under the pointer.
    int32_t objectId = -1;
    // At the clicked point: the surface normal and the direction of the
    // viewing ray, in world space.
    double normal[3] = {0, 0, 0};
    double direction[3] = {0, 0, 0};
    // What was pressed for the click.
    Qt::MouseButtons buttons = Qt::LeftButton;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
    bool accepted = false;
};

class KImageClickContext : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Deactivates another active controller first.
    void setActiveController(KImageClickController *controller);
    KImageClickController *activeController() const;
    // Clears the active controller when it is this one.
    void clearActiveController(KImageClickController *controller);
    // True when the active controller handled the click.
    bool dispatchClick(KImageClickData &data);

private:
    QPointer<KImageClickController> active_;
};
