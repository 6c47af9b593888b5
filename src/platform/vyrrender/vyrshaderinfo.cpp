/*
 * Answers the information requests put to the built-in surface and environment shaders.
 * vyr_builtin_shader_info chooses the answering function by definition name; that function packs
 * its arguments into a Request, and dispatch looks the number up in the shader's table. What
 * `data` points to, and whether it is read or written, depends on the request. A result of 0 can
 * mean an unknown request, a missing argument or simply no.
 */
#include "vyrrender/vyrshaderinfo.h"

#include <cstring>

#include "vyrrender/pt/ptbsdf.h"
#include "vyrrender/vyrrtrtshader.h"
#include "vyrrender/vyrscenedb.h"

namespace {

// The entry functions turn away a null shader before a handler runs, but `ray` and `data` may
// still be null, so each handler that needs them has to check.
struct Request {
    vyrRay *ray;
    vyrShader *shader;
    void *data;
};

using Answer = int64_t (*)(const Request &);

struct Entry {
    int request;
    Answer answer;
};

// The table's length is deduced from the array, so a new request needs only a new row. The first
// row with the number answers.
template <size_t N>
int64_t dispatch(const Entry (&table)[N], const Request &request, int number)
{
    for (const Entry &entry : table)
        if (entry.request == number)
            return entry.answer(request);
    return 0;
}

vyrScene *sceneOf(const Request &r) { return r.ray ? r.ray->scene : nullptr; }

// Writes twelve bytes by copying, so `out` needs no particular alignment.
void putColor(void *out, const vyrColor &c)
{
    const float rgb[3] = {c.r, c.g, c.b};
    std::memcpy(out, rgb, sizeof rgb);
}

// Accepted and kept nowhere: the shader has nothing that depends on it.
int64_t accept(const Request &) { return 1; }

// ---------------------------------------------------------------- environment

int64_t environmentColor(const Request &r)
{
    if (!r.data)
        return 0;
    // Without a ray there is no direction to look along, so the mean colour stands in, asked for
    // without a scene.
    const vyrColor c = r.ray ? vyr_environment_radiance(r.shader, r.ray->scene, r.ray->direction)
                             : vyr_environment_mean(r.shader, nullptr);
    putColor(r.data, c);
    return 1;
}

int64_t environmentMean(const Request &r)
{
    if (!r.data)
        return 0;
    putColor(r.data, vyr_environment_mean(r.shader, sceneOf(r)));
    return 1;
}

// The radiance already carries the intensity, so the background needs no
// further gain, and the shader has no tone curve.
int64_t neutralFloat(const Request &r)
{
    if (!r.data)
        return 0;
    const float one = 1.f;
    std::memcpy(r.data, &one, sizeof one);
    return 1;
}

// The text is copied into the shader's state, so the caller's buffer need not outlive the call;
// null data clears the stored text.
void storeText(std::string &slot, const void *data) { slot = data ? static_cast<const char *>(data) : ""; }

int64_t mapName(const Request &r)
{
    storeText(r.shader->info_state.map_name, r.data);
    return 1;
}

int64_t secondText(const Request &r)
{
    storeText(r.shader->info_state.second_text, r.data);
    return 1;
}

int64_t groundIndirect(const Request &r)
{
    // Without data the earlier setting stays and the request counts as unanswered.
    if (!r.data)
        return 0;
    std::memcpy(&r.shader->info_state.ground_indirect, r.data, sizeof(int32_t));
    return 1;
}

int64_t environmentImage(const Request &r)
{
    const char *name = vyr_rtrt_environment_image(r.shader);
    // An empty name means the shader has no map, so no lookup is made.
    vyrImage *image = *name ? vyr_scene_find_image(sceneOf(r), name) : nullptr;
    if (!image || !r.data)
        return 0;
    *static_cast<vyrImage **>(r.data) = image;
    return 1;
}

// Requests handled by `accept` report success without doing anything. Those not listed, such as
// VYR_INFO_ENV_UPDATE, answer 0.
constexpr Entry kEnvironment[] = {
    {VYR_INFO_ENV_COLOR, environmentColor},
    {VYR_INFO_ENV_MEAN, environmentMean},
    {VYR_INFO_REALTIME, accept},
    {VYR_INFO_GAMMA, neutralFloat},
    {VYR_INFO_GAIN, neutralFloat},
    {VYR_INFO_ENV_MAP_NAME, mapName},
    {VYR_INFO_ENV_TEXT2, secondText},
    {VYR_INFO_GROUND_INDIRECT, groundIndirect},
    {VYR_INFO_ENV_IMAGE, environmentImage},
    {VYR_INFO_ENV_COPIED, accept},
    {VYR_INFO_ENV_VALUES, accept},
    {VYR_INFO_SETUP, accept},
    {VYR_INFO_RESOLUTION, accept},
};

// -------------------------------------------------------------------- surface

vyr::pt::ShadingParams surfaceOf(const Request &r) { return vyr::pt::prepareMaterial(vyr_rtrt_surface(r.shader)); }

// Only a surface that is cut away completely passes: an opacity of 0.3 answers 0.
int64_t passThrough(const Request &r) { return surfaceOf(r).opacity <= 0.f ? 1 : 0; }

int64_t transmission(const Request &r)
{
    const vyr::pt::ShadingParams p = surfaceOf(r);
    // Written as a negated comparison so that a NaN weight is turned away as well.
    if (!(p.glass > 0.f) || !r.data)
        return 0;
    // The tint is scaled by the glass weight: a tint of 0.9 at weight 0.5 answers 0.45. The three
    // floats land at bytes 44 to 55, so the caller's record must have at least 56 bytes.
    const vyr::pt::Vec3 c = p.glassTint * p.glass;
    putColor(static_cast<char *>(r.data) + kVyrTransmissionColorOffset, {c.x, c.y, c.z});
    return 1;
}

// No texture reader is built in: a textured base colour answers its plain
// value.
int64_t diffuseColor(const Request &r)
{
    if (!r.data)
        return 0;
    const vyr::pt::Vec3 c = surfaceOf(r).diffuse;
    putColor(r.data, {c.x, c.y, c.z});
    return 1;
}

constexpr Entry kSurface[] = {
    {VYR_INFO_PASS_THROUGH, passThrough},
    {VYR_INFO_TRANSMISSION, transmission},
    {VYR_INFO_DIFFUSE_EVAL, diffuseColor},
};

// The null check belongs here because the handlers use the shader without testing it.
int64_t environmentInfo(vyrRay *ray, vyrShader *shader, int request, void *data)
{
    return shader ? dispatch(kEnvironment, {ray, shader, data}, request) : 0;
}

int64_t surfaceInfo(vyrRay *ray, vyrShader *shader, int request, void *data)
{
    return shader ? dispatch(kSurface, {ray, shader, data}, request) : 0;
}

struct Builtin {
    const char *definition;
    vyrShader_info_fn info;
};

constexpr Builtin kBuiltins[] = {
    {"rtrt_surface", surfaceInfo},
    {"rtrt_environment", environmentInfo},
};

}  // namespace

// Names are compared by content and case; a definition that is not in the table gets null.
vyrShader_info_fn vyr_builtin_shader_info(const char *definition)
{
    if (!definition)
        return nullptr;
    for (const Builtin &b : kBuiltins)
        if (std::strcmp(b.definition, definition) == 0)
            return b.info;
    return nullptr;
}
