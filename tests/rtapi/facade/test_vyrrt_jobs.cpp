/*
 * Tests the two ways a scene leaves the api: export to OBJ and MTL files, and the job file written
 * for a separate render process. The job tests set render options on one api, write the job, load
 * it into a second api as the render process would, and then inspect the scene and settings found
 * there. Failure cases check the messages and the save status, and that existing files are kept.
 * The last test starts a process and checks the arguments it receives.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <fstream>

#include "facadetest.h"
#include "rtapi/scene/vyrrt_obj_export.h"
#include "rtapi/api/vyrrt_opt.h"
#include "rtapi/render/vyrrt_render_job.h"
#include "rtapi/render/vyrrt_render_process.h"
#include "rtapi/api/vyrrt_session.h"
#include "vyrrender/render/vyrrenderers.h"
#include "vyrrender/scene/vyrscenedb.h"
#include "vyrrender/scene/vyrscenesettings.h"
#include "vyrrender/shaders/vyrshader.h"

namespace {

using namespace facadetest;
using testsupport::MessageCapture;
using testsupport::readFile;

// A triangle without normals, a quad with normals and texture coordinates
// placed by a group transform, a hidden object and an instance of the quad.
const char *kScene = R"(shader "rtrt_surface" 1 {
  base_color rgb(0.25, 0.5, 1)
}
material "Blue" {
  slot 0 @1
  id 0
}
material "Plain" {
  id 1
}
object "Tri" visible {
  id 20
  mesh {
    positions 3 ( 0 0 0  1 0 0  0 1 0 )
    triangles 1 ( 0 1 2 )
  }
  material_ref 0
}
object "Hidden" hidden {
  id 21
  mesh {
    positions 3 ( 5 5 5  6 5 5  5 6 5 )
    triangles 1 ( 0 1 2 )
  }
}
group "Moved" {
  id 30
  transform matrix(1, 0, 0, 0,  0, 1, 0, 0,  0, 0, 1, 0,  10, 0, 0, 1)
  object "Quad" visible {
    id 31
    mesh {
      positions 4 ( 0 0 0  1 0 0  1 1 0  0 1 0 )
      normals 4 ( 0 0 2  0 0 2  0 0 2  0 0 2 )
      uvs 4 ( 0 0  1 0  1 1  0 1 )
      triangles 2 ( 0 1 2  0 2 3 )
    }
    material_ref 1
  }
}
object "Copy" hidden {
  id 40
  geometry 31
}
)";

// Loads kScene from a temporary folder into a set-up api. The export tests and the plain job tests
// share it; tests of what a job contains use RenderJob and its scene with cameras.
class Jobs : public testing::Test {
protected:
    void SetUp() override
    {
        m_scene = m_dir.file("jobs.qsn");
        std::ofstream(m_scene) << kSceneHeader << kScene;
        m_exe = executablePath();
        m_api = newApi();
        ASSERT_EQ(m_api->init(record(m_exe, m_scene.c_str())), VYR_RT_SUCCESS);
        ASSERT_EQ(m_api->scene_load(m_scene.c_str()), VYR_RT_SUCCESS);
        ASSERT_EQ(m_api->setup(false), VYR_RT_SUCCESS);
    }

    testsupport::TempDir m_dir;
    std::string m_scene, m_exe;
    ApiPtr m_api;
};

// Only a lower-case ".obj" with something before it is replaced. In all other cases ".mtl" is
// appended, so "car.OBJ" becomes "car.OBJ.mtl" and the bare ".obj" becomes ".obj.mtl".
TEST(ObjExportNames, MtlPathFollowsTheObjName)
{
    const struct { const char *obj, *mtl; } cases[] = {
        {"car.obj", "car.mtl"}, {"car.OBJ", "car.OBJ.mtl"}, {"a.obj", "a.mtl"}, {".obj", ".obj.mtl"}, {"dir/x", "dir/x.mtl"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(vyrRT_obj_mtl_path(c.obj), c.mtl) << c.obj;
}

TEST_F(Jobs, ObjExportMatchesGoldenFiles)
{
    const std::string obj = m_dir.file("scene.obj");
    m_api->export_obj(obj.c_str());
    // export_obj only queues the work; the files exist after the flush, and the api must no longer
    // be busy then.
    m_api->events_flush(true);
    EXPECT_FALSE(m_api->is_busy());
    EXPECT_EQ(readFile(obj), readFile(testsupport::fixturePath("obj/scene.obj")));
    EXPECT_EQ(readFile(m_dir.file("scene.mtl")), readFile(testsupport::fixturePath("obj/scene.mtl")));
}

TEST_F(Jobs, ObjExportRefusalsWriteNothing)
{
    MessageCapture messages;
    m_api->export_obj("");
    // Checked without a flush: an empty name is refused in the call itself.
    EXPECT_EQ(messages.count(VYR_MSG_WARNING, "Missing filename\n"), 1);
    const std::string obj = m_dir.file("missing/x.obj");
    m_api->export_obj(obj.c_str());
    m_api->events_flush(true);
    EXPECT_EQ(messages.count(VYR_MSG_CRITICAL, "Cannot open \"" + obj + "\" for writing\n"), 1);
}

// The two files belong together. If the MTL cannot be put in place, the OBJ must keep its old
// text, or it would refer to materials that were never written.
TEST_F(Jobs, ObjExportKeepsOldFilesWhenTheMtlCannotBeWritten)
{
    const std::string obj = m_dir.file("keep.obj");
    testsupport::writeFile(obj, "old");
    ASSERT_EQ(::mkdir(m_dir.file("keep.mtl").c_str(), 0700), 0);  // a folder: cannot be replaced
    MessageCapture messages;
    m_api->export_obj(obj.c_str());
    m_api->events_flush(true);
    EXPECT_EQ(readFile(obj), "old");
    // At least one message, because the wording and number of reports for this failure are not
    // fixed by the test.
    EXPECT_GE(messages.count(VYR_MSG_CRITICAL), 1);
}

TEST_F(Jobs, QueuedJobEndsWithClosingTextAndIsListedInQueueFile)
{
    const std::string job = m_dir.file("job.qsn");
    char cwd[4096];
    ASSERT_TRUE(::getcwd(cwd, sizeof cwd));
    // With further_folder empty the queue file "q.ext" goes to the current directory, so the test
    // moves into its own folder for the duration of the write.
    ASSERT_EQ(::chdir(m_dir.path().c_str()), 0);
    m_api->session()->further_folder.clear();
    const bool written = m_api->session()->render_job_write(m_api->scene_get(), m_api->ray_get(), job.c_str(), false);
    // The old directory is restored before the result is asserted. A failed ASSERT returns at once
    // and would otherwise leave later tests running inside the temporary folder.
    ASSERT_EQ(::chdir(cwd), 0);
    ASSERT_TRUE(written);
    const std::string text = readFile(job);
    // rfind with position 0 can match only at the very start, so this is a test for the prefix.
    EXPECT_EQ(text.rfind("//---tovrin:oss:9---\n// Solvane Scene File - Solvane 8\n\n", 0), 0u);
    const std::string end = "\n// End Solvane\n";
    // Guards the subtraction below: a text shorter than `end` would wrap the unsigned offset, and
    // substr would throw.
    ASSERT_GE(text.size(), end.size());
    EXPECT_EQ(text.substr(text.size() - end.size()), end);
    EXPECT_NE(text.find("render_standalone"), std::string::npos);
    EXPECT_EQ(readFile(m_dir.file("q.ext")), "name: " + job + "\n");
    EXPECT_EQ(m_api->session()->save_status.load(), vyrRT_render_job::STATUS_OK);

    // The render process loads the job as a scene of its own.
    ApiPtr process = newApi();
    ASSERT_EQ(process->init(record(m_exe, job.c_str())), VYR_RT_SUCCESS);
    ASSERT_EQ(process->scene_load(job.c_str()), VYR_RT_SUCCESS);
    for (uint32_t id : {20u, 21u, 31u})
        EXPECT_NE(vyr_object_from_id(process->scene_get(), id), nullptr) << id;
}

// Each stage of writing a job fails in turn. A missing folder stops the job file from being
// opened, a missing program stops the process from starting, and a missing queue folder stops the
// entry in q.ext. The first two are told apart by save_status, the last by its message.
TEST_F(Jobs, JobFailuresSetTheStatus)
{
    vyrRT_session &session = *m_api->session();
    MessageCapture messages;
    EXPECT_FALSE(session.render_job_write(m_api->scene_get(), nullptr, m_dir.file("no/job.qsn").c_str(), false));
    EXPECT_EQ(session.save_status.load(), vyrRT_render_job::STATUS_OPEN);
    vyr_render_process_program_set(m_dir.file("no-such-program"));
    // The last argument true also starts the render process, which is what makes the missing
    // program matter; the other calls pass false and only write.
    EXPECT_FALSE(session.render_job_write(m_api->scene_get(), nullptr, m_dir.file("job.qsn").c_str(), true));
    // The program is set by a free function and not per session, so it is put back before another
    // test can pick it up.
    vyr_render_process_program_set("");
    EXPECT_EQ(session.save_status.load(), vyrRT_render_job::STATUS_PROCESS);
    session.further_folder = m_dir.file("no-folder");
    EXPECT_FALSE(session.render_job_write(m_api->scene_get(), nullptr, m_dir.file("job2.qsn").c_str(), false));
    EXPECT_EQ(messages.count(VYR_MSG_CRITICAL, "Cannot not open \"" + m_dir.file("no-folder/q.ext") + "\"\n"), 1);
}

// Stand-ins kept for animations (flag 0x4000 in a group marked so), three
// cameras with environments of their own, one of them keeping it (0x10).
const char *kJobScene = R"(object "Source" hidden {
  id 20
  mesh {
    positions 3 ( 0 0 0  1 0 0  0 1 0 )
    triangles 1 ( 0 1 2 )
  }
}
group "Stand-ins" {
  id 30
  flags 0x4000
  object "Pivot" hidden {
    id 31
    flags 0x4000
    geometry 20
  }
  object "Unused" hidden {
    id 32
    flags 0x4000
    geometry 20
  }
}
object "Free" hidden {
  id 33
  flags 0x4000
  geometry 20
}
item "vyranimation.so" "Swing" {
  id 40
  target 31
}
camera "Front" {
  position vec(0, 0, 5)
  direction vec(0, 0, -1)
  up vec(0, 1, 0)
  fov 40.0
  nested {
    shader "rtrt_environment" 1 {
      color rgb(0.25, 0.5, 0.75)
    }
  }
  "reflection map" @1
}
camera "Side" {
  position vec(5, 0, 0)
  direction vec(-1, 0, 0)
  up vec(0, 1, 0)
  fov 40.0
  nested {
    shader "rtrt_environment" 2 {
      color rgb(1, 0, 0)
    }
  }
  "reflection map" @2
}
camera "Locked" {
  position vec(0, 5, 0)
  direction vec(0, -1, 0)
  up vec(0, 0, 1)
  fov 40.0
  "flags" 16
  nested {
    shader "rtrt_environment" 3 {
      color rgb(0, 1, 0)
    }
  }
  "reflection map" @3
}
)";

// Makes an api with the scene at `path` loaded, or gives null if init or loading fails, so callers
// must check the result. Unlike the fixture above it does not call setup.
ApiPtr loadedApi(const std::string &exe, const std::string &path)
{
    ApiPtr api = newApi();
    if (api->init(record(exe, path.c_str())) != VYR_RT_SUCCESS || api->scene_load(path.c_str()) != VYR_RT_SUCCESS)
        return nullptr;
    return api;
}

// Identifies an environment by the red of its colour: 0.25 for "Front", 1 for "Side" and 0 for
// "Locked". A missing camera, shader or parameter gives -1, which none of them has, so it cannot
// pass for a match.
float environmentRed(vyrScene *scene, const char *camera)
{
    const vyrCamera *c = vyr_camera_get(scene, camera);
    const void *slot = c && c->environment_shader
                           ? vyr_shader_parameter_slot_typed(c->environment_shader, "color", VYR_TYPE_COLOR)
                           : nullptr;
    return slot ? static_cast<const float *>(slot)[0] : -1.f;
}

// The job scene loaded in an API of its own; `writeJob` writes the job and
// loads it as the render process does.
class RenderJob : public testing::Test {
protected:
    void SetUp() override
    {
        const std::string scene = m_dir.file("scene.qsn");
        testsupport::writeFile(scene, kSceneHeader + kJobScene);
        m_api = loadedApi(m_exe, scene);
        ASSERT_TRUE(m_api);
        // Sends the queue file to the temporary folder instead of the directory the tests run in.
        m_api->session()->further_folder = m_dir.path();
    }

    // Writes the job without starting a process, then loads it into a second api. Null means that
    // either step failed; the tests print the job's text in that case where it helps.
    ApiPtr writeJob()
    {
        if (!m_api->session()->render_job_write(m_api->scene_get(), m_api->ray_get(), m_job.c_str(), false))
            return nullptr;
        return loadedApi(m_exe, m_job);
    }

    // Must stay ahead of m_job, whose initializer calls m_dir.file: members are initialized in the
    // order they are declared.
    testsupport::TempDir m_dir;
    const std::string m_exe = executablePath();
    const std::string m_job = m_dir.file("job.qsn");
    ApiPtr m_api;
};

// The job of a still renders with the environment in use and the layer
// shader of its buffers, and leaves out stand-ins no animation needs.
TEST_F(RenderJob, CarriesTheLayerShaderTheCurrentEnvironmentAndOnlyTheNeededStandIns)
{
    // Makes the environment of "Front" the one in use. In the job, "Side" must then show red 0.25
    // in place of its own 1, while "Locked" with flag 16 (0x10) keeps its 0.
    ASSERT_TRUE(vyr_camera_use(m_api->scene_get(), "Front"));
    vyrRT_render_options options;
    ASSERT_TRUE(m_api->render_options_get(options));
    options.render_depth = true;
    options.render_normals = true;
    ASSERT_TRUE(m_api->render_options_set(options));

    ApiPtr process = writeJob();
    ASSERT_TRUE(process) << readFile(m_job);
    vyrScene *loaded = process->scene_get();
    EXPECT_EQ(environmentRed(loaded, "Side"), 0.25f) << "the environment in use";
    EXPECT_EQ(environmentRed(loaded, "Locked"), 0.f) << "a camera that keeps its own";
    const vyrCamera *side = vyr_camera_get(loaded, "Side");
    ASSERT_TRUE(side && side->pixel_shader);
    EXPECT_STREQ(vyr_shader_definition(side->pixel_shader)->name, "pixel_buffer");
    for (const auto &range : {std::make_pair("depth_buffer", "f1-1"), std::make_pair("normal_buffer", "f2-4")}) {
        const void *slot = vyr_shader_parameter_slot_typed(side->pixel_shader, range.first, VYR_TYPE_STRING);
        ASSERT_TRUE(slot) << range.first;
        EXPECT_STREQ(*static_cast<const char *const *>(slot), range.second);
    }
    EXPECT_NE(vyr_group_item_from_id(loaded, 31), nullptr) << "an animation's pivot";
    EXPECT_EQ(vyr_group_item_from_id(loaded, 32), nullptr) << "a stand-in nothing needs";
    EXPECT_NE(vyr_group_item_from_id(loaded, 33), nullptr) << "outside a marked group";

    // An animation may show any of them.
    options.animation_rendering = true;
    ASSERT_TRUE(m_api->render_options_set(options));
    process = writeJob();
    ASSERT_TRUE(process);
    EXPECT_NE(vyr_group_item_from_id(process->scene_get(), 32), nullptr);
}

// Gives the value behind a key, or `missing` if the key is absent, has another type or has no
// slot. The slot is cast to T unchecked, so `type` has to be the engine type that is stored as T.
template <typename T>
T slotValue(const vyrParam_list &list, const char *key, int32_t type, T missing = T())
{
    const vyrParam_list::Entry *e = list.find(key);
    return e && e->type == type && e->slot ? *static_cast<const T *>(e->slot) : missing;
}
float floatOf(const vyrParam_list &list, const char *key)
{
    // NaN is unequal to every number, itself included, so a missing key fails each comparison and
    // also the isfinite check.
    return slotValue<float>(list, key, VYR_TYPE_FLOAT, NAN);
}

// Keeps the order of the list, which lets a test compare the sequence of the keys as well as their
// presence.
std::vector<std::string> keysOf(const vyrParam_list &list)
{
    std::vector<std::string> keys;
    for (const vyrParam_list::Entry &e : list)
        keys.push_back(e.key);
    return keys;
}

// A still with a tone map, a PNG with alpha, the image effects and a depth
// buffer: the render process finds its drivers in the order they are to be
// installed, and quality values derived from the render options.
TEST_F(RenderJob, ImageSectionCarriesTheDriversInOrderAndOptionsFromTheQuality)
{
    vyrRT_session &session = *m_api->session();
    vyrRT_opt &shared = *session.options;
    // The effects are set straight on the session's shared options, while the rest goes through
    // render_options_set below. The job has to gather its values from both.
    shared.effects = true;
    shared.bloom_radius = 6.0f;
    shared.bloom_intensity = 0.75f;
    shared.vignetting_intensity = 0.25f;
    shared.vignetting_color = {0.125f, 0.25f, 0.5f};
    shared.chromatic_aberration_strength = 0.5f;
    shared.chromatic_aberration_color = {1.0f, 0.5f, 0.0f};
    vyrRT_render_options options;
    ASSERT_TRUE(m_api->render_options_get(options));
    options.tonemap_driver = "vyr_tonemap";
    options.output_style_id = 3;
    options.output_type = 5;
    options.output_alpha = true;
    options.layer_output_type = 6;
    options.layer_alpha = 2;
    options.render_depth = true;
    options.anti_aliasing_level = 3;
    options.filter_size = 2.5f;
    options.gi_quality = 2.25f;
    options.indirect_bounces = -1;
    options.ray_bounces = 300;
    options.sharper_texture_filtering = true;
    options.add_to_queue = true;
    ASSERT_TRUE(m_api->render_options_set(options));
    const std::string image = m_dir.file("shot.png");
    // The other names derive from this path: the tone map and the window driver use the bare
    // "shot", and the depth buffer goes to "shot_depth.exr" in the same folder.
    session.current_output_path_set(image);

    ApiPtr process = writeJob();
    ASSERT_TRUE(process) << readFile(m_job);
    const vyrScene_settings &loaded = *vyr_scene_settings(process->scene_get());
    const struct { std::string file, driver, format; } expected[] = {
        {"shot", "vyr_tonemap", "rgba"},
        {image, "png", "rgba"},
        {image, "vyr_bloom", "rgb"},
        {m_dir.file("shot_depth.exr"), "exr", "f1-1"},
        {"shot", "qtgui", "rgb"},
    };
    // An ASSERT, since the loop and the checks after it index the outputs by position.
    ASSERT_EQ(loaded.outputs.size(), std::size(expected)) << readFile(m_job);
    for (size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(loaded.outputs[i].file, expected[i].file) << i;
        EXPECT_EQ(loaded.outputs[i].driver, expected[i].driver) << i;
        EXPECT_EQ(loaded.outputs[i].format, expected[i].format) << i;
    }
    EXPECT_EQ(slotValue<int32_t>(loaded.outputs[0].params, "style_id", VYR_TYPE_INT), 3);
    EXPECT_EQ(slotValue<int32_t>(loaded.outputs[1].params, "alpha", VYR_TYPE_INT), 2);
    const vyrParam_list &bloom = loaded.outputs[2].params;
    // The order of the keys is compared too. Every effect set above appears here, so a parameter
    // dropped or added by the writer shows up.
    EXPECT_EQ(keysOf(bloom), (std::vector<std::string>{"radius", "intensity", "vignetting_intensity",
                                                       "vignetting_color", "ca_strength", "ca_color"}));
    EXPECT_EQ(floatOf(bloom, "radius"), 6.0f);
    EXPECT_EQ(floatOf(bloom, "intensity"), 0.75f);
    EXPECT_EQ(floatOf(bloom, "vignetting_intensity"), 0.25f);
    EXPECT_EQ(floatOf(bloom, "ca_strength"), 0.5f);
    const vyrParam_list::Entry *vignetting = bloom.find("vignetting_color");
    ASSERT_TRUE(vignetting && vignetting->type == VYR_TYPE_COLOR);
    EXPECT_EQ(static_cast<const float *>(vignetting->slot)[2], 0.5f);
    EXPECT_TRUE(loaded.outputs[3].params.find("alpha") == nullptr) << "a buffer file has no alpha";

    EXPECT_EQ(floatOf(loaded.image, "feature size"), 0.5f);
    EXPECT_EQ(floatOf(loaded.image, "filter width"), 2.5f);
    EXPECT_EQ(floatOf(loaded.image, "jitter"), 0.5f);
    EXPECT_STREQ(slotValue<const char *>(loaded.image, "filter", VYR_TYPE_STRING), "gauss");
    EXPECT_EQ(loaded.image.find("region"), nullptr) << "only a region render has one";
    // A gi_quality of 2.25 arrives as a precision and complexity of 1.5, its square root.
    const struct { const char *key; float value; } floats[] = {
        {"ambient precision", 1.5f}, {"ambient complexity", 1.5f}, {"ambient feature size", 2.0f}};
    for (const auto &f : floats)
        EXPECT_FLOAT_EQ(floatOf(loaded.options, f.key), f.value) << f.key;
    // 300 ray bounces are cut to 256. Indirect bounces of -1 come out as a trace level of 2,
    // whereas the next test sets 3 and gets 3 unchanged.
    const struct { const char *key; int32_t value; } ints[] = {
        {"ambient trace level", 2}, {"trace level", 256}, {"texture filter", 4}};
    for (const auto &i : ints)
        EXPECT_EQ(slotValue<int32_t>(loaded.options, i.key, VYR_TYPE_INT), i.value) << i.key;
    EXPECT_EQ(slotValue<int32_t>(loaded.options, "ambient", VYR_TYPE_BOOL), 1);
}

// An animation's drivers are named for the job's frames, a region render
// gives its edges, and a quality of zero still gives finite values.
TEST_F(RenderJob, AnimationRegionAndZeroQuality)
{
    vyrRT_render_options options;
    ASSERT_TRUE(m_api->render_options_get(options));
    options.animation_rendering = true;
    options.animation_last_frame = 10;
    options.background_process = true;
    options.region_rendering = true;
    options.region_sx = 1;
    options.region_sy = 2;
    options.region_ex = 30;
    options.region_ey = 40;
    options.gi_quality = 0.0f;
    options.indirect_bounces = 3;
    ASSERT_TRUE(m_api->render_options_set(options));
    m_api->session()->current_output_path_set(m_dir.file("shot.png"));

    ApiPtr process = writeJob();
    ASSERT_TRUE(process) << readFile(m_job);
    const vyrScene_settings &loaded = *vyr_scene_settings(process->scene_get());
    ASSERT_FALSE(loaded.outputs.empty());
    // The last frame, 10, is shown as a total of 11. The %u stays in the file name as written, so
    // the name serves as a pattern for all frames.
    EXPECT_EQ(loaded.outputs.back().file, "shot (Animation frame %u / 11)");
    const vyrParam_list::Entry *region = loaded.image.find("region");
    ASSERT_TRUE(region && region->type == VYR_TYPE_INT4);
    const int32_t *edges = static_cast<const int32_t *>(region->slot);
    // The four edges are stored in the order start x, start y, end x, end y.
    EXPECT_EQ(std::vector<int32_t>(edges, edges + 4), (std::vector<int32_t>{1, 2, 30, 40}));
    // The quality of 0 set above must not turn into an infinite or undefined size. A missing key
    // would fail here as well, because floatOf returns NaN for it.
    EXPECT_TRUE(std::isfinite(floatOf(loaded.options, "ambient feature size")));
    EXPECT_EQ(slotValue<int32_t>(loaded.options, "ambient trace level", VYR_TYPE_INT), 3);
}

TEST(RenderProcess, StartsFromAnArgumentVectorWithoutAShell)
{
    testsupport::TempDir dir;
    const std::string script = dir.file("record.sh");
    const std::string out = dir.file("args.txt");
    // The script writes each argument in its own brackets, so the result shows where one argument
    // ends and the next begins.
    testsupport::writeFile(script, "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]' \"$a\"; done > '" + out + "'\n");
    ASSERT_EQ(::chmod(script.c_str(), 0700), 0);
    // Spaces, quotes and a command substitution in a file name. If a shell took part in the start,
    // it would split or expand them; passed as an argument vector, the path arrives as one piece,
    // letter for letter.
    const std::string job = dir.file("a job \"x\" $(rm -rf y).qsn");
    ASSERT_TRUE(vyr_render_process_start(script, job.c_str(), true, 30.0));
    // The output is read straight after the call, so with the 30.0 given the call has to return
    // only once the script has finished.
    EXPECT_EQ(readFile(out), "[-render][-remove][-nowait][" + job + "]");
    EXPECT_FALSE(vyr_render_process_start(dir.file("missing"), job.c_str(), false));
    EXPECT_FALSE(vyr_render_process_program().empty());
}

} // namespace
