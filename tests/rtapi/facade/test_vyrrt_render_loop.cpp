/*
 * Tests that drive a session's render loop through the api facade and check what it does on
 * starts, stops, pauses, holds, camera and settings changes and posted events. Most tests start
 * the loop, set the sampler's resolution, then poll for frames against a deadline, so a stalled
 * loop fails the test instead of hanging it. What the loop did is read from the atomics of the
 * shared session, such as running, paused, new_frame and frames_rendered. Because the loop runs on
 * another thread, a test has to wait for a frame, a flag or sync() before it trusts those values,
 * and options meant for the first frame are set before the start.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "facadetest.h"
#include "rtapi/scene/vyrrt_camera.h"
#include "rtapi/events/vyrrt_event.h"
#include "rtapi/api/vyrrt_session.h"
#include "rtapi/settings/vyrrt_settings.h"
#include "vyrrender/pt/ptpng.h"
#include "vyrrender/render/vyrimagesampler.h"
#include "vyrrender/render/vyrrenderers.h"
#include "vyrrender/render/vyrtraceworld.h"

namespace {

using namespace facadetest;
using testsupport::MessageCapture;

// A limit for giving up, not an expected duration: the polling loops end as soon as their
// condition holds.
constexpr double kFrameWaitSeconds = 60.0;

// Call-back that counts its own runs. `data` must point to a std::atomic<int> that outlives every
// queued call, as the render thread may increment it while the test thread reads it.
bool countCall(void *data)
{
    static_cast<std::atomic<int> *>(data)->fetch_add(1);
    return false;
}

// Helpers return bool rather than asserting, because a gtest ASSERT inside a helper would only
// leave the helper. Tests wrap the calls in ASSERT_TRUE to stop at the failing step.
class RenderLoop : public CubeApi {
protected:
    // Succeeds only for a real start: render_begin() answers 0 when the loop already runs, and the
    // resolution is then left as it was.
    bool begin(int side)
    {
        if (m_api->render_begin() != 1)
            return false;
        m_api->realtime_sampler()->set_resolution(side, side);
        return true;
    }

    // Started with a hold after its first frame, which `frame` takes.
    bool beginHeld(vyr::pt::Frame8 &frame)
    {
        // Armed before the start, since a hold sent to a running loop could arrive after a second
        // pass and break the tests that expect exactly one rendered frame.
        m_api->render_hold_after_frame(true);
        return begin(16) && takeFrames(1, frame);
    }

    // Takes `count` new frames, polling; false when they do not come in time.
    bool takeFrames(int count, vyr::pt::Frame8 &frame)
    {
        // One deadline covers all `count` frames together, not each of them.
        const double limit = vyr_get_time() + kFrameWaitSeconds;
        int taken = 0;
        while (taken < count && vyr_get_time() < limit) {
            // Only a take that delivers a new frame counts. `frame` ends up holding the last one
            // taken.
            if (m_api->realtime_frame_take(true, &frame, nullptr))
                ++taken;
            else
                vyr_sleep(2);
        }
        return taken == count;
    }

};

TEST_F(RenderLoop, RendersTheCubeProgressively)
{
    vyr::pt::Frame8 frame;
    EXPECT_EQ(m_api->realtime_frame_take(true, &frame, nullptr), 0); // not begun
    ASSERT_TRUE(begin(64));
    EXPECT_TRUE(m_api->renderer_running());
    ASSERT_TRUE(takeFrames(20, frame));
    ASSERT_EQ(frame.width, 64);
    ASSERT_EQ(frame.height, 64);
    ASSERT_TRUE(vyr::pt::writePng("/tmp/facade_cube.png", frame));
    // Compares every later pixel with the first one, channel by channel and without alpha: i = 9
    // is channel 1 of pixel 2 and is held against rgba[1]. A picture of one flat colour leaves
    // `varies` false.
    bool varies = false;
    for (size_t i = 4; i < frame.rgba.size() && !varies; ++i)
        varies = (i % 4 != 3) && frame.rgba[i] != frame.rgba[i % 4];
    EXPECT_TRUE(varies);
    // A lower bound, since the loop keeps rendering while the test looks at the frame.
    EXPECT_GE(m_api->session()->frames_displayed.load(), 20u);
    EXPECT_GT(m_api->fps_get(), 0.0f);

    vyr::pt::FloatFrame floats;
    const double limit = vyr_get_time() + kFrameWaitSeconds;
    while (!m_api->realtime_frame_take2(true, &floats, nullptr) && vyr_get_time() < limit)
        vyr_sleep(2);
    EXPECT_EQ(floats.width, 64);

    // Capturing starts here so that only the refused second start is counted. The loop it found
    // running must survive it, which is why a normal stop follows.
    MessageCapture messages;
    EXPECT_EQ(m_api->render_begin(), 0);
    EXPECT_EQ(messages.count(VYR_MSG_CRITICAL, "render_begin() already called.\n"), 1);
    m_api->render_stop();
    EXPECT_FALSE(m_api->renderer_running());
    EXPECT_FALSE(m_api->session()->running.load());
}

// A frame waiter wakes with the frame, and at once when no render thread
// runs.
TEST_F(RenderLoop, FrameWaitsEndWithTheFrameOrWithoutARenderThread)
{
    double start = vyr_get_time();
    // The 20000 ms asked for is twice the 10 s allowed below, so a call that really waited would
    // fail the time check.
    EXPECT_FALSE(m_api->realtime_frame_wait(20000));
    EXPECT_LT(vyr_get_time() - start, 10.0) << "no render thread: no wait";

    ASSERT_TRUE(begin(32));
    bool woke = false;
    const double limit = vyr_get_time() + kFrameWaitSeconds;
    // Waits in slices of one second so that the overall deadline is looked at between them. A
    // false here only means that no frame came in that slice.
    while (!woke && vyr_get_time() < limit)
        woke = m_api->realtime_frame_wait(1000);
    ASSERT_TRUE(woke);
    // Waiting does not consume the frame: the flag stays set until something takes it.
    EXPECT_TRUE(m_api->session()->new_frame.load());

    m_api->render_stop();
    // Clears what the finished run may have left behind. With the flag still set, the wait could
    // succeed on an old frame and the stopped case would go untested.
    m_api->session()->new_frame.store(false);
    start = vyr_get_time();
    EXPECT_FALSE(m_api->realtime_frame_wait(20000));
    EXPECT_LT(vyr_get_time() - start, 10.0) << "stopped: no wait";
}

// A camera change restarts the image from the world the render built.
TEST_F(RenderLoop, CameraChangesKeepTheBuiltWorld)
{
    ASSERT_TRUE(begin(32));
    vyr::pt::Frame8 frame;
    ASSERT_TRUE(takeFrames(2, frame));
    // Keeping this shared_ptr holds the first world alive, so a rebuilt world cannot reuse its
    // address and pass the pointer comparison below.
    const std::shared_ptr<const vyrTrace_world> world = vyr_scene_trace_world(m_api->scene_get());
    ASSERT_NE(world, nullptr);
    vyrRT_camera record;
    record.update_mask = VYR_RT_CAMERA_FOV;
    record.fov = 20.f;
    m_api->camera_set_active(&record);
    // More than one frame, because a frame finished before the camera change may still be waiting
    // to be taken.
    ASSERT_TRUE(takeFrames(3, frame));
    EXPECT_FLOAT_EQ(vyr_camera_get(m_api->scene_get())->fov, 20.f);
    EXPECT_EQ(vyr_scene_trace_world(m_api->scene_get()), world);
    m_api->render_stop();
}

// Root mean square difference of the colour channels, alpha left out. Pixels (1, 0, 0) and (0, 0,
// 0) give sum 1 over n 3, so about 0.577. Only the length both buffers share is compared, and with
// nothing in common the result is 0, so a caller must check elsewhere that it has real frames.
double rmsDifference(const vyr::pt::FloatFrame &a, const vyr::pt::FloatFrame &b)
{
    double sum = 0;
    size_t n = 0;
    for (size_t i = 0; i < a.rgba.size() && i < b.rgba.size(); ++i) {
        if (i % 4 == 3)
            continue;
        const double d = double(a.rgba[i]) - double(b.rgba[i]);
        sum += d * d;
        ++n;
    }
    return n ? std::sqrt(sum / double(n)) : 0.0;
}

// Keeps snapshots of one running render as its sample count grows, then measures each against the
// last frame taken. The difference has to fall strictly from one snapshot to the next.
TEST_F(RenderLoop, FramesConvergeTowardsALongRender)
{
    ASSERT_TRUE(begin(24));
    // Must ascend, as only the next target is looked at. A take stores at most one snapshot: if
    // polling jumps from 5 to 40 samples, the frame at 40 is kept for target 8 and the following
    // frame for target 32.
    const uint32_t targets[] = {2, 8, 32, 128};
    std::vector<vyr::pt::FloatFrame> kept;
    vyr::pt::FloatFrame frame;
    const double limit = vyr_get_time() + 4 * kFrameWaitSeconds;
    while (frame.info.samples < 512 && vyr_get_time() < limit) {
        if (!m_api->realtime_frame_take2(true, &frame, nullptr)) {
            vyr_sleep(1);
            continue;
        }
        if (kept.size() < std::size(targets) && frame.info.samples >= targets[kept.size()])
            kept.push_back(frame);
    }
    m_api->render_stop();
    ASSERT_GE(frame.info.samples, 512u) << "the long render did not finish in time";
    ASSERT_EQ(kept.size(), std::size(targets));
    // Larger than any difference expected here, so the first snapshot passes and sets the bar for
    // the second.
    double previous = 1e30;
    for (const vyr::pt::FloatFrame &early : kept) {
        const double difference = rmsDifference(early, frame);
        EXPECT_LT(difference, previous) << "at " << early.info.samples << " samples";
        previous = difference;
    }
}

TEST_F(RenderLoop, ImageBlocksCarryTheNewestFrameUntilHandedBack)
{
    vyrImage_block block;
    EXPECT_FALSE(m_api->realtime_image_get(&block, nullptr)) << "nothing rendered yet";
    m_api->realtime_sampler_query(0, &block, nullptr);
    ASSERT_TRUE(begin(16));
    vyr::pt::Frame8 frame;
    ASSERT_TRUE(takeFrames(1, frame));
    // A new frame is flagged once; the same frame again carries no mark.
    const double limit = vyr_get_time() + kFrameWaitSeconds;
    // takeFrames() has already consumed one frame, so this waits for another that nobody has taken
    // yet.
    while (!m_api->session()->new_frame.load() && vyr_get_time() < limit)
        vyr_sleep(1);
    // With the loop paused, no further frame can raise the flag between the two gets below, so
    // both describe the same picture.
    m_api->pause_render(true, true);
    vyrImage_block fresh;
    ASSERT_TRUE(m_api->realtime_image_get(&fresh, nullptr));
    EXPECT_TRUE(fresh.flags & VYR_IMAGE_BLOCK_NEW);
    EXPECT_EQ(fresh.width, 16);
    EXPECT_EQ(fresh.height, 16);
    EXPECT_NE(fresh.pixels, nullptr);
    vyrImage_block again;
    ASSERT_TRUE(m_api->realtime_image_get(&again, nullptr));
    EXPECT_FALSE(again.flags & VYR_IMAGE_BLOCK_NEW);
    // Both blocks are out at the same time, and each is handed back on its own.
    EXPECT_TRUE(m_api->realtime_sampler_query(0, &fresh, nullptr));
    EXPECT_TRUE(m_api->realtime_sampler_query(0, &again, nullptr));
    m_api->pause_render(false, true);
    m_api->render_stop();
}

// The view turns the region off while the scene still has its file's size
// (640 x 480) and only then gives the engine its own: every row of the
// larger frame is rendered, none left black.
TEST_F(RenderLoop, TurningTheRegionOffRendersTheWholeFrameAtALaterSize)
{
    ASSERT_TRUE(begin(16));
    vyrRT_settings region{};
    // Reads the whole settings block, changes one word and writes it back, so the other words keep
    // their values.
    ASSERT_TRUE(m_api->settings_get(36, &region));
    *vyrRT_settings_words::at(region, 4) = 0;
    ASSERT_TRUE(m_api->settings_set(36, &region));
    vyr::pt::Frame8 frame;
    ASSERT_TRUE(takeFrames(2, frame));
    // 512 rows reach past the 480 of the file's size: a region still cut to the old height would
    // leave rows 480 to 511 black. The narrow width keeps the frame to 4096 pixels.
    constexpr int kW = 8, kH = 512;
    m_api->realtime_sampler()->set_resolution(kW, kH);
    const double limit = vyr_get_time() + kFrameWaitSeconds;
    // Frames of the earlier size can still arrive after the change, so the loop goes on until one
    // has the new size and at least two samples.
    while (vyr_get_time() < limit && !(frame.width == kW && frame.height == kH && frame.info.samples >= 2))
        if (!m_api->realtime_frame_take(true, &frame, nullptr))
            vyr_sleep(2);
    m_api->render_stop();
    ASSERT_EQ(frame.height, kH);
    int blackRows = 0;
    for (int y = 0; y < kH; ++y) {
        int sum = 0;
        // Sums red, green and blue only, because an opaque alpha would hide a black row. Pixel x =
        // 2 in row 1 starts at (1 * 8 + 2) * 4 = 40.
        for (int x = 0; x < kW; ++x)
            for (int c = 0; c < 3; ++c)
                sum += frame.rgba[(size_t(y) * kW + x) * 4 + c];
        blackRows += sum == 0 ? 1 : 0;
    }
    EXPECT_EQ(blackRows, 0);
}

TEST_F(RenderLoop, FinishedRenderResumesOnAnEvent)
{
    vyrRT_session &session = *m_api->session();
    session.pass_limit.store(1); // finished after 16 passes
    ASSERT_TRUE(begin(8));
    const double limit = vyr_get_time() + kFrameWaitSeconds;
    while (!session.finished.load() && vyr_get_time() < limit)
        vyr_sleep(5);
    ASSERT_TRUE(session.finished.load());
    vyr::pt::Frame8 frame;
    // Takes the last finished frame, if there is one, to clear the flag. A loop that still
    // rendered would raise it again during the sleep.
    m_api->realtime_frame_take(true, &frame, nullptr);
    vyr_sleep(300);
    EXPECT_FALSE(session.new_frame.load()); // sleeping, not rendering
    // Read while the loop sleeps, so the exact count below holds: one event brings one more
    // displayed frame, not a whole new render.
    const uint64_t before = session.frames_displayed.load();
    m_api->post(new vyrRT_event(RT_nop));
    EXPECT_TRUE(takeFrames(1, frame));
    EXPECT_EQ(session.frames_displayed.load(), before + 1);
    m_api->render_stop();
}

TEST_F(RenderLoop, StopWithoutBeginWarnsOnce)
{
    MessageCapture messages;
    m_api->render_stop();
    EXPECT_EQ(messages.count(VYR_MSG_WARNING,
                             "Calling render_stop() before starting the renderer with render_begin() (ignoring)\n"),
              1);
    EXPECT_FALSE(m_api->session()->running.load());
}

TEST_F(RenderLoop, PauseAndHierarchyUpdateWaitForTheRenderThread)
{
    ASSERT_TRUE(begin(16));
    m_api->pause_render(true, true);
    // Checked without a sync(): the call itself returns only once the loop has paused.
    EXPECT_TRUE(m_api->session()->paused.load());
    EXPECT_TRUE(m_api->is_paused());
    m_api->pause_render(true, true); // already paused: nothing posted
    EXPECT_TRUE(m_api->session()->events.empty());
    m_api->pause_render(false, true);
    EXPECT_FALSE(m_api->session()->paused.load());

    m_api->hierarchy_update_begin();
    EXPECT_TRUE(m_api->in_hierarchy_update());
    EXPECT_TRUE(m_api->session()->paused.load());
    // The scene lock stays held between begin and end, so a try that does not wait fails.
    EXPECT_FALSE(vyr_lock_try(m_api->session()->scene_lock, 0));
    m_api->hierarchy_update_end();
    EXPECT_FALSE(m_api->in_hierarchy_update());
    // The loop may resume a little after hierarchy_update_end() returns, so the flag is read only
    // after a sync().
    EXPECT_TRUE(m_api->sync());
    EXPECT_FALSE(m_api->session()->paused.load());
    m_api->render_stop();
}

// A hold rests the loop at once and a release lets it go on, in the order
// they were asked for, even when the release comes before the loop took
// the hold.
TEST_F(RenderLoop, AHoldRestsTheLoopUntilItsRelease)
{
    ASSERT_TRUE(begin(16));
    vyr::pt::Frame8 frame;
    ASSERT_TRUE(takeFrames(1, frame));
    // Both requests go out back to back. Handled in the wrong order, they would leave the loop
    // held and the checks below would fail.
    m_api->render_hold(true);
    m_api->render_hold(false);
    EXPECT_TRUE(m_api->sync());
    EXPECT_FALSE(m_api->session()->paused.load());
    ASSERT_TRUE(takeFrames(2, frame)) << "renders on";

    m_api->render_hold(true);
    EXPECT_TRUE(m_api->sync());
    EXPECT_TRUE(m_api->session()->paused.load());
    // Drains what was finished before the hold, so that a later take could only succeed with a
    // pass rendered during it.
    while (m_api->realtime_frame_take(true, &frame, nullptr)) {
    }
    vyr_sleep(50);
    EXPECT_FALSE(m_api->realtime_frame_take(true, &frame, nullptr)) << "no pass while held";
    m_api->render_hold(false);
    ASSERT_TRUE(takeFrames(1, frame));
    m_api->render_stop();
}

// A hold armed before the start takes the loop once its first frame is
// out: it renders nothing more, yet takes events (a sync, a camera change)
// until it is let go.
TEST_F(RenderLoop, AHoldAfterTheFirstFrameTakesEventsUntilLetGo)
{
    vyrRT_session &session = *m_api->session();
    vyr::pt::Frame8 frame;
    ASSERT_TRUE(beginHeld(frame));
    vyrRT_camera record;
    record.update_mask = VYR_RT_CAMERA_FOV;
    record.fov = 20.f;
    m_api->camera_set_active(&record);
    // No frame will come to show that the camera event was handled, so sync() is what makes the
    // read below valid.
    EXPECT_TRUE(m_api->sync());
    EXPECT_FLOAT_EQ(vyr_camera_get(m_api->scene_get())->fov, 20.f);
    vyr_sleep(50);
    EXPECT_EQ(session.frames_rendered.load(), 1u) << "no pass while held";
    // This hold is separate from a pause: render_hold() sets the paused flag, this one leaves it
    // clear.
    EXPECT_FALSE(session.paused.load());
    m_api->render_hold_after_frame(false);
    ASSERT_TRUE(takeFrames(2, frame));
    m_api->render_stop();
}

// A hold let go before the first frame, or never let go, holds nothing up:
// the loop renders on, or stops when asked.
TEST_F(RenderLoop, AHoldAfterTheFirstFrameEndsWithItsReleaseOrTheStop)
{
    vyr::pt::Frame8 frame;
    m_api->render_hold_after_frame(true);
    m_api->render_hold_after_frame(false);
    ASSERT_TRUE(begin(16));
    ASSERT_TRUE(takeFrames(3, frame)) << "released before the first frame";
    m_api->render_stop();

    // Deliberately never released. The stop has to end a loop that is resting in the hold, and the
    // next start must not inherit it, which the three frames after the restart show.
    m_api->render_hold_after_frame(true);
    ASSERT_TRUE(begin(16));
    ASSERT_TRUE(takeFrames(1, frame));
    const double start = vyr_get_time();
    m_api->render_stop();
    EXPECT_LT(vyr_get_time() - start, 10.0) << "a held loop stops at once";
    EXPECT_FALSE(m_api->session()->running.load());
    ASSERT_TRUE(begin(16));
    ASSERT_TRUE(takeFrames(3, frame)) << "the stop ended the hold";
    m_api->render_stop();
}

// A hold of added passes takes over from the hold after the first frame
// (whose release no longer lifts it): each image's first pass renders, the
// one a change restarts too, and no pass that would only add to it, while
// the pass count read says the passes the picture holds.
TEST_F(RenderLoop, AHoldOfAddedPassesRendersOnlyEachImagesFirstPass)
{
    vyrRT_session &session = *m_api->session();
    // Reads the pass count through the public settings. It uses EXPECT because a gtest ASSERT
    // cannot be used in a function that returns a value.
    auto passWord = [&] {
        vyrRT_settings words{};
        EXPECT_TRUE(m_api->settings_get(48, &words));
        return vyrRT_settings_words::get<int32_t>(words, 0);
    };
    vyr::pt::Frame8 frame;
    ASSERT_TRUE(beginHeld(frame));
    // The new hold is set before the old one is released. The other way round, the loop would be
    // free for a moment and could add a second pass.
    m_api->render_hold_added_passes(true);
    m_api->render_hold_after_frame(false);
    vyr_sleep(100);
    EXPECT_EQ(session.frames_rendered.load(), 1u) << "no added pass";
    EXPECT_EQ(passWord(), 1);

    vyrRT_camera record;
    record.update_mask = VYR_RT_CAMERA_FOV;
    record.fov = 20.f;
    m_api->camera_set_active(&record);
    ASSERT_TRUE(takeFrames(1, frame)) << "the restarted image's first pass";
    vyr_sleep(100);
    // frames_rendered counts on across restarts and is now 2, while the pass count of the
    // restarted picture is back at 1.
    EXPECT_EQ(session.frames_rendered.load(), 2u) << "and nothing added to it";
    EXPECT_EQ(passWord(), 1);
    EXPECT_FALSE(session.paused.load());

    m_api->render_hold_added_passes(false);
    ASSERT_TRUE(takeFrames(2, frame)) << "renders on once let go";
    EXPECT_GE(passWord(), 2);
    m_api->render_stop();
}

// A camera write restarts the image only where it changes the camera: the
// record as read back, written whole, renders no new pass (one per restart
// under a hold of added passes).
TEST_F(RenderLoop, AWriteOfTheCameraAsItIsRestartsNothing)
{
    vyrRT_session &session = *m_api->session();
    vyr::pt::Frame8 frame;
    ASSERT_TRUE(beginHeld(frame));
    m_api->render_hold_added_passes(true);
    m_api->render_hold_after_frame(false);

    // One camera write: `edit` changes the record just read from the api, and `passes` is how many
    // new passes the write must cause, 1 for a restart and 0 for none.
    struct Step {
        const char *what;
        void (*edit)(vyrRT_camera &);
        unsigned passes;
    };
    // The order matters, since each step starts from the camera the previous one left. A step that
    // edits nothing follows a real change and proves that the changed record reads back equal to
    // what was written.
    const Step steps[] = {
        {"its field of view", [](vyrRT_camera &c) { c.fov = 20.f; }, 1},
        {"the camera as read", [](vyrRT_camera &) {}, 0},
        {"its depth of field",
         [](vyrRT_camera &c) {
             // Three fields change in a single write, which must restart the image once and not
             // three times.
             c.depth_of_field = true;
             c.fstop = 2.8f;
             c.focal_distance = 3.f;
         },
         1},
        {"the same depth of field", [](vyrRT_camera &) {}, 0},
        {"its focus distance", [](vyrRT_camera &c) { c.focal_distance = 4.f; }, 1},
        {"its position", [](vyrRT_camera &c) { c.position[0] += 0.25f; }, 1},
        {"the moved camera as read", [](vyrRT_camera &) {}, 0},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        vyrRT_camera record;
        ASSERT_TRUE(m_api->camera_get_active(&record));
        // Marks the whole record for writing, so an unchanged camera has to be recognised by its
        // values and not by an empty mask.
        record.update_mask = 0xFF;
        step.edit(record);
        const unsigned before = session.frames_rendered.load();
        m_api->camera_set_active(&record);
        EXPECT_TRUE(m_api->sync());
        // Waits only where a pass is due. Taking its frame also keeps it from being mistaken for
        // the frame of a later step.
        if (step.passes > 0) {
            ASSERT_TRUE(takeFrames(1, frame));
        }
        // Gives an unwanted extra pass time to show up before the count is compared.
        vyr_sleep(100);
        EXPECT_EQ(session.frames_rendered.load() - before, step.passes);
    }
    m_api->render_stop();
}

// With no render thread to hand the work to, begin and end take effect before they return, so the
// flag and the lock are checked without a sync().
TEST_F(RenderLoop, HierarchyUpdateWithoutLoopRunsOnTheCaller)
{
    m_api->hierarchy_update_begin();
    EXPECT_TRUE(m_api->session()->paused.load());
    m_api->hierarchy_update_end();
    // Created after the matched end, so only the surplus one is counted.
    MessageCapture messages;
    m_api->hierarchy_update_end();
    EXPECT_EQ(messages.count(VYR_MSG_CRITICAL,
                             "End hierarchy update called without a begin hierarchy update (ignoring)\n"),
              1);
    // The try takes the lock when it succeeds, so it has to be given back.
    EXPECT_TRUE(vyr_lock_try(m_api->session()->scene_lock, 0));
    vyr_unlock(m_api->session()->scene_lock);
}

// Three threads keep posting while the loop starts and stops twenty times. Events posted between
// two runs find no render thread, yet each call-back must run exactly once.
TEST_F(RenderLoop, StartStopUnderPostingThreads)
{
    std::atomic<bool> done{false};
    std::atomic<int> calls{0};
    std::atomic<int> posted{0};
    std::vector<std::thread> posters;
    for (int t = 0; t < 3; ++t) {
        posters.emplace_back([&] {
            while (!done.load()) {
                m_api->call_back(&countCall, &calls, nullptr);
                m_api->post(new vyrRT_event(RT_nop));
                posted.fetch_add(1);
                vyr_sleep(1);
            }
        });
    }
    vyr::pt::Frame8 frame;
    for (int round = 0; round < 20; ++round) {
        ASSERT_TRUE(begin(16));
        EXPECT_TRUE(takeFrames(2, frame));
        m_api->render_stop();
        EXPECT_FALSE(m_api->renderer_running());
    }
    // The posters are joined before the flush, so nothing new can be queued after it. The flush
    // then runs what the last stop left behind, and only now can the two counts be compared.
    done.store(true);
    for (std::thread &poster : posters)
        poster.join();
    m_api->events_flush(true);
    EXPECT_EQ(calls.load(), posted.load());
}

TEST_F(RenderLoop, MaterialInstanceIdlesAndStillHandlesEvents)
{
    // Released first, because a plain assignment would create the new api while the old one still
    // exists.
    m_api.reset();
    m_api = newApi();
    vyrRT_init_record r = record(m_exe, m_scene.c_str());
    r.material_api_instance = 1;
    ASSERT_EQ(m_api->init(r), VYR_RT_SUCCESS);
    ASSERT_EQ(m_api->render_begin(), 1);
    std::atomic<int> calls{0};
    m_api->call_back(&countCall, &calls, nullptr);
    // The call-back was queued before the sync, so it has run by the time sync() returns and the
    // count is exactly 1.
    EXPECT_TRUE(m_api->sync());
    EXPECT_EQ(calls.load(), 1);
    EXPECT_FALSE(m_api->session()->new_frame.load()); // nothing rendered
    m_api->render_stop();
    EXPECT_FALSE(m_api->renderer_running());
}

TEST(SessionControl, BusyFlagAndUpdateClassNeedNoRenderer)
{
    ApiPtr api = newApi();
    // busy_set() returns the previous state: false for the first call, true for the second.
    EXPECT_FALSE(api->busy_set(true));
    EXPECT_TRUE(api->busy_set(true));
    EXPECT_TRUE(api->is_busy());
    MessageCapture messages;
    api->scene_update_class_set(nullptr);
    EXPECT_EQ(messages.count(VYR_MSG_CRITICAL, "Cannot install scene update class before api is initialized\n"), 1);
    EXPECT_EQ(api->fps_get(), 0.0f);
    EXPECT_EQ(api->feedback_event_pop(), nullptr);
}

} // namespace

namespace {

// What a call-back on the render thread calls: every operation that waits
// for the render thread, which here is the caller itself.
struct OwnThreadCalls {
    vyrRT_api *api = nullptr;
    std::string image_folder, saved;
    // Stored last by the call-back, after the plain result fields. Once the test thread reads true
    // here, it can read those fields without a lock.
    std::atomic<bool> done{false};
    bool rendered = false;
    // Starts at a value other than the expected -1, so a wait that never ran cannot pass the
    // check.
    int32_t save_wait = 0;
};

// Runs on the render thread and makes the waiting calls one after another. Pauses and hierarchy
// updates come in pairs, so the loop is left neither paused nor inside an update when the
// call-back returns.
bool callWaitingOperations(void *data)
{
    auto &calls = *static_cast<OwnThreadCalls *>(data);
    vyrRT_api &api = *calls.api;
    api.sync();
    api.events_flush(true);
    api.pause_render(true, true);
    api.pause_render(false, true);
    api.hierarchy_update_begin();
    api.hierarchy_update_end();
    api.scene_save(calls.saved.c_str(), 0, nullptr);
    // The save is carried out by this same thread after the call-back, so waiting the full 60000
    // ms could not help. The call reports -1, still pending, at once.
    calls.save_wait = api.scene_save_wait(60000);
    vyrRT_render_options options;
    // Starts from the api's current options so that fields not set below hold valid values. The
    // small size and single sample keep the render well inside the test's 10 s limit.
    api.render_options_get(options);
    options.width = 32;
    options.height = 24;
    options.samples = 1;
    options.render_folder = calls.image_folder;
    options.render_filename = "own.png";
    options.output_type = 5;
    options.output_driver = nullptr;
    calls.rendered = api.render_image(options);
    // A stop would have to wait for the thread it is running on. The call is refused with a
    // critical message and the loop keeps running.
    api.render_stop();
    calls.done.store(true);
    return false;
}

} // namespace

// Each of these used to wait for the render thread to answer, up to a
// minute or for ever; on the render thread they must not wait at all.
TEST_F(RenderLoop, CallsOnTheRenderThreadNeverWaitOnIt)
{
    testsupport::TempDir dir;
    ASSERT_TRUE(begin(16));
    vyr::pt::Frame8 frame;
    ASSERT_TRUE(takeFrames(2, frame));
    OwnThreadCalls calls;
    calls.api = m_api.get();
    calls.image_folder = dir.path();
    calls.saved = dir.file("saved.qsn");
    MessageCapture messages;
    const double start = vyr_get_time();
    m_api->call_back(callWaitingOperations, &calls, nullptr);
    // The limit is far below the 60000 ms the save wait asks for, so a call that really blocks
    // shows up as a failure here.
    while (!calls.done.load() && vyr_get_time() - start < 10.0)
        vyr_sleep(5);
    ASSERT_TRUE(calls.done.load()) << "a call on the render thread waited on itself";
    EXPECT_LT(vyr_get_time() - start, 10.0);
    EXPECT_TRUE(calls.rendered);
    EXPECT_TRUE(std::ifstream(dir.file("own.png")).good());
    EXPECT_EQ(calls.save_wait, -1) << "still pending: the render thread writes it after the call-back";
    EXPECT_EQ(messages.count(VYR_MSG_CRITICAL, "render_stop() called on the render thread"), 1);
    // The loop goes on: the save is written, frames come again.
    EXPECT_EQ(m_api->scene_save_wait(10000), 0);
    EXPECT_TRUE(std::ifstream(calls.saved).good());
    EXPECT_FALSE(m_api->in_hierarchy_update());
    EXPECT_TRUE(takeFrames(2, frame));
    EXPECT_TRUE(m_api->renderer_running());
    m_api->render_stop();
}
