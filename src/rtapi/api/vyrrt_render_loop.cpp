// The render thread: its start and stop, the progressive loop and the idle
// loop of material-preview instances.
#include "rtapi/api/vyrrt_render_loop.h"

#include <chrono>

#include "rtapi/api/vyrrt_api.h"
#include "rtapi/api/vyrrt_opt.h"
#include "rtapi/api/vyrrt_session.h"
#include "rtapi/events/vyrrt_event.h"
#include "vyrrender/render/vyrimagesampler.h"
#include "vyrrender/render/vyrrenderers.h"
#include "vyrrender/scene/vyrscenedb.h"
#include "vyrrender/core/vyrthreadpriority.h"
#include "vyrrender/shaders/vyrshadercalls.h"

using namespace vyrRT_render_loop;

// ------------------------------------------------------------ the session

bool vyrRT_session::ended(vyrScene *scene) const
{
    return stop.load(std::memory_order_acquire) || (scene && scene->abort_flag.load() != 0);
}

void vyrRT_session::hold_wait(vyrScene *scene, vyrRay *ray)
{
    // Posted events and the release wake the nap.
    auto next = [&] { return !render_loop_hold.load(std::memory_order_acquire) || ended(scene) || !events.empty(); };
    while (render_loop_hold.load(std::memory_order_acquire) && !ended(scene)) {
        process_events(scene, ray, 0, nullptr);
        nap_until(kHoldPollMs, next);
    }
}

// A finished image waits for what comes next, so that a stop, an event or
// a yield request is taken at once, not after the nap: those wake it; the
// short steps catch what does not (the scene's abort flag).
void vyrRT_session::finished_nap(vyrScene *scene)
{
    // What the next batch will take; the pending word alone may stay set
    // over an empty queue.
    auto next = [&] {
        return ended(scene) || pending_flags.load() != 0 || !events.empty() ||
               yield_requested.load(std::memory_order_acquire);
    };
    for (uint32_t slept = 0; slept < kFinishedSleepMs && !next(); slept += kPausePollMs)
        nap_until(kPausePollMs, next);
}

void vyrRT_session::first_frame_out()
{
    int32_t armed = kHoldArmed;
    first_frame_hold.compare_exchange_strong(armed, kHolding, std::memory_order_acq_rel);
}

// The release, a stop, a yield request or an event posted to an empty
// queue ends the nap; the loop takes events as at any pass, and a change
// they bring restarts the image that follows the hold. Events that come
// back every batch (a call-back asking to run again) are taken once a nap.
void vyrRT_session::first_frame_nap(vyrScene *scene, int32_t hold)
{
    const bool queued = pending_flags.load() != 0 || !events.empty();
    auto next = [&] {
        return first_frame_hold.load(std::memory_order_acquire) != hold || ended(scene) ||
               yield_requested.load(std::memory_order_acquire) ||
               (!queued && (pending_flags.load() != 0 || !events.empty()));
    };
    nap_until(kHoldPollMs, next);
}

// An image render takes the scene over: wait until it has ended. A stop
// ends the wait too, so that render_stop is never held up by it.
void vyrRT_session::yield_handshake(vyrScene *scene)
{
    in_handshake.store(true, std::memory_order_release);
    const bool aborted = scene && scene->abort_flag.load() != 0;
    image_render_wait(scene);
    vyr_lock(scene_lock);
    yield_requested.store(false, std::memory_order_release);
    vyr_unlock(scene_lock);
    if (!aborted && scene)
        scene->abort_flag.store(0);
    in_handshake.store(false, std::memory_order_release);
    wake();
}

void vyrRT_session::handshake_end_wait(uint32_t limit_ms)
{
    auto left = [this] { return !in_handshake.load(std::memory_order_acquire) || !running.load(); };
    for (uint32_t waited = 0; !left() && waited < limit_ms; waited += kYieldPollMs)
        nap_until(kYieldPollMs, left);
}

bool vyrRT_session::on_render_thread() const
{
    const int32_t id = render_thread_id.load(std::memory_order_acquire);
    return id >= 0 && id == vyr_thread_id_get();
}

