#include "vyrrender/shaders/vyrshadercatalogue.h"

#include "vyrrender/shaders/vyrshaderinfo.h"
#include "vyrrender/shaders/vyrtype.h"

// Help-text markers: "-tex-" a texture may drive the value, "-color-" a
// colour picker edits it, "-specular-" it belongs to the specular layer,
// "-file-" the text names a texture file, "-hide-" kept out of plain edits.
namespace {

constexpr vyrShader_catalogue_row kRows[] = {
    // A layered surface: the everyday material.
    {"vyr_advanced", "diffuse", VYR_TYPE_COLOR, 1, "-color- -tex- Diffuse colour", {0.8, 0.8, 0.8, 0}},
    {"vyr_advanced", "diffuse_map", VYR_TYPE_STRING, 0, "-file- -hide- Texture file of the diffuse colour", {0, 0, 0, 0}},
    {"vyr_advanced", "specular", VYR_TYPE_COLOR, 1, "-specular- -color- -tex- Specular colour", {1, 1, 1, 0}},
    {"vyr_advanced", "specular_weight", VYR_TYPE_FLOAT, 0, "-specular- Weight of the specular layer", {1, 0, 0, 0}},
    {"vyr_advanced", "roughness", VYR_TYPE_FLOAT, 1, "-tex- Microfacet roughness: 0 mirror, 1 matte", {0.4, 0, 0, 0}},
    {"vyr_advanced", "metallic", VYR_TYPE_FLOAT, 0, "0 dielectric, 1 conductor tinted by the diffuse colour", {0, 0, 0, 0}},
    {"vyr_advanced", "transparency", VYR_TYPE_FLOAT, 0, "0 opaque, 1 clear glass", {0, 0, 0, 0}},
    {"vyr_advanced", "ior", VYR_TYPE_FLOAT, 0, "Index of refraction", {1.5, 0, 0, 0}},
    {"vyr_advanced", "opacity", VYR_TYPE_FLOAT, 1, "-tex- Below 1 the surface is partly cut away", {1, 0, 0, 0}},
    {"vyr_advanced", "opacity_mode", VYR_TYPE_INT, 0, "-hide- 1 opacity value, 2 opacity map, 3 diffuse alpha", {2, 0, 0, 0}},
    {"vyr_advanced", "use_diffuse_map_alpha", VYR_TYPE_INT, 0, "-hide- 1: the diffuse map's alpha cuts the surface", {0, 0, 0, 0}},
    {"vyr_advanced", "emission", VYR_TYPE_COLOR, 1, "-color- Radiance emitted from both faces", {0, 0, 0, 0}},
    // Layers over each other; the last layer is on top.
    {"vyr_composite", "shaders", VYR_TYPE_SHADER_LIST, 0, "The layers, bottom first", {0, 0, 0, 0}},
    {"vyr_composite", "opacity_map", VYR_TYPE_BOOL, 0, "The first layer's diffuse alpha masks the others", {0, 0, 0, 0}},
    // A bump map around a material.
    {"vyr_bumpmap", "bumpmap", VYR_TYPE_SHADER, 0, "-tex- Height texture", {0, 0, 0, 0}},
    {"vyr_bumpmap", "shader", VYR_TYPE_SHADER, 0, "The material bumped", {0, 0, 0, 0}},
    {"vyr_bumpmap", "bump_scale", VYR_TYPE_FLOAT, 0, "Height of the bumps", {1, 0, 0, 0}},
    // Shows one node of a material's network on the material's surface.
    {"vyr_texture_preview", "node", VYR_TYPE_SHADER, 0, "The previewed node", {0, 0, 0, 0}},
    {"vyr_texture_preview", "material", VYR_TYPE_SHADER, 0, "The material around it", {0, 0, 0, 0}},
    {"vyr_texture_preview", "mode", VYR_TYPE_INT, 0, "-hide- 0 node, 1 material, 2 both, 3 node alone", {0, 0, 0, 0}},
    // Blends a material towards a colour.
    {"vyr_fade", "shader", VYR_TYPE_SHADER, 0, "The material faded", {0, 0, 0, 0}},
    {"vyr_fade", "fade", VYR_TYPE_FLOAT, 0, "0 the material, 1 the colour", {0, 0, 0, 0}},
    {"vyr_fade", "color", VYR_TYPE_COLOR, 0, "-color- Colour faded to", {1, 1, 1, 0}},
    // Cuts a material away where rays meet it.
    {"vyr_cutaway", "shader", VYR_TYPE_SHADER, 0, "The material cut", {0, 0, 0, 0}},
    {"vyr_cutaway", "cut", VYR_TYPE_BOOL, 0, "Rays pass through the surface", {1, 0, 0, 0}},
    // Lights. A mesh light makes its object glow; the others light the scene
    // from the centre of the object that carries them.
    {"vyr_mesh_light", "color", VYR_TYPE_COLOR, 1, "-color- -tex- Emitted colour", {1, 1, 1, 0}},
    {"vyr_mesh_light", "intensity", VYR_TYPE_FLOAT, 0, "Radiance scale", {1, 0, 0, 0}},
    {"vyr_point_light", "color", VYR_TYPE_COLOR, 0, "-color- Light colour", {1, 1, 1, 0}},
    {"vyr_point_light", "intensity", VYR_TYPE_FLOAT, 0, "Radiant intensity, W/sr", {10, 0, 0, 0}},
    {"vyr_point_light", "position", VYR_TYPE_VECTOR, 0, "-hide- Offset from the object's centre", {0, 0, 0, 0}},
    {"vyr_spotlight", "color", VYR_TYPE_COLOR, 0, "-color- Light colour", {1, 1, 1, 0}},
    {"vyr_spotlight", "intensity", VYR_TYPE_FLOAT, 0, "Radiant intensity, W/sr", {10, 0, 0, 0}},
    {"vyr_spotlight", "inner_angle", VYR_TYPE_FLOAT, 0, "Half angle of full intensity, degrees", {20, 0, 0, 0}},
    {"vyr_spotlight", "outer_angle", VYR_TYPE_FLOAT, 0, "Half angle of the cone's edge, degrees", {30, 0, 0, 0}},
    {"vyr_spotlight", "direction", VYR_TYPE_FLOAT4, 0, "-hide- Direction in the object's space", {0, -1, 0, 0}},
    {"vyr_ies_light", "color", VYR_TYPE_COLOR, 0, "-color- Light colour", {1, 1, 1, 0}},
    {"vyr_ies_light", "intensity", VYR_TYPE_FLOAT, 0, "Radiant intensity, W/sr", {10, 0, 0, 0}},
    {"vyr_ies_light", "ies_file", VYR_TYPE_STRING, 0, "-file- Photometric profile", {0, 0, 0, 0}},
};

vyrShader_info_fn materialInfo(const char *) { return vyr_surface_info; }

}  // namespace

vyrShader_catalogue_part vyr_catalogue_materials()
{
    return vyr_catalogue_part(kRows, materialInfo);
}
