/*
 * Checks how names are resolved to files through search paths and the scene's folder, and how
 * environment values and the application folder are read. The Paths tests run inside a library
 * context that SetUp opens and TearDown closes, with files written to a temporary folder; most of
 * them ask through resolve, which wraps vyr_fpath. The working folder, the environment and the
 * application path belong to the whole process, so the tests that change them put them back.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "support/testsupport.h"
#include "vyrrender/core/vyrrender.h"
#include "vyrrender/core/vyrscenefolder.h"
#include "vyrrender/render/vyrrendercontext.h"

namespace {

// Search paths are the library's: a context per test, and its exit
// forgets them.
class Paths : public ::testing::Test {
protected:
    void SetUp() override { library = vyr_init(); }
    void TearDown() override { vyr_exit(library); }

    std::string resolve(const std::string &name)
    {
        char out[4096];
        return vyr_fpath(name.c_str(), out, sizeof out) ? std::string(out) : std::string("<none>");
    }

    vyrLibrary *library = nullptr;
    testsupport::TempDir dir;
};

TEST_F(Paths, ResolutionOrder)
{
    const std::string first = dir.file("first"), second = dir.file("second");
    std::filesystem::create_directories(first);
    std::filesystem::create_directories(second + "/sub");
    testsupport::writeFile(dir.file("plain.txt"), "x");
    // Both folders get a wood.jpg with different content, so the winner shows in the path and also
    // in the byte read later.
    testsupport::writeFile(second + "/wood.jpg", "2");
    testsupport::writeFile(second + "/sub/metal.jpg", "2");
    testsupport::writeFile(first + "/wood.jpg", "1");

    // The folder called second is added first, so the result has to follow the order of adding.
    EXPECT_TRUE(vyr_add_valid_path(second.c_str()));
    EXPECT_TRUE(vyr_add_path((first + "/").c_str()));
    EXPECT_FALSE(vyr_add_path(second.c_str())) << "repeats are ignored";
    EXPECT_FALSE(vyr_add_path(""));
    EXPECT_EQ(vyr_search_paths().size(), 2u);

    EXPECT_EQ(resolve("wood.jpg"), second + "/wood.jpg") << "first added wins";
    EXPECT_EQ(resolve("sub/metal.jpg"), second + "/sub/metal.jpg");
    EXPECT_EQ(resolve(dir.file("plain.txt")), dir.file("plain.txt")) << "existing names stay";
    EXPECT_EQ(resolve("/no/such/wood.jpg"), "<none>") << "absolute names are not searched";
    EXPECT_EQ(resolve("missing.jpg"), "<none>");
    EXPECT_EQ(resolve(""), "<none>");

    // Eight bytes hold seven characters and the terminator. The call reports failure, yet it must
    // leave a terminated text behind.
    char tiny[8];
    EXPECT_FALSE(vyr_fpath("wood.jpg", tiny, sizeof tiny)) << "the result does not fit";
    EXPECT_EQ(std::string(tiny).size(), 7u);

    FILE *f = vyr_fopen_path("wood.jpg", "rb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(std::fgetc(f), '2');
    std::fclose(f);
    EXPECT_EQ(vyr_fopen("/no/such/file", "rb"), nullptr);
    EXPECT_EQ(vyr_fopen(nullptr, "rb"), nullptr);
}

// A package's scene names its textures relative to itself; the working
// folder is asked only for what the scene's folder lacks.
TEST_F(Paths, RelativeNamesAreLookedForBesideTheSceneFirst)
{
    const std::string work = dir.file("work"), scene = dir.file("package");
    std::filesystem::create_directories(work + "/textures");
    std::filesystem::create_directories(scene + "/textures");
    testsupport::writeFile(work + "/textures/wood.png", "work");
    testsupport::writeFile(work + "/only_here.png", "work");
    testsupport::writeFile(scene + "/textures/wood.png", "scene");
    // Kept so that the last line can return there; the working folder is shared by all tests of
    // the process.
    const std::string before = std::filesystem::current_path().string();
    ASSERT_EQ(::chdir(work.c_str()), 0);
    {
        // The inner block destroys render while the library it was made with is still open;
        // TearDown closes that one later.
        vyrRender render(library);
        render.set_scene_file((scene + "/main.qsn").c_str());
        EXPECT_EQ(vyr_scene_folder(), scene);
        EXPECT_EQ(resolve("textures/wood.png"), scene + "/textures/wood.png");
        // Found through the working folder, and the name comes back as it was given, without a
        // folder in front.
        EXPECT_EQ(resolve("only_here.png"), "only_here.png");
        // Without a scene file the same texture name falls back to the copy in the working folder.
        render.set_scene_file(nullptr);
        EXPECT_EQ(resolve("textures/wood.png"), "textures/wood.png");
    }
    ASSERT_EQ(::chdir(before.c_str()), 0);
}

TEST_F(Paths, ValidPathNeedsAnExistingFolder)
{
    testsupport::writeFile(dir.file("file.txt"), "x");
    EXPECT_FALSE(vyr_add_valid_path(dir.file("missing").c_str()));
    // The path exists but is a file, which is not enough.
    EXPECT_FALSE(vyr_add_valid_path(dir.file("file.txt").c_str()));
    EXPECT_FALSE(vyr_add_valid_path(nullptr));
    EXPECT_TRUE(vyr_add_valid_path(dir.path().c_str()));
    EXPECT_EQ(vyr_search_paths(), std::vector<std::string>{dir.path()});
}

TEST_F(Paths, ExitOfTheLastContextForgetsPaths)
{
    // A second context beside the fixture's. The path is added while both are open and must
    // survive the exit of one of them.
    vyrLibrary *second = vyr_init();
    vyr_add_path(dir.path().c_str());
    vyr_exit(second);
    EXPECT_EQ(vyr_search_paths().size(), 1u) << "another context still lives";
    vyr_exit(library);
    EXPECT_TRUE(vyr_search_paths().empty());
    // TearDown will exit library once more, so it needs a live context again.
    library = vyr_init();
}

TEST(Environment, GetenvTruncatesSafely)
{
    ::setenv("VYR_TEST_VALUE", "abcdefgh", 1);
    ::unsetenv("VYR_TEST_UNSET");
    struct Case {
        size_t size;
        const char *expected;
    };
    // The value has 8 characters and needs 9 bytes with its terminator. A size of 8 cuts it to 7
    // characters and a size of 1 leaves only the terminator; a cut value still counts as found.
    constexpr Case cases[] = {{64, "abcdefgh"}, {9, "abcdefgh"}, {8, "abcdefg"}, {1, ""}};
    for (const Case &c : cases) {
        char buffer[80];
        // The filler makes a write at buffer[size] visible. The largest size is 64, so that index
        // stays inside the 80 bytes.
        std::fill(buffer, buffer + sizeof buffer, 'z');
        EXPECT_TRUE(vyr_getenv("VYR_TEST_VALUE", buffer, c.size));
        EXPECT_STREQ(buffer, c.expected) << "size " << c.size;
        EXPECT_EQ(buffer[c.size], 'z') << "nothing written past the buffer";
    }
    // Filled beforehand to show that an unset variable empties the buffer.
    char buffer[8] = "zzzzzzz";
    EXPECT_FALSE(vyr_getenv("VYR_TEST_UNSET", buffer, sizeof buffer));
    EXPECT_STREQ(buffer, "");
    // With no buffer at all the call only tells whether the variable is set.
    EXPECT_TRUE(vyr_getenv("VYR_TEST_VALUE", nullptr, 0));
    ::unsetenv("VYR_TEST_VALUE");
}

TEST(ApplicationPath, DefaultsToTheProgramFolder)
{
    char expected[PATH_MAX], actual[PATH_MAX];
    // Both folders go through realpath, so links or dots in one of them do not make equal folders
    // look different.
    ASSERT_NE(::realpath(testsupport::binaryDir().c_str(), expected), nullptr);
    ASSERT_NE(::realpath(vyr_application_path_get().c_str(), actual), nullptr);
    EXPECT_STREQ(actual, expected);

    vyr_application_path_set(nullptr, "/opt/elsewhere");
    EXPECT_EQ(vyr_application_path_get(), "/opt/elsewhere");
    // A null path brings the default back, which also undoes the change for later tests.
    vyr_application_path_set(nullptr, nullptr);
    ASSERT_NE(::realpath(vyr_application_path_get().c_str(), actual), nullptr);
    EXPECT_STREQ(actual, expected);
}

} // namespace