bool vyrRT_session::yield_wait(int32_t waits, int32_t short_waits, uint32_t short_ms, uint32_t long_ms)
{
    // The render thread itself is between frames: nothing to wait for.
    if (on_render_thread())
        return true;
    image_render_active.store(true);
    yield_requested.store(true);
    wake();
    auto answered = [this] { return render_yielded.load() || !running.load(); };
    for (int32_t i = 0;; ++i) {
        if (answered())
            return true;
        if (i >= waits)
            return false;
        // The loop's yield wakes the nap.
        nap_until(i < short_waits ? short_ms : long_ms, answered);
    }
}

int32_t vyrRT_session::sample_step_restore(vyrScene *scene)
{
    vyrScene_options *so = vyr_scene_options(scene);
    const int32_t step = so && so->fast_update ? kFastSampleStep : 1;
    if (so)
        so->sample_step = step;
    return step;
}

int32_t vyrRT_session::image_render_wait(vyrScene *scene)
{
    vyr_lock(scene_lock);
    if (image_render_active.load(std::memory_order_acquire))
        render_yielded.store(true, std::memory_order_release);
    vyr_unlock(scene_lock);
    wake();
    // The image render's end and a stop wake the nap.
    auto over = [this] {
        return !image_render_active.load(std::memory_order_acquire) || stop.load(std::memory_order_acquire);
    };
    while (!over())
        nap_until(kYieldPollMs, over);
    return sample_step_restore(scene);
}

// The pass is read through the settings on other threads, under the lock.
void vyrRT_session::pass_value_set(vyrScene *scene, int32_t pass)
{
    if (vyrScene_options *so = vyr_scene_options(scene)) {
        vyr_lock(scene_lock);
        so->pass = pass_value(pass, so->fast_update != 0);
        vyr_unlock(scene_lock);
    }
}

// The loop renders through the session's sampler; a mode change may have
// replaced it since the last frame.
vyrImage_sampler *vyrRT_session::sampler_for_frame(vyrScene *scene)
{
    vyrImage_sampler *sampler = image_sampler.load(std::memory_order_acquire);
    if (sampler != m_begun_sampler) {
        if (m_begun_sampler)
            m_begun_sampler->end();
        m_begun_sampler = sampler;
        if (sampler)
            sampler->begin(scene);
    }
    return sampler;
}

void vyrRT_session::sampler_end()
{
    if (m_begun_sampler)
        m_begun_sampler->end();
    m_begun_sampler = nullptr;
}

void vyrRT_session::frame_render(vyrScene *scene, int32_t pass)
{
    if (!render_clock_running) {
        render_clock = vyr_get_time();
        render_clock_running = true;
    }
    // The sampler copies the scene while the scene lock keeps other threads'
    // edits out, then renders from its copy with the lock released.
    vyr_lock(scene_lock);
    vyrImage_sampler *sampler = sampler_for_frame(scene);
    if (sampler)
        sampler->prepare_frame(scene);
    vyr_unlock(scene_lock);
    vyrIllum_api *module = vyr_get_illum_api(scene);
    if (module)
        module->init_frame(scene);
    pass_in_flight.store(pass, std::memory_order_release);
    if (sampler)
        sampler->render_frame(scene, pass);
    pass_in_flight.store(0, std::memory_order_release);
    if (module)
        module->exit_frame(scene);
    frames_rendered.fetch_add(1, std::memory_order_relaxed);
    new_frame.store(true, std::memory_order_release);
    frame_signal();
}

void vyrRT_session::motion_blur_step(vyrScene *scene, int32_t pass)
{
    const vyrRT_render_options render = render_options_get();
    const float time = motion_blur_time(pass, render.fps, render.animation_set_time);
    const int32_t mode = options ? options->realtime_motion_blur_mode : 1;

    vyr_lock(scene_lock);
    // The events around the evaluation keep it from restarting the image.
    events.push(new vyrRT_event(RT_begin_no_reset));
    events_pending.store(true, std::memory_order_release);
    vyr_animation_eval(scene, time, mode);
    events.push(new vyrRT_event(RT_end_no_reset));
    events_pending.store(true, std::memory_order_release);
    vyr_image_free_mode(true, false);
    vyr_call_exit_shaders_position_dependent(scene);
    vyr_image_free_mode(false, false);
    vyr_unlock(scene_lock);
}

