/*
 * Renders one material at a time into a caller's buffer by taking over a live scene and handing it
 * back afterwards. A begin call saves options, illumination module and image sampler before
 * overriding them; render_material may then run repeatedly, and end restores the scene. Sphere
 * mode pushes a sphere over the scene, while scene mode feeds the material into the prepared
 * scene's own material. m_begun and m_sphere_mode steer the later calls, which log a message and
 * return if no begin succeeded. Each frame goes through a temporary vyrRT_preview_sampler, which
 * sets the trace world, picks a worker kind and waits for its threads.
 */
#include "rtapi/render/vyrrt_preview.h"

#include <cmath>
#include <cstring>

#include "rtapi/settings/vyrrt_illum.h"
#include "rtapi/api/vyrrt_opt.h"
#include "rtapi/render/vyrrt_preview_workers.h"
#include "rtapi/api/vyrrt_session.h"
#include "vyrrender/shaders/vyrillum.h"
#include "vyrrender/render/vyrpreviewcalls.h"
#include "vyrrender/render/vyrpreviewsphere.h"
#include "vyrrender/render/vyrraycontext.h"
#include "vyrrender/render/vyrrenderers.h"
#include "vyrrender/scene/vyrscenedb.h"
#include "vyrrender/shaders/vyrshadercalls.h"
#include "vyrrender/shaders/vyrshaderinfo.h"
#include "vyrrender/render/vyrtraceworld.h"

namespace {

// options_save turns the first bit off and the second on, so flags of 0x3 become 0x5. end clears
// both bits.
enum : uint32_t { kOptionFlagClear = 0x2, kOptionFlagPreview = 0x4 };

// The sphere's key light: from just above left of the camera, so that a
// matte sphere is brightest near its centre and falls off to its rim.
const vyrVector kKeyTowards{-0.15, 0.2, -1.0};
const vyrColor kKeyColour{2.4f, 2.4f, 2.4f};

// Null when the installed module is of another type, so callers test the result before they touch
// the key light.
vyrRT_fast_illum *fastModule(vyrScene *scene)
{
    return dynamic_cast<vyrRT_fast_illum *>(vyr_get_illum_api(scene));
}

// Sphere-preview sampling by preview type; the last row serves every other
// type.
struct SphereSampling {
    int32_t type;
    int32_t samples;
    const char *filter;
    float filter_width;
};
// Order matters: sphereSampling falls back to the last row, so a new type has to go above it. Type
// 7, for example, matches no row and gets 9 samples with the box filter at width 1.5.
constexpr SphereSampling kSphereSampling[] = {
    {1, 4, "box", 2.0f},
    {2, 16, "gauss", 1.5f},
    {0, 9, "box", 1.5f},
};

const SphereSampling &sphereSampling(int32_t type)
{
    for (const SphereSampling &s : kSphereSampling)
        if (s.type == type)
            return s;
    return kSphereSampling[sizeof kSphereSampling / sizeof kSphereSampling[0] - 1];
}

constexpr const char *kLightDefinitions[] = {"vyr_mesh_light", "vyr_point_light", "vyr_spotlight", "vyr_ies_light"};

// The whole definition name has to match, so a name that merely contains one of the listed ones
// does not count. A null shader, a missing definition or a missing name also gives false.
bool isLight(const vyrShader *shader)
{
    if (!shader || !shader->definition || !shader->definition->name)
        return false;
    for (const char *name : kLightDefinitions)
        if (std::strcmp(shader->definition->name, name) == 0)
            return true;
    return false;
}

constexpr double kSphereDistance = 10.0;
// Goes as it is into the four one-sided camera angles and doubled, as 13, into fov, so both
// descriptions of the view agree.
constexpr float kSphereHalfAngle = 6.5f;
constexpr float kMoldTechMeterScale = 10.0f;
constexpr float kSphereMeterScale = 100.0f;
constexpr float kSphereScale = 10.0f;

// The shader gets the address of this function's own copy, which is valid only during the call.
// Call sites name T explicitly because it fixes the width behind the pointer: a literal 0 goes out
// as one byte for uint8_t and as four for int32_t.
template <typename T>
void send(vyrRay *ray, vyrShader *shader, int request, T value)
{
    vyr_call_info_shader(ray, shader, request, &value);
}

// The preview ray was taken from the context's reservation.
void rayGiveBack(vyrRay *ray)
{
    // The comparison keeps the mark from being driven below zero. The caller's pointer is left as
    // it is, so a new ray has to be fetched before further shader calls.
    if (ray && ray->context && ray->context->ray_mark >= vyrRay_context::kRayBytes)
        ray->context->ray_mark -= vyrRay_context::kRayBytes;
}

} // namespace

