#include <gtest/gtest.h>

#include "scenetest.h"

using scenetest::Scene;
using scenetest::write;

namespace {

struct Malformed {
    const char *name;
    std::string text;
    // Expected in the error, which always names a line.
    const char *fragment;
};

std::string nested(int depth)
{
    std::string text;
    for (int i = 0; i < depth; ++i)
        text += "group \"g\" {\n";
    for (int i = 0; i < depth; ++i)
        text += "}\n";
    return text;
}

const std::string kShader = "shader \"rtrt_surface\" 1 {\n}\n";

const Malformed kMalformed[] = {
    {"unclosed block", "group \"a\" {\n  id 1\n", "line 1: the block begun here is not closed"},
    {"stray brace", "}\n", "line 1: '}' without a block"},
    {"unterminated string", "group \"a {\n}\n", "line 1: unterminated string"},
    {"bad escape", "group \"a\\q\" {\n}\n", "bad escape"},
    {"truncated array", "object \"o\" visible {\n  mesh {\n    positions 1 (0 0", "line 3: the text ends"},
    {"truncated long array", "object \"o\" visible {\n  mesh {\n    positions 2 (0 0 0 1",
     "line 3: count 2 is more than the rest of the text holds"},
    {"text ends in a statement", "load", "line 1: the text ends"},
    {"two points", "image {\n  gamma 1.2.3\n}\n", "line 2: malformed number"},
    {"bare exponent", "image {\n  gamma 1e\n}\n", "line 2: malformed number"},
    {"bare sign", "image {\n  gamma -\n}\n", "malformed number"},
    {"float out of range", "image {\n  gamma 1e99\n}\n", "line 2: number out of range"},
    {"integer out of range", "group \"g\" {\n  id 4294967296\n}\n", "line 2: an id out of range"},
    {"negative id", "group \"g\" {\n  id -1\n}\n", "an id out of range"},
    {"letters in a number", "image {\n  width 12px\n}\n", "malformed number"},
    {"number where a text goes", "group 5 {\n}\n", "a group name expected"},
    {"too few array elements", "image {\n  steps int[3](1, 2)\n}\n", "line 2: an integer expected"},
    {"too many array elements", "image {\n  steps int[1](1, 2)\n}\n", "')' expected"},
    {"count beyond the text", "object \"o\" visible {\n  mesh {\n    positions 4000000000 (0 0 0)\n  }\n}\n",
     "line 3: count 4000000000 is more than the rest of the text holds"},
    {"mesh count mismatch", "object \"o\" visible {\n  mesh {\n    triangles 2 (0 1 2)\n  }\n}\n",
     "line 3: a vertex index expected"},
    {"index beyond the vertices",
     "object \"o\" visible {\n  mesh {\n    positions 1 (0 0 0)\n    triangles 1 (0 1 0)\n  }\n}\n",
     "line 2: triangle index 1 is beyond the 1 vertices"},
    {"data size mismatch", "data 5 \"AAAA\"\n", "line 1: Base64 data does not hold 5 bytes"},
    {"bad Base64", "chunk 1 3 \"AA!A\" {\n}\n", "Base64 data does not hold 3 bytes"},
    {"unknown statement", "frobnicate {\n}\n", "line 1: a value expected"},
    {"unknown value", "image {\n  tint colour(1, 2, 3)\n}\n", "line 2: unknown value colour"},
    {"unknown directive", "#pragma once\n", "line 1: unknown directive"},
    {"keyword out of place", "image {\n  mesh {\n  }\n}\n", "line 2: a mesh is not allowed in the image section"},
    {"statement in the wrong block", "group \"g\" {\n  set_flags 1\n}\n", "set_flags is not allowed in a group"},
    {"parameter of no block", "width 5\n", "parameter \"width\" is not allowed in the top level"},
    {"unknown shader parameter", "shader \"rtrt_surface\" 1 {\n  shininess 3.0\n}\n",
     "line 2: shader \"rtrt_surface\" has no parameter \"shininess\""},
    {"wrong parameter type", "shader \"rtrt_surface\" 1 {\n  roughness \"rough\"\n}\n",
     "parameter \"roughness\" of shader \"rtrt_surface\" does not take"},
    {"link without a link flag", "shader \"rtrt_image\" 1 {\n}\nshader \"rtrt_surface\" 2 {\n  link ior @1\n}\n",
     "takes no sub shader"},
    {"shader used before it is defined", "material \"m\" {\n  slot 0 @9\n}\n",
     "line 2: shader @9 is not defined before its use"},
    {"unknown material", kShader + "object \"o\" visible {\n  material_ref 4\n}\n",
     "line 4: material 4 is not defined before its use"},
    {"unknown geometry", "group \"g\" {\n  object \"i\" visible {\n    geometry 12\n  }\n}\n",
     "line 3: geometry 12 names no mesh object"},
    {"geometry of an instance",
     "object \"a\" visible {\n  id 1\n}\nobject \"b\" visible {\n  id 2\n  geometry 1\n}\n"
     "object \"c\" visible {\n  geometry 2\n}\n",
     "line 9: geometry 2 names no mesh object"},
    {"two meshes", "object \"o\" visible {\n  mesh {\n  }\n  mesh {\n  }\n}\n", "line 4: an object holds one mesh"},
    {"bad material slot", kShader + "material \"m\" {\n  slot 2 @1\n}\n", "slot 2 is neither 0 nor 5"},
    {"instance material at the top", "material \"m\" instance {\n}\n", "belongs in a placement"},
    {"mixed list", "image {\n  names [\"a\", 2]\n}\n", "line 2: list \"names\" mixes types"},
    {"list of lists", "image {\n  names [[1]]\n}\n", "a value expected"},
    {"bad camera projection", "camera \"c\" {\n  projection \"fisheye\"\n}\n", "has a value it does not take"},
    {"unknown camera key", "camera \"c\" {\n  zoom 2\n}\n", "cameras have no parameter \"zoom\""},
    {"unknown named transform", "group \"g\" {\n  named_transform \"x\" {\n  }\n}\n", "unknown named transform"},
    {"transform of a vector", "group \"g\" {\n  transform vec(1, 2, 3)\n}\n", "transform takes a matrix"},
    {"nesting too deep", nested(70), "blocks nested deeper than 64"},
    {"include without a folder", "#include \"geometry.ext\"\n", "line 1: #include needs a scene file"},
    {"include in a block", "group \"g\" {\n#include \"x\"\n}\n", "line 2: #include inside a block"},
    {"odd hexadecimal name", "group xX616 {\n}\n", "malformed hexadecimal name"},
    {"control byte", std::string("group \"g\" {\n\x01\n}\n"), "line 2: unexpected character"},
    {"zero byte", std::string("image {\n  a 1\0\n}\n", 17), "line 2: unexpected character"},
};

TEST(SceneErrors, MalformedTextIsRefusedWithItsLineAndLeavesTheSceneAsItWas)
{
    Scene scene;
    std::string error;
    ASSERT_TRUE(vyr_scene_parse_text(scene, kShader + "material \"keep\" {\n  slot 0 @1\n}\ngroup \"kept\" {\n}\n",
                                     error));
    const std::string before = write(scene);
    for (const Malformed &m : kMalformed) {
        SCOPED_TRACE(m.name);
        vyr_error_clear(scene);
        EXPECT_FALSE(vyr_scene_parse_text(scene, m.text, error));
        EXPECT_NE(error.find("line "), std::string::npos) << error;
        EXPECT_NE(error.find(m.fragment), std::string::npos) << error;
        ASSERT_NE(vyr_error_get(scene), nullptr);
        EXPECT_EQ(error, vyr_error_get(scene));
        EXPECT_EQ(write(scene), before);
    }
}

TEST(SceneErrors, TextCutAnywhereIsRefusedOrTakenWhole)
{
    // Every prefix of a sound scene either parses or fails cleanly; none
    // leaves half of itself behind.
    const std::string text = kShader + R"(material "m" {
  slot 0 @1
  id 2
}
group "g" {
  object "o" visible {
    mesh {
      positions 3 (0 0 0 1 0 0 0 1 0)
      triangles 1 (0 1 2)
    }
    material_ref 2
  }
}
chunk 7 2 "AAE=" {
}
)";
    for (size_t n = 0; n <= text.size(); ++n) {
        Scene scene;
        std::string error;
        if (!vyr_scene_parse_text(scene, text.substr(0, n), error)) {
            EXPECT_EQ(scene->root->first_item, nullptr) << n;
        }
    }
}

} // namespace
