// hdz files: the plain file the program writes reads back, the authoring
// layout with its length-prefixed XML part, and malformed input refused.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "kscene/hdri/files/hdrwriters.h"
#include "kscene/hdri/brush.h"
#include "kscene/hdri/element.h"
#include "kscene/hdri/files/hdzfile.h"

using namespace vyr;
using vyr::hdri::HdzFile;
using namespace vyr::hdri;

namespace {

// Builds the 64-byte file header that the tests put in front of their pixel data. Bytes 0 to 7
// hold the magic and version, 16 to 19 the width, 20 to 23 the height, 24 the storage mode and 25
// the XML sub-mode. The rest stay zero. The integers are copied in host byte order.
std::string header(int32_t w, int32_t h, uint8_t mode, uint8_t sub = 0)
{
    std::string b(64, '\0');
    // The length is given as 8 because the literal has a zero byte inside it, where a string copy
    // would stop. The eighth byte, 2, is the version that the "version" case below replaces with
    // 3.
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
    // Four bytes per pixel with no row markers, so a 4 x 2 block is 32 bytes.
    std::string b;
    for (int i = 0; i < w * h; ++i)
        b += std::string{char(p.r), char(p.g), char(p.b), char(p.e)};
    return b;
}

// Passes the size explicitly, since the bytes contain zeros from the header on.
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
    // Reading the header alone leaves the object empty. The same object then does the full read,
    // so the first call must not get in the way of the second.
    ASSERT_TRUE(f.readHeader(path));
    EXPECT_TRUE(f.isEmpty());
    ASSERT_TRUE(f.read(path)) << f.errorText();
    ASSERT_TRUE(f.image());
    EXPECT_EQ(f.width(), 12);
    const vyrColor c = hdri::rgbeToRgb(f.image()->at(5, 2));
    // Pixel (5, 2) was written as 5 * 0.5 = 2.5 and 2 + 0.25 = 2.25. RGBE shares one exponent, so
    // with 2.5 as the largest channel a mantissa step is 4 / 256, about 0.016, and the tolerance
    // allows roughly two steps.
    EXPECT_NEAR(c.r, 2.5f, 0.03f);
    EXPECT_NEAR(c.g, 2.25f, 0.03f);
}

TEST(HdzFile, AuthoringLayoutKeepsTheXmlAndASingleColour)
{
    const std::string xml = "<hdz><pins/></hdz>";
    const uint32_t length = uint32_t(xml.size());
    // Mode 1 stores two pixel blocks, and sub-mode 2 adds a 4-byte length and the XML after them.
    // The blocks differ in colour so that the checks can tell which one was kept.
    std::string bytes = header(4, 2, 1, 2) + flatBlock(4, 2, {9, 9, 9, 1}) + flatBlock(4, 2, {128, 64, 32, 129});
    bytes += std::string(reinterpret_cast<const char *>(&length), 4) + xml;
    HdzFile f;
    ASSERT_TRUE(readBytes(f, bytes)) << f.errorText();
    EXPECT_FALSE(f.isEmpty());
    EXPECT_EQ(f.xmlMode(), 2);
    EXPECT_EQ(f.xml(), xml);
    EXPECT_TRUE(f.isSingleColor()) << "the second block is the one kept";
    // A block of one colour is kept as a colour and no image is made. Mantissas 128 and 64 with
    // exponent 129 decode to 128 / 256 * 2 = 1.0 and 64 / 256 * 2 = 0.5.
    EXPECT_FALSE(f.image());
    EXPECT_FLOAT_EQ(f.color().r, 1.0f);
    EXPECT_FLOAT_EQ(f.color().g, 0.5f);
}

