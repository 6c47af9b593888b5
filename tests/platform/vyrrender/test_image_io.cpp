#include <gtest/gtest.h>

#include <filesystem>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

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
