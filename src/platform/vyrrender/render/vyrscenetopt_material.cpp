#include "vyrrender/render/vyrscenetopt_parts.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "vyrrender/images/vyrimageio.h"
#include "vyrrender/core/vyrrender.h"
#include "vyrrender/shaders/vyrrtrtshader.h"
#include "vyrrender/scene/vyrscene.h"
#include "vyrrender/shaders/vyrshader.h"
#include "vyrrender/render/vyrsurfacemapping.h"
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

// Colours of both kinds (RGB, RGBA) read as RGB.
bool readColor(const vyrShader *shader, const char *name, vyrColor &out)
{
    const void *s = slot(shader, name, VYR_TYPE_COLOR);
    if (!s)
        s = slot(shader, name, VYR_TYPE_COLOR_RGBA);
    if (!s)
        return false;
    float c[3];
    std::memcpy(c, s, sizeof c);
    out = vyrColor(c[0], c[1], c[2]);
    return true;
}

vyrColor colorOf(const vyrShader *shader, const char *name, const vyrColor &fallback)
{
    vyrColor c = fallback;
    if (name)
        readColor(shader, name, c);
    return c;
}

float floatOf(const vyrShader *shader, const char *name, float fallback, bool *found)
{
    const void *s = name ? slot(shader, name, VYR_TYPE_FLOAT) : nullptr;
    float v = fallback;
    if (s)
        std::memcpy(&v, s, sizeof v);
    if (found)
        *found = s != nullptr;
    return v;
}

// A float, or the largest channel of a colour.
float amountOf(const vyrShader *shader, const char *name, float fallback)
{
    bool found = false;
    const float v = floatOf(shader, name, fallback, &found);
    vyrColor c;
    if (found || !name || !readColor(shader, name, c))
        return v;
    return std::max(c.r, std::max(c.g, c.b));
}

