#include <gtest/gtest.h>

#include <cstring>

#include "vyrrender/vyrscenetopt_parts.h"
#include "vyrrender/vyrshader.h"
#include "vyrrender/vyrshaderdef.h"
#include "vyrrender/vyrshaderinfo.h"

namespace {

struct ShaderDelete {
    void operator()(vyrShader *s) const { vyr_shader_delete(s); }
};
using ShaderPtr = std::unique_ptr<vyrShader, ShaderDelete>;

ShaderPtr make(const char *name)
{
    const vyrShader_definition *def = vyr_shader_definition_find(name);
    EXPECT_NE(def, nullptr) << name;
    return ShaderPtr(def ? vyr_shader_create(def) : nullptr);
}

void setColor(vyrShader *s, const char *name, float r, float g, float b)
{
    const float rgb[3] = {r, g, b};
    std::memcpy(vyr_shader_parameter_slot(s, vyr_shader_parameter_find(s, name)), rgb, sizeof rgb);
}

TEST(MaterialShaders, CatalogueHasTheFamilyWithMarkedHelp)
{
    for (const char *name : {"vyr_advanced", "vyr_composite", "vyr_bumpmap", "vyr_texture_preview", "vyr_fade",
                             "vyr_cutaway", "vyr_mesh_light", "vyr_point_light", "vyr_spotlight", "vyr_ies_light"})
        EXPECT_NE(vyr_shader_definition_find(name), nullptr) << name;
    ShaderPtr advanced = make("vyr_advanced");
    EXPECT_NE(std::strstr(vyr_shader_parameter_help(advanced.get(), "diffuse"), "-color-"), nullptr);
    EXPECT_NE(std::strstr(vyr_shader_parameter_help(advanced.get(), "specular"), "-specular-"), nullptr);
}

TEST(MaterialShaders, WrappersRenderTheMaterialInside)
{
    ShaderPtr advanced = make("vyr_advanced");
    setColor(advanced.get(), "diffuse", 0.1f, 0.2f, 0.9f);
    ShaderPtr bump = make("vyr_bumpmap");
    vyrShader *inner = advanced.get();
    std::memcpy(vyr_shader_parameter_slot(bump.get(), vyr_shader_parameter_find(bump.get(), "shader")), &inner,
                sizeof inner);
    vyr::pt::Material out;
    ASSERT_TRUE(vyr_surface_shader_to_pt(bump.get(), out));
    EXPECT_FLOAT_EQ(out.baseColor.b, 0.9f);
    EXPECT_FLOAT_EQ(out.baseColor.r, 0.1f);
    // A wrapper with nothing inside is not a surface the tracer knows.
    ShaderPtr empty = make("vyr_cutaway");
    EXPECT_FALSE(vyr_surface_shader_to_pt(empty.get(), out));
}

TEST(MaterialShaders, TextureFilesAnswerCountAndNames)
{
    ShaderPtr advanced = make("vyr_advanced");
    char *file = vyr_string_dup("wood.png");
    std::memcpy(vyr_shader_parameter_slot(advanced.get(), vyr_shader_parameter_find(advanced.get(), "diffuse_map")),
                &file, sizeof file);
    ASSERT_EQ(vyr_call_info_shader(nullptr, advanced.get(), VYR_INFO_TEXTURE_COUNT, nullptr), 1);
    const char *names[1] = {nullptr};
    vyr_call_info_shader(nullptr, advanced.get(), VYR_INFO_TEXTURE_NAMES, names);
    EXPECT_STREQ(names[0], "wood.png");
}

} // namespace
