/*
 * Runs the render session's event handling from both sides: a bare session whose batches the tests
 * call by hand, and the API object whose flush, sync, lock and exit calls reach the same queue.
 * Events are posted, a batch takes them in order and applies them, and the results are read back
 * from the session's flags. The finish rules (passes, frames shown, time) are checked by giving
 * batches chosen pass numbers. Ownership is the other thread through the tests: queued events,
 * sync words shared with a waiter, and call-back data with a release function must each be freed
 * once.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "facadetest.h"
#include "rtapi/events/vyrrt_event.h"
#include "rtapi/events/vyrrt_event_handlers.h"
#include "rtapi/events/vyrrt_event_queue.h"
#include "rtapi/api/vyrrt_opt.h"
#include "rtapi/scene/vyrrt_scene_update.h"
#include "rtapi/api/vyrrt_session.h"
#include "rtapi/api/vyrrt_sync_word.h"
#include "vyrrender/scene/vyrscenedb.h"

namespace {

using namespace facadetest;
using testsupport::MessageCapture;
namespace handlers = vyrRT_event_handlers;

TEST(EventTypes, NamesFollowTheirValues)
{
    EXPECT_STREQ(vyrRT_event_type_name(RT_nop), "RT_nop");
    EXPECT_STREQ(vyrRT_event_type_name(6), "RT_render_image");
    EXPECT_STREQ(vyrRT_event_type_name(65), "RT_call_back");
    EXPECT_STREQ(vyrRT_event_type_name(66), "RT_sync");
    EXPECT_STREQ(vyrRT_event_type_name(84), "RT_execute_geometry_shaders");
    EXPECT_STREQ(vyrRT_event_type_name(RT_LAST), "RT_LAST");
    // RT_LAST is 85 and still has a name of its own, so 86 is the first number that falls back to
    // "?".
    EXPECT_EQ(RT_LAST, 85u);
    EXPECT_STREQ(vyrRT_event_type_name(86), "?");
}

// Producers append and free what the consumer has passed while it takes:
// every event must arrive once, in each producer's order, and nothing may
// be freed twice or while in use (the sanitizer builds see that).
TEST(EventQueue, ManyProducersOneConsumer)
{
    constexpr int kProducers = 4;
    constexpr int kEach = 20000;
    vyrRT_event_queue queue;
    std::atomic<int> started{0};
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p) {
        producers.emplace_back([&queue, &started, p] {
            ++started;
            for (int i = 0; i < kEach; ++i) {
                auto *e = new vyrRT_event(RT_nop);
                // The payload is addressed by offset: the producer number at 0 and its running
                // count at 4, four bytes each.
                e->set<int32_t>(0, p);
                e->set<int32_t>(4, i);
                queue.push(e);
            }
        });
    }
    // next[p] is the count expected from producer p. Events of different producers may interleave
    // freely, so order is tracked per producer.
    std::vector<int> next(kProducers, 0);
    int taken = 0;
    bool ordered = true;
    // The loop ends by count, 4 * 20000 = 80000 events, because an empty queue may just mean the
    // producers are slow.
    while (taken < kProducers * kEach) {
        vyrRT_event *e = queue.peek();
        if (!e) {
            std::this_thread::yield();
            continue;
        }
        const int p = e->get<int32_t>(0);
        ordered = ordered && e->get<int32_t>(4) == next[p];
        ++next[p];
        // After this call a producer may free the event, so both payload fields are read before
        // it.
        queue.consumed(e);
        ++taken;
    }
    // The threads use the queue by reference and must have ended before it is checked and
    // destroyed.
    for (auto &t : producers)
        t.join();
    EXPECT_TRUE(ordered);
    EXPECT_TRUE(queue.empty());
    // Some left unconsumed: the destructor frees them.
    queue.push(new vyrRT_event(RT_nop));
}

// A session without an API object around it. The destructor body deletes the scene while the
// session still exists, since members are destroyed after it.
class Session : public testing::Test {
protected:
    Session() : m_session(&m_options, &m_cell) { m_scene = vyr_scene_new(); }
    ~Session() override { vyr_scene_delete(m_scene); }

    // Handles what is queued on the calling thread, as the render loop would for the given pass.
    // The result tells whether the renderer has something new to show; finished reports whether
    // rendering is done.
    bool batch(int32_t pass = 1, bool *finished = nullptr)
    {
        return m_session.process_events(m_scene, nullptr, pass, finished);
    }

    // The options and the shader slot are declared before the session because it is constructed
    // with their addresses.
    vyrRT_opt m_options;
    vyrShader *m_cell = nullptr;
    vyrRT_session m_session;
    vyrScene *m_scene = nullptr;
};

TEST_F(Session, EmptyBatchChangesNothing)
{
    EXPECT_FALSE(batch());
    EXPECT_FALSE(m_session.processing_events.load());
}

TEST_F(Session, SyncAndPauseEvents)
{
    // The waiter has its own hold on the word, so it stays readable after the batch has handled
    // the event, until release().
    vyrRT_sync_word *word = m_session.post_sync();
    auto *pause = new vyrRT_event(RT_pause_render);
    pause->set<uint8_t>(handlers::kPauseOn, 1);
    m_session.post(pause);
    EXPECT_TRUE(m_session.events_pending.load());

    EXPECT_FALSE(batch()); // nothing the renderer must show
    EXPECT_TRUE(word->done());
    word->release();
    // One pause event sets both flags: a paused session also counts as finished.
    EXPECT_TRUE(m_session.paused.load());
    EXPECT_TRUE(m_session.finished.load());
    EXPECT_FALSE(m_session.events_pending.load());
    EXPECT_TRUE(m_session.events.empty());
}

// An event with no handler is traced, warned about and still taken off the queue, so it cannot
// block the events behind it.
TEST_F(Session, TraceAndEventsWithoutHandler)
{
    m_session.trace_events = true;
    m_session.post(new vyrRT_event(RT_render_image));
    m_session.post(new vyrRT_event(RT_nop));
    MessageCapture messages;
    batch();
    EXPECT_EQ(messages.count(VYR_MSG_INFO, "Process event \"RT_render_image\"\n"), 1);
    EXPECT_EQ(messages.count(VYR_MSG_INFO, "Process event \"RT_nop\"\n"), 1);
    EXPECT_EQ(messages.count(VYR_MSG_WARNING, "Render event \"RT_render_image\" is not available\n"), 1);
    EXPECT_TRUE(m_session.events.empty());
}

// Steers callBack and records what it saw. With keepFor at 0 the call runs once; lockFree starts
// true and one failed attempt clears it for good.
struct CallBackState {
    vyrRT_session *session = nullptr;
    int calls = 0;
    int keepFor = 0;
    bool postNop = false;
    bool lockFree = true;
};

// Returning true asks for another call in the next batch. The lock attempt is a real test even on
// the batch's own thread, because a held scene lock refuses its holder too, as
// LockTakesTheSceneLock shows.
bool callBack(void *data)
{
    auto *state = static_cast<CallBackState *>(data);
    ++state->calls;
    // The scene lock is released around the call.
    if (vyr_lock_try(state->session->scene_lock, 0))
        vyr_unlock(state->session->scene_lock);
    else
        state->lockFree = false;
    // Cleared before posting, so repeated calls post a single nop.
    if (state->postNop) {
        state->postNop = false;
        state->session->post(new vyrRT_event(RT_nop));
    }
    // With keepFor 3, calls 1 and 2 return true and call 3 returns false.
    return state->calls < state->keepFor;
}

// Fills in the event by hand with no release function, so the state stays the caller's and must
// outlive the event.
vyrRT_event *callBackEvent(CallBackState &state)
{
    auto *event = new vyrRT_event(RT_call_back);
    event->set(handlers::kCallBackFunction, &callBack);
    event->set<void *>(handlers::kCallBackData, &state);
    return event;
}

// A call-back that wants to run again is put off to the next batch. Requeued into the same one, it
// would already have reached 3 calls in the first batch.
TEST_F(Session, CallBackPostsIntoTheSameBatchAndRunsOncePerBatch)
{
    CallBackState state;
    state.session = &m_session;
    state.keepFor = 3;
    state.postNop = true;
    m_session.trace_events = true;
    m_session.post(callBackEvent(state));
    MessageCapture messages;
    batch();
    EXPECT_EQ(state.calls, 1);
    EXPECT_TRUE(state.lockFree);
    // The event it posted was handled in the same batch.
    EXPECT_EQ(messages.count(VYR_MSG_INFO, "Process event \"RT_nop\"\n"), 1);
    EXPECT_FALSE(m_session.events.empty()); // deferred for the next batch
    batch();
    EXPECT_EQ(state.calls, 2);
    batch();
    EXPECT_EQ(state.calls, 3);
    batch();
    EXPECT_EQ(state.calls, 3);
    EXPECT_TRUE(m_session.events.empty());
}

// A limit of 3 means 3 * 16 = 48 passes: 47 is one short, 48 finishes.
TEST_F(Session, PassLimitFinishesAtSixteenPassesPerUnit)
{
    m_session.pass_limit.store(3);
    bool finished = false;
    batch(47, &finished);
    EXPECT_FALSE(finished);
    batch(48, &finished);
    EXPECT_TRUE(finished);
    EXPECT_TRUE(m_session.finished.load());
}

// Both conditions are needed: more than 256 passes and at least 5 displayed frames. Pass 257 with
// 4 frames fails, as does pass 256 with 5.
TEST_F(Session, EmptySceneFinishesAfterPass256)
{
    bool finished = false;
    m_session.frames_displayed.store(4);
    batch(257, &finished);
    EXPECT_FALSE(finished);
    m_session.frames_displayed.store(5);
    batch(256, &finished);
    EXPECT_FALSE(finished);
    batch(257, &finished);
    EXPECT_TRUE(finished);
}

TEST_F(Session, TimeLimitCountsFromTheLastBatchWithEvents)
{
    m_session.time_limit.store(0.3f);
    m_session.post(new vyrRT_event(RT_nop));
    bool finished = false;
    batch(1, &finished);
    EXPECT_FALSE(finished);
    batch(2, &finished);
    EXPECT_FALSE(finished);
    // 400 ms passes the 0.3 s limit, counted from the first batch, which took the nop. The second
    // batch had no events and did not move the deadline.
    vyr_sleep(400);
    batch(3, &finished);
    EXPECT_TRUE(finished);
    // A new event renews the deadline.
    finished = false;
    m_session.post(new vyrRT_event(RT_nop));
    batch(4, &finished);
    EXPECT_FALSE(m_session.finished.load());
}

struct CountingUpdate : vyrRT_scene_update {
    int before = 0;
    int after = 0;
    void before_batch() override { ++before; }
    void after_batch() override { ++after; }
};

// Reprocess asks for a second round within the batch, but a round with nothing waiting skips the
// scene update, so each hook counts 1.
TEST_F(Session, SceneUpdateAndReprocess)
{
    CountingUpdate update;
    m_session.scene_update = &update;
    m_session.restart_on_next_batch.store(true);
    m_session.post(new vyrRT_event(RT_nop));
    m_session.reprocess.store(true);
    EXPECT_TRUE(batch());
    // The second round found nothing waiting.
    EXPECT_EQ(update.before, 1);
    EXPECT_EQ(update.after, 1);
    EXPECT_FALSE(m_session.reprocess.load());
    // A pending flag is work even with an empty queue: the update runs again and the flag is
    // taken.
    m_session.pending_flags.store(vyrRT_session::PENDING_BACKGROUND);
    batch();
    EXPECT_EQ(update.before, 2);
    EXPECT_EQ(m_session.pending_flags.load(), 0u);
    // The update is a local and dies before the session, which must not keep its address.
    m_session.scene_update = nullptr;
}

// With no render loop running, the waiter runs the batch itself, so it returns well within a
// second. The word is passed straight in and the test does not release it.
TEST_F(Session, WaitWithoutRenderLoopHandlesTheQueueHere)
{
    m_session.post(new vyrRT_event(RT_nop));
    const double start = vyr_get_time();
    m_session.wait_handled(m_session.post_sync(), 5, m_scene, nullptr);
    EXPECT_LT(vyr_get_time() - start, 1.0);
    EXPECT_TRUE(m_session.events.empty());
}

TEST_F(Session, WaitOnAStoppedRenderLoopTakesOverTheQueue)
{
    // Claims a running loop that handles nothing, so the waiter first waits and takes over the
    // queue when the flag drops.
    m_session.running.store(true);
    vyrRT_sync_word *word = m_session.post_sync();
    std::thread stopper([this] {
        vyr_sleep(30);
        m_session.running.store(false); // the render loop ended without the batch
    });
    m_session.wait_handled(word, 5, m_scene, nullptr);
    stopper.join();
    EXPECT_TRUE(m_session.events.empty());
}

// The abort flag ends the wait with the sync event still queued. The batch below then completes a
// word nobody is waiting for.
TEST_F(Session, WaitGivesUpOnAbort)
{
    m_session.running.store(true);
    m_scene->abort_flag.store(1);
    m_session.wait_handled(m_session.post_sync(), 5, m_scene, nullptr);
    // The sync word outlives the waiter; the late handler still finds it.
    m_session.running.store(false);
    m_scene->abort_flag.store(0);
    batch();
    EXPECT_TRUE(m_session.events.empty());
}

// Samples must stay 5 while another thread changes a different field, so neither a torn copy nor a
// write of stale options may get through.
TEST_F(Session, RenderOptionsCopiesAreGuarded)
{
    vyrRT_render_options o;
    o.samples = 5;
    m_session.render_options_set(o);
    std::thread writer([this] {
        for (int i = 0; i < 1000; ++i)
            m_session.animation_time_set(float(i));
    });
    for (int i = 0; i < 1000; ++i)
        EXPECT_EQ(m_session.render_options_get().samples, 5);
    writer.join();
    EXPECT_FLOAT_EQ(m_session.render_options_get().animation_set_time, 999.0f);
}

class ApiSession : public InitializedApi {};

TEST_F(ApiSession, SyncWithoutRendererReturnsAtOnceWithoutPosting)
{
    // With no renderer there is nothing to wait for, so sync succeeds without leaving an event
    // behind.
    EXPECT_TRUE(m_api->sync());
    EXPECT_TRUE(m_api->session()->events.empty());
}

TEST_F(ApiSession, FlushHandlesQueuedEventsOnTheCaller)
{
    CallBackState state;
    state.session = m_api->session();
    m_api->call_back(&callBack, &state, nullptr);
    m_api->events_flush(true);
    EXPECT_EQ(state.calls, 1);
    EXPECT_TRUE(m_api->session()->events.empty());
    m_api->events_flush(true); // nothing pending: nothing done
    EXPECT_EQ(state.calls, 1);
}

// A call-back's data, owned by its event: freed through the release, once,
// whether the call ran or not.
struct OwnedCall {
    // The counters live outside the released data, so they can be read after it is gone.
    int calls = 0;
    int released = 0;
    int keepFor = 1;
};

struct OwnedData {
    OwnedCall *counts;
};

bool ownedCall(void *data)
{
    OwnedCall &counts = *static_cast<OwnedData *>(data)->counts;
    // With keepFor 2 the first call gives 1 < 2, true, and the second 2 < 2, false.
    return ++counts.calls < counts.keepFor;
}

void releaseOwned(void *data)
{
    auto *owned = static_cast<OwnedData *>(data);
    ++owned->counts->released;
    delete owned;
}

// Without a session no event can take over the data, so call_back itself has to release it before
// returning.
TEST(CallBackOwnership, WithoutASessionTheDataIsReleasedUnrun)
{
    ApiPtr api = newApi();
    ASSERT_EQ(api->session(), nullptr);
    OwnedCall counts;
    api->call_back(&ownedCall, new OwnedData{&counts}, &releaseOwned);
    EXPECT_EQ(counts.calls, 0);
    EXPECT_EQ(counts.released, 1);
}

TEST_F(ApiSession, CallBackDataIsReleasedAfterItsLastCall)
{
    OwnedCall counts;
    counts.keepFor = 2;
    m_api->call_back(&ownedCall, new OwnedData{&counts}, &releaseOwned);
    m_api->events_flush(true);
    EXPECT_EQ(counts.calls, 1);
    EXPECT_EQ(counts.released, 0); // asked again: still the event's
    m_api->events_flush(true);
    EXPECT_EQ(counts.calls, 2);
    EXPECT_EQ(counts.released, 1);
    // The queue keeps a handled event as its dummy until later posts free
    // it: that must not release the data again.
    OwnedCall next;
    m_api->call_back(&ownedCall, new OwnedData{&next}, &releaseOwned);
    m_api->events_flush(true);
    // Destroying the API object also frees the last handled event, which must not release its data
    // a second time.
    m_api.reset();
    EXPECT_EQ(counts.released, 1);
    EXPECT_EQ(next.released, 1);
}

TEST_F(ApiSession, CallBackStillQueuedAtExitIsReleasedUnrun)
{
    OwnedCall counts;
    m_api->call_back(&ownedCall, new OwnedData{&counts}, &releaseOwned);
    m_api.reset();
    EXPECT_EQ(counts.calls, 0);
    EXPECT_EQ(counts.released, 1);
}

TEST_F(ApiSession, LockTakesTheSceneLock)
{
    m_api->lock();
    EXPECT_TRUE(m_api->scene_locked());
    EXPECT_FALSE(vyr_lock_try(m_api->session()->scene_lock, 0));
    m_api->unlock();
    EXPECT_FALSE(m_api->scene_locked());
    // A successful try takes the lock, so it has to be unlocked again below.
    EXPECT_TRUE(vyr_lock_try(m_api->session()->scene_lock, 0));
    vyr_unlock(m_api->session()->scene_lock);
}

TEST_F(ApiSession, ExitFreesEventsStillQueued)
{
    m_api->post(new vyrRT_event(RT_nop));
    m_api->post(new vyrRT_event(RT_object_hide));
    // A waiter that gave up left its word with the event alone.
    m_api->session()->post_sync()->release();
    // Exit empties the queue, handled or not, and clears the session and scene pointers.
    m_api->exit();
    EXPECT_EQ(m_api->session(), nullptr);
    EXPECT_EQ(m_api->scene_get(), nullptr);
    m_api->post(new vyrRT_event(RT_nop)); // dropped without a session
}

} // namespace
