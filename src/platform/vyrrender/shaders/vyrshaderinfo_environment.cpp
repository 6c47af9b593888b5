/*
 * Answers the numbered requests put to an environment shader. A call is packed into one record and
 * tried first against the table of requests that write a single parameter, then against the table
 * of handlers; a number in neither answers 0. Settings with a parameter go into the parameter's
 * slot, other state into the shader's info_state, and background gamma and gain into the scene
 * options. Handlers that alter the picture through the shader finish in `changed`, which asks the
 * ray's scene for an environment update.
 */
#include "vyrrender/shaders/vyrshaderinfo_dispatch.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "vyrrender/render/vyrrenderers.h"
#include "vyrrender/shaders/vyrrtrtshader.h"
#include "vyrrender/scene/vyrscenedb.h"
#include "vyrrender/render/vyrscenetopt_parts.h"
#include "vyrrender/shaders/vyrshader.h"

using namespace vyrinfo;

namespace {

// ---------------------------------------------------------------- environment

int64_t environmentColor(const Request &r)
{
    if (!r.data)
        return 0;
    // With a ray the answer is the radiance along its direction; without one there is no direction
    // to look in, so the mean colour stands in, taken without a scene.
    const vyrColor c = r.ray ? vyr_environment_radiance(r.shader, r.ray->scene, r.ray->direction)
                             : vyr_environment_mean(r.shader, nullptr);
    putColor(r.data, c);
    return 1;
}

int64_t environmentMean(const Request &r)
{
    if (!r.data)
        return 0;
    putColor(r.data, vyr_environment_mean(r.shader, sceneOf(r)));
    return 1;
}

// The background's gamma and gain live in the scene options, where the
// frame takes them from. The request hands a value over and gets the
// scene's back: a usable one (finite, above 0) is kept first; 0 only reads.
template <float vyrScene_options::*Field>
int64_t backgroundValue(const Request &r)
{
    if (!r.data)
        return 0;
    // The same four bytes carry the value in and the answer out, so they are read before anything
    // is written.
    float value;
    std::memcpy(&value, r.data, sizeof value);
    vyrScene *scene = sceneOf(r);
    vyrScene_options *options = scene ? vyr_scene_options(scene) : nullptr;
    // Without a scene there is nowhere to keep the value: the caller's number is overwritten with
    // the neutral 1 and the request still succeeds.
    if (!options) {
        const float neutral = 1.f;
        std::memcpy(r.data, &neutral, sizeof neutral);
        return 1;
    }
    // With the scene at 1, handing over 2 stores 2, asks for an update and answers 2; handing over
    // 0, -3 or NaN answers 1 and changes nothing. A value equal to the stored one causes no
    // update.
    if (std::isfinite(value) && value > 0 && value != options->*Field) {
        options->*Field = value;
        vyr_render_update(scene);
    }
    std::memcpy(r.data, &(options->*Field), sizeof(float));
    return 1;
}

// The characters are copied, so the caller may free its text afterwards; null empties the slot.
void storeText(std::string &slot, const void *data) { slot = data ? static_cast<const char *>(data) : ""; }

int64_t mapName(const Request &r)
{
    // Only stores the name and asks for no update, unlike imageSet, which writes the same slot and
    // does.
    storeText(r.shader->info_state.map_name, r.data);
    return 1;
}

int64_t secondText(const Request &r)
{
    storeText(r.shader->info_state.second_text, r.data);
    return 1;
}

// A 32-bit integer handed over and kept in the shader's state.
template <int32_t vyrShader_info_state::*Field>
int64_t storeInt(const Request &r)
{
    if (!r.data)
        return 0;
    // The number is kept exactly as given, not reduced to 0 or 1, and no update is asked for.
    std::memcpy(&(r.shader->info_state.*Field), r.data, sizeof(int32_t));
    return 1;
}

int64_t environmentImage(const Request &r)
{
    const char *name = vyr_rtrt_environment_image(r.shader);
    // An empty name means the shader shows no image, so the scene is not searched.
    vyrImage *image = *name ? vyr_scene_find_image(sceneOf(r), name) : nullptr;
    if (!image || !r.data)
        return 0;
    *static_cast<vyrImage **>(r.data) = image;
    return 1;
}

// ---------------------------------------------------------------- settings

// Settings that have a parameter of their own live in the parameter, so the
// scene file keeps them and the tracer reads them from there.
enum class Kind { Switch8, Switch32, Float, Color };

// The kind settles two things: how many bytes are read from the caller and which parameter type
// the slot must have.
struct ParamRequest {
    int request;
    const char *param;
    Kind kind;
};

// Searched before the handler table, so a number listed here never reaches a handler. These
// requests only write; the current values are read back through the report.
constexpr ParamRequest kParamRequests[] = {
    {VYR_INFO_ENV_VISIBLE, "visible", Kind::Switch8},
    {VYR_INFO_BACKGROUND_VISIBLE, "background_visible", Kind::Switch8},
    {VYR_INFO_GROUND_SHADOWS, "ground_shadows", Kind::Switch8},
    {VYR_INFO_GROUND_FORMAT, "ground_format", Kind::Switch8},
    {VYR_INFO_GROUND_REFLECTION, "ground_reflection", Kind::Switch8},
    {VYR_INFO_DETAILED_SHADOWS, "detailed_shadows", Kind::Switch8},
    {VYR_INFO_AO_SHADOWS, "ambient_occlusion_shadows", Kind::Switch32},
    {VYR_INFO_FADED_COLOR, "faded_color", Kind::Color},
    {VYR_INFO_SHADOW_COLOR, "shadow_color", Kind::Color},
    {VYR_INFO_BRIGHTNESS, "brightness", Kind::Float},
    {VYR_INFO_SHADOW_QUALITY, "shadow_quality", Kind::Float},
    {VYR_INFO_RADIUS, "radius", Kind::Float},
    {VYR_INFO_GROUND_SIZE, "ground_size", Kind::Float},
    {VYR_INFO_ENV_OFFSET, "offset", Kind::Float},
};


int32_t slotType(Kind kind)
{
    switch (kind) {
    case Kind::Float: return VYR_TYPE_FLOAT;
    case Kind::Color: return VYR_TYPE_COLOR;
    // Both switch kinds end in a BOOL slot and differ only in the width the caller hands over.
    default: return VYR_TYPE_BOOL;
    }
}

float paramFloat(vyrShader *shader, const char *name, float fallback)
{
    // The fallback serves a shader that has no parameter of this name and type.
    const void *slot = vyr_shader_parameter_slot_typed(shader, name, VYR_TYPE_FLOAT);
    float value = fallback;
    if (slot)
        std::memcpy(&value, slot, sizeof value);
    return value;
}

uint8_t paramSwitch(vyrShader *shader, const char *name, uint8_t fallback)
{
    const void *slot = vyr_shader_parameter_slot_typed(shader, name, VYR_TYPE_BOOL);
    // The slot holds a switch as a 32-bit integer, so four bytes are read and any nonzero value is
    // reported as 1.
    int32_t value = fallback;
    if (slot)
        std::memcpy(&value, slot, sizeof value);
    return value != 0 ? 1 : 0;
}

vyrColor paramColor(vyrShader *shader, const char *name, const vyrColor &fallback)
{
    const void *slot = vyr_shader_parameter_slot_typed(shader, name, VYR_TYPE_COLOR);
    vyrColor value = fallback;
    if (slot)
        std::memcpy(&value, slot, sizeof value);
    return value;
}

void setParamFloat(vyrShader *shader, const char *name, float value)
{
    // Without a matching parameter the value is dropped silently, so callers that set several go
    // on with the rest.
    if (void *slot = vyr_shader_parameter_slot_typed(shader, name, VYR_TYPE_FLOAT))
        std::memcpy(slot, &value, sizeof value);
}

// The next frame shows what changed: only the environment, the background
// and the ground, so what was built of the rest stays.
int64_t changed(const Request &r)
{
    // The scene is reached only through the ray. A request without one still stores its value and
    // answers 1, but no update is asked for.
    if (vyrScene *scene = sceneOf(r))
        vyr_render_update_environment(scene);
    return 1;
}

int64_t storeParam(const ParamRequest &p, const Request &r)
{
    // Missing data and a missing parameter both answer 0, with nothing written and no update.
    void *slot = r.data ? vyr_shader_parameter_slot_typed(r.shader, p.param, slotType(p.kind)) : nullptr;
    if (!slot)
        return 0;
    switch (p.kind) {
    case Kind::Switch8: {
        // Reads one byte, since the caller may own no more, and widens it to the slot's 32 bits:
        // 255 is stored as 1. Copying the lone byte would leave the slot's other three as they
        // were.
        const int32_t on = *static_cast<const uint8_t *>(r.data) != 0 ? 1 : 0;
        std::memcpy(slot, &on, sizeof on);
        break;
    }
    case Kind::Switch32: {
        int32_t on;
        std::memcpy(&on, r.data, sizeof on);
        on = on != 0 ? 1 : 0;
        std::memcpy(slot, &on, sizeof on);
        break;
    }
    case Kind::Float: std::memcpy(slot, r.data, sizeof(float)); break;
    case Kind::Color: std::memcpy(slot, r.data, 3 * sizeof(float)); break;
    }
    return changed(r);
}

// Gamma, brightness, radius and shadow quality, in the order the callers
// keep them.
constexpr const char *kValueParams[4] = {"gamma", "brightness", "radius", "shadow_quality"};

int64_t takeValues(const Request &r)
{
    if (!r.data)
        return 0;
    // Sixteen bytes in the order of kValueParams: {2, 1, 0, 1} sets gamma 2, brightness 1, radius
    // 0 and shadow quality 1. One update follows after all four.
    float values[4];
    std::memcpy(values, r.data, sizeof values);
    for (int i = 0; i < 4; ++i)
        setParamFloat(r.shader, kValueParams[i], values[i]);
    return changed(r);
}

int64_t giveValues(const Request &r)
{
    if (!r.data)
        return 0;
    // In the order of kValueParams and equal to the catalogue's defaults; the third, 0, is the
    // radius of an infinite environment.
    const float fallback[4] = {1.f, 1.f, 0.f, 1.f};
    float values[4];
    for (int i = 0; i < 4; ++i)
        values[i] = paramFloat(r.shader, kValueParams[i], fallback[i]);
    std::memcpy(r.data, values, sizeof values);
    return 1;
}

int64_t matrixSet(const Request &r)
{
    if (!r.data)
        return 0;
    // Serves both the fast and the full transform request. The matrix is copied, so the caller's
    // may change or go afterwards.
    std::memcpy(r.shader->info_state.environment_matrix.m, r.data, sizeof(vyrMatrix::m));
    return changed(r);
}

int64_t matrixReset(const Request &r)
{
    r.shader->info_state.environment_matrix.make_identity();
    return changed(r);
}

int64_t backplateSet(const Request &r)
{
    if (!r.data)
        return 0;
    std::memcpy(r.shader->info_state.backplate.m, r.data, sizeof(vyrMatrix::m));
    return changed(r);
}

int64_t backplateGet(const Request &r)
{
    // The answer is the address itself, not 1. It points at the shader's own matrix, so it shows
    // later changes and is good only while the shader lives.
    return static_cast<int64_t>(reinterpret_cast<intptr_t>(&r.shader->info_state.backplate));
}

int64_t report(const Request &r)
{
    if (!r.data)
        return 0;
    vyrShader *s = r.shader;
    const vyrShader_info_state &st = s->info_state;
    // Filled locally and assigned as a whole, so `data` has to point at a complete
    // vyrEnvironment_report. Values come from the parameters, the matrices from info_state; the
    // fallbacks match the catalogue's defaults.
    vyrEnvironment_report out;
    out.environment_visible = paramSwitch(s, "visible", 1);
    out.background_visible = paramSwitch(s, "background_visible", 1);
    out.ground_format = paramSwitch(s, "ground_format", 1);
    out.ground_reflection = paramSwitch(s, "ground_reflection", 0);
    out.ground_shadows = paramSwitch(s, "ground_shadows", 1);
    out.ao_shadows = paramSwitch(s, "ambient_occlusion_shadows", 0);
    out.detailed_shadows = paramSwitch(s, "detailed_shadows", 1);
    out.faded_color = paramColor(s, "faded_color", vyrColor(1.f));
    out.shadow_color = paramColor(s, "shadow_color", vyrColor(0.f));
    out.gamma = paramFloat(s, "gamma", 1.f);
    out.brightness = paramFloat(s, "brightness", 1.f);
    out.radius = paramFloat(s, "radius", 0.f);
    out.shadow_quality = paramFloat(s, "shadow_quality", 1.f);
    out.ground_size = paramFloat(s, "ground_size", 0.f);
    out.has_base_matrix = st.has_base_matrix ? 1 : 0;
    out.base_matrix = st.base_matrix;
    out.matrix = st.environment_matrix;
    *static_cast<vyrEnvironment_report *>(r.data) = out;
    return 1;
}

// What of an environment's record has a setting of the shader's own: the
// record sets it, as the single requests do.
struct RecordParam {
    // Byte offset of the value in the settings record.
    size_t offset;
    const char *param;
    Kind kind;
};
// The record keeps occlusion shadows as one byte, at 198 right after its neighbours at 196 and
// 197, hence Switch8 here although the single request hands over 32 bits.
constexpr RecordParam kRecordParams[] = {
    {kVyrEnvSettingsShadowColor, "shadow_color", Kind::Color},
    {kVyrEnvSettingsGroundSize, "ground_size", Kind::Float},
    {kVyrEnvSettingsHeight, "offset", Kind::Float},
    {kVyrEnvSettingsGroundReflection, "ground_reflection", Kind::Switch8},
    {kVyrEnvSettingsGroundShadows, "ground_shadows", Kind::Switch8},
    {kVyrEnvSettingsOcclusionShadows, "ambient_occlusion_shadows", Kind::Switch8},
};

// A record whose transform is all zero is no environment's (a caller that
// fills only the texts and the gain): it leaves the shader's own settings.
void takeRecordSettings(vyrShader *shader, const unsigned char *record)
{
    vyrMatrix transform;
    std::memcpy(transform.m, record + kVyrEnvSettingsTransform, sizeof transform.m);
    // One nonzero element is enough: an identity matrix passes by its diagonal. When none is
    // found, the matrix, the listed parameters, radius and gamma all stay as they were.
    bool any = false;
    for (double v : transform.m)
        any = any || v != 0;
    if (!any)
        return;
    shader->info_state.environment_matrix = transform;
    for (const RecordParam &p : kRecordParams) {
        // A setting this shader lacks is skipped and the others are still taken.
        void *slot = vyr_shader_parameter_slot_typed(shader, p.param, slotType(p.kind));
        if (!slot)
            continue;
        if (p.kind == Kind::Switch8) {
            const int32_t on = record[p.offset] != 0 ? 1 : 0;
            std::memcpy(slot, &on, sizeof on);
        } else {
            std::memcpy(slot, record + p.offset, p.kind == Kind::Color ? 3 * sizeof(float) : sizeof(float));
        }
    }
    // A map size of 20 gives radius 10; zero, negative or non-finite sizes give 0, the infinite
    // environment. An unusable gamma instead leaves the present one alone.
    float size, gamma;
    std::memcpy(&size, record + kVyrEnvSettingsMapSize, sizeof size);
    std::memcpy(&gamma, record + kVyrEnvSettingsExposure2, sizeof gamma);
    // The record gives the dome's diameter.
    setParamFloat(shader, "radius", std::isfinite(size) && size > 0 ? 0.5f * size : 0.f);
    if (std::isfinite(gamma) && gamma > 0)
        setParamFloat(shader, "gamma", gamma);
}

// The record keeps its texts in the shader: the caller frees its own copies
// after the apply.
int64_t settingsApply(const Request &r)
{
    if (!r.data)
        return 0;
    vyrShader_info_state &st = r.shader->info_state;
    // The whole record is copied first and read from the copy. Until the loop below has run, the
    // copy still holds the caller's text pointers.
    std::memcpy(st.settings, r.data, kVyrEnvSettingsSize);
    takeRecordSettings(r.shader, st.settings);
    const size_t texts[2] = {kVyrEnvSettingsText1, kVyrEnvSettingsText2};
    for (int i = 0; i < 2; ++i) {
        // Each text is copied into a string of the shader, null as an empty one, and its pointer
        // in the stored record is then zeroed. Otherwise the record would keep addresses the
        // caller is about to free.
        const char *text = nullptr;
        std::memcpy(&text, st.settings + texts[i], sizeof text);
        st.settings_texts[i] = text ? text : "";
        std::memset(st.settings + texts[i], 0, sizeof text);
    }
    if (st.settings[kVyrEnvSettingsImageChanged]) {
        // Flag and counter change under one lock, so whoever holds this mutex sees both changes or
        // neither.
        std::lock_guard<std::mutex> lock(vyr_environment_image_mutex());
        st.environment_image.stale = true;
        ++st.environment_image.generation;
    }
    return changed(r);
}

int64_t settingsGive(const Request &r)
{
    if (!r.data)
        return 0;
    vyrShader_info_state &st = r.shader->info_state;
    unsigned char *out = static_cast<unsigned char *>(r.data);
    // Gives the record as it was last applied; settings changed since by the single requests here
    // are not worked into it.
    std::memcpy(out, st.settings, kVyrEnvSettingsSize);
    const size_t texts[2] = {kVyrEnvSettingsText1, kVyrEnvSettingsText2};
    for (int i = 0; i < 2; ++i) {
        // Puts pointers to the shader's own strings where the stored record has zeros, and null
        // for an empty text. The caller must not free them, and the next applied record may
        // invalidate them.
        const char *text = st.settings_texts[i].empty() ? nullptr : st.settings_texts[i].c_str();
        std::memcpy(out + texts[i], &text, sizeof text);
    }
    return 1;
}

int64_t previewGround(const Request &r)
{
    if (!r.data)
        return 0;
    // Reads a single byte; the preview mode arrives by a request of its own.
    r.shader->info_state.preview_ground = *static_cast<const uint8_t *>(r.data);
    return changed(r);
}

int64_t modelClear(const Request &r)
{
    // Null data leaves this at 0 and so ends the clear; a nonzero integer begins it.
    int32_t on = 0;
    if (r.data)
        std::memcpy(&on, r.data, sizeof on);
    r.shader->info_state.clearing = on != 0;
    return 1;
}

int64_t imageSet(const Request &r)
{
    const auto *image = static_cast<const vyrImage *>(r.data);
    if (!image || !image->name)
        return 0;
    // Only the name is taken over, not the image pointer, so the image is looked up by name again
    // when asked for.
    r.shader->info_state.map_name = image->name;
    return changed(r);
}

int64_t handle2Set(const Request &r)
{
    // The bare pointer is kept, with no copy and no ownership; null forgets the handle.
    r.shader->info_state.handle2 = r.data;
    return 1;
}

int64_t handle2Get(const Request &r)
{
    // With no handle kept the answer is 0 and the caller's pointer stays untouched.
    if (!r.data || !r.shader->info_state.handle2)
        return 0;
    *static_cast<void **>(r.data) = r.shader->info_state.handle2;
    return 1;
}

// The first row with a number wins, so each number belongs here once. Rows with `changed` store
// nothing and only ask for an update; rows with `accept` just answer 1.
constexpr Entry kEnvironment[] = {
    {VYR_INFO_ENV_COLOR, environmentColor},
    {VYR_INFO_ENV_MEAN, environmentMean},
    {VYR_INFO_REALTIME, accept},
    {VYR_INFO_GAMMA, backgroundValue<&vyrScene_options::gamma>},
    {VYR_INFO_GAIN, backgroundValue<&vyrScene_options::gain>},
    {VYR_INFO_ENV_MAP_NAME, mapName},
    {VYR_INFO_ENV_TEXT2, secondText},
    {VYR_INFO_GROUND_INDIRECT, storeInt<&vyrShader_info_state::ground_indirect>},
    {VYR_INFO_ENV_IMAGE, environmentImage},
    {VYR_INFO_ENV_COPIED, changed},
    {VYR_INFO_ENV_VALUES, giveValues},
    {VYR_INFO_ENV_GAMMA, takeValues},
    {VYR_INFO_SETUP, accept},
    {VYR_INFO_RESOLUTION, accept},
    {VYR_INFO_ENV_UPDATE, changed},
    {VYR_INFO_ENV_REFRESH, changed},
    {VYR_INFO_ENV_RELOAD, changed},
    {VYR_INFO_TEXTURES_CHANGED, changed},
    {VYR_INFO_ENV_MATRIX_FAST, matrixSet},
    {VYR_INFO_ENV_MATRIX, matrixSet},
    {VYR_INFO_ENV_MATRIX_RESET, matrixReset},
    {VYR_INFO_BACKPLATE_SET, backplateSet},
    {VYR_INFO_BACKPLATE_GET, backplateGet},
    {VYR_INFO_ENV_REPORT, report},
    {VYR_INFO_BACKPLATE, settingsApply},
    {VYR_INFO_ENV_SETTINGS, settingsGive},
    {VYR_INFO_PREVIEW_MODE, storeInt<&vyrShader_info_state::preview_mode>},
    {VYR_INFO_PREVIEW_GROUND, previewGround},
    {VYR_INFO_MODEL_CLEAR, modelClear},
    {VYR_INFO_ENV_TAKE_IMAGE, imageSet},
    {VYR_INFO_ENV_TAKE_IMAGE2, handle2Set},
    {VYR_INFO_ENV_COPY_BEGIN, accept},
    {VYR_INFO_ENV_IMAGE2, handle2Get},
};

int64_t answer(const Request &r, int request)
{
    for (const ParamRequest &p : kParamRequests)
        if (p.request == request)
            return storeParam(p, r);
    return dispatch(kEnvironment, r, request);
}

}  // namespace

int64_t vyr_environment_info(vyrRay *ray, vyrShader *shader, int request, void *data)
{
    // The one test for a null shader: the handlers use r.shader without checking, so calls have to
    // come through here. A null ray is allowed and means no scene.
    return shader ? answer({ray, shader, data}, request) : 0;
}
