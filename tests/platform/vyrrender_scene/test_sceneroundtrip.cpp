/*
 * Checks that a scene survives being read and written. The pattern in several of these tests is to
 * parse a text, write the scene, parse the result into a second scene and expect the second write
 * to equal the first; the first output is the reference because the writer may drop parts of the
 * source, such as an empty chunk. Other tests look at the parsed scene directly, or put values
 * into its memory that the source text did not give, such as NaN. The small readers at the top
 * copy typed values out of untyped parameter slots for the larger checks.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <set>

#include "scenetest.h"
#include "support/testsupport.h"
#include "vyrrender/scene/vyrmeshobject.h"
#include "vyrrender/shaders/vyrrtrtshader.h"
#include "vyrrender/scene/vyrscenemodel.h"
#include "vyrrender/scene/vyrscenesettings.h"
#include "vyrrender/shaders/vyrshader.h"

using scenetest::item;
using scenetest::Scene;
using scenetest::subgroup;
using scenetest::write;

namespace {

// One of everything the scene writers emit.
const char *const kEveryConstruct = R"(//---tovrin:oss:010---
// Solvane Scene File - every construct
data 4 "AAECAw=="
set_flags 26
set_version -1
load "vyrrtopt.so" {
  "ext" 10,
  "software" "Solvane 9",
  "meter_scale" 0.001,
  "render_sharp_shadows" false,
  "import_transform" matrix(2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 1, 2, 3, 1),
  "vignetting_color" rgb(0.1, 0.2, 0.3),
  "render_layer_names" text[2]("beauty", "mask \"A\""),
  "vyr_paths" ["textures", "C:\\scenes"],
  "render_layers" [1, 0, 2, 1],
}
load "vyrglobillum.so" {
}
image {
  width 640
  "feature size" 0.5
  region int4(0, 0, 320, 240)
  filter "gauss"
  output "out.png" "png" "rgba" {
    alpha 1
  }
  output "out_depth.exr" "exr" "f1-1" {
  }
}
options {
  "trace level" 8
  ambient true
}
shader "rtrt_image" 1 {
  file "wood.jpg"
}
shader "rtrt_surface" 2 {
  base_color rgb(0.8, 0.2, 0.1)
  link base_color @1
  roughness 0.25
  metallic 1
  attribute "attributes" "preview=1"
}
shader "vyr_custom_glow" 3 {
  strength 2.5
  tint rgba(1, 0.5, 0.25, 1)
  offset vec(0.1, 0.2, 0.3)
  steps int[3](1, 2, 3)
  layers [@1, @2]
  label "glow"
  enabled true
  frame matrix(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1)
  link strength @1
}
shader "rtrt_surface" 4 {
  base_color rgb(0.1, 0.1, 0.9)
}
material "Red" {
  flags 0x300
  data 3 "AQID"
  slot 0 @2
  slot 5 @3
  id 5
  attribute "older" "1"
  attribute "newer" "2"
}
material "Blue" {
  slot 0 @4
  id 6
}
material "Paint" {
  materials int[2](5, 6)
  flags 0x800
  slot 0 @2
  id 7
}
object "Mesh source" hidden {
  id 20
  mesh {
    positions 3 (0 0 0  1 0 0  0 1 0)
    normals 3 (0 0 1  0 0 1  0 0 1)
    uvs 3 (0 0  1 0  0 1)
    colors 3 (1 0 0 1  0 1 0 0.5  0 0 1 0)
    triangles 1 (0 1 2)
  }
}
group "Model sets" {
  id 30
  attribute "source file" "chair.fbx"
  flags 0x40000
  group "Variant A" {
    id 31
    attribute "model set" "Variant A"
    attribute "model set camera" "Front"
    data 2 "//8="
    flags 0x20000
    object "Seat" visible {
      flags 0x4000
      id 32
      geometry 20
      material_ref 7
      material_ref 5
      item "vyrturntable.so" "spin" {
        flags 0x1
        id 33
        speed 0.5
        axis vec(0, 1, 0)
      }
      transform matrix(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0.5, 0, 1)
      attribute "original_material_name" "Leather"
    }
    transform matrix(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 1)
  }
  named_transform "group_transform" {
    transform matrix(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 2, 1)
  }
  named_transform "group_local_transform" {
    transform matrix(3, 0, 0, 0, 0, 3, 0, 0, 0, 0, 3, 0, 0, 0, 0, 1)
  }
  named_transform "group_texture_transform" {
    transform matrix(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 4, 0, 1)
  }
}
group "Hidden" nocontents {
  id 40
  flags 0x800
}
item "vyranimation.so" "Door swing" {
  id 41
  duration 2.0
  pivot 32
  nested {
    shader "rtrt_environment" 5 {
      color rgb(1, 1, 1)
    }
  }
  sky @5
}
placement "Decal" {
  flags 0x2
  id 42
  shader "rtrt_surface" 6 {
    opacity 0.5
  }
  material "Decal material" instance {
    slot 0 @6
    id 8
  }
  transform matrix(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 1, 1)
}
camera "Front" {
  projection "orthographic"
  window float4(-2, 2, -1.5, 1.5)
  position vec(0, 1, 10)
  direction vec(0, 0, -1)
  up vec(0, 1, 0)
  fov float4(20, 25, 21, 24)
  "flags" 256
  "id" 50
  pivot vec(0, 0.5, 0)
  nested {
    shader "rtrt_environment" 7 {
      "image" "studio.hdr"
      intensity 1.5
      rotation 90
    }
  }
  "reflection map" @7
  transform matrix(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 1, 10, 1)
  item "vyrcamera.so" "dof" {
    aperture 0.1
  }
}
chunk 5000 5 "aGVsbG8=" {
  id 60
}
chunk -2 0 "" {
  id 61
}
)";

// Finds the parameter by name and copies sizeof(T) bytes out of its untyped slot, so T has to be
// the type the slot really holds. For char * and array values this copies the pointer, not the
// data behind it. The result of the lookup is used as it comes, so the name must exist in the
// shader's definition.
template <typename T>
T slotAs(const vyrShader *shader, const char *name)
{
    T value;
    std::memcpy(&value, vyr_shader_parameter_slot(shader, vyr_shader_parameter_find(shader, name)), sizeof value);
    return value;
}

// A missing key is recorded as a failure and answered with an empty entry, so the caller can go on
// without reading through null. The empty entry is static because a reference to it is returned.
const vyrParam_list::Entry &entry(const vyrParam_list &params, const char *key)
{
    const vyrParam_list::Entry *e = params.find(key);
    EXPECT_NE(e, nullptr) << key;
    static const vyrParam_list::Entry none;
    return e ? *e : none;
}

// An entry without a slot gives the zero value of T, which is null for a pointer.
template <typename T>
T value(const vyrParam_list::Entry &e)
{
    T v{};
    if (e.slot)
        std::memcpy(&v, e.slot, sizeof v);
    return v;
}

// Returns item i of a string array, whose data is an array of char pointers. Null stands for
// missing data or an index past the end, and EXPECT_STREQ reports null as a mismatch with real
// text.
const char *text(const vyrParam_list::Entry &e, uint32_t i)
{
    const auto array = value<vyrArray_value>(e);
    return array.data && i < array.count ? static_cast<char **>(array.data)[i] : nullptr;
}

// A matrix is 16 numbers with the translation at places 12 to 14, so matrix(1, 0, 0, 0, 0, 1, 0,
// 0, 0, 0, 1, 0, 1, 0, 0, 1) moves by (1, 0, 0).
void expectTranslation(const vyrMatrix &m, double x, double y, double z)
{
    EXPECT_EQ(m[12], x);
    EXPECT_EQ(m[13], y);
    EXPECT_EQ(m[14], z);
}

// Walks through kEveryConstruct: settings, materials with their shaders, the root items in file
// order, and last the rewrite. ASSERT guards pointers and sizes that later lines read through;
// EXPECT lets the remaining checks go on.
TEST(SceneRoundTrip, EveryConstructIsReadAsWritten)
{
    Scene scene;
    std::string error;
    ASSERT_TRUE(vyr_scene_parse_text(scene, kEveryConstruct, error)) << error;

    // Settings.
    const vyrScene_settings &s = *vyr_scene_settings(scene);
    EXPECT_EQ(s.icon, (std::vector<uint8_t>{0, 1, 2, 3}));
    EXPECT_TRUE(s.has_flags && s.flags == 26);
    EXPECT_TRUE(s.has_version && s.version == -1);
    EXPECT_EQ(vyr_get_custom_modules(scene), (std::vector<std::string>{"vyrrtopt.so", "vyrglobillum.so"}));
    const vyrParam_list &opt = s.find_section("vyrrtopt.so")->params;
    EXPECT_EQ(value<int32_t>(entry(opt, "ext")), 10);
    EXPECT_STREQ(value<char *>(entry(opt, "software")), "Solvane 9");
    EXPECT_EQ(value<float>(entry(opt, "meter_scale")), 0.001f);
    EXPECT_EQ(entry(opt, "render_sharp_shadows").type, VYR_TYPE_BOOL);
    EXPECT_EQ(value<vyrMatrix>(entry(opt, "import_transform"))[14], 3.0);
    // The type of an array is the array bit joined with the element type. A bracketed list without
    // a type word, as in vyr_paths, also has list set.
    EXPECT_EQ(entry(opt, "render_layer_names").type, VYR_TYPE_ARRAY | VYR_TYPE_STRING);
    EXPECT_STREQ(text(entry(opt, "render_layer_names"), 1), "mask \"A\"");
    EXPECT_TRUE(entry(opt, "vyr_paths").list);
    EXPECT_STREQ(text(entry(opt, "vyr_paths"), 1), "C:\\scenes");
    EXPECT_EQ(value<vyrArray_value>(entry(opt, "render_layers")).count, 4u);
    EXPECT_EQ(value<float>(entry(s.image, "feature size")), 0.5f);
    EXPECT_EQ(entry(s.image, "region").type, VYR_TYPE_INT4);
    ASSERT_EQ(s.outputs.size(), 2u);
    EXPECT_EQ(s.outputs[1].format, "f1-1");
    EXPECT_EQ(value<int32_t>(entry(s.outputs[0].params, "alpha")), 1);
    EXPECT_EQ(value<int32_t>(entry(s.options, "trace level")), 8);

    // Materials and shaders, with the file's ids.
    vyrMaterial *red = vyr_material_get(scene, 5);
    vyrMaterial *paint = vyr_material_get(scene, 7);
    // Material 8 is declared inside the placement, yet it is found by id like the materials at the
    // top level.
    ASSERT_TRUE(red && paint && vyr_material_get(scene, 6) && vyr_material_get(scene, 8));
    EXPECT_STREQ(red->name, "Red");
    EXPECT_EQ(red->flags, 0x300u);
    EXPECT_EQ(red->icon, (std::vector<uint8_t>{1, 2, 3}));
    ASSERT_EQ(red->attributes.size(), 2u);
    EXPECT_EQ(red->attributes[0].name, "newer") << "the newest attribute stands first";
    // Slot 0 of the material fills shader and slot 5 fills geometry_shader.
    ASSERT_TRUE(red->shader && red->geometry_shader);
    EXPECT_STREQ(red->shader->definition->name, "rtrt_surface");
    EXPECT_EQ(slotAs<float>(red->shader, "roughness"), 0.25f);
    EXPECT_EQ(slotAs<float>(red->shader, "metallic"), 1.f) << "an integer is taken for a float";
    EXPECT_EQ(slotAs<float>(red->shader, "ior"), 1.5f) << "parameters not given keep their defaults";
    EXPECT_STREQ(vyr_shader_attributes_get(red->shader), "preview=1");
    // base_color is parameter 0, and link base_color @1 hangs the image shader below it.
    vyrShader *texture = vyr_shader_parameter_get_subshader(red->shader, 0);
    ASSERT_NE(texture, nullptr);
    EXPECT_STREQ(slotAs<char *>(texture, "file"), "wood.jpg");
    ASSERT_NE(vyr_scene_find_image(scene, "wood.jpg"), nullptr);
    // Shader 1 is linked from two shaders and also listed in layers, but it stays one shader that
    // names the file once, so the image has one reference.
    EXPECT_EQ(vyr_scene_find_image(scene, "wood.jpg")->ref_count, 1);
    ASSERT_TRUE(paint->related);
    EXPECT_EQ(*paint->related, (std::vector<uint32_t>{5, 6}));

    // A shader type outside the catalogue keeps its entries in order.
    const vyrShader *glow = red->geometry_shader;
    // The eight entries with values, strength to frame, make eight parameters; link strength @1
    // attaches to the first of them and adds no ninth.
    ASSERT_EQ(glow->definition->parameter_count, 8);
    EXPECT_STREQ(glow->definition->parameters[4].name, "layers");
    EXPECT_EQ(glow->definition->parameters[4].type, VYR_TYPE_SHADER_LIST);
    EXPECT_EQ(glow->definition->parameters[0].link, 1);
    EXPECT_EQ(vyr_shader_parameter_get_subshader(glow, 0), texture);
    const auto layers = slotAs<vyrArray_value>(glow, "layers");
    ASSERT_EQ(layers.count, 2u);
    // References resolve to the shader objects themselves: @2 in the list is the very object in
    // slot 0 of Red.
    EXPECT_EQ(static_cast<vyrShader **>(layers.data)[1], red->shader);
    EXPECT_EQ(slotAs<vyrMatrix>(glow, "frame")[13], 6.0);

    // Hierarchy.
    const vyrGroup *root = scene->root;
    // Settings, shaders and materials are not items, so the root holds just these eight, in the
    // order of the file.
    const int kinds[] = {VYR_ITEM_OBJECT, VYR_ITEM_GROUP, VYR_ITEM_GROUP, VYR_ITEM_ANIMATION,
                         VYR_ITEM_PLACEMENT, VYR_ITEM_CAMERA, VYR_ITEM_BINARY_CHUNK, VYR_ITEM_BINARY_CHUNK};
    for (int i = 0; i < 8; ++i)
        ASSERT_EQ(item(root, i)->kind, kinds[i]) << i;
    EXPECT_EQ(item(root, 8), nullptr);

    auto *source = dynamic_cast<vyrMesh_object *>(vyr_object_from_id(scene, 20));
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(item(root, 0)->own_flags & VYR_ITEM_OWN_VISIBLE, 0);
    vyrTrimesh mesh;
    auto *meshInterface = static_cast<vyrMesh_interface *>(source->query_interface(2));
    ASSERT_TRUE(meshInterface && meshInterface->get_mesh(&mesh));
    EXPECT_EQ(mesh.vertex_count, 3u);
    EXPECT_EQ(mesh.normal_count, 3u);
    EXPECT_EQ(mesh.uv_count, 3u);
    EXPECT_EQ(mesh.triangle_count, 1u);
    // Three floats to a vertex, so index 3 is the x of the second vertex.
    EXPECT_EQ(mesh.positions[3], 1.f);
    ASSERT_EQ(mesh.color_count, 3u) << "the colour set, RGBA per vertex";
    // Four floats to a vertex: 1 * 4 + 1 = 5 is the green of the second vertex and 1 * 4 + 3 = 7
    // its alpha.
    EXPECT_EQ(mesh.colors[5], 1.f);
    EXPECT_EQ(mesh.colors[7], 0.5f);

    const vyrGroup *sets = subgroup(root, 1);
    EXPECT_EQ(sets->flags, 0x40000u);
    EXPECT_EQ(sets->attributes[0].value, "chair.fbx");
    // The named transforms fill separate matrices: group_transform the input one,
    // group_local_transform the local one and group_texture_transform texture_to_world. This group
    // has mode 0; Variant A, with a plain transform, gets mode 1 and has its input matrix filled
    // from that.
    EXPECT_EQ(sets->transform_mode, 0);
    expectTranslation(sets->input_transform, 0, 0, 2);
    EXPECT_EQ(sets->local_transform[0], 3.0);
    expectTranslation(sets->texture_to_world, 0, 4, 0);
    const vyrGroup *variant = subgroup(sets, 0);
    EXPECT_EQ(variant->flags, VYR_GROUP_MODEL_SET);
    EXPECT_EQ(variant->parent, sets);
    EXPECT_EQ(variant->own_item->id, 31u);
    EXPECT_EQ(variant->thumbnail, (std::vector<uint8_t>{0xFF, 0xFF}));
    EXPECT_EQ(variant->transform_mode, 1);
    expectTranslation(variant->input_transform, 1, 0, 0);
    EXPECT_EQ(subgroup(root, 2)->has_contents, 0);

    vyrGroup_item *seatItem = vyr_group_item_from_id(scene, 32);
    ASSERT_NE(seatItem, nullptr);
    EXPECT_EQ(seatItem->kind, VYR_ITEM_INSTANCE);
    vyrObject *seat = static_cast<vyrObject *>(seatItem->ref);
    EXPECT_EQ(seat->instance_source(), source);
    // The file gives 0x4000; the instance bit is added because geometry 20 makes this object an
    // instance of the mesh.
    EXPECT_EQ(seat->flags, 0x4000u | VYR_OBJECT_INSTANCE);
    // The material_ref lines add up in file order, 7 and then 5, and the first one is also the
    // object's single material.
    EXPECT_EQ(seat->materials, (std::vector<vyrMaterial *>{paint, red}));
    EXPECT_EQ(seat->material, paint);
    ASSERT_TRUE(seat->transform);
    expectTranslation(seat->transform->local_transform, 0, 0.5, 0);
    EXPECT_EQ(seat->attributes[0].name, "original_material_name");
    ASSERT_NE(seat->first_animation, nullptr);
    EXPECT_EQ(seat->first_animation->id, 33u);
    EXPECT_EQ(seat->first_animation->flags, 0x1u);
    EXPECT_STREQ(static_cast<vyrAnimation *>(seat->first_animation->ref)->installer, "vyrturntable.so");

    const auto *swing = static_cast<vyrAnimation *>(item(root, 3)->ref);
    EXPECT_STREQ(swing->name, "Door swing");
    EXPECT_EQ(value<int32_t>(entry(swing->parameters, "pivot")), 32);
    // Shader 5 is declared in the item's nested block, and sky @5 becomes a pointer to it.
    const auto *sky = value<vyrShader *>(entry(swing->parameters, "sky"));
    ASSERT_NE(sky, nullptr);
    EXPECT_STREQ(sky->definition->name, "rtrt_environment");

    const vyrGroup_item *decalItem = item(root, 4);
    const auto *decal = static_cast<vyrPlacement *>(decalItem->ref);
    EXPECT_EQ(decalItem->flags, 0x2u);
    EXPECT_EQ(decalItem->id, 42u);
    ASSERT_EQ(decal->material, vyr_material_get(scene, 8));
    EXPECT_EQ(slotAs<float>(decal->material->shader, "opacity"), 0.5f);
    expectTranslation(decal->transform, 0, 0, 1);

    ASSERT_EQ(vyr_camera_list(scene).size(), 1u);
    const vyrCamera *front = vyr_camera_list(scene)[0];
    EXPECT_EQ(item(root, 5)->ref, front);
    EXPECT_TRUE(front->orthographic);
    EXPECT_EQ(front->window[3], 1.5f);
    EXPECT_EQ(front->position, vyrVector(0, 1, 10));
    // float4(20, 25, 21, 24) fills v_a, h_b, v_b and h_a in that order; four different numbers
    // make a mix-up show.
    EXPECT_EQ(front->v_a, 20.f);
    EXPECT_EQ(front->h_b, 25.f);
    EXPECT_EQ(front->v_b, 21.f);
    EXPECT_EQ(front->h_a, 24.f);
    EXPECT_EQ(front->flags, 256u);
    EXPECT_EQ(front->id, 50u);
    // The id in a camera block goes both to the camera and to the item that holds it.
    EXPECT_EQ(item(root, 5)->id, 50u);
    EXPECT_TRUE(front->has_pivot);
    ASSERT_NE(front->environment_shader, nullptr);
    EXPECT_STREQ(slotAs<char *>(front->environment_shader, "image"), "studio.hdr");
    ASSERT_NE(front->first_item, nullptr);
    EXPECT_STREQ(static_cast<vyrAnimation *>(front->first_item->ref)->name, "dof");
    expectTranslation(front->transform, 0, 1, 10);

    const auto *chunk = static_cast<vyrBinary_chunk *>(item(root, 6)->ref);
    EXPECT_EQ(chunk->type_id, 5000);
    ASSERT_EQ(chunk->size, 5u);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(chunk->data), 5), "hello");
    EXPECT_EQ(item(root, 6)->id, 60u);

    // Written and read again, the scene writes the same text; the empty
    // chunk is not kept.
    const std::string first = write(scene);
    EXPECT_EQ(first.find("chunk -2"), std::string::npos);
    Scene again;
    ASSERT_TRUE(vyr_scene_parse_text(again, first, error)) << error << "\n" << first;
    // Compared with the first output and not with kEveryConstruct, whose empty chunk the writer
    // drops.
    EXPECT_EQ(write(again), first);
}

// An image or options block whose only parameters are empty lists writes
// nothing of them; the block itself is left out, or the text read back
// would write differently.
TEST(SceneRoundTrip, BlocksOfEmptyListsAreLeftOut)
{
    // In the third text b has a value, so the image block stays and loses just the empty list.
    for (const char *text : {"image {\n  a3[]\n,  }\n", "options {\n  a[]\n}\n",
                             "image {\n  a[]\n  b 2\n}\n"}) {
        SCOPED_TRACE(text);
        Scene scene;
        std::string error;
        ASSERT_TRUE(vyr_scene_parse_text(scene, text, error)) << error;
        const std::string first = write(scene);
        Scene again;
        ASSERT_TRUE(vyr_scene_parse_text(again, first, error)) << error << "\n" << first;
        EXPECT_EQ(write(again), first);
    }
}

// A thumbnail line among a file's first lines is the scene icon, as a data
// line would give it; a key spelled "icon" is written quoted.
TEST(SceneRoundTrip, TheThumbnailLineIsTheSceneIcon)
{
    Scene scene;
    std::string error;
    // After bX the thumbnail is hexadecimal, two digits of either case to a byte, so these eight
    // digits give four bytes. The quoted icon inside the image block is an ordinary parameter.
    ASSERT_TRUE(vyr_scene_parse_text(scene, "icon bX \"0001fEfF\"\nimage {\n  \"icon\" 2\n}\n", error)) << error;
    EXPECT_EQ(vyr_scene_settings(scene)->icon, (std::vector<uint8_t>{0, 1, 0xFE, 0xFF}));
    const std::string text = write(scene);
    EXPECT_NE(text.find("\"icon\" 2"), std::string::npos) << text;
    Scene again;
    ASSERT_TRUE(vyr_scene_parse_text(again, text, error)) << error << "\n" << text;
    EXPECT_EQ(vyr_scene_settings(again)->icon, vyr_scene_settings(scene)->icon);
}

TEST(SceneRoundTrip, WritingWhatWasReadIsStableOnTheFuzzSeeds)
{
    // Each seed either is refused or writes text that reads back and writes
    // again the very same.
    int taken = 0;
    for (const char *target : {"fuzz_scene_parser", "fuzz_scene_import", "fuzz_binary_chunk"}) {
        for (const auto &entry : std::filesystem::directory_iterator(std::string(VYR_FUZZ_CORPUS_DIR) + "/" + target)) {
            SCOPED_TRACE(entry.path().string());
            // Opened as binary so the parser gets the seed's bytes unchanged, zero bytes included,
            // which the string keeps as well.
            std::ifstream in(entry.path(), std::ios::binary);
            const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            Scene scene;
            std::string error;
            if (!vyr_scene_parse_text(scene, text, error))
                continue;
            ++taken;
            const std::string first = write(scene);
            Scene again;
            ASSERT_TRUE(vyr_scene_parse_text(again, first, error)) << error;
            EXPECT_EQ(write(again), first);
        }
    }
    // Without a minimum, a parser that refused all the seeds would pass.
    EXPECT_GE(taken, 5);
}

// The values are set in memory after the parse, so it is the digits chosen by the writer that
// decide whether they come back unchanged.
TEST(SceneRoundTrip, NumbersComeBackBitForBit)
{
    Scene scene;
    std::string error;
    ASSERT_TRUE(vyr_scene_parse_text(scene, R"(
shader "rtrt_surface" 1 {
}
material "m" {
  slot 0 @1
}
camera "c" {
}
)",
                                     error))
        << error;
    vyrCamera *camera = vyr_camera_list(scene)[0];
    // 1/3 has no finite decimal form, the neighbour of 0.1 differs from it by one step in the last
    // place, and 5e-324 gives the smallest double above zero.
    camera->position = {1.0 / 3.0, std::nextafter(0.1, 1.0), 5e-324};
    // Covers the sign of zero, a value near the top of the range and the smallest normal double,
    // made negative.
    camera->pivot = {-0.0, 1e308, -2.2250738585072014e-308};
    camera->has_pivot = 1;
    // Runs from 1e-8 / 7 to 1e7 / 7, values that a short decimal would not bring back.
    for (int i = 0; i < 16; ++i)
        camera->transform[i] = std::pow(10.0, i - 8) / 7.0;
    vyrShader *shader = vyr_material_get(scene, 0)->shader;
    const float roughness = std::nextafter(0.3f, 1.f);
    // The smallest float above zero, the largest finite one, and 16777217, which is 2^24 + 1 and
    // becomes 16777216 as a float.
    const float color[3] = {1e-45f, std::numeric_limits<float>::max(), 16777217.f};
    std::memcpy(vyr_shader_parameter_slot(shader, vyr_shader_parameter_find(shader, "roughness")), &roughness, 4);
    std::memcpy(vyr_shader_parameter_slot(shader, vyr_shader_parameter_find(shader, "base_color")), color, 12);

    Scene again;
    ASSERT_TRUE(vyr_scene_parse_text(again, write(scene), error)) << error;
    const vyrCamera *back = vyr_camera_list(again)[0];
    // Compares bytes because -0.0 == 0.0 holds, so a lost sign would go unseen with ==.
    EXPECT_EQ(std::memcmp(&back->position, &camera->position, sizeof camera->position), 0);
    EXPECT_EQ(std::memcmp(&back->pivot, &camera->pivot, sizeof camera->pivot), 0);
    EXPECT_EQ(back->transform, camera->transform);
    const vyrShader *s = vyr_material_get(again, 0)->shader;
    EXPECT_EQ(slotAs<float>(s, "roughness"), roughness);
    float c[3];
    std::memcpy(c, vyr_shader_parameter_slot(s, 0), sizeof c);
    EXPECT_EQ(std::memcmp(c, color, sizeof c), 0);
}

TEST(SceneRoundTrip, NonFiniteValuesInMemoryAreWrittenSoTheFileReadsBack)
{
    Scene scene;
    std::string error;
    ASSERT_TRUE(vyr_scene_parse_text(scene, R"(
shader "rtrt_surface" 1 {
}
material "m" {
  slot 0 @1
}
camera "c" {
}
)",
                                     error))
        << error;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    vyrCamera *camera = vyr_camera_list(scene)[0];
    camera->position = {nan, 1.0, std::numeric_limits<double>::infinity()};
    camera->transform[13] = nan;
    vyrShader *shader = vyr_material_get(scene, 0)->shader;
    const float color[3] = {0.5f, std::numeric_limits<float>::quiet_NaN(), 1.f};
    std::memcpy(vyr_shader_parameter_slot(shader, vyr_shader_parameter_find(shader, "base_color")), color, 12);

    const std::string text = write(scene);
    Scene again;
    ASSERT_TRUE(vyr_scene_parse_text(again, text, error)) << error << "\n" << text;
    const vyrCamera *back = vyr_camera_list(again)[0];
    // The replacement works number by number: NaN and infinity come back as 0 while the 1.0
    // between them is kept.
    EXPECT_EQ(back->position.x, 0.0);
    EXPECT_EQ(back->position.y, 1.0);
    EXPECT_EQ(back->position.z, 0.0);
    EXPECT_EQ(back->transform[13], 0.0);
    float c[3];
    std::memcpy(c, vyr_shader_parameter_slot(vyr_material_get(again, 0)->shader, 0), sizeof c);
    EXPECT_EQ(c[1], 0.f);
    // The zeros already stand in the text, so the second scene writes the same text although the
    // first still holds NaN in memory.
    EXPECT_EQ(write(again), text);
}

TEST(SceneRoundTrip, CubeFixture)
{
    Scene scene;
    std::string error;
    ASSERT_TRUE(vyr_scene_parse_file(scene, testsupport::fixturePath("scenes/cube.qsn").c_str(), error)) << error;
    const vyrGroup *product = subgroup(scene->root, 0);
    ASSERT_NE(product, nullptr);
    EXPECT_EQ(product->flags, VYR_GROUP_MODEL_SET);
    auto *cube = dynamic_cast<vyrMesh_object *>(vyr_object_from_id(scene, 11));
    auto *ground = dynamic_cast<vyrMesh_object *>(vyr_object_from_id(scene, 12));
    ASSERT_TRUE(cube && ground);
    // Both arrays are flat: 24 vertices of three floats and 12 triangles of three indices.
    EXPECT_EQ(cube->positions.size(), 24u * 3);
    EXPECT_EQ(cube->indices.size(), 12u * 3);
    EXPECT_STREQ(cube->material->name, "Cube paint");
    float center[3];
    ground->get_center(center);
    EXPECT_EQ(center[1], 0.f);
    ASSERT_EQ(vyr_camera_list(scene).size(), 1u);
    const vyrCamera *camera = vyr_camera_list(scene)[0];
    EXPECT_EQ(camera->fov, 40.f);
    // v_a is half of the single fov value, 40 / 2.
    EXPECT_EQ(camera->v_a, 20.f);
    ASSERT_NE(camera->environment_shader, nullptr);
    EXPECT_STREQ(camera->environment_shader->definition->name, "rtrt_environment");

    const std::string first = write(scene);
    Scene again;
    ASSERT_TRUE(vyr_scene_parse_text(again, first, error)) << error;
    EXPECT_EQ(write(again), first);
}

// Loads one text twice into the same scene. The first load finds its ids free and keeps them; the
// second meets the same ids already taken, so its copies need new ones and the references between
// them must follow.
TEST(SceneRoundTrip, IdsAreKeptOnAFreshLoadAndRenewedOnConflict)
{
    const char *text = R"(
shader "rtrt_surface" 1 {
}
material "a" {
  slot 0 @1
  id 3
}
material "b" {
  slot 0 @1
  id 4
}
material "multi" {
  materials int[2](3, 4)
  flags 0x800
  slot 0 @1
  id 5
}
group "g" {
  id 7
  object "o" visible {
    id 8
    material_ref 5
  }
}
camera "c" {
  "id" 9
}
)";
    Scene scene;
    std::string error;
    ASSERT_TRUE(vyr_scene_parse_text(scene, text, error)) << error;
    EXPECT_EQ(vyr_group_item_from_id(scene, 7)->kind, VYR_ITEM_GROUP);
    EXPECT_EQ(vyr_object_from_id(scene, 8)->id, 8u);
    EXPECT_EQ(vyr_camera_list(scene)[0]->id, 9u);

    ASSERT_TRUE(vyr_scene_parse_text(scene, text, error)) << error;
    std::set<uint32_t> itemIds;
    // Two loads of one group and one camera give four root items; insert reports a repeated id by
    // a false second.
    for (vyrGroup_item *it = scene->root->first_item; it; it = it->next)
        EXPECT_TRUE(itemIds.insert(it->id).second) << it->id;
    EXPECT_EQ(itemIds.size(), 4u);
    const vyrCamera *second = vyr_camera_list(scene)[1];
    EXPECT_NE(second->id, 9u);
    // The new id has to lead back to the second camera, so camera and item must have changed
    // together.
    EXPECT_EQ(vyr_group_item_from_id(scene, second->id)->ref, second);
    // The second multi-material names the second copies of its members.
    const vyrGroup *group = subgroup(scene->root, 2);
    // The root items stand in load order g, c, g, c, so index 2 was the second group.
    const vyrObject *object = static_cast<vyrObject *>(group->first_item->ref);
    EXPECT_NE(object->id, 8u);
    const vyrMaterial *multi = object->material;
    EXPECT_NE(multi->id, 5u);
    ASSERT_EQ(multi->related->size(), 2u);
    for (uint32_t id : *multi->related) {
        EXPECT_NE(id, 3u);
        EXPECT_NE(id, 4u);
        // The shader pointer tells the loads apart: the three materials of one load use the same
        // shader 1, so a member that shares it with multi comes from the second load.
        EXPECT_EQ(vyr_material_get(scene, id)->shader, multi->shader);
    }
}

} // namespace

namespace {

// A whole number in the text takes the type of its parameter: 1 becomes the float 1.0 for
// roughness, while 3 stays a 32-bit integer for mapping.
TEST(SceneRoundTrip, WholeNumbersFillIntegerAndFloatParameters)
{
    Scene scene;
    std::string error;
    ASSERT_TRUE(vyr_scene_parse_text(scene, R"(
shader "rtrt_image" 1 {
  mapping 3
}
shader "rtrt_surface" 2 {
  roughness 1
}
material "m" {
  slot 0 @2
}
)",
                                     error))
        << error;
    const vyrShader *surface = vyr_material_get(scene, 0)->shader;
    EXPECT_EQ(slotAs<float>(surface, "roughness"), 1.f);
    // Set once the image shader is met; without it a loop that finds none would pass.
    bool checked = false;
    vyrScene *raw = scene;
    // No material links the image shader, so it is looked for in the model's own list of shaders.
    for (const vyrShader *shader : raw->model->shaders)
        if (vyr_shader_is(shader, "rtrt_image")) {
            EXPECT_EQ(slotAs<int32_t>(shader, "mapping"), 3) << "an integer stays an integer";
            checked = true;
        }
    EXPECT_TRUE(checked);
}

} // namespace
