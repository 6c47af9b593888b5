/*
 * Writes single chunks of a loaded scene to files of their own and compares the text, the messages
 * and the files left on disk. The fixture starts a render API on the cube scene with two chunks
 * appended, and its write() takes a KChunkFileWriter through open, header, chunk and close. A
 * target file is replaced only when the chunk was written and close() succeeded, which the refusal
 * and size limit tests check against an older file. The last tests cover UTF-8 file names, from
 * the conversion to wide text up to a writer opening such a name.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "kscene/engine/chunks/kchunkfilewriter.h"
#include "kscene/engine/chunks/kutf8filenames.h"
#include "rtapi/api/vyrrt_api.h"
#include "rtapi/api/vyrrt_init_record.h"
#include "support/testsupport.h"

namespace {

using testsupport::MessageCapture;

// Compared over sizeof kHeader - 1 characters, which leaves out the closing NUL.
constexpr char kHeader[] = "//---tovrin:oss:9---\n"
                           "//---import:oss:1---\n"
                           "//---library:oss:1---\n"
                           "// This is a Solvane chunk file\n\n";

// A chunk of three bytes, an empty one, and an object that is no chunk.
constexpr char kChunks[] = "chunk 42 3 \"AQID\" {\n  id 30\n}\nchunk 43 0 \"\" {\n  id 31\n}\n";

class NoMeterScale : public vyrRT_api {
public:
    bool settings_get(int32_t flag, void *value) override
    {
        // Refusing just flag 40 leaves the other settings as they are, so a changed header comes
        // from the meter scale alone.
        return flag == 40 ? false : vyrRT_api::settings_get(flag, value);
    }
};

class ChunkFile : public testing::Test {
protected:
    // Can be called again within a test to swap the API: the assignment destroys the earlier one,
    // and the scene file is written anew.
    void start(std::unique_ptr<vyrRT_api> api)
    {
        m_api = std::move(api);
        m_api->set_version(9, 0, 0);
        vyrRT_init_record record;
        record.scene_file = "startup.qsn";
        // Points into m_exe, which the fixture keeps for as long as the API lives.
        record.executable_path = m_exe.c_str();
        record.major_version = 9;
        ASSERT_EQ(m_api->init(record), VYR_RT_SUCCESS);
        const std::string scene = m_dir.file("scene.qsn");
        testsupport::writeFile(scene,
                               testsupport::readFile(testsupport::fixturePath("scenes/cube.qsn")) + kChunks);
        ASSERT_EQ(m_api->scene_load(scene.c_str()), VYR_RT_SUCCESS);
        ASSERT_EQ(m_api->setup(false), VYR_RT_SUCCESS);
    }
    void SetUp() override { start(std::make_unique<vyrRT_api>()); }

    // The file written for the chunk with the preview, or empty on failure.
    std::string write(uint32_t id, const void *preview = nullptr, int32_t size = 0)
    {
        // The same name for each call, so a second write in one test goes over the first one's
        // file.
        const std::string path = m_dir.file("out.chunk");
        KChunkFileWriter writer(m_api.get());
        if (!writer.open(path) || !writer.isOpen())
            return std::string();
        writer.writeHeader(preview, size);
        // The order matters: close() comes only after a written chunk, and a failure of either
        // gives the empty string.
        if (!writer.writeChunk(id) || !writer.close())
            return std::string();
        return testsupport::readFile(path);
    }

    std::string m_exe = testsupport::binaryDir() + "/test_kengine";
    // Declared before m_api, so the API is destroyed first and the directory with its scene file
    // goes after it.
    testsupport::TempDir m_dir;
    std::unique_ptr<vyrRT_api> m_api;
};

TEST_F(ChunkFile, HeaderLinesPreviewMeterScaleAndChunk)
{
    const std::string text = write(30, "\x01\x02", 2);
    ASSERT_EQ(text.substr(0, sizeof kHeader - 1), kHeader);
    const std::string rest = text.substr(sizeof kHeader - 1);
    // The meter scale is whatever the facade answers; its line is checked by key.
    const std::string head = "data 2 \"AQI=\"\nset_version 9\nload \"vyrrtopt.so\" {\n  \"meter_scale\" ";
    const std::string tail = ",\n}\nchunk 42 3 \"AQID\" {\n  id 30\n}\n";
    // Guards the subtractions below: a shorter text would wrap the unsigned position and make
    // substr throw.
    ASSERT_GT(rest.size(), head.size() + tail.size()) << rest;
    EXPECT_EQ(rest.substr(0, head.size()), head) << rest;
    EXPECT_EQ(rest.substr(rest.size() - tail.size()), tail) << rest;
    // The tail begins with a comma and then a newline, so the first newline after the head must
    // sit one past the tail's start. That proves the scale is a single value on one line.
    EXPECT_EQ(rest.find('\n', head.size()), rest.size() - tail.size() + 1) << rest;
}

TEST_F(ChunkFile, NoPreviewForNullOrNonPositiveCounts)
{
    const struct {
        const void *preview;
        int32_t size;
    } cases[] = {{nullptr, 4}, {"abcd", 0}, {"abcd", -1}};
    for (const auto &c : cases) {
        const std::string text = write(30, c.preview, c.size);
        EXPECT_EQ(text.find("data "), std::string::npos) << c.size;
        // Needed beside the check above, since a failed write returns an empty string, which has
        // no "data " either.
        EXPECT_NE(text.find("chunk 42 3"), std::string::npos) << c.size;
    }
}

TEST_F(ChunkFile, EmptyChunkIsWrittenWithZeroBytes)
{
    EXPECT_NE(write(31).find("chunk 43 0 \"\" {\n  id 31\n}\n"), std::string::npos);
}

TEST_F(ChunkFile, WithoutMeterScaleTheHeaderHasNoParameter)
{
    // Replaces the API that SetUp() started, before anything is written.
    start(std::make_unique<NoMeterScale>());
    const std::string text = write(30);
    EXPECT_NE(text.find("load \"vyrrtopt.so\" {\n}\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("meter_scale"), std::string::npos);
}

TEST_F(ChunkFile, RefusalsAndTheirMessages)
{
    const std::string path = m_dir.file("kept.chunk");
    testsupport::writeFile(path, "old");
    // 999 belongs to no item, while 11 is an item of the scene that holds no chunk; each has its
    // own message.
    const struct {
        uint32_t id;
        const char *message;
    } cases[] = {{999, "Item id [999] not found\n"}, {11, "Item id [11] not a binary chunk\n"}};
    for (const auto &c : cases) {
        MessageCapture messages;
        KChunkFileWriter writer(m_api.get());
        ASSERT_TRUE(writer.open(path));
        writer.writeHeader();
        EXPECT_FALSE(writer.writeChunk(c.id));
        EXPECT_EQ(messages.count(VYR_MSG_WARNING, c.message), 1) << messages.all();
        EXPECT_FALSE(writer.close());
        // A file without its chunk does not replace the older one.
        EXPECT_EQ(testsupport::readFile(path), "old");
    }

    MessageCapture messages;
    KChunkFileWriter writer(m_api.get());
    ASSERT_TRUE(writer.open(path));
    // Refused even for the same path; the writer holds one file at a time.
    EXPECT_FALSE(writer.open(path));
    EXPECT_EQ(messages.count(VYR_MSG_WARNING, "File already open\n"), 1);
    EXPECT_FALSE(KChunkFileWriter(m_api.get()).open(m_dir.file("missing/x.chunk")));
    EXPECT_EQ(messages.count(VYR_MSG_WARNING, "/missing/x.chunk' for writing\n"), 1) << messages.all();
    EXPECT_FALSE(KChunkFileWriter(nullptr).open(path));
    EXPECT_FALSE(KChunkFileWriter(nullptr).isOpen());
}

TEST_F(ChunkFile, AFailedWriteIsReportedAndKeepsTheOldFile)
{
    const std::string path = m_dir.file("big.chunk");
    testsupport::writeFile(path, "old");
    std::string big(4096, 'x');
    // Set after the old file is in place. The 4096 byte preview cannot fit in 64 bytes, so the
    // write has to fail.
    testsupport::FileSizeLimit limit(64);
    ASSERT_TRUE(limit.active());
    MessageCapture messages;
    // Starts as true so that a refused open() fails the test as well.
    bool closed = true;
    {
        // The inner scope destroys the writer while the limit still holds, so its cleanup is part
        // of what is tested.
        KChunkFileWriter writer(m_api.get());
        if (writer.open(path)) {
            writer.writeHeader(big.data(), int32_t(big.size()));
            writer.writeChunk(30);
            closed = writer.close();
        }
    }
    limit.lift();
    EXPECT_FALSE(closed);
    EXPECT_EQ(messages.count(VYR_MSG_WARNING, "Failed writing '"), 1) << messages.all();
    EXPECT_EQ(testsupport::readFile(path), "old");
    // The two entries are scene.qsn from start() and big.chunk.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_dir.path()), {}), 2) << "no temporary left";
}

TEST_F(ChunkFile, MovedWriterKeepsTheFileAndClosesOnce)
{
    const std::string path = m_dir.file("moved.chunk");
    KChunkFileWriter first(m_api.get());
    ASSERT_TRUE(first.open(path));
    KChunkFileWriter second(std::move(first));
    EXPECT_FALSE(first.isOpen());
    ASSERT_TRUE(second.isOpen());
    second.writeHeader();
    ASSERT_TRUE(second.writeChunk(30));
    EXPECT_TRUE(second.close());
    // The first close() gave the file up, so there is nothing left to close.
    EXPECT_FALSE(second.close());
    EXPECT_EQ(testsupport::readFile(path).substr(0, sizeof kHeader - 1), kHeader);
}

TEST(Utf8FileNames, WideConversionAndMalformedInput)
{
    // One character of each UTF-8 length, from one byte to four.
    EXPECT_EQ(vyr_utf8_to_wide("a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"), std::wstring(L"a\u00E9\u20AC\U0001F600"));
    // In order: a cut sequence, an overlong form, a surrogate, a value above U+10FFFF, a byte
    // UTF-8 never uses, and a stray continuation byte.
    for (const char *bad : {"\xC3", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xFF", "a\x80"})
        EXPECT_THROW(vyr_utf8_to_wide(bad), std::range_error) << bad;
}

TEST(Utf8FileNames, NonAsciiNamesOpenAndTheExecutableIsFound)
{
    testsupport::TempDir dir;
    const std::string name = dir.file("gr\xC3\xBC\xC3\x9F\xE2\x82\xAC.chunk");
    FILE *file = vyr_fopen_utf8(name, "wb");
    ASSERT_NE(file, nullptr);
    std::fputs("x", file);
    ASSERT_EQ(std::fclose(file), 0);
    EXPECT_EQ(testsupport::readFile(name), "x");
    // The malformed name gives a null file here, where the conversion itself throws.
    EXPECT_EQ(vyr_fopen_utf8(dir.file("bad\xC3"), "wb"), nullptr);
    const std::string exe = vyr_executable_path();
    EXPECT_EQ(std::filesystem::path(exe).filename(), "test_kengine");
}

TEST_F(ChunkFile, NonAsciiNameOpensThroughTheWriter)
{
    const std::string path = m_dir.file("\xC3\xA9t\xC3\xA9.chunk");
    KChunkFileWriter writer(m_api.get());
    ASSERT_TRUE(writer.open(path));
    writer.writeHeader();
    ASSERT_TRUE(writer.writeChunk(31));
    ASSERT_TRUE(writer.close());
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::u8path(path)));
}

} // namespace
