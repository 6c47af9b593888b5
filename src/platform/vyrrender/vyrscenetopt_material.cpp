/*
 * Turns a scene shader into the path tracer's material. convert matches the shader's kind by name;
 * kinds that wrap another shader are followed inward through wrapped, which calls convert again
 * one level deeper. Parameters are read by name through slot, and one that is absent or of another
 * type leaves the given fallback in place. When the answer is false, `out` has not been touched.
 */
#include "vyrrender/vyrscenetopt_parts.h"

#include <algorithm>
#include <cstring>

#include "vyrrender/vyrrtrtshader.h"
#include "vyrrender/vyrscene.h"
#include "vyrrender/vyrshader.h"
#include "vyrrender/vyrtype.h"

namespace {

// Wrappers deeper than this render in the neutral default.
constexpr int kMaxWrapping = 16;

// Answers the storage of the named parameter, or null when the shader lacks it or its type differs
// from `type`. The helpers below copy a fixed number of bytes, so they depend on this type check.
const void *slot(const vyrShader *shader, const char *name, int32_t type)
{
    const int32_t index = vyr_shader_parameter_find(shader, name);
    int32_t actual = 0;
    if (index < 0 || !vyr_shader_parameter_data(shader, index, nullptr, &actual, nullptr, nullptr, nullptr) ||
        actual != type)
        return nullptr;
    return vyr_shader_parameter_slot(shader, index);
}

float floatOf(const vyrShader *shader, const char *name, float fallback)
{
    const void *s = slot(shader, name, VYR_TYPE_FLOAT);
    float v = fallback;
    if (s)
        std::memcpy(&v, s, sizeof v);
    return v;
}

vyrColor colorOf(const vyrShader *shader, const char *name, const vyrColor &fallback)
{
    const void *s = slot(shader, name, VYR_TYPE_COLOR);
    if (!s)
        return fallback;
    float c[3];
    std::memcpy(c, s, sizeof c);
    return vyrColor(c[0], c[1], c[2]);
}

// The slot holds a pointer to the linked shader, so the pointer itself is copied out; null when
// there is no such slot or no link.
const vyrShader *shaderOf(const vyrShader *shader, const char *name)
{
    const void *s = slot(shader, name, VYR_TYPE_SHADER);
    const vyrShader *inner = nullptr;
    if (s)
        std::memcpy(&inner, s, sizeof inner);
    return inner;
}

// The last entry of the list counts as the top: of three layers, index 2 is answered and the lower
// two do not contribute. An empty list has to be refused first, or count - 1 would index outside
// it.
const vyrShader *topLayer(const vyrShader *composite)
{
    const void *s = slot(composite, "shaders", VYR_TYPE_SHADER_LIST);
    if (!s)
        return nullptr;
    vyrArray_value layers;
    std::memcpy(&layers, s, sizeof layers);
    if (!layers.data || layers.count == 0)
        return nullptr;
    return static_cast<vyrShader *const *>(layers.data)[layers.count - 1];
}

// Each fallback is the new material's own default, so a parameter the shader lacks keeps the path
// tracer's value.
vyr::pt::Material advanced(const vyrShader *shader)
{
    vyr::pt::Material m;
    m.baseColor = colorOf(shader, "diffuse", m.baseColor);
    m.specularColor = colorOf(shader, "specular", m.specularColor);
    m.specularWeight = floatOf(shader, "specular_weight", m.specularWeight);
    m.roughness = floatOf(shader, "roughness", m.roughness);
    m.metallic = floatOf(shader, "metallic", m.metallic);
    m.transmission = floatOf(shader, "transparency", m.transmission);
    m.ior = floatOf(shader, "ior", m.ior);
    m.opacity = floatOf(shader, "opacity", m.opacity);
    m.emission = colorOf(shader, "emission", m.emission);
    return m;
}

// A light's own surface glows in its colour.
vyr::pt::Material glowing(const vyrShader *shader, float scale)
{
    vyr::pt::Material m;
    m.baseColor = vyrColor(0.f);
    m.emission = colorOf(shader, "color", vyrColor(1.f)) * scale;
    return m;
}

bool convert(const vyrShader *shader, vyr::pt::Material &out, int depth);

// Going one level deeper is counted here, so every wrapper kind has to recurse through this
// function for the depth limit to hold.
bool wrapped(const vyrShader *inner, vyr::pt::Material &out, int depth)
{
    return inner && convert(inner, out, depth + 1);
}

bool convert(const vyrShader *shader, vyr::pt::Material &out, int depth)
{
    // Depths 0 to 16 are converted and 17 is refused, which also ends the recursion when shaders
    // link back to themselves.
    if (!shader || depth > kMaxWrapping)
        return false;
    if (vyr_shader_is(shader, "rtrt_surface")) {
        out = vyr_rtrt_surface(shader);
        return true;
    }
    if (vyr_shader_is(shader, "vyr_advanced")) {
        out = advanced(shader);
        return true;
    }
    if (vyr_shader_is(shader, "vyr_mesh_light")) {
        // A negative intensity is raised to 0, so the surface turns black instead of emitting
        // negative light.
        out = glowing(shader, std::max(0.f, floatOf(shader, "intensity", 1.f)));
        return true;
    }
    for (const char *light : {"vyr_point_light", "vyr_spotlight", "vyr_ies_light"})
        if (vyr_shader_is(shader, light)) {
            out = glowing(shader, 1.f);
            return true;
        }
    if (vyr_shader_is(shader, "vyr_composite"))
        return wrapped(topLayer(shader), out, depth);
    if (vyr_shader_is(shader, "vyr_texture_preview"))
        return wrapped(shaderOf(shader, "material"), out, depth);
    if (vyr_shader_is(shader, "vyr_fade")) {
        // A fade succeeds even without a usable inner shader. `out` may still hold the caller's
        // earlier values then, so it is reset before blending.
        if (!wrapped(shaderOf(shader, "shader"), out, depth))
            out = vyr::pt::Material();
        // Only the base colour is blended; the rest stays as the inner shader gave it. A fade of
        // 0.25 from 0.8 towards white gives 0.8 * 0.75 + 1 * 0.25 = 0.85.
        const float t = std::min(1.f, std::max(0.f, floatOf(shader, "fade", 0.f)));
        out.baseColor = out.baseColor * (1.f - t) + colorOf(shader, "color", vyrColor(1.f)) * t;
        return true;
    }
    // The wrapper's own effect is dropped and the inner shader's material is used unchanged.
    for (const char *inner : {"vyr_bumpmap", "vyr_cutaway"})
        if (vyr_shader_is(shader, inner))
            return wrapped(shaderOf(shader, "shader"), out, depth);
    return false;
}

}  // namespace

bool vyr_surface_shader_to_pt(const vyrShader *shader, vyr::pt::Material &out)
{
    return convert(shader, out, 0);
}

bool vyr_material_to_pt(const vyrMaterial *material, vyr::pt::Material &out)
{
    return material && vyr_surface_shader_to_pt(material->shader, out);
}