void vyrRT_session::render_loop(vyrScene *scene, vyrRay *ray)
{
    render_clock = 0;
    accumulated_time = 0;
    render_clock_running = true;
    int32_t pass = 0;
    bool finished_now = false;
    // Lowered once the first frame is out (a no-op where it ran below the
    // main thread from its start).
    bool background = false;

    hold_wait(scene, ray);
    if (options && options->realtime_region_rendering) {
        if (vyrImage_sampler *sampler = image_sampler.load(std::memory_order_acquire))
            sampler->set_region(options->realtime_region_sx, options->realtime_region_ex, options->realtime_region_sy,
                                options->realtime_region_ey);
    }
    while (!stop.load(std::memory_order_acquire)) {
        if (scene && scene->abort_flag.load() != 0)
            break;
        ++pass;
        const bool changed = process_events(scene, ray, pass, &finished_now);
        if (yield_requested.load(std::memory_order_acquire))
            yield_handshake(scene);
        if (ended(scene))
            break;
        if (restart.exchange(false) || changed) {
            // What changed in the scene has marked the samplers already (the
            // batch's render update); a restart alone keeps the built world.
            pass = 1;
            if (vyrScene_options *so = vyr_scene_options(scene)) {
                vyr_lock(scene_lock);
                so->pass = 1;
                vyr_unlock(scene_lock);
            }
            render_clock = vyr_get_time();
            accumulated_time = 0;
        }
        const int32_t hold = first_frame_hold.load(std::memory_order_acquire);
        const bool held = hold == kHolding || (hold == kAddedPasses && pass > 1);
        if (finished_now || held) {
            if (render_clock_running) {
                accumulated_time += vyr_get_time() - render_clock;
                render_clock_running = false;
            }
            if (finished_now)
                finished_nap(scene);
            else
                first_frame_nap(scene, hold);
            --pass;
            continue;
        }
        // Set as the pass starts: a loop that waits (finished or held) shows
        // the passes its picture holds, not one it has not rendered.
        pass_value_set(scene, pass);
        frame_render(scene, pass);
        first_frame_out();
        if (!background) {
            vyr_thread_set_background();
            background = true;
        }
        if (options && options->render_motion_blur)
            motion_blur_step(scene, pass);
    }
}

void vyrRT_session::idle_loop(vyrScene *scene, vyrRay *ray)
{
    // Posted events, a stop and a yield request wake the nap.
    auto next = [&] { return ended(scene) || !events.empty() || yield_requested.load(std::memory_order_acquire); };
    while (!ended(scene)) {
        process_events(scene, ray, 1, nullptr);
        if (yield_requested.load(std::memory_order_acquire))
            yield_handshake(scene);
        nap_until(kIdlePollMs, next);
    }
}

bool vyrRT_session::wait_pause_state(bool on, vyrScene *scene, vyrRay *ray)
{
    // The pause is handled later in this thread's own batch.
    if (on_render_thread())
        return false;
    const double limit = vyr_get_time() + kPauseLimitSeconds;
    while (paused.load(std::memory_order_acquire) != on || processing_events.load(std::memory_order_acquire)) {
        if (!running.load(std::memory_order_acquire)) {
            // Nobody else takes the queue: apply the pause here.
            events_pending.store(true, std::memory_order_release);
            process_events(scene, ray, 1, nullptr);
            continue;
        }
        if (vyr_get_time() > limit) {
            vyr_critical("Possibly stuck waiting for the render thread. This may lead to instabilities.\n");
            return false;
        }
        // The end of the render thread's batch wakes the nap.
        nap_until(kPausePollMs, [&] {
            return (paused.load(std::memory_order_acquire) == on &&
                    !processing_events.load(std::memory_order_acquire)) ||
                   !running.load(std::memory_order_acquire);
        });
    }
    return true;
}

// ------------------------------------------------------------ the api

void vyrRT_api::render_thread_entry(void *data)
{
    static_cast<vyrRT_api *>(data)->render_thread_run();
}

