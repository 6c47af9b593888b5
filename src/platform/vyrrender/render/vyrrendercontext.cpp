/*
 * Holds one scene together with the start-up state and the texts that describe it. The steps build
 * on each other: start() admits the caller, thread_start() needs that and records a thread count,
 * and renderer_start() needs the count; shutdown() undoes them from the last step back. The state
 * flags are atomics readable without a lock, while the strings share one mutex and are handed out
 * as copies. A refused step leaves its reason in the last error.
 */
#include "vyrrender/render/vyrrendercontext.h"

#include <cstdio>
#include <filesystem>
#include <new>
#include <system_error>

#include "vyrrender/core/vyrinternal.h"
#include "vyrrender/core/vyrscenefolder.h"
#include "vyrrender/scene/vyrscenedb.h"
#include "vyrrender/scenefile/vyrparser.h"
#include "vyrrender/scenefile/vyrsceneparser.h"

namespace {

// A std::string must not be built from a null pointer, so the setters pass their arguments through
// here.
std::string orEmpty(const char *text)
{
    return text ? text : "";
}

} // namespace

vyrRender::vyrRender(vyrLibrary *library) : m_library(library), m_scene(vyr_scene_new())
{
    vyrinternal::renderCreated(m_library, this);
}

vyrRender::~vyrRender()
{
    shutdown(3);
    // The library is told while the scene still exists; the scene goes last.
    vyrinternal::renderFreed(m_library, this);
    vyr_scene_delete(m_scene);
}

// Takes m_mutex, which is not recursive, so a caller must not hold it.
void vyrRender::fail(const std::string &text)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_lastError = text;
}

bool vyrRender::start(uint32_t interface_version, const char *banner)
{
    if (vyr_fault_on(VYR_FAULT_START)) {
        const std::string text = vyr_fault_text(VYR_FAULT_START);
        fail(text.empty() ? "Start refused" : text);
        return false;
    }
    // Only the major half counts: 0x30005 >> 16 is 3 and passes, 0x20000 >> 16 is 2 and is
    // refused.
    if ((interface_version >> 16) != (kInterfaceVersion >> 16)) {
        fail("Incompatible version");
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_banner = orEmpty(banner);
        m_lastError.clear();
    }
    m_started.store(true);
    return true;
}

std::string vyrRender::banner() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_banner;
}

std::string vyrRender::last_error() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_lastError;
}

void vyrRender::set_scene_file(const char *path)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_sceneFile = orEmpty(path);
    // The scene's files (textures above all) are looked for beside it.
    std::error_code ec;
    // The error_code overload reports failure instead of throwing. With /work as the working
    // directory, "scenes/a.vyr" gives the folder "/work/scenes".
    const std::filesystem::path file = std::filesystem::absolute(m_sceneFile, ec);
    vyr_scene_folder_set(m_sceneFile.empty() || ec ? "" : file.parent_path().string().c_str());
}

std::string vyrRender::scene_file() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_sceneFile;
}

void vyrRender::set_base_name(const char *name)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_baseName = orEmpty(name);
}

void vyrRender::set_output_base_name(const char *name)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_outputBaseName = orEmpty(name);
}

std::string vyrRender::base_name() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_baseName;
}

std::string vyrRender::output_base_name() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_outputBaseName;
}

bool vyrRender::parse(const char *path)
{
    // scene_file() returns a copy and releases the mutex, so parsing runs unlocked and fail() can
    // lock it below.
    const std::string file = path ? std::string(path) : scene_file();
    std::string error;
    if (!vyr_get_parser(m_scene)->parse(m_scene, file.c_str(), error)) {
        fail(file + ": " + error);
        vyr_error("%s: %s\n", file.c_str(), error.c_str());
        return false;
    }
    return true;
}

bool vyrRender::thread_start(int threads, int flags, int init_caller)
{
    if (vyr_fault_on(VYR_FAULT_THREAD_START) || !started() || threads < 1 || flags != 0) {
        fail("Cannot start the render threads");
        return false;
    }
    // Only the count is recorded here; this call launches no threads.
    m_threads.store(threads);
    if (init_caller)
        vyr_scene_thread_init(m_scene, vyr_thread_id_get());
    return true;
}

bool vyrRender::renderer_start(int mode)
{
    // The count is nonzero only between thread_start() and a shutdown of level 2 or more, so
    // testing it enforces the order of the steps.
    if (vyr_fault_on(VYR_FAULT_RENDERER_START) || m_threads.load() < 1 || mode < -1) {
        fail("Cannot start the renderer");
        return false;
    }
    m_rendererRunning.store(true);
    return true;
}

void vyrRender::shutdown(int level)
{
    // Levels add up: 2 clears the renderer flag and the thread count but keeps the handshake, so
    // thread_start() can follow without another start().
    if (level >= 1)
        m_rendererRunning.store(false);
    if (level >= 2)
        m_threads.store(0);
    if (level >= 3)
        m_started.store(false);
}

vyrRender *vyr_get_render(vyrLibrary *library)
{
    if (!library || vyr_fault_on(VYR_FAULT_GET_RENDER))
        return nullptr;
    return new (std::nothrow) vyrRender(library);
}

void vyr_free_render(vyrRender *render)
{
    delete render;
}
