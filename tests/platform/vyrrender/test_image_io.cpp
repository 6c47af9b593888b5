#include <gtest/gtest.h>

#include <filesystem>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "support/pngfile.h"
#include "support/testsupport.h"
#include "vyrrender/images/vyrimageio.h"

namespace {

vyrImage_data gradient(int width, int height, int channels)
{
    vyrImage_data image;
    image.width = width;
    image.height = height;
    image.channels = channels;
    for (int i = 0; i < width * height * channels; ++i)
        image.pixels.push_back(float(i % 17) / 16.f);
    return image;
}

std::vector<uint8_t> fileBytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A flat (not run-length encoded) 2 x 1 RGBE file.
std::string hdrFile(const std::string &resolution, const std::string &pixels)
{
    return "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n" + resolution + "\n" + pixels;
}

} // namespace

TEST(ImageIo, ExrKeepsChannelsAndValues)
{
    testsupport::TempDir dir;
    vyrImage_data image = gradient(5, 3, 4);
    image.channel_names = {"normals.X", "normals.Y", "normals.Z", "depth.Z"};
    image.pixels[0] = 1234.5f;
    const std::string path = dir.path() + "/a.exr";
    std::string error;
    ASSERT_TRUE(vyr_image_save(path, "exr", image, &error)) << error;
    vyrImage_data back;
    ASSERT_TRUE(vyr_image_load(path, back, &error)) << error;
    EXPECT_EQ(back.width, 5);
    EXPECT_EQ(back.height, 3);
    ASSERT_EQ(back.channels, 4);
    // Named layers come back in the file's (sorted) order.
    EXPECT_EQ(back.channel_names, (std::vector<std::string>{"depth.Z", "normals.X", "normals.Y", "normals.Z"}));
    EXPECT_FLOAT_EQ(back.pixels[1], 1234.5f);
    EXPECT_FLOAT_EQ(back.pixels[0], image.pixels[3]);
}

TEST(ImageIo, ExrOfManyBlocksReadsBackWhole)
{
    // 37 lines are three blocks of the writer's 16-line compression.
    testsupport::TempDir dir;
    const vyrImage_data image = gradient(9, 37, 3);
    const std::string path = dir.path() + "/tall.exr";
    std::string error;
    ASSERT_TRUE(vyr_image_save(path, "exr", image, &error)) << error;
    vyrImage_data back;
    ASSERT_TRUE(vyr_image_load(path, back, &error)) << error;
    ASSERT_EQ(back.height, 37);
    EXPECT_EQ(back.pixels, image.pixels);
}

TEST(ImageIo, EightBitFormatsRoundTripThroughQt)
{
    testsupport::TempDir dir;
    vyrImage_data image = gradient(8, 4, 3);
    image.srgb = true;
    for (const char *format : {"png", "jpeg", "tiff"}) {
        const std::string path = dir.path() + "/a." + format;
        std::string error;
        const bool saved = vyr_image_save(path, format, image, &error);
        if (!saved && std::string(format) == "tiff") {
            // Qt's TIFF plug-in is a package of its own; without it the refusal says so.
            EXPECT_NE(error.find("No image writer for tiff"), std::string::npos) << error;
            continue;
        }
        ASSERT_TRUE(saved) << format << ": " << error;
        vyrImage_data back;
        ASSERT_TRUE(vyr_image_load(path, back, &error)) << error;
        EXPECT_EQ(back.width, 8);
        EXPECT_EQ(back.height, 4);
        EXPECT_TRUE(back.srgb);
        const float tolerance = std::string(format) == "jpeg" ? 0.1f : 1.f / 255;
        EXPECT_NEAR(back.pixels[5 * 3 + 1], image.pixels[5 * 3 + 1], tolerance) << format;
    }
}

TEST(ImageIo, WritesAreCompleteOrLeaveTheOldFile)
{
    testsupport::TempDir dir;
    const std::string path = dir.path() + "/keep.png";
    { std::ofstream(path) << "old"; }
    std::string error;
    EXPECT_FALSE(vyr_image_save(path, "psd", gradient(2, 2, 3), &error));
    EXPECT_NE(error.find("PSD output is not available"), std::string::npos);
    EXPECT_FALSE(vyr_image_save(path, "png", vyrImage_data(), &error));
    EXPECT_EQ(fileBytes(path), (std::vector<uint8_t>{'o', 'l', 'd'}));
    ASSERT_TRUE(vyr_image_save(path, "png", gradient(2, 2, 3), &error)) << error;
    size_t files = 0;
    for (const auto &entry : std::filesystem::directory_iterator(dir.path()))
        files += entry.is_regular_file();
    EXPECT_EQ(files, 1u) << "no temporary file left behind";
}

