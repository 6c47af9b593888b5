// Carries the engine's feedback events to the GUI thread: every event is
// posted as a Qt event to the receiver, which takes the engine event out of
// it in its customEvent.
#pragma once

#include <memory>

#include <QtCore/QEvent>
#include <QtCore/QPointer>

#include "rtapi/api/vyrrt_feedback.h"

class QObject;

// The Qt event that holds one feedback event; it owns the feedback event
// until someone takes it.
class KRTEngineEvent : public QEvent {
public:
    explicit KRTEngineEvent(vyrRT_feedback_event *event);
    ~KRTEngineEvent() override;

    // The Qt event type of every KRTEngineEvent.
    static QEvent::Type eventType();
    // True for a KRTEngineEvent. The thread checker, which cannot see into
    // Qt's event queue, then also orders what the posting thread wrote of it
    // before the receiver's reads; receivers test with this, not type().
    static bool is(const QEvent *event);

    vyrRT_feedback_event *event() const { return m_event.get(); }
    // The caller owns the result; the Qt event then holds none.
    vyrRT_feedback_event *takeEvent() { return m_event.release(); }

private:
    std::unique_ptr<vyrRT_feedback_event> m_event;
};

class KRTEngineEventHandler {
public:
    // The receiver is not owned; events posted after it is gone are deleted.
    explicit KRTEngineEventHandler(QObject *receiver);
    virtual ~KRTEngineEventHandler();
    KRTEngineEventHandler(const KRTEngineEventHandler &) = delete;
    KRTEngineEventHandler &operator=(const KRTEngineEventHandler &) = delete;

    // Takes ownership; any thread.
    virtual void pushEvent(vyrRT_feedback_event *event);

    QObject *receiver() const { return m_receiver.data(); }

private:
    QPointer<QObject> m_receiver;
};
