// The program's in-process render API: one object per engine start that
// owns the render library context, its scene, the render session and the
// primary ray. The library and its plug-ins receive the object from the
// scene and call the same operation table, so the virtual operations below
// keep the table's fixed order (see vyrrt_operations.h).
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "rtapi/api/vyrrt_feedback.h"
#include "rtapi/api/vyrrt_init_record.h"
#include "rtapi/api/vyrrt_render_options.h"
#include "rtapi/api/vyrrt_result.h"
#include "vyrrender/core/vyrrender.h"
#include "vyrrender/scene/vyrscene.h"

struct vyrRT_opt;
struct vyrRT_camera;
struct vyrRT_pick;
struct vyrRT_object_mesh;
struct vyrRT_render_info;
struct vyrRT_environment_settings;
struct vyrRT_scene_update;
class vyrRT_session;
struct vyrRT_event;
struct vyrScene_api;
struct vyrShader_edit;
struct vyrAnimation_edit;
struct vyrImage_block;
struct vyrOutput_block;
class vyrRT_output_blocks;
struct vyrImage_sampler;
class vyrRT_fast_illum;

using vyrRT_callback = bool (*)(void *data);
// Frees a call-back's data once the call is done or dropped unrun.
using vyrRT_callback_release = void (*)(void *data);

// The release of a call-back whose data is one `new T`.
template <typename T>
void vyrRT_callback_delete(void *data)
{
    delete static_cast<T *>(data);
}
using vyrRT_texture_name_mapping = std::map<std::string, std::string>;
using vyrRT_texture_list = std::map<std::string, std::string>;

class vyrRT_api {
public:
    vyrRT_api();
    virtual ~vyrRT_api();
    vyrRT_api(const vyrRT_api &) = delete;
    vyrRT_api &operator=(const vyrRT_api &) = delete;

    // Signature check of a scene file before it is opened; the version code
    // goes to `version_code` when given.
    static vyrRT_RESULT check_qsn_signature(const char *path, uint32_t *version_code = nullptr);

