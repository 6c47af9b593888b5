#include "rtapi/api/vyrrt_utility.h"

#include <atomic>
#include <mutex>

#include "rtapi/api/vyrrt_api.h"
#include "rtapi/settings/vyrrt_illum.h"
#include "vyrrender/render/vyrrenderers.h"
#include "vyrrender/scene/vyrscene.h"

// What a begin changed, kept per API object: two objects may sample at once.
struct vyrRT_surface_sampling {
    bool active = false;
    int32_t trace_depth = 0;
    uint8_t interior = 0;
    vyrIllum_api *module = nullptr;
};

namespace {

// Guards every object's state (and its creation).
std::mutex g_samplingMutex;

} // namespace

vyrRay *vyrRT_utility::begin_surface_sampling(vyrRT_api *api)
{
    vyrScene *scene = api ? api->scene_get() : nullptr;
    vyrScene_options *options = vyr_scene_options(scene);
    if (!options)
        return nullptr;
    {
        std::lock_guard<std::mutex> lock(g_samplingMutex);
        if (!api->m_surface_sampling)
            api->m_surface_sampling = std::make_shared<vyrRT_surface_sampling>();
        vyrRT_surface_sampling &s = *api->m_surface_sampling;
        // A second begin would save the sampling settings as the ones to
        // put back.
        if (s.active) {
            vyr_warning("Surface sampling already begun\n");
            return nullptr;
        }
        s.active = true;
    }
    api->pause_render(true, true);
    {
        std::lock_guard<std::mutex> lock(g_samplingMutex);
        vyrRT_surface_sampling &s = *api->m_surface_sampling;
        s.trace_depth = options->trace_depth;
        s.interior = options->interior;
        s.module = vyr_get_illum_api(scene);
        options->trace_depth = 0;
        options->interior = 0;
        vyr_set_illum_api(scene, &vyrRT_uniform_illum::instance());
    }
    // The primary ray, as a pick of pixel (0, 0) hands it back.
    return api->ray_get();
}

void vyrRT_utility::end_surface_sampling(vyrRT_api *api)
{
    vyrScene *scene = api ? api->scene_get() : nullptr;
    vyrScene_options *options = vyr_scene_options(scene);
    if (!options)
        return;
    {
        std::lock_guard<std::mutex> lock(g_samplingMutex);
        if (!api->m_surface_sampling || !api->m_surface_sampling->active)
            return;
        vyrRT_surface_sampling &s = *api->m_surface_sampling;
        options->trace_depth = s.trace_depth;
        options->interior = s.interior ? 1 : 0;
        vyr_set_illum_api(scene, s.module);
        s.active = false;
    }
    api->pause_render(false, true);
    api->refresh_render(1);
}