vyrRT_preview::vyrRT_preview() = default;

// Frees the sphere and its clone only. The scene's options, camera and module come back through
// end, which needs the scene as an argument.
vyrRT_preview::~vyrRT_preview() { sphere_release(); }

// Has to run before a begin function writes its own values, because whatever the options hold at
// this moment is what end puts back.
void vyrRT_preview::options_save(vyrScene_options &o)
{
    o.flags = (o.flags & ~kOptionFlagClear) | kOptionFlagPreview;
    m_saved_width = o.width;
    m_saved_height = o.height;
    m_saved_meter_scale = o.meter_scale;
    m_saved_scale = o.scale;
    m_saved_indirect = o.indirect_depth;
}

// Remembers the current module and sampler before the switch replaces them. An unknown name only
// logs a warning; the preview then goes on with whatever module is installed.
void vyrRT_preview::renderer_select(vyrScene *scene, const char *name)
{
    m_saved_module = vyr_get_illum_api(scene);
    m_saved_sampler = vyr_get_image_sampler(scene);
    if (!vyr_use_renderer(scene, name))
        vyr_warning("Cannot find renderer \"%s\"\n", name);
}

// Switches the camera's environment shader to preview behaviour, with m_ray as the calling ray, so
// the ray must have been fetched already. A camera without an environment needs nothing here, and
// end skips its counterpart in that case too.
void vyrRT_preview::environment_prepare(vyrCamera *camera)
{
    vyrShader *e = camera->environment_shader;
    if (!e)
        return;
    // Read before the calls below alter the shader, so the copy holds the settings from before the
    // preview.
    vyr_call_info_shader(m_ray, e, VYR_INFO_ENV_SETTINGS, &m_saved_environment);
    // The text stays the shader's; the restore must not hand it back.
    m_saved_environment.first_text = nullptr;
    send<int32_t>(m_ray, e, VYR_INFO_PREVIEW_MODE, 5);
    const float faded[3] = {0.5f, 0.5f, 0.5f};
    vyr_call_info_shader(m_ray, e, VYR_INFO_FADED_COLOR, const_cast<float *>(faded));
    send<int32_t>(m_ray, e, VYR_INFO_SETUP, 0);
    send<uint8_t>(m_ray, e, VYR_INFO_DETAILED_SHADOWS, 0);
    vyr_call_info_shader(m_ray, e, VYR_INFO_RESOLUTION, m_ray ? m_ray->scene : nullptr);
    send<uint8_t>(m_ray, e, VYR_INFO_PREVIEW_GROUND, 0);
}