    // ------------------------------------------------ the operation table
    virtual vyrRT_RESULT init(const vyrRT_init_record &record);
    virtual void set_version(int32_t major, int32_t minor, int32_t patch);
    virtual vyrRT_RESULT scene_load(const char *path);
    virtual vyrRT_RESULT scene_import(const char *path);
    virtual vyrRT_RESULT scene_header_read(const char *path);
    virtual vyrRT_RESULT setup(bool check_acceleration);
    virtual int render_begin();
    virtual void render_stop();
    virtual void exit();
    virtual void abort_set();
    virtual bool abort_get();
    virtual void abort_clear();
    virtual bool is_busy();
    virtual bool busy_set(bool flag);
    virtual bool sync();
    virtual void events_flush(bool wait);
    virtual void refresh_render(uint8_t mode);
    // Runs function(data) on the render thread between frames, again in each
    // batch while it returns true. The event owns data through release
    // (null: data is not owned): it runs once, after the last call or when
    // the event is dropped unrun (no session, the session ending).
    virtual void call_back(vyrRT_callback function, void *data, vyrRT_callback_release release);
    virtual void pause_render(bool on, bool wait);
    // Any thread: holds the render loop at once, dropping the pass under
    // way, or lets it go on. Posted in order, unlike pause_render, which
    // does nothing while the loop has not yet taken an earlier pause.
    virtual void render_hold(bool on);
    virtual bool is_paused();
    // Any thread: on, the render loop stops after its next frame (before
    // render_begin: after the first) and takes only events until it is let
    // go (off) or stopped.
    void render_hold_after_frame(bool on);
    // Any thread: on, the render loop renders the first pass of each image
    // (the one under way, or one a change restarts) and holds the passes
    // that would add to it, taking events, until let go (off) or stopped.
    // It takes the place of a hold after the frame, which no longer lifts it.
    void render_hold_added_passes(bool on);
    virtual void pause_state_get(bool *paused, bool *finished);
    virtual void lock();
    virtual void unlock();
    virtual bool in_hierarchy_update();
    virtual void hierarchy_update_begin();
    virtual void hierarchy_update_end();
    virtual bool realtime_image_get(vyrImage_block *block, void *arguments);
    // A frame the viewer has not taken yet is ready; takes nothing.
    bool realtime_frame_ready() const;
    // `first` receives the newest frame: a vyr::pt::Frame8 for
    // realtime_frame_take, a vyr::pt::FloatFrame for realtime_frame_take2.
    virtual int realtime_frame_take(bool consume, void *first, void *second);
    virtual int realtime_frame_take2(bool consume, void *first, void *second);
    // Waits at most `ms` for a new real-time frame, ending early when the
    // render thread ends; true when one is there to take.
    virtual bool realtime_frame_wait(uint32_t ms);
    virtual bool realtime_sampler_query(int request, void *first, void *second);
    virtual float fps_get();
    virtual bool render_image(const vyrRT_render_options &options);
    virtual bool render_options_get(vyrRT_render_options &options);
    virtual bool render_options_set(const vyrRT_render_options &options);
    virtual bool render_info_get(vyrRT_render_info *info);
    virtual bool output_begin(const vyrRT_render_options &options);
    virtual bool output_block(vyrOutput_block *block);
    virtual bool output_end();
    virtual vyrScene *scene_get();
    virtual void scene_save(const char *file_name, uint32_t flags, void *user_data);
    virtual void scene_link(vyrScene_api *target);
    virtual void scene_set_save(const char *file_name);
    virtual void texture_name_mapping_set(vyrRT_texture_name_mapping *mapping);
    virtual void model_clear();
    virtual bool scene_modified(bool clear, bool set);
    virtual void export_obj(const char *file_name);
    virtual bool settings_get(int32_t flag, void *value);
    virtual bool settings_set(int32_t flag, const void *value);
    // Camera id 0xFFFFFFFF: the current camera.
    virtual bool environment_settings_get(vyrRT_environment_settings *settings, uint32_t camera_id);
    virtual bool environment_settings_set(const vyrRT_environment_settings *settings);
    virtual bool camera_get_active(vyrRT_camera *camera);
    virtual bool camera_get(uint32_t camera_id, vyrRT_camera *camera);
    virtual bool camera_use(uint32_t camera_id);
    virtual uint32_t camera_create(const char *name);
    virtual bool camera_set_active(const vyrRT_camera *camera);
    virtual bool camera_set(uint32_t camera_id, const vyrRT_camera *camera, bool copy_environment = false,
                            bool activate = false);
    virtual bool camera_remove(uint32_t camera_id);
    virtual bool camera_set_environment_lock(uint32_t camera_id, bool locked);
    // flags bit 0: cut-away surfaces are not asked to resolve the hit.
    virtual bool pick(int32_t x, int32_t y, vyrRT_pick *result, uint32_t flags);
    virtual bool primary_ray_get(int32_t x, int32_t y, vyrVector *origin, vyrVector *direction);
    virtual vyrRay *ray_get();
    virtual bool object_mesh_set(uint32_t object_id, const vyrRT_object_mesh &mesh);
    virtual bool object_mesh_get(uint32_t object_id, vyrRT_object_mesh &mesh);
    virtual bool object_hide(uint32_t object_id);
    virtual bool object_unhide(uint32_t object_id);
    virtual bool object_delete(uint32_t object_id);
    virtual bool object_undelete(uint32_t object_id);
    virtual bool object_center_get(uint32_t instance_id, vyrVector *center);
    virtual bool object_bounds_get(uint32_t instance_id, vyrVector *low, vyrVector *high);
    virtual bool object_rounded_edges(uint32_t object_id, float first, float second);
    virtual bool object_rounded_edges_get(uint32_t object_id, float *first, float *second);
    virtual bool object_transform2(uint32_t object_id, const vyrMatrix &transform, const vyrMatrix &local_transform,
                                   uint8_t fast);
    virtual bool group_transform(vyrGroup *group, const vyrMatrix &matrix, uint8_t fast);
    // mode bit 0: fast; bit 1: the matrix is absolute.
    virtual bool group_item_transform(uint32_t group_id, const vyrMatrix &matrix, uint32_t mode);
    virtual bool set_time(float time);
    virtual vyrAnimation_edit *animation_edit_get(vyrAnimation *animation);
    virtual bool animation_edit_set(vyrAnimation_edit *edit);
    virtual void animation_edit_free(vyrAnimation_edit *edit);
    virtual void feedback_event_push(vyrRT_feedback_event *event);
    virtual vyrRT_feedback_event *feedback_event_pop();
    virtual bool material_assign(uint32_t material_id, uint32_t object_id);
    virtual void material_delete(uint32_t material_id);
    virtual void material_rename(uint32_t material_id, const char *name);
    virtual bool material_select(uint32_t material_id, uint32_t index);
    virtual void execute_geometry_shaders(uint32_t material_id);
    virtual uint32_t material_clone(uint32_t material_id, uint32_t flags);
    // Null shader: the material's surface shader.
    virtual vyrShader_edit *material_edit_get(uint32_t material_id, vyrShader *shader = nullptr);
    virtual bool material_edit_set(vyrShader_edit *edit);
    virtual void material_edit_free(vyrShader_edit *edit);
    virtual bool material_ids_get(std::vector<uint32_t> &ids);
    // The file's version (1 to 8), or 0 when it could not be read.
    virtual int32_t material_file_read(const char *file_name, std::vector<vyrMaterial *> &materials);
    // Version 0 or below writes the newest (8). A null name takes the
    // material's own; icon bytes go to the file (below version 5) or to the
    // first material.
    virtual bool material_file_save(const char *file_name, int32_t version, const char *const *names,
                                    vyrMaterial *const *materials, uint32_t count, const void *icon,
                                    int32_t icon_length);
    // Previews render one material into `buffer`: width x height pixels of
    // red, green, blue and coverage bytes, row by row. False from the sphere
    // begin while an image renders.
    virtual bool material_sphere_begin(int32_t type);
    virtual void material_sphere_render(vyrMaterial *material, uint32_t width, uint32_t height, uint8_t *buffer,
                                        float unit_scale);
    virtual void material_sphere_end();
    virtual bool material_scene_begin(const char *file_name, int32_t samples);
    virtual void material_scene_render(vyrMaterial *material, uint32_t width, uint32_t height, uint8_t *buffer,
                                       float unit_scale);
    virtual void material_scene_end();
    // Adds to the list; texture name to resolved path.
    virtual bool material_textures_get(vyrMaterial *material, vyrRT_texture_list &textures);
    virtual bool textures_get(vyrRT_texture_list &textures);
    virtual bool texture_reload(const char *path);
    virtual bool texture_rename(const char *from, const char *to, uint8_t reinitialise);
    // previous_id 0xFFFFFFFF: no previous item.
    virtual void move_group_item(uint32_t item_id, uint32_t parent_id, uint32_t previous_id);
    virtual void camera_switch(vyrScene *scene, uint32_t camera_item_id);
    virtual void scene_update_class_set(vyrRT_scene_update *update);

