/*
 * Feeds the parser texts it has to refuse, and checks both what it says and what it leaves behind.
 * Tables pair each bad text with a piece of the expected message, and loops parse them into a
 * scene whose contents must not change. Other tests cut a sound text at each byte, send infinite
 * floats through writer and parser, and hold messages to a short length. The last one builds
 * chains of shaders that grow by a factor at each level and probes the limit of 4096 from both
 * sides.
 */
#include <gtest/gtest.h>

#include "scenetest.h"

using scenetest::Scene;
using scenetest::write;

namespace {

// The text is a std::string and not a literal because one case holds a zero byte, which would end
// a C string early; that case gives its length of 17 itself. The fragment is searched for anywhere
// in the message, so it may be just the part that matters.
struct Malformed {
    const char *name;
    std::string text;
    // Expected in the error, which always names a line.
    const char *fragment;
};

// Opens and closes the same number of groups, so the text is sound apart from its depth. With 70
// levels the limit of 64 is the one thing to complain about.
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
    {"icon without its form", "icon \"0001\"\n", "line 1: icon bX and a quoted hexadecimal text expected"},
    {"icon of odd digits", "icon bX \"000\"\n", "line 1: the icon's text is not two hexadecimal digits per byte"},
    {"icon of no digits", "icon bX \"0g\"\n", "two hexadecimal digits per byte"},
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
    {"colour set given twice",
     "object \"o\" visible {\n  mesh {\n    colors 1 (1 1 1 1)\n    colors 1 (0 0 0 1)\n  }\n}\n",
     "line 4: colors given twice"},
    {"short colour set", "object \"o\" visible {\n  mesh {\n    colors 2 (1 1 1 1 0 0 0)\n  }\n}\n",
     "line 3: "},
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
    // Gives the scene a shader, a material and a group first, so that a refused text has something
    // it could damage.
    ASSERT_TRUE(vyr_scene_parse_text(scene, kShader + "material \"keep\" {\n  slot 0 @1\n}\ngroup \"kept\" {\n}\n",
                                     error));
    // The written text stands for the state of the scene. Comparing it covers everything the
    // writer puts out, shaders and materials included, and not just the list of items.
    const std::string before = write(scene);
    for (const Malformed &m : kMalformed) {
        SCOPED_TRACE(m.name);
        // One scene serves all cases, so the last message is cleared; what is found on the scene
        // below then comes from this parse.
        vyr_error_clear(scene);
        EXPECT_FALSE(vyr_scene_parse_text(scene, m.text, error));
        EXPECT_NE(error.find("line "), std::string::npos) << error;
        EXPECT_NE(error.find(m.fragment), std::string::npos) << error;
        // Must stop the test when there is no message, as the next line builds a comparison from
        // the pointer.
        ASSERT_NE(vyr_error_get(scene), nullptr);
        EXPECT_EQ(error, vyr_error_get(scene));
        // The scene is carried on to the next case, so anything left behind by one text would also
        // show in those that follow.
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
    // Runs from the empty text up to and including the whole one. The chunk's AAE= holds the bytes
    // 0 and 1, matching its count of 2, so the full text is sound.
    for (size_t n = 0; n <= text.size(); ++n) {
        Scene scene;
        std::string error;
        // A cut between two statements, such as right after the material's closing brace, leaves a
        // sound shorter text and is accepted. A cut inside the group or the chunk is refused, and
        // then even the parts that were complete must not hang in the root.
        if (!vyr_scene_parse_text(scene, text.substr(0, n), error)) {
            EXPECT_EQ(scene->root->first_item, nullptr) << n;
        }
    }
}

// Where the scene needs a finite number (and a size within its range), inf,
// nan and numbers beyond the range are refused on their own line.
const Malformed kNotFinite[] = {
    {"reproducer", "group\"\"{object\"\"visible{transform matrix(1,0,0,0,0,inf 0 0 0,0 1 0 0 0,0 1)}}",
     "line 1: a finite number expected, not inf"},
    {"nan in a group transform", "group \"g\" {\n  transform matrix(1 0 0 0\n    0 nan 0 0\n    0 0 1 0 0 0 0 1)\n}\n",
     "line 3: a finite number expected, not nan"},
    {"-inf in a camera transform", "camera \"c\" {\n  transform matrix(1 0 0 0 0 1 0 0 0 0 1 0 -inf 0 0 1)\n}\n",
     "line 2: a finite number expected, not -inf"},
    {"double beyond its range", "group \"g\" {\n  transform matrix(1e309 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1)\n}\n",
     "line 2: number out of range: 1e309"},
    {"transforms that multiply past the range",
     "object \"o\" visible {\n  transform matrix(1e200 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1)\n"
     "  transform matrix(1e200 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1)\n}\n",
     "line 3: the object's transforms multiply to a number that is not finite"},
    {"nan in a colour", "shader \"rtrt_surface\" 1 {\n  base_color rgb(0.5, nan, 0)\n}\n",
     "line 2: a finite number expected, not nan"},
    {"inf in a colour with alpha", "image {\n  tint rgba(0 0 0\ninf)\n}\n", "line 3: a finite number expected"},
    {"float beyond its range in a colour", "image {\n  contrast rgb(1e39, 0, 0)\n}\n",
     "line 2: number out of range: 1e39"},
    {"inf in a colour array", "image {\n  ramp rgb[2](0 0 0 1 1 inf)\n}\n", "line 2: a finite number expected"},
    {"nan in a camera position", "camera \"c\" {\n  position vec(0, 0, nan)\n}\n",
     "line 2: a finite number expected"},
    {"inf in a mesh", "object \"o\" visible {\n  mesh {\n    positions 1 (0\n      inf 0)\n  }\n}\n",
     "line 4: a finite number expected"},
    {"nan in mesh normals", "object \"o\" visible {\n  mesh {\n    normals 1 (0 0 nan)\n  }\n}\n",
     "line 3: a finite number expected"},
    {"inf in a vertex colour", "object \"o\" visible {\n  mesh {\n    colors 1 (1 1\n inf 1)\n  }\n}\n",
     "line 4: a finite number expected"},
    {"inf in an orthographic window", "camera \"c\" {\n  window float4(-1, 1, inf, 1)\n}\n",
     "line 2: camera parameter \"window\" has a value it does not take"},
    {"nan field of view", "camera \"c\" {\n  fov nan\n}\n", "line 2: camera parameter \"fov\" has a value"},
    {"infinite half-angle", "camera \"c\" {\n  fov float4(20, 20, inf, 20)\n}\n",
     "line 2: camera parameter \"fov\" has a value"},
    {"negative image height", "image {\n  height -480\n}\n", "line 2: parameter \"height\" must be from 0 to 65536"},
    {"image width beyond the range", "image {\n  width 65537\n}\n", "line 2: parameter \"width\" must be from 0"},
    {"image width as a float beyond the range", "image {\n  width 1e9\n}\n", "line 2: parameter \"width\" must be"},
};

TEST(SceneErrors, NonFiniteAndOutOfRangeNumbersAreRefusedWithTheirLine)
{
    // The scene starts empty and is used for the whole table. Many of the texts open a group, an
    // object or a camera before the bad number, so a root that is still empty shows that the begun
    // item was dropped.
    Scene scene;
    std::string error;
    for (const Malformed &m : kNotFinite) {
        SCOPED_TRACE(m.name);
        vyr_error_clear(scene);
        EXPECT_FALSE(vyr_scene_parse_text(scene, m.text, error));
        EXPECT_NE(error.find(m.fragment), std::string::npos) << error;
        EXPECT_EQ(scene->root->first_item, nullptr);
    }
}

TEST(SceneErrors, PlainFloatsMayBeInfiniteAndReadBackTheSame)
{
    // Unlike sizes, colours and matrices, a plain float parameter of the image section may be
    // infinite or not a number. The width stays within its range, and so does the camera's angle.
    const std::string text = "image {\n  width 640\n  gain inf\n  gamma -inf\n  \"feature size\" nan\n}\n"
                             "camera \"c\" {\n  fov 179.5\n}\n";
    Scene scene;
    std::string error;
    ASSERT_TRUE(vyr_scene_parse_text(scene, text, error)) << error;
    const std::string first = write(scene);
    Scene again;
    ASSERT_TRUE(vyr_scene_parse_text(again, first, error)) << error;
    // Compares texts and not values, because a nan is unequal even to itself.
    EXPECT_EQ(write(again), first);
    // Two writes that both lost the value would still be equal, so the first one is searched for
    // it.
    EXPECT_NE(first.find("gain inf"), std::string::npos) << first;
}

TEST(SceneErrors, MessagesQuoteOnlyAShortPrefixOfAToken)
{
    // Each of these is 1048576 characters long. A message that quoted the whole token would be
    // over a megabyte, where fewer than 300 characters are allowed.
    const std::string huge(1 << 20, '7');
    const std::string name(1 << 20, 'k');
    // The cases put the long token in turn where a number, an id, a value's type and a parameter's
    // name are read, since each of these has a message of its own. The token is on the second line
    // each time, which the check of the prefix relies on.
    const std::string cases[] = {
        "image {\n  gain " + huge + "e9999\n}\n",
        "group \"g\" {\n  id " + huge + "\n}\n",
        "image {\n  tint " + name + "(1, 2, 3)\n}\n",
        "camera \"c\" {\n  \"" + name + "\" 2\n}\n",
        "shader \"rtrt_surface\" 1 {\n  " + name + " 3.0\n}\n",
        "camera \"c\" {\n  \"" + std::string(1 << 20, '\x01') + "\" 2\n}\n",
    };
    Scene scene;
    for (const std::string &text : cases) {
        std::string error;
        EXPECT_FALSE(vyr_scene_parse_text(scene, text, error));
        // Compares just the first seven characters. The message printed on a failure is cut as
        // well, so a token quoted in full does not flood the log.
        EXPECT_EQ(error.compare(0, 7, "line 2:"), 0) << error.substr(0, 200);
        EXPECT_LT(error.size(), 300u) << error.substr(0, 300);
        // The copy kept on the scene has to be as short as the one handed back.
        EXPECT_LT(std::string(vyr_error_get(scene)).size(), 300u);
    }
}

// A chain of shaders, each naming the one before it `times` times: as a
// shader list of a type outside the catalogue, or as links on parameters of
// its own. The last one reaches 1 + times + times^2 + ... shaders.
std::string fanOut(int levels, int times, bool links)
{
    // Shader 1 refers to nothing and counts as one. Each shader above it counts itself plus
    // `times` the count of the one below: with 64 that makes 1, 65, 4161.
    std::string text = "shader \"leaf\" 1 {\n}\n";
    for (int level = 2; level <= levels; ++level) {
        const std::string below = "@" + std::to_string(level - 1);
        text += "shader \"fan\" " + std::to_string(level) + " {\n";
        // The parameters come first and the links after them, as a link names a parameter that is
        // already there. With two links, level 2 holds p0 and p1 at 0.5 and then links both to @1.
        if (links) {
            for (int k = 0; k < times; ++k)
                text += "  p" + std::to_string(k) + " 0.5\n";
            for (int k = 0; k < times; ++k)
                text += "  link p" + std::to_string(k) + " " + below + "\n";
        } else {
            // The same reference repeated in one list, such as [@1, @1] for two.
            text += "  inputs [";
            for (int k = 0; k < times; ++k)
                text += (k ? ", " : "") + below;
            text += "]\n";
        }
        text += "}\n";
    }
    // The material uses the last shader, so a text within the limit is a complete scene with the
    // whole chain in use.
    return text + "material \"m\" {\n  slot 0 @" + std::to_string(levels) + "\n}\n";
}

TEST(SceneErrors, ShaderReferencesThatFanOutAreRefusedAtTheLimit)
{
    struct Case {
        const char *name;
        int levels;
        int times;
        bool links;
        // The shader refused, or null when the text is taken.
        const char *refused;
    };
    // Two links a level give 2^levels - 1 shaders: 4095 at level 12, which fits, and 8191 at level
    // 13. In one list, 4095 references and the shader itself make exactly 4096, which is still
    // taken; one more is refused. With 64 a level, shader 3 already reaches 4161, so it is the one
    // named and not the last of the 12.
    const Case cases[] = {
        {"64 a level, 12 levels, in lists", 12, 64, false, "@3"},
        {"two links a level, 13 levels", 13, 2, true, "@13"},
        {"4096 in one list", 2, 4096, false, "@2"},
        {"two links a level, 12 levels: 4095", 12, 2, true, nullptr},
        {"4095 in one list: 4096 with itself", 2, 4095, false, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Scene scene;
        std::string error;
        const bool taken = vyr_scene_parse_text(scene, fanOut(c.levels, c.times, c.links), error);
        // A case without a refused shader ends here, since there is no message to look at.
        if (!c.refused) {
            EXPECT_TRUE(taken) << error;
            continue;
        }
        EXPECT_FALSE(taken);
        EXPECT_NE(error.find(std::string("line ")), std::string::npos) << error;
        EXPECT_NE(error.find(std::string("the references of shader ") + c.refused +
                             " expand to more than the limit of 4096 shaders"),
                  std::string::npos)
            << error;
        // Compared with a scene that never parsed anything. By the time the limit is passed, sound
        // shaders have been read, and those would not show in the root's list of items.
        EXPECT_EQ(write(scene), write(Scene())) << "nothing of a refused text is taken";
    }
}

} // namespace
