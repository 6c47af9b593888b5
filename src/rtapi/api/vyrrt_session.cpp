/*
 * Turns queued events into changes of the scene and tells the render loop whether to start over.
 * post fills the queue, raises events_pending and wakes nappers; process_events then drains it in
 * one batch, or in two when reprocess is set. Handlers run under scene_lock and collect requests
 * in a vyrRT_batch, which batch_apply_locked carries out before the unlock and batch_apply after
 * it. Render options and the output path have a mutex of their own. A caller that needs its events
 * handled takes a word from post_sync and hands it to wait_handled.
 */
#include "rtapi/api/vyrrt_session.h"

#include "rtapi/scene/vyrrt_cameras.h"
#include "rtapi/events/vyrrt_event_handlers.h"
#include "rtapi/scene/vyrrt_scene_geometry.h"
#include "rtapi/scene/vyrrt_scene_update.h"
#include "rtapi/api/vyrrt_sync_word.h"
#include "vyrrender/render/vyrimagesampler.h"
#include "vyrrender/render/vyrrenderers.h"
#include "vyrrender/scene/vyrscenedb.h"
#include "vyrrender/shaders/vyrshadercalls.h"
#include "vyrrender/shaders/vyrshaderinfo.h"

namespace {

// Warnings before a waiter gives a stuck render thread up.
constexpr unsigned kWaitWarnings = 10;
constexpr double kWaitWarningSeconds = 5.0;

} // namespace

vyrRT_session::vyrRT_session(vyrRT_opt *options_, vyrShader **environment_cell_)
    : options(options_), environment_cell(environment_cell_), scene_lock(vyr_lock_alloc())
{
}

vyrRT_session::~vyrRT_session()
{
    vyr_lock_free(scene_lock);
}

// Passes 0 and 1 run to their end; from pass 2 on the sampler, if there is one, is told to cancel.
void vyrRT_session::cut_refining_pass()
{
    if (pass_in_flight.load(std::memory_order_acquire) <= 1)
        return;
    if (vyrImage_sampler *sampler = image_sampler.load(std::memory_order_acquire))
        sampler->cancel_pass();
}

void vyrRT_session::post(vyrRT_event *event)
{
    // The push comes before the flag, so whoever reads the flag as set also finds the event; the
    // wake comes last, so a napper rechecks with both in place.
    events.push(event);
    events_pending.store(true, std::memory_order_release);
    wake();
}

void vyrRT_session::wake()
{
    // Under the mutex, so that a napper between its check and its sleep
    // cannot miss it.
    { std::lock_guard<std::mutex> lock(m_wake_mutex); }
    m_wake_cv.notify_all();
}

vyrRT_render_options vyrRT_session::render_options_get() const
{
    std::lock_guard<std::mutex> guard(m_options_mutex);
    return m_render_options;
}

void vyrRT_session::render_options_set(const vyrRT_render_options &options_)
{
    std::lock_guard<std::mutex> guard(m_options_mutex);
    m_render_options = options_;
}

void vyrRT_session::animation_time_set(float time)
{
    std::lock_guard<std::mutex> guard(m_options_mutex);
    m_render_options.animation_set_time = time;
}

std::string vyrRT_session::current_output_path() const
{
    std::lock_guard<std::mutex> guard(m_options_mutex);
    return m_current_output_path;
}

void vyrRT_session::current_output_path_set(const std::string &path)
{
    std::lock_guard<std::mutex> guard(m_options_mutex);
    m_current_output_path = path;
}

void vyrRT_session::fps_update()
{
    if (paused.load(std::memory_order_acquire))
        return;
    const double now = vyr_get_time();
    // Early calls each take the rate from one interval. Later it is taken every 16 calls: 0.5
    // seconds between counts 16 and 32 gives 32 frames per second.
    if (frame_counter <= 16) {
        if (now > fps_clock)
            frames_per_second.store(float(1.0 / (now - fps_clock)));
        fps_clock = now;
    } else if (frame_counter % 16 == 0) {
        if (now > fps_clock)
            frames_per_second.store(float(16.0 / (now - fps_clock)));
        fps_clock = now;
    }
    ++frame_counter;
}

bool vyrRT_session::limits_reached(vyrScene *scene, int32_t pass, bool waiting)
{
    bool reached = false;
    const float limit = time_limit.load();
    if (limit > 0) {
        // Waiting work pushes the deadline a full limit ahead, so time counts from the last busy
        // call. Otherwise a limit lowered from 60 to 10 seconds pulls the deadline in to 10
        // seconds from now.
        const double now = vyr_get_time();
        if (waiting) {
            deadline = now + limit;
        } else {
            reached = now > deadline;
            if (deadline > now + limit)
                deadline = now + limit;
        }
    }
    const int32_t passes = pass_limit.load();
    // A limit of 3 is reached at pass 48; the 64-bit product cannot overflow.
    if (passes > 0 && !waiting && int64_t(pass) >= 16 * int64_t(passes))
        reached = true;
    if (!reached && !waiting && pass > 256 && frames_displayed.load() > 4 && !vyrRT_scene_has_geometry(scene))
        reached = true;
    return reached;
}