TEST(ImageIo, RadianceFlatAndRunLength)
{
    // Mantissa m with exponent byte e is m * 2^(e - 136): 128 at 129 is 1.0.
    const std::string flat = hdrFile("-Y 1 +X 2", std::string("\x80\x40\x00\x81\x00\x00\x00\x00", 8));
    vyrImage_data image;
    std::string error;
    ASSERT_TRUE(vyr_image_decode_hdr(reinterpret_cast<const uint8_t *>(flat.data()), flat.size(), image, &error))
        << error;
    ASSERT_EQ(image.width, 2);
    EXPECT_FLOAT_EQ(image.pixels[0], 1.0f);
    EXPECT_FLOAT_EQ(image.pixels[1], 0.5f);
    EXPECT_FLOAT_EQ(image.pixels[3], 0.f);

    // 8 pixels, each channel one run of 8.
    std::string rle = std::string("\x02\x02\x00\x08", 4);
    for (const char value : {'\x80', '\x40', '\x00', '\x81'})
        rle += std::string(1, char(128 + 8)) + value;
    const std::string encoded = hdrFile("-Y 1 +X 8", rle);
    ASSERT_TRUE(vyr_image_decode(reinterpret_cast<const uint8_t *>(encoded.data()), encoded.size(), image, &error))
        << error;
    ASSERT_EQ(image.width, 8);
    EXPECT_FLOAT_EQ(image.pixels[7 * 3], 1.0f);
    EXPECT_FLOAT_EQ(image.pixels[7 * 3 + 1], 0.5f);
}

TEST(ImageIo, MalformedInputIsRefused)
{
    const std::string cases[] = {
        "",
        "#?RADIANCE\n",
        hdrFile("-Y 1 +X 2", "\x80\x40"),                  // truncated pixels
        hdrFile("-Y 100000 +X 100000", ""),                // absurd size
        hdrFile("-Y 8000 +X 8000", std::string(64, '\x01')),  // a size the bytes cannot hold
        hdrFile("+X 2 -Y 1", std::string(8, '\0')),        // unsupported orientation
        hdrFile("-Y 1 +X 8", std::string("\x02\x02\x00\x09", 4) + std::string(40, '\x85')),  // wrong width
        hdrFile("-Y 1 +X 8", std::string("\x02\x02\x00\x08\x89\x01", 6)),  // run past the line
        std::string("\x76\x2f\x31\x01\x02\x00\x00\x00garbage", 15),       // EXR header cut short
        // An EXR attribute claiming 1.6 GB of a 39-byte file.
        std::string("v/1\x01\x02\x00\x00\x00m\x00\x00\x00\x00\xf0\x60\x00\x00\x00\x00\x00\x00\x00\x00\x00"
                    "\xe6\xb0\x09\x00\xf0\x60\x00\x00\x00\x00\x00\x00\x00\x00\x00", 39),
        std::string("\x89PNG\r\n\x1a\n\x00\x00", 10),                     // PNG cut short
        "\xff\xd8\xff\xe0 not really a jpeg",
    };
    for (const std::string &bytes : cases) {
        vyrImage_data image;
        std::string error;
        EXPECT_FALSE(vyr_image_decode(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size(), image, &error))
            << testing::PrintToString(bytes);
        EXPECT_FALSE(error.empty());
    }
}

namespace {

// A cursor file of one 1 x 1 picture (a 32-bit DIB and its mask) whose
// entry says the picture is `claimed` bytes long.
std::string cursorFile(uint32_t claimed)
{
    auto le = [](uint32_t v, int n) {
        std::string out;
        for (int i = 0; i < n; ++i)
            out += char((v >> (8 * i)) & 0xff);
        return out;
    };
    const std::string dib = le(40, 4) + le(1, 4) + le(2, 4) + le(1, 2) + le(32, 2) + std::string(24, '\0') +
                            std::string("\x20\x40\x80\xff", 4) + std::string(4, '\0');
    return le(0, 2) + le(2, 2) + le(1, 2) + std::string("\x01\x01\x00\x00", 4) + le(0, 4) + le(claimed, 4) +
           le(22, 4) + dib;
}

// An Apple icon file of one 16 x 16 PNG whose table of contents says the
// picture is `listed` bytes long (0: as long as it is).
std::string appleIconFile(uint32_t listed)
{
    std::string rows;
    for (int y = 0; y < 16; ++y)
        rows += '\0' + std::string(16 * 3, '\x40');
    const std::string png = pngfile::file(16, 16, 8, 2, rows);
    const uint32_t length = uint32_t(8 + png.size());
    const std::string picture = "icp4" + pngfile::be32(length) + png;
    const std::string toc = "TOC " + pngfile::be32(16) + "icp4" + pngfile::be32(listed ? listed : length);
    return "icns" + pngfile::be32(uint32_t(8 + toc.size() + picture.size())) + toc + picture;
}

} // namespace

