/*
 * Switches a scene to zero trace depth, a cleared interior flag and the uniform illumination
 * module, and later puts its settings back. Begin pauses rendering before it saves and changes
 * them; end restores them before it resumes and refreshes. Both share one process-wide record
 * under a mutex, so only one set of settings can be held at a time.
 */
#include "rtapi/vyrrt_utility.h"

#include <atomic>
#include <mutex>

#include "rtapi/vyrrt_api.h"
#include "rtapi/vyrrt_illum.h"
#include "vyrrender/vyrrenderers.h"
#include "vyrrender/vyrscene.h"

namespace {

struct Saved {
    std::mutex mutex;
    bool active = false;
    int32_t trace_depth = 0;
    uint8_t interior = 0;
    vyrIllum_api *module = nullptr;
};

Saved &saved()
{
    static Saved s;
    return s;
}

} // namespace

vyrRay *vyrRT_utility::begin_surface_sampling(vyrRT_api *api)
{
    vyrScene *scene = api ? api->scene_get() : nullptr;
    vyrScene_options *options = vyr_scene_options(scene);
    if (!options)
        return nullptr;
    api->pause_render(true, true);
    {
        Saved &s = saved();
        std::lock_guard<std::mutex> lock(s.mutex);
        // A second begin must not save again: the options already hold the sampling zeros, and end
        // would restore those.
        if (s.active)
            vyr_warning("Surface sampling begun twice; the first begin's settings are kept\n");
        else {
            s.trace_depth = options->trace_depth;
            s.interior = options->interior;
            s.module = vyr_get_illum_api(scene);
            s.active = true;
        }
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
        Saved &s = saved();
        std::lock_guard<std::mutex> lock(s.mutex);
        // Without a matching begin there is nothing to restore, and the pause state is left alone.
        if (!s.active)
            return;
        options->trace_depth = s.trace_depth;
        options->interior = s.interior ? 1 : 0;
        vyr_set_illum_api(scene, s.module);
        s.active = false;
    }
    api->pause_render(false, true);
    api->refresh_render(1);
}
