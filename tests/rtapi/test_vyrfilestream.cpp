/*
 * Checks how file names are split into extension and base name, and how streams open from UTF-8
 * paths or through the search path. The name tests are plain value comparisons. The stream tests
 * work on files in a temporary directory and judge an open by its return value together with the
 * state of the stream.
 */
#include <gtest/gtest.h>

#include <string>

#include "rtapi/values/vyrfilestream.h"
#include "support/testsupport.h"

namespace {

TEST(FileNames, ExtensionLower)
{
    EXPECT_EQ(vyr_file_extension_lower("Glass.IOR"), "ior");
    // Without a dot the whole name counts as the extension, while a trailing dot gives an empty
    // one.
    EXPECT_EQ(vyr_file_extension_lower("README"), "readme");
    EXPECT_EQ(vyr_file_extension_lower("a.b.HDZ"), "hdz");
    EXPECT_EQ(vyr_file_extension_lower("trailing."), "");
}

TEST(FileNames, ExtensionIs)
{
    EXPECT_TRUE(vyr_file_extension_is("data.CSV", "csv"));
    EXPECT_TRUE(vyr_file_extension_is("data.csv", "CSV"));
    // The text after the last dot is compared whole, so neither an inner csv nor a longer csvx
    // matches.
    EXPECT_FALSE(vyr_file_extension_is("data.csv.bak", "csv"));
    EXPECT_FALSE(vyr_file_extension_is("data.csvx", "csv"));
}

TEST(FileNames, BaseName)
{
    // Both kinds of slash end a directory, dots in directory names do not count, and file.tar.gz
    // loses just .gz.
    const char *cases[][2] = {
        {"c:\\dir\\file.txt", "file"}, {"dir.x/file", "file"}, {"dir/file.txt", "file"},
        {"a/b.c/d", "d"},              {"file.tar.gz", "file.tar"}, {"plain", "plain"},
        {"mixed\\dir/name.ext", "name"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(vyr_file_base_name(c[0]), c[1]) << c[0];
}

TEST(FileStreams, OpenUtf8ReadsAndWrites)
{
    testsupport::TempDir dir;
    const std::string path = dir.file("m\xc3\xa4terial \xe2\x82\xac.nk");
    {
        // The writer's block ends before the read, so its destructor has flushed and closed the
        // file.
        std::ofstream out;
        ASSERT_TRUE(vyr_fstream_open_utf8(out, path.c_str(), std::ios_base::out | std::ios_base::binary));
        out << "n k\n1.5 0\n";
    }
    std::ifstream in;
    ASSERT_TRUE(vyr_fstream_open_utf8(in, path.c_str(), std::ios_base::in));
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "n k");

    // Shared access: a second reader of the same file.
    std::fstream second;
    EXPECT_TRUE(vyr_fstream_open_utf8(second, path.c_str(), std::ios_base::in));
}

TEST(FileStreams, FailuresLeaveTheStreamClosed)
{
    testsupport::TempDir dir;
    std::ifstream missing;
    EXPECT_FALSE(vyr_fstream_open_utf8(missing, dir.file("none.ior").c_str(), std::ios_base::in));
    EXPECT_TRUE(missing.fail());
    std::ifstream null;
    EXPECT_FALSE(vyr_fstream_open_utf8(null, nullptr, std::ios_base::in));
    EXPECT_TRUE(null.fail());

    std::ifstream unresolved;
    EXPECT_FALSE(vyr_fstream_open_resolved(unresolved, "no-such-file-on-any-search-path.csv", std::ios_base::in));
    EXPECT_FALSE(unresolved.is_open());
    std::ifstream noName;
    EXPECT_FALSE(vyr_fstream_open_resolved(noName, nullptr, std::ios_base::in));
    EXPECT_FALSE(noName.is_open());
}

TEST(FileStreams, OpenResolvedFindsAFileOnTheSearchPath)
{
    testsupport::TempDir dir;
    testsupport::writeFile(dir.file("resolved-by-path.ior"), "ior data");
    // The open below gets a bare name, so the directory must be registered first.
    vyr_add_path(dir.path().c_str());
    std::ifstream in;
    ASSERT_TRUE(vyr_fstream_open_resolved(in, "resolved-by-path.ior", std::ios_base::in));
    std::string word;
    in >> word;
    EXPECT_EQ(word, "ior");
}

} // namespace