// Leaves m_begun false when there are no options or no sphere, so that later render_material and
// end calls refuse to work on a half-prepared scene. The ray comes first, as preparing the sphere
// and the environment both use it.
void vyrRT_preview::sphere_begin(vyrScene *scene, vyrRT_session *, int32_t type)
{
    vyrScene_options *o = vyr_scene_options(scene);
    if (!o || m_begun)
        return;
    m_ray = vyr_get_primary_ray(scene, 0, 1);
    m_sphere = vyr_get_sphere(scene);
    if (!m_sphere)
        return;
    m_begun = true;
    m_sphere->prepare(m_ray);
    m_sphere->parent = scene->root;
    // end pops the sphere before destroying it, so the scene does not keep a pointer to freed
    // memory.
    vyr_push_scene(scene, m_sphere);
    m_sphere_mode = 1;

    options_save(*o);
    const SphereSampling &sampling = sphereSampling(type);
    o->trace_depth = 4;
    // Starting values only: in sphere mode render_material sets scale and meter_scale anew for
    // each frame, whichever branch it takes.
    o->scale = 1.0f;
    o->meter_scale = 10.0f;
    o->samples_per_pixel = sampling.samples;
    o->pixel_filter = sampling.filter;
    o->filter_width = sampling.filter_width;

    m_camera = vyr_camera_get(scene);
    if (m_camera) {
        // A full copy by value, taken before the overrides below, lets end restore the camera with
        // a single assignment.
        m_saved_camera = *m_camera;
        environment_prepare(m_camera);
        m_camera->transform = vyrMatrix();
        m_camera->position = {0, 0, -kSphereDistance};
        m_camera->direction = {0, 0, 1};
        m_camera->up = {0, 1, 0};
        m_camera->has_pivot = 0;
        m_camera->fov = 2 * kSphereHalfAngle;
        m_camera->v_a = m_camera->v_b = m_camera->h_a = m_camera->h_b = kSphereHalfAngle;
        m_camera->fov_flag = 0;
        // Clears the field-of-view mode bits, so that a mode chosen for the user's camera does not
        // compete with the angles set above.
        m_camera->flags &= ~(VYR_CAMERA_FOV_HORIZONTAL | VYR_CAMERA_FOV_DIAGONAL | VYR_CAMERA_FOV_VERTICAL |
                             VYR_CAMERA_FOV_FOCAL | VYR_CAMERA_FOV_FIXED);
        m_camera->lens_shader = nullptr;
        m_camera->orthographic = 0;
    }
    // Last use of the ray in this function; its space goes back before the renderer is switched.
    rayGiveBack(m_ray);
    renderer_select(scene, "rtrt_sphere_render");
    // Has to follow renderer_select, since the key light belongs to the module that call has just
    // installed.
    if (vyrRT_fast_illum *module = fastModule(scene))
        module->key_light_set(kKeyTowards, kKeyColour);
}

// Returns false without options, with a preview already running, or when the scene has no
// "Material". m_begun is set after that lookup, so a failed begin leaves the options untouched and
// needs no end.
bool vyrRT_preview::scene_begin(vyrScene *scene, int32_t samples)
{
    vyrScene_options *o = vyr_scene_options(scene);
    if (!o || m_begun)
        return false;
    m_ray = vyr_get_primary_ray(scene, 0, 1);
    m_sphere_mode = 0;
    m_render_material = vyr_extra_material_find(scene, "Material");
    if (!m_render_material) {
        vyr_critical("Cannot find correct material in material geometry file\n");
        return false;
    }
    m_begun = true;
    // Saved before the overrides: indirect_depth is set to 1 a few lines below and would otherwise
    // be lost.
    options_save(*o);
    o->samples_per_pixel = samples;
    o->trace_depth = 6;
    o->indirect_depth = 1;
    o->caustics = 0;
    o->product_caustics = 1;
    o->gi = 0;
    o->interior = 0;
    o->interior2 = 0;

    // The environment is shut down while its camera is still the current one; after the switch to
    // "view_ball" the lookup would return a different camera.
    if (vyrCamera *current = vyr_camera_get(scene))
        if (current->environment_shader)
            vyr_call_exit_shader(scene, current->environment_shader);
    vyr_camera_use(scene, "view_ball");
    m_camera = vyr_camera_get(scene, "view_ball");
    vyr_options_update(scene);
    vyr_camera_update(scene);
    if (m_camera && m_camera->environment_shader) {
        // Unlike the sphere preview, which sends 0 for both, a scene preview turns setup and
        // detailed shadows on. The ground stays off in both.
        send<int32_t>(m_ray, m_camera->environment_shader, VYR_INFO_SETUP, 1);
        send<uint8_t>(m_ray, m_camera->environment_shader, VYR_INFO_DETAILED_SHADOWS, 1);
        send<uint8_t>(m_ray, m_camera->environment_shader, VYR_INFO_PREVIEW_GROUND, 0);
    }
    rayGiveBack(m_ray);
    renderer_select(scene, "rtrt_material_render");
    // Paired with the exit call in end, which must reach this same module before the saved one is
    // put back.
    if (vyrIllum_api *module = vyr_get_illum_api(scene))
        module->init(scene);
    return true;
}