// Qt's readers set aside what a header says before they read: a size the
// file cannot hold is refused first.
TEST(ImageIo, QtReadersRefuseWhatTheirFilesCannotHold)
{
    // A GIF's screen of 6761 x 8508 pixels in 23 bytes.
    const std::string gif("GIF89ai\x1a<!:HB,-tD\xae" "B\x88`RI", 23);
    // A screen of 8000 x 8000 pixels about a picture of one.
    const std::string wideScreen("GIF89a\x40\x1f\x40\x1f\x80\x00" "8\x00\x00\x00\xff\xff\xff!\xf9\x04\x01\x00\x00\x00\x00,"
                                 "\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02" "D\x01\x00+",
                                 42);
    const struct {
        std::string bytes;
        const char *refusal;  // null: read, `side` pixels square
        int side = 0;
    } cases[] = {
        {gif, "too large for its file"},
        {wideScreen, "too large for its file"},
        {cursorFile(0x70000000u), "runs past the end"},
        {cursorFile(48), nullptr, 1},
        {appleIconFile(0x7ffffff0u), "runs past the end"},
        {appleIconFile(4), "runs past the end"},  // shorter than its own header
        {appleIconFile(0), nullptr, 16},
    };
    for (const auto &c : cases) {
        vyrImage_data image;
        std::string error;
        const bool read =
            vyr_image_decode(reinterpret_cast<const uint8_t *>(c.bytes.data()), c.bytes.size(), image, &error);
        if (c.refusal) {
            EXPECT_FALSE(read);
            EXPECT_NE(error.find(c.refusal), std::string::npos) << error;
        } else {
            ASSERT_TRUE(read) << error;
            EXPECT_EQ(image.width, c.side);
            EXPECT_EQ(image.height, c.side);
        }
    }
}

namespace {

// Rows of pixel bytes, every row with filter 0.
std::string rows(const std::vector<std::vector<uint8_t>> &lines)
{
    std::string out;
    for (const auto &line : lines)
        out += '\0' + std::string(line.begin(), line.end());
    return out;
}

bool decode(const std::string &bytes, vyrImage_data &image, std::string *error = nullptr)
{
    return vyr_image_decode(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size(), image, error);
}

} // namespace

// Every kind of PNG comes out as RGB or RGBA of 0..1, as Qt's reader gave it.
TEST(ImageIo, PngKindsReadAsRgbOrRgba)
{
    const struct {
        const char *kind;
        std::string file;
        int channels;
        std::vector<float> first; // the first pixel
    } cases[] = {
        {"grey", pngfile::file(2, 1, 8, 0, rows({{51, 255}})), 3, {0.2f, 0.2f, 0.2f}},
        {"grey 4-bit", pngfile::file(2, 1, 4, 0, rows({{0xF0}})), 3, {1.f, 1.f, 1.f}},
        {"grey and alpha", pngfile::file(1, 1, 8, 4, rows({{255, 51}})), 4, {1.f, 1.f, 1.f, 0.2f}},
        {"RGB 16-bit", pngfile::file(1, 1, 16, 2, rows({{0xFF, 0xFF, 0x80, 0x00, 0, 0}})), 3,
         {1.f, 32768.f / 65535, 0.f}},
        {"palette",
         pngfile::file(1, 1, 8, 3, rows({{1}}), 0, nullptr, pngfile::chunk("PLTE", std::string("\0\0\0\xFF\0\0", 6))),
         3, {1.f, 0.f, 0.f}},
        {"palette with transparency",
         pngfile::file(1, 1, 8, 3, rows({{0}}), 0, nullptr,
                       pngfile::chunk("PLTE", std::string("\0\xFF\0", 3)) +
                           pngfile::chunk("tRNS", std::string(1, '\x33'))),
         4, {0.f, 1.f, 0.f, 0.2f}},
        // Adam7 with one pixel: all of it in the first pass.
        {"interlaced RGBA", pngfile::file(1, 1, 8, 6, rows({{0, 51, 255, 255}}), 1), 4, {0.f, 0.2f, 1.f, 1.f}},
    };
    for (const auto &c : cases) {
        vyrImage_data image;
        std::string error;
        ASSERT_TRUE(decode(c.file, image, &error)) << c.kind << ": " << error;
        EXPECT_TRUE(image.valid()) << c.kind;
        EXPECT_TRUE(image.srgb) << c.kind;
        ASSERT_EQ(image.channels, c.channels) << c.kind;
        for (size_t k = 0; k < c.first.size(); ++k)
            EXPECT_NEAR(image.pixels[k], c.first[k], 1e-4f) << c.kind << " channel " << k;
    }
}

