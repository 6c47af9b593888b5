/*
 * Answers the information requests of the environment shader. vyr_environment_info packs its
 * arguments into a Request, and dispatch finds the handler for the number in kEnvironment. Some
 * handlers write a colour, a float or an image pointer through `data`; others read from it and
 * keep the value in the shader's info_state.
 */
#include "vyrrender/vyrshaderinfo_dispatch.h"

#include <string>

#include "vyrrender/vyrrtrtshader.h"
#include "vyrrender/vyrscenedb.h"

using namespace vyrinfo;

namespace {

// ---------------------------------------------------------------- environment

int64_t environmentColor(const Request &r)
{
    if (!r.data)
        return 0;
    // The radiance needs the ray's direction; without a ray the mean colour is answered instead.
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

// Null data empties the stored text instead of leaving the old one.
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
    if (!r.data)
        return 0;
    // Exactly four bytes are read, so `data` must point to an int32.
    std::memcpy(&r.shader->info_state.ground_indirect, r.data, sizeof(int32_t));
    return 1;
}

int64_t environmentImage(const Request &r)
{
    const char *name = vyr_rtrt_environment_image(r.shader);
    vyrImage *image = *name ? vyr_scene_find_image(sceneOf(r), name) : nullptr;
    // The result is nonzero only when the named image was found and there is somewhere to put its
    // pointer.
    if (!image || !r.data)
        return 0;
    *static_cast<vyrImage **>(r.data) = image;
    return 1;
}

// Numbers missing from this table answer 0, while the `accept` rows answer 1 and change nothing.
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

}  // namespace

int64_t vyr_environment_info(vyrRay *ray, vyrShader *shader, int request, void *data)
{
    return shader ? dispatch(kEnvironment, {ray, shader, data}, request) : 0;
}
