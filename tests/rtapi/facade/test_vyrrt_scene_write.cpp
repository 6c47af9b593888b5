/*
 * Checks what a save writes and whether it comes back. A save is first requested, and
 * scene_save_wait then gives its outcome; saveAndWait joins the two. Round trips save, load into a
 * fresh API and save again, then compare the texts without the creation line. Further tests cover
 * the option block that write_scene_info writes and read_scene_options reads, clearing the model
 * with the renderer idle, running or busy, and the quoting of names. The unnamed namespaces are
 * one within a translation unit, so later tests share the helpers defined at the top.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include <fstream>
#include <sstream>
#include <sys/stat.h>

#include "facadetest.h"
#include "rtapi/api/vyrrt_opt.h"
#include "rtapi/scene/vyrrt_scene_write.h"
#include "rtapi/api/vyrrt_session.h"
#include "vyrrender/scenefile/vyrsceneapifile.h"

namespace {

using facadetest::CubeApi;
using testsupport::MessageCapture;
using testsupport::TempDir;

constexpr uint32_t kWaitMs = 10000;

std::string readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeFile(const std::string &path, const std::string &text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// The creation line carries the time of the save.
std::string withoutCreation(const std::string &text)
{
    // The lines are put together again with a newline after each, so texts with and without a
    // final newline compare equal.
    std::istringstream in(text);
    std::string line, out;
    while (std::getline(in, line))
        if (line.rfind("// Created ", 0) != 0)
            out += line + "\n";
    return out;
}

// The section name is the one that the reading tests look up with find_section, which lets this
// text be parsed back. It is handed out after finish().
std::string sceneInfo(const vyrRT_opt &opt)
{
    std::string text;
    vyrScene_api_file writer(&text);
    writer.load_begin("vyrrtopt.so");
    opt.write_scene_info(&writer);
    writer.load_end();
    writer.finish();
    return text;
}

int32_t saveAndWait(vyrRT_api &api, const std::string &path, uint32_t flags = 0)
{
    api.scene_save(path.c_str(), flags, nullptr);
    return api.scene_save_wait(kWaitMs);
}

TEST_F(CubeApi, SaveLoadSaveGivesTheSameFile)
{
    TempDir dir;
    const std::string first = dir.file("first.qsn");
    ASSERT_EQ(saveAndWait(*m_api, first), vyrRT_scene_write::SAVED);
    const std::string text = readFile(first);
    // rfind with position 0 can match at the very start alone, so this is a starts-with test.
    EXPECT_EQ(text.rfind("//---tovrin:oss:010---\n// Solvane Scene File - ", 0), 0u) << text.substr(0, 200);
    EXPECT_NE(text.find("\n// Created "), std::string::npos);
    EXPECT_NE(text.find("load \"vyrrtopt.so\""), std::string::npos);
    EXPECT_NE(text.find("object \"Cube\""), std::string::npos);

    auto again = facadetest::newApi();
    ASSERT_EQ(again->init(facadetest::record(m_exe, first.c_str())), VYR_RT_SUCCESS);
    ASSERT_EQ(again->scene_load(first.c_str()), VYR_RT_SUCCESS);
    ASSERT_EQ(again->setup(false), VYR_RT_SUCCESS);
    const std::string second = dir.file("second.qsn");
    ASSERT_EQ(saveAndWait(*again, second), vyrRT_scene_write::SAVED);
    EXPECT_EQ(withoutCreation(readFile(second)), withoutCreation(text));
}

TEST_F(CubeApi, AdjustBackplateComesBackWithTheScene)
{
    TempDir dir;
    // The flag lives in the session rather than in the options record, so the save has to fetch it
    // from there and the load has to put it back.
    m_api->session()->adjust_backplate.store(true);
    const std::string first = dir.file("first.qsn");
    ASSERT_EQ(saveAndWait(*m_api, first), vyrRT_scene_write::SAVED);
    const std::string text = readFile(first);
    EXPECT_NE(text.find("\"adjust_backplate\" true"), std::string::npos);

    auto again = facadetest::newApi();
    ASSERT_EQ(again->init(facadetest::record(m_exe, first.c_str())), VYR_RT_SUCCESS);
    ASSERT_EQ(again->scene_load(first.c_str()), VYR_RT_SUCCESS);
    ASSERT_EQ(again->setup(false), VYR_RT_SUCCESS);
    EXPECT_TRUE(again->session()->adjust_backplate.load());
    const std::string second = dir.file("second.qsn");
    ASSERT_EQ(saveAndWait(*again, second), vyrRT_scene_write::SAVED);
    EXPECT_EQ(withoutCreation(readFile(second)), withoutCreation(text));
}

TEST_F(CubeApi, OldFormatSaveWritesFormatEightAndNamesMaterials)
{
    TempDir dir;
    const std::string path = dir.file("old.qsn");
    ASSERT_EQ(saveAndWait(*m_api, path, vyrRT_scene_write::OLD_FORMAT), vyrRT_scene_write::SAVED);
    const std::string text = readFile(path);
    EXPECT_EQ(text.rfind("//---tovrin:oss:8---\n", 0), 0u);
    EXPECT_NE(text.find("set_version 8"), std::string::npos);
    // The current format writes the material's number here, as in material_ref 0; the old one
    // refers to it by name.
    EXPECT_NE(text.find("material_ref \"Cube paint\""), std::string::npos);
}

TEST_F(CubeApi, FailedSaveKeepsThePreviousFile)
{
    TempDir dir;
    MessageCapture capture;
    const std::string locked = dir.file("locked");
    ASSERT_EQ(mkdir(locked.c_str(), 0755), 0);
    const std::string path = locked + "/scene.qsn";
    writeFile(path, "previous");
    // Without write permission on the folder no new file can be created in it. A save that wrote
    // straight into the old file would normally get through, since that file stays writable.
    ASSERT_EQ(chmod(locked.c_str(), 0555), 0);
    if (access(locked.c_str(), W_OK) != 0) {  // rights that ignore folder permissions cannot show this
        EXPECT_EQ(saveAndWait(*m_api, path), vyrRT_scene_write::OPEN_FAILED);
        EXPECT_EQ(capture.count(VYR_MSG_CRITICAL, "Cannot open \"" + path + "\"\n"), 1);
        EXPECT_EQ(readFile(path), "previous");
    }
    // Puts the rights back, or the temporary folder could not be emptied.
    chmod(locked.c_str(), 0755);

    // A target that cannot be replaced fails at the rename, whatever the rights.
    const std::string blocked = dir.file("blocked.qsn");
    ASSERT_EQ(mkdir(blocked.c_str(), 0755), 0);
    writeFile(blocked + "/inside", "previous");
    EXPECT_EQ(saveAndWait(*m_api, blocked), vyrRT_scene_write::FAILED);
    EXPECT_EQ(capture.count(VYR_MSG_CRITICAL, "Failed saving file \"" + blocked + "\"\n"), 1);
    EXPECT_EQ(readFile(blocked + "/inside"), "previous");
    // The two expected entries are the folders locked and blocked.qsn; a leftover temporary file
    // would make three.
    size_t entries = 0;
    for (const auto &entry : std::filesystem::directory_iterator(dir.path()))
        entries += entry.is_directory() || entry.is_regular_file();
    EXPECT_EQ(entries, 2u) << "no temporary file left behind";
}

TEST_F(CubeApi, SaveWhileAnotherIsPendingIsRefused)
{
    TempDir dir;
    MessageCapture capture;
    m_api->scene_save(dir.file("a.qsn").c_str(), 0, nullptr);
    // Comes while the first request is still unfinished. It is dropped with a warning, not queued,
    // so the wait gives the result of a.qsn and b.qsn never appears.
    m_api->scene_save(dir.file("b.qsn").c_str(), 0, nullptr);
    EXPECT_EQ(capture.count(VYR_MSG_WARNING, "Busy\n"), 1);
    EXPECT_EQ(m_api->scene_save_wait(kWaitMs), vyrRT_scene_write::SAVED);
    EXPECT_FALSE(std::ifstream(dir.file("b.qsn")).good());
}

TEST_F(CubeApi, RequestsWithoutTargetAreRefused)
{
    MessageCapture capture;
    // The first two calls lack a file name and give the two warnings; the link lacks its writer
    // and gives the critical message. None may leave the API busy, or later saves would be
    // refused.
    m_api->scene_save(nullptr, 0, nullptr);
    m_api->scene_set_save(nullptr);
    m_api->scene_link(nullptr);
    EXPECT_EQ(capture.count(VYR_MSG_WARNING, "Missing filename\n"), 2);
    EXPECT_EQ(capture.count(VYR_MSG_CRITICAL, "Missing scene api\n"), 1);
    EXPECT_FALSE(m_api->is_busy());
}

TEST_F(CubeApi, SaveAndLinkLeaveTheSceneUnmodified)
{
    // The first argument clears the mark, the second sets it, and the call returns the value from
    // before. So the three calls give false, true and true, and the scene counts as modified when
    // the link starts.
    EXPECT_FALSE(m_api->scene_modified(false, true));
    EXPECT_TRUE(m_api->scene_modified(true, true)) << "clear and set: the old value, then set";
    EXPECT_TRUE(m_api->scene_modified(false, false));
    std::string text;
    vyrScene_api_file target(&text);
    m_api->scene_link(&target);
    EXPECT_EQ(m_api->scene_save_wait(kWaitMs), vyrRT_scene_write::SAVED);
    EXPECT_FALSE(m_api->scene_modified(false, false));
    target.finish();
    EXPECT_NE(text.find("object \"Cube\""), std::string::npos);
}

TEST(SceneInfo, KeysFollowTheirConditions)
{
    // present and absent are pieces of text that must or must not occur; null skips that check.
    // The lambdas capture nothing, which lets them be stored as plain function pointers.
    struct Case {
        const char *name;
        void (*change)(vyrRT_opt &);
        const char *present;
        const char *absent;
    };
    // A zero matrix stands for no import transform, so the identity is written while zero is not.
    // For the aberration a colour part above zero is enough, as in 0, 0.2, 0 with strength 0; a
    // part of -1 is not. The absent entry "chromatic_aberration" has no quotes in it, so it rules
    // out longer keys that contain it too.
    const Case cases[] = {
        {"caustics quality 1", [](vyrRT_opt &o) { o.render_caustics_quality = 1.0f; }, nullptr, "render_caustics_quality"},
        {"caustics quality 0.5", [](vyrRT_opt &o) { o.render_caustics_quality = 0.5f; }, "\"render_caustics_quality\" 0.5", nullptr},
        {"zero import transform", [](vyrRT_opt &o) { o.import_transform = vyrMatrix(0.0); }, nullptr, "import_transform"},
        {"identity import transform", [](vyrRT_opt &o) { o.import_transform = vyrMatrix(); }, "\"import_transform\"", nullptr},
        {"no motion blur", [](vyrRT_opt &o) { o.render_motion_blur = false; }, nullptr, "realtime_motion_blur_mode"},
        {"motion blur", [](vyrRT_opt &o) { o.render_motion_blur = true; }, "\"realtime_motion_blur_mode\"", nullptr},
        {"aberration colour only",
         [](vyrRT_opt &o) {
             o.chromatic_aberration_strength = 0;
             o.chromatic_aberration_color = {0, 0.2f, 0};
         },
         "\"chromatic_aberration_color\"", nullptr},
        {"no aberration",
         [](vyrRT_opt &o) {
             o.chromatic_aberration_strength = 0;
             o.chromatic_aberration_color = {0, 0, -1};
         },
         nullptr, "chromatic_aberration"},
        {"region edge", [](vyrRT_opt &o) { o.realtime_region_sx = 3; }, "\"realtime_region_sx\" 3", "realtime_region_ex"},
    };
    for (const Case &c : cases) {
        vyrRT_opt opt;
        c.change(opt);
        const std::string text = sceneInfo(opt);
        if (c.present) {
            EXPECT_NE(text.find(c.present), std::string::npos) << c.name << "\n" << text;
        }
        if (c.absent) {
            EXPECT_EQ(text.find(c.absent), std::string::npos) << c.name << "\n" << text;
        }
    }
}

TEST(SceneInfo, AlwaysWrittenKeysComeInOrder)
{
    const std::string text = sceneInfo(vyrRT_opt());
    const char *order[] = {"\"version\"", "\"revision\"", "\"meter_scale\"", "\"animation_respect_ordering\"",
                           "\"work_area_begin_time\"", "\"animation_render_end_frame\"",
                           "\"ground_indirect_illumination\"", "\"render_engine\"", "\"vignetting_color\"",
                           "\"vertical_viewport_scale\""};
    // Each search starts at the place of the key before, so a key that stands too early is not
    // found and the test fails.
    size_t at = 0;
    for (const char *key : order) {
        const size_t found = text.find(key, at);
        ASSERT_NE(found, std::string::npos) << key << "\n" << text;
        at = found;
    }
}

TEST(SceneWriteBlockSize, DoublesUntilTheBlocksFitAndStopsAt128)
{
    // 4096 by 4096 in blocks of 16 makes 256 by 256, or 65536 blocks, and still fits. 8192 by 8192
    // would make 262144, so the block grows to 32 and the count is back at 65536. At 1 << 20 even
    // blocks of 128 number 8192 by 8192, far more than that, but the size stops there.
    EXPECT_EQ(vyrRT_scene_write::block_size(640, 480), 16);
    EXPECT_EQ(vyrRT_scene_write::block_size(4096, 4096), 16);
    EXPECT_EQ(vyrRT_scene_write::block_size(8192, 8192), 32);
    EXPECT_EQ(vyrRT_scene_write::block_size(1 << 20, 1 << 20), 128);
}

} // namespace

#include "vyrrender/render/vyrrenderers.h"
#include "vyrrender/scene/vyrscenedb.h"
#include "vyrrender/scene/vyrscenedoc.h"

namespace {

using ModelClear = facadetest::CubeApi;

// Background only: the spread of a frame of the plain sky.
constexpr float kFlatSpread = 0.02f;

// ASSERT leaves this helper and not the test that calls it; here it keeps the lines below from
// reading through a null material. Id 11 is the cube.
void expectModelGone(vyrScene *scene)
{
    EXPECT_EQ(vyr_object_from_id(scene, 11), nullptr);
    EXPECT_EQ(vyr_object_from_id(scene, 12), nullptr);
    EXPECT_EQ(vyr_group_item_from_id(scene, 10), nullptr);
    ASSERT_NE(vyr_material_get(scene, 0), nullptr);
    ASSERT_NE(vyr_material_get(scene, 1), nullptr);
    EXPECT_STREQ(vyr_material_get(scene, 0)->name, "Cube paint");
    EXPECT_NE(vyr_material_get(scene, 0)->shader, nullptr);
    EXPECT_NE(vyr_camera_get(scene), nullptr) << "the view stays";
}

TEST_F(ModelClear, RemovesTheModelKeepsMaterialsAndLeavesTheSceneUnmodified)
{
    vyrScene *scene = m_api->scene_get();
    ASSERT_NE(vyr_object_from_id(scene, 11), nullptr);
    m_api->scene_modified(false, true);
    MessageCapture messages;
    m_api->model_clear();
    EXPECT_EQ(messages.count(VYR_MSG_WARNING), 0);
    expectModelGone(scene);
    EXPECT_FALSE(m_api->session()->job_pending.load());
    EXPECT_FALSE(m_api->scene_modified(false, false));

    // The picture is a second witness: the lookups by id could fail while the renderer still held
    // the old geometry.
    ASSERT_EQ(m_api->render_begin(), 1);
    m_api->realtime_sampler()->set_resolution(24, 24);
    vyr::pt::FloatFrame frame;
    facadetest::takeFrame(*m_api, 4, frame);
    m_api->render_stop();
    ASSERT_GE(frame.info.samples, 4u);
    EXPECT_LT(facadetest::redSpread(frame), kFlatSpread) << "no cube, no ground: sky alone";
}

TEST_F(ModelClear, WaitsForTheRunningRenderLoop)
{
    ASSERT_EQ(m_api->render_begin(), 1);
    m_api->realtime_sampler()->set_resolution(24, 24);
    vyr::pt::FloatFrame frame;
    facadetest::takeFrame(*m_api, 2, frame);
    m_api->scene_modified(false, true);
    // Called with the loop running. The job must be done by the time it returns, hence no waiting
    // before the two checks.
    m_api->model_clear();
    EXPECT_FALSE(m_api->session()->job_pending.load());
    EXPECT_FALSE(m_api->scene_modified(false, false));
    // A frame begun before the clear may still be handed out first.
    bool flat = false;
    // Takes fresh frames until one is flat or the deadline passes. A frame with fewer than 2
    // samples does not count, as an empty one could pass for flat.
    for (const double limit = vyr_get_time() + 30.0; !flat && vyr_get_time() < limit;) {
        vyr::pt::FloatFrame after;
        facadetest::takeFrame(*m_api, 2, after);
        flat = after.info.samples >= 2 && facadetest::redSpread(after) < kFlatSpread;
    }
    m_api->render_stop();
    expectModelGone(m_api->scene_get());
    EXPECT_TRUE(flat) << "the frames show the sky alone";
}

TEST_F(ModelClear, WhileBusyPostsNothing)
{
    // Set by hand, this refuses the clear with the same message that a second save gets. The cube
    // must stay, and no job may be left that would run once busy is lifted.
    m_api->busy_set(true);
    MessageCapture messages;
    m_api->model_clear();
    m_api->busy_set(false);
    EXPECT_EQ(messages.count(VYR_MSG_WARNING, "Busy\n"), 1);
    EXPECT_FALSE(m_api->session()->job_pending.load());
    EXPECT_NE(vyr_object_from_id(m_api->scene_get(), 11), nullptr);
}

} // namespace

#include "rtapi/scene/vyrrt_scene_read.h"
#include "vyrrender/scenefile/vyrsceneparser.h"
#include "vyrrender/scene/vyrscenesettings.h"
#include "vyrrender/scenefile/vyrscenewriter.h"

namespace {

using facadetest::InitializedApi;

// A loaded and set-up API over `path`; `exe` must outlive it.
facadetest::ApiPtr loadedApi(const std::string &exe, const std::string &path)
{
    auto api = facadetest::newApi();
    // The chain stops at the first step that fails, so nothing is loaded without init or set up
    // without a load. Callers get null and must test for it.
    if (api->init(facadetest::record(exe, path.c_str())) != VYR_RT_SUCCESS ||
        api->scene_load(path.c_str()) != VYR_RT_SUCCESS || api->setup(false) != VYR_RT_SUCCESS)
        return nullptr;
    return api;
}

// Saves the scene at `from` into `to` after a fresh load; the text saved.
std::string loadAndSave(const std::string &exe, const std::string &from, const std::string &to, uint32_t flags = 0)
{
    // Failures come back as text. As that text names the path, two failed runs on different files
    // do not compare equal by mistake.
    auto api = loadedApi(exe, from);
    if (!api)
        return "load of " + from + " failed";
    if (saveAndWait(*api, to, flags) != vyrRT_scene_write::SAVED)
        return "save to " + to + " failed";
    return withoutCreation(readFile(to));
}

// What a save tells of an object's materials, and what it keeps: the
// object with the materials it has, whatever is wrong with them.
TEST_F(CubeApi, SavedObjectsReportMissingMaterialsAndKeepTheirOriginalName)
{
    vyrScene *scene = m_api->scene_get();
    vyrObject *cube = vyr_object_from_id(scene, 11);
    vyrGroup_item *item = vyr_group_item_from_id(scene, 11);
    vyrMaterial *paint = vyr_material_get(scene, 0);
    ASSERT_TRUE(cube && item && paint);
    struct Case {
        const char *what;
        std::vector<vyrMaterial *> materials;
        vyrMaterial *single;
        uint32_t flags;
        bool visible;
        const char *original;
        const char *logged;
        const char *written;
    };
    // The number in the message is the index in the list: {paint, nullptr} reports 1. Flag 0x40
    // adds the note on nurbs geometry, and a hidden object is not reported although its second
    // entry is missing as well. The save succeeds in all cases, and for the visible objects the
    // entry that exists is still written as material_ref 0.
    const Case cases[] = {
        {"no material", {}, nullptr, 0, true, nullptr, "No material assigned to \"Cube\"\n",
         "object \"Cube\" visible"},
        {"second entry missing", {paint, nullptr}, nullptr, 0, true, nullptr, "Missing material (1) in \"Cube\" \n",
         "material_ref 0"},
        {"second entry of nurbs geometry missing", {paint, nullptr}, nullptr, 0x40, true, nullptr,
         "Missing material (1) in \"Cube\" (nurbs geometry)\n", "material_ref 0"},
        {"hidden with a missing entry", {paint, nullptr}, nullptr, 0x40, false, nullptr, nullptr,
         "object \"Cube\" hidden"},
        {"original material name", {}, paint, 0, true, "Old paint", nullptr,
         "    material_ref 0\n    transform matrix(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0.5, 0, 1)\n"
         "    attribute \"original_material_name\" \"Old paint\"\n  }"},
    };
    for (const Case &c : cases) {
        // Sets all that a case varies, a null name included, so nothing is left from the case
        // before. The last case stays in force after the loop: the reload below relies on its "Old
        // paint".
        cube->materials = c.materials;
        cube->material = c.single;
        cube->flags = c.flags;
        item->own_flags = c.visible ? VYR_ITEM_OWN_VISIBLE : 0;
        vyr_object_original_material_name_set(cube, c.original);
        TempDir dir;
        MessageCapture capture;
        ASSERT_EQ(saveAndWait(*m_api, dir.file("scene.qsn")), vyrRT_scene_write::SAVED) << c.what;
        const std::string text = readFile(dir.file("scene.qsn"));
        EXPECT_EQ(capture.count(VYR_MSG_CRITICAL, "material"), c.logged ? 1 : 0) << c.what << "\n" << capture.all();
        if (c.logged) {
            EXPECT_EQ(capture.count(VYR_MSG_CRITICAL, c.logged), 1) << c.what << "\n" << capture.all();
        }
        EXPECT_NE(text.find(c.written), std::string::npos) << c.what << "\n" << text;
    }

    // The name comes back with the scene.
    TempDir dir;
    ASSERT_EQ(saveAndWait(*m_api, dir.file("kept.qsn")), vyrRT_scene_write::SAVED);
    auto again = loadedApi(m_exe, dir.file("kept.qsn"));
    ASSERT_TRUE(again);
    EXPECT_STREQ(vyr_object_original_material_name(vyr_object_from_id(again->scene_get(), 11)), "Old paint");
}

TEST_F(InitializedApi, EveryKindOfItemSurvivesSaveLoadSave)
{
    TempDir dir;
    const std::string fixture = testsupport::fixturePath("scenes/everykind.qsn");
    const std::string first = loadAndSave(m_exe, fixture, dir.file("first.qsn"));
    // The first save is the yardstick, not the fixture, whose layout may differ from what the
    // writer gives.
    const std::string second = loadAndSave(m_exe, dir.file("first.qsn"), dir.file("second.qsn"));
    EXPECT_EQ(second, first);
    // What each kind leaves in the file, options of the plug-in included.
    const char *kept[] = {"data 4 \"iVBORw==\"", "\"render_samples\" 32", "\"render_layer_names\" text[2](\"beauty\", \"mask\")",
                          "\"effects\" true", "\"render_depth\" true", "\"render_layers\" int[2](21, 1)",
                          "\"animation_filenames\" \"turn.%d.png\"", "link base_color @", "materials int[2](0, 1)",
                          "group \"Variant A\"", "attribute \"model set camera\" \"Front\"", "data 2 \"//8=\"",
                          "geometry 20", "item \"vyrturntable.so\" \"spin\"", "item \"vyranimation.so\" \"Door swing\"",
                          "placement \"Decal\"", "material \"Decal material\" instance", "camera \"Front\"",
                          "item \"vyrcamera.so\" \"dof\"", "chunk 5000 5 \"aGVsbG8=\"", "chunk 2 3 \"YWJj\""};
    // Equal files alone would not show an item lost on the first load, since both saves would lack
    // it. So these pieces are looked for in the first.
    for (const char *text : kept)
        EXPECT_NE(first.find(text), std::string::npos) << text << "\n" << first;
}

TEST_F(InitializedApi, GeometryFileTakesTheInstancedObjectsBehindAnIncludeLine)
{
    TempDir dir;
    const std::string fixture = testsupport::fixturePath("scenes/everykind.qsn");
    const std::string path = dir.file("scene.qsn");
    const std::string text = loadAndSave(m_exe, fixture, path, vyrRT_scene_write::GEOMETRY_FILE);
    const std::string geometry = readFile(dir.file("geometry.ext"));
    EXPECT_NE(text.find("\n#include \"geometry.ext\"\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("object \"Leg source\""), std::string::npos);
    EXPECT_NE(geometry.find("object \"Leg source\" hidden"), std::string::npos) << geometry;
    EXPECT_EQ(geometry.find("object \"Seat\""), std::string::npos) << "only what instances use";
    // The pair reads back as the same scene.
    EXPECT_EQ(loadAndSave(m_exe, path, dir.file("again.qsn")), loadAndSave(m_exe, fixture, dir.file("plain.qsn")));
}

TEST_F(InitializedApi, SceneSetSaveFlattensTheChosenModelSetAndLeavesTheOthersOut)
{
    TempDir dir;
    auto api = loadedApi(m_exe, testsupport::fixturePath("scenes/everykind.qsn"));
    ASSERT_TRUE(api);
    // Ids belong to their scene: 11 was the cube in the other fixture and is a group here, which
    // is why its ref may be cast to vyrGroup.
    vyrGroup_item *variant = vyr_group_item_from_id(api->scene_get(), 11);
    ASSERT_NE(variant, nullptr);
    // The bit marks this model set as the chosen one. Its parts then stand in the saved file while
    // the set's own group line is gone, and the other set is left out together with Leg 2.
    static_cast<vyrGroup *>(variant->ref)->flags |= 0x800000;
    const std::string path = dir.file("set.qsn");
    api->scene_set_save(path.c_str());
    ASSERT_EQ(api->scene_save_wait(kWaitMs), vyrRT_scene_write::SAVED);
    const std::string text = readFile(path);
    const size_t product = text.find("group \"Product\"");
    ASSERT_NE(product, std::string::npos) << text;
    EXPECT_NE(text.find("object \"Leg 1\"", product), std::string::npos);
    EXPECT_NE(text.find("object \"Seat\"", product), std::string::npos);
    for (const char *absent : {"group \"Variant A\"", "group \"Variant B\"", "object \"Leg 2\"", "model set"})
        EXPECT_EQ(text.find(absent), std::string::npos) << absent << "\n" << text;
}

TEST(SceneQuotedName, PlainNamesAreQuotedOthersHexadecimal)
{
    // One character that cannot stand between the quotes turns the whole name into xX and two
    // hexadecimal digits per byte: a"b gives 61, 22, 62. Bytes count, not characters, so a letter
    // of two UTF-8 bytes gives c3a9. An empty name stays a pair of quotes.
    const std::pair<std::string, std::string> cases[] = {
        {"geometry.ext", "\"geometry.ext\""},
        {"", "\"\""},
        {"a\"b", "xX612262"},
        {"\xc3\xa9", "xXc3a9"},
        {"a\nb", "xX610a62"},
        {"a\\b", "xX615c62"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(vyr_scene_quoted_name(c.first), c.second) << c.first;
}

TEST(SceneOptionsRead, WrittenKeysComeBackIntoTheRecord)
{
    vyrRT_opt written;
    written.render_caustics_quality = 0.5f;
    // Has to be on, or the mode below would not be written.
    written.render_motion_blur = true;
    written.realtime_motion_blur_mode = 3;
    written.active_scene_set = "Variant A";
    written.vignetting_color = {0.1f, 0.2f, 0.3f};
    // The identity, because a zero matrix is left out of the file and could not show that the key
    // is read.
    written.import_transform = vyrMatrix();
    written.render_layer_names = {"beauty", "mask"};
    const std::string text = "//---tovrin:oss:010---\n" + sceneInfo(written);
    vyrScene *scene = vyr_scene_new();
    std::string error;
    ASSERT_TRUE(vyr_scene_parse_text(scene, text, error)) << error;
    vyrRT_opt read;
    vyrRT_scene_read::read_scene_options(vyr_scene_settings(scene)->find_section("vyrrtopt.so")->params, read);
    // The scene goes before the checks, so the record has to hold copies of its own.
    vyr_scene_delete(scene);
    EXPECT_EQ(read.render_caustics_quality, 0.5f);
    EXPECT_TRUE(read.render_motion_blur);
    EXPECT_EQ(read.realtime_motion_blur_mode, 3);
    EXPECT_EQ(read.active_scene_set, "Variant A");
    EXPECT_EQ(read.vignetting_color.g, 0.2f);
    EXPECT_TRUE(read.import_transform.is_identity());
    EXPECT_EQ(read.render_layer_names, written.render_layer_names);
    // Writing the record again compares all keys that were written, also those not named above.
    EXPECT_EQ(sceneInfo(read), sceneInfo(written));
}

TEST(SceneOptionsRead, KeysOfAnotherTypeArePassedOver)
{
    // The first four keys carry a type they do not take, and the record must keep what it had. The
    // array is read in pairs, so 5, 1, 7 gives the pair 5 and 1.
    const std::string text = R"(load "vyrrtopt.so" {
  "render_samples" "many",
  "vignetting_color" 3,
  "render_layer_names" "one",
  "import_transform" 1,
  "render_layers" int[3](5, 1, 7),
  "bloom_radius" 2,
})";
    vyrScene *scene = vyr_scene_new();
    std::string error;
    ASSERT_TRUE(vyr_scene_parse_text(scene, text, error)) << error;
    vyrRT_opt read;
    // Set beforehand so that a reader which emptied the list on a wrong type would be caught.
    read.render_layer_names = {"kept"};
    vyrRT_scene_read::read_scene_options(vyr_scene_settings(scene)->find_section("vyrrtopt.so")->params, read);
    vyr_scene_delete(scene);
    const vyrRT_opt defaults;
    EXPECT_EQ(read.render_defaults.samples, defaults.render_defaults.samples);
    EXPECT_EQ(read.vignetting_color.r, defaults.vignetting_color.r);
    EXPECT_EQ(read.render_layer_names, std::vector<std::string>{"kept"});
    EXPECT_EQ(read.import_transform.largest_scale_factor(), 0.0);
    EXPECT_EQ(read.object_render_layers, (std::vector<std::pair<uint32_t, int32_t>>{{5, 1}})) << "an odd value is dropped";
    EXPECT_EQ(read.bloom_radius, 2.0f) << "a whole number where a float is wanted";
}

} // namespace