    // Hands an event to the session's queue; without a session it is
    // dropped.
    void post(vyrRT_event *event);
    // The same for a change that restarts the picture: a refining pass under
    // way is cut (vyrRT_session::cut_refining_pass).
    void post_restarting(vyrRT_event *event);

    // ------------------------------------------------------------ state
    const char *version_text() const { return m_version_text; }
    const char *home_directory() const { return m_home_directory; }
    const char *data_folder() const { return m_data_folder; }
    vyrRT_session *session() const { return m_session; }
    vyrRT_opt *options() const { return m_options; }
    bool owns_options() const { return m_owns_options; }
    vyrRender *render_context() const { return m_render; }
    const vyrRT_init_record &init_record() const { return m_init; }
    // Format version code of the scene file being parsed; the program's
    // major version outside a parse.
    int32_t file_version() const { return m_file_version.load(); }
    bool renderer_running() const { return m_renderer_running.load(); }
    bool in_setup() const { return m_in_setup.load(); }
    bool scene_locked() const { return m_scene_locked.load(); }
    // True when the calling thread took the scene lock through lock().
    bool scene_locked_here() const
    {
        return m_scene_locked.load() && m_scene_lock_owner.load() == std::this_thread::get_id();
    }
    // The real-time sampler of the current render mode; null before setup.
    vyrImage_sampler *realtime_sampler() const { return m_realtime_sampler.load(); }
    void realtime_sampler_set(vyrImage_sampler *sampler) { m_realtime_sampler.store(sampler); }
    // Null before the renderers are installed.
    vyrRT_fast_illum *fast_illum() const { return m_fast_illum.get(); }
    // Makes the renderers the render modes select known in the ray's scene,
    // loading the plug-ins that bring them.
    void install_renderers(vyrRay *ray);
    void camera_switch_named(vyrScene *scene, const char *name);
    // Nonzero switches the library's memory debugging on at init.
    void set_memory_debugging(uint64_t on) { m_memory_debugging = on; }

private:
    void home_path_set();
    void scene_base_name_set(const char *name);
    void session_create(vyrScene *scene);
    void session_destroy();
    vyrRT_RESULT scene_open_test(const char *path);
    vyrRT_RESULT scene_parse_result(bool parsed);
    void file_version_restore();
    void search_paths_register();
    void settings_copy();
    // Posts RT_pause_render; the waits are the callers'.
    void pause_post(bool on);
    // Setup hides the instances of the options' hidden materials.
    void hide_by_material();
    // The environment shader's queries at the end of setup.
    void environment_setup_queries();
    // The render thread's entry and its body.
    static void render_thread_entry(void *data);
    void render_thread_run();
    bool render_thread_join();
    // The sampler when a new frame is ready (taking it with `consume`).
    vyrImage_sampler *new_frame_take(bool consume);