// A PNG past the size asked for is box-filtered down while it is read,
// keeping its aspect and where its colours lie; alpha goes when asked.
TEST(ImageIo, BoundedPngReadShrinksAsItReads)
{
    testsupport::TempDir dir;
    // 8 x 4, RGBA: red left half, blue right half, the bottom row half
    // transparent.
    std::vector<std::vector<uint8_t>> lines;
    for (int y = 0; y < 4; ++y) {
        std::vector<uint8_t> line;
        for (int x = 0; x < 8; ++x) {
            const uint8_t a = y == 3 ? 128 : 255;
            const uint8_t red = x < 4 ? 255 : 0;
            line.insert(line.end(), {red, 0, uint8_t(255 - red), a});
        }
        lines.push_back(line);
    }
    const std::string path = dir.file("halves.png");
    testsupport::writeFile(path, pngfile::file(8, 4, 8, 6, rows(lines)));
    for (const vyrImage_alpha alpha : {vyrImage_alpha::keep, vyrImage_alpha::drop}) {
        vyrImage_data image;
        bool scaled = false;
        std::string error;
        ASSERT_TRUE(vyr_image_load_bounded(path, 8, image, scaled, &error, alpha)) << error;
        EXPECT_TRUE(scaled);
        ASSERT_EQ(image.width, 4);
        ASSERT_EQ(image.height, 2);
        const int c = alpha == vyrImage_alpha::keep ? 4 : 3;
        ASSERT_EQ(image.channels, c);
        ASSERT_TRUE(image.valid());
        for (int x = 0; x < 4; ++x) {
            const float *top = &image.pixels[size_t(x * c)];
            EXPECT_FLOAT_EQ(top[0], x < 2 ? 1.f : 0.f) << x;
            EXPECT_FLOAT_EQ(top[2], x < 2 ? 0.f : 1.f) << x;
            if (c == 4) {
                EXPECT_FLOAT_EQ(top[3], 1.f);
                EXPECT_NEAR(image.pixels[size_t((4 + x) * c + 3)], (255.f + 128.f) / 2 / 255, 1e-5f);
            }
        }
    }
    vyrImage_data whole;
    bool scaled = true;
    ASSERT_TRUE(vyr_image_load_bounded(path, 32, whole, scaled));
    EXPECT_FALSE(scaled);
    EXPECT_EQ(whole.width, 8);
}

TEST(ImageIo, MalformedPngIsRefused)
{
    const std::string pixel = rows({{1, 2, 3}});
    // 16 x 16 RGB of noise: its pixel data does not shrink much.
    std::vector<std::vector<uint8_t>> noise(16);
    for (size_t y = 0; y < noise.size(); ++y)
        for (size_t x = 0; x < 16 * 3; ++x)
            noise[y].push_back(uint8_t((y * 131 + x * 37 + x * x * 7) % 251));
    const std::string good = pngfile::file(16, 16, 8, 2, rows(noise));
    vyrImage_data image;
    ASSERT_TRUE(decode(good, image));
    ASSERT_GT(good.size(), 500u);
    std::string badCrc = good;
    badCrc[good.size() / 2] ^= 0x55; // inside the IDAT chunk
    const std::string garbage = "not deflate at all";
    const struct {
        const char *why;
        std::string file;
    } cases[] = {
        {"cut in the pixels", good.substr(0, good.size() / 2)},
        {"cut after the header", good.substr(0, 33)},
        {"damaged data", badCrc},
        {"not deflate", pngfile::file(1, 1, 8, 2, pixel, 0, &garbage)},
        {"too few rows", pngfile::file(2, 2, 8, 2, rows({{1, 2, 3, 4, 5, 6}}))},
        {"zero width", pngfile::file(0, 1, 8, 2, pixel)},
        {"wider than any image", pngfile::file(16385, 1, 8, 2, pixel)},
        // 64 M pixels of a file of some 60 bytes: refused before anything
        // of that size is allocated.
        {"more pixels than the bytes hold", pngfile::file(16384, 4096, 8, 6, pixel)},
        {"no such colour type", pngfile::file(1, 1, 8, 5, pixel)},
        {"no such depth", pngfile::file(1, 1, 3, 2, pixel)},
        {"palette without its colours", pngfile::file(1, 1, 8, 3, rows({{0}}))},
    };
    for (const auto &c : cases) {
        std::string error;
        EXPECT_FALSE(decode(c.file, image, &error)) << c.why;
        EXPECT_NE(error.find("PNG"), std::string::npos) << c.why << ": " << error;
    }
}
