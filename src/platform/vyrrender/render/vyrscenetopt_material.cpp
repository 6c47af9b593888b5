#include "vyrrender/render/vyrscenetopt_parts.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "vyrrender/images/vyrimageio.h"
#include "vyrrender/core/vyrrender.h"
#include "vyrrender/shaders/vyrrtrtshader.h"
#include "vyrrender/scene/vyrscene.h"
#include "vyrrender/shaders/vyrshader.h"
#include "vyrrender/shaders/vyrtype.h"

namespace {

// Wrappers deeper than this render in the neutral default.
constexpr int kMaxWrapping = 16;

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

const vyrShader *shaderOf(const vyrShader *shader, const char *name)
{
    const void *s = slot(shader, name, VYR_TYPE_SHADER);
    const vyrShader *inner = nullptr;
    if (s)
        std::memcpy(&inner, s, sizeof inner);
    return inner;
}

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

const char *stringOf(const vyrShader *shader, const char *name)
{
    const void *s = slot(shader, name, VYR_TYPE_STRING);
    const char *text = nullptr;
    if (s)
        std::memcpy(&text, s, sizeof text);
    return text ? text : "";
}

// Surfaces whose base colour a texture may give: an image shader bound to
// the colour, or the name in the map parameter.
struct TexturedColor {
    const char *shader;
    const char *color;
    const char *map;  // null: none
};
constexpr TexturedColor kTexturedColors[] = {
    {"rtrt_surface", "base_color", nullptr},
    {"vyr_advanced", "diffuse", "diffuse_map"},
};

const char *textureFile(const vyrShader *shader)
{
    for (const TexturedColor &t : kTexturedColors) {
        if (!vyr_shader_is(shader, t.shader))
            continue;
        const vyrShader *image =
            vyr_shader_parameter_get_subshader(shader, vyr_shader_parameter_find(shader, t.color));
        if (vyr_shader_is(image, "rtrt_image") && *stringOf(image, "file"))
            return stringOf(image, "file");
        return t.map ? stringOf(shader, t.map) : "";
    }
    return "";
}

void attachTexture(const vyrShader *shader, vyr::pt::Material &out, vyrTexture_cache *textures)
{
    const char *file = textureFile(shader);
    if (textures && *file)
        out.baseMap = textures->get(file);
}

float srgbToLinear(float v)
{
    return v <= 0.04045f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f);
}

// Grey, grey and alpha, RGB or RGBA in; linear RGB out.
vyr::pt::Texture toTexture(const vyrImage_data &image)
{
    vyr::pt::Texture t;
    t.width = image.width;
    t.height = image.height;
    const size_t texels = size_t(image.width) * size_t(image.height);
    t.rgb.resize(texels * 3);
    const int c = image.channels;
    for (size_t i = 0; i < texels; ++i) {
        const float *p = &image.pixels[i * size_t(c)];
        for (int k = 0; k < 3; ++k) {
            const float v = p[c >= 3 ? k : 0];
            const float clean = std::isfinite(v) ? std::max(0.f, v) : 0.f;
            t.rgb[i * 3 + size_t(k)] = image.srgb ? srgbToLinear(clean) : clean;
        }
    }
    return t;
}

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

bool convert(const vyrShader *shader, vyr::pt::Material &out, int depth, vyrTexture_cache *textures);

bool wrapped(const vyrShader *inner, vyr::pt::Material &out, int depth, vyrTexture_cache *textures)
{
    return inner && convert(inner, out, depth + 1, textures);
}

bool convert(const vyrShader *shader, vyr::pt::Material &out, int depth, vyrTexture_cache *textures)
{
    if (!shader || depth > kMaxWrapping)
        return false;
    if (vyr_shader_is(shader, "rtrt_surface")) {
        out = vyr_rtrt_surface(shader);
        attachTexture(shader, out, textures);
        return true;
    }
    if (vyr_shader_is(shader, "vyr_advanced")) {
        out = advanced(shader);
        attachTexture(shader, out, textures);
        return true;
    }
    if (vyr_shader_is(shader, "vyr_mesh_light")) {
        out = glowing(shader, std::max(0.f, floatOf(shader, "intensity", 1.f)));
        return true;
    }
    for (const char *light : {"vyr_point_light", "vyr_spotlight", "vyr_ies_light"})
        if (vyr_shader_is(shader, light)) {
            out = glowing(shader, 1.f);
            return true;
        }
    if (vyr_shader_is(shader, "vyr_composite"))
        return wrapped(topLayer(shader), out, depth, textures);
    if (vyr_shader_is(shader, "vyr_texture_preview"))
        return wrapped(shaderOf(shader, "material"), out, depth, textures);
    if (vyr_shader_is(shader, "vyr_fade")) {
        if (!wrapped(shaderOf(shader, "shader"), out, depth, textures))
            out = vyr::pt::Material();
        const float t = std::min(1.f, std::max(0.f, floatOf(shader, "fade", 0.f)));
        // The blend is of plain colours: a faded texture shows the faded
        // plain colour.
        if (t > 0)
            out.baseMap.reset();
        out.baseColor = out.baseColor * (1.f - t) + colorOf(shader, "color", vyrColor(1.f)) * t;
        return true;
    }
    for (const char *inner : {"vyr_bumpmap", "vyr_cutaway"})
        if (vyr_shader_is(shader, inner))
            return wrapped(shaderOf(shader, "shader"), out, depth, textures);
    return false;
}

}  // namespace

std::shared_ptr<const vyr::pt::Texture> vyrTexture_cache::get(const char *name)
{
    char resolved[4096];
    const std::string key = vyr_fpath(name, resolved, sizeof resolved) ? resolved : name;
    auto found = m_images.find(key);
    if (found != m_images.end())
        return found->second;
    vyrImage_data image;
    std::string error;
    std::shared_ptr<const vyr::pt::Texture> texture;
    const size_t left = m_budgetTexels - std::min(m_budgetTexels, m_texels);
    bool scaled = false;
    if (left < std::min(kMinTexels, m_maxTexels)) {
        vyr_warning("rtrt: texture \"%s\" not read (the textures' memory budget of %zu texels is spent), using the "
                    "plain colour\n",
                    name, m_budgetTexels);
    } else if (vyr_image_load_bounded(key, std::min(m_maxTexels, left), image, scaled, &error) && image.valid()) {
        texture = std::make_shared<const vyr::pt::Texture>(toTexture(image));
        m_texels += size_t(image.width) * size_t(image.height);
        if (scaled)
            vyr_warning("rtrt: texture \"%s\" scaled down to %d x %d to stay within the textures' memory budget\n",
                        name, image.width, image.height);
    } else {
        vyr_warning("rtrt: texture \"%s\" not read (%s), using the plain colour\n", name,
                    error.empty() ? "no image" : error.c_str());
    }
    m_images.emplace(key, texture);
    return texture;
}

bool vyr_surface_shader_to_pt(const vyrShader *shader, vyr::pt::Material &out, vyrTexture_cache *textures)
{
    return convert(shader, out, 0, textures);
}

bool vyr_material_to_pt(const vyrMaterial *material, vyr::pt::Material &out, vyrTexture_cache *textures)
{
    return material && vyr_surface_shader_to_pt(material->shader, out, textures);
}
