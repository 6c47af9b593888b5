// Saves and links on the render thread: the scene lock is held, so the
// written file shows one consistent state of the scene.
#include "rtapi/events/vyrrt_event_handlers.h"
#include "rtapi/scene/vyrrt_scene_events.h"
#include "rtapi/scene/vyrrt_scene_write.h"
#include "rtapi/api/vyrrt_session.h"
#include "rtapi/api/vyrrt_api.h"
#include "vyrrender/scenefile/vyrsceneapi.h"
#include "vyrrender/scenefile/vyrtexturenames.h"

namespace vyrRT_event_handlers {

namespace {

using namespace vyrRT_scene_events;

// Gives null when the session has no api yet; both handlers pass that on unchecked.
vyrScene *sceneOf(vyrRT_session &session) { return session.api ? session.api->scene_get() : nullptr; }

// The request is done: its waiters see both flags clear, and the scene
// counts as not modified.
void requestDone(vyrRT_session &session, vyrRT_batch &batch)
{
    // The release stores come after all the work of the request, so a waiter that reads a cleared
    // flag with acquire also sees what was written before it.
    batch.scene_modified = false;
    session.job_pending.store(false, std::memory_order_release);
    session.save_pending.store(false, std::memory_order_release);
}

void onSceneSave(vyrRT_session &session, vyrRT_batch &batch, vyrRT_event &event)
{
    char *name = event.get<char *>(kSaveName);
    session.job_pending.store(true, std::memory_order_release);
    vyrScene *scene = sceneOf(session);
    vyr_mode_set(scene, "Saving");
    vyr_progress_set(scene, nullptr, 0.0);
    // Only RT_scene_save carries flags in its payload. For RT_scene_set_save the slot is not read
    // and 0 is passed, while the third argument of scene_write tells the two apart.
    const uint32_t flags = event.type == RT_scene_save ? event.get<uint32_t>(kSaveFlags) : 0;
    {
        // The block limits the texture name mapping to the write itself; it ends before the name
        // is freed and the waiters are released.
        vyrTexture_name_scope names(event.get<vyrRT_texture_name_mapping *>(kSaveMapping), VYR_TEXTURE_NAMES_WRITE);
        session.scene_write(scene, name, event.type == RT_scene_set_save, flags);
    }
    // The handler owns the name. Clearing the slot keeps a freed pointer out of the event, which
    // lives on in the queue.
    vyr_free(name);
    event.set<char *>(kSaveName, nullptr);
    requestDone(session, batch);
}

void onSceneLink(vyrRT_session &session, vyrRT_batch &batch, vyrRT_event &event)
{
    auto *target = event.get<vyrScene_api *>(kLinkTarget);
    session.job_pending.store(true, std::memory_order_release);
    vyrScene *scene = sceneOf(session);
    vyr_mode_set(scene, "Linking");
    vyr_progress_set(scene, nullptr, 0.0);
    // Without a target nothing is written, yet requestDone must still run, or job_pending set
    // above would stay set and its waiters would not get on.
    if (target) {
        vyrTexture_name_scope names(event.get<vyrRT_texture_name_mapping *>(kSaveMapping), VYR_TEXTURE_NAMES_WRITE);
        vyr_scene_write_body(target, session, scene, 0, false);
    }
    requestDone(session, batch);
}

constexpr Entry kHandlers[] = {
    {RT_scene_save, onSceneSave},
    {RT_scene_set_save, onSceneSave},
    {RT_scene_link, onSceneLink},
};

} // namespace

Group scene_handlers()
{
    return group(kHandlers);
}

} // namespace vyrRT_event_handlers
