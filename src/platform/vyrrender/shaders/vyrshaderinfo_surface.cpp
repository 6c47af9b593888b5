/*
 * Answers questions about one shader's surface, some of them at the point a ray hit.
 * vyr_surface_info packs its arguments into a Request and hands it to dispatch with kSurface,
 * whose handlers return an integer and write any larger answer through data. Opacity, transmission
 * and plain colour come from surfaceOf, which converts the shader afresh on each call, while
 * labels, textured colour and placement rely on the hit stored in the ray.
 */
#include "vyrrender/shaders/vyrshaderinfo_dispatch.h"

#include "vyrrender/pt/shading/ptbsdf.h"
#include "vyrrender/pt/shading/pttexprogram.h"
#include "vyrrender/render/vyrrenderers.h"
#include "vyrrender/render/vyrscenetopt_parts.h"
#include "vyrrender/render/vyrtexturenetwork.h"
#include "vyrrender/render/vyrtracehit.h"
#include "vyrrender/render/vyrtraceworld.h"
#include "vyrrender/shaders/vyrrtrtshader.h"
#include "vyrrender/shaders/vyrshader.h"

using namespace vyrinfo;

namespace {

// -------------------------------------------------------------------- surface

vyr::pt::ShadingParams surfaceOf(const Request &r)
{
    // Fields that the shader conversion leaves alone keep the values of this starting material, so
    // it has to be set up first.
    vyr::pt::Material material = vyr_rtrt_surface(nullptr);
    vyr_surface_shader_to_pt(r.shader, material);
    return vyr::pt::prepareMaterial(material);
}

bool isCutaway(const Request &r) { return vyr_shader_is(r.shader, "vyr_cutaway"); }

// A null slot reads as 0. The parameter's type is not checked, so the name must belong to one that
// holds at least four bytes.
int32_t intParameter(const vyrShader *shader, const char *name)
{
    const void *slot = vyr_shader_parameter_slot(shader, vyr_shader_parameter_find(shader, name));
    int32_t value = 0;
    if (slot)
        std::memcpy(&value, slot, sizeof value);
    return value;
}

// A cut-away answers from its "cut" parameter alone and its opacity is ignored. Other shaders pass
// the ray only at zero opacity or less, so 0.01 still stops it.
int64_t passThrough(const Request &r)
{
    if (isCutaway(r))
        return intParameter(r.shader, "cut") != 0 ? 1 : 0;
    return surfaceOf(r).opacity <= 0.f ? 1 : 0;
}

// A cut-away surface resolves a pick by letting the ray through.
int64_t resolveHit(const Request &r) { return isCutaway(r) ? passThrough(r) : 0; }

int64_t transmission(const Request &r)
{
    const vyr::pt::ShadingParams p = surfaceOf(r);
    if (!(p.glass > 0.f) || !r.data)
        return 0;
    // The tint is scaled by the glass amount: glass 0.5 with tint (1, 0.8, 0.6) gives (0.5, 0.4,
    // 0.3). It lands at an offset inside data, so the caller must pass the whole record and not a
    // bare colour.
    const vyr::pt::Vec3 c = p.glassTint * p.glass;
    putColor(static_cast<char *>(r.data) + kVyrTransmissionColorOffset, {c.x, c.y, c.z});
    return 1;
}

// At a ray's hit a textured colour answers its texel there; without a hit
// its plain value.
int64_t diffuseColor(const Request &r)
{
    if (!r.data)
        return 0;
    vyrColor texel;
    // The hit must lie on the shader being asked about, or the texel would belong to another
    // material.
    if (r.ray && r.ray->hit_material && r.ray->hit_material->shader == r.shader &&
        vyr_ray_textured_diffuse(r.ray, &texel)) {
        putColor(r.data, {texel.r, texel.g, texel.b});
        return 1;
    }
    const vyr::pt::Vec3 c = surfaceOf(r).diffuse;
    putColor(r.data, {c.x, c.y, c.z});
    return 1;
}

// The label under a ray's hit: the material's stack is the hit material's
// shader (a label stack, or a wrapper around one).
int64_t labelLayer(const Request &r)
{
    if (!r.ray || !r.ray->hit_material || r.ray->hit_material->shader != r.shader)
        return 0;
    const int32_t layer = vyr_ray_label_layer(r.ray);
    // A layer of 0 or less is still returned, but data is left as it was.
    if (layer > 0 && r.data)
        std::memcpy(r.data, &layer, sizeof layer);
    return layer;
}

// The shader's texture files: its text parameters marked "-file-".
template <typename Visit>
int64_t eachTextureName(const vyrShader *shader, Visit visit)
{
    int64_t count = 0;
    const char *name = nullptr;
    const char *help = nullptr;
    int32_t type = 0;
    for (int32_t i = 0; vyr_shader_parameter_data(shader, i, &name, &type, nullptr, nullptr, nullptr); ++i) {
        help = vyr_shader_parameter_help(shader, name);
        if (type != VYR_TYPE_STRING || !help || !std::strstr(help, "-file-"))
            continue;
        const void *slot = vyr_shader_parameter_slot(shader, i);
        // A parameter without a slot is visited with a null name and still counted, so the indices
        // of textureNames agree with textureCount.
        const char *file = nullptr;
        if (slot)
            std::memcpy(&file, slot, sizeof file);
        visit(count++, file);
    }
    return count;
}

int64_t textureCount(const Request &r)
{
    return eachTextureName(r.shader, [](int64_t, const char *) {});
}

// The array behind data must have room for as many pointers as textureCount returns. Only pointers
// are stored, so they last no longer than the strings they point to.
int64_t textureNames(const Request &r)
{
    if (!r.data)
        return 0;
    auto **out = static_cast<const char **>(r.data);
    return eachTextureName(r.shader, [out](int64_t i, const char *file) { out[i] = file; });
}

// The hit as a texture program reads it, from what the ray keeps of it.
vyr::pt::TexelContext texelsAt(const vyrRay &ray)
{
    vyr::pt::TexelContext at;
    at.u = float(ray.hit_uv[0]);
    at.v = float(ray.hit_uv[1]);
    at.p = vyr::pt::Vec3(ray.hit_local);
    at.n = vyrtrace::unit(ray.hit_local_normal);
    // A ray running along the geometric normal, not against it, has struck the back.
    at.back = ray.direction.dot(ray.geom_normal) > 0;
    double x = 0, y = 0;
    const vyrScene_options *options = vyr_scene_options(ray.scene);
    // Screen coordinates are fractions of the image, so pixel 480 of width 1920 gives 0.25.
    // Without options or a pixel location they keep the context's initial values.
    if (options && vyr_pixel_location(ray.scene, ray.hit_pos, &x, &y)) {
        at.screenX = float(x / std::max(1, options->width));
        at.screenY = float(y / std::max(1, options->height));
    }
    return at;
}

int64_t texturePlace(const Request &r)
{
    if (!r.data || !vyrtrace::hasHit(r.ray) || !r.ray->hit_object)
        return 0;
    // Only an image sized by its DPI is read, and only for its size.
    vyrTexture_cache images;
    vyrTexture_placement placed;
    if (!vyr_texture_placement(r.shader, &images, placed))
        return 0;
    const vyr::pt::TexelContext at = texelsAt(*r.ray);
    // The answer is built here and copied out at the end, so an early return leaves data
    // unchanged.
    vyrTexture_place out{};
    for (int i = 0; i < 3; ++i) {
        out.local_point[i] = r.ray->hit_local[i];
        out.local_normal[i] = at.n[i];
    }
    out.mesh_uv[0] = at.u;
    out.mesh_uv[1] = at.v;
    float s = 0, t = 0;
    vyr::pt::projectCoordinates(placed.placement, at, s, t);
    out.coordinates[0] = s - placed.originU;
    out.coordinates[1] = t;
    const vyr::pt::Vec4 texel = vyr::pt::placeCoordinates(placed.placement, at);
    out.texel[0] = texel.x;
    out.texel[1] = texel.y;
    out.inside = texel.w > 0.f ? 1 : 0;
    out.projection = int32_t(placed.placement.projection);
    std::memcpy(r.data, &out, sizeof out);
    return 1;
}

constexpr Entry kSurface[] = {
    {VYR_INFO_TEXTURE_PLACE, texturePlace},
    {VYR_INFO_PASS_THROUGH, passThrough},
    {VYR_INFO_TRANSMISSION, transmission},
    {VYR_INFO_DIFFUSE_EVAL, diffuseColor},
    {VYR_INFO_LABEL_LAYER, labelLayer},
    {VYR_INFO_TEXTURE_COUNT, textureCount},
    {VYR_INFO_TEXTURE_NAMES, textureNames},
    {VYR_INFO_RESOLVE_HIT, resolveHit},
};

}  // namespace

// A null shader is answered with 0 here, which lets the handlers use r.shader unchecked. The ray
// and data may be null, and handlers that need them test for it.
int64_t vyr_surface_info(vyrRay *ray, vyrShader *shader, int request, void *data)
{
    return shader ? dispatch(kSurface, {ray, shader, data}, request) : 0;
}
