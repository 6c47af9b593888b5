#include "vyrrender/render/vyrscenetopt_parts.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "vyrrender/images/vyrimageio.h"
#include "vyrrender/core/vyrrender.h"
#include "vyrrender/shaders/vyrrtrtshader.h"
#include "vyrrender/scene/vyrscene.h"
#include "vyrrender/shaders/vyrshader.h"
#include "vyrrender/render/vyrsurfacemapping.h"
#include "vyrrender/shaders/vyrtype.h"
#include "vyrrender/pt/shading/ptbsdf.h"
#include "vyrrender/render/vyrshadervalues.h"
#include "vyrrender/render/vyrspectralsurface.h"
#include "vyrrender/optics/samplelist.h"
#include "vyrrender/render/vyrtexturenetwork.h"

namespace {

using namespace vyr_values;
using vyr::pt::TexInput;

// Wrappers deeper than this render in the neutral default.
constexpr int kMaxWrapping = 16;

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

vyrArray_value layersOf(const vyrShader *composite)
{
    return arrayOf(composite, "shaders", VYR_TYPE_SHADER_LIST);
}

float srgbToLinear(float v)
{
    return v <= 0.04045f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f);
}

// RGB, or RGBA or grey and alpha, in (the bounded reader's); linear RGB and
// the coverage out, converted where the pixels are. Its mip levels follow.
// False for other channel counts.
bool toTexture(vyrImage_data &&image, vyr::pt::Texture &t)
{
    const int channels = image.channels;
    if (channels != 2 && channels != 3 && channels != 4)
        return false;
    t.width = image.width;
    t.height = image.height;
    const size_t texels = size_t(image.width) * size_t(image.height);
    bool covers = true;
    if (channels != 3) {
        t.alpha.resize(texels);
        for (size_t i = 0; i < texels; ++i) {
            const float a = image.pixels[i * size_t(channels) + size_t(channels - 1)];
            t.alpha[i] = std::isfinite(a) ? std::clamp(a, 0.f, 1.f) : 1.f;
            covers &= t.alpha[i] >= 1.f;
        }
        // RGB in place, ahead of where it is read.
        for (size_t i = 0; i < texels; ++i)
            for (size_t c = 0; c < 3; ++c)
                image.pixels[i * 3 + c] = image.pixels[i * size_t(channels) + (channels == 2 ? 0 : c)];
        image.pixels.resize(texels * 3);
        // Opaque throughout: nothing to keep.
        if (covers)
            t.alpha.clear();
    }
    for (float &v : image.pixels) {
        const float clean = std::isfinite(v) ? std::max(0.f, v) : 0.f;
        v = image.srgb ? srgbToLinear(clean) : clean;
    }
    t.rgb = std::move(image.pixels);
    t.srgb = image.srgb;
    t.buildMips();
    return true;
}

// The inputs a row of the surface table names, each driven by the network
// on its parameter where one is linked.
struct RowInput {
    const char *vyrSurface_mapping::*name;
    TexInput input;
};
constexpr RowInput kRowInputs[] = {
    {&vyrSurface_mapping::specular, TexInput::SpecularColor},
    {&vyrSurface_mapping::weight, TexInput::SpecularWeight},
    {&vyrSurface_mapping::roughness, TexInput::Roughness},
    {&vyrSurface_mapping::metallic, TexInput::Metallic},
    {&vyrSurface_mapping::transmission, TexInput::Transmission},
    {&vyrSurface_mapping::opacity, TexInput::Opacity},
    {&vyrSurface_mapping::emission, TexInput::Emission},
};

// The same for the renderer's own surface.
struct NamedInput {
    const char *name;
    TexInput input;
};
constexpr NamedInput kSurfaceInputs[] = {
    {"base_color", TexInput::BaseColor}, {"roughness", TexInput::Roughness},
    {"metallic", TexInput::Metallic},    {"specular", TexInput::SpecularWeight},
    {"transmission", TexInput::Transmission}, {"opacity", TexInput::Opacity},
    {"emission", TexInput::Emission},
};