// Shader-valued parameters of either form: a shader or a shader input.
const vyrShader *shaderOf(const vyrShader *shader, const char *name)
{
    const int32_t index = vyr_shader_parameter_find(shader, name);
    int32_t type = 0;
    if (index < 0 || !vyr_shader_parameter_data(shader, index, nullptr, &type, nullptr, nullptr, nullptr) ||
        !(type == VYR_TYPE_SHADER || vyr_type_is_link(type)))
        return nullptr;
    const vyrShader *inner = nullptr;
    if (const void *s = vyr_shader_parameter_slot(shader, index))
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

// The pairs of colours a procedural texture blends: the tracer has no
// procedural textures, so such a texture shows the mean of its pair.
struct ColorPair {
    const char *first;
    const char *second;
};
constexpr ColorPair kColorPairs[] = {
    {"color1", "color2"}, {"inside_color", "outside_color"}, {"gap_color", "warp_color"}};

// The image file of a texture shader (image textures name theirs in
// "texture", the renderer's own image shader in "file"); "" for others.
const char *imageFile(const vyrShader *texture)
{
    if (vyr_shader_is(texture, "rtrt_image"))
        return stringOf(texture, "file");
    return stringOf(texture, "texture");
}

// A texture shader driving a colour: its image (where the tracer can read
// one) becomes the base map, a procedural texture its mean colour.
void applyTexture(const vyrShader *texture, vyr::pt::Material &out, vyrColor &color, vyrTexture_cache *textures)
{
    const char *file = imageFile(texture);
    if (*file) {
        if (textures)
            out.baseMap = textures->get(file);
        return;
    }
    for (const ColorPair &pair : kColorPairs) {
        vyrColor a, b;
        if (readColor(texture, pair.first, a) && readColor(texture, pair.second, b)) {
            color = (a + b) * 0.5f;
            return;
        }
    }
}

// The main colour with what drives it: a sub shader on it, or (the layered
// surface) the name in its map parameter.
vyrColor mainColor(const vyrShader *shader, const vyrSurface_mapping &row, vyr::pt::Material &out,
                   vyrTexture_cache *textures)
{
    vyrColor color = colorOf(shader, row.color, out.baseColor);
    const vyrShader *texture = vyr_shader_parameter_get_subshader(shader, vyr_shader_parameter_find(shader, row.color));
    if (texture)
        applyTexture(texture, out, color, textures);
    else if (vyr_shader_is(shader, "vyr_advanced") && *stringOf(shader, "diffuse_map") && textures)
        out.baseMap = textures->get(stringOf(shader, "diffuse_map"));
    return color;
}

// One row of the table applied to a shader of its definition.
vyr::pt::Material mapped(const vyrShader *shader, const vyrSurface_mapping &row, vyrTexture_cache *textures)
{
    vyr::pt::Material m;
    m.specularWeight = floatOf(shader, row.weight, row.specularWeight, nullptr);
    m.specularColor = colorOf(shader, row.specular, m.specularColor);
    m.roughness = floatOf(shader, row.roughness, row.roughnessValue, nullptr);
    m.ior = floatOf(shader, row.ior, m.ior, nullptr);
    m.metallic = floatOf(shader, row.metallic, row.metallicValue, nullptr);
    m.transmission = row.transmission ? amountOf(shader, row.transmission, row.transmissionValue)
                                      : row.transmissionValue;
    m.opacity = floatOf(shader, row.opacity, m.opacity, nullptr);
    m.emission = colorOf(shader, row.emission, m.emission);
    const vyrColor color = row.color ? mainColor(shader, row, m, textures) : m.baseColor;
    switch (row.model) {
    case vyrSurface_model::Layered:
    case vyrSurface_model::Conductor:
    case vyrSurface_model::Glass:
        m.baseColor = color;
        break;
    case vyrSurface_model::Emission:
        m.baseColor = vyrColor(0.f);
        m.specularWeight = 0.f;
        m.baseMap.reset();
        m.emission = color * std::max(0.f, floatOf(shader, row.intensity, 1.f, nullptr));
        break;
    case vyrSurface_model::Wrapper:
        break;
    }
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
        const vyrShader *texture =
            vyr_shader_parameter_get_subshader(shader, vyr_shader_parameter_find(shader, "base_color"));
        if (texture && textures && *imageFile(texture))
            out.baseMap = textures->get(imageFile(texture));
        return true;
    }
    if (vyr_shader_is(shader, "vyr_fade")) {
        if (!wrapped(shaderOf(shader, "shader"), out, depth, textures))
            out = vyr::pt::Material();
        const float t = std::min(1.f, std::max(0.f, floatOf(shader, "fade", 0.f, nullptr)));
        // The blend is of plain colours: a faded texture shows the faded
        // plain colour.
        if (t > 0)
            out.baseMap.reset();
        out.baseColor = out.baseColor * (1.f - t) + colorOf(shader, "color", vyrColor(1.f)) * t;
        return true;
    }
    const vyrShader_definition *def = vyr_shader_definition(shader);
    const vyrSurface_mapping *row = def ? vyr_surface_mapping_find(def->name) : nullptr;
    if (!row)
        return false;
    if (row->model != vyrSurface_model::Wrapper) {
        out = mapped(shader, *row, textures);
        return true;
    }
    if (vyr_shader_is(shader, "vyr_composite"))
        return wrapped(topLayer(shader), out, depth, textures);
    if (!wrapped(shaderOf(shader, row->inner), out, depth, textures))
        return false;
    // A cut surface lets every ray through.
    if (vyr_shader_is(shader, "vyr_cutaway") && slot(shader, "cut", VYR_TYPE_BOOL)) {
        int32_t cut = 0;
        std::memcpy(&cut, slot(shader, "cut", VYR_TYPE_BOOL), sizeof cut);
        if (cut)
            out.opacity = 0.f;
    }
    return true;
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