TEST(HdzFile, MalformedInputIsRefused)
{
    // A valid 4 x 1 file with one flat block of 16 bytes. Several cases below are this string with
    // a single part cut or replaced.
    const std::string good = header(4, 1, 0x33) + flatBlock(4, 1, {1, 2, 3, 128});
    // 16 wide: run-length rows, with a valid row of literal blocks.
    std::string row = std::string("\x02\x02\x00\x10", 4);
    // Each of the four planes is a count of 16 followed by 16 literal bytes. With the 4-byte
    // marker, whose last two bytes give the width as 0x0010, the row takes 4 + 4 * 17 = 72 bytes.
    for (int c = 0; c < 4; ++c)
        row += char(16) + std::string(16, char(c + 1));
    // Each entry is meant to break one rule. For example, "marker width" announces 0x0011 = 17
    // pixels in a file 16 wide, and "marker missing" starts its second row with 5 where a marker
    // belongs.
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
        {"marker width", header(16, 1, 0x33) + std::string("\x02\x02\x00\x11", 4) + row.substr(4)},
        {"xml length beyond", header(4, 1, 1, 3) + flatBlock(4, 1, {}) + flatBlock(4, 1, {}) + "\xff\xff\x00\x00<a/>"},
        {"xml length missing", header(4, 1, 1, 2) + flatBlock(4, 1, {}) + flatBlock(4, 1, {}) + "\x01"},
    };
    // A new object per case keeps an error text left by one input from satisfying the check for
    // the next.
    for (const auto &c : cases) {
        HdzFile f;
        EXPECT_FALSE(readBytes(f, c.bytes)) << c.what;
        EXPECT_FALSE(f.errorText().empty()) << c.what;
    }
    // The unaltered inputs must be accepted, otherwise the refusals above could come from a
    // mistake in the shared bytes and prove nothing.
    HdzFile ok;
    EXPECT_TRUE(readBytes(ok, good)) << ok.errorText();
    HdzFile rows;
    EXPECT_TRUE(readBytes(rows, header(16, 1, 0x33) + row)) << rows.errorText();
    // A plane that ends early (a zero count, an overlong run) keeps zeros.
    HdzFile early;
    EXPECT_TRUE(readBytes(early, header(16, 1, 0x33) + std::string("\x02\x02\x00\x10\xff\x01", 6)));
    // Flat pixels at a run-length width.
    HdzFile flat;
    // At width 8 a row may be run-length coded, but these bytes begin with 7 and not with a
    // marker, so they are read as flat pixels.
    EXPECT_TRUE(readBytes(flat, header(8, 1, 0x33) + flatBlock(8, 1, {7, 7, 7, 130})));
    EXPECT_TRUE(flat.isSingleColor());
    HdzFile missing;
    EXPECT_FALSE(missing.read(testing::TempDir() + "no-such.hdz"));
}

namespace {

// Makes an authoring file around the given XML. The second block decodes to 128 / 256 * 2 = 1.0 in
// the three channels, so a brightness attribute shows up directly as the resulting colour.
std::string authoring(const std::string &xml, const std::string &tail = {})
{
    const uint32_t length = uint32_t(xml.size());
    return header(4, 2, 1, 2) + flatBlock(4, 2, {}) + flatBlock(4, 2, {128, 128, 128, 129}) +
           std::string(reinterpret_cast<const char *>(&length), 4) + xml + tail;
}

} // namespace

