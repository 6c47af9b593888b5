// The render session: the state the render thread and its callers share,
// the queue of render events and the scene lock taken around each batch.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "rtapi/events/vyrrt_event_queue.h"
#include "rtapi/api/vyrrt_render_options.h"
#include "vyrrender/math/vyrmath.h"
#include "vyrrender/core/vyrrender.h"

struct vyrRT_opt;
struct vyrRT_scene_update;
struct vyrShader;
struct vyrScene_api;
struct vyrRT_render_layer;
struct vyrImage_sampler;
class vyrRT_api;
class vyrRT_sync_word;
class vyrRT_material_graveyard;

// Flags the handlers of one batch set; applied after its last event.
struct vyrRT_batch {
    bool result = false;
    bool illumination_reset = false;
    bool environment_update = false;
    bool environment_refresh = false;
    bool camera_changed = false;
    bool camera_used = false;
    bool sampler_update = false;
    bool layout_update = false;
    // Only materials changed: the sampler may keep its meshes.
    bool materials_update = false;
    bool geometry_changed = false;
    bool update = false;
    bool refresh = false;
    bool scene_modified = false;
    bool nurbs_toggled = false;
    // Between RT_begin_no_reset and RT_end_no_reset: the result before.
    bool saved_result = false;
    bool gamma_changed = false;
    float gamma = 0;
    bool time_changed = false;
    float time = 0;
    // Materials whose geometry shaders must run.
    bool geometry_shaders = false;
    std::vector<uint32_t> geometry_shader_materials;
    // The active camera's environment shader; null when none.
    vyrShader *environment = nullptr;
    // The handler already moved the queue past its event.
    bool event_consumed = false;
    // Call-backs that asked to run again, appended after the batch.
    std::vector<vyrRT_event *> deferred;
};

class vyrRT_session {
public:
    enum : uint32_t { PENDING_BACKGROUND = 0x1 };

    vyrRT_session(vyrRT_opt *options, vyrShader **environment_cell);
    // Frees the events still queued without handling them.
    ~vyrRT_session();
    vyrRT_session(const vyrRT_session &) = delete;
    vyrRT_session &operator=(const vyrRT_session &) = delete;

    // Any thread; the queue takes the event.
    void post(vyrRT_event *event);
    // Any thread, after posting a change that restarts the picture: a
    // refining pass under way only adds to the old picture, so it is cut and
    // the change starts the next one. A first pass is left to finish, or
    // changes in quick succession (a drag) would leave no picture at all.
    void cut_refining_pass();
    // One batch of queued events on the consumer thread; true when the
    // renderer must restart its accumulation.
    bool process_events(vyrScene *scene, vyrRay *ray, int32_t pass, bool *finished);
    void fps_update();

    // Render modes: the module and sampler of the options' render engine
    // (or of performance mode) and the scene options that go with them.
    void render_mode_set(vyrScene *scene);
    void render_mode_options_apply(vyrScene *scene);
    void appm_options_update(vyrScene *scene);
    // Hands the active camera's environment shader the session's settings.
    void camera_shader_update(vyrRay *ray);
    // Waits (bounded) until a running image render has ended; the sample
    // step the real-time render goes on with.
    int32_t image_render_wait(vyrScene *scene);
    // The image render's side of the handshake's end: waits (at most
    // `limit_ms`) until the render thread has left it, so that the next
    // image render's yield request is not cleared with this one's.
    void handshake_end_wait(uint32_t limit_ms);

    // The progressive loop of the render thread; returns once stop or the
    // scene's abort flag is set.
    void render_loop(vyrScene *scene, vyrRay *ray);
    // Material-preview instances apply events but render nothing.
    void idle_loop(vyrScene *scene, vyrRay *ray);
    // Waits (bounded) until the render thread has applied a pause change;
    // without a running loop the queue is handled on this thread. False
    // when the render thread did not answer in time.
    bool wait_pause_state(bool on, vyrScene *scene, vyrRay *ray);

    // Waits until the render thread has handled the word's RT_sync, polling
    // every `step_ms`. When no render loop runs (any more) the queue is
    // handled on this thread instead; a render thread that stays stuck is
    // given up after ten warnings. Releases the waiter's reference.
    void wait_handled(vyrRT_sync_word *word, uint32_t step_ms, vyrScene *scene, vyrRay *ray);
    // Posts RT_sync; the caller waits with wait_handled.
    vyrRT_sync_word *post_sync();

    // Wakes the naps below: an event was posted, a batch ended, a stop or a
    // yield was asked for.
    void wake();
    // Sleeps at most `ms`, ending as soon as `done()` holds; a wake() makes
    // it look again. Conditions nobody wakes for are seen at the end.
    template <class Done>
    void nap_until(uint32_t ms, Done done)
    {
        std::unique_lock<std::mutex> lock(m_wake_mutex);
        m_wake_cv.wait_for(lock, std::chrono::milliseconds(ms), done);
    }

