/*
 * Checks how the scene parser follows #include lines, using small files written to temporary
 * folders. The first test joins three files into one scene; the others drive the rules for names,
 * cycles, nesting depth, total expansion, kinds of file and size. Failures are matched by
 * fragments of the message, so the wording and line numbers of the parser's errors are held here
 * too. Several tests parse one bad file after another into the same scene and end by expecting an
 * empty root, which needs a refused parse to undo what it had already added.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "scenetest.h"
#include "support/testsupport.h"
#include "vyrrender/shaders/vyrshader.h"

using scenetest::item;
using scenetest::Scene;
using scenetest::write;
using testsupport::TempDir;
using testsupport::writeFile;

namespace {

// Folds the parser's result and message into one string, empty on success, to compare with "" or
// search for a fragment.
std::string parseFile(vyrScene *scene, const std::string &path)
{
    std::string error;
    return vyr_scene_parse_file(scene, path.c_str(), error) ? std::string() : error;
}

TEST(SceneInclude, IncludedFilesJoinTheScene)
{
    TempDir dir;
    std::filesystem::create_directory(dir.file("parts"));
    // Each file has a shader 1 of its own.
    writeFile(dir.file("geometry.ext"), R"(shader "rtrt_surface" 1 {
  roughness 0.75
}
material "inner" {
  slot 0 @1
  id 1
}
object "source" hidden {
  id 20
  mesh {
    positions 3 (0 0 0 1 0 0 0 1 0)
    triangles 1 (0 1 2)
  }
}
)");
    writeFile(dir.file("parts/extra.ext"), "group \"extra\" {\n  id 30\n}\n");
    // Shader numbers are local to a file, while object and material ids are shared: geometry 20
    // below names an object of geometry.ext, but @1 after the includes still means this file's own
    // shader 1.
    writeFile(dir.file("main.qsn"), R"(//---tovrin:oss:010---
shader "rtrt_surface" 1 {
  roughness 0.25
}
#include "geometry.ext"
#include xX70617274732f65787472612e657874
material "outer" {
  slot 0 @1
  id 2
}
object "placed" visible {
  geometry 20
  material_ref 2
}
)");
    Scene scene;
    ASSERT_EQ(parseFile(scene, dir.file("main.qsn")), "");
    // Included items take the place of their #include line: the object of geometry.ext comes
    // first, the group of extra.ext second and this file's own object third.
    EXPECT_EQ(item(scene->root, 0)->kind, VYR_ITEM_OBJECT);
    EXPECT_EQ(item(scene->root, 1)->id, 30u) << "the hexadecimal name reads parts/extra.ext";
    vyrObject *placed = static_cast<vyrObject *>(item(scene->root, 2)->ref);
    EXPECT_EQ(placed->instance_source(), vyr_object_from_id(scene, 20));
    float inner, outer;
    const vyrShader *innerShader = vyr_material_get(scene, 1)->shader;
    const vyrShader *outerShader = vyr_material_get(scene, 2)->shader;
    std::memcpy(&inner, vyr_shader_parameter_slot(innerShader, 1), 4);
    std::memcpy(&outer, vyr_shader_parameter_slot(outerShader, 1), 4);
    EXPECT_EQ(inner, 0.75f);
    EXPECT_EQ(outer, 0.25f) << "the outer file's shader 1 is not hidden by the included one";
}

TEST(SceneInclude, OnlyFilesOfTheScenesFolderAreTaken)
{
    TempDir dir;
    const std::string folder = dir.file("scene");
    std::filesystem::create_directory(folder);
    // Exists and parses on its own, so the refusals below come from where it lies and not from a
    // missing or broken file.
    writeFile(dir.file("outside.ext"), "group \"outside\" {\n}\n");
    ASSERT_EQ(symlink(dir.file("outside.ext").c_str(), (folder + "/link.ext").c_str()), 0);
    writeFile(folder + "/self.qsn", "#include \"self.qsn\"\n");
    writeFile(folder + "/a.qsn", "#include \"b.ext\"\n");
    writeFile(folder + "/b.ext", "group \"b\" {\n}\n#include \"a.qsn\"\n");
    writeFile(folder + "/broken.ext", "group \"b\" {\n  id x\n}\n");
    writeFile(folder + "/calls_broken.qsn", "group \"first\" {\n}\n#include \"broken.ext\"\n");

    struct Case {
        const char *include;
        const char *fragment;
    };
    // The backslash case reaches the file as two backslashes, the scene's escape for one. The
    // drive name has to be refused although a POSIX system would take it as a relative path.
    const Case cases[] = {
        {"../outside.ext", "refuses a name with \"..\""},
        {"sub/../../outside.ext", "refuses a name with \"..\""},
        {"..\\\\outside.ext", "refuses a name with \"..\""},
        {"/etc/hostname", "refuses an absolute name"},
        {"C:/scene/x.ext", "refuses an absolute name"},
        {"link.ext", "leads out of the scene's folder"},
        {"missing.ext", "cannot read \"missing.ext\""},
        {"", "refuses an empty name"},
    };
    Scene scene;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.include);
        writeFile(folder + "/main.qsn", "group \"g\" {\n}\n#include \"" + std::string(c.include) + "\"\n");
        const std::string error = parseFile(scene, folder + "/main.qsn");
        EXPECT_NE(error.find("line 3: #include"), std::string::npos) << error;
        EXPECT_NE(error.find(c.fragment), std::string::npos) << error;
    }
    EXPECT_NE(parseFile(scene, folder + "/self.qsn").find("closes a cycle"), std::string::npos);
    // a.qsn includes b.ext, which includes a.qsn again. The error names the file and line of the
    // include that closes the cycle, not the file the parse began with.
    const std::string cycle = parseFile(scene, folder + "/a.qsn");
    EXPECT_NE(cycle.find("b.ext, line 3: #include of \"a.qsn\" closes a cycle"), std::string::npos) << cycle;
    const std::string broken = parseFile(scene, folder + "/calls_broken.qsn");
    EXPECT_NE(broken.find("broken.ext, line 2: an id expected"), std::string::npos) << broken;
    EXPECT_EQ(scene->root->first_item, nullptr) << "no failed parse leaves anything behind";
}

TEST(SceneInclude, IncludesNestAtMostSixteenDeep)
{
    TempDir dir;
    // Files f0 to f16 form a chain. The limit counts the starting file as well: from f0 there are
    // 17 files and the parse is refused, from f1 there are 16 and it loads.
    const int files = 17;
    for (int i = 0; i < files; ++i) {
        const std::string next = i + 1 < files ? "#include \"f" + std::to_string(i + 1) + ".ext\"\n" : "";
        writeFile(dir.file("f" + std::to_string(i) + ".ext"), "group \"g" + std::to_string(i) + "\" {\n}\n" + next);
    }
    Scene deep;
    EXPECT_NE(parseFile(deep, dir.file("f0.ext")).find("includes nested deeper than 16"), std::string::npos);
    Scene shallow;
    EXPECT_EQ(parseFile(shallow, dir.file("f1.ext")), "");
}

// Includes that fan out or repeat a large file: each file of a chain
// includes the next `times` times (the last one holds `leaf`). Refused once
// the total passes a limit, whatever the depth; a wide scene within both
// loads.
TEST(SceneInclude, IncludesExpandToABoundedTotal)
{
    struct Case {
        const char *name;
        int files;
        int times;
        size_t leafBytes;
        const char *fragment;
    };
    const std::string includes = "the scene's includes expand to more than the limit of 1024 files";
    const std::string bytes = "the scene's includes expand to more than the limit of 268435456 bytes read again";
    // 1025 includes are one too many and 1024 pass, so the starting file is not counted. Two per
    // file over 16 files would make 2 + 4 + ... + 32768 = 65534 includes, within the depth limit
    // but not the total; 31 per file makes 31 + 961 = 992. The first read of a file is free: 33
    // times 8 MiB reads 32 of them again, exactly 268435456 bytes, while 40 times reads 39 again,
    // 312 MiB.
    const Case cases[] = {
        {"fan-out 64 per file, 12 deep", 13, 64, 16, includes.c_str()},
        {"two per file, 16 deep", 16, 2, 16, includes.c_str()},
        {"one file 1025 times", 2, 1025, 16, includes.c_str()},
        {"8 MiB 40 times", 2, 40, size_t(8) << 20, bytes.c_str()},
        {"one file 1024 times", 2, 1024, 16, nullptr},
        {"31 per file, two deep", 3, 31, 16, nullptr},
        {"8 MiB 33 times: 256 MiB read again", 2, 33, size_t(8) << 20, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        for (int i = 0; i + 1 < c.files; ++i) {
            std::string text;
            for (int k = 0; k < c.times; ++k)
                text += "#include \"f" + std::to_string(i + 1) + ".ext\"\n";
            writeFile(dir.file("f" + std::to_string(i) + ".ext"), text);
        }
        // The padding follows the // and so stays a comment, keeping the leaf one empty group at
        // any size. One byte is left for the newline; a leafBytes of 16 is below the 19 bytes of
        // this text, which is then kept whole.
        std::string leaf = "group \"leaf\" {\n}\n//";
        leaf.resize(c.leafBytes > leaf.size() ? c.leafBytes - 1 : leaf.size(), 'x');
        writeFile(dir.file("f" + std::to_string(c.files - 1) + ".ext"), leaf + "\n");
        Scene scene;
        const std::string error = parseFile(scene, dir.file("f0.ext"));
        if (!c.fragment) {
            EXPECT_EQ(error, "");
            EXPECT_NE(scene->root->first_item, nullptr);
            continue;
        }
        EXPECT_NE(error.find(c.fragment), std::string::npos) << error;
        EXPECT_NE(error.find("line "), std::string::npos) << error;
        EXPECT_EQ(scene->root->first_item, nullptr);
    }
}

TEST(SceneInclude, OnlyRegularFilesAreReadAndNoneWaits)
{
    TempDir dir;
    // The pipe has no writer, so a plain blocking open for reading would hang the test instead of
    // failing it.
    ASSERT_EQ(mkfifo(dir.file("pipe.ext").c_str(), 0600), 0);
    std::filesystem::create_directory(dir.file("folder.ext"));
    // A link to a device leads out of the folder; a device node inside it
    // can only be made with the right to (as root, in CI's container).
    ASSERT_EQ(symlink("/dev/zero", dir.file("zero_link.ext").c_str()), 0);
    const bool device = mknod(dir.file("zero.ext").c_str(), S_IFCHR | 0600, makedev(1, 5)) == 0;
    struct Case {
        const char *include;
        const char *fragment;
    };
    const Case cases[] = {
        {"pipe.ext", "cannot read \"pipe.ext\": not a regular file"},
        {"folder.ext", "cannot read \"folder.ext\": not a regular file"},
        {"zero.ext", "cannot read \"zero.ext\": not a regular file"},
        {"zero_link.ext", "leads out of the scene's folder"},
    };
    Scene scene;
    for (const Case &c : cases) {
        if (!device && std::string(c.include) == "zero.ext")
            continue;
        SCOPED_TRACE(c.include);
        writeFile(dir.file("main.qsn"), "group \"g\" {\n}\n#include \"" + std::string(c.include) + "\"\n");
        const std::string error = parseFile(scene, dir.file("main.qsn"));
        EXPECT_NE(error.find("line 3: #include"), std::string::npos) << error;
        EXPECT_NE(error.find(c.fragment), std::string::npos) << error;
    }
    // The scene file itself: a pipe is refused before anything waits on it.
    EXPECT_NE(parseFile(scene, dir.file("pipe.ext")).find("not a regular file"), std::string::npos);
    EXPECT_NE(parseFile(scene, "/dev/null").find("not a regular file"), std::string::npos);
    EXPECT_EQ(scene->root->first_item, nullptr);
}

TEST(SceneInclude, FilesAboveTheSizeLimitAreRefusedBeforeTheyAreRead)
{
    // The limit is set through a free function and not on a scene, so the guard sets it back to 0
    // when its block is left.
    struct Limit {
        explicit Limit(uint64_t bytes) { vyr_scene_file_limit_set(bytes); }
        ~Limit() { vyr_scene_file_limit_set(0); }
    };
    EXPECT_EQ(vyr_scene_file_limit(), kVyrSceneFileDefaultLimit);
    TempDir dir;
    const std::string group = "group \"g\" {\n}\n";
    writeFile(dir.file("part.ext"), group);
    writeFile(dir.file("main.qsn"), group + "#include \"part.ext\"\n");
    const uint64_t total = 2 * group.size() + 20;
    Scene scene;
    {
        Limit limit(total);
        EXPECT_EQ(parseFile(scene, dir.file("main.qsn")), "");
    }
    {
        // The main file fits; with its include the scene does not.
        Limit limit(total - 1);
        const std::string error = parseFile(scene, dir.file("main.qsn"));
        EXPECT_NE(error.find("line 3: #include cannot read \"part.ext\": over the scene file size limit"),
                  std::string::npos)
            << error;
    }
    {
        Limit limit(10);
        const std::string error = parseFile(scene, dir.file("main.qsn"));
        EXPECT_NE(error.find("over the scene file size limit of 10 bytes"), std::string::npos) << error;
        EXPECT_EQ(error.find("line "), std::string::npos) << "refused before a line was read";
    }
}

} // namespace
