/*
 * Supplies the parameter rows of a surface, an environment and an image shader, and hands them to
 * the catalogue together with the function that finds a shader's request handler. Rows of one
 * shader have to stay next to each other, because the catalogue begins a new definition wherever
 * the shader name differs from the row before. Their order becomes the parameter order and so
 * fixes the offsets in the value block.
 */
#include "vyrrender/shaders/vyrshadercatalogue.h"

#include "vyrrender/shaders/vyrshaderinfo.h"
#include "vyrrender/shaders/vyrtype.h"

namespace {

// The environment requests find these parameters by exact name and type, so renaming a row such as
// "ground_size" or changing its type cuts it off from its request. The defaults of the environment
// are repeated as fallbacks where its report is filled (visible 1, radius 0, shadow_quality 1), so
// change both together.
constexpr vyrShader_catalogue_row kRows[] = {
    {"rtrt_surface", "base_color", VYR_TYPE_COLOR, 1, "-color- -tex- Base colour", {0.8, 0.8, 0.8, 0}},
    {"rtrt_surface", "roughness", VYR_TYPE_FLOAT, 1, "-tex- Microfacet roughness: 0 mirror, 1 matte", {0.5, 0, 0, 0}},
    {"rtrt_surface", "metallic", VYR_TYPE_FLOAT, 1, "-tex- 0 dielectric, 1 conductor tinted by the base colour", {0, 0, 0, 0}},
    {"rtrt_surface", "specular", VYR_TYPE_FLOAT, 0, "-specular- Weight of the specular layer", {1, 0, 0, 0}},
    {"rtrt_surface", "transmission", VYR_TYPE_FLOAT, 0, "0 opaque, 1 clear glass", {0, 0, 0, 0}},
    {"rtrt_surface", "ior", VYR_TYPE_FLOAT, 0, "Index of refraction", {1.5, 0, 0, 0}},
    {"rtrt_surface", "opacity", VYR_TYPE_FLOAT, 1, "-tex- Below 1 the surface is partly cut away", {1, 0, 0, 0}},
    {"rtrt_surface", "emission", VYR_TYPE_COLOR, 1, "-color- Radiance emitted from both faces", {0, 0, 0, 0}},
    {"rtrt_environment", "image", VYR_TYPE_STRING, 0, "-file- Lat-long HDR map; none: the colour alone", {0, 0, 0, 0}},
    {"rtrt_environment", "color", VYR_TYPE_COLOR, 0, "-color- Colour without a map, tint of a map", {1, 1, 1, 0}},
    {"rtrt_environment", "intensity", VYR_TYPE_FLOAT, 0, "Scale of the radiance", {1, 0, 0, 0}},
    {"rtrt_environment", "rotation", VYR_TYPE_FLOAT, 0, "Turn about the up axis, degrees", {0, 0, 0, 0}},
    {"rtrt_environment", "brightness", VYR_TYPE_FLOAT, 0, "Scale of the radiance on top of the intensity", {1, 0, 0, 0}},
    {"rtrt_environment", "gamma", VYR_TYPE_FLOAT, 0, "Gamma of the map", {1, 0, 0, 0}},
    {"rtrt_environment", "visible", VYR_TYPE_BOOL, 0, "Seen behind the scene", {1, 0, 0, 0}},
    {"rtrt_environment", "background_visible", VYR_TYPE_BOOL, 0, "The background image is shown", {1, 0, 0, 0}},
    {"rtrt_environment", "ground_shadows", VYR_TYPE_BOOL, 0, "The ground catches shadows", {1, 0, 0, 0}},
    {"rtrt_environment", "ground_size", VYR_TYPE_FLOAT, 0, "Extent of the shadow ground; 0: by the scene", {0, 0, 0, 0}},
    {"rtrt_environment", "ground_format", VYR_TYPE_BOOL, 0, "Round ground instead of square", {1, 0, 0, 0}},
    {"rtrt_environment", "ground_reflection", VYR_TYPE_BOOL, 0, "The ground mirrors the scene", {0, 0, 0, 0}},
    {"rtrt_environment", "detailed_shadows", VYR_TYPE_BOOL, 0, "Ground shadows in full detail", {1, 0, 0, 0}},
    {"rtrt_environment", "ambient_occlusion_shadows", VYR_TYPE_BOOL, 0, "Contact shadows on the ground", {0, 0, 0, 0}},
    {"rtrt_environment", "shadow_color", VYR_TYPE_COLOR, 0, "-color- Colour of ground shadows", {0, 0, 0, 0}},
    {"rtrt_environment", "faded_color", VYR_TYPE_COLOR, 0, "-color- Colour the ground fades into", {1, 1, 1, 0}},
    {"rtrt_environment", "shadow_quality", VYR_TYPE_FLOAT, 0, "Ground shadow quality, 0.5 to 5", {1, 0, 0, 0}},
    {"rtrt_environment", "offset", VYR_TYPE_FLOAT, 0, "Height of the environment's centre over the ground", {0, 0, 0, 0}},
    {"rtrt_environment", "radius", VYR_TYPE_FLOAT, 0, "Radius of a projected environment; 0: infinite", {0, 0, 0, 0}},
    {"rtrt_environment", "current_texture", VYR_TYPE_STRING, 0, "Shown in place of the map; ':' names a painted image", {0, 0, 0, 0}},
    {"rtrt_image", "file", VYR_TYPE_STRING, 0, "-file- Image file", {0, 0, 0, 0}},
    {"rtrt_image", "mapping", VYR_TYPE_INT, 0, "0: the mesh's texture coordinates", {0, 0, 0, 0}},
};

}  // namespace

// The rows have static storage, so the name and help pointers that the catalogue copies out of
// them hold until the program ends.
vyrShader_catalogue_part vyr_catalogue_renderer()
{
    // The function is asked once for each definition by name. It knows "rtrt_surface" and
    // "rtrt_environment"; for "rtrt_image" it gives null, so that definition carries no request
    // handler.
    return vyr_catalogue_part(kRows, vyr_builtin_shader_info);
}
