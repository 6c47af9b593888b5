#include "vyrrender/render/vyrscenetopt_parts.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "vyrrender/render/vyriesprofile.h"
#include "vyrrender/render/vyrshadervalues.h"
#include "vyrrender/render/vyrtexturenetwork.h"
#include "vyrrender/shaders/vyrrtrtshader.h"
#include "vyrrender/shaders/vyrshader.h"
#include "vyrrender/shaders/vyrtype.h"

namespace {

using vyr::pt::LightType;

// The light shaders that shine from one point of their carrier.
struct PointLightKind {
    const char *definition;
    LightType type;
    // Shines as its photometric profile says.
    bool profiled;
};

constexpr PointLightKind kPointLights[] = {
    {"vyr_point_light", LightType::Point, false},
    {"vyr_spotlight", LightType::Spot, false},
    {"vyr_ies_light", LightType::Point, true},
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

// The axes of "light axis" (+x, +y, +z, -x, -y, -z) in the object's
// space, each with the axis square to it that the profile's horizontal
// angle 0 follows.
struct AxisFrame {
    vyrVector axis, across;
};
constexpr int kDefaultAxis = 4;

AxisFrame axisFrame(int index)
{
    const vyrVector axes[6] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {-1, 0, 0}, {0, -1, 0}, {0, 0, -1}};
    const vyrVector axis = axes[index >= 0 && index < 6 ? index : kDefaultAxis];
    return {axis, index % 3 == 0 ? vyrVector(0, 0, 1) : vyrVector(1, 0, 0)};
}

// The profile's tilt factor for the lamp as the light is placed (world up
// +y): a vertical lamp's tilt is its axis's angle from straight down, a
// horizontal one's (along the profile's y or x) its angle from level.
float lampTiltFactor(const vyr::pt::LightProfile &profile, const vyrVector &axis, const vyrVector &across)
{
    const int geometry = profile.tilt.geometry;
    if (geometry == 0)
        return 1.f;
    vyrVector z = axis;
    z.normalize();
    vyrVector x = across - z * across.dot(z);
    x.normalize();
    const vyrVector lamp = geometry == 1 ? z : geometry == 2 ? z.cross(x) : x;
    constexpr double kDegrees = 180.0 / M_PI;
    const double up = std::clamp(double(lamp.y), -1.0, 1.0);
    const double degrees = geometry == 1 ? std::acos(-up) * kDegrees : std::asin(std::fabs(up)) * kDegrees;
    return profile.tiltFactor(float(degrees));
}

// An IES light's profile, direction and output: "multiplier" times the
// profile's candela, turned into watts per steradian as the lumen power
// is. "light axis" names its direction; left at its default, the older
// "direction" does. Without a readable profile it shines evenly with its
// "intensity" (the reader has said why). The profile's tilt factor for
// the lamp as placed scales it.
void profileOf(const vyrShader *shader, const vyrMatrix &objectToWorld, vyr::pt::Light &light)
{
    const int axisIndex = vyr_values::intOf(shader, "light axis", kDefaultAxis);
    const AxisFrame frame = axisFrame(axisIndex);
    vyrVector direction = frame.axis;
    if (axisIndex == kDefaultAxis) {
        const Float4 d = param(shader, "direction", VYR_TYPE_FLOAT4, Float4{{0, -1, 0, 0}});
        direction = vyrVector(d.v[0], d.v[1], d.v[2]);
    }
    light.direction = objectToWorld.transform_dir(direction);
    light.profileX = objectToWorld.transform_dir(frame.across);
    const float multiplier = param(shader, "multiplier", VYR_TYPE_FLOAT, 1.f);
    const char *file = vyr_values::stringOf(shader, "file");
    if (!*file)
        file = vyr_values::stringOf(shader, "ies_file");
    light.profile = vyr_ies_profile(file);
    light.intensity = multiplier * (light.profile ? lampTiltFactor(*light.profile, light.direction, light.profileX) /
                                                        kLumenPerWatt
                                                  : intensityOf(shader, light));
}

// A texture on a spot's "color" lies on its stencil disc of diameter
// "color_stencil_width", which always fits the beam.
void stencilOf(const vyrShader *shader, const vyrMatrix &objectToWorld, vyrTexture_cache *textures, float time,
               vyr::pt::Light &light)
{
    vyrTexture_network net(textures, "spot light", time);
    if (!net.link(vyr::pt::TexInput::BaseColor, shader, "color"))
        return;
    light.colorMap = net.finish();
    light.stencilWidth = param(shader, "color_stencil_width", VYR_TYPE_FLOAT, 0.1f);
    light.profileX = objectToWorld.transform_dir(vyrVector(1, 0, 0));
}

}  // namespace

bool vyr_light_to_pt(const vyrShader *shader, const vyrMatrix &objectToWorld, const vyr::pt::Mesh &carrier,
                     vyr::pt::SceneDesc &out, vyrTexture_cache *textures, float time)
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
        stencilOf(shader, objectToWorld, textures, time, light);
    }
    // Unusable values (negative, NaN) are left to the tracer, which drops
    // such a light.
    if (kind->profiled)
        profileOf(shader, objectToWorld, light);
    else
        light.intensity = intensityOf(shader, light);
    light.radius = param(shader, "radius", VYR_TYPE_FLOAT, 0.f);
    out.lights.push_back(light);
    return true;
}

void vyr_emitter_switches_to_pt(const vyrShader *shader, vyr::pt::Material &out)
{
    // "twosided" (the emissive material's) lights the back as the front.
    const bool twoSided = vyr_values::intOf(shader, "twosided", 1) != 0;
    out.emitFront = vyr_values::intOf(shader, "apply to front of geometry", 1) != 0;
    out.emitBack = vyr_values::intOf(shader, "apply to back of geometry", twoSided ? 1 : 0) != 0;
    out.cameraVisible = vyr_values::intOf(shader, "visible to the eye", 1) != 0;
    out.reflectionVisible = vyr_values::intOf(shader, "visible in reflections", 1) != 0;
    out.shadowVisible = vyr_values::intOf(shader, "visible in shadows", 1) != 0;
}

bool vyr_mesh_light_power_to_pt(const vyrShader *shader, double area, vyr::pt::Material &material)
{
    if (!vyr_shader_is(shader, "vyr_mesh_light"))
        return false;
    constexpr float kPower = 100.f, kLumen = 1700.f;
    const float power = param(shader, "power", VYR_TYPE_FLOAT, kPower);
    const float lumen = param(shader, "lumen", VYR_TYPE_FLOAT, kLumen);
    float watts;
    if (lumen != kLumen)
        watts = lumen / kLumenPerWatt;
    else if (power != kPower)
        watts = powerInLumen(shader) ? power / kLumenPerWatt : power;
    else
        return false;
    const int faces = (material.emitFront ? 1 : 0) + (material.emitBack ? 1 : 0);
    // A Lambertian face of radiance L gives off pi L per unit of its area.
    const double radiance = faces > 0 && area > 0 ? double(watts) / (M_PI * area * faces) : 0.0;
    const float intensity = param(shader, "intensity", VYR_TYPE_FLOAT, 1.f);
    if (intensity > 0 && std::isfinite(intensity)) {
        material.emission = material.emission * float(radiance / intensity);
    } else {
        const vyrColor c = vyr_values::colorOf(shader, "color", vyrColor(1.f));
        material.emission = c * float(radiance);
    }
    return true;
}
