// Operations of the render API that hand work to the render session and
// wait for it.
#include "rtapi/vyrrt_api.h"
#include "rtapi/vyrrt_event.h"
#include "rtapi/vyrrt_event_handlers.h"
#include "rtapi/vyrrt_session.h"
#include "rtapi/vyrrt_sync_word.h"

namespace {

constexpr uint32_t kSyncPollMs = 5;
constexpr uint32_t kFlushPollMs = 50;

} // namespace

// Takes over the event in either case: without a session it is deleted here, so callers must not
// use it after posting.
void vyrRT_api::post(vyrRT_event *event)
{
    if (m_session)
        m_session->post(event);
    else
        delete event;
}

bool vyrRT_api::sync()
{
    // With no renderer running there is nothing to wait for, which counts as success.
    if (!m_session || !m_renderer_running.load())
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
    // No render loop is free to take the events in these two cases, so they are processed on the
    // calling thread, whatever wait says.
    if (!session.running.load() || session.image_render_running.load()) {
        session.process_events(m_scene, m_primary_ray, 1, nullptr);
        return;
    }
    if (wait)
        session.wait_handled(session.post_sync(), kFlushPollMs, m_scene, m_primary_ray);
}

void vyrRT_api::call_back(vyrRT_callback function, void *data)
{
    // The data pointer is passed on as it is and must stay valid until the event has been handled.
    auto *event = new vyrRT_event(RT_call_back);
    event->set(vyrRT_event_handlers::kCallBackFunction, function);
    event->set(vyrRT_event_handlers::kCallBackData, data);
    post(event);
}

void vyrRT_api::lock()
{
    if (!m_session)
        return;
    vyr_lock(m_session->scene_lock);
    // Set after the lock is taken and cleared before it is released in unlock, so the flag is true
    // only while the lock is held.
    m_scene_locked.store(true);
}

void vyrRT_api::unlock()
{
    if (!m_session)
        return;
    m_scene_locked.store(false);
    vyr_unlock(m_session->scene_lock);
}