// The row's features, split at the commas outside parentheses.
std::vector<std::string> featuresOf(const char *missing)
{
    std::vector<std::string> out;
    std::string part;
    int depth = 0;
    for (const char *c = missing; c && *c; ++c) {
        depth += *c == '(' ? 1 : *c == ')' ? -1 : 0;
        if (*c == ',' && depth == 0) {
            out.push_back(part);
            part.clear();
            while (c[1] == ' ')
                ++c;
            continue;
        }
        part += *c;
    }
    if (!part.empty())
        out.push_back(part);
    return out;
}

}  // namespace

std::string vyr_surface_left_out(const vyrShader *shader, const vyrSurface_mapping &row)
{
    // A multi-layer film leaves out its build-up only where it has none
    // the tracer can read.
    if (std::strcmp(row.shader, "vyr_multilayer_thinfilm") == 0) {
        vyr::LayerStackPtr stack;
        switch (vyr_multilayer_stack(shader, &stack)) {
        case vyrMultilayer_state::Read:
            // Below a metal nothing passes; into a clear substrate what the
            // film does not reflect refracts.
            return "";
        case vyrMultilayer_state::Locked:
            return "the layer build-up, which is locked and no key is configured (a plastic of the substrate colour)";
        case vyrMultilayer_state::Unreadable:
            return "the layer build-up, which does not read (a plastic of the substrate colour)";
        case vyrMultilayer_state::None:
            break;
        }
    }
    std::string said;
    for (const std::string &feature : featuresOf(row.missing)) {
        const vyrFeature_gate *gate = vyr_feature_gate_find(row.shader, feature.c_str());
        if (gate && amountOf(shader, gate->parameter, gate->off) == gate->off)
            continue;
        said += (said.empty() ? "" : ", ") + feature;
    }
    return said;
}

