/*
 * Checks how the first bytes of a scene file are judged, by writing small files into a temporary
 * folder and calling the three header functions on their paths. One table drives check_signature
 * and check_header side by side, since both read the same first line but differ on format 3 and on
 * an import mark in the third line. The plain tests after it cover paths that cannot be opened,
 * and quick_version_test, which asks less of a file than the other two.
 */
#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>

#include "rtapi/scene/vyrrt_scene_header.h"
#include "support/testsupport.h"

namespace {

namespace hdr = vyrRT_scene_header;

// The two results stand apart because the checks may disagree on one file. signatureCode is 64
// bits wide so that 0xFFFFFFFF and the -2 mark both fit; in 32 unsigned bits -2 would turn into
// 0xFFFFFFFE.
struct HeaderCase {
    const char *name;
    std::string bytes;
    vyrRT_RESULT signatureResult;
    int64_t signatureCode; // -2: not written
    vyrRT_RESULT headerResult;
    int32_t headerCode; // -2: not written
};

// Must stay above kCases: both are initialised at run time in the order written, and the table's
// strings are built from it.
const std::string kTitle = "// Solvane Scene File - Solvane [64 bit] v8.0.0\n";

const HeaderCase kCases[] = {
    {"format1", "//---tovrin:oss:1---\n" + kTitle, 0, 1, 0, 1},
    {"format2", "//---tovrin:oss:2---\n" + kTitle, 0, 2, 0, 2},
    {"format3", "//---tovrin:oss:3---\n" + kTitle, 0, 0xFFFFFFFFll, 0, 0},
    {"format4", "//---tovrin:oss:4---\n" + kTitle, 0, 3, 0, 3},
    {"format5", "//---tovrin:oss:5---\n" + kTitle, 0, 4, 0, 4},
    {"format6", "//---tovrin:oss:6---\n" + kTitle, 0, 4, 0, 4},
    {"format7", "//---tovrin:oss:7---\n" + kTitle, 0, 5, 0, 5},
    {"format8", "//---tovrin:oss:8---\n" + kTitle, 0, 6, 0, 6},
    {"format9", "//---tovrin:oss:9---\n" + kTitle, 0, 7, 0, 7},
    {"format010", "//---tovrin:oss:010---\n" + kTitle, 0, 8, 0, 8},
    // Read whole, not by prefix: neither is format 1.
    {"format10", "//---tovrin:oss:10---\n" + kTitle, 0, 8, 0, 8},
    {"newer12", "//---tovrin:oss:12---\n" + kTitle, 11, 0xFFFFFFFFll, 11, 0},
    {"hugeNumber", "//---tovrin:oss:99999999999999999999---\n", 11, 0xFFFFFFFFll, 11, 0},
    {"importSecondLine", "//---tovrin:oss:010---\n//---import:oss:1---\n", 15, 8, 15, 8},
    {"importAfterCrLf", "//---tovrin:oss:010---\r\n//---import:oss:1---\r\n", 15, 8, 15, 8},
    {"importThirdLine", "//---tovrin:oss:010---\n" + kTitle + "//---import:oss:1---\n", 0, 8, 15, 8},
    {"garbage", "this is not a scene file at all\n", 12, -2, 12, -2},
    {"tenBytes", "//---tovri", 5, -2, 5, -2},
    {"empty", "", 5, -2, 5, -2},
};

// gtest finds this through the type's namespace; without it a failing case is shown as raw bytes.
void PrintTo(const HeaderCase &c, std::ostream *os) { *os << c.name; }

class SceneHeader : public testing::TestWithParam<HeaderCase> {};

TEST_P(SceneHeader, BothChecksGiveTheirResultAndCode)
{
    const HeaderCase &c = GetParam();
    testsupport::TempDir dir;
    const std::string path = dir.file("scene.qsn");
    testsupport::writeFile(path, c.bytes);

    // A start value that no case expects, so a row with -2 proves that the check left the variable
    // alone.
    uint32_t signatureCode = 0xABCDu;
    EXPECT_EQ(hdr::check_signature(path.c_str(), &signatureCode), c.signatureResult);
    EXPECT_EQ(int64_t(signatureCode), c.signatureCode == -2 ? 0xABCD : c.signatureCode);
    EXPECT_EQ(hdr::check_signature(path.c_str(), nullptr), c.signatureResult);

    int32_t headerCode = -2;
    EXPECT_EQ(hdr::check_header(path.c_str(), &headerCode), c.headerResult);
    EXPECT_EQ(headerCode, c.headerCode);
}

// gtest takes letters, digits and underscores in these names and wants them unique, which binds
// the name column of the table.
INSTANTIATE_TEST_SUITE_P(Lines, SceneHeader, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<HeaderCase> &info) { return info.param.name; });

TEST(SceneHeaderFile, MissingFileCannotBeOpened)
{
    testsupport::TempDir dir;
    const std::string path = dir.file("missing.qsn");
    uint32_t code = 7;
    EXPECT_EQ(hdr::check_signature(path.c_str(), &code), VYR_RT_CANNOT_OPEN);
    EXPECT_EQ(code, 7u);
    EXPECT_EQ(hdr::check_header(path.c_str(), nullptr), VYR_RT_CANNOT_OPEN);
    EXPECT_EQ(hdr::quick_version_test(path.c_str()), VYR_RT_CANNOT_OPEN);
}

TEST(SceneHeaderFile, PipesFoldersAndDevicesCannotBeOpenedAndNothingWaits)
{
    testsupport::TempDir dir;
    // Opening a pipe for reading normally blocks until a writer comes, and /dev/zero never ends,
    // so a check that opened or read them like plain files could hang here instead of failing.
    ASSERT_EQ(mkfifo(dir.file("pipe.qsn").c_str(), 0600), 0);
    for (const std::string &path : {dir.file("pipe.qsn"), dir.path(), std::string("/dev/zero")}) {
        SCOPED_TRACE(path);
        uint32_t code = 0;
        EXPECT_EQ(hdr::check_signature(path.c_str(), &code), VYR_RT_CANNOT_OPEN);
        EXPECT_EQ(hdr::check_header(path.c_str(), nullptr), VYR_RT_CANNOT_OPEN);
        EXPECT_EQ(hdr::quick_version_test(path.c_str()), VYR_RT_CANNOT_OPEN);
    }
}

TEST(SceneHeaderFile, QuickTestNeedsEightBytesAndRejectsNewerFormats)
{
    testsupport::TempDir dir;
    // Length and format number decide here: "12345678" passes although it has no signature, while
    // seven bytes are too short.
    struct {
        std::string bytes;
        vyrRT_RESULT result;
    } cases[] = {
        {"1234567", VYR_RT_FILE_TOO_SHORT},
        {"12345678", VYR_RT_SUCCESS},
        {"//---tovrin:oss:11---\n", VYR_RT_NEWER_FORMAT},
        {"//---tovrin:oss:010---\n", VYR_RT_SUCCESS},
    };
    for (const auto &c : cases) {
        const std::string path = dir.file("q.qsn");
        testsupport::writeFile(path, c.bytes);
        EXPECT_EQ(hdr::quick_version_test(path.c_str()), c.result) << c.bytes;
    }
}

} // namespace
