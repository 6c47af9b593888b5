// Render events of render settings and the environment.
#include "rtapi/events/vyrrt_event_handlers.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "rtapi/api/vyrrt_api.h"
#include "rtapi/scene/vyrrt_cameras.h"
#include "rtapi/api/vyrrt_opt.h"
#include "rtapi/api/vyrrt_session.h"
#include "rtapi/settings/vyrrt_settings_events.h"
#include "vyrrender/render/vyrimagesampler.h"
#include "vyrrender/render/vyrrenderers.h"
#include "vyrrender/shaders/vyrshaderinfo.h"

using namespace vyrRT_settings_payload;

namespace {

vyrRay *rayOf(const vyrRT_session &s) { return s.api ? s.api->ray_get() : nullptr; }
vyrScene *sceneOf(const vyrRT_session &s) { return s.api ? s.api->scene_get() : nullptr; }

vyrScene_options &sceneOptions(const vyrRT_session &s)
{
    static vyrScene_options unused;
    vyrScene_options *so = vyr_scene_options(sceneOf(s));
    return so ? *so : unused;
}

vyrRT_opt &options(const vyrRT_session &s)
{
    static vyrRT_opt unused;
    return s.options ? *s.options : unused;
}

// Query N on the batch's environment shader; 0 without one.
int64_t query(vyrRT_session &s, vyrRT_batch &b, int request, void *data)
{
    // A result of 0 means "no answer", whether the shader is missing or gave 0. Handlers that
    // store a value in the session first therefore keep it there even when no shader receives it.
    return b.environment ? vyr_call_info_shader(rayOf(s), b.environment, request, data) : 0;
}

// Leaves scene_modified alone: onReload and onRefresh restart without marking the scene as
// changed, while the other callers set that flag themselves.
void restart(vyrRT_batch &b) { b.result = b.illumination_reset = b.environment_update = true; }

bool onByte(const vyrRT_event &e) { return e.get<uint8_t>(kValue) != 0; }

// ------------------------------------------------------------ background

void onBackgroundClear(vyrRT_session &s, vyrRT_batch &b, vyrRT_event &)
{
    // Unlike onBackgroundVisibility this does not compare with the old state, so the shader is
    // told "off" and a new result is asked for even when the background was already hidden.
    s.background_visible = false;
    uint8_t on = 0;
    query(s, b, VYR_INFO_BACKGROUND_VISIBLE, &on);
    b.result = b.scene_modified = true;
}

void onBackgroundVisibility(vyrRT_session &s, vyrRT_batch &b, vyrRT_event &e)
{
    const bool on = onByte(e);
    // Set before the comparison, so a repeated value still marks the scene as modified. With the
    // background visible and an event of 1, scene_modified becomes true, but the shader is not
    // called and b.result stays as it was.
    b.scene_modified = true;
    if (on == s.background_visible)
        return;
    s.background_visible = on;
    uint8_t value = on ? 1 : 0;
    query(s, b, VYR_INFO_BACKGROUND_VISIBLE, &value);
    b.result = true;
}

void onBackgroundGamma(vyrRT_session &s, vyrRT_batch &b, vyrRT_event &e)
{
    float first = e.get<float>(kFirst), second = e.get<float>(kSecond);
    query(s, b, VYR_INFO_GAMMA, &first);
    query(s, b, VYR_INFO_GAIN, &second);
    b.result = b.scene_modified = true;
}

// ------------------------------------------------------------ environment

void onMapLoad(vyrRT_session &s, vyrRT_batch &b, vyrRT_event &e)
{
    // The event's file name belongs to this handler and is released with std::free, so the poster
    // has to allocate it with malloc or a relative such as strdup.
    char *name = e.get<char *>(kFileName);
    query(s, b, VYR_INFO_ENV_MAP_NAME, name);
    vyrImage *image = nullptr;
    // Asks the shader which image it holds now instead of trusting the requested name. If it
    // reports no image, or one without a name, environment_image keeps its former value.
    if (query(s, b, VYR_INFO_ENV_IMAGE, &image) != 0 && image && image->name)
        s.environment_image = image->name;
    // Only after the load request, which reads the name. This also runs without a shader, so the
    // string does not leak.
    std::free(name);
    e.set<char *>(kFileName, nullptr);
    restart(b);
    b.scene_modified = true;
}

vyrMatrix transformOf(const vyrRT_session &s, const vyrRT_event &e)
{
    // A relative payload is multiplied onto the session's matrix from the right; an absolute one
    // replaces it. The session itself is not changed here, that is left to the caller.
    const vyrMatrix payload = e.get<vyrMatrix>(kMatrix);
    return e.get<int32_t>(kAbsolute) != 0 ? payload : s.environment_matrix * payload;
}

void onTransformFast(vyrRT_session &s, vyrRT_batch &b, vyrRT_event &e)
{
    // The result is not stored, so a series of relative fast events all start from the same base.
    // Turns of 10 and then 20 degrees about one axis show 20, not 30; each event has to carry the
    // whole offset since the last onTransform.
    vyrMatrix m = transformOf(s, e);
    query(s, b, VYR_INFO_ENV_MATRIX_FAST, &m);
    b.result = b.scene_modified = true;
}

void onTransform(vyrRT_session &s, vyrRT_batch &b, vyrRT_event &e)
{
    // Here the result becomes the new base, so relative events add up: turns of 10 and then 20
    // degrees about one axis end at 30. The lighting is recomputed as well, which the fast variant
    // leaves out.
    s.environment_matrix = transformOf(s, e);
    query(s, b, VYR_INFO_ENV_MATRIX, &s.environment_matrix);
    b.illumination_reset = b.environment_update = true;
    b.result = b.scene_modified = true;
}

void onTransformReset(vyrRT_session &s, vyrRT_batch &b, vyrRT_event &)
{
    // The session's matrix has to be reset along with the shader's, or the next relative transform
    // would build on the old orientation.
    s.environment_matrix.make_identity();
    query(s, b, VYR_INFO_ENV_MATRIX_RESET, nullptr);
    restart(b);
    b.scene_modified = true;
}

void onBrightness(vyrRT_session &s, vyrRT_batch &b, vyrRT_event &e)
{
    s.environment_values[1] = e.get<float>(kBrightness);
    query(s, b, VYR_INFO_BRIGHTNESS, &s.environment_values[1]);
    b.result = b.illumination_reset = b.scene_modified = true;
}

void onRadius(vyrRT_session &s, vyrRT_batch &b, vyrRT_event &)
{
    // The payload is not read: the radius sent is the one the session already holds, so it must be
    // stored there before the event is handled. onOffset works the same way.
    query(s, b, VYR_INFO_RADIUS, &s.environment_values[2]);
    b.result = b.scene_modified = true;
}

void onGamma(vyrRT_session &, vyrRT_batch &b, vyrRT_event &e)
{
    // The value goes into the batch and not to the shader, so when one batch holds several gamma
    // events the last one counts.
    b.gamma_changed = true;
    b.gamma = e.get<float>(kValue);
    b.illumination_reset = b.scene_modified = true;
}

void onVisibility(vyrRT_session &s, vyrRT_batch &b, vyrRT_event &e)
{
    s.environment_switches[0] = onByte(e) ? 1 : 0;
    query(s, b, VYR_INFO_ENV_VISIBLE, &s.environment_switches[0]);
    b.result = b.scene_modified = true;
}

void onOffset(vyrRT_session &s, vyrRT_batch &b, vyrRT_event &)
{
    query(s, b, VYR_INFO_ENV_OFFSET, &s.environment_offset);
    b.result = b.scene_modified = true;
}

void onReload(vyrRT_session &s, vyrRT_batch &b, vyrRT_event &)
{
    query(s, b, VYR_INFO_ENV_RELOAD, nullptr);
    restart(b);
}

void onRefresh(vyrRT_session &, vyrRT_batch &b, vyrRT_event &)
{
    // Only leaves a mark in the batch, where onReload calls the shader at once.
    b.environment_refresh = true;
    restart(b);
}

// ------------------------------------------------------------ ground

void onShadowQuality(vyrRT_session &s, vyrRT_batch &b, vyrRT_event &e)
{
    // The floor is applied before storing, so session and shader agree: a request of 0.2 is kept
    // and sent as 0.5.
    s.environment_values[3] = std::max(e.get<float>(kValue), 0.5f);
    query(s, b, VYR_INFO_SHADOW_QUALITY, &s.environment_values[3]);
    b.result = b.scene_modified = true;
}

// A switch or colour the posting operation stored in the session; the
// handler hands it to the shader.
struct Forward {
    // Ties an event type to the shader request and the session field that go with it. A new type
    // needs a row here and one in kHandlers that names onForward.
    uint32_t type;
    int request;
    // Whether the change also calls for an environment update; among these rows only the ground
    // shadows and their colour do.
    bool environment_update;
    // The stored value; `scratch` holds one that needs a byte of its own.
    void *(*value)(vyrRT_session &, uint8_t &scratch);
};

constexpr Forward kForwards[] = {
    {RT_set_ground_shadows, VYR_INFO_GROUND_SHADOWS, true,
     [](vyrRT_session &s, uint8_t &) -> void * { return &s.environment_switches[1]; }},
    {RT_set_ground_format, VYR_INFO_GROUND_FORMAT, false,
     [](vyrRT_session &s, uint8_t &) -> void * { return &s.environment_switches[2]; }},
    {RT_set_ground_reflection, VYR_INFO_GROUND_REFLECTION, false,
     [](vyrRT_session &s, uint8_t &) -> void * { return &s.environment_switches[3]; }},
    {RT_set_detailed_shadows, VYR_INFO_DETAILED_SHADOWS, false,
     [](vyrRT_session &s, uint8_t &scratch) -> void * {
         // shadow_detail is turned into a 0 or 1 byte for the shader. The pointer leads into a
         // local of onForward and is good only for the one query made there.
         scratch = s.shadow_detail ? 1 : 0;
         return &scratch;
     }},
    {RT_set_ground_shadow_color, VYR_INFO_SHADOW_COLOR, true,
     [](vyrRT_session &s, uint8_t &) -> void * { return &s.shadow_color; }},
    {RT_set_faded_color, VYR_INFO_FADED_COLOR, false,
     [](vyrRT_session &s, uint8_t &) -> void * { return &s.faded_color; }},
};

void onForward(vyrRT_session &s, vyrRT_batch &b, vyrRT_event &e)
{
    // The payload is ignored, only the event's type picks the row. A type without a row would send
    // nothing and still raise the flags below.
    for (const Forward &f : kForwards) {
        if (f.type != e.type)
            continue;
        uint8_t scratch = 0;
        query(s, b, f.request, f.value(s, scratch));
        // Combined with the old value, so that a row with false does not wipe out an update that
        // an earlier event of the batch asked for.
        b.environment_update = b.environment_update || f.environment_update;
    }
    b.result = b.scene_modified = true;
}

void onGroundSize(vyrRT_session &s, vyrRT_batch &b, vyrRT_event &e)
{
    s.ground_size = e.get<float>(kValue);
    query(s, b, VYR_INFO_GROUND_SIZE, &s.ground_size);
    b.result = b.environment_update = b.scene_modified = true;
}

void onGroundIllumination(vyrRT_session &s, vyrRT_batch &b, vyrRT_event &e)
{
    const bool on = onByte(e);
    // The switch lives in the session options, the scene options and the shader; all three have to
    // change together.
    options(s).ground_indirect_illumination = on;
    sceneOptions(s).ground_indirect = on ? 1 : 0;
    // This request gets the address of a 32-bit value, where most switches pass their byte. Keep
    // the width when changing it, since the shader sees only an untyped pointer.
    // onAmbientOcclusion widens its byte for the same reason.
    int32_t value = on ? 1 : 0;
    query(s, b, VYR_INFO_GROUND_INDIRECT, &value);
    b.result = b.scene_modified = true;
}

void onAmbientOcclusion(vyrRT_session &s, vyrRT_batch &b, vyrRT_event &e)
{
    s.environment_switches[4] = onByte(e) ? 1 : 0;
    int32_t value = s.environment_switches[4];
    query(s, b, VYR_INFO_AO_SHADOWS, &value);
    b.result = b.environment_update = b.scene_modified = true;
}

void onBackplate(vyrRT_session &s, vyrRT_batch &b, vyrRT_event &e)
{
    // The matrix is passed on from a local copy and not kept in the session, so later events
    // cannot build on it.
    vyrMatrix m = e.get<vyrMatrix>(kMatrix);
    query(s, b, VYR_INFO_BACKPLATE_SET, &m);
    b.result = b.scene_modified = true;
}

float floatAt(const unsigned char *record, size_t offset)
{
    // The record is a plain byte block. Copying the bytes works at any offset, where reading
    // through a cast pointer would need proper alignment and break the aliasing rules.
    float v;
    std::memcpy(&v, record + offset, sizeof v);
    return v;
}

void freeRecord(unsigned char *record)
{
    // The record owns two strings whose pointers are stored among its bytes. They have to be
    // fetched and freed before the block that holds them.
    for (size_t offset : {kVyrEnvSettingsText1, kVyrEnvSettingsText2}) {
        char *text = nullptr;
        std::memcpy(&text, record + offset, sizeof text);
        vyr_free(text);
    }
    vyr_free(record);
}

// The record is freed without a shader too: nobody else would.
void onEnvironmentSettings(vyrRT_session &s, vyrRT_batch &b, vyrRT_event &e)
{
    auto *record = e.get<unsigned char *>(kRecord);
    // Takes the record over from the event at once, so none of the paths below leaves a pointer to
    // freed memory in the queue.
    e.set<unsigned char *>(kRecord, nullptr);
    b.result = b.scene_modified = true;
    if (!record)
        return;
    if (b.environment) {
        query(s, b, VYR_INFO_BACKPLATE, record);
        // environment_settings still holds the values from before this event, which is why the
        // comparison must come before the last query of this function. An exposure going from 1.0
        // to 1.5 resets the illumination; an equal one does so only if the record's reset byte is
        // set.
        const bool exposure = floatAt(record, kVyrEnvSettingsExposure1) !=
                                  floatAt(s.environment_settings, kVyrEnvSettingsExposure1) ||
                              floatAt(record, kVyrEnvSettingsExposure2) !=
                                  floatAt(s.environment_settings, kVyrEnvSettingsExposure2);
        if (record[kVyrEnvSettingsReset] || exposure)
            b.illumination_reset = true;
        if (record[kVyrEnvSettingsRefresh])
            b.environment_update = true;
    }
    // The last use of the record: the shader request and the comparison above both read it.
    freeRecord(record);
    // Uses the session's own block, as vyrRT_environment_reread does, and runs last so that the
    // comparison above sees the earlier exposure values.
    query(s, b, VYR_INFO_ENV_SETTINGS, s.environment_settings);
}

// ------------------------------------------------------------ render settings

void onResolution(vyrRT_session &s, vyrRT_batch &b, vyrRT_event &e)
{
    // Raised before the checks, so it also holds when the renderer is not running or the size is
    // unchanged. b.result, in contrast, is set only after a real change.
    b.illumination_reset = true;
    if (!s.api || !s.api->renderer_running()) {
        vyr_critical("Cannot set resolution before renderer is initialized!\n");
        return;
    }
    const int32_t width = e.get<int32_t>(kWidth), height = e.get<int32_t>(kHeight);
    vyrScene_options &so = sceneOptions(s);
    // An equal size ends here, which spares the sampler, the shader and the cameras the update.
    // For 1920 x 1080 requested twice, the second event only resets the illumination.
    if (width == so.width && height == so.height)
        return;
    so.width = width;
    so.height = height;
    // The sampler may not exist yet; the new size is in the scene options either way.
    if (vyrImage_sampler *sampler = s.image_sampler.load(std::memory_order_acquire))
        sampler->set_resolution(width, height);
    vyrScene *scene = sceneOf(s);
    query(s, b, VYR_INFO_RESOLUTION, scene);
    // The cameras are adjusted to the new size first, so that the camera update below hands their
    // final state to the renderer.
    vyrRT_cameras cameras(scene, rayOf(s), s.environment_cell);
    cameras.lens_exit();
    cameras.ortho_aspect_update(width, height);
    // Of the world only the camera depends on the size: the meshes and
    // their BVHs stay as they are.
    vyr_render_update_camera(scene);
    b.result = true;
}

void onGlobalIllumination(vyrRT_session &s, vyrRT_batch &b, vyrRT_event &e)
{
    const bool on = onByte(e);
    // Kept twice, in the scene options and in the session options. The handlers that follow do the
    // same for their values, and the two copies must not drift apart.
    sceneOptions(s).gi = on ? 1 : 0;
    options(s).detailed_indirect_illumination = on;
    b.result = b.illumination_reset = b.scene_modified = true;
}

void onPerformanceMode(vyrRT_session &s, vyrRT_batch &b, vyrRT_event &e)
{
    const bool on = onByte(e);
    sceneOptions(s).performance = on ? 1 : 0;
    options(s).performance_mode = on;
    // Called after both options are written, so that the mode is set with the new value in place.
    s.render_mode_set(sceneOf(s));
    b.result = b.scene_modified = true;
    // Only leaving performance mode discards the illumination gathered so far; entering it keeps
    // it.
    if (!on)
        b.illumination_reset = true;
}

void onCaustics(vyrRT_session &s, vyrRT_batch &b, vyrRT_event &e)
{
    const bool on = onByte(e);
    vyrScene_options &so = sceneOptions(s);
    options(s).render_focused_caustics = on;
    so.caustics = on ? 1 : 0;
    // Nonzero only for render engine 0 with caustics off. With engine 0, "on" gives caustics 1 and
    // product_caustics 0, "off" gives 0 and 1; with any other engine product_caustics is 0 in both
    // cases.
    so.product_caustics = options(s).render_engine != 0 ? 0 : (on ? 0 : 1);
    b.result = b.illumination_reset = b.scene_modified = true;
}

void onTraceLevel(vyrRT_session &s, vyrRT_batch &b, vyrRT_event &e)
{
    // The level is stored as it comes, without a range check, so limits are up to the poster.
    const int32_t level = e.get<int32_t>(kValue);
    options(s).realtime_trace_level = level;
    sceneOptions(s).trace_depth = level;
    b.result = b.illumination_reset = b.scene_modified = true;
}

void onIndirectLevel(vyrRT_session &s, vyrRT_batch &b, vyrRT_event &e)
{
    const int32_t level = e.get<int32_t>(kValue);
    sceneOptions(s).indirect_depth = level;
    options(s).indirect_trace_level = level;
    b.result = b.illumination_reset = b.scene_modified = true;
}

void onFastUpdate(vyrRT_session &s, vyrRT_batch &b, vyrRT_event &e)
{
    // Asks for a sampler update; neither the illumination nor scene_modified is touched.
    sceneOptions(s).fast_update = onByte(e) ? 1 : 0;
    b.result = b.sampler_update = true;
}

void onRealtimeRgba(vyrRT_session &s, vyrRT_batch &b, vyrRT_event &e)
{
    const uint8_t value = e.get<uint8_t>(kValue);
    // A reference into the scene options, so the assignment below stores the new value there. Raw
    // bytes are compared: 1 and 2 count as different although both mean "on".
    uint8_t &current = sceneOptions(s).realtime_rgba;
    if (value == current)
        return;
    current = value;
    // The world stays as it is.
    b.layout_update = b.result = true;
}

void onRealtimeFloat(vyrRT_session &s, vyrRT_batch &b, vyrRT_event &e)
{
    const uint8_t value = e.get<uint8_t>(kValue);
    uint8_t &current = sceneOptions(s).realtime_float;
    if (value == current)
        return;
    current = value;
    b.layout_update = true;
}

void onRegion(vyrRT_session &s, vyrRT_batch &b, vyrRT_event &e)
{
    int32_t r[4];
    // Four 32-bit values in a row, in the order start x, end x, start y, end y. For 10, 200, 20,
    // 100 the region spans 10 to 200 across and 20 to 100 down; set_region takes the same order.
    for (int i = 0; i < 4; ++i)
        r[i] = e.get<int32_t>(kRegion + 4 * size_t(i));
    vyrRT_opt &opt = options(s);
    vyrImage_sampler *sampler = s.image_sampler.load(std::memory_order_acquire);
    if (e.get<uint8_t>(kRegionOn) != 0) {
        opt.realtime_region_rendering = true;
        opt.realtime_region_sx = r[0];
        opt.realtime_region_ex = r[1];
        opt.realtime_region_sy = r[2];
        opt.realtime_region_ey = r[3];
        if (sampler)
            sampler->set_region(r[0], r[1], r[2], r[3]);
    } else {
        // Only the switch is cleared. The old bounds stay in the options, so read them only while
        // realtime_region_rendering is true.
        opt.realtime_region_rendering = false;
        // No region, not one of today's size: the view's size reaches the
        // engine later, and a box of the old size would keep the rest black.
        if (sampler)
            sampler->set_region(0, 0, 0, 0);
    }
    b.result = b.illumination_reset = b.scene_modified = true;
}

void onChangeRenderer(vyrRT_session &s, vyrRT_batch &b, vyrRT_event &)
{
    // The event carries nothing that is read here: the mode follows from state that was set before
    // it was posted.
    s.render_mode_set(sceneOf(s));
    b.result = b.scene_modified = true;
}

void onEnvSampler(vyrRT_session &s, vyrRT_batch &b, vyrRT_event &)
{
    s.appm_options_update(sceneOf(s));
    b.result = b.scene_modified = true;
}

using namespace vyrRT_event_handlers;

// Maps each event type to its handler. The rows that name onForward must match the types in
// kForwards, which does the second lookup.
constexpr Entry kHandlers[] = {
    {RT_background_image_clear, onBackgroundClear},
    {RT_background_set_visibility, onBackgroundVisibility},
    {RT_background_gamma, onBackgroundGamma},
    {RT_environment_map_load, onMapLoad},
    {RT_environment_transform_fast, onTransformFast},
    {RT_environment_transform, onTransform},
    {RT_environment_transform_reset, onTransformReset},
    {RT_environment_brightness, onBrightness},
    {RT_environment_set_radius, onRadius},
    {RT_environment_gamma, onGamma},
    {RT_environment_set_visibility, onVisibility},
    {RT_environment_set_offset, onOffset},
    {RT_environment_reload, onReload},
    {RT_environment_refresh, onRefresh},
    {RT_set_shadow_quality, onShadowQuality},
    {RT_set_ground_shadows, onForward},
    {RT_set_ground_format, onForward},
    {RT_set_ground_reflection, onForward},
    {RT_set_ground_size, onGroundSize},
    {RT_set_detailed_shadows, onForward},
    {RT_set_ground_shadow_color, onForward},
    {RT_set_ground_illumination, onGroundIllumination},
    {RT_set_faded_color, onForward},
    {RT_set_ambient_occlusion_shadows, onAmbientOcclusion},
    {RT_backplate_transform_set, onBackplate},
    {RT_environment_settings_set, onEnvironmentSettings},
    {RT_change_render_resolution, onResolution},
    {RT_set_global_illumination, onGlobalIllumination},
    {RT_set_performance_mode, onPerformanceMode},
    {RT_set_caustics, onCaustics},
    {RT_change_realtime_trace_level, onTraceLevel},
    {RT_change_indirect_trace_level, onIndirectLevel},
    {RT_set_fast_update, onFastUpdate},
    {RT_realtime_rgba_set, onRealtimeRgba},
    {RT_realtime_float_set, onRealtimeFloat},
    {RT_realtime_region_set, onRegion},
    {RT_change_renderer, onChangeRenderer},
    {RT_set_env_sampler, onEnvSampler},
};

} // namespace

