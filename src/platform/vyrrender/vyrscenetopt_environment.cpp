#include "vyrrender/vyrscenetopt_parts.h"

#include <cmath>
#include <cstring>

#include "vyrrender/vyrrender.h"
#include "vyrrender/vyrrtrtshader.h"
#include "vyrrender/vyrshader.h"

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

// The tracer turns its environment about +y only: the turn that carries the
// environment's own +z where the transform puts it.
float yawDegrees(const vyrMatrix &m)
{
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
    env.intensity *= floatParam(shader, "brightness", 1.f);
    env.rotation += yawDegrees(shader->info_state.environment_matrix);
    const char *file = vyr_rtrt_environment_image(shader);
    if (*file)
        vyr_vnote("rtrt: environment image \"%s\" not read, using the colour\n", file);
    return env;
}
