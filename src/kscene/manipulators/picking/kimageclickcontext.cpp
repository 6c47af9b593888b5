/*
 * Keeps one image-click controller active at a time and passes clicks to it through its
 * imageClicked signal.
 */
#include "kscene/manipulators/picking/kimageclickcontext.h"

#include "kscene/manipulators/picking/kimageclickcontroller.h"

#include <QtCore/QDebug>

void KImageClickContext::setActiveController(KImageClickController *controller)
{
    if (controller == active_)
        return;
    if (KImageClickController *previous = active_) {
        // This calls back into clearActiveController and empties active_, so the new controller is
        // stored afterwards.
        previous->deactivate();
        qDebug() << "Overriding active image click mode";
    }
    active_ = controller;
}

KImageClickController *KImageClickContext::activeController() const { return active_; }

void KImageClickContext::clearActiveController(KImageClickController *controller)
{
    if (active_ == controller)
        active_ = nullptr;
}

bool KImageClickContext::dispatchClick(KImageClickData &data)
{
    KImageClickController *controller = active_;
    if (!controller)
        return false;
    if ((controller->clickType() & KImageClickController::NeedsObject) && data.objectId == -1)
        return false;
    // Reset first, so a true left from an earlier dispatch doesn't count; a slot reports back
    // through the reference.
    data.accepted = false;
    emit controller->imageClicked(data);
    return data.accepted;
}
