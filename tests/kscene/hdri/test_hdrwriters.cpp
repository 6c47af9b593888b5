// Radiance, plain hdz and EXR files of environment images: run-length
// planes, flat rows, headers, and the files read back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "kscene/hdri/files/hdrwriters.h"
#include "support/testsupport.h"
#include "vyrrender/images/vyrimageio.h"
#include "vyrrender/images/vyrkimage.h"

using namespace vyr;

namespace {

// Writes small generated images and checks the raw bytes at known offsets, the values that the
// renderer's own readers bring back, or both. The run-length encoder is also called directly on
// single planes, where the expected bytes can be worked out by hand. The file tests share ramp()
// as their source and put their output under fixed names in the temporary directory, so a later
// write replaces the earlier file.
std::vector<uint8_t> rle(const std::vector<uint8_t> &plane)
{
    std::vector<uint8_t> out;
    RgbeFile::writeBytesRle(plane.data(), int(plane.size()), out);
    return out;
}

// Binary mode keeps line ends and zero bytes as written, which the offsets below depend on. A file
// that cannot be opened gives an empty string.
std::string bytesOf(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Red follows x, green y and blue their sum, so swapped channels or axes show up: pixel (1, 2) is
// 0.38, 4.5, 9.
hdri::EnvironmentImagePtr ramp(int w, int h)
{
    auto image = hdri::EnvironmentImage::create(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image->at(x, y) = vyrColor(0.01f + x * 0.37f, 0.5f + y * 2.f, 3.f * (x + y));
    return image;
}

std::string scratch(const char *name) { return testing::TempDir() + name; }

} // namespace

TEST(HdrWriters, RunLengthPlanes)
{
    // A run is written as 128 plus its length, then the value, with at most 127 per run: 300 = 127
    // + 127 + 46 gives 255, 255 and 174.
    EXPECT_EQ(rle(std::vector<uint8_t>(300, 9)), (std::vector<uint8_t>{255, 9, 255, 9, 174, 9}));
    // The pair of 2s is too short to break up the literal block, which is a plain count followed
    // by its bytes.
    EXPECT_EQ(rle({1, 2, 2, 3}), (std::vector<uint8_t>{4, 1, 2, 2, 3}));
    // A pair right before a long run does become a run: 128 + 2, then 128 + 4.
    EXPECT_EQ(rle({5, 5, 7, 7, 7, 7}), (std::vector<uint8_t>{130, 5, 132, 7}));
}

TEST(HdrWriters, RadianceReadsBackWithinRgbePrecision)
{
    // Run-length rows start at width 8, so 4 must come out flat, 8 is the smallest coded width and
    // 40 a wider one.
    for (int width : {4, 8, 40}) {
        const std::string path = scratch("env.hdr");
        const hdri::EnvironmentImagePtr image = ramp(width, 3);
        ASSERT_TRUE(writeRadiance(path, *image));
        const std::string bytes = bytesOf(path);
        const size_t body = bytes.find("-Y 3 +X " + std::to_string(width) + "\n");
        ASSERT_NE(body, std::string::npos);
        // The resolution line closes the header; pixel data begins right after its newline.
        const size_t pixels = bytes.find('\n', body) + 1;
        if (width == 4)
            EXPECT_EQ(bytes.size() - pixels, 3u * 16u) << "flat rows";
        else
            EXPECT_EQ(bytes.substr(pixels, 4), std::string("\x02\x02\x00", 3) + char(width));
        vyrImage_data back;
        ASSERT_TRUE(vyr_image_decode_hdr(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size(), back));
        ASSERT_EQ(back.width, width);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < width; ++x)
                for (int c = 0; c < 3; ++c) {
                    // The shared exponent: eight bits below the brightest channel.
                    const vyrColor &p = image->at(x, y);
                    const float want = (&p.r)[c];
                    const float got = back.pixels[(size_t(y) * width + x) * back.channels + c];
                    // The brightest channel's mantissa is at least 128, so one step is below 1 %
                    // of it. For a brightest value of 9 the step is 16 / 256 = 0.0625, within the
                    // 0.09 allowed; dimmer channels share that step.
                    EXPECT_NEAR(got, want, std::max({p.r, p.g, p.b}) / 100) << width << " " << x << "," << y;
                }
    }
}

TEST(HdrWriters, PlainHdzHeader)
{
    const std::string path = scratch("env.hdz");
    ASSERT_TRUE(writeHdz(path, *ramp(8, 2)));
    const std::string bytes = bytesOf(path);
    ASSERT_GE(bytes.size(), 64u);
    // The explicit length matters: without it the string would end at the zero byte.
    EXPECT_EQ(bytes.substr(0, 8), std::string("hdzvyr\x00\x02", 8));
    EXPECT_EQ(uint8_t(bytes[16]), 8);
    EXPECT_EQ(uint8_t(bytes[20]), 2);
    EXPECT_EQ(uint8_t(bytes[24]), 0x33);
    // Pixel rows follow the 64-byte header and open with 2, 2 and the width 8 as two bytes, high
    // byte first.
    EXPECT_EQ(bytes.substr(64, 4), std::string("\x02\x02\x00\x08", 4));
}

TEST(HdrWriters, ExrIsHalfRgbClampedToTheHalfRange)
{
    auto image = ramp(5, 4);
    // Above 65504, the largest finite half value, while the rest of the ramp stays far below it.
    image->at(1, 2) = vyrColor(70000, 1, 1);
    const std::string path = scratch("env.exr");
    testsupport::MessageCapture messages;
    ASSERT_TRUE(writeExrRgb(path, *image));
    EXPECT_EQ(messages.count(VYR_MSG_WARNING, "Color values larger than 65504 was clamped"), 1);
    vyrImage_data back;
    ASSERT_TRUE(vyr_image_load(path, back));
    ASSERT_EQ(back.width, 5);
    EXPECT_EQ(back.channels, 3);
    // Red of pixel (1, 2) in a row of 5: index 11 times the channel count.
    EXPECT_EQ(back.pixels[(2 * 5 + 1) * 3], 65504.f);
    ASSERT_TRUE(writeExrRgba(path, *image));
    ASSERT_TRUE(vyr_image_load(path, back));
    EXPECT_EQ(back.channels, 4);
    EXPECT_EQ(back.pixels[(2 * 5 + 1) * 4], 65504.f);
    // The source has no alpha, so the writer has to fill in 1 for opaque.
    EXPECT_EQ(back.pixels[3], 1.f);
    EXPECT_FALSE(writeExrRgb("/nonexistent-dir/x.exr", *image));
}
