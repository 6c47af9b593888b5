#include "vyrrender/render/vyrscenetopt_parts.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "vyrrender/images/vyrimageio.h"
#include "vyrrender/images/vyrimageloader.h"
#include "vyrrender/core/vyrrender.h"
#include "vyrrender/shaders/vyrrtrtshader.h"
#include "vyrrender/shaders/vyrshader.h"
#include "vyrrender/shaders/vyrshaderinfo.h"

namespace {

float floatParam(const vyrShader *shader, const char *name, float fallback)
{
    const int32_t index = vyr_shader_parameter_find(shader, name);
    int32_t type = VYR_TYPE_NONE;
    float value = fallback;
    if (index >= 0 && vyr_shader_parameter_data(shader, index, nullptr, &type, nullptr, nullptr, nullptr) &&
        type == VYR_TYPE_FLOAT)
        std::memcpy(&value, vyr_shader_parameter_slot(shader, index), sizeof value);
    return value;
}

bool switchParam(const vyrShader *shader, const char *name, bool fallback)
{
    int32_t value = fallback ? 1 : 0;
    if (const void *slot = vyr_shader_parameter_slot_typed(shader, name, VYR_TYPE_BOOL))
        std::memcpy(&value, slot, sizeof value);
    return value != 0;
}

vyrColor colorParam(const vyrShader *shader, const char *name, const vyrColor &fallback)
{
    vyrColor value = fallback;
    if (const void *slot = vyr_shader_parameter_slot_typed(shader, name, VYR_TYPE_COLOR))
        std::memcpy(&value, slot, sizeof value);
    return value;
}

// Shadow rays per ground point at shadow quality 1 (the quality runs 0.5
// to 5).
constexpr float kGroundSamplesPerQuality = 2.f;
constexpr int kMaxGroundSamples = 16;

// The tracer turns its environment about +y only: the turn that carries the
// environment's own +z where the transform puts it.
float yawDegrees(const vyrMatrix &m)
{
    const double x = m[8], z = m[10];
    if (!std::isfinite(x) || !std::isfinite(z) || (x == 0 && z == 0))
        return 0.f;
    return float(std::atan2(x, z) * 180.0 / 3.14159265358979323846);
}

bool recordSwitch(const vyrShader *shader, size_t offset) { return shader->info_state.settings[offset] != 0; }

// The image of a registered loader or of the file, as top-first RGB floats.
bool readEnvironmentImage(vyrScene *scene, const std::string &name, vyrShader_info_state::Environment_image &out)
{
    std::string error;
    auto pixels = std::make_shared<vyrFloat_buffer>();
    if (vyr_image_read_rgb_float(scene, name, *pixels, out.width, out.height, &error)) {
        out.rgb = std::move(pixels);
        return true;
    }
    // A loader's failure is its own to report.
    if (!vyr_image_loader_find(scene, name.c_str()))
        vyr_warning("rtrt: environment image \"%s\" not read (%s), using the colour\n", name.c_str(),
                    error.c_str());
    return false;
}

}  // namespace

std::mutex &vyr_environment_image_mutex()
{
    static std::mutex mutex;
    return mutex;
}

vyr::pt::Environment vyr_environment_settings_to_pt(const vyrShader *shader)
{
    vyr::pt::Environment env = vyr_rtrt_environment(shader);
    if (!vyr_shader_is(shader, "rtrt_environment"))
        return env;
    env.intensity *= floatParam(shader, "brightness", 1.f);
    // A settings record turns it through the environment's matrix.
    env.rotation += yawDegrees(shader->info_state.environment_matrix);
    const float gamma = floatParam(shader, "gamma", 1.f);
    env.gamma = std::isfinite(gamma) && gamma > 0 ? gamma : 1.f;
    const float radius = floatParam(shader, "radius", 0.f);
    env.domeSize = std::isfinite(radius) && radius > 0 ? 2.f * radius : 0.f;
    env.domeHeight = floatParam(shader, "offset", 0.f);
    env.flattenGround = recordSwitch(shader, kVyrEnvSettingsFlatten);
    return env;
}