// Works on a temporary clone, so the caller's material is not modified. Clone, scales and size are
// put in place first, then options and camera are updated, and only then is the frame rendered, so
// the workers see the final values.
void vyrRT_preview::render_material(vyrScene *scene, vyrMaterial *material, uint32_t width, uint32_t height,
                                    float meter_scale, uint8_t *buffer)
{
    if (!material) {
        vyr_critical("Rendering null material?\n");
        return;
    }
    vyrScene_options *o = vyr_scene_options(scene);
    if ((sphere_mode() && !m_sphere) || !m_begun || !o) {
        vyr_warning("Sphere rendering not initialized\n");
        return;
    }
    // Checked before the clone is made, so this return has nothing to free.
    if (!buffer || width == 0 || height == 0)
        return;
    vyrMaterial *clone = vyr_material_clone_temporary(scene, material);
    if (sphere_mode()) {
        // The sphere is pointed at the new clone before the old one is freed, so it does not refer
        // to a dead material in between.
        m_sphere->material = clone;
        vyr_material_temporary_free(m_clone);
        m_clone = clone;
    } else {
        if (m_render_material) {
            // Copies the contents instead of swapping the pointer, so geometry that refers to this
            // material object picks up the new look.
            m_render_material->shader = clone->shader;
            m_render_material->geometry_shader = clone->geometry_shader;
            m_render_material->flags = clone->flags;
        } else {
            vyr_warning("Cannot find render material\n");
        }
        // A light material changes how the scene is lit and not just a surface, so the scene is
        // updated first and the module reset after it, ahead of the frame.
        if (isLight(clone->shader)) {
            vyr_render_update(scene);
            if (vyrIllum_api *module = vyr_get_illum_api(scene))
                module->reset(scene);
        }
    }
    // Cleared so that an abort left from earlier work does not carry over into this frame, and
    // again afterwards so that one raised now does not reach the next.
    scene->abort_flag.store(0);
    const float kept_meter_scale = o->meter_scale;
    const bool moldTech = clone->name && std::strstr(clone->name, "Mold-Tech");
    // NaN counts as "no scale given". It compares unequal to 0, so without this it would pass the
    // test below and end up in the options. On a sphere, 0 or NaN gives meter_scale 100 and scale
    // 10, while 2.5 gives 2.5 and 10.
    const float u = std::isnan(meter_scale) ? 0.f : meter_scale;
    if (moldTech) {
        o->meter_scale = kMoldTechMeterScale;
        o->scale = 1.0f;
    } else if (u != 0.f) {
        o->meter_scale = u;
        o->scale = sphere_mode() ? kSphereScale : 1.0f;
    } else if (sphere_mode()) {
        o->meter_scale = kSphereMeterScale;
        o->scale = kSphereScale;
    }
    o->width = int32_t(width);
    o->height = int32_t(height);
    o->indirect_depth = 1;
    vyr_options_update(scene);
    vyr_camera_update(scene);

    // A gamma of zero or less becomes 1, which avoids dividing by it. A gamma of 2 gives the
    // exponent 0.5.
    const float gamma = o->gamma > 0.f ? o->gamma : 1.f;
    vyrRT_preview_sampler sampler(buffer, width, height, o->gain, 1.f / gamma, sphere_mode());
    sampler.render(scene);

    o->meter_scale = kept_meter_scale;
    scene->abort_flag.store(0);
    // A sphere's clone has to outlive the frame, because m_sphere->material still points to it; it
    // goes with the next render or with sphere_release.
    if (!sphere_mode())
        vyr_material_temporary_free(clone);
}

// May be called twice, as end and the destructor both do: the second call finds m_sphere null. The
// memory is returned with vyr_free, so the destructor has to be called by hand first.
void vyrRT_preview::sphere_release()
{
    if (!m_sphere)
        return;
    m_sphere->material = nullptr;
    m_sphere->~vyrPreview_sphere();
    vyr_free(m_sphere);
    m_sphere = nullptr;
    vyr_material_temporary_free(m_clone);
    m_clone = nullptr;
}

