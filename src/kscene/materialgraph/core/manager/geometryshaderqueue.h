// The materials whose geometry shaders are out of date, and their
// evaluation on request. Each evaluation makes the queue busy until the
// engine confirms, with a feedback event that passes the render thread and
// comes back, that it handled the request. A confirmation that cannot come
// any more (the render engine stopped or started again) or that takes
// longer than the time-out ends the wait too, with a line in the log.
// GUI thread, except the posted task, which runs on the render thread.
#pragma once

#include <atomic>
#include <cstdint>

#include <QtCore/QElapsedTimer>
#include <QtCore/QSet>
#include <QtCore/QTimer>

#include "kscene/engine/krtenginetask.h"
#include "rtapi/api/vyrrt_feedback.h"

class vyrRT_api;
class vyrRT_session;

namespace vyr {

// The engine's confirmation: type 10006. The ticket names the evaluation
// it confirms; 0 for one posted by anybody else.
class GeometryShaderDoneEvent : public vyrRT_feedback_event {
public:
    static constexpr int32_t kType = 10006;
    explicit GeometryShaderDoneEvent(uint64_t ticket_ = 0) : vyrRT_feedback_event(kType), ticket(ticket_) {}
    uint64_t ticket;
};

// Appends its event to the facade's outgoing feedback queue when it runs.
class KPostFeedbackEvent : public KRTEngineTask {
public:
    // Takes ownership of the event.
    KPostFeedbackEvent(vyrRT_api *api, vyrRT_feedback_event *event) : m_api(api), m_event(event) {}
    ~KPostFeedbackEvent() override { delete m_event; }
    KPostFeedbackEvent(const KPostFeedbackEvent &) = delete;
    KPostFeedbackEvent &operator=(const KPostFeedbackEvent &) = delete;

    void run() override;

private:
    vyrRT_api *m_api;
    vyrRT_feedback_event *m_event;
};

} // namespace vyr

namespace vyrMaterialGraph {

class GeometryShaderQueue {
public:
    // How long an evaluation waits for its confirmation at most, and how
    // often the wait looks at the engine.
    static constexpr int kDefaultTimeoutMs = 10000;
    static constexpr int kWatchIntervalMs = 100;

    explicit GeometryShaderQueue(vyrRT_api *api);
    // Tasks still waiting on the render thread are dropped: nobody waits
    // for their confirmation any more.
    ~GeometryShaderQueue();
    GeometryShaderQueue(const GeometryShaderQueue &) = delete;
    GeometryShaderQueue &operator=(const GeometryShaderQueue &) = delete;

    // A second mark changes nothing; marking works while busy.
    void mark(int32_t materialId);
    // Requests while busy are dropped and leave the marks as they are.
    void executeOne(int32_t materialId);
    void executeAll();
    void executeMarked();

    bool isEmpty() const { return m_marked.isEmpty(); }
    const QSet<int32_t> &marked() const { return m_marked; }
    bool isBusy() const { return m_busy.load(); }
    // A confirmation: one of ours that is not the awaited one is stale and
    // ignored; ticket 0 (anybody's) ends any wait.
    void confirm(uint64_t ticket);
    void clearBusy();

    void setTimeout(int ms) { m_timeoutMs = ms; }
    int timeout() const { return m_timeoutMs; }
    // The next confirmation's ticket; 0 while idle.
    uint64_t awaitedTicket() const { return m_busy.load() ? m_ticket : 0; }

    // Posts the done event for `ticket` through the render thread; false
    // when the facade has no session to run it.
    static bool postDone(vyrRT_api *api, uint64_t ticket, const void *owner);

private:
    // Waits until the render thread has handled everything posted, then
    // waits for the confirmation.
    void finish();
    void watch();
    void giveUp(const char *reason);

    vyrRT_api *m_api;
    QSet<int32_t> m_marked;
    std::atomic<bool> m_busy{false};
    uint64_t m_ticket = 0;
    // What the evaluation was handed to, to tell a stop or restart.
    const vyrRT_session *m_session = nullptr;
    bool m_postedWhileRunning = false;
    int m_timeoutMs = kDefaultTimeoutMs;
    QElapsedTimer m_waited;
    QTimer m_watch;
};

} // namespace vyrMaterialGraph
