/*
 * Checks the way of an image from rendered blocks to files, caller memory or the display, along
 * with the file name patterns, window labels and bloom effects around it. The driver tests add
 * outputs to a vyrOutput_set, open it with the image size and the floats per pixel, send blocks,
 * save, and read the result back. The bloom tests mostly work on plain pixel vectors instead.
 * Registered driver types and the display frame live outside the sets, so the tests that use them
 * clear or unregister them.
 */
#include <gtest/gtest.h>

#include <string>

#include "vyrrender/images/vyrframelabel.h"

TEST(FramePattern, OnlyTheIntegerConversionIsReplaced)
{
    // The first integer conversion takes the number with its flags and width: %-3u turns 7 into a
    // 7 and two blanks. A second %d stays as text, and so do %s, %n, %x and a lone percent sign.
    const struct {
        const char *pattern;
        long long number;
        const char *expected;
    } cases[] = {
        {"frame.%d.jpg", 3, "frame.3.jpg"},
        {"f%04d.png", 7, "f0007.png"},
        {"f%-3u|", 7, "f7  |"},
        {"%s%n%x%d.png", 12, "%s%n%x12.png"},  // no printf: the others stay text
        {"100%.%d", 5, "100%.5"},
        {"no_number.png", 9, "no_number.png"},
        {"%d_%d", 1, "1_%d"},
        {"trailing%", 1, "trailing%"},
        {"%99999999999d", 2, "                                                               2"},
    };
    // The enormous width in the last case must end in a short padded field instead of being
    // followed literally.
    for (const auto &c : cases)
        EXPECT_EQ(vyr_frame_pattern_format(c.pattern, c.number), c.expected) << c.pattern;
}

