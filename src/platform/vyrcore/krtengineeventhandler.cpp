#include "vyrcore/krtengineeventhandler.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QObject>

#include "vyrrender/core/vyrtsan.h"

KRTEngineEvent::KRTEngineEvent(vyrRT_feedback_event *event) : QEvent(eventType()), m_event(event) {}

// Qt deletes the events of a receiver that goes away unread.
KRTEngineEvent::~KRTEngineEvent() { vyr_tsan_acquire(this); }

bool KRTEngineEvent::is(const QEvent *event)
{
    vyr_tsan_acquire(event);
    return event && event->type() == eventType();
}

QEvent::Type KRTEngineEvent::eventType()
{
    static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

KRTEngineEventHandler::KRTEngineEventHandler(QObject *receiver) : m_receiver(receiver) {}

KRTEngineEventHandler::~KRTEngineEventHandler() = default;

void KRTEngineEventHandler::pushEvent(vyrRT_feedback_event *event)
{
    std::unique_ptr<vyrRT_feedback_event> owned(event);
    QObject *target = m_receiver.data();
    if (!owned || !target)
        return;
    // postEvent takes the Qt event and deletes it with the pending events
    // of a receiver that goes away.
    auto *posted = new KRTEngineEvent(owned.release());
    vyr_tsan_release(posted);
    QCoreApplication::postEvent(target, posted);
}