// Undoes begin in a fixed order: options and camera, environment, the preview module's own
// shutdown, the sphere, and last the saved module and sampler. The shutdown calls look up the
// installed module, so they must run before it is replaced.
void vyrRT_preview::end(vyrScene *scene, vyrRT_session *session)
{
    vyrScene_options *o = vyr_scene_options(scene);
    if ((sphere_mode() && !m_sphere) || !m_begun || !o) {
        vyr_warning("Sphere rendering not initialized\n");
        return;
    }
    o->width = m_saved_width;
    o->height = m_saved_height;
    o->indirect_depth = m_saved_indirect;
    if (session && session->options)
        o->trace_depth = session->options->realtime_trace_level;
    o->samples_per_pixel = 1;
    o->meter_scale = m_saved_meter_scale;
    o->flags &= ~(kOptionFlagClear | kOptionFlagPreview);
    o->scale = m_saved_scale;
    o->pixel_filter = "box";

    // In scene mode m_camera is "view_ball", whose fields were not overridden, so there is no copy
    // to put back.
    if (m_camera && sphere_mode())
        *m_camera = m_saved_camera;
    vyr_options_update(scene);
    vyr_camera_update(scene);
    if (sphere_mode() && m_camera && m_camera->environment_shader) {
        // The ray from sphere_begin was given back there, so a new one is taken for these calls.
        m_ray = vyr_get_primary_ray(scene, 0, 1);
        vyr_call_info_shader(m_ray, m_camera->environment_shader, VYR_INFO_BACKPLATE, &m_saved_environment);
        send<uint8_t>(m_ray, m_camera->environment_shader, VYR_INFO_DETAILED_SHADOWS,
                      uint8_t(session && session->shadow_detail ? 1 : 0));
        rayGiveBack(m_ray);
    }
    if (sphere_mode()) {
        if (vyrRT_fast_illum *module = fastModule(scene))
            module->key_light_clear();
        vyr_pop_scene(scene);
    } else if (vyrIllum_api *module = vyr_get_illum_api(scene)) {
        module->exit(scene);
    }
    sphere_release();
    vyr_set_illum_api(scene, m_saved_module);
    vyr_set_image_sampler(scene, m_saved_sampler);
    if (session)
        session->render_mode_options_apply(scene);
    // The real-time sampler rebuilds its world from the scene as it is again.
    vyr_render_update(scene);
    // Both point into the scene and are dropped, so that the next begin looks them up afresh.
    m_camera = nullptr;
    m_render_material = nullptr;
    m_begun = false;
}

// Runs to completion on the calling thread: each worker object lives on the stack and is waited
// for before its scope ends, so the target buffer can be read once this returns.
int32_t vyrRT_preview_sampler::render(vyrScene *scene)
{
    // The frame traces the scene as the preview has set it up (with a pushed
    // sphere only the sphere).
    vyr_scene_trace_world_mark_stale(scene);
    vyr_scene_set_trace_world(scene, vyr_scene_trace_world_fresh(scene));
    vyrIllum_api *module = vyr_get_illum_api(scene);
    const vyrScene_options *o = vyr_scene_options(scene);
    if (m_sphere_mode) {
        // The grid workers only sum their samples, so the average is folded into the brightness:
        // four samples of 0.5 add up to 2, and 2 * 0.25 is 0.5 again.
        vyrRT_preview_grid4_worker worker(m_target, m_width, m_height, m_brightness * 0.25f, m_inverse_gamma);
        worker.start_threads(scene, kVyrPreviewThreads);
        worker.wait_for_threads();
    } else {
        // init_frame and exit_frame bracket the threads, so the module is set up before the first
        // ray and left alone until the last worker is done.
        if (module)
            module->init_frame(scene);
        // Exactly 16 takes the fixed grid, with brightness already divided by 16. Other counts go
        // to the jittered grid, which divides by its own sample count, so brightness is passed
        // whole.
        const int32_t samples = o ? o->samples_per_pixel : 1;
        if (samples == 16) {
            vyrRT_preview_grid16_worker worker(m_target, m_width, m_height, m_brightness * 0.0625f, m_inverse_gamma);
            worker.start_threads(scene, kVyrPreviewThreads);
            worker.wait_for_threads();
        } else {
            vyrRT_preview_jitter_worker worker(m_target, m_width, m_height, m_brightness, m_inverse_gamma, samples);
            worker.start_threads(scene, kVyrPreviewThreads);
            worker.wait_for_threads();
        }
        if (module)
            module->exit_frame(scene);
    }
    // Marked again so that the world built for the preview is not taken for the scene's current
    // one afterwards.
    vyr_scene_trace_world_mark_stale(scene);
    return 1;
}