    // Wakes frame waiters: a new frame, or the render thread has ended.
    void frame_signal();
    // Waits at most `ms` for a new frame; returns at once when there is one
    // or no render thread runs. True when a new frame is there.
    bool frame_wait(uint32_t ms);

    // Copies of the session's render options, safe against the render
    // thread's own updates.
    vyrRT_render_options render_options_get() const;
    void render_options_set(const vyrRT_render_options &options);
    void animation_time_set(float time);
    std::string current_output_path() const;
    void current_output_path_set(const std::string &path);
    // Render thread: writes the scene file; the outcome goes to save_status.
    bool scene_write(vyrScene *scene, const char *path, bool scene_set_save, uint32_t flags);
    // Render thread: writes the render-job file and then starts the render
    // process on it (`start_process`) or appends it to the queue file.
    // False, with save_status set, when the job could not be written, the
    // process could not be started or the queue could not be appended to.
    bool render_job_write(vyrScene *scene, vyrRay *ray, const char *path, bool start_process);
    // A final image render on the caller's thread while the render loop has
    // yielded (or with none), with the session's options as they are: a
    // still, an animation of frames, and the one frame image both come down
    // to, handed block by block to the installed outputs. `output_files`
    // gets the files written (render_still clears it first; each frame
    // appends). vyrrt_render_image.cpp.
    bool render_still(vyrScene *scene, vyrRay *ray, std::vector<std::string> &output_files);
    bool render_animation(vyrScene *scene, vyrRay *ray, std::vector<std::string> &output_files);
    bool render_frame_image(vyrScene *scene, vyrRay *ray, const std::string &label, bool wait, bool sequence_mode,
                            bool sequence_last, bool sequence_first, std::vector<std::string> &output_files);
    // Render thread: writes the scene's visible triangle meshes as an OBJ
    // file with its MTL file beside it; false (after logging, both files as
    // they were) when either cannot be written (vyrrt_obj_export.cpp).
    bool obj_export(vyrScene *scene, vyrRay *ray, const char *path);
    // The layer shader ("pixel_buffer") of the options' extra buffers,
    // written through `writer`: its id, or 0 (nothing written) when no
    // buffer is enabled.
    static uint32_t render_layers_setup(vyrScene_api *writer, const vyrRT_render_options &options);
    // Floats per pixel of an image with these options: the main colour and
    // every enabled extra buffer (vyrrt_render_layers.cpp).
    static int channel_count(const vyrRT_render_options &options, const std::vector<vyrRT_render_layer> &layers);
    // The channel format of a raw render, such as "rgbaf1-4".
    static std::string raw_format(const vyrRT_render_options &options, const std::vector<vyrRT_render_layer> &layers);

    vyrRT_opt *options = nullptr;
    vyrRT_api *api = nullptr;
    vyrShader **environment_cell = nullptr;
    // The sampler the render loop draws through (frames are taken from the
    // api's real-time sampler); it belongs to the scene's registry.
    std::atomic<vyrImage_sampler *> image_sampler{nullptr};
    vyrLock *scene_lock = nullptr;
    std::string further_folder;
    std::string executable_path;
    const char *data_folder = nullptr;
    vyrRT_event_queue events;
    std::atomic<bool> events_pending{false};
    const char *product_text = "Solvane 8";
    std::atomic<uint32_t> frames_displayed{0};
    uint32_t packed_version = 0;

    // Written by settings_set, read by the consumer.
    std::atomic<float> time_limit{0.0f};
    std::atomic<int32_t> pass_limit{0};
    double fps_clock = 0;
    double deadline = 0;
    double render_clock = 0;
    double accumulated_time = 0;
    bool render_clock_running = false;
    std::atomic<float> frames_per_second{0.0f};
    uint32_t frame_counter = 0;

