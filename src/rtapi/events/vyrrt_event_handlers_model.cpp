// Removing the whole model on the render thread, between frames.
#include "rtapi/api/vyrrt_api.h"
#include "rtapi/events/vyrrt_event_handlers.h"
#include "rtapi/scene/vyrrt_scene_update.h"
#include "rtapi/api/vyrrt_session.h"
#include "vyrrender/scene/vyrscenedb.h"
#include "vyrrender/shaders/vyrshaderinfo.h"

namespace vyrRT_event_handlers {

namespace {

constexpr int32_t kClearHierarchy = 1;

void tellEnvironment(vyrRT_session &session, vyrRT_batch &batch, void *data)
{
    if (batch.environment && session.api)
        vyr_call_info_shader(session.api->ray_get(), batch.environment, VYR_INFO_MODEL_CLEAR, data);
}

void onModelClear(vyrRT_session &session, vyrRT_batch &batch, vyrRT_event &)
{
    int32_t on = 1;
    tellEnvironment(session, batch, &on);
    vyr_clear_scene(session.api ? session.api->scene_get() : nullptr, kClearHierarchy);
    tellEnvironment(session, batch, nullptr);
    if (session.scene_update)
        session.scene_update->geometry_changed(nullptr);
    batch.result = batch.illumination_reset = batch.environment_update = true;
    batch.update = batch.camera_changed = true;
    // The poster returns as soon as the job flag clears, before the batch
    // ends: it must already see the scene as not modified.
    batch.scene_modified = false;
    session.scene_modified.store(false, std::memory_order_release);
    session.job_pending.store(false, std::memory_order_release);
}

constexpr Entry kHandlers[] = {
    {RT_model_clear, onModelClear},
};

} // namespace

Group model_handlers()
{
    return group(kHandlers);
}

} // namespace vyrRT_event_handlers
