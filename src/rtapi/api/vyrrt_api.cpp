// Construction, start-up, version text, shutdown and the plain accessors of
// the render API.
#include "rtapi/api/vyrrt_api.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "rtapi/settings/vyrrt_illum.h"
#include "rtapi/api/vyrrt_opt.h"
#include "rtapi/api/vyrrt_paths.h"
#include "rtapi/render/vyrrt_render_image.h"
#include "rtapi/scene/vyrrt_scene_header.h"
#include "rtapi/api/vyrrt_session.h"
#include "vyrrender/render/vyrrendercontext.h"
#include "vyrrender/scene/vyrscenedb.h"

namespace {

constexpr uint32_t kInterfaceVersion = 0x30000;
constexpr const char kBanner[] = "Ossa 3.0.184 [64 bit] (" __DATE__ ") Solvane render core";
constexpr const char kWordSize[] = "[64 bit] ";
constexpr const char kOptionsKey[] = "vyrRT_opt";
constexpr size_t kPathSize = 4096;
constexpr int kPrimaryRayType = 1;
// Scene-option flag bits: batch settings cleared and the interactive one set
// for an interactive start.
constexpr uint32_t kBatchFlags = 0x2 | 0x8;
constexpr uint32_t kInteractiveFlag = 0x40;

// Start refusals that mean another interface version.
constexpr const char *kVersionRefusals[] = {"Incorrect vyrrender version", "Incompatible version"};

bool isVersionRefusal(const std::string &error)
{
    // The whole text must match; a message with anything added counts as a general start failure.
    for (const char *text : kVersionRefusals) {
        if (error == text)
            return true;
    }
    return false;
}

// Copies at most kPathSize - 1 characters.
void copyPath(char *out, const std::string &text)
{
    const size_t n = text.size() < kPathSize ? text.size() : kPathSize - 1;
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
}

} // namespace

vyrRT_api::vyrRT_api()
{
    // Gives the version text a value before init logs it.
    set_version(8, 0, 0);
}

vyrRT_api::~vyrRT_api()
{
    // After a completed exit this call finds neither session nor library and returns at once.
    vyrRT_api::exit();
}

vyrRT_RESULT vyrRT_api::check_qsn_signature(const char *path, uint32_t *version_code)
{
    return vyrRT_scene_header::check_signature(path, version_code);
}

void vyrRT_api::set_version(int32_t major, int32_t minor, int32_t patch)
{
    m_version[0] = major;
    m_version[1] = minor;
    m_version[2] = patch;
    // Version 8, 0, 0 gives "Solvane [64 bit] v8.0.0".
    std::snprintf(m_version_text, sizeof m_version_text, "Solvane %sv%d.%d.%d", kWordSize, major, minor, patch);
}

void vyrRT_api::home_path_set()
{
    char variable[kPathSize];
    if (vyr_getenv("SOLVANE", variable, sizeof variable))
        vyr_add_path(variable);

    // One block holds two paths of kPathSize each: the first half is the working path, the second
    // the copy that m_home_directory points at. exit frees the block as a whole.
    m_home_buffer = static_cast<char *>(vyr_malloc(2 * kPathSize));
    char *home = m_home_buffer;
    std::strcpy(home, ".");
    if (m_init.executable_path) {
        // strnlen limits the read to 4095 characters, so a longer executable path is cut.
        copyPath(home, std::string(m_init.executable_path, strnlen(m_init.executable_path, kPathSize - 1)));
        // The buffer is input and output here: the executable's path just stored in it is replaced
        // by the home directory derived from it.
        copyPath(home, vyrRT_paths::home_from_executable(home));
        vyr_add_path(home);
    } else {
        vyr_warning("Assuming . is the home directory\n");
    }
    char *copy = m_home_buffer + kPathSize;
    std::strcpy(copy, home);
    m_home_directory = copy;
    // A given data folder wins, then the home directory if the executable path is known, then the
    // current directory.
    if (m_init.data_folder)
        m_data_folder = m_init.data_folder;
    else
        m_data_folder = m_init.executable_path ? m_home_directory : ".";
}

void vyrRT_api::scene_base_name_set(const char *name)
{
    // The first name wins until the next init. A call without a name or a renderer does not count
    // as given, so a later call can still set it.
    if (m_base_name_given || !name || !m_render)
        return;
    m_base_name_given = true;
    const std::string base = vyrRT_paths::scene_base_name(name);
    if (m_init.extra_base_name)
        m_render->set_base_name(base.c_str());
    m_render->set_output_base_name(base.c_str());
}

