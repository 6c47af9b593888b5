/*
 * Feeds scene text through the parser and the scene writer and checks what comes out, mostly by
 * searching the output for block headers. Most tests share kScene and go through rewritten(),
 * which parses into a fresh scene, writes materials before the hierarchy and returns the text. The
 * write options change what is left out and in which order blocks appear. Problems are reported as
 * critical messages, so a MessageCapture has to exist before the write whose messages are counted.
 */
#include <gtest/gtest.h>

#include <string>

#include "support/testsupport.h"
#include "vyrrender/core/vyrrender.h"
#include "vyrrender/scenefile/vyrsceneapifile.h"
#include "vyrrender/scene/vyrscenedb.h"
#include "vyrrender/scenefile/vyrsceneparser.h"
#include "vyrrender/scenefile/vyrscenewriter.h"

namespace {

using testsupport::MessageCapture;

// Materials and hierarchy of `text` as the writer gives them back.
std::string rewritten(const std::string &text, const vyrScene_write_options &options = {})
{
    // The scene lives only for this call; the returned string is all that is left of it.
    vyrScene *scene = vyr_scene_new();
    std::string error, out;
    // A fatal assertion cannot be used in a function that returns a value, so a parse error is
    // recorded here and the writing goes on.
    EXPECT_TRUE(vyr_scene_parse_text(scene, text, error)) << error;
    vyrScene_api_file writer(&out);
    {
        // The inner block destroys the body writer before finish() is called on the output it
        // writes to.
        vyrRT_scene_writer body(scene, &writer, options);
        body.write_project_materials();
        EXPECT_TRUE(body.write_geometry_file());
    }
    writer.finish();
    vyr_scene_delete(scene);
    return out;
}

// Moves on by one character after each hit, so overlapping matches count as well: "aa" is found
// twice in "aaa".
size_t count(const std::string &text, const std::string &what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// Material lists refer to ids, so Outer's (2, 0) means Inner and then A, which nests one multi
// material in another. Group "Left out" differs from "Kept" by its flags line, and that is what
// keeps it and its object out of the output. The two cameras have different positions so that a
// test can tell which view survived.
const char *const kScene = R"(
shader "rtrt_surface" 1 {
  roughness 0.5
}
material "A" {
  slot 0 @1
  id 0
}
material "B" {
  slot 0 @1
  id 1
}
material "Inner" {
  materials int[2](0, 1)
  flags 0x800
  slot 0 @1
  id 2
}
material "Outer" {
  materials int[2](2, 0)
  flags 0x800
  slot 0 @1
  id 3
}
group "Kept" {
  id 10
  object "Shown" visible {
    id 11
    material_ref 0
  }
}
group "Left out" {
  id 12
  flags 0x800
  object "Inside" visible {
    id 13
    material_ref 0
  }
}
camera "active" {
  position vec(1, 2, 3)
  "flags" 2
  "id" 20
}
camera "last_active" {
  position vec(9, 9, 9)
  "id" 21
}
chunk 7 3 "YWJj" {
  id 30
}
)";

TEST(SceneWriter, LeavesOutWhatIsNotSavedAndKeepsTheViewOnce)
{
    MessageCapture messages;
    const std::string text = rewritten(kScene);
    EXPECT_NE(text.find("group \"Kept\""), std::string::npos) << text;
    EXPECT_EQ(text.find("Left out"), std::string::npos);
    EXPECT_EQ(text.find("Inside"), std::string::npos);
    EXPECT_EQ(count(text, "camera \"last_active\""), 1u);
    EXPECT_EQ(text.find("camera \"active\""), std::string::npos);
    EXPECT_EQ(text.find("vec(9, 9, 9)"), std::string::npos) << "the old view is replaced";
    const std::string view = text.substr(text.find("camera \"last_active\""));
    // The substring runs to the end of the output, so no quoted "id" may follow the camera in a
    // later block either.
    EXPECT_EQ(view.find("\"id\""), std::string::npos) << "the kept view has no id";
    // The flags are not copied from the active camera: 2 in the source comes back as 256.
    EXPECT_NE(view.find("\"flags\" 256"), std::string::npos) << view;
    EXPECT_NE(text.find("chunk 7 3"), std::string::npos);
}

TEST(SceneWriter, MultiMaterialInsideAnotherIsLeftOut)
{
    MessageCapture messages;
    const std::string text = rewritten(kScene);
    EXPECT_EQ(messages.count(VYR_MSG_CRITICAL,
                             "Cannot save multi material \"Inner\" within multi material \"Outer\" (ignoring)\n"),
              1);
    EXPECT_NE(text.find("material \"Outer\""), std::string::npos);
    EXPECT_NE(text.find("material \"Inner\""), std::string::npos) << "written once, as a material of its own";
}

TEST(SceneWriter, OldFormatAndFilterLeaveOutChunksAndRejectedItems)
{
    // The two ids test separate paths: item 10 is group "Kept" and material 1 is "B". The options
    // hold only the address of the filter, which therefore has to live until rewritten() returns.
    struct Filter : vyrScene_item_filter {
        bool accept_item(const vyrGroup_item *item) const override { return item->id != 10; }
        bool accept_material(const vyrMaterial *material) const override { return material->id != 1; }
    } filter;
    vyrScene_write_options options;
    options.old_format = true;
    options.filter = &filter;
    const std::string text = rewritten(kScene, options);
    EXPECT_EQ(text.find("chunk"), std::string::npos);
    EXPECT_EQ(text.find("Kept"), std::string::npos);
    EXPECT_EQ(text.find("material \"B\""), std::string::npos);
    EXPECT_NE(text.find("material \"A\""), std::string::npos);
}

TEST(SceneWriter, RenderJobPutsCamerasAndChunksAheadOfTheHierarchy)
{
    vyrScene_write_options options;
    options.render_job = true;
    const std::string text = rewritten(kScene, options);
    const size_t camera = text.find("camera \"last_active\"");
    const size_t chunk = text.find("chunk 7 3");
    const size_t ignore = text.find("group \"Ignore me for rendering\"");
    const size_t kept = text.find("group \"Kept\"");
    // This must be fatal: npos is the largest size_t, so with the marker group missing the
    // comparison of chunk with ignore would still pass.
    ASSERT_NE(ignore, std::string::npos) << text;
    EXPECT_LT(camera, chunk);
    EXPECT_LT(chunk, ignore);
    EXPECT_LT(ignore, kept);
    // Having been moved to the front, the camera and the chunk must not be written a second time
    // at their usual place.
    EXPECT_EQ(count(text, "camera \""), 1u);
    EXPECT_EQ(count(text, "chunk 7"), 1u);
}

TEST(SceneWriter, GeometryFileThatCannotBeOpenedLeavesTheObjectsInTheBody)
{
    // "Copy" takes its geometry from object 1, which sits inside group "G"; that makes "Source" an
    // instanced object.
    const std::string text = R"(
group "G" {
  object "Source" hidden {
    id 1
  }
}
object "Copy" visible {
  id 2
  geometry 1
}
)";
    MessageCapture messages;
    vyrScene_write_options options;
    // The folder does not exist, so opening the geometry file fails and the writer has to fall
    // back to the body.
    options.geometry_file = "/nonexistent-folder/geometry.ext";
    const std::string out = rewritten(text, options);
    EXPECT_EQ(messages.count(VYR_MSG_CRITICAL,
                             "Cannot open \"/nonexistent-folder/geometry.ext\" (no geometry file created)\n"),
              1);
    EXPECT_EQ(out.find("#include"), std::string::npos);
    // The instanced object comes first, out of its group.
    EXPECT_LT(out.find("object \"Source\" hidden"), out.find("group \"G\""));
    // Having been written ahead of its group, the object is not repeated inside it.
    EXPECT_EQ(count(out, "object \"Source\""), 1u);
}

