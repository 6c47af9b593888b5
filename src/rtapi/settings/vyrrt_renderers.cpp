// The renderer registry as the render modes need it, and the camera switch
// that plug-ins call by group-item id.
#include <cstring>
#include <memory>

#include "rtapi/api/vyrrt_api.h"
#include "rtapi/scene/vyrrt_cameras.h"
#include "rtapi/settings/vyrrt_illum.h"
#include "rtapi/api/vyrrt_session.h"
#include "vyrrender/render/vyrrenderers.h"
#include "vyrrender/scene/vyrscenedb.h"
#include "vyrrender/shaders/vyrshadercalls.h"
#include "vyrrender/shaders/vyrshaderinfo.h"

namespace {

// A module found by name, loading its plug-in when it is not there yet.
vyrIllum_api *moduleLoaded(vyrScene *scene, const char *name, const char *plugin, bool optional)
{
    vyrIllum_api *module = vyr_find_illum_api(scene, name);
    if (!module) {
        vyr_load_shared_library(scene, plugin, optional);
        // Loading is expected to register the module under its name, so the lookup is repeated.
        // The result is still null if it did not, and callers have to test it.
        module = vyr_find_illum_api(scene, name);
    }
    return module;
}

} // namespace

// Finds or loads the illumination modules, publishes the realtime sampler, registers the named
// module and sampler pairs and finally selects the render mode. Missing pieces are reported as
// critical and the set-up carries on; only a missing camera makes it return early, before any pair
// is registered.
void vyrRT_api::install_renderers(vyrRay *ray)
{
    vyrScene *scene = ray ? ray->scene : m_scene;
    if (!vyr_find_illum_api(scene, "globillum")) {
        vyr_load_shared_library(scene, "vyrglobillum.so", false);
        if (!vyr_find_illum_api(scene, "globillum"))
            vyr_critical("Missing basic illumination capabilities");
    }
    if (!vyr_use_renderer(scene, "globillum"))
        vyr_critical("Missing basic illumination capabilities\n");
    // Read after "globillum" has been selected and before the render mode changes the sampler.
    // This one is paired with the custom module in the table below.
    vyrImage_sampler *current = vyr_get_image_sampler(scene);
    if (!current)
        vyr_critical("No image rendering module installed???\n");
    const vyrCamera *camera = vyr_camera_get(scene);
    if (!camera) {
        vyr_critical("No camera available?\n");
        return;
    }
    // With the init flag set, the environment shader is neither required nor asked whether it
    // supports realtime.
    if (!m_init.flag) {
        if (!camera->environment_shader)
            vyr_critical("Missing environment lighting\n");
        else if (vyr_call_info_shader(m_primary_ray, camera->environment_shader, VYR_INFO_REALTIME, nullptr) == 0)
            vyr_critical("Environment shader is not optimized for realtime\n");
    }

    vyrIllum_api *appm = moduleLoaded(scene, "appm", "vyrappm.so", false);
    if (!appm)
        vyr_critical("Interior illumination mode is not available\n");
    // Loaded as optional, and its absence is not reported here; the table's loop leaves its pair
    // out instead.
    vyrIllum_api *gpupt = moduleLoaded(scene, "gpupt", "vyrgpupt.so", true);

    // The samplers are looked up after the plug-ins are loaded, so that any sampler a plug-in
    // registers can be found.
    vyrImage_sampler *gpuptSampler = vyr_find_image_sampler(scene, "gpupt");
    vyrImage_sampler *progressive = vyr_find_image_sampler(scene, "progressive");
    vyrImage_sampler *adaptive = vyr_find_image_sampler(scene, "adaptive_progressive");
    vyrImage_sampler *rtrt = vyr_find_image_sampler(scene, "rtrt");
    // The api and the session each keep the realtime sampler, and both must get the same one.
    m_realtime_sampler.store(rtrt);
    m_session->image_sampler.store(rtrt);
    if (!rtrt)
        vyr_critical("Cannot find image sampler (critical failure)\n");

    vyrIllum_api *custom = vyr_find_illum_api(scene, "custom_rtrt");
    if (!custom)
        vyr_critical("Missing custom illumination module\n");
    vyrIllum_api *realtime = vyr_find_illum_api(scene, "realtime_rtrt");
    if (!realtime)
        vyr_critical("Missing realtime illumination module\n");

    // A second set-up replaces the module; the old one may still be paired
    // in the registry of the old scene only.
    m_fast_illum = std::make_unique<vyrRT_fast_illum>();
    // The registry receives a plain pointer while m_fast_illum stays the owner, so the module has
    // to live as long as its pairs are in use.
    vyrIllum_api *fast = m_fast_illum.get();
    if (realtime)
        vyr_add_illum_api(scene, realtime);

    // Each row ties a renderer name to the module and sampler that are selected together. The
    // pointers are copied here, so all lookups must be done before the table is built.
    const struct {
        const char *name;
        vyrIllum_api *module;
        vyrImage_sampler *sampler;
    } renderers[] = {
        {"rtrt_perf", fast, rtrt},
        {"rtrt_realtime", appm, rtrt},
        {"rtrt_product_v1", realtime, rtrt},
        {"rtrt_sphere_render", fast, progressive},
        {"rtrt_realtime_render", appm, progressive},
        {"rtrt_material_render", realtime, rtrt},
        {"offline_product_v1", realtime, progressive},
        {"offline_gpupt", gpupt, gpuptSampler},
        {"offline_custom", appm, adaptive},
        {"rtrt_advanced_render", custom, current},
    };
    for (const auto &renderer : renderers) {
        // This pair depends on the optional plug-in and is registered only when both its module
        // and its sampler were found.
        const bool gpuptPair = std::strcmp(renderer.name, "offline_gpupt") == 0;
        if (gpuptPair && !(gpupt && gpuptSampler))
            continue;
        vyr_add_renderer(scene, renderer.name, renderer.module, renderer.sampler);
    }
    // Has to come last, because the render mode selects renderers such as "rtrt_perf" by the names
    // registered in the loop above.
    m_session->render_mode_set(scene);
}

