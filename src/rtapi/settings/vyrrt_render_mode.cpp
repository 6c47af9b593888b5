// Render modes: which illumination module and image sampler the render
// loop uses, and the scene options each mode sets.
#include <cstring>

#include "rtapi/api/vyrrt_api.h"
#include "rtapi/api/vyrrt_opt.h"
#include "rtapi/api/vyrrt_session.h"
#include "rtapi/settings/vyrrt_settings_events.h"
#include "vyrrender/render/vyrrenderers.h"
#include "vyrrender/scene/vyrscene.h"
#include "vyrrender/shaders/vyrshaderinfo.h"

namespace {

struct Mode {
    int32_t engine;
    // Selected first when given; else the module alone becomes current.
    const char *renderer;
    const char *module;
    const char *missing;
};

// Engines 1 and 2 share one module and differ in the options that render_mode_options_apply sets
// for them.
constexpr Mode kModes[] = {
    {0, "rtrt_product_v1", "realtime_rtrt", "Cannot use realtime product v1 illumination mode\n"},
    {1, nullptr, "appm", "Cannot use interior illumination mode\n"},
    {2, nullptr, "appm", "Cannot use product v2 illumination mode\n"},
};
// Kept out of the table because this engine also brings its own image sampler, which
// gpupt_mode_set selects.
constexpr int32_t kGpuptEngine = 3;

const Mode *modeOf(int32_t engine)
{
    for (const Mode &mode : kModes)
        if (mode.engine == engine)
            return &mode;
    return nullptr;
}

// The module is left before it is initialised again, and the reset comes last so that it works on
// the new state.
void switchIn(vyrIllum_api *module, vyrScene *scene)
{
    module->exit(scene);
    module->init(scene);
    module->reset(scene);
}

} // namespace

// The scene, the session and the api each hold the current sampler. All three are changed together
// here, so that they do not disagree about which one renders.
void vyrRT_session::sampler_use(vyrScene *scene, vyrImage_sampler *sampler)
{
    vyr_set_image_sampler(scene, sampler);
    image_sampler.store(sampler, std::memory_order_release);
    if (api)
        api->realtime_sampler_set(sampler);
}

// Applies the session's options in a fixed order: shared scene options, sampler, options of the
// engine, then the module. An unknown engine number is reported only after the first steps, so the
// previous module stays current with the new options.
void vyrRT_session::render_mode_set(vyrScene *scene)
{
    vyrScene_options *so = vyr_scene_options(scene);
    if (!so || !options)
        return;
    so->gi = options->detailed_indirect_illumination ? 1 : 0;
    so->caustics = options->render_focused_caustics ? 1 : 0;
    so->trace_depth = options->realtime_trace_level;
    // A negative level stands for the default of 1, while 0 is kept as 0.
    so->indirect_depth = options->indirect_trace_level >= 0 ? options->indirect_trace_level : 1;

    if (vyrImage_sampler *rtrt = vyr_find_image_sampler(scene, "rtrt"))
        sampler_use(scene, rtrt);
    // Performance mode wins over the engine number and needs nothing but its registered renderer.
    if (options->performance_mode) {
        vyr_use_renderer(scene, "rtrt_perf");
        return;
    }
    // Comes before the module is switched in, so that its init() already finds the engine's
    // options in the scene.
    render_mode_options_apply(scene);

    const int32_t engine = options->render_engine;
    if (engine == kGpuptEngine) {
        gpupt_mode_set(scene);
        return;
    }
    const Mode *mode = modeOf(engine);
    if (!mode) {
        vyr_critical("Unknown render mode requested?\n");
        return;
    }
    // A named renderer is a registered pair of module and sampler. The other engines set the
    // module alone and keep the sampler chosen above.
    if (mode->renderer)
        vyr_use_renderer(scene, mode->renderer);
    vyrIllum_api *module = vyr_find_illum_api(scene, mode->module);
    if (!module) {
        vyr_critical("%s", mode->missing);
        return;
    }
    if (!mode->renderer)
        vyr_set_illum_api(scene, module);
    switchIn(module, scene);
}