void vyrRT_api::render_thread_run()
{
    vyrRT_session &session = *m_session;
    // An open waits for the first frame, its GUI thread doing nothing else:
    // until the frame is out, this thread and the workers it gives jobs run
    // at that thread's level, from then on below it.
    if (!session.material_api_instance &&
        session.first_frame_hold.load(std::memory_order_acquire) == vyrRT_session::kHoldArmed)
        vyr_thread_mark_waited_for();
    else
        vyr_thread_set_background();
    session.running.store(true, std::memory_order_release);
    session.render_thread_id.store(vyr_thread_id_get(), std::memory_order_release);
    if (session.material_api_instance) {
        session.idle_loop(m_scene, m_primary_ray);
    } else {
        // The first frame begins the sampler (under the scene lock), after
        // the first batch of events: what that batch changes (the
        // environment, the size) is built once, not twice.
        session.render_loop(m_scene, m_primary_ray);
        session.sampler_end();
    }
    // The queue has no consumer from here on; waiters take it over.
    session.render_thread_id.store(-1, std::memory_order_release);
    session.running.store(false, std::memory_order_release);
    session.frame_signal();
}

int vyrRT_api::render_begin()
{
    if (!m_session)
        return 0;
    if (m_renderer_running.load()) {
        vyr_critical("render_begin() already called.\n");
        return 0;
    }
    m_renderer_running.store(true);
    if (m_init.batch_mode) {
        vyr_begin_timing();
        const vyrRT_render_options options = m_session->render_options_get();
        if (options.no_render_loop)
            return 1;
        return render_image(options) ? 1 : 0;
    }
    m_session->animation_time_set(0);
    m_session->stop.store(false, std::memory_order_release);
    // Running before the thread exists, so that no waiter takes the queue
    // at the same time as the new thread.
    m_session->running.store(true, std::memory_order_release);
    uint64_t handle = 0;
    if (vyr_thread_start(&vyrRT_api::render_thread_entry, this, &handle, 0) != 0) {
        m_session->running.store(false, std::memory_order_release);
        vyr_critical("Could not initialize rendering engine\n");
        return 0;
    }
    m_render_thread.store(handle);
    return 1;
}

bool vyrRT_api::render_thread_join()
{
    const uint64_t handle = m_render_thread.load();
    m_session->stop.store(true, std::memory_order_release);
    m_session->wake();
    // The pass under way would only be thrown away.
    if (vyrImage_sampler *sampler = m_session->image_sampler.load(std::memory_order_acquire))
        sampler->cancel_pass();
    if (!vyr_thread_join_for(handle, kStopLimitMs)) {
        vyr_critical("The render thread did not stop within %u seconds\n", unsigned(kStopLimitMs / 1000));
        return false;
    }
    m_render_thread.store(0);
    m_session->stop.store(false, std::memory_order_release);
    return true;
}

void vyrRT_api::render_hold(bool on)
{
    if (!m_session || !m_renderer_running.load())
        return;
    pause_post(on);
    if (!on)
        return;
    if (vyrImage_sampler *sampler = m_session->image_sampler.load(std::memory_order_acquire))
        sampler->cancel_pass();
}

void vyrRT_api::render_hold_after_frame(bool on)
{
    if (!m_session)
        return;
    std::atomic<int32_t> &hold = m_session->first_frame_hold;
    if (on) {
        hold.store(vyrRT_session::kHoldArmed, std::memory_order_release);
        return;
    }
    int32_t state = hold.load(std::memory_order_acquire);
    while ((state == vyrRT_session::kHoldArmed || state == vyrRT_session::kHolding) &&
           !hold.compare_exchange_weak(state, vyrRT_session::kNoHold, std::memory_order_acq_rel)) {
    }
    m_session->wake();
}

void vyrRT_api::render_hold_added_passes(bool on)
{
    if (!m_session)
        return;
    std::atomic<int32_t> &hold = m_session->first_frame_hold;
    if (on) {
        hold.store(vyrRT_session::kAddedPasses, std::memory_order_release);
    } else {
        int32_t held = vyrRT_session::kAddedPasses;
        hold.compare_exchange_strong(held, vyrRT_session::kNoHold, std::memory_order_acq_rel);
    }
    m_session->wake();
}

