// Operations of the render API that hand work to the render session and
// wait for it.
#include "rtapi/api/vyrrt_api.h"
#include "rtapi/events/vyrrt_event.h"
#include "rtapi/events/vyrrt_event_handlers.h"
#include "rtapi/api/vyrrt_session.h"
#include "rtapi/api/vyrrt_sync_word.h"

namespace {

constexpr uint32_t kSyncPollMs = 5;
constexpr uint32_t kFlushPollMs = 50;

} // namespace

void vyrRT_api::post(vyrRT_event *event)
{
    // The event belongs to this call from here on: without a session it is deleted at once, so a
    // caller must not touch the pointer after posting.
    if (m_session)
        m_session->post(event);
    else
        delete event;
}

void vyrRT_api::post_restarting(vyrRT_event *event)
{
    // Queued before the cut, so the change is already waiting when the shortened pass ends.
    post(event);
    if (m_session)
        m_session->cut_refining_pass();
}

// Returns true on every path, so the result does not tell a caller whether anything was waited
// for.
bool vyrRT_api::sync()
{
    if (!m_session || !m_renderer_running.load())
        return true;
    // On the render thread the events before follow in this very batch.
    if (m_session->on_render_thread())
        return true;
    m_session->wait_handled(m_session->post_sync(), kSyncPollMs, m_scene, m_primary_ray);
    return true;
}

void vyrRT_api::events_flush(bool wait)
{
    if (!m_session)
        return;
    vyrRT_session &session = *m_session;
    if (session.pending_flags.load() == 0 && !session.events_pending.load())
        return;
    // With no loop running, or with an image render active, the calling thread handles the queue
    // itself instead of waiting for the loop.
    if (!session.running.load() || session.image_render_active.load()) {
        session.process_events(m_scene, m_primary_ray, 1, nullptr);
        return;
    }
    // On the render thread the wait would be for work that this same thread has to do.
    if (wait && !session.on_render_thread())
        session.wait_handled(session.post_sync(), kFlushPollMs, m_scene, m_primary_ray);
}

void vyrRT_api::call_back(vyrRT_callback function, void *data, vyrRT_callback_release release)
{
    auto *event = new vyrRT_event(RT_call_back);
    event->set(vyrRT_event_handlers::kCallBackFunction, function);
    event->set(vyrRT_event_handlers::kCallBackData, data);
    event->set(vyrRT_event_handlers::kCallBackRelease, release);
    post(event);
}

void vyrRT_api::lock()
{
    if (!m_session)
        return;
    vyr_lock(m_session->scene_lock);
    // The owner is stored before the flag, because scene_locked_here() reads the flag first and
    // must not pair a fresh true with an old owner.
    m_scene_lock_owner.store(std::this_thread::get_id());
    m_scene_locked.store(true);
}

void vyrRT_api::unlock()
{
    if (!m_session)
        return;
    // Flag and owner are cleared while the lock is still held; done after the release, they could
    // wipe out what the next holder has just stored.
    m_scene_locked.store(false);
    m_scene_lock_owner.store(std::thread::id());
    vyr_unlock(m_session->scene_lock);
}

void vyrRT_api::refresh_render(uint8_t mode)
{
    auto *event = new vyrRT_event(RT_refresh_render);
    event->set<uint8_t>(vyrRT_event_handlers::kRefreshMode, mode);
    post(event);
}

void vyrRT_api::pause_post(bool on)
{
    auto *event = new vyrRT_event(RT_pause_render);
    event->set<uint8_t>(vyrRT_event_handlers::kPauseOn, on ? 1 : 0);
    post(event);
}

void vyrRT_api::pause_render(bool on, bool wait)
{
    if (!m_session || !m_renderer_running.load())
        return;
    // Compares with the state the loop has reached, not with what is queued: after
    // pause_render(true, false), an immediate pause_render(false, false) still finds paused false
    // and posts nothing.
    if (m_session->paused.load() == on)
        return;
    pause_post(on);
    if (wait)
        m_session->wait_pause_state(on, m_scene, m_primary_ray);
}

bool vyrRT_api::is_paused()
{
    // A finished render counts as paused here; pause_state_get() tells the two apart.
    return m_session && (m_session->paused.load() || m_session->finished.load());
}

void vyrRT_api::pause_state_get(bool *paused, bool *finished)
{
    if (paused)
        *paused = m_session && m_session->paused.load();
    if (finished)
        *finished = m_session && m_session->finished.load();
}

bool vyrRT_api::in_hierarchy_update()
{
    return m_in_hierarchy_update.load();
}

// Reports no result: a caller learns from in_hierarchy_update() whether the update began. After a
// successful begin the scene lock stays held until hierarchy_update_end().
void vyrRT_api::hierarchy_update_begin()
{
    if (!m_session)
        return;
    if (m_session->paused.load()) {
        vyr_warning("Entering hierarchy update in paused mode. Syncing() events\n");
        // The pause may be one whose resume is still queued, such as the one
        // hierarchy_update_end() posts; syncing lets that resume be handled before the update is
        // refused.
        sync();
        if (m_session->paused.load()) {
            vyr_critical("Cannot begin hierarchy update (already paused)\n");
            return;
        }
    }
    pause_post(true);
    if (m_session->on_render_thread()) {
        // Between frames already; the lock is free only in a call-back.
        if (!vyr_lock_try(m_session->scene_lock, 0)) {
            vyr_critical("Cannot begin hierarchy update on the render thread while it holds the scene lock\n");
            return;
        }
        m_in_hierarchy_update.store(true);
        return;
    }
    // The refining pass under way renders the hierarchy about to change:
    // waiting for its end would only delay the change.
    m_session->cut_refining_pass();
    // A render thread that never paused may hold the lock for good.
    if (!m_session->wait_pause_state(true, m_scene, m_primary_ray))
        return;
    // Taken directly rather than through lock(), so scene_locked_here() stays false during an
    // update; vyrRT_api_lock_unless_held therefore tests in_hierarchy_update() as well.
    vyr_lock(m_session->scene_lock);
    m_in_hierarchy_update.store(true);
}

void vyrRT_api::hierarchy_update_end()
{
    // The flag is set only once the lock is held, so an end after a refused begin never releases a
    // lock it does not own.
    if (!m_session || !m_in_hierarchy_update.load()) {
        vyr_critical("End hierarchy update called without a begin hierarchy update (ignoring)\n");
        return;
    }
    vyr_unlock(m_session->scene_lock);
    m_in_hierarchy_update.store(false);
    pause_post(false);
}

bool vyrRT_api::is_busy()
{
    return m_busy.load() || (m_session && (m_session->save_pending.load() || m_session->image_render_active.load()));
}

bool vyrRT_api::busy_set(bool flag)
{
    // Returns the previous value in one atomic step: of two threads calling busy_set(true) on an
    // idle api, one gets false and has claimed it, the other gets true.
    return m_busy.exchange(flag);
}

void vyrRT_api::feedback_event_push(vyrRT_feedback_event *event)
{
    m_feedback.push(event);
}

vyrRT_feedback_event *vyrRT_api::feedback_event_pop()
{
    return m_feedback.pop();
}

void vyrRT_api::scene_update_class_set(vyrRT_scene_update *update)
{
    if (!m_session) {
        vyr_critical("Cannot install scene update class before api is initialized\n");
        return;
    }
    // Only the pointer is kept, and a previous one is replaced without being deleted here.
    m_session->scene_update = update;
}
