/*
 * Walks the shader definition tables to check each parameter layout and the lookup by name, then
 * drives the parameter calls on live shaders. A surface shader made from a looked-up definition is
 * queried by index and by name, and a texture shader is linked to its parameter 0 and unlinked
 * again. Both shaders are deleted by the test itself.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "vyrrender/shaders/vyrshader.h"
#include "vyrrender/shaders/vyrshaderdef.h"

namespace {

TEST(ShaderCatalogue, TablesAreLaidOutAndAnswerTheParameterCalls)
{
    const auto &all = vyr_shader_definitions();
    // Every family's shaders are there, each once.
    for (const char *name : {"rtrt_surface", "rtrt_environment", "rtrt_image", "rtrt_dof_effect", "lens_hdri",
                             "vyr_advanced", "vyr_point_light"}) {
        int found = 0;
        for (const vyrShader_definition *def : all)
            found += std::strcmp(def->name, name) == 0;
        EXPECT_EQ(found, 1) << name;
    }
    for (const vyrShader_definition *def : all) {
        SCOPED_TRACE(def->name);
        int32_t end = 0;
        for (int32_t i = 0; i < def->parameter_count; ++i) {
            const vyrShader_parameter_def &p = def->parameters[i];
            EXPECT_EQ(p.offset % 8, 0);
            // Holds only if parameters are listed in offset order: one of 12 bytes at offset 0
            // leaves end at 12, so with the rule of 8 the next starts at 16 or later.
            EXPECT_GE(p.offset, end) << "parameters do not overlap";
            EXPECT_EQ(p.size, vyr_type_size(p.type));
            end = p.offset + p.size;
        }
        EXPECT_LE(end, def->value_size);
        // Comparing pointers also catches two entries sharing a name, since the lookup could
        // return only one of them.
        EXPECT_EQ(vyr_shader_definition_find(def->name), def);
    }
    EXPECT_EQ(vyr_shader_definition_find("no_such_shader"), nullptr);

    vyrShader *surface = vyr_shader_create(vyr_shader_definition_find("rtrt_surface"));
    const char *name = nullptr;
    int32_t type = 0, offset = -1, size = -1, link = -1, count = 0;
    // The count doubles as the index asked for, so the loop ends at the first index the call
    // refuses.
    while (vyr_shader_parameter_data(surface, count, &name, &type, &offset, &size, &link))
        ++count;
    EXPECT_EQ(count, 8);
    const char *expected[] = {"base_color", "roughness", "metallic", "specular",
                              "transmission", "ior", "opacity", "emission"};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(vyr_shader_parameter_find(surface, expected[i]), i);
    EXPECT_EQ(vyr_shader_parameter_find(surface, "shininess"), -1);
    EXPECT_NE(std::strstr(vyr_shader_parameter_help(surface, "base_color"), "-color-"), nullptr);
    float color[3];
    std::memcpy(color, vyr_shader_parameter_slot(surface, 0), sizeof color);
    EXPECT_EQ(color[0], 0.8f) << "defaults are in place";

    vyrShader *texture = vyr_shader_create(vyr_shader_definition_find("rtrt_image"));
    vyr_set_subshader(surface, 0, texture);
    EXPECT_EQ(vyr_shader_parameter_get_subshader(surface, 0), texture);
    vyr_clear_subshader(surface, 0);
    EXPECT_EQ(vyr_shader_parameter_get_subshader(surface, 0), nullptr);
    EXPECT_EQ(vyr_shader_parameter_get_subshader(surface, 99), nullptr);
    vyr_set_subshader(surface, -1, texture);
    vyr_shader_delete(texture);
    vyr_shader_delete(surface);
}

} // namespace