namespace {

vyr::pt::Vec3 vec3Of(const vyrShader *shader, const char *name)
{
    const vyrColor c = colorOf(shader, name, vyrColor(0.f));
    return vyr::pt::Vec3(c.r, c.g, c.b);
}

// The paint's colour by angle where its fitted entries hold one; the flat
// colour otherwise.
void paintOf(const vyrShader *shader, vyr::pt::Material &m)
{
    const vyr::pt::Vec3 c = vec3Of(shader, "_C");
    if (!(std::max(c.x, std::max(c.y, c.z)) > 0))
        return;
    m.paint = vyr::pt::makePaintModel(vec3Of(shader, "_A"), vec3Of(shader, "_B"), c,
                                      floatOf(shader, "ior", 1.52f, nullptr));
}

void bumpBy(const vyrShader *texture, float scale, vyrTexture_network &net);

// One row of the table applied to a shader of its definition.
vyr::pt::Material mapped(const vyrShader *shader, const vyrSurface_mapping &row, vyrTexture_network &net)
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
    const vyrColor color = row.color ? colorOf(shader, row.color, m.baseColor) : m.baseColor;
    for (const RowInput &in : kRowInputs)
        net.link(in.input, shader, row.*in.name);
    switch (row.model) {
    case vyrSurface_model::Layered:
    case vyrSurface_model::Conductor:
    case vyrSurface_model::Glass:
        m.baseColor = color;
        if (!net.link(TexInput::BaseColor, shader, row.color) && vyr_shader_is(shader, "vyr_advanced"))
            net.driveImage(TexInput::BaseColor, stringOf(shader, "diffuse_map"), color);
        net.coverByEdgeMask(m.opacity);
        break;
    case vyrSurface_model::Emission: {
        m.baseColor = vyrColor(0.f);
        m.specularWeight = 0.f;
        const float intensity = std::max(0.f, floatOf(shader, row.intensity, 1.f, nullptr));
        m.emission = color * intensity;
        net.clear(TexInput::SpecularColor);
        if (net.link(TexInput::Emission, shader, row.color))
            net.scale(TexInput::Emission, intensity);
        break;
    }
    case vyrSurface_model::Wrapper:
        break;
    }
    m.shadowCatcher = std::strcmp(row.shader, "vyr_ground") == 0;
    // Velvet's sheen of its own colour; a cloth's threads shine in theirs.
    const bool velvet = std::strcmp(row.shader, "vyr_velvet") == 0;
    if (velvet || std::strcmp(row.shader, "vyr_cloth_textured") == 0 ||
        std::strcmp(row.shader, "vyr_cloth_microcylinder") == 0) {
        m.sheenColor = velvet ? colorOf(shader, "sheen", vyrColor(1.f)) : m.baseColor;
        m.sheenRoughness = floatOf(shader, "roughness", 0.5f, nullptr);
        m.sheenAlbedo = vyr::pt::sheenAlbedo(m.sheenRoughness);
        if (velvet) {
            // The rougher, the wider the light goes back.
            const float back = floatOf(shader, "backscatter", 0.5f, nullptr);
            m.backscatter = std::isfinite(back) ? std::clamp(back, 0.f, 1.f) : 0.5f;
            const float rough = std::isfinite(m.sheenRoughness) ? std::max(m.sheenRoughness, 0.01f) : 0.5f;
            m.backscatterExponent = std::clamp(1.f / rough, 1.f, 100.f);
            if (m.backscatter > 0)
                m.backscatterAlbedo = vyr::pt::backscatterAlbedo(m.backscatterExponent);
            const float edge = floatOf(shader, "edginess", 5.f, nullptr);
            m.edginess = std::isfinite(edge) ? std::clamp(edge, 0.f, 20.f) : 5.f;
        }
    }
    if (std::strcmp(row.shader, "zoduvu_paint") == 0)
        paintOf(shader, m);
    if (std::strcmp(row.shader, "metallic_paint") == 0) {
        // Flakes of their own colour over the base, as much of it as they
        // cover and show, all under a clear coat of its own roughness.
        auto unit = [](float v, float fallback) { return std::isfinite(v) ? std::clamp(v, 0.f, 1.f) : fallback; };
        m.flakeCoverage = unit(floatOf(shader, "metal_coverage", 0.5f, nullptr), 0.5f);
        m.flakeOpacity = unit(floatOf(shader, "metal_flake_visibility", 0.5f, nullptr), 0.5f);
        m.metallic = m.flakeCoverage * m.flakeOpacity;
        const float size = floatOf(shader, "metal_flake_size", 0.001f, nullptr);
        m.flakeSize = std::isfinite(size) && size > 0 ? size : 0.f;
        m.metalColor = colorOf(shader, "metal", vyrColor(0.9f));
        m.coatColor = colorOf(shader, "clearcoat", vyrColor(1.f));
        m.coatRoughness = floatOf(shader, "roughness", 0.f, nullptr);
        m.coatIor = floatOf(shader, "ior", 1.5f, nullptr);
        const float thickness = floatOf(shader, "thickness multiplier", 1.f, nullptr);
        m.coatThickness = std::isfinite(thickness) ? std::max(0.f, thickness) : 1.f;
        // The coat's bump is a network of its own: the flakes below keep
        // their normals.
        if (const vyrShader *bump = driverOf(shader, "clearcoat bump")) {
            vyrTexture_network coat = net.sibling();
            bumpBy(bump, 1.f, coat);
            if (coat.drives(TexInput::Bump) || coat.drives(TexInput::Normal))
                m.coatBump = coat.finish();
        }
    }
    if (std::strcmp(row.shader, "vyr_anisotropic") == 0) {
        m.roughnessY = floatOf(shader, "roughness_y", 0.05f, nullptr);
        m.anisotropyAngle = floatOf(shader, "angle", 0.f, nullptr);
        const int mode = intOf(shader, "mode", 0);
        vyrMatrix from = matrixOf(shader, "transform_obj_to_uv");
        const vyrMatrix to = from;
        // A mapping that does not invert leaves the brushing planar.
        if ((mode == 1 || mode == 2) && from.invert()) {
            m.brushing = uint8_t(mode);
            m.toMapping = to;
            m.fromMapping = from;
        }
    }
    if (const vyrGlass_mapping *glass = vyr_glass_mapping_find(row.shader)) {
        m.glassRoughness = floatOf(shader, glass->roughness, 0.f, nullptr);
        m.absorptionDistance = floatOf(shader, glass->distance, 0.f, nullptr);
        m.thinPane = glass->pane && !(glass->solid && intOf(shader, glass->solid, 0));
        m.abbe = std::max(0.f, floatOf(shader, glass->abbe, 0.f, nullptr));
        if (m.abbe > 0)
            m.wavelengths = vyr_wavelength_table();
    }
    m.reflectance = vyr_spectral_reflectance(shader);
    // A film's build-up on its substrate reflects as the table says. Below
    // it an opaque substrate takes the rest; a clear one is a glass of its
    // index, coloured by its colour over "color_density", that the rest
    // refracts into, by its Abbe number where dispersion is on.
    if (m.reflectance && std::strcmp(row.shader, "vyr_multilayer_thinfilm") == 0) {
        vyrFilm_substrate substrate;
        if (vyr_film_clear_substrate(shader, substrate)) {
            m.transmission = 1.f;
            m.metallic = 0.f;
            m.specularWeight = 0.f;
            m.ior = substrate.index;
            m.glassRoughness = m.roughness;
            m.absorptionDistance = std::max(0.f, floatOf(shader, "color_density", 0.f, nullptr));
            m.abbe = substrate.abbe;
            if (m.abbe > 0)
                m.wavelengths = vyr_wavelength_table();
        } else {
            m.metallic = 1.f;
            m.specularWeight = 0.f;
            net.clear(TexInput::BaseColor);
        }
    }
    return m;
}

