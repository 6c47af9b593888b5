// Scene-level requests: saves, links and the model clear are posted to the
// render thread, which writes between frames under the scene lock.
#include "rtapi/vyrrt_api.h"
#include "rtapi/vyrrt_event.h"
#include "rtapi/vyrrt_scene_events.h"
#include "rtapi/vyrrt_operations.h"
#include "rtapi/vyrrt_session.h"

namespace {

// Pause between looks at save_pending in scene_save_wait, in milliseconds.
constexpr uint32_t kSavePollMs = 5;

} // namespace

// Without a running render loop the queue is handled on this thread.
bool vyrRT_api::wait_cleared(const std::atomic<bool> &flag, uint32_t step_ms, uint32_t limit_ms)
{
    // Time is counted in steps, not measured: a limit of 12 with steps of 5 allows three rounds,
    // at 0, 5 and 10, and gives up at 15. A limit of 0 tests the flag once. The step must be above
    // 0, or the count never grows.
    for (uint32_t waited = 0; flag.load(std::memory_order_acquire); waited += step_ms) {
        if (waited >= limit_ms)
            return false;
        if (m_session->running.load())
            vyr_sleep(step_ms);
        else
            events_flush(false);
    }
    return true;
}

// Reports only the first obstacle found. The session is tested first because the posting that
// follows dereferences it.
bool vyrRT_api::scene_request_allowed(bool needs_name, const void *target)
{
    if (!m_session) {
        vyr_warning("API not initialized\n");
        return false;
    }
    if (is_busy()) {
        vyr_warning("Busy\n");
        return false;
    }
    if (!target) {
        if (needs_name)
            vyr_warning("Missing filename\n");
        else
            vyr_critical("Missing scene api\n");
        return false;
    }
    return true;
}

void vyrRT_api::scene_request_post(vyrRT_event *event)
{
    // Raised before the post, so that scene_save_wait called straight afterwards finds the request
    // pending and a quick handler's clear is not overwritten by a late store.
    m_session->save_pending.store(true, std::memory_order_release);
    m_session->render_job_running.store(true, std::memory_order_release);
    // The mapping serves one request: it moves into the event and is then cleared here, so the
    // next request carries null unless a new one is set.
    event->set(vyrRT_scene_events::kSaveMapping, m_texture_name_mapping);
    m_texture_name_mapping = nullptr;
    post(event);
}

void vyrRT_api::scene_save(const char *file_name, uint32_t flags, void *user_data)
{
    if (!scene_request_allowed(true, file_name))
        return;
    auto *event = new vyrRT_event(RT_scene_save);
    // The event may be handled after this call returns, so it carries its own name from
    // vyr_string_dup. The user data travels as a bare pointer and must stay valid until then.
    event->set(vyrRT_scene_events::kSaveName, vyr_string_dup(file_name));
    event->set(vyrRT_scene_events::kSaveFlags, flags);
    event->set(vyrRT_scene_events::kSaveUserData, user_data);
    scene_request_post(event);
}

void vyrRT_api::scene_link(vyrScene_api *target)
{
    if (!scene_request_allowed(false, target))
        return;
    auto *event = new vyrRT_event(RT_scene_link);
    // Only the pointer is stored, so the target must still exist when the event is handled.
    event->set(vyrRT_scene_events::kLinkTarget, target);
    scene_request_post(event);
}

void vyrRT_api::scene_set_save(const char *file_name)
{
    if (!scene_request_allowed(true, file_name))
        return;
    auto *event = new vyrRT_event(RT_scene_set_save);
    event->set(vyrRT_scene_events::kSaveName, vyr_string_dup(file_name));
    scene_request_post(event);
}

// Takes effect with the next save, link or set save. A second call before that replaces the first
// mapping.
void vyrRT_api::texture_name_mapping_set(vyrRT_texture_name_mapping *mapping)
{
    m_texture_name_mapping = mapping;
}

// The library offers no way yet to remove the whole model.
void vyrRT_api::model_clear()
{
    vyrRT_operations::report_unavailable("model_clear");
}

// Returns the state from before the change. With both arguments true, set comes last and the flag
// ends up true.
bool vyrRT_api::scene_modified(bool clear, bool set)
{
    if (!m_session)
        return false;
    const bool was = m_session->scene_modified.load();
    if (clear)
        m_session->scene_modified.store(false);
    if (set)
        m_session->scene_modified.store(true);
    return was;
}

// Also covers links and set saves, which raise the same flag. With nothing pending it returns the
// stored status at once; -1 can mean no session or a timeout.
int32_t vyrRT_api::scene_save_wait(uint32_t timeout_ms)
{
    if (!m_session)
        return -1;
    if (!wait_cleared(m_session->save_pending, kSavePollMs, timeout_ms))
        return -1;
    return m_session->save_status.load();
}

bool vyrRT_api::material_file_save(const char *file_name, const std::vector<uint32_t> &material_ids)
{
    vyrRT_operations::report_unavailable("material_file_save");
    return false;
}
