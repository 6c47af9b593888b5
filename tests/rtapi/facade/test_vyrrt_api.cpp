/*
 * Drives the API object from construction through init, option changes and scene loading to exit,
 * and checks the results through its session, render context and shared options. Most tests get
 * their object from newApi(), which sets version 9.0.0, and then start it with a record; its
 * owning pointer ends it when the scope closes. The failure tests switch on one library fault at a
 * time and compare the result code and the log. The operation table, the path helpers and the
 * signature check are tested without a started API.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

#include "facadetest.h"
#include "rtapi/api/vyrrt_operations.h"
#include "rtapi/api/vyrrt_opt.h"
#include "rtapi/api/vyrrt_paths.h"
#include "rtapi/api/vyrrt_session.h"
#include "vyrrender/render/vyrrendercontext.h"
#include "vyrrender/scene/vyrscenedb.h"

namespace {

using namespace facadetest;
using testsupport::MessageCapture;

// Collecting the names in a set makes a duplicate show up as a count below 105. The spot checks
// pin positions, so inserting an entry in the middle fails here even if all names stay unique.
TEST(OperationTable, HoldsEveryEntryOnceInItsFixedOrder)
{
    const vyrRT_operation *table = vyrRT_operations::table();
    std::set<std::string> names;
    for (size_t i = 0; i < vyrRT_operations::kCount; ++i)
        names.insert(table[i].name);
    EXPECT_EQ(names.size(), 105u);
    EXPECT_STREQ(table[0].name, "init");
    EXPECT_STREQ(table[1].name, "set_version");
    EXPECT_STREQ(table[8].name, "exit");
    EXPECT_STREQ(table[38].name, "scene_get");
    EXPECT_STREQ(table[60].name, "ray_get");
    EXPECT_STREQ(table[103].name, "camera_switch");
    EXPECT_STREQ(table[104].name, "scene_update_class_set");
    EXPECT_EQ(vyrRT_operations::index_of("render_options_set"), 33u);
    // The table size is the "not found" answer, one past the last valid index; callers must
    // compare before indexing.
    EXPECT_EQ(vyrRT_operations::index_of("nonsense"), vyrRT_operations::kCount);
}

// Before init there is no scene, ray or session to work on: getters return null, an abort request
// leaves no trace, and the option calls return false with a critical message each, hence the count
// of 2.
TEST(ApiObject, ConstructedObjectIsHarmless)
{
    ApiPtr api(vyr_rt_api_init());
    ASSERT_NE(api, nullptr);
    EXPECT_STREQ(api->version_text(), "Solvane [64 bit] v8.0.0");
    api->set_version(9, 1, 12);
    EXPECT_STREQ(api->version_text(), "Solvane [64 bit] v9.1.12");
    EXPECT_EQ(api->scene_get(), nullptr);
    EXPECT_EQ(api->ray_get(), nullptr);
    api->abort_set();
    EXPECT_FALSE(api->abort_get());

    MessageCapture messages;
    vyrRT_render_options options;
    EXPECT_FALSE(api->render_options_get(options));
    EXPECT_FALSE(api->render_options_set(options));
    EXPECT_EQ(messages.count(VYR_MSG_CRITICAL, "API not initialized\n"), 2);
    // The owning pointer still releases the object after this, so an explicit exit without init
    // must not spoil the later cleanup.
    api->exit();
}

TEST(ApiObject, InitStartsLibrarySessionAndPrimaryRay)
{
    const std::string exe = executablePath();
    ApiPtr api = newApi();
    MessageCapture messages;
    ASSERT_EQ(api->init(record(exe)), VYR_RT_SUCCESS);

    EXPECT_EQ(messages.count(VYR_MSG_INFO, "Solvane [64 bit] v9.0.0\n"), 1);
    vyrScene *scene = api->scene_get();
    ASSERT_NE(scene, nullptr);
    EXPECT_NE(api->ray_get(), nullptr);
    EXPECT_EQ(vyr_get_rt_api(scene), api.get());
    ASSERT_NE(api->session(), nullptr);
    EXPECT_EQ(api->session()->api, api.get());
    EXPECT_STREQ(api->session()->product_text, "Solvane [64 bit] v9.0.0");
    // The major version sits in the top byte; minor and build are 0 here and add nothing, so 9.0.0
    // packs to 0x09000000.
    EXPECT_EQ(api->session()->packed_version, 9u << 24);
    EXPECT_EQ(api->home_directory(), testsupport::binaryDir());
    EXPECT_STREQ(api->data_folder(), api->home_directory());

    // The shared options live in the scene's repository.
    vyrRepository *entry = vyr_repository_open(scene, "vyrRT_opt");
    // The repository entry holds the address itself, so code that has only the scene reaches the
    // very options object the API uses, not a copy.
    EXPECT_EQ(vyr_repository_get_pointer(entry), api->options());
    vyr_repository_close(entry);
    EXPECT_TRUE(api->owns_options());

    // Base name goes to the second operation only, unless asked.
    EXPECT_EQ(api->render_context()->output_base_name(), "startup");
    EXPECT_EQ(api->render_context()->base_name(), "");

    api->abort_set();
    EXPECT_TRUE(api->abort_get());
    api->abort_clear();
    EXPECT_FALSE(api->abort_get());
}

TEST(ApiObject, DataFolderAndMissingExecutablePath)
{
    {
        ApiPtr api = newApi();
        MessageCapture messages;
        // A default record names no executable, so there is no path to derive a home directory
        // from and "." is used, with a warning.
        vyrRT_init_record r;
        ASSERT_EQ(api->init(r), VYR_RT_SUCCESS);
        EXPECT_EQ(messages.count(VYR_MSG_WARNING, "Assuming . is the home directory\n"), 1);
        EXPECT_STREQ(api->home_directory(), ".");
        EXPECT_STREQ(api->data_folder(), ".");
    }
    {
        const std::string exe = executablePath();
        ApiPtr api = newApi();
        vyrRT_init_record r = record(exe);
        // An explicit data folder wins over the home directory, which is the fallback in the tests
        // without one.
        r.data_folder = "/data";
        r.extra_base_name = 1;
        ASSERT_EQ(api->init(r), VYR_RT_SUCCESS);
        EXPECT_STREQ(api->data_folder(), "/data");
        EXPECT_EQ(api->render_context()->base_name(), "startup");
    }
}

// One way for init to fail: the library fault to switch on, the text handed to it (null if it
// needs none) and the code init must return.
struct InitFault {
    const char *name;
    vyrFault fault;
    const char *text;
    vyrRT_RESULT result;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name in place of the raw
// bytes of the struct.
void PrintTo(const InitFault &c, std::ostream *os) { *os << c.name; }

class InitFailure : public testing::TestWithParam<InitFault> {};

TEST_P(InitFailure, ReportsItsCodeAndExitReleasesWhatWasMade)
{
    const InitFault &c = GetParam();
    const std::string exe = executablePath();
    MessageCapture messages;
    {
        // The inner scope ends the API before the search paths are checked. The guard is declared
        // after the object and so goes first, which means the release itself runs with the fault
        // off.
        ApiPtr api = newApi();
        FaultGuard fault(c.fault, c.text);
        EXPECT_EQ(api->init(record(exe)), c.result);
        // Only the thread failure logs this warning; the other faults are told apart by their
        // result code alone.
        const int expected = c.fault == VYR_FAULT_THREAD_START ? 1 : 0;
        EXPECT_EQ(messages.count(VYR_MSG_WARNING, "Initialization failed...\n"), expected);
    }
    // The library context ended with the object: its search paths are gone.
    EXPECT_TRUE(vyr_search_paths().empty());
}

// For VYR_FAULT_START the text decides: the two messages about the version give
// VYR_RT_VERSION_REFUSED, while any other text, such as "No licence", counts as a failed library
// start.
const InitFault kInitFaults[] = {
    {"noSse2", VYR_FAULT_NO_SSE2, nullptr, VYR_RT_NO_SSE2},
    {"noLibrary", VYR_FAULT_INIT, nullptr, VYR_RT_LIBRARY_START_FAILED},
    {"noRenderContext", VYR_FAULT_GET_RENDER, nullptr, VYR_RT_LIBRARY_START_FAILED},
    {"incompatible", VYR_FAULT_START, "Incompatible version", VYR_RT_VERSION_REFUSED},
    {"incorrect", VYR_FAULT_START, "Incorrect vyrrender version", VYR_RT_VERSION_REFUSED},
    {"otherRefusal", VYR_FAULT_START, "No licence", VYR_RT_LIBRARY_START_FAILED},
    {"threads", VYR_FAULT_THREAD_START, nullptr, VYR_RT_THREADS_FAILED},
};

// The case name becomes part of the test name, so it must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Faults, InitFailure, testing::ValuesIn(kInitFaults),
                         [](const testing::TestParamInfo<InitFault> &info) { return info.param.name; });

// Both separators are accepted, and a path with none comes back whole.
TEST(ApiPaths, HomeDirectoryAndBaseNames)
{
    EXPECT_EQ(vyrRT_paths::home_from_executable("C:\\dir\\prog.exe"), "C:\\dir");
    EXPECT_EQ(vyrRT_paths::home_from_executable("/opt/dir/prog"), "/opt/dir");
    EXPECT_EQ(vyrRT_paths::home_from_executable("prog.exe"), "prog.exe");

    // Only one known ending is cut, so "scene.qsn.ossa" keeps its inner ".qsn". The match is
    // case-sensitive, and a name that is nothing but an ending stays as it is, since cutting it
    // would leave an empty base name.
    const std::pair<const char *, const char *> names[] = {
        {"startup.qsn", "startup"}, {"a.oss", "a"},     {"model.ossa", "model"},
        {".qsn", ".qsn"},           {"x.QSN", "x.QSN"}, {"scene.qsn.ossa", "scene.qsn"},
    };
    for (const auto &n : names)
        EXPECT_EQ(vyrRT_paths::scene_base_name(n.first), n.second) << n.first;
}

TEST(ApiPaths, BaseNameIsGivenOnce)
{
    const std::string exe = executablePath();
    testsupport::TempDir dir;
    const std::string other = dir.file("other.qsn");
    testsupport::writeFile(other, kSceneHeader);
    ApiPtr api = newApi();
    ASSERT_EQ(api->init(record(exe)), VYR_RT_SUCCESS);
    ASSERT_EQ(api->scene_load(other.c_str()), VYR_RT_SUCCESS);
    EXPECT_EQ(api->render_context()->output_base_name(), "startup");
}

TEST(ApiPaths, LocalSearchPathsComeBeforeNetworkPaths)
{
    testsupport::TempDir dir;
    char cwd[4096];
    // The working directory belongs to the whole process. It is remembered here and put back
    // before the result is compared, so a mismatch does not leave later tests in the temporary
    // folder.
    ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(::chdir(dir.path().c_str()), 0);
    // On this system a network name is just a folder with backslashes.
    ::mkdir("\\\\server\\share", 0700);
    ::mkdir("textures", 0700);
    // The empty, missing and unreachable entries drop out. Of the two left, "textures" moves ahead
    // of the network folder although it came later in the input.
    const auto kept = vyrRT_paths::existing_search_paths({"\\\\server\\share", "", "missing", "textures", "\\\\gone"});
    ASSERT_EQ(::chdir(cwd), 0);
    EXPECT_EQ(kept, (std::vector<std::string>{"textures", "\\\\server\\share"}));
}

class RenderOptionsSet : public InitializedApi {};

TEST_F(RenderOptionsSet, DerivesTheOutputPath)
{
    // The path is folder, slash and file name. An animation swaps the file name for a numbered
    // frame pattern, and an empty folder still leaves the slash, giving "/a.png".
    struct {
        const char *folder;
        bool animation;
        const char *path;
    } cases[] = {
        {"/out", false, "/out/a.png"},
        {"/out", true, "/out/frame.%d.jpg"},
        {"", false, "/a.png"},
    };
    for (const auto &c : cases) {
        vyrRT_render_options o;
        o.render_folder = c.folder;
        o.render_filename = "a.png";
        o.animation_rendering = c.animation;
        ASSERT_TRUE(m_api->render_options_set(o));
        EXPECT_EQ(m_api->session()->current_output_path(), c.path);
    }
}

// The options are read first so that the fields not assigned below keep their current values when
// they are written back.
TEST_F(RenderOptionsSet, RoundTripAndSharedOptions)
{
    vyrRT_render_options o;
    ASSERT_TRUE(m_api->render_options_get(o));
    o.samples = 77;
    o.max_render_time = 12.5f;
    o.use_realtime_renderer = true;
    o.caustics_quality = 0.25f;
    o.render_mode = 3;
    o.dpi = 300;
    o.standalone_render = true;
    ASSERT_TRUE(m_api->render_options_set(o));

    vyrRT_render_options back;
    ASSERT_TRUE(m_api->render_options_get(back));
    EXPECT_EQ(back.samples, 77);
    // The test never assigns this field; it reads back as true after standalone_render was set.
    EXPECT_TRUE(back.background_process);
    // The same call must also reach the shared options, where some fields have other names: dpi
    // arrives as render_dpi and caustics_quality as render_caustics_quality.
    const vyrRT_opt &shared = *m_api->options();
    EXPECT_FLOAT_EQ(shared.max_render_time.load(), 12.5f);
    EXPECT_TRUE(shared.use_realtime_renderer.load());
    EXPECT_FLOAT_EQ(shared.render_caustics_quality, 0.25f);
    EXPECT_EQ(shared.render_mode, 3);
    EXPECT_EQ(shared.render_dpi, 300);
    // Unlike an image render, nothing is raised to 16.
    EXPECT_EQ(back.width, o.width);
}

// The first header line alone is enough for the check, and no API object is needed. The reported
// code is not the number in the header: a 9 there gives 7.
TEST(ApiSignature, ExportedCheckReadsTheHeader)
{
    testsupport::TempDir dir;
    const std::string path = dir.file("s.qsn");
    testsupport::writeFile(path, "//---tovrin:oss:9---\n");
    uint32_t code = 0;
    EXPECT_EQ(vyrRT_api::check_qsn_signature(path.c_str(), &code), VYR_RT_SUCCESS);
    EXPECT_EQ(code, 7u);
}

} // namespace