void vyrRT_api::session_create(vyrScene *scene)
{
    m_fast_illum.reset();
    m_realtime_sampler.store(nullptr);
    vyrRepository *entry = vyr_repository_open(scene, kOptionsKey);
    m_options = static_cast<vyrRT_opt *>(vyr_repository_get_pointer(entry));
    // A record already in the scene's repository belongs to someone else. The flag makes
    // session_destroy free only a record created here.
    m_owns_options = m_options == nullptr;
    if (m_owns_options) {
        m_options = new vyrRT_opt;
        vyr_repository_set_pointer(entry, m_options);
    }
    vyr_repository_close(entry);

    // Allocates a single pointer, not a shader. The session receives this cell, so the cell is
    // deleted after the session.
    m_environment_cell = new vyrShader *(nullptr);
    m_session = new vyrRT_session(m_options, m_environment_cell);
    // The major number sits above bit 24 and the minor above bit 12: 8.1.2 gives 0x08001002. Minor
    // and patch must stay below 4096 or they spill into the next field.
    m_session->packed_version = (uint32_t(m_version[0]) << 24) + uint32_t(m_version[1]) * 4096u + uint32_t(m_version[2]);
    if (m_init.further_folder)
        m_session->further_folder = m_init.further_folder;
    if (m_init.executable_path)
        m_session->executable_path = m_init.executable_path;
    m_session->data_folder = m_data_folder;
}

void vyrRT_api::session_destroy()
{
    // The session was built on the options and the cell, so it goes before both.
    delete m_session;
    m_session = nullptr;
    delete m_environment_cell;
    m_environment_cell = nullptr;
    // Needs m_scene, so this has to run before exit shuts the renderer down.
    if (m_owns_options) {
        // Later openers of the scene's entry must not find a freed record.
        vyrRepository *entry = vyr_repository_open(m_scene, kOptionsKey);
        // The entry may refer to another record by now; only a reference to this one is cleared.
        if (vyr_repository_get_pointer(entry) == m_options)
            vyr_repository_set_pointer(entry, nullptr);
        vyr_repository_close(entry);
        delete m_options;
    }
    m_options = nullptr;
    m_owns_options = false;
}

// Runs the start-up steps in order and returns a code at the first that fails. Nothing is undone
// here; what was built by then stays for exit to release.
vyrRT_RESULT vyrRT_api::init(const vyrRT_init_record &record)
{
    m_init = record;
    // The record is a plain copy, so the file name is moved into a member string and the pointer
    // redirected to it. The record's other strings get no such copy here.
    if (m_init.scene_file) {
        m_scene_file = m_init.scene_file;
        m_init.scene_file = m_scene_file.c_str();
    }
    if (!vyr_cpu_has_sse2())
        return VYR_RT_NO_SSE2;

    m_render_thread = 0;
    m_primary_ray = nullptr;
    m_base_name_given = false;
    m_file_version.store(m_init.major_version);

    m_library = vyr_init();
    if (!m_library)
        return VYR_RT_LIBRARY_START_FAILED;
    // Sets m_home_directory and m_data_folder, which the application path and session_create read
    // further down.
    home_path_set();

    m_render = vyr_get_render(m_library);
    if (!m_render)
        return VYR_RT_LIBRARY_START_FAILED;
    if (!m_render->start(kInterfaceVersion, kBanner))
        return isVersionRefusal(m_render->last_error()) ? VYR_RT_VERSION_REFUSED : VYR_RT_LIBRARY_START_FAILED;

    vyr_set_verbosity(m_init.verbosity);
    vyr_info("%s\n", m_version_text);

    m_scene = m_render->scene();
    vyrScene_options *so = vyr_scene_options(m_scene);
    if (m_init.material_api_instance)
        so->material_instance = 1;
    vyr_application_path_set(m_scene, m_init.executable_path ? m_home_directory : ".");
    session_create(m_scene);
    vyr_set_rt_api(m_scene, this);
    // For an interactive start, flags of 0x0B become 0x41: bits 0x2 and 0x8 go, 0x40 comes, and
    // the rest stay.
    if (!m_init.batch_mode)
        so->flags = (so->flags & ~kBatchFlags) | kInteractiveFlag;

    m_session->api = this;
    m_session->product_text = m_version_text;
    m_session->material_api_instance = m_init.material_api_instance != 0;
    m_session->trace_events = m_init.event_trace != 0;

    m_render->set_scene_file(m_init.scene_file);
    // Zero or a negative value leaves the scene's own setting.
    if (m_init.scene_value > 0)
        so->scene_value = m_init.scene_value;
    if (m_memory_debugging) {
        so->memory_debug = 1;
        vyr_warning("Debug memory\n");
    }
    so->hierarchy_check = m_init.hierarchy_check;
    // Without a scene file this does nothing, and the base name can still be set later.
    scene_base_name_set(m_init.scene_file);
    vyr_set_verbosity(m_init.verbosity);

    if (!m_render->thread_start(1, 0, 1)) {
        vyr_warning("Initialization failed...\n");
        return VYR_RT_THREADS_FAILED;
    }
    // The thread that calls init becomes the scene thread. Its id is kept because exit must pass
    // the same one to vyr_scene_thread_exit.
    m_scene_thread_id = vyr_thread_id_get();
    vyr_scene_thread_init(m_scene, m_scene_thread_id);
    m_primary_ray = vyr_get_primary_ray(m_scene, m_scene_thread_id, kPrimaryRayType);
    return VYR_RT_SUCCESS;
}

