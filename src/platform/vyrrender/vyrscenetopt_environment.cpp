/*
 * Derives the tracer's environment, background and shadow ground from an environment shader. Each
 * conversion starts from default or general values and goes on to the shader's further parameters
 * only if it is an rtrt_environment. Besides the parameters, the shader's info_state supplies the
 * matrix, the backplate setting and the preview switch. A parameter that is missing or of another
 * type yields the caller's fallback.
 */
#include "vyrrender/vyrscenetopt_parts.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "vyrrender/vyrrender.h"
#include "vyrrender/vyrrtrtshader.h"
#include "vyrrender/vyrshader.h"
#include "vyrrender/vyrshaderinfo.h"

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
    // The slot is copied as a 32-bit integer, and any nonzero value counts as on.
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
    // These are the x and z parts of where +z ends up; the height is dropped, so a tilt has no
    // effect. For x = 1, z = 0 the turn is 90 degrees. If both are zero there is no heading to
    // take, and the turn stays 0.
    const double x = m[8], z = m[10];
    if (!std::isfinite(x) || !std::isfinite(z) || (x == 0 && z == 0))
        return 0.f;
    return float(std::atan2(x, z) * 180.0 / 3.14159265358979323846);
}

}  // namespace

vyr::pt::Environment vyr_environment_to_pt(const vyrShader *shader)
{
    vyr::pt::Environment env = vyr_rtrt_environment(shader);
    if (!vyr_shader_is(shader, "rtrt_environment"))
        return env;
    // Brightness scales the intensity already read, and the matrix's turn adds to the rotation
    // parameter; neither replaces it.
    env.intensity *= floatParam(shader, "brightness", 1.f);
    env.rotation += yawDegrees(shader->info_state.environment_matrix);
    const char *file = vyr_rtrt_environment_image(shader);
    if (*file)
        vyr_vnote("rtrt: environment image \"%s\" not read, using the colour\n", file);
    return env;
}

vyr::pt::Background vyr_background_to_pt(const vyrShader *shader, const vyrScene_options *options)
{
    vyr::pt::Background out;
    // Gain and gamma are taken over before the shader check, so they apply with any shader or
    // none.
    if (options) {
        out.gain = options->gain;
        out.gamma = options->gamma;
    }
    if (!vyr_shader_is(shader, "rtrt_environment"))
        return out;
    // Either switch alone hides the background.
    out.visible = switchParam(shader, "visible", true) && switchParam(shader, "background_visible", true);
    // An adjusted backplate shows as it is.
    if (shader->info_state.settings[kVyrEnvSettingsAdjustBackplate] != 0)
        out.gain = out.gamma = 1.f;
    return out;
}

vyr::pt::ShadowGround vyr_ground_to_pt(const vyrShader *shader)
{
    vyr::pt::ShadowGround out;
    if (!vyr_shader_is(shader, "rtrt_environment"))
        return out;
    // Preview renders turn the ground off.
    out.enabled = switchParam(shader, "ground_shadows", true) && shader->info_state.preview_ground == 0;
    out.shadowColor = colorParam(shader, "shadow_color", out.shadowColor);
    out.size = floatParam(shader, "ground_size", 0.f);
    out.round = switchParam(shader, "ground_format", true);
    const float quality = floatParam(shader, "shadow_quality", 1.f);
    // Quality 0.5 gives 1 sample, 1 gives 2 and 5 gives 10. A quality that is not finite gives 1,
    // as NaN would pass through the clamp.
    const float samples = std::isfinite(quality) ? std::round(kGroundSamplesPerQuality * quality) : 1.f;
    // Clamped while still a float, so a huge quality cannot overflow the conversion to int; from
    // quality 8 upwards the count stays at 16.
    out.samples = int(std::clamp(samples, 1.f, float(kMaxGroundSamples)));
    return out;
}
