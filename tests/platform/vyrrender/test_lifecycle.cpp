/*
 * Takes a render through its life, from the library's start to its exit, and checks that steps out
 * of order are refused. A render must be started before its threads and have threads before its
 * renderer; shutdown undoes all three. The fixture gives each of its tests a fresh library and
 * render, while injected faults make single steps fail so that the same render can be tried again.
 * Scene parsing, the per-scene services and the timing calls are checked alongside.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/testsupport.h"
#include "vyrrender/render/vyrrendercontext.h"
#include "vyrrender/scene/vyrscenedb.h"

namespace {

// Switches a fault on for the scope of a test.
class FaultGuard {
public:
    // The text, when given, becomes the error message of the failing call. Clearing the fault in
    // the destructor matters because the switch is not tied to one render and would otherwise
    // reach later calls and tests.
    FaultGuard(vyrFault fault, const char *text = nullptr) : m_fault(fault) { vyr_fault_set(fault, true, text); }
    ~FaultGuard() { vyr_fault_set(m_fault, false); }

private:
    vyrFault m_fault;
};

class Lifecycle : public ::testing::Test {
protected:
    // A failed ASSERT here makes gtest skip the test body, so the tests can use both pointers
    // without checking them.
    void SetUp() override
    {
        library = vyr_init();
        ASSERT_NE(library, nullptr);
        render = vyr_get_render(library);
        ASSERT_NE(render, nullptr);
    }
    void TearDown() override
    {
        // The render goes before the library it came from, because vyr_exit frees the renders that
        // are still open.
        vyr_free_render(render);
        vyr_exit(library);
    }

    // Both start as null because gtest runs TearDown even after SetUp has failed part of the way.
    vyrLibrary *library = nullptr;
    vyrRender *render = nullptr;
};

TEST_F(Lifecycle, StartThreadsRendererShutdown)
{
    EXPECT_TRUE(vyr_cpu_has_sse2());
    ASSERT_NE(render->scene(), nullptr);
    EXPECT_NE(render->scene()->root, nullptr);

    EXPECT_FALSE(render->thread_start(1, 0, 1)) << "threads need a start first";
    ASSERT_TRUE(render->start(0x30000, "core banner"));
    EXPECT_EQ(render->banner(), "core banner");
    EXPECT_FALSE(render->renderer_start(-1)) << "the renderer needs the threads";
    ASSERT_TRUE(render->thread_start(1, 0, 1));
    ASSERT_TRUE(render->renderer_start(-1));
    EXPECT_TRUE(render->renderer_running());

    render->shutdown(3);
    EXPECT_FALSE(render->renderer_running());
    EXPECT_EQ(render->render_threads(), 0);
    EXPECT_FALSE(render->started());
}

TEST_F(Lifecycle, StartRefusesAnotherMajorVersion)
{
    // The major version sits above the low 16 bits: 0x40000 is major 4 and is refused, while
    // 0x30005 is major 3 with a different minor part and is accepted.
    EXPECT_FALSE(render->start(0x40000, "banner"));
    EXPECT_EQ(render->last_error(), "Incompatible version");
    EXPECT_FALSE(render->started());
    EXPECT_TRUE(render->start(0x30005, "banner")) << "minor versions are compatible";
    // A successful start also clears the message left by the refused one.
    EXPECT_EQ(render->last_error(), "");
}

TEST_F(Lifecycle, FaultsReachEveryFailurePath)
{
    {
        FaultGuard fault(VYR_FAULT_START, "Incorrect vyrrender version");
        EXPECT_FALSE(render->start(0x30000, "banner"));
        EXPECT_EQ(render->last_error(), "Incorrect vyrrender version");
    }
    // The guard has gone out of scope, so the same call now succeeds: a failed start must leave
    // the render fit for another try.
    ASSERT_TRUE(render->start(0x30000, "banner"));
    {
        FaultGuard fault(VYR_FAULT_THREAD_START);
        EXPECT_FALSE(render->thread_start(1, 0, 1));
    }
    // The threads must really be running before the next block, or renderer_start would fail for
    // want of them and not because of the fault.
    ASSERT_TRUE(render->thread_start(1, 0, 1));
    {
        FaultGuard fault(VYR_FAULT_RENDERER_START);
        EXPECT_FALSE(render->renderer_start(-1));
    }
    {
        FaultGuard fault(VYR_FAULT_NO_SSE2);
        EXPECT_FALSE(vyr_cpu_has_sse2());
    }
    {
        FaultGuard fault(VYR_FAULT_INIT);
        EXPECT_EQ(vyr_init(), nullptr);
    }
    {
        FaultGuard fault(VYR_FAULT_GET_RENDER);
        EXPECT_EQ(vyr_get_render(library), nullptr);
    }
    EXPECT_EQ(vyr_get_render(nullptr), nullptr);
}

TEST_F(Lifecycle, NamesAreKept)
{
    render->set_scene_file("/tmp/startup.qsn");
    render->set_base_name("startup");
    render->set_output_base_name("startup_out");
    EXPECT_EQ(render->scene_file(), "/tmp/startup.qsn");
    EXPECT_EQ(render->base_name(), "startup");
    EXPECT_EQ(render->output_base_name(), "startup_out");
}

TEST_F(Lifecycle, ParseTakesHeaderOnlyFiles)
{
    testsupport::TempDir dir;
    const std::string header = dir.file("header.qsn");
    // Carriage returns and bare newlines are mixed on purpose; both must be taken as line ends.
    testsupport::writeFile(header, "//---tovrin:oss:010---\r\n// Solvane Scene File - x\n\n");
    const std::string empty = dir.file("empty.qsn");
    testsupport::writeFile(empty, "");
    const std::string body = dir.file("body.qsn");
    testsupport::writeFile(body, "//---tovrin:oss:010---\ngroup \"a\" {\n");

    render->set_scene_file(header.c_str());
    // Without an argument, parse reads the file given to set_scene_file.
    EXPECT_TRUE(render->parse());
    EXPECT_TRUE(render->parse(empty.c_str()));

    // Created after the successful parses, so the count of two covers the unclosed group and the
    // missing file alone.
    testsupport::MessageCapture capture;
    EXPECT_FALSE(render->parse(body.c_str()));
    EXPECT_NE(render->last_error().find("line 2"), std::string::npos) << render->last_error();
    EXPECT_FALSE(render->parse(dir.file("missing.qsn").c_str()));
    EXPECT_EQ(capture.count(VYR_MSG_ERROR), 2);
}

TEST_F(Lifecycle, ParseLoadsASceneWithIncludes)
{
    testsupport::TempDir dir;
    const std::string body = testsupport::readFile(testsupport::fixturePath("scenes/cube.qsn"));
    ASSERT_FALSE(body.empty());
    // The part is written next to the top file, as the include names it without a directory.
    testsupport::writeFile(dir.file("part.qsn"), body);
    const std::string top = dir.file("top.qsn");
    testsupport::writeFile(top, "//---tovrin:oss:010---\n#include \"part.qsn\"\n");
    EXPECT_TRUE(render->parse(top.c_str())) << render->last_error();
    EXPECT_NE(render->scene()->root->first_item, nullptr);
}

TEST(Library, ExitFreesRendersLeftOpen)
{
    vyrLibrary *library = vyr_init();
    ASSERT_NE(library, nullptr);
    // Two renders are left open on purpose, so that vyr_exit has more than one to free.
    ASSERT_NE(vyr_get_render(library), nullptr);
    ASSERT_NE(vyr_get_render(library), nullptr);
    vyr_exit(library); // the sanitizer build catches a leak or a double free
    vyr_exit(nullptr);
}

TEST(SceneServices, ModeProgressErrorAndApi)
{
    vyrScene *scene = vyr_scene_new();
    vyr_mode_set(scene, "Setup");
    EXPECT_EQ(vyr_mode_get(scene), "Setup");
    vyr_progress_set(scene, "Saving", 0.25);
    std::string text;
    EXPECT_DOUBLE_EQ(vyr_progress_get(scene, &text), 0.25);
    EXPECT_EQ(text, "Saving");

    EXPECT_EQ(vyr_error_get(scene), nullptr);
    vyr_error_set(scene, "bad file");
    ASSERT_NE(vyr_error_get(scene), nullptr);
    EXPECT_STREQ(vyr_error_get(scene), "bad file");
    vyr_error_clear(scene);
    EXPECT_EQ(vyr_error_get(scene), nullptr);

    // The pointer is only stored and compared, never followed, so the address of any local object
    // will do.
    auto *api = reinterpret_cast<vyrRT_api *>(&text);
    EXPECT_EQ(vyr_get_rt_api(scene), nullptr);
    vyr_set_rt_api(scene, api);
    EXPECT_EQ(vyr_get_rt_api(scene), api);
    vyr_scene_delete(scene);

    EXPECT_EQ(vyr_mode_get(nullptr), "");
    EXPECT_EQ(vyr_error_get(nullptr), nullptr);
    EXPECT_EQ(vyr_get_rt_api(nullptr), nullptr);
}

TEST(Timing, MonotonicAndPrinted)
{
    const double t0 = vyr_get_time();
    vyr_begin_timing();
    vyr_sleep(20);
    const double measured = vyr_end_timing(true);
    // The sleep is 20 ms; a lower bound of 19 leaves room for timer rounding. The upper bound of 5
    // below would catch a result in milliseconds, which would be 20 or more.
    EXPECT_GE(vyr_get_time() - t0, 0.019);
    EXPECT_GE(measured, 0.019);
    EXPECT_LT(measured, 5.0);

    testsupport::MessageCapture capture;
    vyr_print_timing("parsing");
    ASSERT_EQ(capture.texts().size(), 1u);
    // MatchesRegex has to match the whole text, so the three decimals and the closing newline are
    // part of the check.
    EXPECT_THAT(capture.texts()[0], ::testing::MatchesRegex("parsing: [0-9]+\\.[0-9][0-9][0-9] s\n"));
}

} // namespace
