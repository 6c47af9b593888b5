// Scene-level requests: saves, links and the model clear are posted to the
// render thread, which writes between frames under the scene lock.
#include "rtapi/api/vyrrt_api.h"
#include "rtapi/api/vyrrt_apilock.h"
#include "rtapi/events/vyrrt_event.h"
#include "rtapi/materials/vyrrt_material_file.h"
#include "rtapi/scene/vyrrt_scene_events.h"
#include "rtapi/api/vyrrt_session.h"

namespace {

constexpr uint32_t kSavePollMs = 5;
constexpr uint32_t kModelClearPollMs = 50;
constexpr uint32_t kModelClearLimitMs = 60000;

} // namespace

// Without a running render loop the queue is handled on this thread.
bool vyrRT_api::wait_cleared(const std::atomic<bool> &flag, uint32_t step_ms, uint32_t limit_ms)
{
    // The render thread clears the flag later in its own batch.
    if (m_session->on_render_thread())
        return !flag.load(std::memory_order_acquire);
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

bool vyrRT_api::scene_request_allowed()
{
    if (!m_session) {
        vyr_warning("API not initialized\n");
        return false;
    }
    if (is_busy()) {
        vyr_warning("Busy\n");
        return false;
    }
    return true;
}

bool vyrRT_api::scene_request_allowed(bool needs_name, const void *target)
{
    if (!scene_request_allowed())
        return false;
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
    m_session->save_pending.store(true, std::memory_order_release);
    m_session->job_pending.store(true, std::memory_order_release);
    event->set(vyrRT_scene_events::kSaveMapping, m_texture_name_mapping);
    m_texture_name_mapping = nullptr;
    post(event);
}

void vyrRT_api::scene_save(const char *file_name, uint32_t flags, void *user_data)
{
    if (!scene_request_allowed(true, file_name))
        return;
    auto *event = new vyrRT_event(RT_scene_save);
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

void vyrRT_api::texture_name_mapping_set(vyrRT_texture_name_mapping *mapping)
{
    m_texture_name_mapping = mapping;
}

// The caller waits for the render thread, but not for ever: a render
// thread that never comes back must not hang the caller with it.
void vyrRT_api::model_clear()
{
    if (!scene_request_allowed())
        return;
    m_session->job_pending.store(true, std::memory_order_release);
    post(new vyrRT_event(RT_model_clear));
    // On the render thread the clear follows later in this batch.
    if (m_session->on_render_thread())
        return;
    if (!wait_cleared(m_session->job_pending, kModelClearPollMs, kModelClearLimitMs))
        vyr_warning("Model clear not done after %u s; not waiting any longer\n", kModelClearLimitMs / 1000);
}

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

int32_t vyrRT_api::scene_save_wait(uint32_t timeout_ms)
{
    if (!m_session)
        return -1;
    if (!wait_cleared(m_session->save_pending, kSavePollMs, timeout_ms))
        return -1;
    return m_session->save_status.load();
}

bool vyrRT_api::material_file_save(const char *file_name, int32_t version, const char *const *names,
                                   vyrMaterial *const *materials, uint32_t count, const void *icon,
                                   int32_t icon_length)
{
    namespace file = vyrRT_material_file;
    file::SaveRequest request;
    request.path = file_name;
    request.version = version;
    request.names = names;
    request.materials = materials;
    request.count = count;
    request.icon = icon;
    request.icon_length = icon_length;
    request.product_text = m_session ? m_session->product_text : "Solvane 8";
    // The render thread edits materials under the scene lock.
    vyrRT_api_lock lock(*this, m_session && !scene_locked_here() && !in_hierarchy_update());
    const file::SaveResult result = file::save(request);
    lock.release();
    if (result == file::SaveResult::OPEN_FAILED)
        vyr_error("Could not open material file \"%s\" for writing\n", file_name ? file_name : "");
    else if (result == file::SaveResult::WRITE_FAILED)
        vyr_error("Failure saving material file \"%s\"\n", file_name);
    // Status codes of a material save, by result: saved, not opened, not written.
    constexpr int32_t kStatus[] = {0, 1, 2};
    if (m_session)
        m_session->save_status.store(kStatus[int(result)]);
    return result == file::SaveResult::SAVED;
}