// A bump or normal texture, `scale` times its own height, driving net's
// normal.
void bumpBy(const vyrShader *texture, float scale, vyrTexture_network &net)
{
    if (!texture)
        return;
    const bool normalMap = intOf(texture, "normal", 0) != 0 || intOf(texture, "normal_map", 0) != 0 || intOf(texture, "bump_mode", 0) == 1 ||
                           vyr_shader_is(texture, "texture_normalmap_normal");
    if (normalMap) {
        net.setNormalScale(scale);
        net.driveData(TexInput::Normal, texture);
        return;
    }
    // The height is the texture's, also behind the graph's edge conversion.
    const vyrShader *source = texture;
    for (int i = 0; i < 4 && source; ++i) {
        const vyrShader_definition *def = vyr_shader_definition(source);
        if (!def || !def->name || std::strncmp(def->name, "edgeshader_", 11) != 0)
            break;
        source = driverOf(source, "input");
    }
    if (!source)
        source = texture;
    bool found = false;
    float height = floatOf(source, "bump_height", 1.f, &found);
    if (!found)
        height = floatOf(source, "bump_scale", 1.f, nullptr);
    net.setBumpScale(scale * height * vyrTexture_network::kBumpUnit);
    net.drive(TexInput::Bump, texture);
}

// The bump or normal map a "vyr_bumpmap" puts on the material inside.
void bumpOf(const vyrShader *wrapper, vyrTexture_network &net)
{
    bumpBy(driverOf(wrapper, "bumpmap"), floatOf(wrapper, "bump_scale", 1.f, nullptr), net);
}

// What of a material the tracer leaves out, gathered over the shaders it
// is made of, and the first shader it knows nothing of.
struct LeftOut {
    std::vector<std::string> features;
    std::string unknown;
    // The object is on its cutaway's exclude list: the cut leaves it whole.
    bool uncut = false;

    void add(const vyrShader *shader, const vyrSurface_mapping &row);
};

bool convert(const vyrShader *shader, vyr::pt::Material &out, int depth, vyrTexture_network &net, LeftOut &left);

void LeftOut::add(const vyrShader *shader, const vyrSurface_mapping &row)
{
    const std::string said = vyr_surface_left_out(shader, row);
    if (!said.empty())
        features.push_back(std::string(row.shader) + ": " + said);
}

bool composite(const vyrShader *shader, vyr::pt::Material &out, int depth, vyrTexture_network &net,
               LeftOut &left);

bool wrapped(const vyrShader *inner, vyr::pt::Material &out, int depth, vyrTexture_network &net, LeftOut &left)
{
    return inner && convert(inner, out, depth + 1, net, left);
}