// An object whose own geometry does not write (the library's plain object).
struct Unwritable : vyrObject {};

TEST(SceneWriter, ObjectWhoseGeometryCannotBeWrittenIsReported)
{
    vyrScene *scene = vyr_scene_new();
    std::string error, out;
    ASSERT_TRUE(vyr_scene_parse_text(scene, kScene, error)) << error;
    auto *object = new Unwritable;
    object->name = vyr_string_dup("Broken");
    // Id 0 is material "A", which gives the material_ref 0 looked for at the end.
    object->material = vyr_material_get(scene, 0);
    auto *item = new vyrGroup_item;
    item->ref = object;
    vyr_group_add_item(scene, scene->root, item);
    MessageCapture messages;
    vyrScene_api_file writer(&out);
    vyr_scene_write(scene, &writer);
    writer.finish();
    vyr_scene_delete(scene);
    EXPECT_EQ(messages.count(VYR_MSG_CRITICAL, "Cannot save object \"Broken\"\n"), 1) << messages.all();
    EXPECT_EQ(messages.count(VYR_MSG_CRITICAL, "Cannot save object"), 1) << "the other objects are written";
    const size_t block = out.find("object \"Broken\" visible {");
    ASSERT_NE(block, std::string::npos) << out;
    // The search starts at the broken object's own block because "Shown" carries a material_ref 0
    // too.
    EXPECT_NE(out.find("material_ref 0", block), std::string::npos) << "the rest of the block stays";
}

TEST(SceneWriter, MaterialBlocksSayWhatTheyCannotWrite)
{
    MessageCapture messages;
    std::string out;
    vyrScene_api_file writer(&out);
    // A null material gives -1 and one message, and not a single character reaches the output.
    EXPECT_EQ(vyr_scene_write_material(&writer, nullptr, false, nullptr, false), -1);
    EXPECT_EQ(messages.count(VYR_MSG_CRITICAL, "Trying to save non existing material?\n"), 1);
    EXPECT_TRUE(out.empty()) << out;

    const std::string text = rewritten(R"(
shader "rtrt_surface" 1 {
  roughness 0.5
}
material "Lonely" {
  flags 0x800
  slot 0 @1
  id 4
}
)");
    EXPECT_EQ(messages.count(VYR_MSG_CRITICAL, "Cannot save multi material \"Lonely\" without sub materials\n"), 1);
    // Missing sub materials do not stop the block: its name and flags are still written after the
    // message.
    EXPECT_NE(text.find("material \"Lonely\" {\n  flags 0x800\n"), std::string::npos) << text;
}

TEST(SceneWriter, GroupsNameTheirSourceFileFirst)
{
    const std::string text = rewritten(R"(
group "Imported" {
  id 5
  attribute "model set" "Chair"
  attribute "source file" "chair.fbx"
  flags 0x20000
}
)");
    // The input gives "model set" first; the writer moves "source file" ahead of it.
    EXPECT_NE(text.find("group \"Imported\" {\n  id 5\n  attribute \"source file\" \"chair.fbx\"\n"
                        "  attribute \"model set\" \"Chair\"\n"),
              std::string::npos)
        << text;
}

} // namespace