TEST(HdzFile, PinsGroupsAndTheirConversion)
{
    // The entries come out in document order: group G, pins a and b, the image pin, then group H.
    // Ids are repeated on purpose, 0 for the three pins and 5 for both groups.
    const std::string xml =
        "<hdz><attributes><brightness>2</brightness><contrast>1</contrast></attributes><pins>"
        "<group><id>5</id><name>G</name></group>"
        "<pin><id>0</id><name>a</name><shape>0</shape><falloffType>3</falloffType><group>5</group>"
        "<pos theta=\"10\" phi=\"20\"/><color r=\"255\" g=\"0\" b=\"0\"/></pin>"
        "<pin><id>0</id><name>b</name><shape>1</shape><falloffType>3</falloffType></pin>"
        "<pin><id>0</id><name>../../evil</name><type>3</type><image width=\"4\" height=\"1\"/></pin>"
        "<group><id>5</id><name>H</name></group>"
        "</pins></hdz>";
    HdzFile f;
    ASSERT_TRUE(readBytes(f, authoring(xml))) << f.errorText();
    ASSERT_EQ(f.pins().size(), 5u);
    EXPECT_EQ(f.pins()[1].id, 0u);
    EXPECT_EQ(f.pins()[2].id, 1013904223u);
    // A taken id is replaced by id * 1664525 + 1013904223 in 32-bit unsigned arithmetic, repeated
    // until it is free. Pin b goes from 0 to 1013904223. The third pin finds that one taken too
    // and needs a second step, which wraps around.
    EXPECT_EQ(f.pins()[3].id, 1013904223u * 1664525u + 1013904223u);
    // The stored falloff 3 is combined with the shape: 3 + 16 = 19 for shape 0 and 3 + 32 = 35 for
    // shape 1.
    EXPECT_EQ(f.pins()[1].falloffKind, 19);
    EXPECT_EQ(f.pins()[2].falloffKind, 35);
    EXPECT_EQ(f.pins()[3].type, 0) << "missing image block: a white colour pin";
    EXPECT_NE(f.pins()[4].id, 5u);
    EXPECT_EQ(f.pins()[1].groupId, f.pins()[4].id) << "the pin follows the renamed group";
    EXPECT_TRUE(f.isSingleColor());
    EXPECT_FLOAT_EQ(f.color().r, 2.f) << "attributes applied to the single colour";
    EXPECT_FALSE(f.needsPainting());
    GroupPtr root = f.toRootGroup();
    // Five entries give four children because pin a sits inside group H. The root holds G, b, the
    // image pin and H.
    EXPECT_EQ(root->childCount(), 4);
    EXPECT_EQ(f.toBackgroundBrush()->kind(), KindColor);
}

TEST(HdzFile, ExplodeKeepsEveryFileInsideTheFolder)
{
    // The pixels of the pin's image, 4 x 1 as its XML says, go after the XML.
    const std::string pinBlock = flatBlock(4, 1, {10, 20, 30, 128});
    const std::string xml = "<hdz><pins><pin><name>../../x/y\tz</name><type>3</type>"
                            "<image width=\"4\" height=\"1\"/></pin></pins></hdz>";
    // The second block is 4 x 2 but made of two rows in different colours, so it stays an image
    // and does not collapse to a single colour. That is why the brush is expected to be an image
    // brush at the end.
    std::string bytes = header(4, 2, 1, 2) + flatBlock(4, 2, {}) + flatBlock(4, 1, {1, 2, 3, 128}) +
                        flatBlock(4, 1, {4, 5, 6, 128});
    const uint32_t length = uint32_t(xml.size());
    bytes += std::string(reinterpret_cast<const char *>(&length), 4) + xml + pinBlock;
    HdzFile f;
    ASSERT_TRUE(readBytes(f, bytes)) << f.errorText();
    ASSERT_TRUE(f.needsPainting());
    const std::string folder = testing::TempDir() + "explode";
    std::remove((folder + "/map.hdz").c_str());
    EXPECT_FALSE(f.explode("map", folder + "-missing"));
    // The folder has to exist and be empty. A leftover map.hdz would change which names are free
    // and upset the uniqueHdzPath check below.
    ASSERT_EQ(::system(("mkdir -p '" + folder + "' && rm -f '" + folder + "'/*").c_str()), 0);
    ASSERT_TRUE(f.explode("map", folder));
    const std::string pinPath = f.pins()[0].imagePath;
    EXPECT_EQ(pinPath.rfind(folder, 0), 0u) << pinPath;
    EXPECT_EQ(pinPath.find(".."), std::string::npos) << pinPath;
    // The search starts one past the folder's own separator, so any slash it finds would mean a
    // subfolder made from the pin's name.
    EXPECT_EQ(pinPath.find('/', folder.size() + 1), std::string::npos) << pinPath;
    HdzFile back;
    ASSERT_TRUE(back.read(pinPath)) << back.errorText();
    // explode has written map.hdz by now, so the next free name carries a counter.
    EXPECT_EQ(HdzFile::uniqueHdzPath("map", folder), folder + "/map (1).hdz");
    EXPECT_EQ(f.toBackgroundBrush()->kind(), KindImage);
    EXPECT_EQ(f.toRootGroup()->childCount(), 1);
}