// The label stack: the material at the end of the list, with the label
// layers before it over it, the first on top, each showing its colour where
// it covers. With an opacity map the first entry only carries that map.
bool composite(const vyrShader *shader, vyr::pt::Material &out, int depth, vyrTexture_network &net,
               LeftOut &left)
{
    const vyrArray_value layers = layersOf(shader);
    if (!layers.data || layers.count == 0)
        return false;
    const auto *list = static_cast<vyrShader *const *>(layers.data);
    // The material above the opacity layer is cut where the map's colour is
    // dark.
    const bool masked = intOf(shader, "opacity_map", 0) && layers.count >= 2 && list[0];
    const uint32_t first = masked ? 1 : 0;
    const uint32_t base = layers.count - 1;
    if (!wrapped(list[base], out, depth, net, left))
        return false;
    if (masked)
        net.link(TexInput::Opacity, list[0], "diffuse");
    std::vector<uint8_t> covers(base - first, vyr::pt::TextureProgram::kConstant);
    // From the lowest label up.
    for (uint32_t i = base; i-- > first;) {
        const auto below = net.outputs();
        // The layer's own networks, apart from those below.
        auto none = below;
        none.fill(vyr::pt::TextureProgram::kConstant);
        net.setOutputs(none);
        vyr::pt::Material layer;
        // A label switched off keeps its place and shows nowhere.
        if (vyr_shader_is(list[i], "edgeshader_disabled") || !wrapped(list[i], layer, depth, net, left)) {
            net.setOutputs(below);
            continue;
        }
        const auto own = net.outputs();
        net.setOutputs(below);
        covers[i - first] = net.layerBaseColor(own[size_t(TexInput::BaseColor)], layer.baseColor,
                                               own[size_t(TexInput::Opacity)], layer.opacity, out.baseColor);
    }
    net.setLayers(std::move(covers));
    return true;
}

bool convert(const vyrShader *shader, vyr::pt::Material &out, int depth, vyrTexture_network &net, LeftOut &left)
{
    if (!shader || depth > kMaxWrapping)
        return false;
    if (vyr_shader_is(shader, "rtrt_surface")) {
        out = vyr_rtrt_surface(shader);
        for (const NamedInput &in : kSurfaceInputs)
            net.link(in.input, shader, in.name);
        net.coverByEdgeMask(out.opacity);
        return true;
    }
    if (vyr_shader_is(shader, "vyr_fade")) {
        if (!wrapped(shaderOf(shader, "shader"), out, depth, net, left))
            out = vyr::pt::Material();
        const float t = std::min(1.f, std::max(0.f, floatOf(shader, "fade", 0.f, nullptr)));
        const vyrColor to = colorOf(shader, "color", vyrColor(1.f));
        out.baseColor = out.baseColor * (1.f - t) + to * t;
        if (t > 0)
            net.fadeBaseColor(to, t);
        return true;
    }
    const vyrShader_definition *def = vyr_shader_definition(shader);
    const vyrSurface_mapping *row = def ? vyr_surface_mapping_find(def->name) : nullptr;
    if (!row) {
        if (left.unknown.empty())
            left.unknown = def && def->name ? def->name : "(no type)";
        return false;
    }
    left.add(shader, *row);
    if (row->model != vyrSurface_model::Wrapper) {
        out = mapped(shader, *row, net);
        return true;
    }
    if (vyr_shader_is(shader, "vyr_composite"))
        return composite(shader, out, depth, net, left);
    if (!wrapped(shaderOf(shader, row->inner), out, depth, net, left))
        return false;
    if (vyr_shader_is(shader, "vyr_bumpmap"))
        bumpOf(shader, net);
    if (vyr_shader_is(shader, "vyr_bump2roughness"))
        net.setBumpToRoughness(floatOf(shader, "strength", 1.f, nullptr));
    // A cut surface lets every ray through.
    if (vyr_shader_is(shader, "vyr_cutaway") && slot(shader, "cut", VYR_TYPE_BOOL) && !left.uncut) {
        if (intOf(shader, "cut", 0)) {
            out.opacity = 0.f;
            net.clear(TexInput::Opacity);
        }
    }
    return true;
}

}  // namespace

