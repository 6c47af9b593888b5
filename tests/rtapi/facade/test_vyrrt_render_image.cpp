/*
 * Checks how a picture gets from the render options to its outputs. The options decide which pixel
 * buffers exist, which channel range each one gets and which files are written, and the first
 * tests check that mapping without rendering. The next ones render the cube scene and look at the
 * files, messages and failures. The last ones pass image blocks in by hand, in the order
 * output_begin, output_block, output_end, and follow them to the files, a raw buffer, a tone-map
 * driver and the display.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "facadetest.h"
#include "rtapi/render/vyrrt_render_image.h"
#include "rtapi/render/vyrrt_render_info.h"
#include "rtapi/render/vyrrt_render_layers.h"
#include "rtapi/api/vyrrt_session.h"
#include "vyrrender/images/vyrimageio.h"

namespace {

using facadetest::CubeApi;

// Opens the file for reading, so a link counts by its target and a link to nothing counts as
// missing.
bool exists(const std::string &path) { return std::ifstream(path).good(); }

// Lists whatever is not a directory, at any depth, so leftover temporaries show up as well as
// finished pictures. The folder must exist, because the iterator throws otherwise.
std::vector<std::string> filesBelow(const std::string &folder)
{
    std::vector<std::string> files;
    for (const auto &entry : std::filesystem::recursive_directory_iterator(folder))
        if (!entry.is_directory())
            files.push_back(entry.path().string());
    return files;
}

// Starts from the session's current options and cuts the work down to 64 by 48 pixels with 2
// samples. With no display driver, the picture goes to the file alone unless a test installs more.
vyrRT_render_options tinyOptions(vyrRT_api &api, const std::string &folder)
{
    vyrRT_render_options options;
    EXPECT_TRUE(api.render_options_get(options));
    options.width = 64;
    options.height = 48;
    options.samples = 2;
    options.render_folder = folder;
    options.render_filename = "cube.png";
    options.output_type = 5;
    options.output_driver = nullptr;
    return options;
}

// Takes pointers to the bool members, so a test row can name the buffers it wants while the other
// options keep their defaults.
vyrRT_render_options withBuffers(std::initializer_list<bool vyrRT_render_options::*> buffers)
{
    vyrRT_render_options options;
    for (auto buffer : buffers)
        options.*buffer = true;
    return options;
}

using O = vyrRT_render_options;

} // namespace

TEST(RenderLayers, ChannelRangesCountsAndRawFormat)
{
    // Ranges count from 1 and leave out the picture's own three channels. Depth takes one float
    // and normals take three, giving f1-1 and f2-4; the pixel then has 3 + 4 = 7 channels. Without
    // depth the normals move up to f1-3, so a range depends on which buffers come before it.
    const struct {
        vyrRT_render_options options;
        std::vector<std::string> expected;  // name=range of the pixel-buffer shader
        int channels;
        const char *raw;
    } cases[] = {
        {withBuffers({&O::render_depth, &O::render_normals}), {"depth_buffer=f1-1", "normal_buffer=f2-4"}, 7, "rgbf1-4"},
        {withBuffers({&O::render_normals}), {"normal_buffer=f1-3"}, 6, "rgbf1-3"},
        {withBuffers({&O::diffuse_pass, &O::lighting_pass, &O::label_pass}),
         {"diffuse_buffer=f1-3", "direct_lighting_buffer=f4-6", "label_buffer=f7-10"}, 13, "rgbf1-10"},
        {vyrRT_render_options(), {}, 3, "rgb"},
    };
    for (const auto &c : cases) {
        std::vector<std::string> got;
        for (const auto &p : vyrRT_buffer_parameters(c.options, {}))
            got.push_back(p.name + "=" + p.value);
        EXPECT_EQ(got, c.expected);
        EXPECT_EQ(vyrRT_session::channel_count(c.options, {}), c.channels);
        EXPECT_EQ(vyrRT_session::raw_format(c.options, {}), c.raw);
    }
    // Alpha changes rgb to rgba in front of the range but does not shift the buffer numbers, which
    // still start at f1.
    vyrRT_render_options alpha = withBuffers({&O::render_depth, &O::render_normals});
    alpha.output_alpha = true;
    alpha.output_type = 5;
    EXPECT_EQ(vyrRT_session::raw_format(alpha, {}), "rgbaf1-4");
    alpha.output_type = 0;  // jpeg has no alpha
    EXPECT_EQ(vyrRT_session::raw_format(alpha, {}), "rgbf1-4");
}

TEST(RenderLayers, InactiveLayersKeepTheirPlaceButNoChannels)
{
    vyrRT_render_options options;
    options.render_render_layers = true;
    options.render_depth = true;
    // Two names for three layers: the third gets a name made from its index. The second layer is
    // inactive.
    const auto layers = vyrRT_render_layers({"front", "back"}, {true, false, true}, {});
    ASSERT_EQ(layers.size(), 3u);
    EXPECT_EQ(layers[2].name, "layer2");
    std::vector<std::string> lists;
    for (const auto &p : vyrRT_buffer_parameters(options, layers))
        if (p.name == "render_layers")
            lists.push_back(p.value);
    // Depth holds f1, so the first layer starts at f2 and takes four channels. The inactive layer
    // keeps an empty entry, which keeps the list in step with the layers, and the third goes on at
    // f6 with no gap.
    EXPECT_EQ(lists, (std::vector<std::string>{"f2-5", "", "f6-9"}));
    // Three for the picture, one for depth and four for each of the two active layers: 12 in all.
    EXPECT_EQ(vyrRT_session::channel_count(options, layers), 3 + 1 + 8);
    // A cleared selection bit turns a layer off; layers past the selection stay on.
    EXPECT_FALSE(vyrRT_render_layers({}, {true, true}, {0x1u})[1].active);
    // An empty selection switches nothing off.
    EXPECT_TRUE(vyrRT_render_layers({}, {true}, {})[0].active);

    // The inactive layer gets no file, which leaves depth and two layers. The suffix goes in
    // before the extension, and the folder part with its backslashes stays as it was.
    const auto files = vyrRT_output_files(options, "C:\\out\\car.png", layers);
    ASSERT_EQ(files.size(), 3u);
    EXPECT_EQ(files[0].path, "C:\\out\\car_depth.exr");
    EXPECT_EQ(files[2].path, "C:\\out\\car_layer2.png");
}

TEST(RenderLayers, PsdLayerTypesUseTheXyzForm)
{
    vyrRT_render_options options = withBuffers({&O::render_depth, &O::diffuse_pass, &O::render_clown});
    // Type 5 keeps separate exr and png files, type 6 moves the colour buffers to xyz but leaves
    // depth as exr, and type 7 moves depth as well.
    const struct {
        int32_t type;
        std::vector<std::string> paths;
    } cases[] = {
        {5, {"x_depth.exr", "x_diffuse.exr", "x_clown.png"}},
        {6, {"x_depth.exr", "x_diffuse.xyz", "x_clown.xyz"}},
        {7, {"x_depth.xyz", "x_diffuse.xyz", "x_clown.xyz"}},
    };
    for (const auto &c : cases) {
        options.layer_output_type = c.type;
        std::vector<std::string> paths;
        for (const auto &file : vyrRT_output_files(options, "x.tif", {}))
            paths.push_back(file.path);
        EXPECT_EQ(paths, c.paths) << c.type;
    }
}

TEST(RenderLayers, ImageFormatTable)
{
    const char *name = nullptr, *colour = nullptr, *extension = nullptr;
    // Asking for alpha is a wish, not a demand: jpeg still answers rgb, while format 2 answers
    // rgba.
    ASSERT_TRUE(vyr_image_format_info(0, true, &name, &colour, &extension));
    EXPECT_STREQ(name, "jpeg");
    EXPECT_STREQ(colour, "rgb");
    EXPECT_STREQ(extension, "jpg");
    // An output the caller does not need may be passed as null, as the extension is here.
    ASSERT_TRUE(vyr_image_format_info(2, true, &name, &colour, nullptr));
    EXPECT_STREQ(colour, "rgba");
    // Numbers without a format return false, so a caller has to check the result before using the
    // names.
    EXPECT_FALSE(vyr_image_format_info(4, false, &name, nullptr, nullptr));
    EXPECT_FALSE(vyr_image_format_info(9, false, &name, nullptr, nullptr));
}

TEST_F(CubeApi, RenderImageWritesPngAndExrBuffers)
{
    testsupport::TempDir dir;
    vyrRT_render_options options = tinyOptions(*m_api, dir.path());
    options.render_depth = true;
    options.render_normals = true;
    ASSERT_TRUE(m_api->render_image(options));
    for (const char *name : {"cube.png", "cube_depth.exr", "cube_normals.exr"})
        EXPECT_TRUE(exists(dir.file(name))) << name;

    vyrImage_data depth, normals;
    std::string error;
    ASSERT_TRUE(vyr_image_load(dir.file("cube_depth.exr"), depth, &error)) << error;
    ASSERT_TRUE(vyr_image_load(dir.file("cube_normals.exr"), normals, &error)) << error;
    EXPECT_EQ(depth.channel_names, std::vector<std::string>{"Z"});
    EXPECT_EQ(normals.channel_names, (std::vector<std::string>{"X", "Y", "Z"}));
    ASSERT_EQ(depth.width, 64);
    ASSERT_EQ(depth.height, 48);
    int hits = 0;
    for (int i = 0; i < 64 * 48; ++i) {
        // A depth of 0 or less marks a pixel that hit nothing, and it has no normal to check.
        if (depth.pixels[i] <= 0)
            continue;
        ++hits;
        // Depth has one float per pixel and normals have three, so the same pixel sits at i in one
        // image and at i * 3 in the other.
        const float *n = &normals.pixels[i * 3];
        EXPECT_NEAR(std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]), 1.0, 1e-3);
    }
    // Requires more than 307 of the 3072 pixels to be hits; with none, the loop above would have
    // checked nothing and still passed.
    EXPECT_GT(hits, 64 * 48 / 10);

    vyrRT_render_info info;
    ASSERT_TRUE(m_api->render_info_get(&info));
    // Three colour channels, one for depth and three for normals.
    EXPECT_EQ(info.channels, 7);
    EXPECT_EQ(info.output_files.size(), 3u);
}

// Links planted at every name the render's temporaries could take point
// outside its folder; a render killed before its commit left a temporary.
TEST_F(CubeApi, ARenderWritesOnlyInsideItsFolder)
{
    testsupport::TempDir dir, outside;
    const std::string victim = outside.file("victim");
    testsupport::writeFile(victim, "the user's own file");
    const std::string target = dir.file("cube.png");
    const std::string killed = testsupport::killedWritersTemporary(target);
    // Confirms that the leftover is there before the render, so that its absence afterwards means
    // it was removed.
    ASSERT_TRUE(exists(killed));
    const testsupport::PlantedLinks links(target, victim);
    ASSERT_TRUE(m_api->render_image(tinyOptions(*m_api, dir.path())));
    EXPECT_EQ(links.damage(), "");
    struct stat st {};
    // lstat looks at the name itself. A plain stat would follow a link to the victim, which is a
    // regular file too, and the check would pass wrongly.
    ASSERT_EQ(::lstat(target.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode)) << "the picture is a file of its own, not a link";
    vyrImage_data image;
    std::string error;
    EXPECT_TRUE(vyr_image_load(target, image, &error)) << error;
    EXPECT_FALSE(exists(killed)) << "the killed render's temporary went with the next render of its name";

    // A link at the picture's own name is not written through.
    ASSERT_EQ(::unlink(target.c_str()), 0);
    ASSERT_EQ(::symlink(victim.c_str(), target.c_str()), 0);
    testsupport::MessageCapture messages;
    m_api->render_image(tinyOptions(*m_api, dir.path()));
    EXPECT_TRUE(messages.contains("is a link: it is not replaced")) << messages.all();
    EXPECT_EQ(testsupport::readFile(victim), "the user's own file");
}

TEST_F(CubeApi, ExrMainImageCarriesTheBuffersAsLayers)
{
    testsupport::TempDir dir;
    vyrRT_render_options options = tinyOptions(*m_api, dir.path());
    options.render_filename = "cube.exr";
    options.output_type = 2;
    options.render_depth = true;
    // The realtime loop is running when the image render starts, so this also covers a render that
    // has to interrupt it.
    ASSERT_TRUE(m_api->render_begin() == 1);
    ASSERT_TRUE(m_api->render_image(options));
    m_api->render_stop();
    vyrImage_data image;
    std::string error;
    ASSERT_TRUE(vyr_image_load(dir.file("cube.exr"), image, &error)) << error;
    // In an exr the buffers travel inside the main file, with the buffer name in front of the
    // channel. Four floats per pixel follow from this, which is why red is read at i * 4 below.
    EXPECT_EQ(image.channel_names, (std::vector<std::string>{"R", "G", "B", "depth.Z"}));
    float brightest = 0;
    for (int i = 0; i < 64 * 48; ++i)
        brightest = std::max(brightest, image.pixels[i * 4]);
    EXPECT_GT(brightest, 0.f);
}

TEST_F(CubeApi, OptionsOnlyStoresAndRaisesTheSize)
{
    testsupport::TempDir dir;
    vyrRT_render_options options = tinyOptions(*m_api, dir.path());
    options.width = 8;
    // The call succeeds without rendering: it stores the options, raises the width of 8 to 16,
    // leaves the height of 48 alone and writes no file.
    options.options_only = true;
    ASSERT_TRUE(m_api->render_image(options));
    vyrRT_render_options stored;
    ASSERT_TRUE(m_api->render_options_get(stored));
    EXPECT_EQ(stored.width, 16);
    EXPECT_EQ(stored.height, 48);
    EXPECT_FALSE(exists(dir.file("cube.png")));
}

TEST_F(CubeApi, AnimationWritesEveryFrameAndRestoresThePatternPath)
{
    testsupport::TempDir dir;
    vyrRT_render_options options = tinyOptions(*m_api, dir.path());
    options.samples = 1;
    options.animation_rendering = true;
    // Both ends are included and count from 0, while file names count from 1: frames 0 to 2 become
    // frame.1.png to frame.3.png.
    options.animation_first_frame = 0;
    options.animation_last_frame = 2;
    options.animation_filenames = "frame.%d.png";
    ASSERT_TRUE(m_api->render_image(options));
    for (const char *name : {"frame.1.png", "frame.2.png", "frame.3.png"})
        EXPECT_TRUE(exists(dir.file(name))) << name;
    vyrRT_render_info info;
    ASSERT_TRUE(m_api->render_info_get(&info));
    EXPECT_EQ(info.output_files.size(), 3u);

    // The range still runs to 2, but with single_frame set the render stops after the first file.
    options.single_frame = true;
    options.animation_filenames = "single.%d.png";
    ASSERT_TRUE(m_api->render_image(options));
    EXPECT_TRUE(exists(dir.file("single.1.png")));
    EXPECT_FALSE(exists(dir.file("single.2.png")));
}

// The phases are notes, below the default verbosity.
struct Verbosity {
    explicit Verbosity(int16_t level) { vyr_set_verbosity(level); }
    ~Verbosity() { vyr_set_verbosity(m_saved); }
    // Member initialisers run before the constructor's body, so this reads the old level before
    // the new one is set, and the destructor can put it back.
    int16_t m_saved = vyr_get_verbosity();
};

TEST_F(CubeApi, StillRenderLogsItsPhasesInOrderAndItsTime)
{
    testsupport::TempDir dir;
    // Needs a name: an unnamed object would be destroyed at the end of this statement and the
    // notes would be dropped again before the render.
    const Verbosity notes(0);
    testsupport::MessageCapture messages;
    ASSERT_TRUE(m_api->render_image(tinyOptions(*m_api, dir.path())));
    // Each pattern must match the whole message, line end included. The address and the seconds
    // vary from run to run, so they are matched by form, with exactly two decimals for the time.
    const struct {
        std::regex text;
        vyrMessageLevel level;
    } phases[] = {{std::regex("Prepare renderer\n"), VYR_MSG_VNOTE},
                  {std::regex("Install renderer\n"), VYR_MSG_VNOTE},
                  {std::regex("Render image 0x[0-9a-f]+\n"), VYR_MSG_VNOTE},
                  {std::regex("Begin rendering\n"), VYR_MSG_INFO},
                  {std::regex("cube: [0-9]+\\.[0-9]{2} secs\n"), VYR_MSG_IMPORTANT},
                  {std::regex("Restore realtime settings\n"), VYR_MSG_VNOTE}};
    // Index of the phase expected next. It moves on only when that phase turns up, so other
    // messages may come in between, but a phase logged too early is not counted and the final
    // count falls short.
    size_t next = 0;
    for (const testsupport::Message &m : messages.messages())
        if (next < std::size(phases) && std::regex_match(m.text, phases[next].text)) {
            EXPECT_EQ(m.level, phases[next].level) << m.text;
            ++next;
        }
    EXPECT_EQ(next, std::size(phases)) << messages.all();
    // The text is looked for inside the messages, so this allows one time line for the whole
    // render.
    EXPECT_EQ(messages.count(VYR_MSG_IMPORTANT, " secs\n"), 1);
}

TEST(RenderImage, RenderTimeCountsMinutesFromOneMinuteOn)
{
    // Under a locale with a decimal comma the times must still be printed with a point.
    testsupport::DecimalCommaLocale comma;
    testsupport::MessageCapture messages;
    // From 60 seconds on, whole minutes are split off: 75.5 becomes 1 min 15.50 secs and 120
    // becomes 2 min 0.00 secs, while 59.9 stays in seconds.
    vyrRT_render_time_log("car", 75.5);
    vyrRT_render_time_log("car", 59.9);
    vyrRT_render_time_log("car (Animation frame 2 / 3)", 120.0);
    EXPECT_EQ(messages.texts(), (std::vector<std::string>{"car: 1 min 15.50 secs\n", "car: 59.90 secs\n",
                                                          "car (Animation frame 2 / 3): 2 min 0.00 secs\n"}));
    EXPECT_EQ(messages.count(VYR_MSG_IMPORTANT), 3);
}

TEST(RenderImage, OnlyOnePathComponentNamesAnImage)
{
    // Dots are refused only when they make up the whole name as "." or "..", so "a..b" and "..png"
    // pass. Slash and backslash both count as separators, even at the end. The empty name passes
    // and gives just the folder with its slash.
    const struct {
        const char *name;
        bool safe;
    } names[] = {{"cube.png", true}, {"", true}, {"..png", true}, {"a..b", true},  {"../cube.png", false},
                 {"..", false},      {".", false}, {"sub/cube.png", false},      {"/tmp/cube.png", false},
                 {"a\\b.png", false}, {"cube.png/", false}};
    for (const auto &n : names) {
        EXPECT_EQ(vyrRT_output_name_safe(n.name), n.safe) << n.name;
        // A refused name gives an empty path, never a shortened or corrected one.
        EXPECT_EQ(vyrRT_output_path("/r", n.name), n.safe ? std::string("/r/") + n.name : std::string()) << n.name;
    }
}

// A render whose image cannot be written where it belongs fails, and
// writes nothing anywhere.
TEST_F(CubeApi, RenderThatCannotKeepItsImageInTheFolderFails)
{
    testsupport::TempDir dir;
    const std::string renders = dir.file("renders");
    // The folder and its sub-folder really exist, so a write to "sub/inner.png" or
    // "../escaped.png" could succeed if it were tried; the failure has to come from the name.
    ASSERT_EQ(::mkdir(renders.c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((renders + "/sub").c_str(), 0755), 0);
    const struct {
        const char *why;
        std::string folder;
        const char *name;
        bool animation;
    } cases[] = {
        {"missing folder", dir.file("gone"), "cube.png", false},
        {"parent folder", renders, "../escaped.png", false},
        {"sub-folder", renders, "sub/inner.png", false},
        {"absolute", renders, "/tmp/vyr-escaped.png", false},
        {"animation pattern", renders, "../frame.%d.png", true},
        {"animation into a missing folder", dir.file("gone"), "frame.%d.png", true},
    };
    for (const auto &c : cases) {
        testsupport::MessageCapture messages;
        vyrRT_render_options options = tinyOptions(*m_api, c.folder);
        options.samples = 1;
        options.animation_rendering = c.animation;
        // One frame is enough here, since the pattern or the folder is already wrong for the first
        // file.
        options.animation_first_frame = 0;
        options.animation_last_frame = 0;
        (c.animation ? options.animation_filenames : options.render_filename) = c.name;
        EXPECT_FALSE(m_api->render_image(options)) << c.why;
        EXPECT_GT(messages.count(VYR_MSG_CRITICAL, "render"), 0) << c.why << messages.all();
        // Searches from the parent of the render folder, because "../escaped.png" would land there
        // and not below the render folder itself.
        EXPECT_EQ(filesBelow(dir.path()), std::vector<std::string>{}) << c.why;
        EXPECT_FALSE(exists("/tmp/vyr-escaped.png"));
    }
}

TEST(RenderImage, WithoutSessionFails)
{
    testsupport::MessageCapture messages;
    // Created but never initialised, so there is no session; both calls must return false instead
    // of rendering or filling in the info.
    auto api = facadetest::newApi();
    vyrRT_render_options options;
    EXPECT_FALSE(api->render_image(options));
    vyrRT_render_info info;
    EXPECT_FALSE(api->render_info_get(&info));
}

// ---- image blocks fed by the caller

#include "vyrrender/render/vyrimagesampler.h"
#include "support/outputblocks.h"
#include "vyrrender/images/vyroutput.h"

namespace {

using testsupport::blockSample;
using testsupport::sampleBlock;

// Starts from default options, not from the session's, and asks for a small exr of 8 by 6 pixels
// with no display, so the sample values can be read back as floats.
vyrRT_render_options blockOptions(const std::string &folder)
{
    vyrRT_render_options options;
    options.width = 8;
    options.height = 6;
    options.render_folder = folder;
    options.render_filename = "blocks.exr";
    options.output_type = 2;
    options.output_driver = nullptr;
    return options;
}

} // namespace

TEST_F(CubeApi, OutputBlocksInAnyOrderWriteTheImageAndItsBuffers)
{
    testsupport::TempDir dir;
    vyrRT_render_options options = blockOptions(dir.path());
    options.render_depth = true;  // one more float per pixel, after rgb
    ASSERT_TRUE(m_api->output_begin(options));
    // Six blocks of 4 by 2 pixels cover the image, sent from bottom to top and from right to left.
    // Each block must therefore be placed by its own coordinates and not by its order of arrival.
    const int rows[] = {4, 2, 0};
    for (int y : rows)
        for (int x : {4, 0})
            ASSERT_TRUE(m_api->output_block(sampleBlock(x, y, 4, 2, 4).get()));
    ASSERT_TRUE(m_api->output_end());

    // The first number is where the file's channels start in a block's pixel: rgb fills 0 to 2, so
    // depth is read from 3.
    const struct {
        const char *file;
        int first;
        int channels;
    } expected[] = {{"blocks.exr", 0, 3}, {"blocks_depth.exr", 3, 1}};
    for (const auto &e : expected)
        EXPECT_TRUE(testsupport::imageHoldsSamples(dir.file(e.file), 8, 6, e.first, e.channels, 0.02f));
    // The outputs are closed: another block is refused.
    testsupport::MessageCapture messages;
    EXPECT_FALSE(m_api->output_block(sampleBlock(0, 0, 1, 1, 4).get()));
}

TEST_F(CubeApi, OutputBlocksNeedOutputBegin)
{
    testsupport::MessageCapture messages;
    // With no output open, the block and the end call are both refused, and each warns by naming
    // the missing output_begin, hence the count of 2.
    EXPECT_FALSE(m_api->output_block(sampleBlock(0, 0, 2, 2, 3).get()));
    EXPECT_FALSE(m_api->output_end());
    EXPECT_EQ(messages.count(VYR_MSG_WARNING, "output_begin"), 2);

    testsupport::TempDir dir;
    vyrRT_render_options options = blockOptions(dir.path());
    options.width = 0;  // nothing to write into
    // A begin that fails leaves no output open, so the block after it is refused as well.
    EXPECT_FALSE(m_api->output_begin(options));
    EXPECT_FALSE(m_api->output_block(sampleBlock(0, 0, 2, 2, 3).get()));
}

TEST_F(CubeApi, OutputBlocksIntoTheRawBuffer)
{
    testsupport::TempDir dir;
    vyrRT_render_options options = blockOptions(dir.path());
    options.render_raw = true;
    testsupport::MessageCapture messages;
    // Without a target block, begin reports the mistake but still succeeds, so it has to be paired
    // with an end.
    EXPECT_TRUE(m_api->output_begin(options));
    EXPECT_EQ(messages.count(VYR_MSG_CRITICAL, "Need to specify render_raw_block with render_raw = true\n"), 1);
    EXPECT_TRUE(m_api->output_end());

    // The caller owns this memory. The options point to the block and the block points to these
    // floats, so both must live until output_end. The fill of -1 marks floats that were never
    // written.
    std::vector<float> buffer(8 * 6 * 3, -1.0f);
    vyrImage_block raw;
    raw.pixels = buffer.data();
    raw.width = 8;
    raw.height = 6;
    options.raw_block = &raw;
    ASSERT_TRUE(m_api->output_begin(options));
    ASSERT_TRUE(m_api->output_block(sampleBlock(0, 0, 8, 6, 3).get()));
    ASSERT_TRUE(m_api->output_end());
    // The last float of the buffer: pixel (7, 5), third channel, at (5 * 8 + 7) * 3 + 2 = 143. Row
    // length and channel count must both be right for it to match.
    EXPECT_EQ(buffer[(5 * 8 + 7) * 3 + 2], blockSample(7, 5, 2));
    EXPECT_FALSE(exists(dir.file("blocks.exr")));  // raw renders install nothing else
}

TEST(OutputBlocks, WithoutSessionFail)
{
    testsupport::MessageCapture messages;
    auto api = facadetest::newApi();
    EXPECT_FALSE(api->output_begin(vyrRT_render_options()));
    // The null block is not a problem here, as the missing session is reported first, with the
    // same message for all three calls.
    EXPECT_FALSE(api->output_block(nullptr));
    EXPECT_FALSE(api->output_end());
    EXPECT_EQ(messages.count(VYR_MSG_CRITICAL, "API not initialized\n"), 3);
}

#include "vyrrender/images/vyroutput_display.h"

namespace {

// What the tone-map driver of the test was given.
struct ToneMapSeen {
    std::string file;
    std::string format;
    int32_t style_id = 0;
    int channels = 0;
    float last_alpha = -1.0f;
    int pixels = 0;
};
// The driver object is created inside the API and the test gets no pointer to it, so its findings
// are left here.
ToneMapSeen g_toneMap;

class TestToneMap : public vyrOutput_driver {
public:
    // The setup is moved into the base class, so the body reads m_setup; the parameter may already
    // be empty. The record is reset first, so that values from an earlier driver do not carry
    // over.
    explicit TestToneMap(vyrOutput_setup setup) : vyrOutput_driver(std::move(setup))
    {
        g_toneMap = ToneMapSeen();
        g_toneMap.file = m_setup.file;
        g_toneMap.format = m_setup.format;
        g_toneMap.style_id = m_setup.params.int_or("style_id", 0);
        g_toneMap.channels = int(m_setup.channels.offsets.size());
    }
    // Counts pixels over all blocks and keeps the alpha of the last one visited. Reading offset 3
    // requires a setup with four channels, which the tests check separately.
    void write_block(const vyrOutput_block &block) override
    {
        each_pixel(block, [&](int, int, const float *p) {
            g_toneMap.last_alpha = p[m_setup.channels.offsets[3]];
            ++g_toneMap.pixels;
        });
    }
};

std::unique_ptr<vyrOutput_driver> makeToneMap(vyrOutput_setup setup)
{
    return std::make_unique<TestToneMap>(std::move(setup));
}

} // namespace

TEST_F(CubeApi, OutputBlocksReachTheToneMapAndTheDisplay)
{
    testsupport::TempDir dir;
    vyr_output_driver_register("test_tonemap", makeToneMap);
    // Removes any frame left by an earlier test, so that the frame read below can only come from
    // this one.
    vyr_display_clear();
    vyrRT_render_options options = blockOptions(dir.path());
    options.output_driver = "qtgui";
    // The display asks for three channels while the tone map is given four, so both are fed from
    // the same four-float blocks in their own layout.
    options.output_format = "rgb";
    options.tonemap_driver = "test_tonemap";
    options.output_style_id = 7;
    testsupport::MessageCapture messages;
    ASSERT_TRUE(m_api->output_begin(options));
    EXPECT_EQ(messages.count(VYR_MSG_INFO, "Install tonemap driver \"test_tonemap\"\n"), 1);
    ASSERT_TRUE(m_api->output_block(sampleBlock(0, 0, 8, 6, 4).get()));
    ASSERT_TRUE(m_api->output_end());
    vyr_output_driver_register("test_tonemap", nullptr);

    EXPECT_EQ(g_toneMap.file, dir.path() + "/blocks.exr");
    EXPECT_EQ(g_toneMap.format, "rgba");
    EXPECT_EQ(g_toneMap.channels, 4);
    EXPECT_EQ(g_toneMap.style_id, 7);
    // The block is visited up to its last pixel, (7, 5), so the alpha that remains is the one of
    // that pixel.
    EXPECT_EQ(g_toneMap.last_alpha, blockSample(7, 5, 3));
    vyrDisplay_frame shown;
    ASSERT_TRUE(vyr_display_frame_get(shown));
    EXPECT_EQ(shown.style_id, 7);
    ASSERT_EQ(shown.image.width, 8);
    ASSERT_EQ(shown.image.channels, 3);
    // The display packs three floats per pixel, so the green of pixel (7, 5) is at 47 * 3 + 1 =
    // 142.
    EXPECT_EQ(shown.image.pixels[(5 * 8 + 7) * 3 + 1], blockSample(7, 5, 1));
    EXPECT_TRUE(exists(dir.file("blocks.exr")));
    EXPECT_EQ(messages.count(VYR_MSG_WARNING), 0);
}

TEST_F(CubeApi, OutputBlocksWithoutDisplayDriverSaySo)
{
    testsupport::TempDir dir;
    vyrRT_render_options options = blockOptions(dir.path());
    options.output_driver = "no_such_display";
    testsupport::MessageCapture messages;
    // An unknown display driver costs a warning but does not fail the begin, so the file output
    // goes on without it.
    ASSERT_TRUE(m_api->output_begin(options));
    EXPECT_EQ(messages.count(VYR_MSG_INFO, "No tonemap driver specified\n"), 1);
    EXPECT_EQ(messages.count(VYR_MSG_WARNING, "Cannot initialize output driver \"no_such_display\"\n"), 1);
    ASSERT_TRUE(m_api->output_block(sampleBlock(0, 0, 8, 6, 3).get()));
    EXPECT_TRUE(m_api->output_end());
    EXPECT_TRUE(exists(dir.file("blocks.exr"))) << "the image file is written all the same";
}

// A rendered frame reaches its outputs as blocks: the tone map and the
// display take the image, only real files are listed as written.
TEST_F(CubeApi, RenderImageFeedsEveryInstalledOutput)
{
    testsupport::TempDir dir;
    vyr_output_driver_register("test_tonemap", makeToneMap);
    vyr_display_clear();
    vyrRT_render_options options = tinyOptions(*m_api, dir.path());
    options.output_driver = "qtgui";
    options.tonemap_driver = "test_tonemap";
    // The result is kept and checked after the driver's name is cleared; an ASSERT on the call
    // itself would leave the test driver registered when the render fails.
    const bool rendered = m_api->render_image(options);
    vyr_output_driver_register("test_tonemap", nullptr);
    ASSERT_TRUE(rendered);

    // The count must equal the 3072 pixels of the image, so blocks that are missing or delivered
    // twice would show.
    EXPECT_EQ(g_toneMap.pixels, 64 * 48);
    EXPECT_EQ(g_toneMap.channels, 4);
    EXPECT_EQ(g_toneMap.file, dir.file("cube.png"));
    vyrDisplay_frame shown;
    ASSERT_TRUE(vyr_display_frame_get(shown));
    ASSERT_EQ(shown.image.width, 64);
    ASSERT_EQ(shown.image.height, 48);
    // At least one value above 0 shows that the display received the rendered picture and not an
    // empty frame of the right size.
    EXPECT_GT(*std::max_element(shown.image.pixels.begin(), shown.image.pixels.end()), 0.f);
    vyrRT_render_info info;
    ASSERT_TRUE(m_api->render_info_get(&info));
    EXPECT_EQ(info.output_files, std::vector<std::string>{dir.file("cube.png")});
    EXPECT_TRUE(exists(dir.file("cube.png")));
}