void vyrRT_api::camera_switch(vyrScene *scene, uint32_t camera_item_id)
{
    vyrGroup_item *item = vyr_group_item_from_id(scene, camera_item_id);
    if (!item) {
        vyr_critical("Invalid id [%u] specified for camera_swoitch\n", camera_item_id);
        return;
    }
    // The kind is tested before the reference is cast to a camera; an item of another kind would
    // be read as the wrong type.
    if (item->kind != VYR_ITEM_CAMERA || !item->ref) {
        vyr_critical("Not camera id [%u] specified for camera_switch\n", camera_item_id);
        return;
    }
    camera_switch_named(scene, static_cast<vyrCamera *>(item->ref)->name);
}

// Makes the "active" camera look like the named one by copying the source's fields into it. The
// active camera keeps its own identity and environment shader, so pointers to it stay valid across
// the switch. A null or unknown name is reported and changes nothing.
void vyrRT_api::camera_switch_named(vyrScene *scene, const char *name)
{
    vyrCamera *source = name ? vyr_camera_get(scene, name) : nullptr;
    vyrCamera *active = vyr_camera_get(scene, "active");
    // The active camera must be followed by another one in the list; without that there is no
    // camera to switch to.
    if (!active || !active->next) {
        vyr_critical("Camera switch cannot work with this setup\n");
        return;
    }
    if (!source) {
        vyr_critical("Could not find camera \"%s\"\n", name ? name : "");
        return;
    }
    if (source == active)
        return;
    const bool locked = (source->flags & VYR_CAMERA_ENV_LOCK) != 0;
    // The order matters: the second call leaves "active" as the camera in use.
    vyr_camera_use(scene, source->name);
    vyr_camera_use(scene, "active");

    // These fields belong to the active camera itself. The assignment below overwrites the whole
    // struct, so they are saved here and put back after it; losing the link, for instance, would
    // break the camera list.
    vyrCamera *const next = active->next;
    vyrShader *const environment = active->environment_shader;
    char *const activeName = active->name;
    vyrGroup_item *const items = active->first_item;
    const uint32_t id = active->id;
    // The old lens shader must get its exit call now, since the copy replaces the only pointer to
    // it held here.
    if (active->lens_shader)
        vyr_call_exit_shader(scene, active->lens_shader);

    *active = *source;
    // The copy brought the source's flags along, and the active camera must not take over the
    // selected bit.
    active->flags &= ~VYR_CAMERA_SELECTED;
    active->next = next;
    active->environment_shader = environment;
    active->name = activeName;
    active->first_item = items;
    active->id = id;

    // With the source's environment lock set, the session first records the active environment's
    // values. The copy between the two environments is skipped when both cameras share one shader.
    if (locked && environment && m_session) {
        vyr_call_info_shader(m_primary_ray, environment, VYR_INFO_ENV_VALUES, m_session->environment_values);
        if (source->environment_shader && source->environment_shader != environment)
            vyrRT_cameras(scene, m_primary_ray, m_environment_cell)
                .copy_environment(environment, source->environment_shader);
        vyr_call_info_shader(m_primary_ray, environment, VYR_INFO_ENV_COPIED, nullptr);
    }
    if (source->environment_shader)
        vyr_call_exit_shader(scene, source->environment_shader);
    if (environment)
        vyr_call_exit_shader(scene, environment);
    // The active camera kept its environment, so the scene's gamma and gain are read from that
    // shader and not from the source's. This happens before the render update, which then finds
    // the new values.
    if (environment) {
        vyrScene_options *so = vyr_scene_options(scene);
        vyr_call_info_shader(m_primary_ray, environment, VYR_INFO_GAMMA, &so->gamma);
        vyr_call_info_shader(m_primary_ray, environment, VYR_INFO_GAIN, &so->gain);
    }
    vyr_render_update(scene);
}
