/*
 * Drives the path from a scene file to a ready renderer. scene_load checks the header, parses and
 * records the file name, scene_import does the like for files that may carry an import mark, and
 * setup turns the scene's defaults into render options and starts the renderer. init has to come
 * first, or all three refuse with a message. file_version() is back at the program's major version
 * after a load or import, even a refused one, and several tests check that.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include <unistd.h>

#include "facadetest.h"
#include "rtapi/api/vyrrt_opt.h"
#include "rtapi/api/vyrrt_session.h"
#include "vyrrender/images/vyrimageio.h"
#include "vyrrender/render/vyrrendercontext.h"
#include "vyrrender/render/vyrscenetopt.h"
#include "vyrrender/scene/vyrscenedb.h"

namespace {

using namespace facadetest;
using testsupport::MessageCapture;

class SceneLoad : public InitializedApi {
protected:
    std::string scene(const std::string &name, const std::string &bytes)
    {
        const std::string path = m_dir.file(name);
        testsupport::writeFile(path, bytes);
        return path;
    }

    testsupport::TempDir m_dir;
};

TEST_F(SceneLoad, ParsesAHeaderOnlyScene)
{
    const std::string path = scene("cube.qsn", kSceneHeader);
    MessageCapture messages;
    EXPECT_EQ(m_api->scene_load(path.c_str()), VYR_RT_SUCCESS);
    EXPECT_EQ(messages.count(VYR_MSG_INFO, "Begin parsing\n"), 1);
    EXPECT_EQ(messages.count(VYR_MSG_INFO, "End of parsing\n"), 1);
    EXPECT_EQ(m_api->render_context()->scene_file(), path);
    EXPECT_EQ(m_api->init_record().scene_file, path);
    // Outside a parse the field holds the program's major version.
    EXPECT_EQ(m_api->file_version(), kMajor);
    // Null loads the scene file named before.
    EXPECT_EQ(m_api->scene_load(nullptr), VYR_RT_SUCCESS);
}

TEST_F(SceneLoad, RefusesFilesItMustNotParse)
{
    // Refusal comes from the header alone: "Begin parsing" must not be logged, and file_version()
    // must stay at the program's major version.
    struct {
        const char *name;
        std::string bytes;
        vyrRT_RESULT result;
    } cases[] = {
        {"newer.qsn", "//---tovrin:oss:11---\n", VYR_RT_NEWER_FORMAT},
        {"import.qsn", "//---tovrin:oss:010---\n//---import:oss:1---\n", VYR_RT_IMPORT_FILE},
        {"garbage.qsn", "not a scene file\n", VYR_RT_NO_SIGNATURE},
        {"short.qsn", "//---", VYR_RT_FILE_TOO_SHORT},
    };
    for (const auto &c : cases) {
        MessageCapture messages;
        EXPECT_EQ(m_api->scene_load(scene(c.name, c.bytes).c_str()), c.result) << c.name;
        EXPECT_FALSE(messages.contains("Begin parsing")) << c.name;
        EXPECT_EQ(m_api->file_version(), kMajor) << c.name;
    }
}

TEST_F(SceneLoad, MissingFileAndLibraryError)
{
    MessageCapture messages;
    const std::string missing = m_dir.file("missing.qsn");
    EXPECT_EQ(m_api->scene_load(missing.c_str()), VYR_RT_CANNOT_OPEN);
    EXPECT_EQ(messages.count(VYR_MSG_CRITICAL, "Cannot open \"" + missing + "\"\n"), 1);

    // An error already pending on the scene fails the load of a good file. It is cleared
    // afterwards so that nothing later in the fixture meets it.
    vyr_error_set(m_api->scene_get(), "pending");
    EXPECT_EQ(m_api->scene_load(scene("ok.qsn", kSceneHeader).c_str()), VYR_RT_LIBRARY_ERROR);
    vyr_error_clear(m_api->scene_get());
}

TEST_F(SceneLoad, HeaderReadKeepsTheCodeForTheParse)
{
    // The field holds the header code, not the number in the line: format 9 gives 7 and format 3
    // gives 0. No parse follows here, so nothing sets it back to the major version.
    EXPECT_EQ(m_api->scene_header_read(scene("nine.qsn", "//---tovrin:oss:9---\n").c_str()), VYR_RT_SUCCESS);
    EXPECT_EQ(m_api->file_version(), 7);
    EXPECT_EQ(m_api->scene_header_read(scene("three.qsn", "//---tovrin:oss:3---\n").c_str()), VYR_RT_SUCCESS);
    EXPECT_EQ(m_api->file_version(), 0);
}

TEST_F(SceneLoad, UsesMeterScaleAndRegistersSearchPaths)
{
    testsupport::TempDir textures;
    vyrRT_opt &options = *m_api->options();
    options.meter_scale = 0.01f;
    // One folder that exists, one that was never created and an empty entry. The load must
    // register the first, skip the second and still succeed.
    options.vyr_paths = {textures.path(), m_dir.file("nowhere"), ""};
    ASSERT_EQ(m_api->scene_load(scene("s.qsn", kSceneHeader).c_str()), VYR_RT_SUCCESS);
    EXPECT_FLOAT_EQ(vyr_scene_options(m_api->scene_get())->meter_scale, 0.01f);
    const auto paths = vyr_search_paths();
    EXPECT_NE(std::find(paths.begin(), paths.end(), textures.path()), paths.end());
    EXPECT_EQ(std::find(paths.begin(), paths.end(), m_dir.file("nowhere")), paths.end());
}

// The scene of an opened package names its textures relative to itself (the
// package's extracted folder); they used to be looked for in the working
// folder, which here holds another image of the same name.
TEST_F(SceneLoad, TexturesAreFoundBesideTheSceneFromAnyWorkingFolder)
{
    // The two images differ in colour, red in the package and blue in the working folder, so the
    // texel read back tells which file was opened.
    const std::string package = m_dir.file("package"), elsewhere = m_dir.file("elsewhere");
    auto writeImage = [](const std::string &path, float r, float b) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        vyrImage_data image;
        image.width = image.height = 1;
        image.channels = 3;
        image.pixels = {r, 0.f, b};
        std::string error;
        EXPECT_TRUE(vyr_image_save(path, "png", image, &error)) << error;
    };
    writeImage(package + "/textures/wood.png", 1.f, 0.f);
    writeImage(elsewhere + "/textures/wood.png", 0.f, 1.f);
    const std::string quad = "  mesh {\n    positions 3 (\n      0 0 -5\n      1 0 -5\n      0 1 -5\n    )\n"
                             "    uvs 3 (\n      0 0\n      1 0\n      0 1\n    )\n"
                             "    triangles 1 (\n      0 1 2\n    )\n  }\n";
    const std::string path = package + "/main.qsn";
    // The chain from object to picture: material_ref 0 finds the material with id 0, its slot 0
    // points to shader 1, and that shader's base_color is linked to image shader 4. The constant
    // base_color is green, unlike either image.
    testsupport::writeFile(path, kSceneHeader +
                                     "shader \"rtrt_image\" 4 {\n  file \"textures/wood.png\"\n}\n"
                                     "shader \"rtrt_surface\" 1 {\n  base_color rgb(0, 1, 0)\n  link base_color @4\n}\n"
                                     "material \"Wood\" {\n  slot 0 @1\n  id 0\n}\n"
                                     "object \"Board\" visible {\n" +
                                     quad + "  material_ref 0\n}\n");
    // The working folder belongs to the whole process. Load and conversion both run in the other
    // folder, and their results are checked after the way back, so a failed check cannot leave
    // later tests in the wrong place.
    const std::string before = std::filesystem::current_path().string();
    ASSERT_EQ(::chdir(elsewhere.c_str()), 0);
    MessageCapture messages;
    const vyrRT_RESULT loaded = m_api->scene_load(path.c_str());
    const vyr::pt::SceneDesc converted = vyr_scene_objects_to_pt(m_api->scene_get());
    ASSERT_EQ(::chdir(before.c_str()), 0);
    ASSERT_EQ(loaded, VYR_RT_SUCCESS) << messages.all();
    const auto textured = std::find_if(
        converted.materials.begin(), converted.materials.end(),
        [](const vyr::pt::Material &m) { return m.textures && !m.textures->textures().empty(); });
    ASSERT_NE(textured, converted.materials.end()) << messages.all();
    const auto image = textured->textures->textures().front();
    EXPECT_GT(image->rgb[0], 0.9f) << "the package's own image";
    EXPECT_LT(image->rgb[2], 0.1f);
    EXPECT_FALSE(messages.contains("wood.png")) << messages.all();
}

TEST_F(SceneLoad, ImportAcceptsImportFiles)
{
    // scene_load refuses these same bytes with VYR_RT_IMPORT_FILE. A newer format stays refused
    // here too.
    EXPECT_EQ(m_api->scene_import(scene("chunk.qsn", "//---tovrin:oss:010---\n//---import:oss:1---\n").c_str()),
              VYR_RT_SUCCESS);
    EXPECT_EQ(m_api->scene_import(scene("more.qsn", kSceneHeader).c_str()), VYR_RT_SUCCESS);
    EXPECT_EQ(m_api->scene_import(scene("newer.qsn", "//---tovrin:oss:12---\n").c_str()), VYR_RT_NEWER_FORMAT);
    EXPECT_EQ(m_api->scene_import(m_dir.file("missing.qsn").c_str()), VYR_RT_CANNOT_OPEN);
    EXPECT_EQ(m_api->file_version(), kMajor);
}

TEST_F(SceneLoad, SetupCopiesTheSceneDefaultsAndStartsTheRenderer)
{
    ASSERT_EQ(m_api->scene_load(scene("s.qsn", kSceneHeader).c_str()), VYR_RT_SUCCESS);
    vyrRT_opt &options = *m_api->options();
    // Values that show the conversion: 2 samples are raised to 4, and 2.7 is cut to 2 where
    // rounding would give 3.
    options.render_defaults.samples = 2;
    options.render_defaults.anti_aliasing = 2.7f;
    options.render_defaults.width = 800;
    options.render_defaults.tonemap_driver = "filmic";
    options.render_dpi = 150;
    options.environment_offset = 4.0f;
    // The major version sits in the top byte, so this is version 6. Together with the migration
    // switch it makes setup choose render engine 1, and the saved number stays as it was.
    options.saved_program_version = 0x06000000;
    options.render_engine_migration = true;
    m_api->session()->current_output_path_set("left over");

    EXPECT_EQ(m_api->setup(false), VYR_RT_SUCCESS);
    EXPECT_FALSE(m_api->in_setup());
    EXPECT_EQ(vyr_mode_get(m_api->scene_get()), "Setup");
    EXPECT_TRUE(m_api->render_context()->renderer_running());

    vyrRT_render_options o;
    ASSERT_TRUE(m_api->render_options_get(o));
    EXPECT_EQ(o.samples, 4); // at least 4
    EXPECT_EQ(o.anti_aliasing_level, 2);
    EXPECT_EQ(o.width, 800);
    EXPECT_EQ(o.dpi, 150);
    EXPECT_FLOAT_EQ(o.fps, 30.0f);
    EXPECT_FLOAT_EQ(o.filter_size, 1.5f);
    EXPECT_EQ(o.animation_filenames, "frame.%d.jpg");
    EXPECT_STREQ(o.tonemap_driver, "filmic");
    EXPECT_STREQ(o.output_format, "rgb");
    EXPECT_EQ(m_api->session()->current_output_path(), "");
    // The session holds 0 although the options ask for 4: setup resets this value and does not
    // copy it.
    EXPECT_EQ(m_api->session()->environment_offset, 0.0f);
    EXPECT_EQ(m_api->session()->environment_image, "none");
    EXPECT_EQ(options.render_engine, 1); // written by a version before 7
    EXPECT_EQ(options.saved_program_version, 0x06000000u);
}

TEST_F(SceneLoad, SetupRecordsTheVersionAndReportsARendererFailure)
{
    vyrRT_opt &options = *m_api->options();
    options.render_engine_migration = true;
    {
        // The guard makes the renderer start fail within this block; once it is gone the same
        // setup succeeds.
        FaultGuard fault(VYR_FAULT_RENDERER_START);
        EXPECT_EQ(m_api->setup(false), VYR_RT_FILE_TOO_SHORT);
        EXPECT_FALSE(m_api->in_setup());
    }
    // A scene without a saved version is not migrated, and gets ours.
    EXPECT_EQ(options.render_engine, 0);
    // The failed call has already recorded this, as the check stands before the second setup.
    EXPECT_EQ(options.saved_program_version, uint32_t(kMajor) << 24);
    EXPECT_EQ(m_api->setup(false), VYR_RT_SUCCESS);
}

// A plain TEST, since the fixture would have initialised the API. Each of the three calls logs the
// message once, and setup answers with the same code as for a renderer that did not start.
TEST(SceneLoadWithoutInit, IsRefused)
{
    ApiPtr api = newApi();
    MessageCapture messages;
    EXPECT_EQ(api->scene_load("x.qsn"), VYR_RT_LIBRARY_START_FAILED);
    EXPECT_EQ(api->scene_import("x.qsn"), VYR_RT_LIBRARY_START_FAILED);
    EXPECT_EQ(api->setup(false), VYR_RT_FILE_TOO_SHORT);
    EXPECT_EQ(messages.count(VYR_MSG_CRITICAL, "API not initialized\n"), 3);
}

} // namespace
