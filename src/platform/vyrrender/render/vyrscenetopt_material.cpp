#include "vyrrender/render/vyrscenetopt_parts.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <sys/stat.h>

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

// RGB in (the bounded reader's, alpha dropped); linear RGB out, converted
// where the pixels are: no second copy is made.
vyr::pt::Texture toTexture(vyrImage_data &&image)
{
    vyr::pt::Texture t;
    t.width = image.width;
    t.height = image.height;
    for (float &v : image.pixels) {
        const float clean = std::isfinite(v) ? std::max(0.f, v) : 0.f;
        v = image.srgb ? srgbToLinear(clean) : clean;
    }
    t.rgb = std::move(image.pixels);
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

namespace {

size_t texelsOf(const std::shared_ptr<const vyr::pt::Texture> &texture)
{
    return texture ? size_t(texture->width) * size_t(texture->height) : 0;
}

// What tells a file rewritten since it was read; empty when there is none.
std::string fileStamp(const std::string &path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return std::string();
    return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino) + ":" + std::to_string(st.st_size) + ":" +
           std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec) + ":" +
           std::to_string(st.st_ctim.tv_sec) + "." + std::to_string(st.st_ctim.tv_nsec);
}

} // namespace

std::shared_ptr<const vyr::pt::Texture> vyrTexture_cache::get(const char *name)
{
    char resolved[4096];
    const std::string key = vyr_fpath(name, resolved, sizeof resolved) ? resolved : name;
    auto room = [&] { return m_budgetTexels - std::min(m_budgetTexels, m_texels); };
    bool wasRefused = false;
    auto found = m_images.find(key);
    // Asked again in this pass: no need to look at the file.
    if (found != m_images.end() && found->second.pass == m_pass)
        return found->second.texture;
    const std::string stamp = fileStamp(key);
    const size_t left = room();
    const size_t allowed = std::min(m_maxTexels, left);
    if (found != m_images.end()) {
        Entry &entry = found->second;
        // Of an earlier pass: kept when this pass would read it the same.
        const size_t texels = texelsOf(entry.texture);
        if (entry.stamp == stamp && !entry.refused && texels <= allowed && !(entry.scaled && entry.limit < allowed)) {
            entry.pass = m_pass;
            m_texels += texels;
            return entry.texture;
        }
        wasRefused = entry.refused && entry.stamp == stamp;
        m_images.erase(found);
    }
    Entry entry;
    entry.stamp = stamp;
    entry.pass = m_pass;
    vyrImage_data image;
    std::string error;
    entry.limit = allowed;
    if (left < std::min(kMinTexels, m_maxTexels)) {
        entry.refused = true;
        if (!wasRefused) {
            const size_t kib = m_budgetTexels * sizeof(float) * 3 >> 10;
            vyr_warning("rtrt: texture \"%s\" not read (the textures' memory budget of %zu %s is spent), using the "
                        "plain colour\n",
                        name, kib >= 1024 ? kib >> 10 : kib, kib >= 1024 ? "MiB" : "KiB");
        }
    } else if (vyr_image_load_bounded(key, entry.limit, image, entry.scaled, &error, vyrImage_alpha::drop) &&
               image.valid()) {
        // The tracer's textures are colour alone.
        const int width = image.width, height = image.height;
        entry.texture = std::make_shared<const vyr::pt::Texture>(toTexture(std::move(image)));
        m_texels += texelsOf(entry.texture);
        if (entry.scaled)
            vyr_warning("rtrt: texture \"%s\" scaled down to %d x %d to stay within the textures' memory budget\n",
                        name, width, height);
    } else {
        vyr_warning("rtrt: texture \"%s\" not read (%s), using the plain colour\n", name,
                    error.empty() ? "no image" : error.c_str());
    }
    return m_images.emplace(key, std::move(entry)).first->second.texture;
}

void vyrTexture_cache::begin_pass()
{
    ++m_pass;
    m_texels = 0;
}

void vyrTexture_cache::drop_unused()
{
    for (auto it = m_images.begin(); it != m_images.end();)
        it = it->second.pass == m_pass ? std::next(it) : m_images.erase(it);
}

bool vyr_surface_shader_to_pt(const vyrShader *shader, vyr::pt::Material &out, vyrTexture_cache *textures)
{
    return convert(shader, out, 0, textures);
}

bool vyr_material_to_pt(const vyrMaterial *material, vyr::pt::Material &out, vyrTexture_cache *textures)
{
    return material && vyr_surface_shader_to_pt(material->shader, out, textures);
}
