/*
 * Describes, as constant data keyed by shader name, how each known surface shader maps to a
 * material model of the tracer. The main table names the parameters behind each property, the
 * constants that go with them and the features left out. A second table adds what glass needs, and
 * a third names the parameter that makes a left-out feature irrelevant. A conversion looks up the
 * main row first and uses the shader's name again for the other two. The tables are never written
 * after compilation, so lookups need no lock, and the pointers they return stay valid for the
 * whole run and must not be freed.
 */
#include "vyrrender/render/vyrsurfacemapping.h"

#include <cstring>

namespace {

using M = vyrSurface_model;

// shader, model, colour, specular, weight, roughness, ior, intensity,
// emission, metallic, transmission, opacity, inner; constant specular
// weight, roughness, metallic, transmission; conserving; what is missing.
constexpr vyrSurface_mapping kRows[] = {
    // Lights: their surfaces glow; the light itself is vyr_light_to_pt's.
    {"vyr_ies_light", M::Emission, "color", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
     nullptr, nullptr, 0, 0.5f, 0, 0, false, ""},
    {"vyr_mesh_light", M::Emission, "color", nullptr, nullptr, nullptr, nullptr, "intensity", nullptr, nullptr,
     nullptr, nullptr, nullptr, 0, 0.5f, 0, 0, false, ""},
    {"vyr_point_light", M::Emission, "color", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
     nullptr, nullptr, 0, 0.5f, 0, 0, false, ""},
    {"vyr_spotlight", M::Emission, "color", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
     nullptr, nullptr, 0, 0.5f, 0, 0, false, ""},
    {"vyr_emissive", M::Emission, "color", nullptr, nullptr, nullptr, nullptr, "intensity", nullptr, nullptr, nullptr,
     nullptr, nullptr, 0, 0.5f, 0, 0, false, ""},
    // Materials.
    {"vyr_advanced", M::Layered, "diffuse", "specular", "specular_weight", "roughness", "ior", nullptr, "emission",
     "metallic", "transparency", "opacity", nullptr, 1, 0.4f, 0, 0, true,
     "diffuse transmission, ambient"},
    {"vyr_anisotropic", M::Layered, "diffuse", "specular", nullptr, "roughness_x", nullptr, nullptr, nullptr, nullptr,
     nullptr, nullptr, nullptr, 1, 0.3f, 0, 0, true, ""},
    {"vyr_gem", M::Glass, "color", nullptr, nullptr, nullptr, "ior", nullptr, nullptr, nullptr, nullptr, nullptr,
     nullptr, 1, 0, 0, 1, true, ""},
    {"vyr_glass", M::Glass, "transmission", nullptr, nullptr, nullptr, "ior", nullptr, nullptr, nullptr, nullptr,
     nullptr, nullptr, 1, 0, 0, 1, true, "outside medium"},
    {"vyr_translucent2", M::Layered, "diffuse", "specular", nullptr, "roughness", "ior", nullptr, nullptr, nullptr,
     nullptr, nullptr, nullptr, 1, 0.2f, 0, 0, true, "subsurface scattering"},
    {"metallic_paint", M::Layered, "base", nullptr, nullptr, "metal_roughness", nullptr, nullptr, nullptr, nullptr,
     nullptr, nullptr, nullptr, 0, 0.3f, 0, 0, true, ""},
    {"vyr_plastic", M::Layered, "diffuse", "specular", nullptr, "roughness", "ior", nullptr, nullptr, nullptr,
     "specular_transmission", nullptr, nullptr, 1, 0.1f, 0, 0, true, "diffuse transmission"},
    {"vyr_general", M::Layered, "diffuse", "specular", nullptr, "roughness", "ior", nullptr, nullptr, nullptr,
     "transmission", nullptr, nullptr, 1, 0.2f, 0, 0, true, ""},
    {"vyr_leather", M::Layered, "color1", nullptr, "specularity", "roughness", nullptr, nullptr, nullptr, nullptr,
     nullptr, nullptr, nullptr, 0.3f, 0.4f, 0, 0, true, "grain pattern and its second colour"},
    {"vyr_velvet", M::Layered, "diffuse", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
     nullptr, nullptr, 0, 1, 0, 0, true, ""},
    {"vyr_cloudy_plastic", M::Glass, "cloudiness color ", nullptr, nullptr, nullptr, "ior", nullptr, nullptr, nullptr,
     nullptr, nullptr, nullptr, 1, 0, 0, 1, true, "volume scattering (an absorbing glass)"},
    {"__measured", M::Layered, "diffuse_tint", "specular_tint", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
     nullptr, nullptr, nullptr, 1, 0.3f, 0, 0, true, "measured data (the tints over a plastic)"},
    // The measured materials under their own names.
    {"bsdf_axf_svbrdf", M::Layered, "diffuse_tint", "specular_tint", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
     nullptr, nullptr, nullptr, 1, 0.3f, 0, 0, true, "measured data (the tints over a plastic)"},
    {"bsdf_axf_btf", M::Layered, "diffuse_tint", "specular_tint", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
     nullptr, nullptr, nullptr, 1, 0.3f, 0, 0, true, "measured data (the tints over a plastic)"},
    {"bsdf_axf_carpaint", M::Layered, "diffuse_tint", "specular_tint", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
     nullptr, nullptr, nullptr, 1, 0.3f, 0, 0, true, "measured data (the tints over a plastic)"},
    {"bsdf_axf_generic", M::Layered, "diffuse_tint", "specular_tint", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
     nullptr, nullptr, nullptr, 1, 0.3f, 0, 0, true, "measured data (the tints over a plastic)"},
    {"bsdf_radiance", M::Layered, "diffuse_tint", "specular_tint", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
     nullptr, nullptr, nullptr, 1, 0.3f, 0, 0, true, "measured data (the tints over a plastic)"},
    {"vyr_measured_bsdf", M::Layered, "diffuse_tint", "specular_tint", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
     nullptr, nullptr, nullptr, 1, 0.3f, 0, 0, true, "measured data (the tints over a plastic)"},
    {"vyr_rad_bsdf", M::Layered, "diffuse_tint", "specular_tint", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
     nullptr, nullptr, nullptr, 1, 0.3f, 0, 0, true, "measured data (the tints over a plastic)"},
    {"vyr_multilayer_thinfilm", M::Layered, "color", nullptr, nullptr, "roughness", nullptr, nullptr, nullptr,
     nullptr, nullptr, nullptr, nullptr, 1, 0.1f, 0, 0, true, "the layer build-up (a plastic of the substrate colour)"},
    {"vyr_diffuse", M::Layered, "diffuse", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
     nullptr, nullptr, 0, 1, 0, 0, true, ""},
    {"vyr_constant", M::Emission, "color", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
     nullptr, nullptr, 0, 1, 0, 0, false, "unlit colour (shown as emission)"},
    {"vyr_window_glass", M::Glass, "transmission", nullptr, nullptr, nullptr, "ior", nullptr, nullptr, nullptr,
     nullptr, nullptr, nullptr, 1, 0, 0, 1, true, ""},
    {"vyr_glass_simple", M::Glass, "color", nullptr, nullptr, nullptr, "ior", nullptr, nullptr, nullptr, nullptr,
     nullptr, nullptr, 1, 0, 0, 1, true, ""},
    {"vyr_plastic_simple", M::Layered, "diffuse", "specular", nullptr, "roughness", "ior", nullptr, nullptr, nullptr,
     nullptr, nullptr, nullptr, 1, 0.2f, 0, 0, true, ""},
    {"vyr_liquid", M::Glass, "color", nullptr, nullptr, nullptr, "ior", nullptr, nullptr, nullptr, nullptr, nullptr,
     nullptr, 1, 0, 0, 1, true, "outside medium"},
    {"vyr_paint", M::Layered, "color", nullptr, "glossy", "roughness", "ior", nullptr, nullptr, nullptr, nullptr,
     nullptr, nullptr, 1, 0.3f, 0, 0, true, ""},
    {"vyr_metal", M::Conductor, "color", nullptr, nullptr, "roughness", nullptr, nullptr, nullptr, nullptr, nullptr,
     nullptr, nullptr, 0, 0.2f, 1, 0, true, ""},
    {"vyr_metal_coated", M::Conductor, "color", nullptr, nullptr, "roughness", nullptr, nullptr, nullptr, nullptr,
     nullptr, nullptr, nullptr, 0, 0.2f, 1, 0, true, ""},
    {"vyr_thinfilm", M::Glass, "color_filter", nullptr, nullptr, nullptr, "ior", nullptr, nullptr, nullptr, nullptr,
     nullptr, nullptr, 1, 0, 0, 1, true, ""},
    {"vyr_translucent", M::Layered, "diffuse", "specular_color", "specularity", "roughness", "ior", nullptr, nullptr,
     nullptr, nullptr, nullptr, nullptr, 0.5f, 0.2f, 0, 0, true, "subsurface scattering, texture colour"},
    {"vyr_xray", M::Emission, "color", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
     nullptr, nullptr, 0, 1, 0, 0, false, "x-ray look (a flat glow)"},
    {"vyr_toon", M::Layered, "color", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
     nullptr, 0, 1, 0, 0, true, "contours, banded shading"},
    {"show_wireframe", M::Layered, "base_color", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
     "base_transmission", nullptr, nullptr, 0, 1, 0, 0, true, "wires"},
    {"vyr_ground", M::Layered, "shadow_color", "specular", nullptr, "roughness", "ior", nullptr, nullptr, nullptr,
     nullptr, nullptr, nullptr, 1, 0, 0, 0, true, "reflection"},
    {"vyr_cutaway", M::Wrapper, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
     nullptr, "shader", 0, 0, 0, 0, true, "caps"},
    {"vyr_moldtech_plastic", M::Layered, "color", nullptr, nullptr, "roughness", "ior", nullptr, nullptr, nullptr,
     nullptr, nullptr, nullptr, 1, 0.3f, 0, 0, true, "grain texture"},
    {"zoduvu_paint", M::Layered, "color", nullptr, nullptr, "roughness", "ior", nullptr, nullptr, nullptr, nullptr,
     nullptr, nullptr, 1, 0.2f, 0, 0, true, "paint description"},
    {"vyr_scattering_medium", M::Glass, "transmission", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
     nullptr, nullptr, nullptr, nullptr, 1, 0, 0, 1, true, "volume scattering (an absorbing glass)"},
    {"vyr_generic", M::Layered, "diffuse", nullptr, nullptr, "roughness", "ior", nullptr, "emission", "metallic",
     "transmission", nullptr, nullptr, 1, 0.3f, 0, 0, true, "specular colour (reflectance follows the index)"},
    {"vyr_debug", M::Layered, "color", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
     nullptr, nullptr, 0, 1, 0, 0, true, "debug views (a diffuse of the colour)"},
    {"vyr_debug2", M::Layered, "color", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
     nullptr, nullptr, 0, 1, 0, 0, true, "debug views (a diffuse of the colour)"},
    {"vyr_bump2roughness", M::Wrapper, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
     nullptr, nullptr, "shader", 0, 0, 0, 0, true, ""},
    {"vyr_cloth_textured", M::Layered, "warp_color", nullptr, nullptr, "roughness", nullptr, nullptr, nullptr,
     nullptr, nullptr, nullptr, nullptr, 0, 0.5f, 0, 0, true, "weave pattern, weft colour"},
    {"vyr_cloth_microcylinder", M::Layered, "color", nullptr, nullptr, "roughness", nullptr, nullptr, nullptr,
     nullptr, nullptr, nullptr, nullptr, 0, 0.5f, 0, 0, true, ""},
    // Wrappers the graph puts around materials.
    {"vyr_composite", M::Wrapper, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
     nullptr, "shaders", 0, 0, 0, 0, true,
     "an opacity map's alpha and inverse modes (its first channel cuts the surface); the labels over the material "
     "give their colour alone"},
    {"vyr_bumpmap", M::Wrapper, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
     nullptr, "shader", 0, 0, 0, 0, true, ""},
    {"vyr_label", M::Wrapper, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
     nullptr, "shader", 0, 0, 0, 0, true, ""},
    {"vyr_texture_preview", M::Wrapper, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
     nullptr, nullptr, "material", 0, 0, 0, 0, true, "the previewed node (the material alone)"},
};

// The fields are filled by position, so a new column has to be added to every row at the same
// place. A null string means that the shader has no parameter for that property. Each shader whose
// main row has the Glass model has a row here too, and a new one should get its own.
// "vyr_advanced" is the exception: its model is Layered, but it has a transmission roughness of
// its own. The flag is true for "vyr_window_glass" and "vyr_thinfilm" only, the two rows that name
// neither a roughness nor a transparency parameter.
constexpr vyrGlass_mapping kGlassRows[] = {
    {"vyr_advanced", "roughness_transmission", nullptr, false, nullptr, nullptr},
    {"vyr_gem", "roughness", "transparency", false, nullptr, "abbe_number"},
    {"vyr_glass", "roughness", "thickness", false, nullptr, "abbe_number"},
    {"vyr_cloudy_plastic", "roughness", "transparency distance", false, nullptr, nullptr},
    {"vyr_window_glass", nullptr, nullptr, true, "two sided", nullptr},
    {"vyr_glass_simple", "roughness", "transparency", false, nullptr, nullptr},
    {"vyr_liquid", nullptr, "transparency", false, nullptr, nullptr},
    {"vyr_scattering_medium", nullptr, "transparency distance", false, nullptr, nullptr},
    {"vyr_thinfilm", nullptr, nullptr, true, nullptr, nullptr},
};

// Each row reads: shader, feature, parameter, and the value at which that parameter leaves the
// feature without effect. The neutral value is not 0 everywhere: an "ior_out" of 1 is plain air
// outside the glass, so nothing is lost by ignoring it, while a "diffuse_transmission" of 0 lets
// no light through. The feature text must equal one item of the comma-separated list in the
// shader's main row, letter for letter. Rewording "outside medium" there without changing it here
// would break the link silently, and the lookup would simply find no gate.
constexpr vyrFeature_gate kGates[] = {
    {"vyr_advanced", "diffuse transmission", "diffuse_transmission", 0.f},
    {"vyr_advanced", "ambient", "ambient", 0.f},
    {"vyr_plastic", "diffuse transmission", "diffuse_transmission", 0.f},
    {"vyr_glass", "outside medium", "ior_out", 1.f},
    {"vyr_ground", "reflection", "specular", 0.f},
};

} // namespace