// The opposite direction to the handlers above: copies the shader's state into the session, so
// that later events compare with and build on what the shader really uses. Without a shader the
// session keeps its values.
void vyrRT_environment_reread(vyrRT_session &s, vyrRay *ray, vyrShader *environment)
{
    if (!environment)
        return;
    vyrEnvironment_report report;
    if (vyr_call_info_shader(ray, environment, VYR_INFO_ENV_REPORT, &report) != 0) {
        // Shows the layout of the two arrays. Switches: 0 visibility, 1 ground shadows, 2 ground
        // format, 3 ground reflection, 4 ambient occlusion. Values: 0 gamma, 1 brightness, 2
        // radius, 3 shadow quality. The handlers use the same indices.
        s.environment_switches[0] = report.environment_visible;
        s.background_visible = report.background_visible != 0;
        s.environment_switches[2] = report.ground_format;
        s.environment_switches[3] = report.ground_reflection;
        s.environment_switches[1] = report.ground_shadows;
        s.environment_switches[4] = report.ao_shadows;
        s.shadow_detail = report.detailed_shadows != 0;
        s.faded_color = report.faded_color;
        s.shadow_color = report.shadow_color;
        s.environment_values[0] = report.gamma;
        s.environment_values[1] = report.brightness;
        s.environment_values[2] = report.radius;
        s.environment_values[3] = report.shadow_quality;
        s.ground_size = report.ground_size;
    }
    // Asked for even if the report failed, since onEnvironmentSettings compares against this
    // block.
    vyr_call_info_shader(ray, environment, VYR_INFO_ENV_SETTINGS, s.environment_settings);
}

namespace vyrRT_event_handlers {

Group settings_handlers()
{
    return group(kHandlers);
}

} // namespace vyrRT_event_handlers