void vyrRT_session::gpupt_mode_set(vyrScene *scene)
{
    vyrIllum_api *module = vyr_find_illum_api(scene, "gpupt");
    if (!module) {
        vyr_critical("GPUPT illumination mode is not available\n");
        return;
    }
    vyr_set_illum_api(scene, module);
    switchIn(module, scene);
    vyrImage_sampler *sampler = vyr_find_image_sampler(scene, "gpupt");
    if (!sampler) {
        vyr_critical("GPUPT image sampler is not available\n");
        return;
    }
    // Replaces the "rtrt" sampler that render_mode_set chose earlier in the same call. The
    // sampler's init() runs once the scene and session both point to it.
    vyr_set_image_sampler(scene, sampler);
    image_sampler.store(sampler, std::memory_order_release);
    sampler->init(scene);
    if (api)
        api->realtime_sampler_set(sampler);
}

void vyrRT_session::render_mode_options_apply(vyrScene *scene)
{
    vyrScene_options *so = vyr_scene_options(scene);
    if (!so || !options)
        return;
    if (options->performance_mode) {
        so->interior = 0;
        return;
    }
    vyrIllum_api *appm = vyr_find_illum_api(scene, "appm");
    switch (options->render_engine) {
    case 0:
        so->interior = so->interior2 = 0;
        // The inverse of the focused caustics option: with that option on, render_mode_set has put
        // caustics at 1 and this becomes 0.
        so->product_caustics = options->render_focused_caustics ? 0 : 1;
        break;
    case 1:
        if (appm) {
            so->product_v2 = 0;
            so->interior_lighting = 1;
            so->product_caustics = 0;
            appm_options_update(scene);
            // Engine 1 passes 1 for this option and engine 2 passes 0. The module is shared, so
            // each has to set it explicitly or the other's value would remain.
            appm->set_options(scene, VYR_ILLUM_INTERIOR, vyrIllum_val{1});
            vyr_set_illum_api(scene, appm);
        }
        so->interior = 1;
        break;
    case 2:
        so->product_v2 = 1;
        so->interior_lighting = 0;
        so->interior = 0;
        so->product_caustics = 0;
        if (appm) {
            appm_options_update(scene);
            appm->set_options(scene, VYR_ILLUM_INTERIOR, vyrIllum_val{0});
        }
        break;
    // Other engine numbers, 3 among them, leave these scene options unchanged.
    default:
        break;
    }
}

void vyrRT_session::appm_options_update(vyrScene *scene)
{
    vyrIllum_api *appm = vyr_find_illum_api(scene, "appm");
    if (!appm || !options)
        return;
    int32_t value;
    // The values 1 and 2 force the sampler option to 1 and 0. Anything else lets the mode decide:
    // engine 2 outside performance mode gives 1, engine 1 gives 0, and performance mode gives 0
    // for every engine.
    if (options->env_sampler == 1)
        value = 1;
    else if (options->env_sampler == 2)
        value = 0;
    else
        value = (options->render_engine == 2 || options->render_engine == 3) && !options->performance_mode ? 1 : 0;
    appm->set_options(scene, VYR_ILLUM_ENV_SAMPLER, vyrIllum_val{value});
}

// Tells the camera's environment shader about indirect ground light, then reads its gamma, gain
// and image back into the session. A camera without an environment shader leaves the session's
// values as they were.
void vyrRT_session::camera_shader_update(vyrRay *ray)
{
    vyrScene *scene = ray ? ray->scene : nullptr;
    const vyrCamera *camera = vyr_camera_get(scene);
    if (!camera) {
        vyr_critical("No camera available\n");
        return;
    }
    vyrShader *environment = camera->environment_shader;
    if (!environment)
        return;
    const vyrScene_options *so = vyr_scene_options(scene);
    int32_t ground = so && so->ground_indirect ? 1 : 0;
    vyr_call_info_shader(ray, environment, VYR_INFO_GROUND_INDIRECT, &ground);
    // The answers are written straight into the session's fields, so with the query off the last
    // values stay in force.
    if (!environment_query_off) {
        vyr_call_info_shader(ray, environment, VYR_INFO_GAMMA, &background_gamma);
        vyr_call_info_shader(ray, environment, VYR_INFO_GAIN, &background_gain);
    }
    vyrImage *image = nullptr;
    // The earlier image name is kept unless the shader answers with an image that has a name.
    if (vyr_call_info_shader(ray, environment, VYR_INFO_ENV_IMAGE, &image) != 0 && image && image->name)
        environment_image = image->name;
    vyrRT_environment_reread(*this, ray, environment);
}