// Takes one feature at a time, not the whole list of a row: "diffuse transmission, ambient"
// matches nothing, and neither does " ambient" with the blank left after the comma. The caller has
// to split and trim first.
const vyrFeature_gate *vyr_feature_gate_find(const char *shader, const char *feature)
{
    // strcmp must not be given a null pointer, so a missing name is answered here like an unknown
    // one.
    if (!shader || !feature)
        return nullptr;
    // Both names have to match, because a shader can have several gates and a feature can belong
    // to several shaders. For "vyr_advanced" and "ambient" the first row agrees in the shader
    // only, and the second is returned with its parameter "ambient" and the value 0.
    for (const vyrFeature_gate &gate : kGates)
        if (std::strcmp(gate.shader, shader) == 0 && std::strcmp(gate.feature, feature) == 0)
            return &gate;
    // No gate means that no parameter is known to switch the feature off. "outside medium" of
    // "vyr_liquid" ends here, although the same feature of "vyr_glass" has a gate.
    return nullptr;
}

// Answers for any shader with a row in the glass table, whatever its model in the main table. A
// caller must therefore not take a result as proof that the shader is a pure glass: "vyr_advanced"
// gets one as well.
const vyrGlass_mapping *vyr_glass_mapping_find(const char *shader)
{
    if (!shader)
        return nullptr;
    // Names are compared whole and with their case, so "vyr_glass" does not stop at
    // "vyr_glass_simple" or the other way round. The order of the rows has no influence as long as
    // no name appears twice.
    for (const vyrGlass_mapping &row : kGlassRows)
        if (std::strcmp(row.shader, shader) == 0)
            return &row;
    // Null is an ordinary answer, not an error: "vyr_plastic" ends here although its main row
    // names a transmission parameter. Callers have to test for it before reading a field.
    return nullptr;
}