// The loop consumes an event only after its handler has run, and not at all if the handler set
// event_consumed. Events posted meanwhile are met by the same loop.
void vyrRT_session::handle_queue(vyrRT_batch &batch)
{
    while (vyrRT_event *event = events.peek()) {
        if (trace_events)
            vyr_info("Process event \"%s\"\n", vyrRT_event_type_name(event->type));
        batch.event_consumed = false;
        vyrRT_event_handlers::handle(*this, batch, *event);
        if (!batch.event_consumed)
            events.consumed(event);
    }
}

// Returns true when the picture has to start over. finished_out may be null; it is left alone when
// no limit was reached and nothing was pending.
bool vyrRT_session::process_batch(vyrScene *scene, vyrRay *ray, int32_t pass, bool *finished_out)
{
    const bool waiting = pending_flags.load() != 0 || !events.empty();
    fps_update();
    if (limits_reached(scene, pass, waiting)) {
        finished.store(true, std::memory_order_release);
        if (finished_out)
            *finished_out = true;
    }
    if (image_free_countdown > 0 && --image_free_countdown == 0) {
        vyr_lock(scene_lock);
        vyr_image_free_mode(false, true);
        vyr_unlock(scene_lock);
    }

    // With nothing waiting the call ends here, and so it does for leftover work without a fresh
    // post once the session has finished.
    const bool pending = events_pending.load(std::memory_order_acquire);
    if (!waiting || (!pending && finished.load()))
        return false;
    if (pending) {
        finished.store(false, std::memory_order_release);
        if (finished_out)
            *finished_out = paused.load();
    }
    // Cleared before the queue is drained: a post during the drain raises it again for the next
    // batch, where clearing afterwards would wipe out that signal.
    events_pending.store(false, std::memory_order_release);

    vyrRT_batch batch;
    batch.result = restart_on_next_batch.load();
    batch.scene_modified = scene_modified.load();
    vyr_lock(scene_lock);
    processing_events.store(true, std::memory_order_release);
    batch.environment = active_environment(scene);
    if (pending_flags.load() & PENDING_BACKGROUND) {
        if (vyrScene_options *so = vyr_scene_options(scene)) {
            so->gain = background_gain;
            so->gamma = background_gamma;
        }
        batch.sampler_update = true;
    }
    // The switch (a render setting or the environment's record) reaches the
    // renderers with the batch that came with it.
    if (vyrScene_options *so = vyr_scene_options(scene); so && so->adjust_backplate != adjust_backplate.load()) {
        so->adjust_backplate = adjust_backplate.load();
        vyr_render_update_environment(scene);
        batch.result = true;
    }
    if (scene_update)
        scene_update->before_batch();
    // Deferred events are posted again only after the drain; inside it the loop would meet them at
    // once and might never end. The post also raises events_pending for the next batch.
    handle_queue(batch);
    for (vyrRT_event *again : batch.deferred)
        post(again);
    batch_apply_locked(scene, ray, batch);
    pending_flags.store(0);
    processing_events.store(false, std::memory_order_release);
    vyr_unlock(scene_lock);
    wake();

    if (batch.camera_changed)
        vyrRT_cameras(scene, ray, environment_cell).lens_exit();
    batch_apply(scene, ray, batch);
    scene_modified.store(batch.scene_modified, std::memory_order_release);
    if (restart.load()) {
        if (vyrImage_sampler *sampler = image_sampler.load(std::memory_order_acquire))
            sampler->skip_frame(false);
        batch.result = true;
    }
    if (scene_update)
        scene_update->after_batch();
    // A resume handled in this batch (the end of a hierarchy update) ends
    // the pause reported above; the loop renders again at once.
    if (pending && finished_out)
        *finished_out = paused.load();
    return batch.result;
}

vyrShader *vyrRT_session::active_environment(vyrScene *scene)
{
    // The camera named "active" wins over the default one; without any camera there is no
    // environment, so users of the result test for null.
    vyrCamera *camera = vyr_camera_get(scene);
    vyrCamera *active = vyr_camera_get(scene, "active");
    if (active && active != camera)
        camera = active;
    return camera ? camera->environment_shader : nullptr;
}