    float background_gain = 0;
    float background_gamma = 0;
    std::atomic<uint32_t> pending_flags{0};
    float environment_offset = 0.1f;
    vyrColor faded_color{1.0f, 1.0f, 1.0f};
    vyrColor shadow_color;
    int32_t image_free_countdown = 0;
    std::atomic<bool> new_frame{false};
    // Frames rendered since the session began.
    std::atomic<uint64_t> frames_rendered{0};
    // The pass the render thread is rendering, 0 between passes.
    std::atomic<int32_t> pass_in_flight{0};
    bool environment_query_off = true;
    bool background_visible = false;
    bool material_api_instance = false;
    std::atomic<bool> reprocess{false};
    std::atomic<bool> render_loop_hold{false};
    // An armed hold takes the loop once its next frame is out, until it is
    // let go or the loop stops: the work that follows a document's first
    // picture then has the processors to itself. A hold of added passes
    // lets the loop render an image's first pass (after a restart too) and
    // holds the passes that would only add to it.
    enum FirstFrameHold : int32_t { kNoHold = 0, kHoldArmed = 1, kHolding = 2, kAddedPasses = 3 };
    std::atomic<int32_t> first_frame_hold{kNoHold};
    std::atomic<bool> restart{false};
    std::atomic<bool> running{false};
    std::atomic<bool> stop{false};
    bool trace_events = false;
    // Environment visible, ground shadows, ground format, ground
    // reflection, ambient-occlusion shadows.
    uint8_t environment_switches[5] = {1, 1, 1, 0, 0};
    std::atomic<bool> scene_modified{false};
    std::atomic<bool> pause_request{false};
    std::atomic<bool> paused{false};
    std::atomic<bool> finished{false};
    std::atomic<bool> yield_requested{false};
    std::atomic<bool> image_render_active{false};
    std::atomic<bool> render_yielded{false};
    // The render thread is inside a yield handshake (until it has cleared
    // yield_requested after the image render).
    std::atomic<bool> in_handshake{false};
    // The caller's side of the handshake: asks the render loop to yield for
    // an image render or a preview and polls, `short_waits` sleeps of
    // `short_ms` then `long_ms`, at most `waits` of them. True once the loop
    // has yielded or when none runs.
    bool yield_wait(int32_t waits, int32_t short_waits, uint32_t short_ms, uint32_t long_ms);
    // The render thread's id (vyr_thread_id_get) while it runs, else -1. A
    // caller on that thread must not wait for it: it would wait on itself.
    std::atomic<int32_t> render_thread_id{-1};
    bool on_render_thread() const;
    std::atomic<bool> job_pending{false};
    std::atomic<bool> processing_events{false};
    std::atomic<bool> save_pending{false};
    bool shadow_detail = true;
    std::atomic<bool> restart_on_next_batch{false};
    float ground_size = 0.0f;
    // Settings flags: the backplate follows gain and gamma unless adjusted;
    // the real-time sampler was told to skip frames.
    std::atomic<bool> adjust_backplate{false};
    std::atomic<bool> skip_frame{false};
    // The environment shader's settings as last read back (query 8214).
    alignas(8) unsigned char environment_settings[208] = {};
    vyrMatrix environment_matrix;
    // Gamma, brightness, radius, shadow quality.
    float environment_values[4] = {1.0f, 1.0f, 0.0f, 1.0f};
    std::string environment_image = "none";
    vyrRT_scene_update *scene_update = nullptr;
    void *scene_interface = nullptr;
    std::atomic<int32_t> save_status{0};
    // Materials taken out of the scene; kept until the session goes.
    std::shared_ptr<vyrRT_material_graveyard> material_graveyard;

private:
    bool process_batch(vyrScene *scene, vyrRay *ray, int32_t pass, bool *finished_out);
    bool limits_reached(vyrScene *scene, int32_t pass, bool waiting);
    void handle_queue(vyrRT_batch &batch);
    void batch_apply_locked(vyrScene *scene, vyrRay *ray, vyrRT_batch &batch);
    void batch_apply(vyrScene *scene, vyrRay *ray, vyrRT_batch &batch);
    void position_shaders_exit(vyrScene *scene);
    vyrShader *active_environment(vyrScene *scene);
    // Animation evaluation selections: everything, and the cameras only.
    static constexpr int32_t kEvalAll = 15;
    static constexpr int32_t kEvalCameras = 3;
    void yield_handshake(vyrScene *scene);
    void hold_wait(vyrScene *scene, vyrRay *ray);
    void finished_nap(vyrScene *scene);
    // A frame is out: an armed first-frame hold takes the loop.
    void first_frame_out();
    void first_frame_nap(vyrScene *scene, int32_t hold);
    void frame_render(vyrScene *scene, int32_t pass);
    void motion_blur_step(vyrScene *scene, int32_t pass);
    void sampler_use(vyrScene *scene, vyrImage_sampler *sampler);
    void gpupt_mode_set(vyrScene *scene);
    int32_t sample_step_restore(vyrScene *scene);
    void pass_value_set(vyrScene *scene, int32_t pass);

public:
    // Render thread: the sampler to render with, begun; and its end.
    vyrImage_sampler *sampler_for_frame(vyrScene *scene);
    void sampler_end();

private:
    // The sampler the loop has begun, so a mode change can switch it.
    vyrImage_sampler *m_begun_sampler = nullptr;
    bool ended(vyrScene *scene) const;

    // Guards render_options: callers copy it while the render thread sets
    // the animation time.
    mutable std::mutex m_options_mutex;
    std::mutex m_frame_mutex;
    std::condition_variable m_frame_cv;
    std::mutex m_wake_mutex;
    std::condition_variable m_wake_cv;
    vyrRT_render_options m_render_options;
    std::string m_current_output_path;
};
