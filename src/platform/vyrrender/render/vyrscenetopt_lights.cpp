#include "vyrrender/render/vyrscenetopt_parts.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "vyrrender/shaders/vyrrtrtshader.h"
#include "vyrrender/shaders/vyrshader.h"
#include "vyrrender/shaders/vyrtype.h"

namespace {

using vyr::pt::LightType;

// The light shaders that shine from one point of their carrier.
struct PointLightKind {
    const char *definition;
    LightType type;
};

constexpr PointLightKind kPointLights[] = {
    {"vyr_point_light", LightType::Point},
    {"vyr_spotlight", LightType::Spot},
    // There is no photometric profile reader: an IES light shines evenly
    // in every direction with its intensity, its "ies_file" unread.
    {"vyr_ies_light", LightType::Point},
};

const PointLightKind *kindOf(const vyrShader *shader)
{
    for (const PointLightKind &kind : kPointLights)
        if (vyr_shader_is(shader, kind.definition))
            return &kind;
    return nullptr;
}

// The parameter's value when the shader has it with that type.
template <class T>
T param(const vyrShader *shader, const char *name, int32_t type, T fallback)
{
    const int32_t index = vyr_shader_parameter_find(shader, name);
    int32_t actual = VYR_TYPE_NONE;
    if (index >= 0 && vyr_shader_parameter_data(shader, index, nullptr, &actual, nullptr, nullptr, nullptr) &&
        actual == type)
        std::memcpy(&fallback, vyr_shader_parameter_slot(shader, index), sizeof fallback);
    return fallback;
}

struct Float4 {
    float v[4];
};

// Middle of the carrier's bounds in its own space; its origin when empty.
vyrVector centreOf(const vyr::pt::Mesh &mesh)
{
    if (mesh.positions.empty())
        return {};
    vyrVectorf lo = mesh.positions.front(), hi = lo;
    for (const vyrVectorf &p : mesh.positions) {
        lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
        hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
    }
    return vyrVector(lo + hi) * 0.5;
}

// The spot's cone: "angle" is its full width, "full_fraction" the part of
// its half angle lit at full intensity (the rest fades out). Older files
// give the two half angles instead; their defaults make the same cone as
// the defaults of the pair above, so whichever pair left its defaults
// yields to the other.
void coneOf(const vyrShader *shader, vyr::pt::Light &light)
{
    constexpr float kAngle = 60.f, kFullFraction = 0.67f, kInner = 20.f, kOuter = 30.f;
    const float angle = param(shader, "angle", VYR_TYPE_FLOAT, kAngle);
    const float fullFraction = param(shader, "full_fraction", VYR_TYPE_FLOAT, kFullFraction);
    const float inner = param(shader, "inner_angle", VYR_TYPE_FLOAT, kInner);
    const float outer = param(shader, "outer_angle", VYR_TYPE_FLOAT, kOuter);
    if (angle == kAngle && fullFraction == kFullFraction && (inner != kInner || outer != kOuter)) {
        light.spotInner = inner;
        light.spotOuter = outer;
        return;
    }
    // Out of range or NaN values fall back to the limits of the node's editors.
    const float half = std::isfinite(angle) ? 0.5f * std::clamp(angle, 0.f, 180.f) : 0.5f * kAngle;
    const float fraction = std::isfinite(fullFraction) ? std::clamp(fullFraction, 0.f, 1.f) : kFullFraction;
    light.spotOuter = half;
    light.spotInner = half * fraction;
}

// Lumens per watt of radiant flux at the eye's most sensitive wavelength:
// the definition of the lumen.
constexpr float kLumenPerWatt = 683.f;

// Whether the light's "lumen" switch (a bool, or the unit index 1 of an int)
// gives its power in lumens.
bool powerInLumen(const vyrShader *shader)
{
    return param<int32_t>(shader, "lumen", VYR_TYPE_BOOL, 0) != 0 ||
           param<int32_t>(shader, "lumen", VYR_TYPE_INT, 0) == 1;
}

// Radiant intensity (W/sr) of a point or spot light. The page edits its
// "power" (watts or lumens); "intensity" is the older form, used while the
// power and its unit keep their defaults. A spot that focuses its power in
// the cone spreads it over the cone's solid angle, weighted by its falloff;
// otherwise power spreads over the whole sphere.
float intensityOf(const vyrShader *shader, const vyr::pt::Light &light)
{
    constexpr float kPower = 100.f;
    const float power = param(shader, "power", VYR_TYPE_FLOAT, kPower);
    const bool lumen = powerInLumen(shader);
    if (power == kPower && !lumen)
        return param(shader, "intensity", VYR_TYPE_FLOAT, 10.f);
    const float watts = lumen ? power / kLumenPerWatt : power;
    float solidAngle = 4.f * float(M_PI);
    if (light.type == LightType::Spot && param<int32_t>(shader, "focus_power_in_cone", VYR_TYPE_BOOL, 1) != 0) {
        // The falloff is smooth in the cosine between the two edges: it
        // counts half over that band.
        // The tracer's own limits of the half angles.
        const float outer = std::clamp(light.spotOuter, 0.f, 90.f), inner = std::clamp(light.spotInner, 0.f, outer);
        const float cosInner = std::cos(inner * float(M_PI) / 180.f), cosOuter = std::cos(outer * float(M_PI) / 180.f);
        solidAngle = 2.f * float(M_PI) * (1.f - 0.5f * (cosInner + cosOuter));
    }
    return solidAngle > 0 ? watts / solidAngle : 0.f;
}

}  // namespace

bool vyr_light_to_pt(const vyrShader *shader, const vyrMatrix &objectToWorld, const vyr::pt::Mesh &carrier,
                     vyr::pt::SceneDesc &out)
{
    const PointLightKind *kind = kindOf(shader);
    if (!kind)
        return false;
    vyr::pt::Light light;
    light.type = kind->type;
    light.color = param(shader, "color", VYR_TYPE_COLOR, light.color);
    const vyrVector offset = param(shader, "position", VYR_TYPE_VECTOR, vyrVector());
    light.position = objectToWorld.transform_pos(centreOf(carrier) + offset);
    if (light.type == LightType::Spot) {
        const Float4 d = param(shader, "direction", VYR_TYPE_FLOAT4, Float4{{0, -1, 0, 0}});
        light.direction = objectToWorld.transform_dir(vyrVector(d.v[0], d.v[1], d.v[2]));
        coneOf(shader, light);
    }
    // Unusable values (negative, NaN) are left to the tracer, which drops
    // such a light.
    light.intensity = intensityOf(shader, light);
    light.radius = param(shader, "radius", VYR_TYPE_FLOAT, 0.f);
    out.lights.push_back(light);
    return true;
}
