/*
 * Finds the handler for an event by its type and runs it, with the session's own handlers defined
 * here and the others gathered from further groups. Most handlers here only set flags in the batch
 * or the session. The call-back handler also moves the queue on and gives up the scene lock for a
 * while.
 */
#include "rtapi/events/vyrrt_event_handlers.h"

#include "rtapi/api/vyrrt_api.h"
#include "rtapi/api/vyrrt_session.h"
#include "rtapi/api/vyrrt_sync_word.h"

namespace vyrRT_event_handlers {

namespace {

// Gives RT_nop an entry, so that it passes without the warning in handle().
void onNop(vyrRT_session &, vyrRT_batch &, vyrRT_event &) {}

void onSync(vyrRT_session &, vyrRT_batch &, vyrRT_event &event)
{
    if (auto *word = event.get<vyrRT_sync_word *>(kSyncWord)) {
        word->set_done();
        // Comes after set_done because it may free the word. The slot is then cleared, or the
        // event's destructor would release it again.
        word->release();
        event.set<vyrRT_sync_word *>(kSyncWord, nullptr);
    }
}

void onPauseRender(vyrRT_session &session, vyrRT_batch &, vyrRT_event &event)
{
    const bool on = event.get<uint8_t>(kPauseOn) != 0;
    // All three flags take the same value, so a resume also clears finished.
    session.pause_request.store(on, std::memory_order_release);
    session.paused.store(on, std::memory_order_release);
    session.finished.store(on, std::memory_order_release);
}

// The function may post or take the scene lock itself, so it runs with the
// lock released and the queue already past its event.
void onCallBack(vyrRT_session &session, vyrRT_batch &batch, vyrRT_event &event)
{
    // The queue keeps the event as its dummy: the copy takes the data over.
    vyrRT_event *copy = event.take();
    session.events.consumed(&event);
    batch.event_consumed = true;
    const auto function = copy->get<vyrRT_callback>(kCallBackFunction);
    bool again = false;
    if (function) {
        // The lock must be held on entry; it is taken again before the batch is touched.
        vyr_unlock(session.scene_lock);
        again = function(copy->get<void *>(kCallBackData));
        vyr_lock(session.scene_lock);
    }
    // A deferred copy keeps its data for the next run; otherwise deleting it runs the call-back's
    // release.
    if (again)
        batch.deferred.push_back(copy);
    else
        delete copy;
}

void onRefreshRender(vyrRT_session &, vyrRT_batch &batch, vyrRT_event &event)
{
    if (event.get<uint8_t>(kRefreshMode) != 0)
        batch.update = true;
    batch.refresh = true;
    batch.result = batch.illumination_reset = batch.environment_update = true;
}

// There is one slot, so a nested begin overwrites the outer one's value.
void onBeginNoReset(vyrRT_session &, vyrRT_batch &batch, vyrRT_event &) { batch.saved_result = batch.result; }

// Only result goes back: after a refresh in between, illumination_reset and environment_update
// stay set.
void onEndNoReset(vyrRT_session &, vyrRT_batch &batch, vyrRT_event &) { batch.result = batch.saved_result; }

constexpr Entry kHandlers[] = {
    {RT_nop, onNop},
    {RT_pause_render, onPauseRender},
    {RT_call_back, onCallBack},
    {RT_sync, onSync},
    {RT_refresh_render, onRefreshRender},
    {RT_begin_no_reset, onBeginNoReset},
    {RT_end_no_reset, onEndNoReset},
};

Handler find(uint32_t type)
{
    const Group groups[] = {session_handlers(), camera_handlers(), object_handlers(), settings_handlers(),
                            material_handlers(), scene_handlers(), job_handlers(), model_handlers()};
    // The first match wins, so an earlier group hides a later entry for the same type.
    for (const Group &g : groups) {
        for (size_t i = 0; i < g.count; ++i)
            if (g.entries[i].type == type)
                return g.entries[i].handler;
    }
    return nullptr;
}

} // namespace

Group session_handlers()
{
    return group(kHandlers);
}

bool handled(uint32_t type)
{
    return find(type) != nullptr;
}

void handle(vyrRT_session &session, vyrRT_batch &batch, vyrRT_event &event)
{
    if (Handler handler = find(event.type)) {
        handler(session, batch, event);
        return;
    }
    // The batch stays unchanged; the event's destructor still frees what the payload owns.
    vyr_warning("Render event \"%s\" is not available\n", vyrRT_event_type_name(event.type));
}

} // namespace vyrRT_event_handlers
