#include "rtapi/settings/vyrrt_settings_table.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <optional>
#include <thread>
#include <type_traits>

#include "rtapi/api/vyrrt_api.h"
#include "rtapi/api/vyrrt_apilock.h"
#include "rtapi/scene/vyrrt_camera.h"
#include "rtapi/scene/vyrrt_cameras.h"
#include "rtapi/events/vyrrt_event.h"
#include "rtapi/api/vyrrt_opt.h"
#include "rtapi/api/vyrrt_session.h"
#include "rtapi/settings/vyrrt_settings_events.h"
#include "vyrrender/render/vyrimagesampler.h"
#include "vyrrender/render/vyrrenderers.h"
#include "vyrrender/scene/vyrscenedb.h"
#include "vyrrender/shaders/vyrshader.h"
#include "vyrrender/shaders/vyrshaderdef.h"
#include "vyrrender/shaders/vyrshaderinfo.h"

namespace {

using Ctx = vyrRT_settings_context;
using Rec = vyrRT_settings;
using Read = bool (*)(Ctx &, Rec &);
using Write = bool (*)(Ctx &, const Rec &);
namespace words = vyrRT_settings_words;
namespace payload = vyrRT_settings_payload;

// Words of the record.
enum Word { V1, V2, V3, V4, V5, V6, V7 };

// How a word is read.
enum class As { Bool, Int, Float };

template <As K>
auto wordGet(const Rec &r, int w)
{
    if constexpr (K == As::Bool)
        return words::getBool(r, w);
    else if constexpr (K == As::Int)
        return words::get<int32_t>(r, w);
    else
        return words::get<float>(r, w);
}

template <As K, class T>
void wordPut(Rec &r, int w, const T &v)
{
    if constexpr (K == As::Bool)
        words::put<uint32_t>(r, w, v ? 1u : 0u);
    else if constexpr (K == As::Int)
        words::put<int32_t>(r, w, static_cast<int32_t>(v));
    else
        words::put<float>(r, w, static_cast<float>(v));
}

template <class T>
T plain(const T &v)
{
    return v;
}
template <class T>
T plain(const std::atomic<T> &v)
{
    return v.load();
}

template <class T, class V>
void assign(T &field, const V &v)
{
    field = static_cast<T>(v);
}
template <class T, class V>
void assign(std::atomic<T> &field, const V &v)
{
    field.store(static_cast<T>(v));
}

// Reads of what the render thread changes take the scene lock, unless the
// caller holds it already for a hierarchy update.
struct SceneRead : vyrRT_api_lock {
    explicit SceneRead(vyrRT_api &api) : vyrRT_api_lock(api, !api.in_hierarchy_update()) {}
};

// Where a setting lives. The session's values are the render thread's
// too: they are read and stored under the scene lock.
template <auto M>
struct Opt {
    static constexpr bool kShared = false;
    static auto &ref(Ctx &c) { return c.opt.*M; }
};
template <auto M>
struct So {
    static constexpr bool kShared = false;
    static auto &ref(Ctx &c) { return c.so.*M; }
};
template <auto M>
struct Ses {
    static constexpr bool kShared = true;
    static auto &ref(Ctx &c) { return c.session.*M; }
};
template <auto M, size_t I>
struct SesAt {
    static constexpr bool kShared = true;
    static auto &ref(Ctx &c) { return (c.session.*M)[I]; }
};

// Holds the scene lock for the field's place when it is shared.
template <class F>
struct Access {
    explicit Access(Ctx &c)
    {
        if constexpr (F::kShared)
            guard.emplace(c.api);
    }
    std::optional<SceneRead> guard;
};

// ------------------------------------------------------------ generic rows

template <class F, As K, int W = V1>
bool get(Ctx &c, Rec &r)
{
    Access<F> access(c);
    wordPut<K>(r, W, plain(F::ref(c)));
    return true;
}

template <class F, As K, int W = V1>
bool store(Ctx &c, const Rec &r)
{
    Access<F> access(c);
    assign(F::ref(c), wordGet<K>(r, W));
    return true;
}

template <class F>
bool getColor(Ctx &c, Rec &r)
{
    Access<F> access(c);
    const vyrColor &v = F::ref(c);
    r.color[0] = v.r, r.color[1] = v.g, r.color[2] = v.b;
    return true;
}

template <class F>
bool getColor2(Ctx &c, Rec &r)
{
    Access<F> access(c);
    const vyrColor &v = F::ref(c);
    r.color2[0] = v.r, r.color2[1] = v.g, r.color2[2] = v.b;
    return true;
}

template <class F>
bool storeColor(Ctx &c, const Rec &r)
{
    Access<F> access(c);
    F::ref(c) = vyrColor(r.color[0], r.color[1], r.color[2]);
    return true;
}

template <class F>
bool storeColor2(Ctx &c, const Rec &r)
{
    Access<F> access(c);
    F::ref(c) = vyrColor(r.color2[0], r.color2[1], r.color2[2]);
    return true;
}

void post(Ctx &c, vyrRT_event *e) { c.api.post(e); }

template <uint32_t E>
bool postOnly(Ctx &c, const Rec &)
{
    post(c, new vyrRT_event(E));
    return true;
}

template <uint32_t E, As K, int W = V1>
bool postValue(Ctx &c, const Rec &r)
{
    auto *e = new vyrRT_event(E);
    if constexpr (K == As::Bool)
        e->set<uint8_t>(payload::kValue, wordGet<K>(r, W) ? 1 : 0);
    else
        e->set(payload::kValue, wordGet<K>(r, W));
    post(c, e);
    return true;
}

template <Write A, Write B>
bool both(Ctx &c, const Rec &r)
{
    A(c, r);
    return B(c, r);
}

bool nothing(Ctx &, Rec &) { return true; }
bool ignore(Ctx &, const Rec &) { return true; }

// Stored into the option, then the refresh that takes it up.
bool refreshPost(Ctx &c, const Rec &)
{
    c.api.refresh_render(0);
    return true;
}

// ------------------------------------------------------------ special rows

bool resolutionGet(Ctx &c, Rec &r)
{
    SceneRead guard(c.api);
    wordPut<As::Int>(r, V1, c.so.width);
    wordPut<As::Int>(r, V2, c.so.height);
    return true;
}

bool resolutionSet(Ctx &c, const Rec &r)
{
    auto *e = new vyrRT_event(RT_change_render_resolution);
    e->set<int32_t>(payload::kWidth, wordGet<As::Int>(r, V1));
    e->set<int32_t>(payload::kHeight, wordGet<As::Int>(r, V2));
    post(c, e);
    if (vyrImage_sampler *sampler = c.api.realtime_sampler())
        sampler->skip_frame(true);
    c.session.skip_frame.store(true);
    return true;
}

bool gainGammaGet(Ctx &c, Rec &r)
{
    SceneRead guard(c.api);
    wordPut<As::Float>(r, V1, c.session.background_gain);
    wordPut<As::Float>(r, V2, c.session.background_gamma);
    return true;
}

bool gainGammaSet(Ctx &c, const Rec &r)
{
    SceneRead guard(c.api);
    c.session.background_gain = wordGet<As::Float>(r, V1);
    c.session.background_gamma = wordGet<As::Float>(r, V2);
    c.session.pending_flags.fetch_or(vyrRT_session::PENDING_BACKGROUND);
    c.session.wake();
    return true;
}

bool groundSizeGet(Ctx &c, Rec &r)
{
    SceneRead guard(c.api);
    wordPut<As::Float>(r, V1, c.session.ground_size);
    return true;
}

// The render thread replaces the name; the caller gets the API's copy.
bool mapGet(Ctx &c, Rec &r)
{
    {
        SceneRead guard(c.api);
        c.state.environment_image = c.session.environment_image;
    }
    words::put<const char *>(r, V1, c.state.environment_image.c_str());
    return true;
}

bool mapSet(Ctx &c, const Rec &r)
{
    const char *name = words::get<const char *>(r, V1);
    auto *e = new vyrRT_event(RT_environment_map_load);
    e->set<char *>(payload::kFileName, name ? strdup(name) : nullptr);
    post(c, e);
    if (*words::at(r, V3))
        post(c, new vyrRT_event(RT_environment_reload));
    return true;
}

bool transformGet(Ctx &c, Rec &r)
{
    vyrMatrix &out = c.state.environment_transform;
    out.make_identity();
    vyrEnvironment_report report;
    bool answered = false;
    {
        SceneRead guard(c.api);
        vyrCamera *camera = vyr_camera_get(c.scene);
        if (camera && camera->environment_shader)
            answered = vyr_call_info_shader(c.ray, camera->environment_shader, VYR_INFO_ENV_REPORT, &report) != 0;
    }
    if (answered) {
        if (*words::at(r, V3) && report.has_base_matrix)
            out = report.base_matrix;
        out = out * report.matrix;
    }
    words::put<const vyrMatrix *>(r, V1, &out);
    return true;
}

bool transformSet(Ctx &c, const Rec &r)
{
    const auto *m = words::get<const vyrMatrix *>(r, V1);
    if (!m)
        return true;
    const unsigned char *flags = words::at(r, V3);
    auto *e = new vyrRT_event(flags[1] ? RT_environment_transform_fast : RT_environment_transform);
    e->set<vyrMatrix>(payload::kMatrix, *m);
    e->set<int32_t>(payload::kAbsolute, flags[0] ? 1 : 0);
    post(c, e);
    return true;
}

bool radiusSet(Ctx &c, const Rec &r)
{
    SceneRead guard(c.api);
    c.session.environment_values[2] = std::clamp(wordGet<As::Float>(r, V1), 1.0f, 1000000.0f);
    post(c, new vyrRT_event(RT_environment_set_radius));
    return true;
}

bool brightnessSet(Ctx &c, const Rec &r)
{
    auto *e = new vyrRT_event(RT_environment_brightness);
    e->set<float>(payload::kBrightness, wordGet<As::Float>(r, V1));
    post(c, e);
    return true;
}

bool backplateAdjustSet(Ctx &c, const Rec &r)
{
    const bool on = wordGet<As::Bool>(r, V1);
    auto *e = new vyrRT_event(RT_background_gamma);
    {
        SceneRead guard(c.api);
        c.session.adjust_backplate = on;
        e->set<float>(payload::kFirst, on ? 1.0f : c.session.background_gamma);
        e->set<float>(payload::kSecond, on ? 1.0f : c.session.background_gain);
    }
    post(c, e);
    return true;
}

bool shadowQualitySet(Ctx &c, const Rec &r)
{
    auto *e = new vyrRT_event(RT_set_shadow_quality);
    e->set<float>(payload::kValue, std::clamp(wordGet<As::Float>(r, V1), 0.5f, 5.0f));
    post(c, e);
    return true;
}

bool effectsGet(Ctx &c, Rec &r)
{
    wordPut<As::Float>(r, V1, c.opt.bloom_radius);
    wordPut<As::Float>(r, V2, c.opt.bloom_intensity);
    wordPut<As::Float>(r, V3, c.opt.vignetting_intensity);
    for (int i = 0; i < 3; ++i)
        wordPut<As::Float>(r, V4 + i, c.opt.vignetting_color[i]);
    *words::at(r, V7) = c.opt.effects ? 1 : 0;
    return true;
}

bool effectsSet(Ctx &c, const Rec &r)
{
    c.opt.bloom_radius = wordGet<As::Float>(r, V1);
    c.opt.bloom_intensity = wordGet<As::Float>(r, V2);
    c.opt.vignetting_intensity = wordGet<As::Float>(r, V3);
    c.opt.effects = words::getBool(r, V7);
    return true;
}

bool effectsColorSet(Ctx &c, const Rec &r)
{
    effectsSet(c, r);
    for (int i = 0; i < 3; ++i)
        c.opt.vignetting_color[i] = wordGet<As::Float>(r, V4 + i);
    return true;
}

bool importTransformGet(Ctx &c, Rec &r)
{
    words::put<const vyrMatrix *>(r, V1, &c.opt.import_transform);
    return true;
}

bool importTransformSet(Ctx &c, const Rec &r)
{
    if (const auto *m = words::get<const vyrMatrix *>(r, V1))
        c.opt.import_transform = *m;
    return true;
}

// Texts are copied: the caller's buffer need not outlive the call.
template <std::string vyrRT_opt::*M>
bool textGet(Ctx &c, Rec &r)
{
    const std::string &text = c.opt.*M;
    words::put<const char *>(r, V1, text.empty() ? nullptr : text.c_str());
    return true;
}

template <std::string vyrRT_opt::*M>
bool textSet(Ctx &c, const Rec &r)
{
    const char *text = words::get<const char *>(r, V1);
    c.opt.*M = text ? text : "";
    return true;
}

bool fpsGet(Ctx &c, Rec &r)
{
    wordPut<As::Float>(r, V7, c.session.render_options_get().fps);
    return true;
}

bool fpsSet(Ctx &c, const Rec &r)
{
    vyrRT_render_options options = c.session.render_options_get();
    options.fps = wordGet<As::Float>(r, V7);
    c.session.render_options_set(options);
    return true;
}

bool importBlockGet(Ctx &c, Rec &r)
{
    const vyrRT_import_block &b = c.state.import_block;
    std::copy(b.switches, b.switches + 9, r.switches);
    wordPut<As::Int>(r, V4, b.mode);
    words::put<const char *>(r, V1, b.text);
    wordPut<As::Int>(r, V5, b.first);
    wordPut<As::Int>(r, V6, b.second);
    wordPut<As::Int>(r, V3, b.count);
    r.pair[0] = b.values[0];
    r.pair[1] = b.values[1];
    r.single = b.values[2];
    wordPut<As::Float>(r, V7, b.fps);
    return true;
}

bool importBlockReset(Ctx &c, const Rec &r)
{
    vyrRT_import_block &b = c.state.import_block;
    const uint8_t seventh = b.switches[6], eighth = b.switches[7];
    const uint8_t reset[9] = {0, 1, 1, 0, r.switches[4], r.switches[5], seventh, eighth, 0};
    std::copy(reset, reset + 9, b.switches);
    b.mode = 1;
    b.text = nullptr;
    b.first = b.second = -1;
    b.count = 0;
    std::fill(b.values, b.values + 3, -1.0f);
    return true;
}

bool regionGet(Ctx &c, Rec &r)
{
    *words::at(r, V5) = c.opt.realtime_region_rendering ? 1 : 0;
    wordPut<As::Int>(r, V1, c.opt.realtime_region_sx);
    wordPut<As::Int>(r, V2, c.opt.realtime_region_ex);
    wordPut<As::Int>(r, V3, c.opt.realtime_region_sy);
    wordPut<As::Int>(r, V4, c.opt.realtime_region_ey);
    return true;
}

bool regionSet(Ctx &c, const Rec &r)
{
    auto *e = new vyrRT_event(RT_realtime_region_set);
    for (int i = 0; i < 4; ++i)
        e->set<int32_t>(payload::kRegion + 4 * size_t(i), wordGet<As::Int>(r, V1 + i));
    e->set<uint8_t>(payload::kRegionOn, *words::at(r, V5) ? 1 : 0);
    post(c, e);
    return true;
}

bool threadsGet(Ctx &c, Rec &r)
{
    const int32_t configured = c.so.threads;
    const int32_t available = int32_t(std::max(1u, std::thread::hardware_concurrency()));
    wordPut<As::Int>(r, V1, configured > 0 ? configured : available);
    return true;
}

bool meterScaleDirect(Ctx &c, const Rec &r)
{
    c.opt.meter_scale = c.so.meter_scale = wordGet<As::Float>(r, V1);
    return true;
}

bool causticsQualitySet(Ctx &c, const Rec &r)
{
    c.opt.render_caustics_quality = c.so.caustics_quality = wordGet<As::Float>(r, V1);
    return true;
}

bool motionBlurSet(Ctx &c, const Rec &r)
{
    const bool on = wordGet<As::Bool>(r, V1);
    c.opt.render_motion_blur = on;
    c.so.motion_blur = on ? 1 : 0;
    return refreshPost(c, r);
}

// The scene options carry the frame being rendered and the frames shown.
bool frameGet(Ctx &c, Rec &r)
{
    SceneRead guard(c.api);
    wordPut<As::Int>(r, V1, c.so.pass);
    wordPut<As::Int>(r, V2, int32_t(c.session.frames_displayed.load()));
    return true;
}

bool frameSet(Ctx &, const Rec &)
{
    vyr_warning("Cannot set frame number\n");
    return true;
}

bool layersGet(Ctx &c, Rec &r)
{
    std::vector<const char *> &names = c.state.layer_names;
    names.clear();
    for (const std::string &name : c.opt.render_layer_names)
        names.push_back(name.c_str());
    words::put<const char *const *>(r, V1, names.empty() ? nullptr : names.data());
    words::put<uint64_t>(r, V3, names.size());
    return true;
}

bool layersSet(Ctx &c, const Rec &r)
{
    const auto *names = words::get<const char *const *>(r, V1);
    const uint64_t count = words::get<uint64_t>(r, V3);
    std::vector<std::string> copied;
    for (uint64_t i = 0; names && i < count; ++i)
        copied.emplace_back(names[i] ? names[i] : "");
    c.opt.render_layer_names.swap(copied);
    return true;
}

bool orderingSet(Ctx &c, const Rec &r)
{
    const bool on = wordGet<As::Bool>(r, V1);
    c.so.animation_ordering = on ? 1 : 0;
    c.opt.animation_respect_ordering = on;
    return true;
}

// The render thread changes the active set: the caller gets the API's copy.
bool sceneSetGet(Ctx &c, Rec &r)
{
    {
        SceneRead guard(c.api);
        c.state.scene_set = c.opt.active_scene_set;
    }
    words::put<const char *>(r, V1, c.state.scene_set.empty() ? nullptr : c.state.scene_set.c_str());
    return true;
}

bool sceneSetSet(Ctx &c, const Rec &r)
{
    const char *name = words::get<const char *>(r, V1);
    auto *e = new vyrRT_event(RT_set_scene_set);
    e->set<char *>(payload::kSceneSet, name ? vyr_string_dup(name) : nullptr);
    post(c, e);
    return true;
}

// A released hold lets the waiting render loop go at once.
bool holdSet(Ctx &c, const Rec &r)
{
    c.session.render_loop_hold.store(wordGet<As::Bool>(r, V1), std::memory_order_release);
    c.session.wake();
    return true;
}

bool pausedGet(Ctx &c, Rec &r)
{
    wordPut<As::Bool>(r, V1, c.session.paused.load());
    return true;
}

bool workAreasGet(Ctx &c, Rec &r)
{
    wordPut<As::Float>(r, V1, c.opt.work_area_begin_time);
    wordPut<As::Float>(r, V2, c.opt.work_area_end_time);
    wordPut<As::Float>(r, V3, c.opt.animation_work_area_begin_time);
    wordPut<As::Float>(r, V4, c.opt.animation_work_area_end_time);
    return true;
}

bool workAreasSet(Ctx &c, const Rec &r)
{
    c.opt.work_area_begin_time = wordGet<As::Float>(r, V1);
    c.opt.work_area_end_time = wordGet<As::Float>(r, V2);
    c.opt.animation_work_area_begin_time = wordGet<As::Float>(r, V3);
    c.opt.animation_work_area_end_time = wordGet<As::Float>(r, V4);
    return true;
}

bool optionSwitchSet(Ctx &c, const Rec &r)
{
    c.state.option_switch = wordGet<As::Bool>(r, V1) ? 0 : 1;
    return refreshPost(c, r);
}

bool roundedEdgesGet(Ctx &c, Rec &r)
{
    const uint32_t id = words::get<uint32_t>(r, V1);
    bool known;
    {
        SceneRead guard(c.api);
        known = vyr_object_from_id(c.scene, id) != nullptr;
    }
    if (!known) {
        vyr_critical("Cannot find object with id %d\n", int(id));
        return false;
    }
    float first = 0, second = 0;
    const bool answered = c.api.object_rounded_edges_get(id, &first, &second);
    wordPut<As::Float>(r, V2, first);
    wordPut<As::Float>(r, V3, second);
    *words::at(r, V4) = answered ? 1 : 0;
    return true;
}

bool roundedEdgesSet(Ctx &c, const Rec &r)
{
    const uint32_t id = words::get<uint32_t>(r, V1);
    if (!vyr_object_from_id(c.scene, id)) {
        vyr_warning("Cannot find object with id %d\n", int(id));
        return false;
    }
    c.api.object_rounded_edges(id, wordGet<As::Float>(r, V2), wordGet<As::Float>(r, V3));
    return true;
}

bool renderTimeGet(Ctx &c, Rec &r)
{
    SceneRead guard(c.api);
    const vyrRT_session &s = c.session;
    const bool stopped = s.paused.load() || s.finished.load() || !s.render_clock_running;
    const double seconds = stopped ? s.accumulated_time : vyr_get_time() - s.render_clock + s.accumulated_time;
    words::put<double>(r, V1, seconds);
    return true;
}

bool optionByteGet(Ctx &c, Rec &r)
{
    wordPut<As::Int>(r, V1, c.state.option_byte);
    return true;
}

bool optionByteSet(Ctx &c, const Rec &r)
{
    const uint8_t value = *words::at(r, V1);
    if (value == c.state.option_byte)
        return true;
    c.state.option_byte = value;
    c.api.refresh_render(0);
    return true;
}

bool rendererModeSet(Ctx &c, const Rec &r)
{
    const int32_t mode = wordGet<As::Int>(r, V1);
    if (mode == c.opt.render_mode)
        return true;
    c.opt.render_mode = mode;
    c.api.pause_render(true, true);
    switch (mode & 3) {
    case 1:
        c.opt.render_engine = 3;
        c.session.render_mode_set(c.scene);
        break;
    case 3:
        if (!vyr_find_illum_api(c.scene, "pt"))
            vyr_load_shared_library(c.scene, "vyrpt.so", false);
        vyr_use_renderer(c.scene, "pt");
        break;
    default:
        vyr_use_renderer(c.scene, "realtime_rtrt");
        break;
    }
    c.api.pause_render(false, false);
    c.api.refresh_render(0);
    return true;
}

bool hdriLensSet(Ctx &c, const Rec &r)
{
    vyrCamera *camera = vyr_camera_get(c.scene);
    if (*words::at(r, V1)) {
        const vyrShader_definition *definition = vyr_shader_definition_find("lens_hdri");
        vyrShader *lens = definition ? vyr_shader_create(definition) : nullptr;
        if (!lens) {
            vyr_critical("Cannot create hdri shader\n");
            return true;
        }
        vyr_scene_add_shader(c.scene, lens);
        if (camera)
            camera->lens_shader = lens;
    } else if (camera) {
        camera->lens_shader = nullptr;
    }
    vyr_render_update(c.scene);
    c.api.refresh_render(0);
    return true;
}

bool customLensGet(Ctx &, Rec &r)
{
    vyr_critical("Cannot extract custom lens name yet\n");
    words::put<const char *>(r, V1, nullptr);
    return true;
}

bool customLensSet(Ctx &c, const Rec &r)
{
    const uint32_t id = words::get<uint32_t>(r, V5);
    if (id != 0) {
        vyrGroup_item *item = vyr_group_item_from_id(c.scene, id);
        if (!item) {
            vyr_critical("Invalid id [%u] specified for camera_get\n", id);
            return false;
        }
        if (item->kind != VYR_ITEM_CAMERA) {
            vyr_critical("The id specified [%u] is not a camera\n", id);
            return false;
        }
    }
    const char *name = words::get<const char *>(r, V1);
    auto *e = new vyrRT_event(RT_camera_set_custom_lens);
    e->set<uint32_t>(vyrRT_camera_payload::kId, id);
    e->set<char *>(vyrRT_camera_payload::kLensName, name ? vyr_string_dup(name) : nullptr);
    // The event carries the parameters themselves: the caller's block need
    // not live until the render thread gets to it.
    if (const auto *parameters = words::get<const vyrRT_dof_settings *>(r, V3))
        e->set<vyrRT_dof_settings>(vyrRT_camera_payload::kLensSettings, *parameters);
    post(c, e);
    return true;
}

bool backplateGet(Ctx &c, Rec &r)
{
    int64_t answer = 0;
    {
        SceneRead guard(c.api);
        vyrCamera *camera = vyr_camera_get(c.scene);
        if (camera && camera->environment_shader)
            answer = vyr_call_info_shader(c.ray, camera->environment_shader, VYR_INFO_BACKPLATE_GET, nullptr);
    }
    words::put<int64_t>(r, V1, answer);
    return true;
}

bool backplateSet(Ctx &c, const Rec &r)
{
    const auto *m = words::get<const vyrMatrix *>(r, V1);
    if (!m)
        return true;
    auto *e = new vyrRT_event(RT_backplate_transform_set);
    e->set<vyrMatrix>(payload::kMatrix, *m);
    post(c, e);
    return true;
}

bool viewportGet(Ctx &c, Rec &r)
{
    wordPut<As::Float>(r, V1, c.opt.horizontal_viewport_scale);
    wordPut<As::Float>(r, V2, c.opt.vertical_viewport_scale);
    return true;
}

bool viewportSet(Ctx &c, const Rec &r)
{
    c.opt.horizontal_viewport_scale = wordGet<As::Float>(r, V1);
    c.opt.vertical_viewport_scale = wordGet<As::Float>(r, V2);
    return true;
}

bool reprocessSet(Ctx &c, const Rec &)
{
    c.session.reprocess.store(true);
    return true;
}

bool aberrationGet(Ctx &c, Rec &r)
{
    wordPut<As::Float>(r, V1, c.opt.chromatic_aberration_strength);
    for (int i = 0; i < 3; ++i)
        wordPut<As::Float>(r, V2 + i, c.opt.chromatic_aberration_color[i]);
    return true;
}

bool aberrationSet(Ctx &c, const Rec &r)
{
    c.opt.chromatic_aberration_strength = wordGet<As::Float>(r, V1);
    for (int i = 0; i < 3; ++i)
        c.opt.chromatic_aberration_color[i] = wordGet<As::Float>(r, V2 + i);
    return true;
}

// ------------------------------------------------------------ the table

using S = vyrRT_session;
using O = vyrRT_opt;
using SO = vyrScene_options;
constexpr As B = As::Bool, I = As::Int, F = As::Float;

struct Row {
    int32_t flag;
    Read read;   // null: not a read flag
    Write write; // null: not a write flag
};

constexpr Row kRows[] = {
    {1, resolutionGet, resolutionSet},
    {2, gainGammaGet, gainGammaSet},
    {3, get<Opt<&O::realtime_trace_level>, I>, postValue<RT_change_realtime_trace_level, I>},
    {4, get<SesAt<&S::environment_switches, 1>, B>,
     both<store<SesAt<&S::environment_switches, 1>, B>, postOnly<RT_set_ground_shadows>>},
    {5, get<SesAt<&S::environment_switches, 3>, B>,
     both<store<SesAt<&S::environment_switches, 3>, B>, postOnly<RT_set_ground_reflection>>},
    {6, get<SesAt<&S::environment_switches, 2>, B>,
     both<store<SesAt<&S::environment_switches, 2>, B>, postOnly<RT_set_ground_format>>},
    {7, getColor2<Ses<&S::shadow_color>>, both<storeColor2<Ses<&S::shadow_color>>, postOnly<RT_set_ground_shadow_color>>},
    {8, groundSizeGet, postValue<RT_set_ground_size, F>},
    {9, mapGet, mapSet},
    {10, transformGet, transformSet},
    {11, nothing, postOnly<RT_environment_reload>},
    {12, nothing, postOnly<RT_environment_refresh>},
    {13, get<SesAt<&S::environment_switches, 0>, B>, postValue<RT_environment_set_visibility, B>},
    {14, get<SesAt<&S::environment_values, 2>, F>, radiusSet},
    {15, get<SesAt<&S::environment_values, 1>, F>, brightnessSet},
    {16, get<SesAt<&S::environment_values, 0>, F>, postValue<RT_environment_gamma, F>},
    {17, get<Ses<&S::environment_offset>, F>, both<store<Ses<&S::environment_offset>, F>, postOnly<RT_environment_set_offset>>},
    {18, get<Ses<&S::adjust_backplate>, B>, backplateAdjustSet},
    {19, getColor<Ses<&S::faded_color>>, both<storeColor<Ses<&S::faded_color>>, postOnly<RT_set_faded_color>>},
    {20, get<Ses<&S::background_visible>, B>, postValue<RT_background_set_visibility, B>},
    {21, get<SesAt<&S::environment_values, 3>, F>, shadowQualitySet},
    {22, get<Ses<&S::shadow_detail>, B>, both<store<Ses<&S::shadow_detail>, B>, postOnly<RT_set_detailed_shadows>>},
    {23, get<Opt<&O::detailed_indirect_illumination>, B>,
     both<store<Opt<&O::detailed_indirect_illumination>, B>, postValue<RT_set_global_illumination, B>>},
    {24, get<So<&SO::fast_update>, B>, postValue<RT_set_fast_update, B>},
    {25, get<Opt<&O::ground_indirect_illumination>, B>, postValue<RT_set_ground_illumination, B>},
    {26, get<So<&SO::realtime_rgba>, B>, postValue<RT_realtime_rgba_set, B>},
    {27, get<So<&SO::realtime_float>, B>, postValue<RT_realtime_float_set, B>},
    {28, get<Opt<&O::keep_aspect_ratio>, B>, store<Opt<&O::keep_aspect_ratio>, B>},
    {29, get<Opt<&O::camera_above_ground>, B>, store<Opt<&O::camera_above_ground>, B>},
    {30, effectsGet, effectsSet},
    {31, importTransformGet, importTransformSet},
    {32, textGet<&O::hdri_data>, textSet<&O::hdri_data>},
    {33, fpsGet, fpsSet},
    {34, importBlockGet, nullptr},
    {35, nothing, importBlockReset},
    {36, regionGet, regionSet},
    {37, textGet<&O::vr_data>, textSet<&O::vr_data>},
    {38, get<Opt<&O::lock_resolution>, B>, store<Opt<&O::lock_resolution>, B>},
    {39, threadsGet, postValue<RT_use_threads, I>},
    {40, get<Opt<&O::meter_scale>, F>, postValue<RT_change_meter_scale, F>},
    {41, nullptr, meterScaleDirect},
    {42, get<Opt<&O::render_focused_caustics>, B>, postValue<RT_set_caustics, B>},
    {43, get<Opt<&O::render_caustics_quality>, F>, causticsQualitySet},
    {44, get<So<&SO::indirect_depth>, I>, postValue<RT_change_indirect_trace_level, I>},
    {45, get<Opt<&O::render_motion_blur>, B>, motionBlurSet},
    {46, get<So<&SO::nurbs>, B>, postValue<RT_toggle_render_nurbs, B>},
    {48, frameGet, frameSet},
    {49, layersGet, layersSet},
    {50, get<So<&SO::animation_ordering>, B>, orderingSet},
    {52, get<Opt<&O::revision>, I>, store<Opt<&O::revision>, I>},
    {53, get<Ses<&S::time_limit>, F>, store<Ses<&S::time_limit>, F>},
    {54, sceneSetGet, sceneSetSet},
    {55, pausedGet, nullptr},
    {56, workAreasGet, workAreasSet},
    {57, get<Opt<&O::performance_mode>, B>, postValue<RT_set_performance_mode, B>},
    {58, nullptr, optionSwitchSet},
    {59, roundedEdgesGet, roundedEdgesSet},
    {60, effectsGet, effectsColorSet},
    {61, renderTimeGet, nullptr},
    {62, optionByteGet, optionByteSet},
    {63, textGet<&O::aspect_ratio>, textSet<&O::aspect_ratio>},
    {64, get<Opt<&O::realtime_motion_blur_mode>, I>, store<Opt<&O::realtime_motion_blur_mode>, I>},
    {65, get<Opt<&O::animation_render_end_frame>, I>, store<Opt<&O::animation_render_end_frame>, I>},
    {66, get<Opt<&O::render_mode>, I>, rendererModeSet},
    {67, nullptr, hdriLensSet},
    {68, customLensGet, customLensSet},
    {69, backplateGet, backplateSet},
    {70, get<Ses<&S::pass_limit>, I>, store<Ses<&S::pass_limit>, I>},
    {71, viewportGet, viewportSet},
    {72, get<SesAt<&S::environment_switches, 4>, B>, postValue<RT_set_ambient_occlusion_shadows, B>},
    {73, nullptr, reprocessSet},
    {74, aberrationGet, aberrationSet},
    {75, nullptr, ignore},
    {76, get<Ses<&S::render_loop_hold>, B>, holdSet},
    {77, get<Opt<&O::env_sampler>, I>, both<store<Opt<&O::env_sampler>, I>, postOnly<RT_set_env_sampler>>},
    {78, get<Opt<&O::render_engine>, I>, both<store<Opt<&O::render_engine>, I>, postOnly<RT_change_renderer>>},
};

const Row *rowOf(int32_t flag)
{
    for (const Row &row : kRows)
        if (row.flag == flag)
            return &row;
    return nullptr;
}

} // namespace

bool vyrRT_settings_read(vyrRT_settings_context &context, int32_t flag, vyrRT_settings &settings)
{
    const Row *row = rowOf(flag);
    if (!row || !row->read) {
        vyr_critical("Unknown settings flag (%x) [%u]\n", unsigned(flag), unsigned(flag));
        return false;
    }
    return row->read(context, settings);
}

bool vyrRT_settings_write(vyrRT_settings_context &context, int32_t flag, const vyrRT_settings &settings)
{
    const Row *row = rowOf(flag);
    if (!row || !row->write) {
        vyr_critical("Ignore settings flag (%x)\n", unsigned(flag));
        return false;
    }
    return row->write(context, settings);
}