namespace {

size_t texelsOf(const std::shared_ptr<const vyr::pt::Texture> &texture)
{
    // A coverage takes a float beside the colour's three.
    const size_t texels = texture ? size_t(texture->width) * size_t(texture->height) : 0;
    return texture && texture->hasAlpha() ? texels + texels / 3 : texels;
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
            // The mip levels take a third more than the images themselves.
            const size_t kib = m_budgetTexels / 3 * 4 * sizeof(float) * 3 >> 10;
            vyr_warning("rtrt: texture \"%s\" not read (the textures' memory budget of %zu %s is spent), using the "
                        "plain colour\n",
                        name, kib >= 1024 ? kib >> 10 : kib, kib >= 1024 ? "MiB" : "KiB");
        }
    } else if (vyr_image_load_bounded(key, entry.limit, image, entry.scaled, &error, vyrImage_alpha::keep) &&
               image.valid() &&
               (image.channels == 2 || image.channels == 3 || image.channels == 4 ||
                vyr_image_load_bounded(key, entry.limit, image, entry.scaled, &error, vyrImage_alpha::drop))) {
        // Other channel counts (of EXR files) are read again as RGB.
        const int width = image.width, height = image.height;
        auto texture = std::make_shared<vyr::pt::Texture>();
        toTexture(std::move(image), *texture);
        entry.texture = std::move(texture);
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

namespace {

// Flakes and bubbles as a material's geometry shader bend the normal where
// no bump or normal map does: flake facets rising 0.4 of a flake's size,
// domes of a bubble's radius.
void geometryBump(const vyrShader *geometry, vyrTexture_network &net)
{
    const bool flakes = geometry && vyr_shader_is(geometry, "vyr_flakes");
    if (!flakes && !(geometry && vyr_shader_is(geometry, "vyr_bubbles")))
        return;
    if (net.drives(TexInput::Bump) || net.drives(TexInput::Normal))
        return;
    const float size = floatOf(geometry, "size", 0.001f, nullptr);
    if (std::isfinite(size) && size > 0) {
        net.setBumpScale((flakes ? 0.4f : 0.5f) * size);
        net.drive(TexInput::Bump, geometry);
    }
}

bool surfaceToPt(const vyrShader *shader, vyr::pt::Material &out, vyrTexture_cache *textures, const char *name,
                 float time, LeftOut &left, const vyrShader *geometry = nullptr)
{
    vyrTexture_network net(textures, name, time);
    if (!convert(shader, out, 0, net, left))
        return false;
    vyr_emitter_switches_to_pt(shader, out);
    geometryBump(geometry, net);
    out.textures = net.finish();
    return true;
}

// Each text once for the process: a material edit prepares the scene again
// and again, and the user needs to read it only once.
void sayOnce(vyrMessageLevel level, const std::string &text)
{
    static std::mutex guard;
    static std::set<std::string> said;
    {
        const std::lock_guard<std::mutex> lock(guard);
        if (!said.insert(text).second)
            return;
    }
    vyr_message_text(level, text.c_str());
}

void reportLeftOut(const vyrMaterial &material, const LeftOut &left, bool converted)
{
    const char *name = material.name ? material.name : "";
    if (!converted) {
        const std::string why = left.unknown.empty()
                                    ? std::string("has no surface the path tracer renders")
                                    : "is of shader \"" + left.unknown + "\", which the path tracer has no counterpart for";
        sayOnce(VYR_MSG_WARNING,
                vyr_format("rtrt: material \"%s\" %s; it renders as the default grey plastic\n", name, why.c_str()));
        return;
    }
    if (left.features.empty())
        return;
    std::string list;
    for (const std::string &f : left.features)
        list += (list.empty() ? "" : "; ") + f;
    sayOnce(VYR_MSG_INFO,
            vyr_format("rtrt: material \"%s\": the path tracer leaves out %s\n", name, list.c_str()));
}

}  // namespace

bool vyr_surface_shader_to_pt(const vyrShader *shader, vyr::pt::Material &out, vyrTexture_cache *textures,
                              const char *name, float time)
{
    LeftOut left;
    return surfaceToPt(shader, out, textures, name, time, left);
}

bool vyr_material_to_pt(const vyrMaterial *material, vyr::pt::Material &out, vyrTexture_cache *textures, float time,
                        bool uncut)
{
    if (!material)
        return false;
    LeftOut left;
    left.uncut = uncut;
    const bool converted = surfaceToPt(material->shader, out, textures, material->name, time, left,
                                       material->geometry_shader);
    reportLeftOut(*material, left, converted);
    return converted;
}

bool vyr_material_spares(const vyrMaterial *material, uint32_t object)
{
    const vyrShader *shader = material ? material->shader : nullptr;
    if (!shader || !vyr_shader_is(shader, "vyr_cutaway"))
        return false;
    const vyrArray_value ids = arrayOf(shader, "exclude", VYR_TYPE_ARRAY | VYR_TYPE_INT);
    const auto *id = static_cast<const int32_t *>(ids.data);
    for (uint32_t i = 0; id && i < ids.count; ++i)
        if (uint32_t(id[i]) == object)
            return true;
    return false;
}
