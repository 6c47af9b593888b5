/*
 * Runs geometry shader evaluations and holds back further requests until the current one is
 * confirmed. An execute call hands its materials to the engine, then finish() syncs, takes a new
 * ticket and posts a done event through the render thread. The wait ends in clearBusy(), reached
 * from confirm() or from the timer-driven watch(). Posted tasks sit in a process-wide list under a
 * mutex, shared by all queues, and the render thread finds them there by key.
 */
#include "kscene/materialgraph/core/manager/geometryshaderqueue.h"

#include <algorithm>
#include <list>
#include <memory>
#include <mutex>

#include "rtapi/api/vyrrt_api.h"
#include "vyrrender/core/vyrrender.h"

namespace vyr {

void KPostFeedbackEvent::run()
{
    // Clearing the member first passes ownership on, so the destructor cannot delete an event
    // already pushed.
    vyrRT_feedback_event *event = m_event;
    m_event = nullptr;
    if (m_api && event)
        m_api->feedback_event_push(event);
    else
        delete event;
}

} // namespace vyr

namespace vyrMaterialGraph {

namespace {

// Tasks handed to the render thread and not run yet. The call-back carries
// only a key, so that a task its queue dropped is never reached; a session
// that ends first never runs its call-backs, and the queue's end deletes
// what they would have run.
struct PendingTask {
    uint64_t key;
    const void *owner;
    std::unique_ptr<vyr::KPostFeedbackEvent> task;
};

struct PendingTasks {
    std::mutex mutex;
    std::list<PendingTask> tasks;
    uint64_t lastKey = 0;
};

PendingTasks &pending()
{
    static PendingTasks instance;
    return instance;
}

bool runPending(void *data)
{
    const uint64_t key = uint64_t(reinterpret_cast<uintptr_t>(data));
    std::unique_ptr<vyr::KPostFeedbackEvent> task;
    {
        PendingTasks &p = pending();
        std::lock_guard<std::mutex> lock(p.mutex);
        const auto it = std::find_if(p.tasks.begin(), p.tasks.end(), [key](const PendingTask &t) { return t.key == key; });
        // The owner's destructor has already removed the task, so there is nothing to run.
        if (it == p.tasks.end())
            return false;
        task = std::move(it->task);
        p.tasks.erase(it);
    }
    // Runs after the lock is released, so the push never holds up other users of the list.
    task->run();
    return false;
}

uint64_t nextTicket()
{
    static std::atomic<uint64_t> last{0};
    // Pre-increment makes the first ticket 1, which keeps 0 free for confirmations without a
    // ticket.
    return ++last;
}

} // namespace

GeometryShaderQueue::GeometryShaderQueue(vyrRT_api *api) : m_api(api)
{
    m_watch.setInterval(kWatchIntervalMs);
    QObject::connect(&m_watch, &QTimer::timeout, &m_watch, [this] { watch(); });
}

GeometryShaderQueue::~GeometryShaderQueue()
{
    m_watch.stop();
    PendingTasks &p = pending();
    // Declared outside the locked block so that the dropped tasks are destroyed after the mutex is
    // released.
    std::list<PendingTask> dropped;
    {
        std::lock_guard<std::mutex> lock(p.mutex);
        for (auto it = p.tasks.begin(); it != p.tasks.end();) {
            // Taken before the splice, after which the iterator would walk the other list.
            const auto next = std::next(it);
            if (it->owner == this)
                dropped.splice(dropped.end(), p.tasks, it);
            it = next;
        }
    }
}

bool GeometryShaderQueue::postDone(vyrRT_api *api, uint64_t ticket, const void *owner)
{
    if (!api || !api->session())
        return false;
    auto task = std::make_unique<vyr::KPostFeedbackEvent>(api, new vyr::GeometryShaderDoneEvent(ticket));
    PendingTasks &p = pending();
    uint64_t key = 0;
    {
        std::lock_guard<std::mutex> lock(p.mutex);
        // The task is listed before the call-back is posted, since the render thread may look for
        // the key at once.
        key = ++p.lastKey;
        p.tasks.push_back(PendingTask{key, owner, std::move(task)});
    }
    // The task stays in the pending list, which owns it, until it runs or its owner goes.
    api->call_back(&runPending, reinterpret_cast<void *>(uintptr_t(key)), nullptr);
    return true;
}

void GeometryShaderQueue::mark(int32_t materialId)
{
    vyr_vnote("Marked material [%d] for geometry shader evaluation\n", int(materialId));
    m_marked.insert(materialId);
}

void GeometryShaderQueue::executeOne(int32_t materialId)
{
    // Material 0 is a real material here; -1 is none.
    if (materialId < 0 || m_busy.load() || !m_api)
        return;
    m_marked.remove(materialId);
    m_api->execute_geometry_shaders(uint32_t(materialId));
    finish();
}

void GeometryShaderQueue::executeAll()
{
    if (m_busy.load() || !m_api)
        return;
    m_api->execute_geometry_shaders(0xFFFFFFFFu);
    m_marked.clear();
    finish();
}

void GeometryShaderQueue::executeMarked()
{
    if (m_busy.load() || !m_api)
        return;
    // Evaluating nothing needs no confirmation.
    if (m_marked.isEmpty())
        return;
    // A set has no fixed order; sorting makes marks 7, 2, 5 run as 2, 5, 7.
    QList<int32_t> ids = m_marked.values();
    std::sort(ids.begin(), ids.end());
    m_marked.clear();
    for (int32_t id : qAsConst(ids))
        m_api->execute_geometry_shaders(uint32_t(id));
    finish();
}

void GeometryShaderQueue::finish()
{
    m_api->sync();
    m_ticket = nextTicket();
    // Without a session no confirmation can come, so the queue stays idle and accepts the next
    // request.
    if (!postDone(m_api, m_ticket, this))
        return;
    m_session = m_api->session();
    // Remembered so that an engine that was not running at the post is not taken for one that
    // stopped.
    m_postedWhileRunning = m_api->renderer_running();
    m_busy.store(true);
    m_waited.start();
    m_watch.start();
}

void GeometryShaderQueue::confirm(uint64_t ticket)
{
    // While 8 is awaited, a late 7 from a wait given up earlier is ignored; 8 or 0 ends the wait.
    if (ticket != 0 && ticket != m_ticket)
        return;
    clearBusy();
}

void GeometryShaderQueue::clearBusy()
{
    m_busy.store(false);
    m_watch.stop();
}

void GeometryShaderQueue::giveUp(const char *reason)
{
    vyr_warning("Geometry shader evaluation not confirmed: %s; the queue takes requests again\n", reason);
    clearBusy();
}

void GeometryShaderQueue::watch()
{
    if (!m_busy.load()) {
        m_watch.stop();
        return;
    }
    // A changed session ends the wait at the next tick; otherwise the time-out does, noticed up to
    // about one watch interval late.
    if (m_api->session() != m_session || (m_postedWhileRunning && !m_api->renderer_running()))
        giveUp("the render engine stopped or restarted");
    else if (m_waited.elapsed() >= m_timeoutMs)
        giveUp(qPrintable(QStringLiteral("no answer within %1 ms").arg(m_timeoutMs)));
}

} // namespace vyrMaterialGraph
