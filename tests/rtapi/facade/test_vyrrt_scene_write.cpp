#include <gtest/gtest.h>

#include <filesystem>

#include <fstream>
#include <sstream>
#include <sys/stat.h>

#include "facadetest.h"
#include "rtapi/vyrrt_opt.h"
#include "rtapi/vyrrt_scene_write.h"
#include "rtapi/vyrrt_session.h"
#include "vyrrender/vyrsceneapifile.h"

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
    std::istringstream in(text);
    std::string line, out;
    while (std::getline(in, line))
        if (line.rfind("// Created ", 0) != 0)
            out += line + "\n";
    return out;
}

std::string sceneInfo(const vyrRT_opt &opt)
{
    std::string text;
    vyrScene_api_file writer(&text);
    writer.load_begin("vyrrtopt.so");
    vyrRT_scene_write::write_scene_info(opt, &writer);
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

TEST_F(CubeApi, OldFormatSaveWritesFormatEightAndNamesMaterials)
{
    TempDir dir;
    const std::string path = dir.file("old.qsn");
    ASSERT_EQ(saveAndWait(*m_api, path, vyrRT_scene_write::OLD_FORMAT), vyrRT_scene_write::SAVED);
    const std::string text = readFile(path);
    EXPECT_EQ(text.rfind("//---tovrin:oss:8---\n", 0), 0u);
    EXPECT_NE(text.find("set_version 8"), std::string::npos);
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
    ASSERT_EQ(chmod(locked.c_str(), 0555), 0);
    if (access(locked.c_str(), W_OK) != 0) {  // rights that ignore folder permissions cannot show this
        EXPECT_EQ(saveAndWait(*m_api, path), vyrRT_scene_write::OPEN_FAILED);
        EXPECT_EQ(capture.count(VYR_MSG_CRITICAL, "Cannot open \"" + path + "\"\n"), 1);
        EXPECT_EQ(readFile(path), "previous");
    }
    chmod(locked.c_str(), 0755);

    // A target that cannot be replaced fails at the rename, whatever the rights.
    const std::string blocked = dir.file("blocked.qsn");
    ASSERT_EQ(mkdir(blocked.c_str(), 0755), 0);
    writeFile(blocked + "/inside", "previous");
    EXPECT_EQ(saveAndWait(*m_api, blocked), vyrRT_scene_write::FAILED);
    EXPECT_EQ(capture.count(VYR_MSG_CRITICAL, "Failed saving file \"" + blocked + "\"\n"), 1);
    EXPECT_EQ(readFile(blocked + "/inside"), "previous");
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
    m_api->scene_save(dir.file("b.qsn").c_str(), 0, nullptr);
    EXPECT_EQ(capture.count(VYR_MSG_WARNING, "Busy\n"), 1);
    EXPECT_EQ(m_api->scene_save_wait(kWaitMs), vyrRT_scene_write::SAVED);
    EXPECT_FALSE(std::ifstream(dir.file("b.qsn")).good());
}

TEST_F(CubeApi, RequestsWithoutTargetAreRefused)
{
    MessageCapture capture;
    m_api->scene_save(nullptr, 0, nullptr);
    m_api->scene_set_save(nullptr);
    m_api->scene_link(nullptr);
    EXPECT_EQ(capture.count(VYR_MSG_WARNING, "Missing filename\n"), 2);
    EXPECT_EQ(capture.count(VYR_MSG_CRITICAL, "Missing scene api\n"), 1);
    EXPECT_FALSE(m_api->is_busy());
}

TEST_F(CubeApi, SaveAndLinkLeaveTheSceneUnmodified)
{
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
    struct Case {
        const char *name;
        void (*change)(vyrRT_opt &);
        const char *present;
        const char *absent;
    };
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
    size_t at = 0;
    for (const char *key : order) {
        const size_t found = text.find(key, at);
        ASSERT_NE(found, std::string::npos) << key << "\n" << text;
        at = found;
    }
}

TEST(SceneWriteBlockSize, DoublesUntilTheBlocksFitAndStopsAt128)
{
    EXPECT_EQ(vyrRT_scene_write::block_size(640, 480), 16);
    EXPECT_EQ(vyrRT_scene_write::block_size(4096, 4096), 16);
    EXPECT_EQ(vyrRT_scene_write::block_size(8192, 8192), 32);
    EXPECT_EQ(vyrRT_scene_write::block_size(1 << 20, 1 << 20), 128);
}

} // namespace

#include "vyrrender/vyrrenderers.h"
#include "vyrrender/vyrscenedb.h"

namespace {

using ModelClear = facadetest::CubeApi;

// Background only: the spread of a frame of the plain sky.
constexpr float kFlatSpread = 0.02f;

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
    EXPECT_FALSE(m_api->session()->render_job_running.load());
    EXPECT_FALSE(m_api->scene_modified(false, false));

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
    m_api->model_clear();
    EXPECT_FALSE(m_api->session()->render_job_running.load());
    EXPECT_FALSE(m_api->scene_modified(false, false));
    // A frame begun before the clear may still be handed out first.
    bool flat = false;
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
    m_api->busy_set(true);
    MessageCapture messages;
    m_api->model_clear();
    m_api->busy_set(false);
    EXPECT_EQ(messages.count(VYR_MSG_WARNING, "Busy\n"), 1);
    EXPECT_FALSE(m_api->session()->render_job_running.load());
    EXPECT_NE(vyr_object_from_id(m_api->scene_get(), 11), nullptr);
}

} // namespace