// Gives the whole main table, for callers that go through all the shaders rather than ask for one.
// The table has no closing row, so a loop has to stop at the count; reading on until a null name
// would run past the end.
const vyrSurface_mapping *vyr_surface_mappings(size_t *count)
{
    // The count follows from the sizes and so stays right when rows are added or removed. It has
    // to be taken here, where the array type is known: the caller sees only a pointer, whose size
    // says nothing about the rows. A caller that wants just the first row may pass null.
    if (count)
        *count = sizeof kRows / sizeof kRows[0];
    return kRows;
}

// Finds the row of the shader named and does not look inside wrappers. For "vyr_bumpmap" the
// answer is a Wrapper row with no colour or roughness parameter, only the name of the parameter
// that holds the inner material, "shader". The caller has to follow that one and look up the
// shader it finds there. The name of that parameter differs between wrappers: "vyr_composite" has
// "shaders" and "vyr_texture_preview" has "material".
const vyrSurface_mapping *vyr_surface_mapping_find(const char *shader)
{
    // A shader without a name gets the same answer as an unknown one, so callers need a single
    // null test for both.
    if (!shader)
        return nullptr;
    // A plain search from the top that stops at the first match: "vyr_gem" is found at the eighth
    // row, after the five lights and two other materials. If a name were entered twice, the later
    // row would never be reached.
    for (const vyrSurface_mapping &row : kRows)
        if (std::strcmp(row.shader, shader) == 0)
            return &row;
    // Reached only after every row has been compared. A new shader stays unknown to the lookup
    // until it has a row in the main table; an entry in the glass or gate table alone does not
    // change this answer.
    return nullptr;
}
