// The material preview operations: the render loop yields for the preview,
// which then borrows the scene until its end.
#include "rtapi/api/vyrrt_api.h"
#include "rtapi/api/vyrrt_opt.h"
#include "rtapi/render/vyrrt_preview.h"
#include "rtapi/api/vyrrt_session.h"
#include "vyrrender/render/vyrpreviewcalls.h"
#include "vyrrender/render/vyrrendercontext.h"
#include "vyrrender/render/vyrrenderers.h"
#include "vyrrender/scene/vyrscenedb.h"

namespace {

// The sphere begin's wait: the first polls short, the rest longer.
constexpr int32_t kSphereYieldWaits = 999;
constexpr int32_t kShortWaits = 48;
constexpr uint32_t kShortWaitMs = 1;
constexpr uint32_t kLongWaitMs = 10;
// The scene begin polls in 20 ms sleeps; 30 s bounds a loop that never
// yields, which would otherwise hang the caller.
constexpr int32_t kSceneYieldWaits = 1500;
constexpr uint32_t kSceneWaitMs = 20;
// A scene preview replaces the hierarchy and the extra materials.
constexpr int32_t kClearHierarchyAndMaterials = 3;

} // namespace

std::shared_ptr<vyrRT_preview> vyrRT_api::preview_new() { return std::make_shared<vyrRT_preview>(); }

bool vyrRT_api::preview_yield(int32_t waits, int32_t short_waits, uint32_t short_ms, uint32_t long_ms)
{
    return m_session->render_yielded.load() || m_session->yield_wait(waits, short_waits, short_ms, long_ms);
}

void vyrRT_api::preview_finish()
{
    if (m_scene)
        m_scene->abort_flag.store(0);
    if (m_session) {
        m_session->image_render_active.store(false);
        m_session->render_yielded.store(false);
        m_session->wake();
    }
}

bool vyrRT_api::material_sphere_begin(int32_t type)
{
    if (!m_session || !m_scene)
        return false;
    if (m_session->image_render_active.load()) {
        vyr_warning("Cannot render material sphere while rendering\n");
        return false;
    }
    if (!preview_yield(kSphereYieldWaits, kShortWaits, kShortWaitMs, kLongWaitMs))
        vyr_warning("Failed waiting for the material render to initialize\n");
    lock();
    m_preview->sphere_begin(m_scene, m_session, type);
    unlock();
    return true;
}

void vyrRT_api::material_sphere_render(vyrMaterial *material, uint32_t width, uint32_t height, uint8_t *buffer,
                                       float unit_scale)
{
    if (!m_scene)
        return;
    lock();
    m_preview->render_material(m_scene, material, width, height, unit_scale, buffer);
    unlock();
}

void vyrRT_api::material_sphere_end()
{
    if (!m_scene)
        return;
    m_preview->end(m_scene, m_session);
    preview_finish();
}

// The preview file replaces whatever this API object's scene held; the
// object is a material-library page's own, so nothing else is lost.
bool vyrRT_api::preview_scene_load(const char *path)
{
    lock();
    vyr_clear_scene(m_scene, kClearHierarchyAndMaterials);
    unlock();
    // Only this file's error counts: an earlier failed preview must not
    // refuse every later one.
    vyr_error_clear(m_scene);
    // Our parser needs no file-kind option bits for a preview scene.
    const bool parsed = path && m_render->parse(path);
    file_version_restore();
    if (!parsed || vyr_error_get(m_scene)) {
        vyr_error("Cannot read material file \"%s\"\n", path ? path : "");
        return false;
    }
    return true;
}

bool vyrRT_api::material_scene_begin(const char *path, int32_t samples)
{
    if (!m_session || !m_scene || !m_render)
        return false;
    // Clearing the scene under a rendering loop would pull its world away.
    if (!preview_yield(kSceneYieldWaits, 0, kSceneWaitMs, kSceneWaitMs)) {
        vyr_error("Timed out waiting for the render loop to yield for the material scene preview\n");
        return false;
    }
    if (!preview_scene_load(path))
        return false;
    vyr_camera_use(m_scene, "view_ball");
    if (m_options)
        vyr_scene_options(m_scene)->meter_scale = m_options->meter_scale;
    vyr_options_update(m_scene);
    vyr_camera_update(m_scene);
    vyr_render_update(m_scene);
    lock();
    const bool begun = m_preview->scene_begin(m_scene, samples);
    unlock();
    return begun;
}

void vyrRT_api::material_scene_render(vyrMaterial *material, uint32_t width, uint32_t height, uint8_t *buffer,
                                      float unit_scale)
{
    if (!m_scene)
        return;
    m_preview->render_material(m_scene, material, width, height, unit_scale, buffer);
}

void vyrRT_api::material_scene_end()
{
    if (!m_scene)
        return;
    lock();
    m_preview->end(m_scene, m_session);
    unlock();
    preview_finish();
}