// What the handlers asked for that must happen under the scene lock.
void vyrRT_session::batch_apply_locked(vyrScene *scene, vyrRay *ray, vyrRT_batch &batch)
{
    vyrShader *environment = batch.environment;
    if (batch.environment_refresh && environment)
        vyr_call_info_shader(ray, environment, VYR_INFO_ENV_REFRESH, nullptr);
    if (batch.gamma_changed) {
        environment_values[0] = batch.gamma;
        if (environment && batch.gamma > 0) {
            vyr_call_info_shader(ray, environment, VYR_INFO_ENV_GAMMA, environment_values);
            batch.illumination_reset = batch.environment_update = batch.result = true;
        }
    }
    vyrScene_options *so = vyr_scene_options(scene);
    // A new time evaluates all animation; a batch that only used a camera evaluates the cameras at
    // the time already set, or at 0 without scene options.
    if (batch.time_changed) {
        if (so)
            so->current_time = batch.time;
        animation_time_set(batch.time);
        vyr_animation_eval(scene, batch.time, kEvalAll);
        // A geometry change runs the same exit further down, so skipping it here keeps it to one
        // run per batch.
        if (!batch.geometry_changed)
            position_shaders_exit(scene);
        batch.illumination_reset = true;
    } else if (batch.camera_used) {
        vyr_animation_eval(scene, so ? so->current_time : 0.f, kEvalCameras);
        batch.illumination_reset = true;
    }
    if (batch.geometry_changed)
        position_shaders_exit(scene);
    if (batch.refresh || batch.geometry_changed || batch.update)
        vyr_render_update(scene);
    else if (batch.camera_changed || batch.camera_used)
        vyr_render_update_camera(scene);
}

void vyrRT_session::position_shaders_exit(vyrScene *scene)
{
    vyr_image_free_mode(true, false);
    vyr_call_exit_shaders_position_dependent(scene);
    vyr_image_free_mode(false, false);
}

// What follows the batch once the lock is released.
void vyrRT_session::batch_apply(vyrScene *scene, vyrRay *ray, vyrRT_batch &batch)
{
    // One mark is enough: a sampler change outranks the materials mark here and the layout mark
    // below.
    if (batch.sampler_update || batch.materials_update) {
        if (vyrImage_sampler *sampler = image_sampler.load(std::memory_order_acquire)) {
            if (batch.sampler_update)
                sampler->mark_changed();
            else
                sampler->mark_materials_changed();
        }
    }
    if (batch.layout_update && !batch.sampler_update)
        if (vyrImage_sampler *sampler = image_sampler.load(std::memory_order_acquire))
            sampler->mark_layout_changed();
    vyrIllum_api *module = vyr_get_illum_api(scene);
    if (batch.illumination_reset && module)
        module->reset(scene);
    if (batch.environment_update && batch.environment)
        vyr_call_info_shader(ray, batch.environment, VYR_INFO_ENV_UPDATE, nullptr);
    if (batch.result) {
        if (!batch.illumination_reset && module)
            module->set_frame(scene, 0);
        frame_counter = 0;
    }
}

bool vyrRT_session::process_events(vyrScene *scene, vyrRay *ray, int32_t pass, bool *finished_out)
{
    bool result = process_batch(scene, ray, pass, finished_out);
    // The exchange clears the request, so at most one extra batch runs per call. That batch stands
    // left of the || so that an earlier true cannot skip it.
    if (reprocess.exchange(false))
        result = process_batch(scene, ray, pass, finished_out) || result;
    return result;
}

// The event and the caller share the word. Pass it to wait_handled, which releases it on every way
// out, and do not use it afterwards.
vyrRT_sync_word *vyrRT_session::post_sync()
{
    vyrRT_sync_word *word = vyrRT_sync_word::create();
    auto *event = new vyrRT_event(RT_sync);
    event->set<vyrRT_sync_word *>(vyrRT_event_handlers::kSyncWord, word);
    post(event);
    return word;
}

void vyrRT_session::wait_handled(vyrRT_sync_word *word, uint32_t step_ms, vyrScene *scene, vyrRay *ray)
{
    unsigned warnings = 0;
    double next_warning = vyr_get_time() + kWaitWarningSeconds;
    while (!word->done()) {
        if (!running.load(std::memory_order_acquire)) {
            // Nobody else will take the queue: handle it here.
            events_pending.store(true, std::memory_order_release);
            // With the flag left down, a finished session would return before reaching the queue.
            // Pass 1 stays below the lowest possible pass limit, 16, and below the 256-pass test.
            process_events(scene, ray, 1, nullptr);
            if (word->done())
                break;
        } else if (scene && scene->abort_flag.load() != 0) {
            break;
        }
        // The end of the batch that handled the word wakes the nap.
        nap_until(step_ms, [&] { return word->done() || !running.load(std::memory_order_acquire); });
        if (vyr_get_time() < next_warning)
            continue;
        // Stepping from the planned time instead of from now keeps the warnings on a five-second
        // grid, however long a nap or batch took.
        next_warning += kWaitWarningSeconds;
        vyr_warning("Waiting in sync counter #%u. Expect slow response.\n", ++warnings);
        if (warnings >= kWaitWarnings) {
            vyr_critical("Possibly stuck in sync counter. This may lead to instabilities.\n");
            break;
        }
    }
    word->release();
}