TEST(FrameLabel, StillsAnimationsAndJobs)
{
    vyrFrame_label_kind still;
    vyrFrame_label_kind animation;
    animation.animation = true;
    // The vr and job kinds are copies of animation with one more flag, so their labels differ from
    // the plain one through that flag alone.
    vyrFrame_label_kind vr = animation;
    vr.vr = true;
    vyrFrame_label_kind job = animation;
    job.job = true;
    // Frames count from 0 but labels from 1, so frame 4 with last 9 reads 5 / 10. A job keeps %u
    // where the frame number would stand, to be filled in later. A number set off by a dot drops
    // out of the name, while the one in shot%03d stays as 002. A leading dot does not start an
    // extension.
    const struct {
        const char *path;
        vyrFrame_label_kind kind;
        int frame, last;
        const char *expected;
    } cases[] = {
        {"C:\\out\\car.png", still, -1, -1, "car"},
        {"C:\\out\\frame.%d.jpg", animation, 4, 9, "frame (Animation frame 5 / 10)"},
        {"C:\\out\\frame.%d.jpg", vr, 0, 1, "frame (SolvaneVR frame 1 / 2)"},
        {"C:\\out\\frame.%d.jpg", job, 4, 9, "frame (Animation frame %u / 10)"},
        {"C:\\out\\shot%03d.jpg", animation, 1, 2, "shot002 (Animation frame 2 / 3)"},
        {"C:\\out\\%s%d", animation, 0, 0, "%s1 (Animation frame 1 / 1)"},
        {"\\.hidden", still, -1, -1, ".hidden"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(vyr_frame_label(c.path, c.kind, c.frame, c.last), c.expected) << c.path;
}

// ---- output drivers and the image effects

#include <cmath>
#include <memory>
#include <numeric>
#include <vector>

#include "support/outputblocks.h"
#include "support/testsupport.h"
#include "vyrrender/images/vyrbloom.h"
#include "vyrrender/images/vyrimageio.h"
#include "vyrrender/images/vyroutput.h"

namespace {

using BlockPtr = vyrOutput_block_ptr;
using testsupport::blockSample;
using testsupport::sampleBlock;

// Sums one channel of interleaved pixels by starting at c and stepping a whole pixel at a time.
// The sum is a double so that rounding over many floats stays well below the tolerances of the
// bloom tests.
double total(const std::vector<float> &pixels, int channels, int c)
{
    double sum = 0;
    for (size_t i = size_t(c); i < pixels.size(); i += size_t(channels))
        sum += pixels[i];
    return sum;
}

} // namespace

TEST(OutputChannels, FormatsSelectFloatsOfThePixel)
{
    // main is the number of floats ahead of the extra buffers, and extra floats count from 1, so
    // fN lies at main + N - 1. With main 3, f2-4 means 4, 5, 6; with main 4 it means 5, 6, 7.
    // Reversed, zero-based or unfinished ranges and trailing characters are refused.
    const struct {
        const char *format;
        int main;
        std::vector<int> expected;
        bool ok;
    } cases[] = {
        {"rgb", 3, {0, 1, 2}, true},
        {"rgba", 4, {0, 1, 2, 3}, true},
        {"rgbf1-2", 3, {0, 1, 2, 3, 4}, true},
        {"rgbaf1-1", 4, {0, 1, 2, 3, 4}, true},
        {"f2-4", 3, {4, 5, 6}, true},
        {"f2-4", 4, {5, 6, 7}, true},
        {"", 3, {}, false},
        {"xyz", 3, {}, false},
        {"f3-1", 3, {}, false},
        {"f0-2", 3, {}, false},
        {"f1-", 3, {}, false},
        {"rgbf1-2x", 3, {}, false},
    };
    for (const auto &c : cases) {
        vyrOutput_channels channels;
        EXPECT_EQ(channels.parse(c.format, c.main), c.ok) << c.format;
        // The offsets are compared only after a successful parse; nothing is expected of them
        // after a refusal.
        if (c.ok) {
            EXPECT_EQ(channels.offsets, c.expected) << c.format;
        }
    }
}

TEST(OutputSet, BlocksInAnyOrderGiveTheWholeImage)
{
    testsupport::TempDir dir;
    testsupport::MessageCapture messages;
    constexpr int W = 8, H = 6, F = 5;  // rgb and a two-float extra buffer
    vyrOutput_set set;
    ASSERT_TRUE(set.add(dir.file("main.exr"), "exr", "rgb", {}, 3));
    ASSERT_TRUE(set.add(dir.file("extra.exr"), "exr", "f1-2", {}, 3));
    // An unknown type and an unreadable format are both refused on add, and neither may leave a
    // driver behind, so the size stays 2.
    EXPECT_FALSE(set.add(dir.file("x.psd"), "psd", "rgb", {}, 3));
    EXPECT_FALSE(set.add(dir.file("x.exr"), "exr", "nonsense", {}, 3));
    EXPECT_EQ(set.size(), 2u);
    ASSERT_TRUE(set.open(W, H, F));
    // Quarters last to first; one block hangs over the edge and is clipped.
    const int origins[][2] = {{4, 3}, {0, 3}, {4, 0}, {0, 0}};
    // The block at 4, 3 is made 6 wide although only 4 of the 8 columns remain there. The other
    // three are 4 by 3 and fit exactly.
    for (const auto &o : origins)
        vyr_output_block(set, *sampleBlock(o[0], o[1], o[0] == 4 && o[1] == 3 ? 6 : 4, 3, F));
    // The names come back in the order in which the outputs were added.
    const std::vector<std::string> files = vyr_output_save_images(set);
    EXPECT_EQ(files, (std::vector<std::string>{dir.file("main.exr"), dir.file("extra.exr")}));

    // first is the float of the pixel at which a file's channels begin: 0 for rgb, and 3 for f1-2
    // behind three colour floats.
    const struct {
        const char *file;
        int first;
        int channels;
    } expected[] = {{"main.exr", 0, 3}, {"extra.exr", 3, 2}};
    for (const auto &e : expected)
        EXPECT_TRUE(testsupport::imageHoldsSamples(dir.file(e.file), W, H, e.first, e.channels, 0.05f));
}

TEST(OutputSet, RawDriverFillsTheCallersBuffer)
{
    constexpr int W = 3, H = 2;
    // Four floats per pixel, because rgbf2-2 picks the three colours and the second extra float,
    // which sits at 3 + 2 - 1 = 4 in the block.
    std::vector<float> buffer(W * H * 4, -1.0f);
    vyrOutput_params params;
    // The driver gets a bare pointer into this vector, so the vector must neither be resized nor
    // go away while the set is in use.
    params.pointers["buffer"] = buffer.data();
    vyrOutput_set set;
    ASSERT_TRUE(set.add("raw", "vyr_output_raw", "rgbf2-2", params, 3));
    ASSERT_TRUE(set.open(W, H, 5));
    // The second row goes first, so rows have to be placed by the block's own y and not by their
    // arrival.
    vyr_output_block(set, *sampleBlock(0, 1, W, 1, 5));
    vyr_output_block(set, *sampleBlock(0, 0, W, 1, 5));
    EXPECT_TRUE(vyr_output_save_images(set).empty());
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const float *p = &buffer[(size_t(y) * W + x) * 4];
            EXPECT_EQ(p[0], blockSample(x, y, 0));
            EXPECT_EQ(p[2], blockSample(x, y, 2));
            EXPECT_EQ(p[3], blockSample(x, y, 4));
        }

    // Without its buffer the raw driver does not open; the others go on.
    vyrOutput_set missing;
    testsupport::MessageCapture messages;
    ASSERT_TRUE(missing.add("raw", "vyr_output_raw", "rgb", {}, 3));
    // open still reports success when one driver fails; that driver is dropped, which leaves this
    // set empty.
    EXPECT_TRUE(missing.open(W, H, 3));
    EXPECT_EQ(missing.size(), 0u);
    EXPECT_FALSE(vyrOutput_set().open(0, 4, 3));
}

TEST(Bloom, SpreadsABrightPixelSymmetricallyAndKeepsTheLight)
{
    constexpr int N = 31, C = 3;
    // One spot in the middle, one near a corner where the glare would run over the border, and one
    // with a radius that is large for 31 pixels. The sum of the light has to hold in all three.
    const struct {
        int x, y;
        float radius;
    } cases[] = {{15, 15, 3.0f}, {1, 2, 3.0f}, {15, 15, 12.0f}};
    for (const auto &k : cases) {
        std::vector<float> pixels(N * N * C, 0.2f);
        pixels[(size_t(k.y) * N + k.x) * C + 0] = 50.0f;
        const double before = total(pixels, C, 0);
        vyrBloom_params params;
        params.radius = k.radius;
        params.intensity = 0.8f;
        vyr_bloom_apply(pixels, N, N, C, params);
        EXPECT_NEAR(total(pixels, C, 0), before, before * 1e-4) << k.x << "," << k.y;
        // Channel 1 is 0.2 everywhere, so it has nothing to spread and its sum stays 0.2 * 31 * 31
        // = 192.2.
        EXPECT_NEAR(total(pixels, C, 1), 0.2 * N * N, 1e-3);  // nothing above white
        auto at = [&](int x, int y) { return pixels[(size_t(y) * N + x) * C]; };
        EXPECT_LT(at(k.x, k.y), 50.0f);
        EXPECT_GT(at(k.x + 1, k.y), 0.2f);
        // Symmetry can be compared only for the centred spots, which have 15 pixels on every side;
        // d runs to 9 and stays inside the image.
        if (k.x == 15) {
            for (int d = 1; d < 10; ++d) {
                EXPECT_NEAR(at(15 + d, 15), at(15 - d, 15), 1e-5) << d;
                EXPECT_NEAR(at(15, 15 + d), at(15 + d, 15), 1e-5) << d;
                EXPECT_GT(at(15 + d - 1, 15), at(15 + d, 15)) << d;  // falls off
            }
        }
    }
}

TEST(Bloom, NothingToSpreadLeavesTheImage)
{
    // Two pixels of three channels. The 3.0 is above white and would spread, so it is the zero
    // radius, and later the zero intensity, that has to switch the effect off.
    std::vector<float> pixels = {0.5f, 0.9f, 1.0f, 3.0f, 0.0f, 0.0f};
    const std::vector<float> original = pixels;
    vyrBloom_params params;
    params.radius = 0.0f;
    vyr_bloom_apply(pixels, 2, 1, 3, params);
    EXPECT_EQ(pixels, original);
    params.radius = 2.0f;
    params.intensity = 0.0f;
    vyr_bloom_apply(pixels, 2, 1, 3, params);
    EXPECT_EQ(pixels, original);
    // 3 * 1 * 3 asks for 9 floats where the vector holds 6.
    vyr_bloom_apply(pixels, 3, 1, 3, params);  // wrong size: untouched
    EXPECT_EQ(pixels, original);
}

TEST(Bloom, VignettingDarkensTheCornersOnly)
{
    constexpr int N = 9;
    std::vector<float> pixels(N * N * 3, 1.0f);
    vyrBloom_params params;
    // With the bloom switched off, any change in the white image comes from the vignetting.
    params.intensity = 0.0f;
    params.vignetting_intensity = 1.0f;
    vyr_bloom_apply(pixels, N, N, 3, params);
    // Pixel 4, 4 is the exact middle of 9 by 9 and must keep its value, while two opposite corners
    // have to darken equally.
    EXPECT_NEAR(pixels[(4 * N + 4) * 3], 1.0f, 1e-6);
    EXPECT_LT(pixels[0], 0.25f);
    EXPECT_NEAR(pixels[0], pixels[(N * N - 1) * 3], 1e-6);
}

TEST(OutputSet, BloomDriverWritesTheGlaredImage)
{
    testsupport::TempDir dir;
    constexpr int W = 9, H = 9;
    vyrOutput_params params;
    params.floats = {{"radius", 2.0f}, {"intensity", 1.0f}};
    vyrOutput_set set;
    ASSERT_TRUE(set.add(dir.file("glare.exr"), "vyr_bloom", "rgb", params, 3));
    // The bloom driver does not accept a selection without colours.
    EXPECT_FALSE(set.add(dir.file("g.exr"), "vyr_bloom", "f1-1", params, 3));
    ASSERT_TRUE(set.open(W, H, 3));
    BlockPtr block(vyr_output_block_new(0, 0, W, H, 3));
    // Lights only the red of the middle pixel, so the checks below look at red there and at its
    // right neighbour.
    vyr_output_block_pixels(block.get())[(4 * W + 4) * 3] = 20.0f;
    vyr_output_block(set, *block);
    ASSERT_EQ(vyr_output_save_images(set).size(), 1u);
    vyrImage_data image;
    ASSERT_TRUE(vyr_image_load(dir.file("glare.exr"), image));
    ASSERT_EQ(image.width, W);
    // The index uses the channel count of the loaded image instead of assuming the three that were
    // written.
    EXPECT_GT(image.pixels[(4 * W + 5) * image.channels], 0.1f);
    EXPECT_LT(image.pixels[(4 * W + 4) * image.channels], 20.0f);
}

TEST(Bloom, AberrationPartsTheChannelsTowardsTheBorders)
{
    // A bright column right of the centre: red moves outwards, blue inwards,
    // green (share 0) stays.
    constexpr int W = 41, H = 5, C = 3;
    std::vector<float> pixels(W * H * C, 0.0f);
    for (int y = 0; y < H; ++y)
        for (int c = 0; c < C; ++c)
            pixels[(size_t(y) * W + 30) * C + c] = 1.0f;
    vyrBloom_params params;
    params.intensity = 0.0f;
    params.ca_strength = 20.0f;  // 20 % of the distance to the centre
    // Each share is multiplied by the strength to scale the distance from the centre: red gets 1 +
    // 0.2 * 1 = 1.2, blue 1 - 0.2 * 0.5 = 0.9. The column starts 10 pixels right of the centre at
    // x 20.
    params.ca_color = {1.0f, 0.0f, -0.5f};
    vyr_bloom_apply(pixels, W, H, C, params);
    // Finds the brightest column of one channel in the middle row, y 2. The strict comparison
    // keeps the leftmost of equal values.
    auto peak = [&](int c) {
        int best = 0;
        for (int x = 0; x < W; ++x)
            if (pixels[(2 * W + x) * C + c] > pixels[(2 * W + best) * C + c])
                best = x;
        return best;
    };
    EXPECT_EQ(peak(0), 32);  // 20 + 10 * 1.2
    EXPECT_EQ(peak(1), 30);
    EXPECT_EQ(peak(2), 29);  // 20 + 10 * 0.9
    EXPECT_EQ(pixels[(2 * W + 20) * C + 0], 0.0f) << "the centre does not move";
}

#include "vyrrender/images/vyroutput_display.h"

namespace {

// Counts the calls of makeDisplayLike, which tells a registered factory from a built-in driver.
int g_made = 0;

// Makes a display driver under another name. The type is rewritten before the setup is passed on,
// since the create call would otherwise be asked for the registered name again.
std::unique_ptr<vyrOutput_driver> makeDisplayLike(vyrOutput_setup setup)
{
    ++g_made;
    setup.type = "qtgui";
    return vyr_output_driver_create(std::move(setup));
}

} // namespace

TEST(OutputSet, DisplaySinkKeepsTheImageAndWritesNoFile)
{
    // The frame belongs to the program and not to a set, so one left by an earlier test would make
    // the next check fail.
    vyr_display_clear();
    vyrDisplay_frame shown;
    EXPECT_FALSE(vyr_display_frame_get(shown));
    vyrOutput_params params;
    params.ints = {{"style_id", 4}, {"animation_mode", 1}};
    vyrOutput_set set;
    ASSERT_TRUE(set.add("label", "qtgui", "rgba", params, 4));
    ASSERT_TRUE(set.open(3, 2, 4));
    vyr_output_block(set, *sampleBlock(0, 0, 3, 2, 4));
    EXPECT_TRUE(vyr_output_save_images(set).empty()) << "the display is not a file";
    ASSERT_TRUE(vyr_display_frame_get(shown));
    EXPECT_EQ(shown.style_id, 4);
    EXPECT_TRUE(shown.animation_mode);
    EXPECT_FALSE(shown.animation_end);
    ASSERT_EQ(shown.image.channels, 4);
    // The alpha of the last pixel: (1 * 3 + 2) * 4 + 3 = 23, the last of 24 floats.
    EXPECT_EQ(shown.image.pixels[(1 * 3 + 2) * 4 + 3], blockSample(2, 1, 3));
    // Saving again without a new block must still publish a frame with a higher serial.
    const uint64_t first = shown.serial;
    vyr_output_save_images(set);
    ASSERT_TRUE(vyr_display_frame_get(shown));
    EXPECT_GT(shown.serial, first);
    EXPECT_TRUE(vyr_output_check_input()) << "nobody to wait for";
}

TEST(OutputSet, RegisteredTypesAreMadeByTheirFactoryUntilRemoved)
{
    g_made = 0;
    vyrOutput_set set;
    EXPECT_FALSE(set.add("x", "module_tonemap", "rgba", {}, 4));
    vyr_output_driver_register("module_tonemap", makeDisplayLike);
    vyr_output_driver_register("png", makeDisplayLike);  // the library's own stay
    EXPECT_TRUE(set.add("x", "module_tonemap", "rgba", {}, 4));
    EXPECT_TRUE(set.add("x.png", "png", "rgb", {}, 4));
    // Both adds worked but only module_tonemap came through the factory; a count of 2 would mean
    // that png had been replaced.
    EXPECT_EQ(g_made, 1);
    // A null factory removes the entry. The registry outlives the set, so an entry left here would
    // reach later tests.
    vyr_output_driver_register("module_tonemap", nullptr);
    vyr_output_driver_register("png", nullptr);
    EXPECT_FALSE(set.add("x", "module_tonemap", "rgba", {}, 4));
}

namespace {

// Doubles the colour of every pixel it is given.
class DoublingToneMap : public vyrOutput_driver {
public:
    using vyrOutput_driver::vyrOutput_driver;
    // Only counts pixels and stores nothing, which is why this output adds no name to the saved
    // files.
    void write_block(const vyrOutput_block &block) override { seen += block.width * block.height; }
    bool tone_maps() const override { return true; }
    // Changes the block in place. m_floats is the step from pixel to pixel, of which the first
    // three floats are doubled; alpha and extra floats pass through. A pixel must have at least
    // three floats.
    void tone_map(vyrOutput_block &block) override
    {
        float *p = vyr_output_block_pixels(&block);
        for (int i = 0; i < block.width * block.height; ++i, p += m_floats)
            for (int c = 0; c < 3; ++c)
                p[c] *= 2.0f;
    }
    // Static because the set holds the driver, so the test has no object to ask.
    static int seen;
};
int DoublingToneMap::seen = 0;

std::unique_ptr<vyrOutput_driver> makeDoubling(vyrOutput_setup setup)
{
    return std::make_unique<DoublingToneMap>(std::move(setup));
}

} // namespace

// The tone map restyles what the files get; the display and the caller's
// block keep the render as it was.
TEST(OutputSet, ToneMapStylesTheBlocksOfTheOutputsAfterItButNotTheDisplay)
{
    testsupport::TempDir dir;
    vyr_display_clear();
    vyr_output_driver_register("test_doubling", makeDoubling);
    DoublingToneMap::seen = 0;
    constexpr int W = 4, H = 3, F = 4;  // rgba
    vyrOutput_set set;
    ASSERT_TRUE(set.add(dir.file("before.exr"), "exr", "rgb", {}, 4));
    // The order of adding matters. before.exr comes ahead of the tone map and stays plain, while
    // after.exr follows it and is doubled. The display also follows it, so its plain pixels show
    // an exemption and not just a matter of position.
    ASSERT_TRUE(set.add(dir.file("x.exr"), "test_doubling", "rgba", {}, 4));
    ASSERT_TRUE(set.add("label", "qtgui", "rgb", {}, 4));
    ASSERT_TRUE(set.add(dir.file("after.exr"), "exr", "rgba", {}, 4));
    ASSERT_TRUE(set.open(W, H, F));
    const BlockPtr block = sampleBlock(0, 0, W, H, F);
    vyr_output_block(set, *block);
    const std::vector<std::string> files = vyr_output_save_images(set);
    // Removed ahead of the checks below, because a failing ASSERT there would leave the test early
    // and keep the type registered.
    vyr_output_driver_register("test_doubling", nullptr);

    // Each of the 4 * 3 = 12 pixels reaches the tone map driver once.
    EXPECT_EQ(DoublingToneMap::seen, W * H);
    EXPECT_EQ(vyr_output_block_pixels(block.get())[1], blockSample(0, 0, 1)) << "the caller's block is left alone";
    EXPECT_EQ(files, (std::vector<std::string>{dir.file("before.exr"), dir.file("after.exr")}));
    vyrImage_data before, after;
    ASSERT_TRUE(vyr_image_load(dir.file("before.exr"), before));
    ASSERT_TRUE(vyr_image_load(dir.file("after.exr"), after));
    vyrDisplay_frame shown;
    ASSERT_TRUE(vyr_display_frame_get(shown));
    const int x = 3, y = 2;
    for (int c = 0; c < 3; ++c) {
        EXPECT_FLOAT_EQ(before.pixels[size_t((y * W + x) * before.channels + c)], blockSample(x, y, c));
        EXPECT_FLOAT_EQ(shown.image.pixels[size_t((y * W + x) * 3 + c)], blockSample(x, y, c));
        EXPECT_FLOAT_EQ(after.pixels[size_t((y * W + x) * after.channels + c)], 2.0f * blockSample(x, y, c));
    }
    EXPECT_FLOAT_EQ(after.pixels[size_t((y * W + x) * after.channels + 3)], blockSample(x, y, 3)) << "alpha untouched";
}