    vyrLibrary *m_library = nullptr;
    vyrRender *m_render = nullptr;
    vyrScene *m_scene = nullptr;
    vyrRT_opt *m_options = nullptr;
    // Holds the current shared environment shader.
    vyrShader **m_environment_cell = nullptr;
    vyrRT_session *m_session = nullptr;
    int32_t m_scene_thread_id = 0;
    vyrRay *m_primary_ray = nullptr;
    vyrRT_init_record m_init;
    // The scene file of the init record, owned once scene_load replaced it.
    std::string m_scene_file;
    vyrRT_texture_name_mapping *m_texture_name_mapping = nullptr;
    std::atomic<uint64_t> m_render_thread{0};
    // Read by frame takers on the viewer thread.
    std::atomic<vyrImage_sampler *> m_realtime_sampler{nullptr};
    std::unique_ptr<vyrRT_fast_illum> m_fast_illum;
    vyrRT_feedback_queue m_feedback;
    // First half: home directory; second half: its copy, used as text.
    char *m_home_buffer = nullptr;
    const char *m_data_folder = nullptr;
    const char *m_home_directory = nullptr;
    uint64_t m_memory_debugging = 0;
    bool m_base_name_given = false;
    std::atomic<bool> m_scene_locked{false};
    std::atomic<std::thread::id> m_scene_lock_owner{};
    std::atomic<bool> m_in_hierarchy_update{false};
    std::atomic<bool> m_busy{false};
    bool m_owns_options = false;
    std::atomic<bool> m_renderer_running{false};
    std::atomic<bool> m_in_setup{false};
    int32_t m_version[3] = {8, 0, 0};
    std::atomic<int32_t> m_file_version{0};
    vyrCamera m_camera;
    char m_version_text[64] = {};

    // ---- camera state (vyrrt_api_cameras.cpp)
    // ---- object and picking state (vyrrt_api_objects.cpp)
    // ---- settings state (vyrrt_api_settings.cpp)
    bool settings_access(int32_t flag, void *value, bool write);
    static std::shared_ptr<struct vyrRT_settings_state> settings_state_new();
    std::shared_ptr<struct vyrRT_settings_state> m_settings_state = settings_state_new();
    // ---- material and texture state (vyrrt_api_materials.cpp)
    // ---- material preview state (vyrrt_api_previews.cpp)
    // Makes the render loop yield for a preview; false when it did not
    // within `waits` polls (the first `short_waits` of `short_ms`, the rest
    // of `long_ms`).
    bool preview_yield(int32_t waits, int32_t short_waits, uint32_t short_ms, uint32_t long_ms);
    bool preview_scene_load(const char *path);
    void preview_finish();
    static std::shared_ptr<class vyrRT_preview> preview_new();
    std::shared_ptr<class vyrRT_preview> m_preview = preview_new();
    // ---- scene request and writer state (vyrrt_api_scene_requests.cpp)
public:
    // Waits up to the limit until the posted save, scene-set save or link
    // has been handled; its save status (0 saved, 1 cannot open, 2 out of
    // space, 3 failed), or -1 when it is still pending.
    int32_t scene_save_wait(uint32_t timeout_ms);

private:
    // Warns and refuses without a session or while busy; the second form
    // also wants a target (a file name when `needs_name`).
    bool scene_request_allowed();
    bool scene_request_allowed(bool needs_name, const void *target);
    void scene_request_post(vyrRT_event *event);
    bool wait_cleared(const std::atomic<bool> &flag, uint32_t step_ms, uint32_t limit_ms);
    // ---- image render and output state (vyrrt_api_render_image.cpp)
    // Asks the render loop to pause for an image render; false when it does not.
    bool image_render_yield();
    // Hands the render to a job the render thread writes; true once posted.
    bool render_job_post(const vyrRT_render_options &options);
    std::vector<std::string> m_output_files;
    // Outputs between output_begin and output_end (shared: the type stays incomplete here).
    std::shared_ptr<vyrRT_output_blocks> m_output_blocks;
    // Warns and refuses without a session or without outputs open.
    bool output_open() const;
    // ---- render job and export state (vyrrt_api_jobs.cpp)
    // ---- surface sampling state (vyrrt_utility.cpp)
    friend class vyrRT_utility;
    std::shared_ptr<struct vyrRT_surface_sampling> m_surface_sampling;
};

extern "C" {
// A constructed object from the C allocator, or null.
vyrRT_api *vyr_rt_api_init();
// Runs the object's exit and frees it.
void vyr_rt_api_exit(vyrRT_api *api);
}
