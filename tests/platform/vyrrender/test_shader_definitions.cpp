/*
 * Checks the built-in table of shader definitions and the code that relies on it. The first tests
 * look definitions up by name and compare parameter names, types, help tokens and output types.
 * Later ones parse scene text or use the scene's build interface, then read values back out of a
 * shader's parameter slots. The last one links shaders to each other and asks whether animation
 * reaches them through inputs, sub-shaders and lists, including a loop.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "vyrrender/scene/vyrmaterialfind.h"
#include "vyrrender/scene/vyrscenebuild.h"
#include "vyrrender/scene/vyrscenedb.h"
#include "vyrrender/scenefile/vyrsceneparser.h"
#include "vyrrender/shaders/vyrshader.h"
#include "vyrrender/shaders/vyrshaderdef.h"

namespace {

// Deletes its scene at the end of the test, also when a fatal assertion returns early. Copying is
// ruled out because two copies would delete the same scene twice.
struct Scene {
    Scene() : scene(vyr_scene_new()) {}
    ~Scene() { vyr_scene_delete(scene); }
    Scene(const Scene &) = delete;
    Scene &operator=(const Scene &) = delete;
    vyrScene *scene;
};

// Goes from shader name to definition, from parameter name to index, and from index to entry. A
// name that is not in the table ends as null, which the tests use to check that a parameter is
// absent.
const vyrShader_parameter_def *parameter(const char *shader, const char *name)
{
    const vyrShader_definition *def = vyr_shader_definition_find(shader);
    return vyr_shader_definition_parameter(def, vyr_shader_definition_parameter_find(def, name));
}

// False for an unknown parameter or one without help text; strstr must not be given a null
// pointer, so both are checked first.
bool helpHas(const char *shader, const char *name, const char *token)
{
    const vyrShader_parameter_def *p = parameter(shader, name);
    return p && p->help && std::strstr(p->help, token);
}

// The engine shaders the material graph's catalogue names, its aliases and
// the shaders the graph makes for itself.
constexpr const char *kGraphShaders[] = {
    "vyr_ies_light", "vyr_mesh_light", "vyr_point_light", "vyr_spotlight", "vyr_emissive", "vyr_advanced",
    "vyr_anisotropic", "vyr_gem", "vyr_glass", "vyr_translucent2", "metallic_paint", "vyr_plastic", "vyr_general",
    "vyr_leather", "vyr_velvet", "vyr_cloudy_plastic", "__measured", "vyr_multilayer_thinfilm", "vyr_diffuse",
    "vyr_constant", "vyr_window_glass", "vyr_glass_simple", "vyr_plastic_simple", "vyr_liquid", "vyr_paint",
    "vyr_metal", "vyr_thinfilm", "vyr_translucent", "vyr_xray", "vyr_toon", "show_wireframe", "vyr_ground",
    "vyr_cutaway", "vyr_moldtech_plastic", "zoduvu_paint", "vyr_scattering_medium", "vyr_generic", "vyr_debug",
    "vyr_debug2", "vyr_bump2roughness", "vyr_cloth_textured", "vyr_cloth_microcylinder", "vyr_granite",
    "vyr_worley", "vyr_scratches_worley", "vyr_spots", "vyr_wood2", "vyr_camouflage", "vyr_brushed_solid",
    "vyr_leather_tex", "vyr_wood", "vyr_marble", "vyr_noise", "vyr_fractal_noise", "vyr_color_gradient",
    "vyr_curvature", "vyr_occlusion_tex", "vyr_vertex_color", "vyr_volume", "__texture_map",
    "vyr_tiled_texturemap", "vyr_brushed2", "vyr_weave2", "vyr_mesh", "vyr_carbon", "vyr_brushed", "vyr_weave",
    "vyr_lattice_circular", "vyr_lattice_polygon", "__texture", "sequence_rgba", "matcap", "triplanar",
    "vyr_composite", "vyr_bumpmap", "vyr_label", "vyr_bumpmap_add", "vyr_color_distance", "vyr_color_adjust",
    "vyr_color_invert", "vyr_color_blend", "convert_rgba_to_float", "vyr_curve_randomize", "vyr_backside_mask",
    "vyr_ray_mask", "mapping2d", "vyr_object_info", "animation_color", "animation_float", "random_displace",
    "vyr_displace", "vyr_flakes", "vyr_bubbles",
    // Aliases.
    "bsdf_axf_svbrdf", "bsdf_axf_btf", "bsdf_axf_carpaint", "bsdf_axf_generic", "bsdf_radiance",
    "vyr_measured_bsdf", "vyr_rad_bsdf", "vyr_metal_coated", "vertex_color", "texture_rgb", "texture_rgba",
    "texture_normalmap_normal", "texture_bumpmap_normal", "texture2_rgba", "texture2_rgb",
    // Made by the graph itself.
    "vyr_texture_preview", "edgeshader_rgba_rgb", "edgeshader_rgba_rgb_animated", "edgeshader_rgba_float",
    "edgeshader_rgba_float_animated", "edgeshader_float_rgb", "edgeshader_float_rgb_animated",
    "edgeshader_float_rgba", "edgeshader_float_rgba_animated", "edgeshader_disabled"};

TEST(ShaderDefinitions, EveryGraphShaderHasATableEndedByTypeZeroWithSyncLast)
{
    // The three terms are the three parts of the list above: catalogue names, aliases and shaders
    // made by the graph. Adding a name to a part means raising its term here.
    EXPECT_EQ(sizeof kGraphShaders / sizeof kGraphShaders[0], 93u + 15u + 10u);
    for (const char *name : kGraphShaders) {
        const vyrShader_definition *def = vyr_shader_definition_find(name);
        ASSERT_NE(def, nullptr) << name;
        EXPECT_STREQ(def->name, name);
        const int32_t n = vyr_shader_definition_parameter_count(def);
        // Fatal because the checks below read entry n - 1, which exists only when there is at
        // least one parameter.
        ASSERT_GE(n, 1) << name;
        // The count leaves out the terminator, so entry n can be read: with n = 3 the parameters
        // are 0 to 2 and entry 3 has type none and a null name.
        EXPECT_EQ(def->parameters[n].type, VYR_TYPE_NONE) << name;
        EXPECT_EQ(def->parameters[n].name, nullptr) << name;
        // The last real entry is "sync", a bool marked internal in its help text; a new parameter
        // therefore goes before it.
        EXPECT_STREQ(def->parameters[n - 1].name, "sync") << name;
        EXPECT_EQ(def->parameters[n - 1].type, VYR_TYPE_BOOL) << name;
        EXPECT_NE(std::strstr(def->parameters[n - 1].help, "-internal-"), nullptr) << name;
        for (int32_t i = 0; i < n; ++i) {
            // Fatal, since strlen on the next line needs a real string.
            ASSERT_NE(def->parameters[i].name, nullptr) << name;
            // Names have at most 30 characters, which leaves room for the ending zero in 31 bytes.
            EXPECT_LT(std::strlen(def->parameters[i].name), 31u) << name;
            EXPECT_GT(def->parameters[i].size, 0) << name << " " << def->parameters[i].name;
        }
    }
    // Unknown names and null definitions give null or a count of 0, so lookups can be chained
    // without a check at each step, as parameter() does.
    EXPECT_EQ(vyr_shader_definition_find("no_such_shader"), nullptr);
    EXPECT_EQ(vyr_shader_definition_parameter(nullptr, 0), nullptr);
    EXPECT_EQ(vyr_shader_definition_parameter_count(nullptr), 0);
}

TEST(ShaderDefinitions, OutputTypesByKind)
{
    // The output type comes from the table and cannot be read off the name: edgeshader_float_rgba
    // gives RGBA, while texture2_rgba gives plain colour. vyr_bubbles has no output type at all.
    const struct {
        const char *shader;
        int32_t output;
    } cases[] = {
        {"vyr_advanced", VYR_TYPE_COLOR},          {"vyr_wood", VYR_TYPE_COLOR},
        {"convert_rgba_to_float", VYR_TYPE_FLOAT}, {"vyr_curvature", VYR_TYPE_FLOAT},
        {"animation_color", VYR_TYPE_COLOR_RGBA}, {"animation_float", VYR_TYPE_FLOAT},
        {"mapping2d", VYR_OUTPUT_MAPPING},         {"edgeshader_rgba_float", VYR_TYPE_FLOAT},
        {"edgeshader_float_rgba", VYR_TYPE_COLOR_RGBA}, {"edgeshader_float_rgb_animated", VYR_TYPE_COLOR},
        {"vyr_bubbles", VYR_OUTPUT_NONE},          {"texture2_rgba", VYR_TYPE_COLOR},
    };
    for (const auto &c : cases)
        EXPECT_EQ(vyr_shader_definition_output_type(vyr_shader_definition_find(c.shader)), c.output) << c.shader;
}

TEST(ShaderDefinitions, NamesMatchAsWrittenSpacesIncluded)
{
    // The trailing space is part of the stored name. Trimming it, in the table or in a lookup,
    // would break the match, as the next line shows.
    EXPECT_NE(parameter("vyr_cloudy_plastic", "cloudiness color "), nullptr);
    EXPECT_EQ(parameter("vyr_cloudy_plastic", "cloudiness color"), nullptr);
    // Only the first pair spells out its type; the compiler takes the type of the whole list from
    // it.
    for (const auto &[shader, name] : {std::pair<const char *, const char *>{"vyr_mesh_light", "visible to the eye"},
                                       {"vyr_cloudy_plastic", "transparency distance"},
                                       {"vyr_toon", "contour width is in pixels"},
                                       {"vyr_window_glass", "two sided"},
                                       {"metallic_paint", "clearcoat bump"},
                                       {"vyr_fractal_noise", "fall-off"}})
        EXPECT_NE(parameter(shader, name), nullptr) << shader << " \"" << name << "\"";
}

TEST(ShaderDefinitions, HelpTextsCarryTheHintTokens)
{
    EXPECT_TRUE(helpHas("vyr_advanced", "diffuse", "-color-"));
    EXPECT_TRUE(helpHas("vyr_advanced", "diffuse", "-tex-"));
    EXPECT_TRUE(helpHas("vyr_advanced", "roughness", "-roughness-"));
    EXPECT_TRUE(helpHas("vyr_advanced", "opacity_mode", "-hide-"));
    EXPECT_TRUE(helpHas("metallic_paint", "clearcoat bump", "-bumpshader-"));
    EXPECT_TRUE(helpHas("vyr_cutaway", "caps_shader", "-material-"));
    EXPECT_TRUE(helpHas("vyr_thinfilm", "thickness", "-unit/nm-"));
    EXPECT_TRUE(helpHas("vyr_point_light", "radius", "-unit/length-"));
    EXPECT_TRUE(helpHas("vyr_multilayer_thinfilm", "specification", "-text-"));
    EXPECT_TRUE(helpHas("vyr_wood", "transform_obj_to_uv", "-hide-"));
    // Compares the whole text, which fixes the layout too: the token with its limits comes first,
    // then a colon and the description.
    EXPECT_STREQ(parameter("vyr_gem", "abbe_number")->help, "-limits,0,200- :Dispersion; 0 none.");
    // Types the graph reads: shader inputs, lists, matrices and arrays.
    EXPECT_EQ(parameter("vyr_composite", "shaders")->type, VYR_TYPE_SHADER_LIST);
    // Inputs that take a shader have types of their own according to what they expect, here a
    // mapping and on the next line a float, rather than the plain shader type.
    EXPECT_EQ(parameter("mapping2d", "uv_shader")->type, VYR_TYPE_MAPPING_INPUT);
    EXPECT_EQ(parameter("vyr_scattering_medium", "density_multiplier")->type, VYR_TYPE_FLOAT_INPUT);
    EXPECT_EQ(parameter("vyr_wood", "transform_obj_to_uv")->type, VYR_TYPE_MATRIX);
    // An array's type is the array bit combined with the type of its elements, so strings and ints
    // differ only in the second part.
    EXPECT_EQ(parameter("vyr_tiled_texturemap", "textures")->type, VYR_TYPE_ARRAY | VYR_TYPE_STRING);
    EXPECT_EQ(parameter("vyr_cutaway", "exclude")->type, VYR_TYPE_ARRAY | VYR_TYPE_INT);
    // The first parameter of a conversion shader is its input.
    EXPECT_STREQ(vyr_shader_definition_find("edgeshader_rgba_float")->parameters[0].name, "input");
    // The disabled conversion still has a linkable first parameter, so a shader can be connected
    // to it.
    EXPECT_TRUE(vyr_type_is_link(vyr_shader_definition_find("edgeshader_disabled")->parameters[0].type));
}

TEST(ShaderDefinitions, AliasesShareTheirTables)
{
    for (const auto &[alias, of] : {std::pair<const char *, const char *>{"__texture_map", "texture_rgb"},
                                    {"texture2_rgb", "__texture"},
                                    {"bsdf_axf_carpaint", "__measured"},
                                    {"vertex_color", "vyr_vertex_color"}}) {
        const vyrShader_definition *a = vyr_shader_definition_find(alias);
        const vyrShader_definition *b = vyr_shader_definition_find(of);
        ASSERT_TRUE(a && b) << alias;
        // Fatal because the loop below indexes both tables with the count of the first.
        ASSERT_EQ(a->parameter_count, b->parameter_count) << alias;
        EXPECT_EQ(a->output_type, b->output_type) << alias;
        for (int32_t i = 0; i < a->parameter_count; ++i)
            EXPECT_STREQ(a->parameters[i].name, b->parameters[i].name) << alias;
    }
}

// The legacy image map's variants are shaders of their own: colour entries
// on the colour ones, the bump height on the bump ones, alpha on one.
TEST(ShaderDefinitions, TheLegacyTextureVariantsHaveTheirOwnEntries)
{
    // The colour flag decides which entries are expected: true means color_scale and default_color
    // without bump_scale, false means the reverse.
    const struct {
        const char *name;
        bool colour;
        int32_t output;
    } cases[] = {{"texture_rgb", true, VYR_TYPE_COLOR},
                 {"texture_rgba", true, VYR_TYPE_COLOR_RGBA},
                 {"texture_bumpmap_normal", false, VYR_TYPE_COLOR},
                 {"texture_normalmap_normal", false, VYR_TYPE_COLOR}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const vyrShader_definition *def = vyr_shader_definition_find(c.name);
        ASSERT_NE(def, nullptr);
        EXPECT_EQ(def->output_type, c.output);
        // These entries are shared by all four variants, whatever their colour flag.
        for (const char *name : {"texture", "texture2", "project", "scale_u", "shift_u", "transform_obj_to_uv"})
            EXPECT_NE(parameter(c.name, name), nullptr) << name;
        // Comparing presence with the flag tests both directions at once: a missing entry on a
        // colour variant fails, and so does a stray one on a bump variant.
        EXPECT_EQ(parameter(c.name, "color_scale") != nullptr, c.colour);
        EXPECT_EQ(parameter(c.name, "default_color") != nullptr, c.colour);
        EXPECT_EQ(parameter(c.name, "bump_scale") != nullptr, !c.colour);
    }
    // The variant with alpha output also has alpha in its default colour.
    EXPECT_EQ(parameter("texture_rgba", "default_color")->type, VYR_TYPE_COLOR_RGBA);
    EXPECT_EQ(parameter("vyr_carbon", "uvmap")->type, VYR_TYPE_MAPPING_INPUT);
}

TEST(ShaderDefinitions, LookupInASceneFindsBuiltInAndReadTypes)
{
    Scene s;
    // For a built-in name the scene lookup gives the very same definition, not a copy.
    EXPECT_EQ(vyr_shader_definition_lookup(s.scene, "vyr_glass"), vyr_shader_definition_find("vyr_glass"));
    EXPECT_EQ(vyr_shader_definition_lookup(s.scene, "made_up_shader"), nullptr);
    EXPECT_EQ(vyr_shader_definition_lookup(s.scene, nullptr), nullptr);
    std::string error;
    // The type is unknown before this parse, as checked above; reading a shader block that uses it
    // is what gives the scene a definition.
    ASSERT_TRUE(vyr_scene_parse_text(s.scene,
                                     "//---tovrin:oss:010---\nshader \"made_up_shader\" 1 {\n  weight 0.5\n}\n"
                                     "material \"M\" {\n  slot 0 @1\n  id 0\n}\n",
                                     error))
        << error;
    const vyrShader_definition *made = vyr_shader_definition_lookup(s.scene, "made_up_shader");
    ASSERT_NE(made, nullptr);
    // "weight" is the only parameter in the text and gets index 0.
    EXPECT_EQ(vyr_shader_definition_parameter_find(made, "weight"), 0);
    // A definition made from scene text ends with the same type-none entry as the built-in ones,
    // so code that walks to the terminator works on both.
    EXPECT_EQ(made->parameters[made->parameter_count].type, VYR_TYPE_NONE);
    // The type belongs to the scene that read it, so without a scene it cannot be found.
    EXPECT_EQ(vyr_shader_definition_lookup(nullptr, "made_up_shader"), nullptr);
}

TEST(ShaderDefinitions, ShaderInputsOfAKindTakeShadersFromSceneText)
{
    Scene s;
    std::string error;
    // Shader 1 is given to shader 2 by number, where a float input is expected. The second
    // parameter has a space in its name and is therefore quoted in the text.
    ASSERT_TRUE(vyr_scene_parse_text(s.scene,
                                     "//---tovrin:oss:010---\nshader \"vyr_noise\" 1 {\n}\n"
                                     "shader \"vyr_scattering_medium\" 2 {\n  density_multiplier @1\n"
                                     "  \"transparency distance\" 0.5\n}\n"
                                     "material \"Fog\" {\n  slot 0 @2\n  id 0\n}\n",
                                     error))
        << error;
    const vyrMaterial *fog = vyr_material_get(s.scene, 0);
    ASSERT_NE(fog, nullptr);
    // The lookup names the type as well as the parameter, so the caller states how the bytes
    // behind the returned address are to be read.
    const void *slot = vyr_shader_parameter_slot_typed(fog->shader, "density_multiplier", VYR_TYPE_FLOAT_INPUT);
    ASSERT_NE(slot, nullptr);
    const vyrShader *noise = nullptr;
    // For a shader input the slot holds a pointer to the other shader. Copying the bytes avoids
    // any assumption about the type or alignment of the untyped address.
    std::memcpy(&noise, slot, sizeof noise);
    ASSERT_NE(noise, nullptr);
    EXPECT_STREQ(vyr_shader_definition(noise)->name, "vyr_noise");
    float distance = 0;
    std::memcpy(&distance, vyr_shader_parameter_slot_typed(fog->shader, "transparency distance", VYR_TYPE_FLOAT),
                sizeof distance);
    EXPECT_FLOAT_EQ(distance, 0.5f);
}

TEST(SceneBuild, MaterialsAndShadersBuiltInTheSceneAreFoundByName)
{
    Scene s;
    vyrScene_build *build = vyr_get_scene_api(s.scene);
    ASSERT_NE(build, nullptr);
    // Both getters lead to one build object per scene, so work begun through one can go on through
    // the other.
    EXPECT_EQ(vyr_get_scene_render(s.scene), build);
    EXPECT_EQ(vyr_get_scene_api(nullptr), nullptr);

    // An unknown type opens nothing, which is why the current shader stays null.
    EXPECT_FALSE(build->shader_begin("no_such_shader"));
    EXPECT_EQ(build->shader_current(), nullptr);
    // The order matters: flags and shaders go to the material opened here, and only material_end()
    // returns the finished one.
    ASSERT_TRUE(build->material_begin("Sub 1"));
    build->material_flags(VYR_MATERIAL_METER_SCALED);
    ASSERT_TRUE(build->shader_begin("vyr_constant"));
    // The pointer is taken while the shader is still open, then used after shader_end() to attach
    // it to slot 0.
    vyrShader *shader = build->shader_current();
    ASSERT_NE(shader, nullptr);
    build->shader_end();
    build->material_shader(0, shader);
    vyrMaterial *material = build->material_end();
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(vyr_material_find(s.scene, "Sub 1", 48), material);
    EXPECT_EQ(material->shader, shader);
    EXPECT_EQ(material->flags, uint32_t(VYR_MATERIAL_METER_SCALED));
    EXPECT_STREQ(vyr_shader_definition(shader)->name, "vyr_constant");
    // The finished material has an id and can be found by it as well as by name.
    EXPECT_EQ(vyr_material_get(s.scene, material->id), material);
    // Outside a material nothing is built.
    EXPECT_EQ(build->material_end(), nullptr);
    // An empty name is refused, so no material is opened.
    EXPECT_FALSE(build->material_begin(""));
}

TEST(ShaderAnimation, DependenceFollowsSubShadersInputsAndLists)
{
    Scene s;
    vyrScene_build *build = vyr_get_scene_api(s.scene);
    // Builds a shader outside any material and returns it. The check is not fatal because a lambda
    // that returns a value cannot use a fatal assertion.
    auto make = [&](const char *type) {
        EXPECT_TRUE(build->shader_begin(type)) << type;
        vyrShader *shader = build->shader_current();
        build->shader_end();
        return shader;
    };
    vyrShader *surface = make("vyr_plastic_simple");
    vyrShader *fade = make("animation_color");
    EXPECT_FALSE(vyr_shader_is_animation_dependent(surface));
    EXPECT_TRUE(vyr_shader_is_animation_dependent(fade));
    // Linking an animated colour into one input is enough to make the whole surface depend on
    // animation; no value of its own changes.
    vyr_set_subshader(surface, vyr_shader_parameter_find(surface, "diffuse"), fade);
    EXPECT_TRUE(vyr_shader_is_animation_dependent(surface));
    // Through a composite's list and a bump map's shader, cycles cut.
    vyr_clear_subshader(surface, vyr_shader_parameter_find(surface, "diffuse"));
    vyrShader *bump = make("vyr_bumpmap");
    vyrShader *composite = make("vyr_composite");
    // The bump map's shader slot is filled directly with the address of the composite.
    std::memcpy(vyr_shader_parameter_slot_typed(bump, "shader", VYR_TYPE_SHADER), &composite, sizeof composite);
    // The composite has no layers yet, so nothing animated can be reached.
    EXPECT_FALSE(vyr_shader_is_animation_dependent(bump));
    vyrArray_value layers;
    // The array value holds only an address and a count, and copying it into the slot copies those
    // two. The composite then uses this very block, so it must not be freed here.
    layers.data = vyr_malloc(2 * sizeof(vyrShader *));
    layers.count = 2;
    // The first layer is the bump map that already leads to the composite, which closes a loop;
    // the animated shader comes second.
    vyrShader *list[2] = {bump, make("animation_float")};
    std::memcpy(layers.data, list, sizeof list);
    std::memcpy(vyr_shader_parameter_slot_typed(composite, "shaders", VYR_TYPE_SHADER_LIST), &layers, sizeof layers);
    // The walk goes from bump to composite and meets bump again. It has to stop there without
    // giving up on the list, because only the second layer makes the answer true.
    EXPECT_TRUE(vyr_shader_is_animation_dependent(bump));
    EXPECT_FALSE(vyr_shader_is_animation_dependent(nullptr));
    EXPECT_EQ(vyr_shader_output_type(fade), VYR_TYPE_COLOR_RGBA);
}

} // namespace
