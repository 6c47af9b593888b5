/*
 * Tests the material side of the rendering API end to end: shader edits, clones, renames and
 * deletes, and the reading and saving of material files. An edit is a detached copy of a shader's
 * parameters. A test changes the copy, hands it to material_edit_set, lets the posted event run
 * through sync, events_flush or the render loop, and then looks at the shader or the rendered
 * pixels. The file tests write small texts into a temporary folder, read them through the API, and
 * compare return codes, messages and the materials left in the scene. Results of posted work must
 * be looked at after such a wait, and edits go back through material_edit_free.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <vector>

#include <malloc.h>
#include <sys/stat.h>

#include "facadetest.h"
#include "rtapi/materials/vyrrt_edit_records.h"
#include "rtapi/materials/vyrrt_material_file.h"
#include "rtapi/api/vyrrt_session.h"
#include "rtapi/materials/vyrrt_shader_names.h"
#include "vyrrender/pt/ptframeexchange.h"
#include "vyrrender/render/vyrimagesampler.h"
#include "vyrrender/scene/vyrscenebuild.h"
#include "vyrrender/shaders/vyrshader.h"

namespace {

using namespace facadetest;
using testsupport::MessageCapture;

// One deadline for all the frames that a cubeColour call waits for, not a limit for each frame.
constexpr double kFrameWaitSeconds = 60.0;

// The cube in a layered material, a grey ground, a sky.
const char *kScene = R"(shader "vyr_advanced" 1 {
  diffuse rgb(0.9, 0.1, 0.1)
  roughness 0.6
}
shader "vyr_advanced" 2 {
  diffuse rgb(0.5, 0.5, 0.5)
}
material "Cube paint" {
  slot 0 @1
  id 0
}
material "Ground" {
  slot 0 @2
  id 1
}
object "Cube" visible {
  id 11
  mesh {
    positions 8 ( -0.5 0 -0.5  0.5 0 -0.5  0.5 1 -0.5  -0.5 1 -0.5  -0.5 0 0.5  0.5 0 0.5  0.5 1 0.5  -0.5 1 0.5 )
    triangles 12 ( 0 2 1  0 3 2  4 5 6  4 6 7  0 1 5  0 5 4  3 7 6  3 6 2  0 4 7  0 7 3  1 2 6  1 6 5 )
  }
  material_ref 0
}
camera "Camera 1" {
  position vec(0, 0.5, 3)
  direction vec(0, 0, -1)
  up vec(0, 1, 0)
  fov 30.0
  "id" 13
  nested {
    shader "rtrt_environment" 3 {
      color rgb(1, 1, 1)
      intensity 1.0
    }
  }
  "reflection map" @3
}
)";

// Loads kScene into a fresh API for every test. Rendering is not started here: tests that need
// frames call render_begin themselves, and the others work on the scene without a render loop and
// flush events by hand.
class Materials : public testing::Test {
protected:
    void SetUp() override
    {
        m_dir = std::make_unique<testsupport::TempDir>();
        m_scene = m_dir->path() + "/advanced.qsn";
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before init and scene_load are given its path.
        std::ofstream(m_scene) << kSceneHeader << kScene;
        m_exe = executablePath();
        m_api = newApi();
        // The order is init, then scene_load, then setup. A fatal failure in SetUp makes gtest
        // skip the test body, so the tests can use m_api without checking it again.
        ASSERT_EQ(m_api->init(record(m_exe, m_scene.c_str())), VYR_RT_SUCCESS);
        ASSERT_EQ(m_api->scene_load(m_scene.c_str()), VYR_RT_SUCCESS);
        ASSERT_EQ(m_api->setup(false), VYR_RT_SUCCESS);
    }

    // Finds a parameter by exact name with a linear search and returns a pointer into the edit's
    // own parms, or null if there is none. The pointer is good only while that edit lives, so look
    // the entry up again in a clone instead of reusing it.
    vyrShader_edit_parm *entry(vyrShader_edit *edit, const char *name)
    {
        for (int32_t i = 0; i < edit->count; ++i)
            if (std::strcmp(edit->parms[size_t(i)].name, name) == 0)
                return &edit->parms[size_t(i)];
        return nullptr;
    }

    // The mean colour of the frame's centre, where the cube stands, after
    // the loop has taken up every event posted so far.
    vyrColor cubeColour()
    {
        // Without this wait the frames taken below could still show the scene as it was before the
        // last material_edit_set.
        m_api->sync();
        vyr::pt::Frame8 frame;
        const double limit = vyr_get_time() + kFrameWaitSeconds;
        int taken = 0;
        // Three frames are taken and the last one is measured, since each successful take
        // overwrites frame. When no new frame is ready the loop sleeps briefly instead of
        // spinning, and the deadline keeps a stalled renderer from hanging the test.
        while (taken < 3 && vyr_get_time() < limit) {
            if (m_api->realtime_frame_take(true, &frame, nullptr))
                ++taken;
            else
                vyr_sleep(2);
        }
        // EXPECT and not ASSERT, because gtest's fatal assertions return without a value and this
        // method must return a colour.
        EXPECT_EQ(taken, 3);
        float sum[3] = {0, 0, 0};
        int n = 0;
        // Averages the 8 by 8 block of pixels from 12 to 19 on both axes, 64 in all, which is the
        // centre of a 32 by 32 frame. Callers must therefore set that resolution first. Pixels
        // hold four components, so with a width of 32 the pixel (12, 12) begins at 4 * (12 * 32 +
        // 12) = 1584; the fourth component is skipped.
        for (int y = 12; y < 20; ++y)
            for (int x = 12; x < 20; ++x, ++n)
                for (int c = 0; c < 3; ++c)
                    sum[c] += frame.rgba[size_t(4 * (y * frame.width + x) + c)];
        // The mean stays on the frame's own 8-bit scale, so margins such as 40 or 30 in the tests
        // are steps out of 255, unlike the 0 to 1 values given to setDiffuse.
        return vyrColor(sum[0] / n, sum[1] / n, sum[2] / n);
    }

    // Changes the edit's copy of the colour and nothing else; the shader keeps its old value until
    // the edit is passed to material_edit_set. The assertion leaves only this helper when the
    // entry is absent, and the calling test goes on with its failure recorded.
    void setDiffuse(vyrShader_edit *edit, float r, float g, float b)
    {
        vyrShader_edit_parm *diffuse = entry(edit, "diffuse");
        ASSERT_NE(diffuse, nullptr);
        const float rgb[3] = {r, g, b};
        // Copies three floats, 12 bytes, which is the size that SizeRulesAndEditableTypes accepts
        // for a colour.
        std::memcpy(diffuse->value, rgb, sizeof rgb);
    }

    // Members are destroyed in reverse order, so m_api goes first, while the path strings and the
    // scene's folder still exist. Keep it declared last.
    std::unique_ptr<testsupport::TempDir> m_dir;
    std::string m_scene;
    std::string m_exe;
    ApiPtr m_api;
};

TEST_F(Materials, EditedDiffuseChangesTheNextFrameAndUndoRestoresIt)
{
    ASSERT_EQ(m_api->render_begin(), 1);
    m_api->realtime_sampler()->set_resolution(32, 32);
    const vyrColor red = cubeColour();
    // Establishes the starting hue, so that the blue seen later can only come from the edit.
    // Comparing two channels with a margin is steadier than expecting exact values from a frame
    // that is still accumulating samples.
    EXPECT_GT(red.r, red.b + 40);

    vyrShader_edit *edit = m_api->material_edit_get(0);
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(shaderEditDefinitionName(edit), "vyr_advanced");
    // The undo copy has to be made before setDiffuse, while the edit still holds the red the scene
    // was loaded with.
    vyrShader_edit *undo = edit->clone(true);
    setDiffuse(edit, 0.1f, 0.1f, 0.9f);
    ASSERT_TRUE(m_api->material_edit_set(edit));
    const vyrColor blue = cubeColour();
    EXPECT_GT(blue.b, blue.r + 40);
    // Read after cubeColour, whose sync has let the loop take up the posted edit.
    EXPECT_TRUE(edit->flags & VYR_EDIT_APPLIED);

    ASSERT_TRUE(m_api->material_edit_set(undo));
    const vyrColor back = cubeColour();
    // Accumulation goes on meanwhile: the hue comes back, not the bytes.
    EXPECT_GT(back.r, back.b + 40);
    EXPECT_NEAR(back.b, red.b, 30);
    m_api->material_edit_free(edit);
    m_api->material_edit_free(undo);
    m_api->render_stop();
}

// The material graph builds and copies under its own hold of the scene
// lock: the facade then must not take it again.
TEST_F(Materials, EditAndCloneUnderTheCallersLockKeepIt)
{
    ASSERT_EQ(m_api->render_begin(), 1);
    m_api->lock();
    EXPECT_TRUE(m_api->scene_locked_here());
    vyrShader_edit *edit = m_api->material_edit_get(0);
    const uint32_t copy = m_api->material_clone(0, 32);
    m_api->unlock();
    EXPECT_FALSE(m_api->scene_locked_here());
    // Checked after unlock, so that a failed assertion does not leave the test with the scene
    // still locked.
    ASSERT_NE(edit, nullptr);
    EXPECT_NE(copy, 0xFFFFFFFFu);
    m_api->material_edit_free(edit);
    m_api->render_stop();
}

// The way the material graph gives a material a node it creates: a shader
// built in the scene under the lock, an edit of it, the edit set.
TEST_F(Materials, AShaderBuiltInTheSceneBecomesTheSurfaceThroughItsEdit)
{
    ASSERT_EQ(m_api->render_begin(), 1);
    m_api->realtime_sampler()->set_resolution(32, 32);
    const vyrColor red = cubeColour();
    EXPECT_GT(red.r, red.b + 40);

    // The lock covers both the building of the shader and the making of its edit, so the render
    // loop cannot work on the scene between the two steps.
    m_api->lock();
    vyrScene_build *build = vyr_get_scene_api(m_api->scene_get());
    ASSERT_NE(build, nullptr);
    // An unknown definition name is refused with false and leaves the builder usable: the
    // shader_begin that follows succeeds.
    EXPECT_FALSE(build->shader_begin("no_such_shader"));
    ASSERT_TRUE(build->shader_begin("vyr_plastic_simple"));
    // The pointer is fetched between begin and end, while the new shader is the current one, and
    // is kept to compare identities at the end.
    vyrShader *plastic = build->shader_current();
    build->shader_end();
    // With a shader given, the edit describes that shader and not the one the material uses now.
    // The material still has its old surface until material_edit_set below.
    vyrShader_edit *edit = m_api->material_edit_get(0, plastic);
    m_api->unlock();
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(shaderEditDefinitionName(edit), "vyr_plastic_simple");
    setDiffuse(edit, 0.1f, 0.1f, 0.9f);
    ASSERT_TRUE(m_api->material_edit_set(edit));
    const vyrColor blue = cubeColour();
    EXPECT_GT(blue.b, blue.r + 40);
    // Compares addresses: setting the edit attached the very shader built above, not a copy of it.
    EXPECT_EQ(vyr_material_get(m_api->scene_get(), 0)->shader, plastic);
    m_api->material_edit_free(edit);
    m_api->render_stop();
}

TEST_F(Materials, EditRecordsListEditableParametersAndCopyDeeply)
{
    vyrShader_edit *edit = m_api->material_edit_get(0);
    ASSERT_NE(edit, nullptr);
    ASSERT_NE(entry(edit, "diffuse"), nullptr);
    // The entry's flags are compared whole, so an extra bit fails as well, while the flags of the
    // edit are tested bit by bit and may carry others.
    EXPECT_EQ(entry(edit, "diffuse")->flags, uint32_t(VYR_EDIT_PARM_COLOR | VYR_EDIT_PARM_TEXTURE));
    EXPECT_TRUE(edit->flags & VYR_EDIT_HAS_COLOR);
    EXPECT_TRUE(edit->flags & VYR_EDIT_HAS_SPECULAR);
    EXPECT_TRUE(edit->flags & VYR_EDIT_NOT_LIGHT);
    // Copies and clones own what they hold: destroying all frees nothing twice.
    vyrShader_edit copy(*edit);
    vyrShader_edit assigned;
    assigned = copy;
    // The clones are held by unique_ptr and the two copies are locals, so all four are destroyed
    // at the end of the test, after the source edit was freed. A block shared between any of them
    // would be released twice, which an instrumented build reports.
    std::unique_ptr<vyrShader_edit> shallow(edit->clone(false));
    std::unique_ptr<vyrShader_edit> deep(edit->clone(true));
    EXPECT_EQ(assigned.count, edit->count);
    m_api->material_edit_free(edit);
    m_api->sync();
}

// Each edit keeps texts of its own and the shader a copy of its own, so an
// edit made earlier still reads its text after another edit replaced the
// shader's, and nothing leaks when texts change (the sanitizer builds see it).
TEST_F(Materials, TextEntriesAreEachEditsOwnAndTheShaderKeepsACopy)
{
    // Reads the text pointer that the shader itself stores at the parameter's offset in its value
    // block. It returns that pointer and not a copy of the text, so call it again after every
    // applied edit. The bytes are copied out with memcpy because values is reached as raw bytes.
    const auto shaderText = [&](const vyrShader_edit_parm &p) {
        const vyrShader *shader = vyr_material_get(m_api->scene_get(), 0)->shader;
        const char *text = nullptr;
        std::memcpy(&text, static_cast<const unsigned char *>(shader->values) + p.offset, sizeof text);
        return text;
    };
    vyrShader_edit *first = m_api->material_edit_get(0);
    ASSERT_NE(first, nullptr);
    vyrShader_edit_parm *map = entry(first, "diffuse_map");
    ASSERT_NE(map, nullptr);
    ASSERT_EQ(map->type, VYR_TYPE_STRING);
    // Two texts are set before the edit is applied, so the first is replaced while only the edit
    // holds it. That is the path on which a forgotten release would leak.
    first->set_text(*map, "first.png");
    first->set_text(*map, "second.png");
    ASSERT_TRUE(m_api->material_edit_set(first));
    // No render loop runs in this test, so the flush is what carries the edit into the shader.
    m_api->events_flush(true);
    ASSERT_NE(shaderText(*map), nullptr);
    EXPECT_STREQ(shaderText(*map), "second.png");
    // The texts are equal but the addresses differ, so the shader does not point into the edit and
    // stays valid when the edit changes or is freed.
    EXPECT_NE(shaderText(*map), static_cast<const char *>(map->block()));

    // Both of these are taken while the shader holds "second.png". The edit named first is then
    // changed to "third.png" and applied, and neither may follow it.
    vyrShader_edit *earlier = m_api->material_edit_get(0);
    std::unique_ptr<vyrShader_edit> undo(earlier->clone(true));
    first->set_text(*map, "third.png");
    ASSERT_TRUE(m_api->material_edit_set(first));
    m_api->events_flush(true);
    EXPECT_STREQ(shaderText(*map), "third.png");
    EXPECT_STREQ(static_cast<const char *>(entry(earlier, "diffuse_map")->block()), "second.png");
    EXPECT_STREQ(static_cast<const char *>(entry(undo.get(), "diffuse_map")->block()), "second.png");

    // Applying the older edit puts its text back, so edits can be set in any order and the last
    // one set wins.
    ASSERT_TRUE(m_api->material_edit_set(earlier));
    m_api->events_flush(true);
    EXPECT_STREQ(shaderText(*map), "second.png");
    // A null text empties the entry, so block() is null, and applying it clears the pointer in the
    // shader too; it is not turned into an empty string.
    first->set_text(*map, nullptr);
    EXPECT_EQ(map->block(), nullptr);
    ASSERT_TRUE(m_api->material_edit_set(first));
    m_api->events_flush(true);
    EXPECT_EQ(shaderText(*map), nullptr);
    m_api->material_edit_free(first);
    m_api->material_edit_free(earlier);
    m_api->events_flush(true);
}

// Checks the pure rules that decide which types and byte sizes an edit may carry. A negative size
// is refused, and a vector is refused both by its size of 24 and as an editable type.
TEST_F(Materials, SizeRulesAndEditableTypes)
{
    struct Case {
        int32_t type, size;
        bool fits;
    };
    const Case cases[] = {{VYR_TYPE_COLOR, 12, true}, {VYR_TYPE_FLOAT4, 16, true}, {VYR_TYPE_VECTOR, 24, false},
                          {VYR_TYPE_MATRIX, 128, true}, {VYR_TYPE_FLOAT, -1, false}};
    for (const Case &c : cases)
        EXPECT_EQ(vyr_edit_parm_size_fits(c.type, c.size), c.fits) << c.type;
    EXPECT_TRUE(vyr_edit_parm_type_editable(0x18000));
    EXPECT_TRUE(vyr_edit_parm_type_editable(VYR_EDIT_ARRAY_SHADER));
    EXPECT_FALSE(vyr_edit_parm_type_editable(VYR_TYPE_VECTOR));
    EXPECT_FALSE(vyr_animation_parm_type_editable(VYR_TYPE_SHADER));
}

TEST_F(Materials, UnknownIdsAreReported)
{
    MessageCapture capture;
    EXPECT_EQ(m_api->material_clone(77, 32), 0xFFFFFFFFu);
    EXPECT_EQ(m_api->material_edit_get(77), nullptr);
    // Material 0 exists here and object 999 does not, so the call gets past the material and fails
    // on the object, as the second message shows.
    EXPECT_FALSE(m_api->material_assign(0, 999));
    EXPECT_TRUE(capture.contains("Cannot find material with id 77\n"));
    EXPECT_TRUE(capture.contains("Cannot find object with id 999\n"));
    EXPECT_FALSE(m_api->texture_rename("a", nullptr, 0));
    EXPECT_TRUE(capture.contains("Cannot rename NULL textures\n"));
}

TEST_F(Materials, CloneRenameAndDelete)
{
    ASSERT_EQ(m_api->render_begin(), 1);
    const uint32_t clone = m_api->material_clone(0, 32);
    ASSERT_NE(clone, 0xFFFFFFFFu);
    std::vector<uint32_t> ids;
    ASSERT_TRUE(m_api->material_ids_get(ids));
    // Cube paint, Ground and the clone make three.
    EXPECT_EQ(ids.size(), 3u);
    EXPECT_STREQ(vyr_material_get(m_api->scene_get(), clone)->name, "Cube paint copy");
    // Renames and deletions are looked at after a sync, whereas the clone above could be looked up
    // by its id as soon as material_clone returned.
    m_api->material_rename(clone, "Renamed");
    m_api->sync();
    EXPECT_STREQ(vyr_material_get(m_api->scene_get(), clone)->name, "Renamed");
    m_api->material_delete(clone);
    m_api->sync();
    EXPECT_EQ(vyr_material_get(m_api->scene_get(), clone), nullptr);
    m_api->render_stop();
}

} // namespace

namespace {

using MaterialFile = facadetest::InitializedApi;

// Seven lines long, which matters to the line numbers expected in
// MalformedFilesAreRefusedAndChangeNothing.
const char *const kMaterialBody = R"(shader "vyr_advanced" 40 {
  diffuse rgb(0.2, 0.4, 0.6)
}
material "Blue" {
  slot 0 @40
  id 40
}
)";

TEST(MaterialFileHeader, VersionsFromTheFirstLine)
{
    // The number is not always returned as written: 5 reads as 6 and 0 as 1, while 9 and 10 are
    // too new. The header must also be followed by more text, since the 15 bytes of a bare version
    // 8 line are refused as not being a material file.
    const struct {
        const char *head;
        int32_t version;
    } cases[] = {
        {"//--vyr:mat:8--\n//--", 8},
        {"//--vyr:mat:5--\n//--", 6},
        {"//--vyr:mat:0--\n//--", 1},
        {"//--vyr:mat:1--\n//--", 1},
        {"//--vyr:mat:9--\n//--", vyrRT_material_file::UNSUPPORTED_VERSION},
        {"//--vyr:mat:10--\n//-", vyrRT_material_file::UNSUPPORTED_VERSION},
        {"//--vyr:mat:8--", vyrRT_material_file::NOT_A_MATERIAL_FILE}, // 15 bytes
        {"//---tovrin:oss:010---\n", vyrRT_material_file::NOT_A_MATERIAL_FILE},
        {"", vyrRT_material_file::NOT_A_MATERIAL_FILE},
    };
    for (const auto &c : cases)
        EXPECT_EQ(vyrRT_material_file::version(c.head, std::strlen(c.head)), c.version) << c.head;
}

TEST_F(MaterialFile, ReadAddsItsMaterialsWithTheFileVersion)
{
    testsupport::TempDir dir;
    const std::string path = dir.file("blue.mat");
    testsupport::writeFile(path, std::string("//--vyr:mat:7--\n//--vyr:shader:5:0--\n// Solvane material file - x\n") +
                                     kMaterialBody);
    std::vector<vyrMaterial *> materials;
    MessageCapture messages;
    EXPECT_EQ(m_api->material_file_read(path.c_str(), materials), 7);
    ASSERT_EQ(materials.size(), 1u);
    EXPECT_STREQ(materials[0]->name, "Blue");
    // The top byte of the flags records the version of the file the material came from, here 7.
    EXPECT_EQ(materials[0]->flags >> 24, 7u);
    EXPECT_EQ(materials[0]->flags & 0x10u, 0u);
    EXPECT_EQ(messages.count(VYR_MSG_INFO, "Reading material \"Blue\" outside material library api\n"), 1);
    std::vector<uint32_t> ids;
    m_api->material_ids_get(ids);
    // The scene of this fixture starts without materials, so the one read is the only one in it.
    EXPECT_EQ(ids.size(), 1u);
}

// Shaders that each name the one before `times` times in a shader list,
// under one material: the top one reaches 1 + times + times^2 + ...
std::string fanOutNetwork(int levels, int times)
{
    // Shader 1 is the leaf and each later one lists its predecessor. With levels 2 and times 3 the
    // second shader reads "inputs [@1, @1, @1]", and the material's slot 0 refers to the highest
    // level. The text grows with levels * times while the paths through it grow as a power of
    // times.
    std::string text = "shader \"leaf\" 1 {\n}\n";
    for (int level = 2; level <= levels; ++level) {
        text += "shader \"fan\" " + std::to_string(level) + " {\n  inputs [";
        for (int k = 0; k < times; ++k)
            text += (k ? ", @" : "@") + std::to_string(level - 1);
        text += "]\n}\n";
    }
    return text + "material \"Fan\" {\n  slot 0 @" + std::to_string(levels) + "\n  id 1\n}\n";
}

// Counts an edit and all edits nested in it, through single links and through lists. A shader
// reached by two paths is counted twice, in contrast to reachable. Null counts as 0, which ends
// the recursion at parameters without a nested edit.
size_t countEdits(const vyrShader_edit *edit)
{
    if (!edit)
        return 0;
    size_t n = 1;
    for (const vyrShader_edit_parm &p : edit->parms) {
        n += countEdits(p.nested_edit);
        for (const vyrShader_edit *nested : p.nested_edits)
            n += countEdits(nested);
    }
    return n;
}

// Every shader a shader reaches, itself included, once each.
std::set<const vyrShader *> reachable(const vyrShader *top)
{
    // Walks the network with a list of pending shaders; vyr_shader_feeding adds the direct inputs
    // of each. A shader already in the set is not expanded again, so shared shaders cost one visit
    // and even a loop of references would end.
    std::set<const vyrShader *> seen;
    std::vector<const vyrShader *> pending{top};
    while (!pending.empty()) {
        const vyrShader *s = pending.back();
        pending.pop_back();
        if (!s || !seen.insert(s).second)
            continue;
        vyr_shader_feeding(s, pending);
    }
    return seen;
}

TEST_F(MaterialFile, AClonedMaterialSharesNoShaderWithItsSource)
{
    // Labels in a list, a texture on a colour and one shader met twice.
    testsupport::TempDir dir;
    const std::string path = dir.file("layers.mat");
    testsupport::writeFile(path, std::string("//--vyr:mat:7--\n//--vyr:shader:5:0--\n// Solvane material file - x\n") +
                                     R"(shader "vyr_occlusion_tex" 41 {
  radius 0.05
}
shader "vyr_diffuse" 42 {
  link diffuse @41
}
shader "vyr_label" 43 {
  "shader" @42
}
shader "vyr_composite" 44 {
  shaders [@43, @42]
}
material "Layers" {
  slot 0 @44
  id 40
}
)");
    std::vector<vyrMaterial *> materials;
    ASSERT_EQ(m_api->material_file_read(path.c_str(), materials), 7);
    ASSERT_EQ(materials.size(), 1u);
    const vyrMaterial *source = materials[0];
    const std::set<const vyrShader *> original = reachable(source->shader);
    // The four shaders are 41 to 44. Shader 42 is met twice, directly in the list of 44 and
    // through the label 43, and must still appear once.
    ASSERT_EQ(original.size(), 4u);

    const uint32_t id = m_api->material_clone(source->id, 32);
    ASSERT_NE(id, 0xFFFFFFFFu);
    const vyrMaterial *clone = vyr_material_get(m_api->scene_get(), id);
    ASSERT_NE(clone, nullptr);
    const std::set<const vyrShader *> copied = reachable(clone->shader);
    EXPECT_EQ(copied.size(), original.size()) << "the shared shader is copied once";
    // No address may be in both sets; otherwise an edit of the clone would show on the source as
    // well.
    for (const vyrShader *s : copied)
        EXPECT_EQ(original.count(s), 0u) << vyr_shader_definition(s)->name;
    // An edit of the clone sees the whole tree.
    vyrShader_edit *edit = m_api->material_edit_get(id);
    vyrShader_edit *sourceEdit = m_api->material_edit_get(source->id);
    ASSERT_TRUE(edit && sourceEdit);
    EXPECT_EQ(countEdits(edit), countEdits(sourceEdit));
    // Counted by path there are at least as many edits as shaders: 42 and 41 lie on two paths
    // each.
    EXPECT_GE(countEdits(edit), 4u);
    m_api->material_edit_free(edit);
    m_api->material_edit_free(sourceEdit);
    m_api->material_delete(id);
    m_api->sync();
    // Deleting the clone must leave the source with exactly the same shaders, compared by address.
    EXPECT_EQ(reachable(source->shader), original);
}


// An edit holds a shader edit for every path through the network: what the
// reader bounds is what an edit of a material it took can grow to.
TEST_F(MaterialFile, AnEditHoldsAsManyShaderEditsAsTheReaderCounted)
{
    testsupport::TempDir dir;
    // The expected counts are the sums of the powers of times. Two levels of 4095 give 1 + 4095 =
    // 4096, exactly the reader's limit and still accepted; seven levels of 3 give 1 + 3 + 9 + 27 +
    // 81 + 243 + 729 = 1093.
    const struct {
        int levels;
        int times;
        size_t edits;
    } cases[] = {{2, 4095, 4096}, {7, 3, 1093}};
    for (const auto &c : cases) {
        const std::string path = dir.file("network.mat");
        testsupport::writeFile(path, std::string("//--vyr:mat:8--\n") + fanOutNetwork(c.levels, c.times));
        std::vector<vyrMaterial *> materials;
        ASSERT_EQ(m_api->material_file_read(path.c_str(), materials), 8) << c.levels;
        ASSERT_EQ(materials.size(), 1u);
        vyrShader_edit *edit = m_api->material_edit_get(materials[0]->id);
        EXPECT_EQ(countEdits(edit), c.edits) << c.levels;
        m_api->material_edit_free(edit);
        // The next case writes the same path and the same material id, so this material is removed
        // and the deletion waited for first.
        m_api->material_delete(materials[0]->id);
        m_api->sync();
    }
}

TEST_F(MaterialFile, MalformedFilesAreRefusedAndChangeNothing)
{
    testsupport::TempDir dir;
    const struct {
        const char *name;
        std::string text;
        vyrMessageLevel kind;
        const char *message;
    } cases[] = {
        {"short.mat", "//--vyr:mat:8--", VYR_MSG_WARNING, "\" is not a material file\n"},
        {"scene.mat", std::string(facadetest::kSceneHeader) + kMaterialBody, VYR_MSG_WARNING,
         "\" is not a material file\n"},
        {"newer.mat", std::string("//--vyr:mat:9--\n") + kMaterialBody, VYR_MSG_CRITICAL, nullptr},
        {"broken.mat", std::string("//--vyr:mat:8--\n") + kMaterialBody + "material {{{\n", VYR_MSG_CRITICAL,
         "broken.mat\": line 9: a material name expected"},
        // A material file is read without a folder: it includes nothing.
        {"include.mat", std::string("//--vyr:mat:8--\n") + "#include \"include.mat\"\n" + kMaterialBody,
         VYR_MSG_CRITICAL, "line 2: #include needs a scene file"},
        {"fanout.mat", std::string("//--vyr:mat:8--\n") + fanOutNetwork(12, 64), VYR_MSG_CRITICAL,
         "the references of shader @3 expand to more than the limit of 4096 shaders"},
    };
    // One API serves all cases, so a material left behind by a refused file would also show up in
    // the id list of the cases after it.
    for (const auto &c : cases) {
        const std::string path = dir.file(c.name);
        testsupport::writeFile(path, c.text);
        std::vector<vyrMaterial *> materials;
        MessageCapture messages;
        EXPECT_EQ(m_api->material_file_read(path.c_str(), materials), 0) << c.name;
        EXPECT_TRUE(materials.empty());
        EXPECT_EQ(messages.count(c.kind), 1) << c.name << messages.all();
        // A null message means that only the level and the number of messages are checked.
        if (c.message) {
            EXPECT_EQ(messages.count(c.kind, c.message), 1) << c.name << messages.all();
        }
        std::vector<uint32_t> ids;
        m_api->material_ids_get(ids);
        EXPECT_TRUE(ids.empty()) << c.name;
    }
    std::vector<vyrMaterial *> materials;
    MessageCapture messages;
    EXPECT_EQ(m_api->material_file_read(dir.file("missing.mat").c_str(), materials), 0);
    EXPECT_EQ(messages.count(VYR_MSG_WARNING), 1);
}

} // namespace

namespace {

// Nested shaders (a texture linked into a surface, a shader list), a
// multi-material and attributes; flags carry version 8 in the top byte, as
// they come back from a version 8 file.
const char *const kSaveBody = R"(shader "rtrt_image" 1 {
  file "wood.jpg"
}
shader "rtrt_surface" 2 {
  base_color rgb(0.8, 0.2, 0.1)
  link base_color @1
  roughness 0.25
}
shader "vyr_custom_glow" 3 {
  strength 2.5
  layers [@1, @2]
  link strength @1
}
shader "rtrt_surface" 4 {
  base_color rgb(0.1, 0.1, 0.9)
}
material "Red" {
  flags 0x8000300
  slot 0 @2
  slot 5 @3
  id 5
  attribute "older" "1"
  attribute "newer" "2"
}
material "Blue" {
  flags 0x8000000
  slot 0 @4
  id 6
}
material "Both" {
  materials int[2](5, 6)
  flags 0x8000800
  slot 0 @4
  id 7
}
)";

// Adds a scene with three related materials to the initialized API and offers shorthands for
// saving them and for the header text expected in the file.
class MaterialSave : public facadetest::InitializedApi {
protected:
    void SetUp() override
    {
        // The base fixture has to run first, since it provides the m_api that scene_load is called
        // on.
        facadetest::InitializedApi::SetUp();
        const std::string scene = m_dir.file("saved.qsn");
        testsupport::writeFile(scene, std::string(facadetest::kSceneHeader) + kSaveBody);
        ASSERT_EQ(m_api->scene_load(scene.c_str()), VYR_RT_SUCCESS);
        // The order fixes the indices the tests rely on: m_materials[0] is Red, [1] is Blue and
        // [2] is Both.
        for (uint32_t id : {5u, 6u, 7u}) {
            vyrMaterial *material = vyr_material_get(m_api->scene_get(), id);
            ASSERT_NE(material, nullptr) << id;
            m_materials.push_back(material);
        }
    }

    // Saves under the materials' own names by passing null for the name list. An empty icon is
    // passed on with a size of 0. The API is a parameter so that a second one can save what it has
    // read.
    bool save(vyrRT_api &api, const std::string &path, int32_t version, const std::vector<vyrMaterial *> &materials,
              const std::string &icon = std::string())
    {
        return api.material_file_save(path.c_str(), version, nullptr, materials.data(), uint32_t(materials.size()),
                                      icon.data(), int32_t(icon.size()));
    }

    // Builds the three header lines for a version as the writer must produce them. The last one
    // ends in the product text of the running session, so the tests do not hard-code it.
    std::string header(int32_t version) const
    {
        return "//--vyr:mat:" + std::to_string(version) + "--\n//--vyr:shader:5:0--\n// Solvane material file - " +
               m_api->session()->product_text + "\n";
    }

    testsupport::TempDir m_dir;
    // Pointers to materials that the scene holds; the fixture does not free them.
    std::vector<vyrMaterial *> m_materials;
};

TEST_F(MaterialSave, ReadsBackIntoAnotherSceneAndSavesTheSameText)
{
    const std::string first = m_dir.file("first.mat");
    ASSERT_TRUE(save(*m_api, first, 0, m_materials));
    EXPECT_EQ(m_api->session()->save_status.load(), 0);
    const std::string text = testsupport::readFile(first);
    // Version 0 was asked for and the file says 8, so 0 selects the current format.
    EXPECT_EQ(text.substr(0, header(8).size()), header(8));

    // A second API with its own scene, so whatever is compared below must have come through the
    // file.
    facadetest::ApiPtr other = facadetest::newApi();
    ASSERT_EQ(other->init(facadetest::record(m_exe)), VYR_RT_SUCCESS);
    std::vector<vyrMaterial *> read;
    ASSERT_EQ(other->material_file_read(first.c_str(), read), 8);
    ASSERT_EQ(read.size(), m_materials.size());
    for (size_t i = 0; i < read.size(); ++i) {
        EXPECT_STREQ(read[i]->name, m_materials[i]->name);
        EXPECT_EQ(read[i]->id, m_materials[i]->id);
        EXPECT_EQ(read[i]->flags, m_materials[i]->flags);
        EXPECT_EQ(read[i]->attributes.size(), m_materials[i]->attributes.size());
    }
    // Entry 2 is Both, whose list of materials 5 and 6 must survive. Entry 0 is Red, the one that
    // fills slot 5 besides slot 0, and it comes back with a geometry_shader.
    ASSERT_NE(read[2]->related, nullptr);
    EXPECT_EQ(*read[2]->related, (std::vector<uint32_t>{5, 6}));
    ASSERT_NE(read[0]->geometry_shader, nullptr);

    // Shader definitions, links and lists came back whole: the same text.
    const std::string second = m_dir.file("second.mat");
    ASSERT_TRUE(save(*other, second, 8, read));
    EXPECT_EQ(testsupport::readFile(second), text);
}

TEST_F(MaterialSave, NamesAndVersionsShapeTheFile)
{
    const std::string path = m_dir.file("named.mat");
    // Runs parallel to the materials: an entry replaces the name in the file, and a null entry
    // keeps the material's own. The count of 2 passed below leaves the third material out.
    const char *names[] = {"Renamed", nullptr};
    ASSERT_TRUE(m_api->material_file_save(path.c_str(), 3, names, m_materials.data(), 2, nullptr, 0));
    const std::string text = testsupport::readFile(path);
    EXPECT_EQ(text.substr(0, header(3).size()), header(3));
    EXPECT_NE(text.find("material \"Renamed\""), std::string::npos);
    EXPECT_NE(text.find("material \"Blue\""), std::string::npos);
    EXPECT_EQ(text.find("material \"Red\""), std::string::npos);
}

TEST_F(MaterialSave, IconGoesToTheFileBeforeVersionFiveAndToTheFirstMaterialFrom)
{
    const std::string icon = "\x01\x02\x03";
    const std::string old = m_dir.file("old.mat");
    // The version 4 save has to come first. The version 5 save below stores the icon in the
    // material itself, and the check that m_materials[0] has no icon would then fail.
    ASSERT_TRUE(save(*m_api, old, 4, m_materials, icon));
    const std::string oldText = testsupport::readFile(old);
    const size_t block = oldText.find("data 3 ", header(4).size());
    // The block begins exactly where the header ends, so the icon belongs to the file as a whole
    // and stands before any material. The search after it shows that it is written once.
    ASSERT_EQ(block, header(4).size()) << oldText;
    EXPECT_EQ(oldText.find("data ", block + 1), std::string::npos);
    EXPECT_TRUE(m_materials[0]->icon.empty());

    const std::string current = m_dir.file("current.mat");
    ASSERT_TRUE(save(*m_api, current, 5, m_materials, icon));
    const std::string text = testsupport::readFile(current);
    EXPECT_NE(text.find("data 3 "), std::string::npos);
    // The icon's bytes lie after the start of Red and before the start of Blue, so they are inside
    // the first material.
    EXPECT_LT(text.find("material \"Red\""), text.find("data 3 "));
    EXPECT_GT(text.find("material \"Blue\""), text.find("data 3 "));
    // Saving also changes the scene here: the first material keeps the icon it was saved with.
    EXPECT_EQ(m_materials[0]->icon, std::vector<uint8_t>(icon.begin(), icon.end()));
}

TEST_F(MaterialSave, AFailedSaveKeepsTheOldFile)
{
    const struct {
        const char *name;
        std::string path;
        int32_t status;
        const char *message;
    } cases[] = {
        {"no folder", m_dir.file("missing/none.mat"), 1, "Could not open material file \""},
        // The rename over a folder fails after everything was written.
        {"folder in the way", m_dir.file("folder.mat"), 2, "Failure saving material file \""},
    };
    // The target of the second case is made a folder beforehand, so that the file can be written
    // in full and fail at the last step. The two cases give different status codes, 1 for a file
    // that could not be opened and 2 for a save that could not be finished.
    ASSERT_EQ(::mkdir(cases[1].path.c_str(), 0755), 0);
    for (const auto &c : cases) {
        MessageCapture messages;
        EXPECT_FALSE(save(*m_api, c.path, 8, m_materials)) << c.name;
        EXPECT_EQ(m_api->session()->save_status.load(), c.status) << c.name;
        EXPECT_EQ(messages.count(VYR_MSG_ERROR), 1) << c.name << messages.all();
        EXPECT_NE(messages.all().find(c.message), std::string::npos) << c.name << messages.all();
    }
    EXPECT_TRUE(std::filesystem::is_directory(cases[1].path));
    // The two entries are saved.qsn from SetUp and folder.mat. The count covers the top level of
    // the folder, where a leftover temporary file would make it three.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_dir.path()), {}), 2) << "no temporary left";

}

TEST_F(MaterialSave, AWriteThatFailsKeepsTheOldFile)
{
    const std::string kept = m_dir.file("kept.mat");
    testsupport::writeFile(kept, "old");
    // Files may not grow past 64 bytes for the length of the save.
    testsupport::FileSizeLimit limit(64);
    ASSERT_TRUE(limit.active());
    MessageCapture messages;
    const bool saved = save(*m_api, kept, 8, m_materials);
    // Lifted before the checks, so the limit covers the save and not the reporting of failures.
    limit.lift();
    EXPECT_FALSE(saved);
    EXPECT_EQ(m_api->session()->save_status.load(), 2);
    EXPECT_EQ(messages.count(VYR_MSG_ERROR, "Failure saving material file \""), 1) << messages.all();
    EXPECT_EQ(testsupport::readFile(kept), "old");
    // Here the two entries are saved.qsn and kept.mat.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_dir.path()), {}), 2) << "no temporary left";
}

} // namespace

// Array values of an edit are copies the edit owns: a clone has its own, so
// either may go first, and a freed edit leaves none of them behind.
TEST(MaterialEditBlocks, ArrayCopiesGoWithTheirEdit)
{
    testsupport::TempDir dir;
    const std::string scene = dir.path() + "/gradient.qsn";
    std::ofstream(scene) << kSceneHeader << R"(shader "vyr_color_gradient" 1 {
  stop_location float[3](0.1, 0.5, 0.9)
  stop_slope_left float[3](1, 2, 3)
}
material "Ramp" {
  slot 0 @1
  id 0
}
)";
    const std::string exe = executablePath();
    ApiPtr api = newApi();
    ASSERT_EQ(api->init(record(exe, scene.c_str())), VYR_RT_SUCCESS);
    ASSERT_EQ(api->scene_load(scene.c_str()), VYR_RT_SUCCESS);
    // Copies the floats of stop_location into a vector, which stays valid after the edit is gone.
    // A null edit, an absent parameter or an empty block gives an empty vector, so the comparisons
    // fail cleanly instead of reading through null.
    auto locations = [](const vyrShader_edit *edit) {
        std::vector<float> out;
        for (int32_t i = 0; edit && i < edit->count; ++i) {
            const vyrShader_edit_parm &p = edit->parms[size_t(i)];
            if (std::strcmp(p.name, "stop_location") != 0 || !p.block())
                continue;
            const auto *f = static_cast<const float *>(p.block());
            out.assign(f, f + p.block_count());
        }
        return out;
    };
    vyrShader_edit *first = api->material_edit_get(0, nullptr);
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(locations(first), (std::vector<float>{0.1f, 0.5f, 0.9f}));
    vyrShader_edit *copy = first->clone(true);
    api->material_edit_free(first);
    EXPECT_EQ(locations(copy), (std::vector<float>{0.1f, 0.5f, 0.9f})) << "the clone outlives its source";
    // A clone belongs to its caller and is deleted directly, while the edit obtained from the API
    // goes back through material_edit_free.
    delete copy;

    // Bytes that glibc's allocator has handed out and not got back. Freed memory it keeps for
    // reuse is not counted, so the figure follows leaks and not the size of the process.
    auto inUse = [] { return mallinfo2().uordblks; };
    auto cycle = [&] {
        vyrShader_edit *edit = api->material_edit_get(0, nullptr);
        vyrShader_edit *clone = edit ? edit->clone(true) : nullptr;
        api->material_edit_free(edit);
        delete clone;
        // The free is an event: without a render loop, the flush runs it.
        api->events_flush(false);
    };
    // Warms up first, so that buffers and caches allocated once are already part of the baseline.
    for (int i = 0; i < 100; ++i)
        cycle();
    const size_t before = inUse();
    for (int i = 0; i < 5000; ++i)
        cycle();
    const size_t after = inUse();
    // The allowance of 65536 bytes is about 13 per cycle over 5000 cycles. One leaked copy of a
    // three-float array takes at least 32 bytes from a 64-bit glibc heap, or 160000 in all, so a
    // single lost block per cycle fails the test while small one-time growth passes.
    EXPECT_LT(after, before + 64 * 1024) << "bytes in use grew from " << before << " to " << after;
    api->exit();
}
