// What the consumer does with each render event type inside a batch.
#pragma once

#include "rtapi/events/vyrrt_event.h"

class vyrRT_session;
struct vyrRT_batch;

namespace vyrRT_event_handlers {

// Payload offsets of the types handled here.
constexpr size_t kCallBackFunction = 0; // vyrRT_callback
constexpr size_t kCallBackData = 8;     // void *
constexpr size_t kCallBackRelease = 16; // vyrRT_callback_release, may be null
constexpr size_t kSyncWord = 0;         // vyrRT_sync_word *
constexpr size_t kPauseOn = 0;          // uint8_t
constexpr size_t kRefreshMode = 0;      // uint8_t

using Handler = void (*)(vyrRT_session &, vyrRT_batch &, vyrRT_event &);

struct Entry {
    uint32_t type;
    Handler handler;
};

// The handlers of one family of events.
struct Group {
    const Entry *entries;
    size_t count;
};

template <size_t N>
constexpr Group group(const Entry (&entries)[N])
{
    return {entries, N};
}

// One per family, each in its own file.
Group session_handlers();
Group camera_handlers();
Group object_handlers();
Group settings_handlers();
Group material_handlers();
Group job_handlers();
Group scene_handlers();
Group model_handlers();

// Handles one event under the scene lock; types without a handler here
// are reported and dropped.
void handle(vyrRT_session &session, vyrRT_batch &batch, vyrRT_event &event);
// True for the types this program handles.
bool handled(uint32_t type);

} // namespace vyrRT_event_handlers