void vyr_environment_image_to_pt(const vyrShader *shader, vyrScene *scene, vyr::pt::Environment &env,
                                 vyrColor *mapMean)
{
    if (!scene || !vyr_shader_is(shader, "rtrt_environment"))
        return;
    // A settings record names the image; a shader without one keeps its own.
    const std::string recorded = shader->info_state.settings_texts[0];
    const std::string file = recorded.empty() ? std::string(vyr_rtrt_environment_image(shader)) : recorded;
    if (file.empty())
        return;
    // The image is read outside the lock: painting runs parallel loops,
    // and nothing may wait on this lock meanwhile.
    auto &cache = shader->info_state.environment_image;
    bool reload;
    uint64_t generation;
    vyrColor mean;
    bool meanKnown = false;
    {
        std::lock_guard<std::mutex> lock(vyr_environment_image_mutex());
        // Pixels given back are read again.
        reload = cache.stale || cache.name != file || cache.given_back;
        generation = cache.generation;
        if (!reload) {
            env.width = cache.width;
            env.height = cache.height;
            env.sharedRgb = cache.rgb;
            mean = cache.mean;
            meanKnown = cache.mean_known;
        }
    }
    // The mean is another pass over the whole map, on an open's longest
    // chain; the tracer's world gives its own, so only a caller that asks
    // for it pays it.
    auto sumMean = [&](const vyrFloat_buffer &rgb, int32_t width, int32_t height) {
        mean = vyr_rtrt_map_mean(rgb.data(), width, height);
        meanKnown = true;
    };
    if (reload) {
        vyrShader_info_state::Environment_image fresh;
        fresh.name = file;
        fresh.stale = false;
        if (readEnvironmentImage(scene, file, fresh) && mapMean) {
            sumMean(*fresh.rgb, fresh.width, fresh.height);
            fresh.mean = mean;
            fresh.mean_known = true;
        }
        // Shared, not copied: neither side changes the pixels.
        env.sharedRgb = fresh.rgb;
        mean = fresh.mean;
        env.width = fresh.width;
        env.height = fresh.height;
        std::lock_guard<std::mutex> lock(vyr_environment_image_mutex());
        // A record that asked for the image meanwhile keeps it stale.
        fresh.generation = cache.generation;
        fresh.stale = cache.generation != generation;
        // The old image goes once the lock is given back.
        std::swap(cache, fresh);
    } else if (mapMean && !meanKnown && env.sharedRgb && env.width > 0 && env.height > 0) {
        // Summed outside the lock: the pixels are shared and never change.
        sumMean(*env.sharedRgb, env.width, env.height);
        std::lock_guard<std::mutex> lock(vyr_environment_image_mutex());
        if (cache.rgb == env.sharedRgb) {
            cache.mean = mean;
            cache.mean_known = true;
        }
    }
    if (env.width > 0 && env.height > 0) {
        // The map's gain rides in the record; it comes before the gamma.
        if (!recorded.empty()) {
            float gain = 1.f;
            std::memcpy(&gain, shader->info_state.settings + kVyrEnvSettingsExposure1, sizeof gain);
            if (std::isfinite(gain) && gain > 0)
                env.gain = gain;
        }
        if (mapMean)
            *mapMean = mean;
    } else {
        env.width = env.height = 0;
        env.rgb.clear();
        env.sharedRgb.reset();
    }
}

vyr::pt::Background vyr_background_to_pt(const vyrShader *shader, vyrTexture_cache *textures)
{
    vyr::pt::Background out;
    if (!vyr_shader_is(shader, "rtrt_environment"))
        return out;
    out.visible = switchParam(shader, "visible", true) && switchParam(shader, "background_visible", true);
    const unsigned char *record = shader->info_state.settings;
    int32_t mode = 0;
    std::memcpy(&mode, record + kVyrEnvSettingsBackgroundMode, sizeof mode);
    if (mode == 1 || mode == 2) {
        float colour[3];
        std::memcpy(colour, record + kVyrEnvSettingsBackgroundColor, sizeof colour);
        out.colour = vyrColor(colour[0], colour[1], colour[2]);
        out.kind = mode == 1 ? vyr::pt::Background::Kind::Colour : vyr::pt::Background::Kind::Backplate;
        const std::string &plate = shader->info_state.settings_texts[1];
        if (mode == 2 && !plate.empty()) {
            vyrTexture_cache own;
            out.backplate = (textures ? textures : &own)->get(plate.c_str());
        }
    }
    return out;
}

vyr::pt::ShadowGround vyr_ground_to_pt(const vyrShader *shader)
{
    vyr::pt::ShadowGround out;
    if (!vyr_shader_is(shader, "rtrt_environment"))
        return out;
    out.shadows = switchParam(shader, "ground_shadows", true);
    out.reflection = switchParam(shader, "ground_reflection", false);
    out.occlusion = switchParam(shader, "ambient_occlusion_shadows", false);
    // Preview renders turn the ground off.
    out.enabled = (out.shadows || out.reflection) && shader->info_state.preview_ground == 0;
    out.shadowColor = colorParam(shader, "shadow_color", out.shadowColor);
    out.size = floatParam(shader, "ground_size", 0.f);
    out.round = switchParam(shader, "ground_format", true);
    const float quality = floatParam(shader, "shadow_quality", 1.f);
    const float samples = std::isfinite(quality) ? std::round(kGroundSamplesPerQuality * quality) : 1.f;
    out.samples = int(std::clamp(samples, 1.f, float(kMaxGroundSamples)));
    return out;
}
