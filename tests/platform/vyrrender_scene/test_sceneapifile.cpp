/*
 * Drives the writer of the scene text through its API, call by call, and reads the text back with
 * the parser. One helper makes the nested begin and end calls of a whole save, with ids tying
 * shaders, materials and objects together. The first test checks a few forms in the text and then
 * the parsed scene. The second writes to a C stream, and then makes calls in a wrong order or with
 * values that have no text form, which must show in failed() once finish() has run.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "scenetest.h"
#include "support/testsupport.h"
#include "vyrrender/scene/vyrmeshobject.h"
#include "vyrrender/scenefile/vyrsceneapifile.h"
#include "vyrrender/scene/vyrscenesettings.h"
#include "vyrrender/shaders/vyrshader.h"
#include "vyrrender/shaders/vyrshaderdef.h"

using scenetest::item;
using scenetest::Scene;
using scenetest::subgroup;

namespace {

// Deletes the shader when the test is left, also by a failed ASSERT.
struct OwnedShader {
    explicit OwnedShader(const char *type) : shader(vyr_shader_create(vyr_shader_definition_find(type))) {}
    ~OwnedShader() { vyr_shader_delete(shader); }
    vyrShader *shader;
};

// The calls of a scene save, in the order the facade makes them.
void writeLikeASave(vyrScene_api &w, vyrShader *surface, vyrShader *environment, vyrMesh_object &box)
{
    w.text("//---tovrin:oss:010---\n");
    w.text("// Solvane Scene File - test\n");
    // The first four bytes of a PNG signature, enough to see that binary data comes back with its
    // length.
    const uint8_t icon[] = {0x89, 'P', 'N', 'G'};
    w.data(icon, sizeof icon);
    w.set_flags(26);
    w.set_version(-1);
    w.load_begin("vyrrtopt.so");
    w.param_int("ext", 10);
    // The quotes inside the value have to be escaped in the text; the reading side compares the
    // value with them in place.
    w.param_text("software", "Solvane \"9\"");
    w.param_float("meter_scale", 0.001f);
    w.list_begin("vyr_paths");
    w.list_item(VYR_TYPE_STRING, "textures");
    w.list_item(VYR_TYPE_STRING, "/data/scenes");
    w.list_end();
    // An array goes through param as a pointer to its elements and a count, with the element type
    // joined to the array flag. Here the elements are char pointers, and they stay alive until the
    // call returns.
    const char *names[] = {"beauty", "mask"};
    vyrArray_value layerNames;
    layerNames.data = names;
    layerNames.count = 2;
    w.param("render_layer_names", VYR_TYPE_ARRAY | VYR_TYPE_STRING, &layerNames);
    w.param_bool("render_sharp_shadows", true);
    w.load_end();
    w.load_begin("vyrglobillum.so");
    w.load_end();
    w.image_begin();
    w.param_int("width", 640);
    w.param_float("feature size", 0.5f);
    const int32_t region[4] = {0, 0, 320, 240};
    w.param("region", VYR_TYPE_INT4, region);
    w.output_begin("out.png", "png", "rgba");
    w.param_int("alpha", 1);
    w.output_end();
    w.image_end();
    w.options_begin();
    w.param_int("trace level", 8);
    w.options_end();

    // The shader goes out before the material because the parser takes a reference only to a
    // shader already defined. The id returned here is what the slot names.
    const uint32_t surfaceId = vyr_shader_output(&w, surface);
    EXPECT_EQ(vyr_shader_output(&w, surface), surfaceId) << "a definition is written once";
    w.material_begin("Red", false);
    w.flags(0x200);
    w.material_shader(0, surfaceId);
    w.id(3);
    w.attribute("note", "x");
    w.material_end();

    w.group_begin("Set A", 1);
    w.id(10);
    w.attribute("model set", "Set A");
    w.attribute("center", "0.5,0,0");
    w.flags(VYR_GROUP_MODEL_SET);
    w.object_begin("Box", true);
    w.flags(0x4000);
    w.id(11);
    EXPECT_EQ(box.save(&w), 2);
    // Names the material by the id 3 it was given above, which again works only because that
    // material is written before the object.
    w.material_ref_id(3, nullptr);
    w.object_end();
    w.camera_begin("last_active");
    w.param_vector("position", {0, 1, 5});
    w.param_vector("direction", {0, 0, -1});
    w.param_vector("up", {0, 1, 0});
    w.param_float("fov", 45.f);
    w.param_int("flags", 0x100);
    // The environment shader is defined inside the camera's nested block, but its id stays good
    // after the block ends, where the parameter refers to it.
    w.nested_begin();
    const uint32_t environmentId = vyr_shader_output(&w, environment);
    w.nested_end();
    w.param_shader("reflection map", environmentId);
    vyrMatrix placement;
    placement.translate(0, 1, 5);
    w.transform(placement);
    w.camera_end();
    // The group's own transform comes after its children, in a named block. It is read back as the
    // group's input_transform, with the 2 in element 13.
    vyrMatrix lift;
    lift.translate(0, 2, 0);
    w.named_transform_begin("group_transform");
    w.transform(lift);
    w.named_transform_end();
    w.group_end();
    w.chunk_begin(5000, "abc", 3);
    w.id(20);
    w.chunk_end();
    w.finish();
}

TEST(SceneApiFile, ASaveReadsBack)
{
    OwnedShader surface("rtrt_surface");
    OwnedShader environment("rtrt_environment");
    OwnedShader texture("rtrt_image");
    vyr_shader_attributes_set(texture.shader, nullptr);
    const char *file = "wood.jpg";
    // The slot holds a char pointer, so the pointer's bytes are copied in, not the characters. It
    // points to a duplicate made for the shader, not to the literal.
    char *copy = vyr_string_dup(file);
    std::memcpy(vyr_shader_parameter_slot(texture.shader, 0), &copy, sizeof copy);
    // The save is never told of the texture. Writing the surface has to write its sub shader too,
    // and the parsed material is checked for it.
    vyr_set_subshader(surface.shader, 0, texture.shader);
    vyrMesh_object box;
    box.positions = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    box.indices = {0, 1, 2};

    std::string text;
    vyrScene_api_file w(&text);
    writeLikeASave(w, surface.shader, environment.shader, box);
    ASSERT_FALSE(w.failed()) << text;

    // The forms of a plug-in section, the image section, a group and a camera.
    EXPECT_NE(text.find("load \"vyrrtopt.so\" {\n  \"ext\" 10,\n"), std::string::npos) << text;
    EXPECT_NE(text.find("  \"vyr_paths\" [\"textures\", \"/data/scenes\"],\n"), std::string::npos) << text;
    // A name with a space is quoted in the image section, while a plain one stands bare. The load
    // section above quotes its names either way and ends each entry with a comma.
    EXPECT_NE(text.find("image {\n  width 640\n  \"feature size\" 0.5\n"), std::string::npos) << text;
    EXPECT_NE(text.find("group \"Set A\" {\n  id 10\n  attribute \"model set\" \"Set A\"\n"), std::string::npos);
    EXPECT_NE(text.find("  flags 0x20000\n"), std::string::npos);
    // The search stops at the @ because the writer chooses the number behind it.
    EXPECT_NE(text.find("    \"reflection map\" @"), std::string::npos) << text;

    Scene scene;
    std::string error;
    ASSERT_TRUE(vyr_scene_parse_text(scene, text, error)) << error << "\n" << text;
    const vyrScene_settings &s = *vyr_scene_settings(scene);
    EXPECT_EQ(s.icon.size(), 4u);
    EXPECT_EQ(s.flags, 26u);
    // A text parameter's slot is the address of a char pointer, so it takes one dereference to
    // reach the text.
    EXPECT_STREQ(*static_cast<char **>(s.find_section("vyrrtopt.so")->params.find("software")->slot),
                 "Solvane \"9\"");
    EXPECT_NE(s.options.find("trace level"), nullptr);
    const vyrMaterial *red = vyr_material_get(scene, 3);
    ASSERT_NE(red, nullptr);
    const vyrShader *readTexture = vyr_shader_parameter_get_subshader(red->shader, 0);
    ASSERT_NE(readTexture, nullptr);
    EXPECT_STREQ(*static_cast<char *const *>(vyr_shader_parameter_slot(readTexture, 0)), "wood.jpg");
    const vyrGroup *set = subgroup(scene->root, 0);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->attributes.size(), 2u);
    EXPECT_EQ(set->input_transform[13], 2.0);
    const vyrObject *readBox = vyr_object_from_id(scene, 11);
    ASSERT_NE(readBox, nullptr);
    EXPECT_EQ(readBox->material, red);
    const vyrCamera *camera = static_cast<vyrCamera *>(item(set, 1)->ref);
    EXPECT_STREQ(camera->name, "last_active");
    EXPECT_EQ(camera->flags, 0x100u);
    ASSERT_NE(camera->environment_shader, nullptr);
    EXPECT_EQ(camera->transform[14], 5.0);
    // Sections, shaders and materials take no place in the root's list, so the chunk comes second,
    // right after the group.
    EXPECT_EQ(item(scene->root, 1)->kind, VYR_ITEM_BINARY_CHUNK);
}

TEST(SceneApiFile, StreamFormAndCallsOutOfOrder)
{
    FILE *f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    vyrScene_api *w = vyr_scene_api_file2(f);
    w->group_begin("g", 1);
    w->id(1);
    w->group_end();
    w->finish();
    EXPECT_FALSE(w->failed());
    // Releasing the writer leaves the stream open: the test rewinds, reads and closes it itself.
    w->release();
    std::rewind(f);
    char buffer[64] = {};
    const size_t n = std::fread(buffer, 1, sizeof buffer - 1, f);
    std::fclose(f);
    EXPECT_EQ(std::string(buffer, n), "group \"g\" {\n  id 1\n}\n");

    struct Case {
        const char *name;
        void (*calls)(vyrScene_api &w);
    };
    // The lambdas capture nothing, which lets them convert to the plain function pointer in Case.
    const Case cases[] = {
        {"end without begin", [](vyrScene_api &w) { w.group_end(); }},
        {"ends crossed", [](vyrScene_api &w) { w.group_begin("g", 1); w.camera_end(); }},
        {"block left open", [](vyrScene_api &w) { w.camera_begin("c"); }},
        {"pointer value", [](vyrScene_api &w) { int x = 0; w.param("p", VYR_TYPE_POINTER, &x); }},
        {"unknown type", [](vyrScene_api &w) { int x = 0; w.param("p", 19, &x); }},
        {"item outside a list", [](vyrScene_api &w) { w.list_item(VYR_TYPE_STRING, "a"); }},
    };
    for (const Case &c : cases) {
        std::string text;
        vyrScene_api_file writer(&text);
        c.calls(writer);
        // An open block is an error only once the text ends, so without finish the case that
        // begins a camera and stops would not fail.
        writer.finish();
        EXPECT_TRUE(writer.failed()) << c.name;
    }
}

} // namespace