void vyrRT_api::render_stop()
{
    if (!m_session)
        return;
    vyrRT_session &session = *m_session;
    if (!m_renderer_running.load()) {
        if (!session.material_api_instance && !m_init.batch_mode)
            vyr_warning("Calling render_stop() before starting the renderer with render_begin() (ignoring)%s\n",
                        "");
        session.running.store(false, std::memory_order_release);
        return;
    }
    if (session.on_render_thread()) {
        vyr_critical("render_stop() called on the render thread (ignoring)\n");
        return;
    }
    if (!m_init.batch_mode) {
        if (m_render_thread.load() == 0)
            vyr_warning("Cannot stop rendering (not started yet)\n");
        else if (!render_thread_join())
            return; // still running: the bytes stay set, a later stop retries
    } else if (session.image_render_active.load()) {
        m_scene->abort_flag.store(1);
        for (uint32_t waited = 0; session.image_render_active.load(); waited += kYieldPollMs) {
            if (waited >= kStopLimitMs) {
                vyr_critical("The image render did not stop within %u seconds\n", unsigned(kStopLimitMs / 1000));
                return;
            }
            vyr_sleep(kYieldPollMs);
        }
    }
    session.running.store(false, std::memory_order_release);
    session.first_frame_hold.store(vyrRT_session::kNoHold, std::memory_order_release);
    m_renderer_running.store(false);
}

// ------------------------------------------------------------ frames

void vyrRT_session::frame_signal()
{
    // Under the mutex, so that a waiter between its check and its sleep
    // cannot miss the wake-up.
    { std::lock_guard<std::mutex> lock(m_frame_mutex); }
    m_frame_cv.notify_all();
}

bool vyrRT_session::frame_wait(uint32_t ms)
{
    std::unique_lock<std::mutex> lock(m_frame_mutex);
    m_frame_cv.wait_for(lock, std::chrono::milliseconds(ms), [this] {
        return new_frame.load(std::memory_order_acquire) || !running.load(std::memory_order_acquire);
    });
    return new_frame.load(std::memory_order_acquire);
}

bool vyrRT_api::realtime_frame_wait(uint32_t ms)
{
    return m_session && m_session->frame_wait(ms);
}

vyrImage_sampler *vyrRT_api::new_frame_take(bool consume)
{
    vyrImage_sampler *sampler = m_realtime_sampler.load();
    if (!m_session || !sampler || !m_session->new_frame.load(std::memory_order_acquire))
        return nullptr;
    if (consume) {
        m_session->new_frame.store(false, std::memory_order_release);
        m_session->frames_displayed.fetch_add(1);
    }
    return sampler;
}

int vyrRT_api::realtime_frame_take(bool consume, void *first, void *)
{
    vyrImage_sampler *sampler = new_frame_take(consume);
    auto *frame = static_cast<vyr::pt::Frame8 *>(first);
    if (!sampler)
        return 0;
    // No frame given: the caller only waits for one.
    return (frame ? sampler->frame_take8(*frame) : sampler->frame_consume(false)) ? 1 : 0;
}

int vyrRT_api::realtime_frame_take2(bool consume, void *first, void *)
{
    vyrImage_sampler *sampler = new_frame_take(consume);
    auto *frame = static_cast<vyr::pt::FloatFrame *>(first);
    if (!sampler)
        return 0;
    return (frame ? sampler->frame_take(*frame) : sampler->frame_consume(true)) ? 1 : 0;
}

bool vyrRT_api::realtime_image_get(vyrImage_block *block, void *)
{
    vyrImage_sampler *sampler = m_realtime_sampler.load();
    if (!m_session || !sampler || !block)
        return false;
    m_session->frames_displayed.fetch_add(1);
    const bool fresh = m_session->new_frame.exchange(false, std::memory_order_acq_rel);
    const bool filled = sampler->image_get(block);
    if (filled && fresh)
        block->flags |= VYR_IMAGE_BLOCK_NEW;
    return filled;
}

bool vyrRT_api::realtime_frame_ready() const
{
    return m_session && m_realtime_sampler.load() && m_session->new_frame.load(std::memory_order_acquire);
}

bool vyrRT_api::realtime_sampler_query(int request, void *first, void *second)
{
    vyrImage_sampler *sampler = m_realtime_sampler.load();
    return sampler && sampler->query(request, first, second);
}

float vyrRT_api::fps_get()
{
    return m_session ? m_session->frames_per_second.load() : 0.0f;
}
