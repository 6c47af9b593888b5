// hdz files: the plain file the program writes reads back, the authoring
// layout with its length-prefixed XML part, and malformed input refused.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "kscene/hdri/hdrwriters.h"
#include "kscene/hdri/hdzfile.h"

using namespace vyr;
using vyr::hdri::HdzFile;

namespace {

std::string header(int32_t w, int32_t h, uint8_t mode, uint8_t sub = 0)
{
    std::string b(64, '\0');
    std::memcpy(&b[0], "hdzvyr\0\x02", 8);
    std::memcpy(&b[16], &w, 4);
    std::memcpy(&b[20], &h, 4);
    b[24] = char(mode);
    b[25] = char(sub);
    return b;
}

// Flat pixels (width below 8) of one colour, then a second block.
std::string flatBlock(int w, int h, rgbe p)
{
    std::string b;
    for (int i = 0; i < w * h; ++i)
        b += std::string{char(p.r), char(p.g), char(p.b), char(p.e)};
    return b;
}

bool readBytes(HdzFile &f, const std::string &bytes)
{
    return f.readBytes(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size());
}

} // namespace

TEST(HdzFile, WrittenPlainFileReadsBack)
{
    auto image = hdri::EnvironmentImage::create(12, 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 12; ++x)
            image->at(x, y) = vyrColor(x * 0.5f, y + 0.25f, 1.f);
    const std::string path = testing::TempDir() + "plain.hdz";
    ASSERT_TRUE(writeHdz(path, *image));
    HdzFile f;
    ASSERT_TRUE(f.readHeader(path));
    EXPECT_TRUE(f.isEmpty());
    ASSERT_TRUE(f.read(path)) << f.errorText();
    ASSERT_TRUE(f.image());
    EXPECT_EQ(f.width(), 12);
    const vyrColor c = hdri::rgbeToRgb(f.image()->at(5, 2));
    EXPECT_NEAR(c.r, 2.5f, 0.03f);
    EXPECT_NEAR(c.g, 2.25f, 0.03f);
}

TEST(HdzFile, AuthoringLayoutKeepsTheXmlAndASingleColour)
{
    const std::string xml = "<hdz><pins/></hdz>";
    const uint32_t length = uint32_t(xml.size());
    std::string bytes = header(4, 2, 1, 2) + flatBlock(4, 2, {9, 9, 9, 1}) + flatBlock(4, 2, {128, 64, 32, 129});
    bytes += std::string(reinterpret_cast<const char *>(&length), 4) + xml;
    HdzFile f;
    ASSERT_TRUE(readBytes(f, bytes)) << f.errorText();
    EXPECT_FALSE(f.isEmpty());
    EXPECT_EQ(f.xmlMode(), 2);
    EXPECT_EQ(f.xml(), xml);
    EXPECT_TRUE(f.isSingleColor()) << "the second block is the one kept";
    EXPECT_FALSE(f.image());
    EXPECT_FLOAT_EQ(f.color().r, 1.0f);
    EXPECT_FLOAT_EQ(f.color().g, 0.5f);
}

TEST(HdzFile, MalformedInputIsRefused)
{
    const std::string good = header(4, 1, 0x33) + flatBlock(4, 1, {1, 2, 3, 128});
    // 16 wide: run-length rows, with a valid row of literal blocks.
    std::string row = std::string("\x02\x02\x00\x10", 4);
    for (int c = 0; c < 4; ++c)
        row += char(16) + std::string(16, char(c + 1));
    const struct {
        const char *what;
        std::string bytes;
    } cases[] = {
        {"short header", good.substr(0, 40)},
        {"bad magic", "hdzvyX" + good.substr(6)},
        {"version", good.substr(0, 7) + '\x03' + good.substr(8)},
        {"zero width", header(0, 1, 0x33)},
        {"huge size", header(32768, 32768, 0x33) + flatBlock(1, 1, {})},
        {"negative height", header(4, -2, 0x33)},
        {"storage mode", header(4, 1, 7) + flatBlock(4, 1, {})},
        {"xml sub-mode", header(4, 1, 1, 4) + flatBlock(4, 1, {})},
        {"flat block truncated", good.substr(0, good.size() - 1)},
        {"second block missing", header(4, 1, 0) + flatBlock(4, 1, {})},
        {"marker missing", header(16, 2, 0x33) + row + std::string(row.size(), '\x05')},
        {"row truncated", header(16, 1, 0x33) + row.substr(0, row.size() - 3)},
        {"run too long", header(16, 1, 0x33) + std::string("\x02\x02\x00\x10", 4) + "\xff\x01"},
        {"zero literal", header(16, 1, 0x33) + std::string("\x02\x02\x00\x10\x00", 5)},
        {"xml length beyond", header(4, 1, 1, 3) + flatBlock(4, 1, {}) + flatBlock(4, 1, {}) + "\xff\xff\x00\x00<a/>"},
        {"xml length missing", header(4, 1, 1, 2) + flatBlock(4, 1, {}) + flatBlock(4, 1, {}) + "\x01"},
    };
    for (const auto &c : cases) {
        HdzFile f;
        EXPECT_FALSE(readBytes(f, c.bytes)) << c.what;
        EXPECT_FALSE(f.errorText().empty()) << c.what;
    }
    HdzFile ok;
    EXPECT_TRUE(readBytes(ok, good)) << ok.errorText();
    HdzFile rows;
    EXPECT_TRUE(readBytes(rows, header(16, 1, 0x33) + row)) << rows.errorText();
    HdzFile missing;
    EXPECT_FALSE(missing.read(testing::TempDir() + "no-such.hdz"));
}
