#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "facadetest.h"
#include "rtapi/vyrrt_obj_export.h"
#include "rtapi/vyrrt_render_job.h"
#include "rtapi/vyrrt_render_process.h"
#include "rtapi/vyrrt_session.h"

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

TEST(ObjExportNames, MtlPathFollowsTheObjName)
{
    const struct { const char *obj, *mtl; } cases[] = {
        {"car.obj", "car.mtl"}, {"car.OBJ", "car.OBJ.mtl"}, {"a.obj", "a.mtl"}, {".obj", ".obj.mtl"}, {"dir/x", "dir/x.mtl"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(vyrRT_obj_export::mtl_path(c.obj), c.mtl) << c.obj;
}

TEST_F(Jobs, ObjExportMatchesGoldenFiles)
{
    const std::string obj = m_dir.file("scene.obj");
    m_api->export_obj(obj.c_str());
    m_api->events_flush(true);
    EXPECT_FALSE(m_api->is_busy());
    EXPECT_EQ(readFile(obj), readFile(testsupport::fixturePath("obj/scene.obj")));
    EXPECT_EQ(readFile(m_dir.file("scene.mtl")), readFile(testsupport::fixturePath("obj/scene.mtl")));
}

TEST_F(Jobs, ObjExportRefusalsWriteNothing)
{
    MessageCapture messages;
    m_api->export_obj("");
    EXPECT_EQ(messages.count(VYR_MSG_WARNING, "Missing filename\n"), 1);
    const std::string obj = m_dir.file("missing/x.obj");
    m_api->export_obj(obj.c_str());
    m_api->events_flush(true);
    EXPECT_EQ(messages.count(VYR_MSG_CRITICAL, "Cannot open \"" + obj + "\" for writing\n"), 1);
}

TEST_F(Jobs, ObjExportKeepsOldFilesWhenTheMtlCannotBeWritten)
{
    const std::string obj = m_dir.file("keep.obj");
    testsupport::writeFile(obj, "old");
    ASSERT_EQ(::mkdir(m_dir.file("keep.mtl").c_str(), 0700), 0);  // a folder: cannot be replaced
    MessageCapture messages;
    m_api->export_obj(obj.c_str());
    m_api->events_flush(true);
    EXPECT_EQ(readFile(obj), "old");
    EXPECT_GE(messages.count(VYR_MSG_CRITICAL), 1);
}

TEST_F(Jobs, QueuedJobEndsWithClosingTextAndIsListedInQueueFile)
{
    const std::string job = m_dir.file("job.qsn");
    char cwd[4096];
    ASSERT_TRUE(::getcwd(cwd, sizeof cwd));
    ASSERT_EQ(::chdir(m_dir.path().c_str()), 0);
    m_api->session()->further_folder.clear();
    const bool written = vyrRT_render_job::write(*m_api->session(), m_api->scene_get(), m_api->ray_get(), job.c_str(), false);
    ASSERT_EQ(::chdir(cwd), 0);
    ASSERT_TRUE(written);
    const std::string text = readFile(job);
    EXPECT_EQ(text.rfind("//---tovrin:oss:9---\n// Solvane Scene File - Solvane 8\n\n", 0), 0u);
    const std::string end = "\n// End Solvane\n";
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

TEST_F(Jobs, JobFailuresSetTheStatus)
{
    vyrRT_session &session = *m_api->session();
    MessageCapture messages;
    EXPECT_FALSE(vyrRT_render_job::write(session, m_api->scene_get(), nullptr, m_dir.file("no/job.qsn").c_str(), false));
    EXPECT_EQ(session.save_status.load(), vyrRT_render_job::STATUS_OPEN);
    vyr_render_process_program_set(m_dir.file("no-such-program"));
    EXPECT_FALSE(vyrRT_render_job::write(session, m_api->scene_get(), nullptr, m_dir.file("job.qsn").c_str(), true));
    vyr_render_process_program_set("");
    EXPECT_EQ(session.save_status.load(), vyrRT_render_job::STATUS_PROCESS);
    session.further_folder = m_dir.file("no-folder");
    EXPECT_FALSE(vyrRT_render_job::write(session, m_api->scene_get(), nullptr, m_dir.file("job2.qsn").c_str(), false));
    EXPECT_EQ(messages.count(VYR_MSG_CRITICAL, "Cannot not open \"" + m_dir.file("no-folder/q.ext") + "\"\n"), 1);
}

TEST(RenderProcess, StartsFromAnArgumentVectorWithoutAShell)
{
    testsupport::TempDir dir;
    const std::string script = dir.file("record.sh");
    const std::string out = dir.file("args.txt");
    testsupport::writeFile(script, "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]' \"$a\"; done > '" + out + "'\n");
    ASSERT_EQ(::chmod(script.c_str(), 0700), 0);
    const std::string job = dir.file("a job \"x\" $(rm -rf y).qsn");
    ASSERT_TRUE(vyr_render_process_start(script, job.c_str(), true, 30.0));
    EXPECT_EQ(readFile(out), "[-render][-remove][-nowait][" + job + "]");
    EXPECT_FALSE(vyr_render_process_start(dir.file("missing"), job.c_str(), false));
    EXPECT_FALSE(vyr_render_process_program().empty());
}

} // namespace