// Refuses during setup or while the render thread cannot be stopped, and then leaves everything in
// place so that it can be called again. Otherwise it releases the session, the scene thread, the
// paths, the renderer and the library in that order, and clears the pointers so that a repeated
// call does nothing.
void vyrRT_api::exit()
{
    // A failed init may have left a library context without a session; it
    // is released too, so that the library's process-wide state ends.
    if (!m_session && !m_library)
        return;
    if (m_in_setup.load()) {
        vyr_critical("Cannot exit renderer during setup!\n");
        return;
    }
    if (m_renderer_running.load()) {
        vyr_warning("Calling exit with a running renderer\n");
        render_stop();
        // render_stop may return with the thread still there, so its result is checked through the
        // thread value.
        if (m_render_thread.load() != 0) {
            // Freeing the scene under a running render thread would crash.
            vyr_critical("Cannot exit renderer while the render thread runs\n");
            return;
        }
    }
    // Must come before the renderer's shutdown, because session_destroy opens the scene's
    // repository.
    if (m_session)
        session_destroy();
    m_realtime_sampler.store(nullptr);
    // Null after an init that failed before the scene thread was set up, in which case there is no
    // thread to take down.
    if (m_primary_ray) {
        vyr_scene_thread_exit(m_scene, m_scene_thread_id);
        m_primary_ray = nullptr;
    }
    // m_home_directory, and possibly m_data_folder, point into this block, so both are cleared
    // with it.
    vyr_free(m_home_buffer);
    m_home_buffer = nullptr;
    m_home_directory = nullptr;
    m_data_folder = nullptr;
    if (m_render) {
        m_render->shutdown(3);
        vyr_free_render(m_render);
        m_render = nullptr;
    }
    m_scene = nullptr;
    // The scene's renderer table referred to it until the scene went.
    m_fast_illum.reset();
    vyr_exit(m_library);
    m_library = nullptr;
}

void vyrRT_api::abort_set()
{
    // The flag lives in the scene, so a request made without a session is dropped.
    if (m_session && m_scene)
        m_scene->abort_flag.store(1);
}

bool vyrRT_api::abort_get()
{
    return m_session && m_scene && m_scene->abort_flag.load() != 0;
}

void vyrRT_api::abort_clear()
{
    if (m_session && m_scene)
        m_scene->abort_flag.store(0);
}

vyrScene *vyrRT_api::scene_get()
{
    return m_scene;
}

vyrRay *vyrRT_api::ray_get()
{
    // Null until init has got as far as the scene thread, and again after exit.
    return m_primary_ray;
}

bool vyrRT_api::render_options_get(vyrRT_render_options &options)
{
    if (!m_session) {
        vyr_critical("API not initialized\n");
        return false;
    }
    options = m_session->render_options_get();
    return true;
}

bool vyrRT_api::render_options_set(const vyrRT_render_options &options)
{
    if (!m_session) {
        vyr_critical("API not initialized\n");
        return false;
    }
    // Changes go into a copy, since a standalone render forces background_process on and the
    // caller's options are const.
    vyrRT_render_options copy = options;
    if (copy.standalone_render)
        copy.background_process = true;
    // An animation takes its output name from animation_filenames, a still image from
    // render_filename.
    const std::string &name = copy.animation_rendering ? copy.animation_filenames : copy.render_filename;
    m_session->current_output_path_set(vyrRT_output_path(copy.render_folder, name));
    // These values are held twice, in the option record and in the session's options, and must be
    // written together to agree.
    m_options->max_render_time.store(copy.max_render_time);
    m_options->use_realtime_renderer.store(copy.use_realtime_renderer);
    m_options->render_caustics_quality = copy.caustics_quality;
    m_options->render_mode = copy.render_mode;
    m_options->render_dpi = copy.dpi;
    m_session->render_options_set(copy);
    return true;
}

extern "C" vyrRT_api *vyr_rt_api_init()
{
    // Memory from malloc makes a failed allocation a null result instead of an exception. The
    // object must therefore be released through vyr_rt_api_exit, not with delete.
    void *memory = std::malloc(sizeof(vyrRT_api));
    if (!memory)
        return nullptr;
    return new (memory) vyrRT_api;
}

extern "C" void vyr_rt_api_exit(vyrRT_api *api)
{
    if (!api)
        return;
    api->exit();
    // Placement new needs this explicit destructor call, since free does not run it.
    api->~vyrRT_api();
    std::free(api);
}
