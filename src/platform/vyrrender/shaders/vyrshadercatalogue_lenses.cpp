// Camera lenses: the thin-lens depth of field, the equirectangular lens, the
// panorama lens and the pixel buffer a camera's pixel shader writes through.
#include "vyrrender/shaders/vyrshadercatalogue.h"

#include <cmath>
#include <cstring>

#include "vyrrender/shaders/vyrshader.h"
#include "vyrrender/shaders/vyrshaderinfo.h"
#include "vyrrender/shaders/vyrtype.h"

namespace {

// The info functions below find parameters by these names and cast their slots by these types, so
// a renamed row makes them answer 0 and a changed type has to be changed there too. Text rows
// carry zeros only to fill the column, since setDefault leaves texts null. The focal length
// default of 0.05 metres is a 50 mm lens, and the pole fade of 1.0471976 radians is 60 degrees.
constexpr vyrShader_catalogue_row kRows[] = {
    {"rtrt_dof_effect", "focal_dist", VYR_TYPE_FLOAT, 0, "Distance of the plane in focus, scene units", {1, 0, 0, 0}},
    {"rtrt_dof_effect", "focal_length", VYR_TYPE_FLOAT, 0, "Focal length of the lens, metres", {0.05, 0, 0, 0}},
    {"rtrt_dof_effect", "fstop", VYR_TYPE_FLOAT, 0, "Aperture as an f-number: smaller blurs more", {5.6, 0, 0, 0}},
    {"rtrt_dof_effect", "meter_scale", VYR_TYPE_INT, 0, "Scene units per metre", {1, 0, 0, 0}},
    {"lens_hdri", "rotation", VYR_TYPE_FLOAT, 0, "Turn of the panorama about the up axis, degrees", {0, 0, 0, 0}},
    {"lens_panorama_map", "eye_separation", VYR_TYPE_FLOAT, 0, "Distance between the eyes of a stereo pair, millimetres",
     {65, 0, 0, 0}},
    {"lens_panorama_map", "stereo", VYR_TYPE_BOOL, 0, "Renders a pair of images, one for each eye", {0, 0, 0, 0}},
    {"lens_panorama_map", "panorama_type", VYR_TYPE_INT, 0,
     "0 the whole sphere in latitude and longitude, 1 six cube faces in a row, 2 a perspective view", {0, 0, 0, 0}},
    {"lens_panorama_map", "side_by_side", VYR_TYPE_INT, 0,
     "Nonzero: the two eyes side by side, zero: one above the other", {1, 0, 0, 0}},
    {"lens_panorama_map", "pole_fade", VYR_TYPE_FLOAT, 0,
     "Latitude in radians beyond which the eye separation fades out towards the poles", {1.0471976, 0, 0, 0}},
    {"pixel_buffer", "gain", VYR_TYPE_FLOAT, 0, "Scale of the pixel values written", {1, 0, 0, 0}},
    {"pixel_buffer", "gamma", VYR_TYPE_FLOAT, 0, "Gamma the pixel values are written with", {1, 0, 0, 0}},
    {"pixel_buffer", "depth_buffer", VYR_TYPE_STRING, 0, "Channels the hit distance goes to, as f<first>-<last>", {0, 0, 0, 0}},
    {"pixel_buffer", "normal_buffer", VYR_TYPE_STRING, 0, "Channels the surface normal goes to, as f<first>-<last>", {0, 0, 0, 0}},
    {"pixel_buffer", "diffuse_buffer", VYR_TYPE_STRING, 0, "Channels the diffuse pass goes to, as f<first>-<last>", {0, 0, 0, 0}},
    {"pixel_buffer", "direct_lighting_buffer", VYR_TYPE_STRING, 0, "Channels the direct lighting goes to, as f<first>-<last>", {0, 0, 0, 0}},
    {"pixel_buffer", "indirect_lighting_buffer", VYR_TYPE_STRING, 0, "Channels the indirect lighting goes to, as f<first>-<last>", {0, 0, 0, 0}},
    {"pixel_buffer", "caustics_buffer", VYR_TYPE_STRING, 0, "Channels the caustics go to, as f<first>-<last>", {0, 0, 0, 0}},
    {"pixel_buffer", "reflection_buffer", VYR_TYPE_STRING, 0, "Channels the reflections go to, as f<first>-<last>", {0, 0, 0, 0}},
    {"pixel_buffer", "refraction_buffer", VYR_TYPE_STRING, 0, "Channels the refractions go to, as f<first>-<last>", {0, 0, 0, 0}},
    {"pixel_buffer", "shadow_buffer", VYR_TYPE_STRING, 0, "Channels the shadows go to, as f<first>-<last>", {0, 0, 0, 0}},
    {"pixel_buffer", "occlusion_buffer", VYR_TYPE_STRING, 0, "Channels the ambient occlusion goes to, as f<first>-<last>", {0, 0, 0, 0}},
    {"pixel_buffer", "label_buffer", VYR_TYPE_STRING, 0, "Channels the labels go to, as f<first>-<last>", {0, 0, 0, 0}},
    {"pixel_buffer", "clown_material", VYR_TYPE_STRING, 0, "Channels the material id colours go to, as f<first>-<last>", {0, 0, 0, 0}},
    {"pixel_buffer", "clown_object", VYR_TYPE_STRING, 0, "Channels the object id colours go to, as f<first>-<last>", {0, 0, 0, 0}},
    {"pixel_buffer", "normal_camera_space", VYR_TYPE_BOOL, 0, "Normals in camera space", {0, 0, 0, 0}},
    {"pixel_buffer", "clown_labels", VYR_TYPE_BOOL, 0, "Id colours by label", {0, 0, 0, 0}},
};

// Address of a parameter inside the shader's value block, so writing through it changes the
// shader. An unknown name gives index -1 and thus null. The type is not compared: the name must
// belong to a float row.
float *floatSlot(vyrShader *shader, const char *name)
{
    return static_cast<float *>(vyr_shader_parameter_slot(shader, vyr_shader_parameter_find(shader, name)));
}

// Serves boolean rows as well as integer ones, because both are stored as a 32-bit integer.
int32_t *intSlot(vyrShader *shader, const char *name)
{
    return static_cast<int32_t *>(vyr_shader_parameter_slot(shader, vyr_shader_parameter_find(shader, name)));
}

// The shader keeps the focal length in metres; the settings carry
// millimetres.
int64_t dofInfo(vyrRay *, vyrShader *shader, int request, void *data)
{
    // A return of 0 means the request was not answered, 1 that the settings were read or written.
    // `data` must point to a vyrLens_settings; its type can't be checked here.
    if (!data || (request != VYR_INFO_LENS_GET && request != VYR_INFO_LENS_SET))
        return 0;
    float *focus = floatSlot(shader, "focal_dist");
    float *length = floatSlot(shader, "focal_length");
    float *fstop = floatSlot(shader, "fstop");
    int32_t *scale = intSlot(shader, "meter_scale");
    // All four slots are looked up before anything is copied, so a shader lacking one of them
    // leaves both the record and the shader unchanged.
    if (!focus || !length || !fstop || !scale)
        return 0;
    auto *settings = static_cast<vyrLens_settings *>(data);
    if (request == VYR_INFO_LENS_GET) {
        settings->fstop = *fstop;
        settings->focus_distance = *focus;
        // The default 0.05 metres goes out as 50 millimetres; setting multiplies by 0.001, so 50
        // comes back as 0.05.
        settings->focal_length = *length * 1000.f;
        settings->meter_scale = *scale;
        // A shader of this kind always reports itself enabled. Setting does not read the field, so
        // clearing it has no effect on the shader.
        settings->enabled = 1;
        return 1;
    }
    *fstop = settings->fstop;
    *focus = settings->focus_distance;
    *length = settings->focal_length * 0.001f;
    // Zero or a negative scale keeps the stored one: after a record with 0, a shader at its
    // default still has 1 unit per metre.
    if (settings->meter_scale > 0)
        *scale = settings->meter_scale;
    return 1;
}

// The panorama lens keeps its settings in its parameters. A block whose
// type is none of the three, or whose numbers are not finite, is not a
// panorama record (a depth-of-field record has a float there): refused.
int64_t panoramaInfo(vyrRay *, vyrShader *shader, int request, void *data)
{
    // The same protocol as dofInfo, with the same two requests but a different record behind
    // `data`, which is why the block is examined before it is stored.
    if (!data || (request != VYR_INFO_LENS_GET && request != VYR_INFO_LENS_SET))
        return 0;
    float *separation = floatSlot(shader, "eye_separation");
    int32_t *stereo = intSlot(shader, "stereo");
    int32_t *type = intSlot(shader, "panorama_type");
    int32_t *side = intSlot(shader, "side_by_side");
    float *fade = floatSlot(shader, "pole_fade");
    // As with the lens settings, one missing parameter refuses the whole request before any value
    // moves.
    if (!separation || !stereo || !type || !side || !fade)
        return 0;
    auto *settings = static_cast<vyrPanorama_settings *>(data);
    if (request == VYR_INFO_LENS_GET) {
        settings->eye_separation = *separation;
        // The flag is reduced to 0 or 1 in both directions, so a stored 2 is reported as 1.
        // `side_by_side` is passed through unchanged, as any nonzero value counts.
        settings->stereo = *stereo ? 1u : 0u;
        settings->type = *type;
        settings->side_by_side = *side;
        settings->pole_fade = *fade;
        return 1;
    }
    // Checked before the first write, so a refused record leaves every parameter as it was. The
    // range test works because the bits of an ordinary float make a huge integer: 5.6 read as an
    // int32_t is 1085485875, far outside the three types. The finite test keeps NaN and infinity
    // out of the stored separation and fade.
    if (settings->type < VYR_PANORAMA_SPHERICAL || settings->type > VYR_PANORAMA_STEREO_PERSPECTIVE ||
        !std::isfinite(settings->eye_separation) || !std::isfinite(settings->pole_fade))
        return 0;
    *separation = settings->eye_separation;
    *stereo = settings->stereo ? 1 : 0;
    *type = settings->type;
    *side = settings->side_by_side;
    *fade = settings->pole_fade;
    return 1;
}

// Picks the info function by exact definition name. "lens_hdri" and "pixel_buffer" get null, as
// does a null name, so those lenses answer no requests and are set through their parameters alone.
vyrShader_info_fn lensInfo(const char *definition)
{
    if (!definition)
        return nullptr;
    if (std::strcmp(definition, "rtrt_dof_effect") == 0)
        return dofInfo;
    return std::strcmp(definition, "lens_panorama_map") == 0 ? panoramaInfo : nullptr;
}

}  // namespace

vyrShader_catalogue_part vyr_catalogue_lenses()
{
    // The row count is deduced from the array, so adding a row needs no other change here. The
    // part keeps a pointer to kRows, which stays valid because the table has static storage. No
    // output table is passed, so these shaders list no output type.
    return vyr_catalogue_part(kRows, lensInfo);
}
