// The image-style module in a running engine host on the cube fixture, and
// the vyr_style driver styling the blocks of an image output.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numeric>
#include <sstream>

#include "kscene/engine/chunks/kfileset.h"
#include "kscene/engine/krenderprocess.h"
#include "kscene/engine/krtengine.h"
#include "kscene/imagestyle/imagestylemodule.h"
#include "kscene/imagestyle/styleoutputdriver.h"
#include "rtapi/api/vyrrt_api.h"
#include "rtapi/settings/vyrrt_settings.h"
#include "support/outputblocks.h"
#include "support/testsupport.h"
#include "vyrrender/images/vyroutput_display.h"
#include "vyrrender/render/vyrrenderers.h"
#include "vyrrender/shaders/vyrshader.h"

using namespace vyr;

namespace {

namespace words = vyrRT_settings_words;

// Engine host with the module loaded but scene setup still to be done, so a test can change the
// scene's settings before the module reads them. A test that needs styles calls setupScene itself,
// and StyleDriver below does so for the output tests. createStyle and setStyle act on the store at
// once, while a switch needs the feedback events, which makeCurrent processes.
class StyleEngine : public testing::Test {
protected:
    void SetUp() override
    {
        m_module = std::make_shared<ImageStyleModule>();
        const std::string scene = testsupport::fixturePath("scenes/cube.qsn");
        m_engine.setVersion(9, 0, 0);
        m_engine.setApplicationPath(testsupport::binaryDir() + "/test_imagestyle");
        m_engine.setSceneFile(scene);
        m_engine.addModule(m_module);
        ASSERT_EQ(m_engine.init(), VYR_RT_SUCCESS);
        ASSERT_EQ(m_engine.loadScene(scene), VYR_RT_SUCCESS);
    }
    void TearDown() override { m_engine.exit(); }

    // The pointer is dereferenced unchecked, so this is for use after SetUp has started the
    // engine.
    vyrRT_api &api() { return *m_engine.api(); }

    // Reads gain and gamma from the engine's image settings, which is where the current style's
    // values end up. The outputs are written only when the settings could be read.
    void imageSettings(float &gain, float &gamma)
    {
        vyrRT_settings s{};
        ASSERT_TRUE(api().settings_get(2, &s));
        gain = words::get<float>(s, 0);
        gamma = words::get<float>(s, 1);
    }

    // Creates a basic style and stores its record. It does not become current; that takes
    // makeCurrent.
    int32_t basicStyle(float exposure, bool bloom = false)
    {
        const int32_t id = m_module->createStyle(ImageStyleBasic);
        ImageStyleData r(ImageStyleBasic);
        r.setFloat(StyleExposure, exposure);
        r.setBool(StyleBloom, bloom);
        // With strength 0 the bloom step is present but adds nothing to the picture. A test can
        // thus force the path that needs the whole image and still know the exact pixels.
        r.setFloat(StyleBloomStrength, 0.0f);
        r.setFloat(StyleBloomRadius, 3.0f);
        EXPECT_TRUE(m_module->setStyle(id, r));
        return id;
    }

    // setCurrentStyle only asks for the switch; processing the feedback events carries it out.
    // Without the second line a test would still see the old style.
    void makeCurrent(int32_t id)
    {
        m_module->setCurrentStyle(id);
        m_engine.processFeedbackEvents();
    }

    KRTEngine m_engine;
    std::shared_ptr<ImageStyleModule> m_module;
};

} // namespace

TEST_F(StyleEngine, ASceneWithoutStylesGetsOneFromItsOldEffects)
{
    vyrRT_settings effects{};
    // The old effects are set before setupScene, because that is when the module turns them into a
    // style.
    ASSERT_TRUE(api().settings_get(60, &effects));
    words::put<float>(effects, 0, 7.0f);
    words::put<float>(effects, 1, 0.4f);
    *words::at(effects, 6) = 1;
    ASSERT_TRUE(api().settings_set(60, &effects));
    ASSERT_EQ(m_engine.setupScene(), VYR_RT_SUCCESS);
    std::vector<int32_t> ids;
    m_module->styleIds(ids);
    ASSERT_EQ(ids.size(), 1u);
    // The new style is made current during setup, without any event being processed.
    EXPECT_EQ(m_module->currentStyle(), ids[0]);
    ImageStyleData record;
    ASSERT_TRUE(m_module->style(ids[0], &record));
    EXPECT_EQ(record.type(), ImageStyleBasic);
    EXPECT_TRUE(record.value(StyleBloom).b);
    EXPECT_EQ(record.value(StyleBloomRadius).f, 7.0f);
    ASSERT_TRUE(api().settings_get(60, &effects));
    // Setup has cleared the switch it took over; with both on, the bloom would be there twice.
    EXPECT_FALSE(words::getBool(effects, 6)) << "the old effects are off";
    // Other code finds the module through the scene. The cast gives the address of the interface
    // part, so the two pointers can be compared.
    EXPECT_EQ(ImageStyleApi::fromScene(m_engine.scene()).get(), static_cast<ImageStyleApi *>(m_module.get()));
}

TEST_F(StyleEngine, AnUnsetEngineGainLeavesTheNewStylesExposureAlone)
{
    vyrRT_settings image{};
    ASSERT_TRUE(api().settings_get(2, &image));
    // Word 0 is the gain and word 1 the gamma, as in imageSettings; both are zero before setup
    // reads them.
    words::put<float>(image, 0, 0.0f);
    words::put<float>(image, 1, 0.0f);
    api().settings_set(2, &image);
    ASSERT_EQ(m_engine.setupScene(), VYR_RT_SUCCESS);
    std::vector<int32_t> ids;
    m_module->styleIds(ids);
    ASSERT_EQ(ids.size(), 1u);
    ImageStyleData record;
    ASSERT_TRUE(m_module->style(ids[0], &record));
    // An exposure of log2(0) would make every frame black.
    EXPECT_EQ(record.floatOr(StyleExposure, 0.0f), 0.0f);
    // floatOr gives its second argument when the key is absent, so the check passes both for a
    // style without a gamma and for one with a usable value.
    EXPECT_GT(record.floatOr(StyleGamma, 2.0f), 0.0f);
}

// Saves two styles, one of them deleted, and reads the chunks with a second module, as a later
// session would.
TEST_F(StyleEngine, SavedChunksParseBackWithTheCurrentMark)
{
    ASSERT_EQ(m_engine.setupScene(), VYR_RT_SUCCESS);
    const int32_t a = basicStyle(1.5f);
    const int32_t b = m_module->createStyle(ImageStyleFilmic);
    // A style needs a type; -1 is the id for none.
    EXPECT_EQ(m_module->createStyle(ImageStyleNone), -1);
    makeCurrent(a);
    ImageStyleData gone;
    ASSERT_TRUE(m_module->style(b, &gone));
    // Deleting is an edit like any other: read the record, set the mark, store it back.
    gone.setDeleted(true);
    ASSERT_TRUE(m_module->setStyle(b, gone));
    ASSERT_TRUE(m_module->save());
    // Chunks go by style id. The deleted style leaves an empty one, which the reader refuses
    // further down.
    EXPECT_EQ(m_module->findChunk(uint32_t(b)).openStream().str(), "");

    auto reader = std::make_shared<ImageStyleModule>();
    m_engine.addModule(reader);
    // The engine is already running when this module is added, so the test initializes it by hand
    // and also shuts it down itself.
    ASSERT_TRUE(reader->init());
    testsupport::MessageCapture messages;
    ASSERT_TRUE(reader->parseChunk(m_module->findChunk(uint32_t(a))));
    EXPECT_TRUE(messages.contains("Setting current image style to " + std::to_string(a)));
    // The chunk of a carries the current mark, and parsing it makes the style current in the
    // reader without a separate switch.
    EXPECT_EQ(reader->currentStyle(), a);
    ImageStyleData back;
    ASSERT_TRUE(reader->style(a, &back));
    EXPECT_EQ(back.value(StyleExposure).f, 1.5f);
    EXPECT_FALSE(reader->parseChunk(m_module->findChunk(uint32_t(b))));
    reader->shutdown();
}

TEST_F(StyleEngine, SwitchesAndEditsMoveTheEngineSettingsOfTheCurrentStyleOnly)
{
    ASSERT_EQ(m_engine.setupScene(), VYR_RT_SUCCESS);
    // Exposures of 1 and -1 give gains of 2 and 0.5, so the engine's gain tells which style is in
    // force.
    const int32_t a = basicStyle(1.0f);
    const int32_t b = basicStyle(-1.0f);
    makeCurrent(a);
    EXPECT_EQ(m_module->currentStyle(), a);
    float gain, gamma;
    imageSettings(gain, gamma);
    EXPECT_FLOAT_EQ(gain, 2.0f);
    // basicStyle sets no gamma, so this is the default.
    EXPECT_FLOAT_EQ(gamma, 2.0f);
    ImageStyleData r(ImageStyleBasic);
    r.setFloat(StyleExposure, 3.0f);
    // Style b now asks for a gain of 2^3 = 8. As it is not current, the value stays in the store
    // and the engine keeps 2.
    ASSERT_TRUE(m_module->setStyle(b, r));
    imageSettings(gain, gamma);
    EXPECT_FLOAT_EQ(gain, 2.0f) << "another style's edit leaves the engine alone";
    r.setDeleted(true);
    ASSERT_TRUE(m_module->setStyle(b, r));
    ImageStyleSwitchEvent event(b);
    // The return value says that the event was meant for the module; whether the switch took place
    // is in event.success. A deleted style is a handled event and a refused switch.
    EXPECT_TRUE(m_module->handleEvent(&event));
    EXPECT_FALSE(event.success);
    EXPECT_EQ(m_module->currentStyle(), a);
    imageSettings(gain, gamma);
    EXPECT_FLOAT_EQ(gain, 2.0f) << "a refused switch pushes nothing";
    // Storing under an id that was never created fails instead of making a new style.
    EXPECT_FALSE(m_module->setStyle(12345, r));
}

TEST_F(StyleEngine, FrontplatesAreTheStylesFiles)
{
    ASSERT_EQ(m_engine.setupScene(), VYR_RT_SUCCESS);
    const int32_t id = m_module->createStyle(ImageStyleFilmic);
    ImageStyleData r(ImageStyleFilmic);
    r.setString(StyleFrontplatePath, std::string("plates/front.png"));
    ASSERT_TRUE(m_module->setStyle(id, r));
    // A renamed file has to be followed in the stored record, otherwise the collected file list
    // would still name the old path.
    m_module->fileRenamed("plates/front.png", "plates/renamed.png");
    KFileSet files;
    m_module->collectFiles(files);
    ASSERT_EQ(files.files().size(), 1u);
    EXPECT_EQ(files.files().begin()->name, "plates/renamed.png");
    // The owner is the style's id, which ties the file to the style that uses it.
    EXPECT_EQ(files.files().begin()->ownerId, id);
}

// A panorama camera shows no bloom, chromatic aberration or vignette.
TEST_F(StyleEngine, PanoramaCamerasGetNoEffects)
{
    ASSERT_EQ(m_engine.setupScene(), VYR_RT_SUCCESS);
    const int32_t id = basicStyle(0.0f, true);
    vyrCamera *camera = vyr_camera_get(m_engine.scene());
    ASSERT_TRUE(camera);
    // Builds the style's graph anew on each call and looks for a bloom op from the output
    // backwards, so the camera's lens at that moment decides the answer.
    auto bloomed = [&] {
        fuse::Graph graph;
        StyleGraphContext context;
        context.graph = &graph;
        context.input = graph.addImageSource(":image");
        context.styleId = id;
        context.effects = true;
        EXPECT_TRUE(m_module->buildGraph(context));
        for (fuse::Op *op = context.output; op; op = static_cast<fuse::FilterOp *>(op)->input) {
            if (op->kind == fuse::OpKind::Bloom)
                return true;
            // The step of the loop casts the op to a FilterOp, which is valid only for filter
            // kinds. The image source at the end is no filter, so the walk has to stop here first.
            if (!fuse::isFilterKind(op->kind))
                break;
        }
        return false;
    };
    EXPECT_TRUE(bloomed());
    // Only the name of the definition is filled in, and that is enough for the lens to count as a
    // panorama. It is static so that it outlives the shader made from it.
    static vyrShader_definition panorama;
    panorama.name = "lens_panorama_map";
    vyrShader *lens = vyr_shader_create(&panorama);
    vyrShader *saved = camera->lens_shader;
    camera->lens_shader = lens;
    EXPECT_FALSE(bloomed());
    // The camera gets its own lens back before the test lens is deleted, so it does not keep a
    // pointer to freed memory into TearDown.
    camera->lens_shader = saved;
    vyr_shader_delete(lens);
}

// ------------------------------------------------------------ the driver

namespace {

// Adds scene setup and the helpers for output tests: options() describes one small render, write()
// sends blocks through the outputs as a renderer would, and load() reads the file back. The style
// is taken when options() is called, so makeCurrent has to come first.
class StyleDriver : public StyleEngine {
protected:
    void SetUp() override
    {
        StyleEngine::SetUp();
        ASSERT_EQ(m_engine.setupScene(), VYR_RT_SUCCESS);
    }

    vyrRT_render_options options(const std::string &folder, const char *file, int32_t type, bool styled)
    {
        vyrRT_render_options o;
        o.width = 8;
        o.height = 6;
        o.render_folder = folder;
        o.render_filename = file;
        o.output_type = type;
        o.output_driver = "qtgui";
        o.output_format = "rgb";
        // Without a tonemap driver the same pixels go straight to the file, which gives the
        // unstyled image to compare with.
        o.tonemap_driver = styled ? StyleOutputDriver::kType : nullptr;
        o.output_style_id = m_module->currentStyle();
        return o;
    }

    // Four blocks of values in [0, 1) through the outputs.
    void write(const vyrRT_render_options &o)
    {
        // The order is fixed: the options are set, the output is begun with the same options, the
        // blocks follow, and output_end finishes the file.
        ASSERT_TRUE(api().render_options_set(o));
        ASSERT_TRUE(api().output_begin(o));
        for (int y = 0; y < 6; y += 3)
            for (int x = 0; x < 8; x += 4) {
                // A styled render carries alpha as a fourth float per pixel, a plain one only the
                // three colours.
                const int floats = o.tonemap_driver ? 4 : 3;
                vyrOutput_block_ptr block(vyr_output_block_new(x, y, 4, 3, floats));
                float *p = vyr_output_block_pixels(block.get());
                // The index is split into pixel and channel. With 4 floats, i = 21 is channel 21 %
                // 4 = 1 of pixel 5, which lies in column 5 % 4 = 1 and row 21 / 16 = 1 of the
                // block. The sample thus depends only on the position in the image, not on how the
                // image is cut into blocks.
                for (int i = 0; i < 4 * 3 * floats; ++i)
                    p[i] = testsupport::blockSample(x + (i / floats) % 4, y + i / (4 * floats), i % floats) / 400.0f;
                ASSERT_TRUE(api().output_block(block.get()));
            }
        ASSERT_TRUE(api().output_end());
    }

    // On failure the test is marked as failed and the empty image returned, so callers still have
    // to check the size or validity before indexing.
    vyrImage_data load(const std::string &file)
    {
        vyrImage_data image;
        EXPECT_TRUE(vyr_image_load(file, image)) << file;
        return image;
    }
};

} // namespace

// The same blocks are written once without and once with a style of one stop, and the files
// compared pixel by pixel.
TEST_F(StyleDriver, ExposurePlusOneDoublesTheLinearImage)
{
    testsupport::TempDir dir;
    makeCurrent(basicStyle(1.0f));
    write(options(dir.path(), "plain.exr", 2, false));
    // Empties the display so that the frame read below comes from the styled run and not from the
    // plain one.
    vyr_display_clear();
    testsupport::MessageCapture messages;
    write(options(dir.path(), "styled.exr", 2, true));
    EXPECT_TRUE(messages.contains("Style output uses region [0, 8[ x [0, 6["));
    const vyrImage_data plain = load(dir.file("plain.exr")), styled = load(dir.file("styled.exr"));
    ASSERT_EQ(plain.pixels.size(), styled.pixels.size());
    // The allowed error is absolute up to a value of 1 and grows with the pixel above that.
    for (size_t i = 0; i < plain.pixels.size(); ++i)
        ASSERT_NEAR(styled.pixels[i], 2.0f * plain.pixels[i], 2e-3f * std::max(1.0f, plain.pixels[i])) << i;
    vyrDisplay_frame shown;
    ASSERT_TRUE(vyr_display_frame_get(shown));
    EXPECT_NEAR(shown.image.pixels[5], plain.pixels[5], 1e-3f) << "the display gets the unstyled image";

    // An 8-bit file takes the display gamma of the style, written as it is.
    write(options(dir.path(), "styled.png", 5, true));
    const vyrImage_data png = load(dir.file("styled.png"));
    ASSERT_EQ(png.width, 8);
    for (int i = 0; i < 8 * 6; ++i)
        for (int c = 0; c < 3; ++c) {
            const float linear = plain.pixels[size_t(i * plain.channels + c)];
            // One stop doubles the linear value, then the gamma of 2 takes the root: 0.125 becomes
            // 0.25 and then 0.5. Linear values above 0.5 end at 1. The tolerance is two and a half
            // steps of an 8-bit channel.
            const float encoded = std::min(1.0f, std::sqrt(2.0f * linear));
            ASSERT_NEAR(png.pixels[size_t(i * png.channels + c)], encoded, 2.5f / 255.0f) << i << " " << c;
        }
}

// The driver styles each block as it comes unless an effect needs the whole image. Both ways have
// to give the same file, bit for bit.
TEST_F(StyleDriver, BufferedAndBlockByBlockGiveTheSamePixels)
{
    testsupport::TempDir dir;
    makeCurrent(basicStyle(1.0f));
    write(options(dir.path(), "blocks.exr", 2, true));
    // The same exposure with a bloom of strength 0: the op makes the driver collect the image
    // first, but does not change a pixel.
    makeCurrent(basicStyle(1.0f, true));
    testsupport::MessageCapture messages;
    write(options(dir.path(), "buffered.exr", 2, true));
    EXPECT_TRUE(messages.contains("Executing style on buffered image"));
    // The buffer for 8 x 6 pixels is far below one megabyte and is reported as 0.
    EXPECT_TRUE(messages.contains("Allocating buffer block 0 MB"));
    const vyrImage_data blocks = load(dir.file("blocks.exr")), buffered = load(dir.file("buffered.exr"));
    EXPECT_EQ(blocks.pixels, buffered.pixels);
}

TEST_F(StyleDriver, OpenRefusesWithoutAStyleOrWithOtherChannelCounts)
{
    vyrOutput_setup setup;
    setup.type = StyleOutputDriver::kType;
    ASSERT_TRUE(setup.channels.parse("rgbaf1-1", 4));
    StyleOutputDriver five(setup);
    // A driver made by hand has no scene until it is given one, and it needs the scene to get at
    // the styles. noScene below leaves this out.
    five.scene_set(m_engine.scene());
    testsupport::MessageCapture messages;
    // The last argument is the number of floats per pixel, here four of the image and one more.
    // The refusal is about the image's own channels, which must be 3 or 4.
    EXPECT_FALSE(five.open(8, 6, 5));
    EXPECT_TRUE(messages.contains("Style driver needs 3 or 4 image channels\n"));
    StyleOutputDriver noScene(setup);
    EXPECT_FALSE(noScene.open(8, 6, 5));
    // The old image effects get nothing from a styled render.
    five.outputs_seen({"vyr_style", "vyr_bloom", "qtgui", "png"});
    EXPECT_EQ(messages.count(VYR_MSG_CRITICAL, "Legacy image effects output driver not compatible with image styles\n"), 1);
    vyrOutput_setup legacy;
    legacy.type = "vyr_bloom";
    ASSERT_TRUE(legacy.channels.parse("rgb", 3));
    const std::unique_ptr<vyrOutput_driver> bloom = vyr_output_driver_create(legacy);
    ASSERT_TRUE(bloom);
    // Besides the message, the old effects driver is left out when the pixels are handed on.
    EXPECT_FALSE(five.passes_on_to(*bloom));
    EXPECT_TRUE(StyleOutputDriver::isFloatFormat(2));
    EXPECT_FALSE(StyleOutputDriver::isFloatFormat(0));
}

// The image is 8 x 6 and the block covers columns 6 to 10 and rows 4 to 8, so only the 2 x 2
// pixels in the corner are inside. The rest must be dropped before it is written anywhere.
TEST_F(StyleDriver, BlocksReachingOutsideTheImageAreClipped)
{
    testsupport::TempDir dir;
    // Bloom makes the driver buffer the image, so here the block is copied into a buffer of the
    // image's size, where a write past the edge would hit other memory.
    makeCurrent(basicStyle(0.0f, true));
    vyrRT_render_options o = options(dir.path(), "clipped.exr", 2, true);
    ASSERT_TRUE(api().render_options_set(o));
    ASSERT_TRUE(api().output_begin(o));
    testsupport::MessageCapture messages;
    vyrOutput_block_ptr block = testsupport::sampleBlock(6, 4, 5, 5, 4);
    ASSERT_TRUE(api().output_block(block.get()));
    ASSERT_TRUE(api().output_end());
    EXPECT_EQ(messages.count(VYR_MSG_WARNING, "Style output clips a block of 5 x 5 at (6, 4) to the image"), 1);
    const vyrImage_data image = load(dir.file("clipped.exr"));
    ASSERT_TRUE(image.valid());
    // Pixel (7, 5) is the last of the image, index 5 x 8 + 7 = 47. Exposure 0 and the bloom of
    // strength 0 leave its value as it was in the block.
    EXPECT_NEAR(image.pixels[(5 * 8 + 7) * size_t(image.channels)], testsupport::blockSample(7, 5, 0), 0.01f);
}

// With the module set up, still renders and render jobs (which carry the
// render options) leave through the style output driver with the current
// style, also after a switch; nobody has to ask for it.
TEST_F(StyleDriver, FinalRendersLeaveThroughTheCurrentStyle)
{
    vyrRT_render_options o;
    // The options are read without setting any before: scene setup alone has put the style driver
    // and the style's id in.
    ASSERT_TRUE(api().render_options_get(o));
    ASSERT_NE(o.tonemap_driver, nullptr);
    EXPECT_STREQ(o.tonemap_driver, StyleOutputDriver::kType);
    EXPECT_EQ(o.output_style_id, m_module->currentStyle());
    const int32_t other = basicStyle(1.0f);
    makeCurrent(other);
    // The switch has updated the stored options too, so a render started later picks up the new
    // style.
    ASSERT_TRUE(api().render_options_get(o));
    EXPECT_EQ(o.output_style_id, other);
    EXPECT_STREQ(o.tonemap_driver, StyleOutputDriver::kType);
}

// A real render through the facade: the style's exposure shows in the file.
TEST_F(StyleDriver, RenderedStillsCarryTheStyle)
{
    testsupport::TempDir dir;
    double mean[2] = {0, 0};
    // Two renders of the same scene, one stop apart. The second must be twice as bright on
    // average.
    const float exposures[2] = {0.0f, 1.0f};
    for (int i = 0; i < 2; ++i) {
        makeCurrent(basicStyle(exposures[i]));
        vyrRT_render_options o;
        ASSERT_TRUE(api().render_options_get(o));
        o.width = 32;
        o.height = 24;
        o.samples = 4;
        o.render_folder = dir.path();
        o.render_filename = "still" + std::to_string(i) + ".exr";
        o.output_type = 2;
        o.output_driver = nullptr;
        o.tonemap_driver = StyleOutputDriver::kType;
        o.output_style_id = m_module->currentStyle();
        // Goes through the renderer and the outputs in one call, with no blocks made by the test.
        ASSERT_TRUE(api().render_image(o));
        const vyrImage_data image = load(dir.file(o.render_filename));
        ASSERT_TRUE(image.valid());
        mean[i] = std::accumulate(image.pixels.begin(), image.pixels.end(), 0.0) / double(image.pixels.size());
    }
    // A black picture would make the ratio below meaningless.
    ASSERT_GT(mean[0], 0.0);
    // The mean over all pixels is compared, with a tolerance of a tenth, as four samples leave
    // some noise in each picture.
    EXPECT_NEAR(mean[1] / mean[0], 2.0, 0.2);
}

// A job written to the render queue and rendered later by the render
// process's engine host, which has the image-style module too.
TEST(StyleRenderJobs, JobsLeaveThroughTheStyle)
{
    testsupport::TempDir dir;
    // The engine is local to the test instead of coming from the fixture, because it has to be
    // shut down before the render process starts a host of its own.
    KRTEngine engine;
    engine.setVersion(9, 0, 0);
    engine.setApplicationPath(testsupport::binaryDir() + "/test_imagestyle");
    engine.setFurtherFolder(dir.path());
    engine.addModule(std::make_shared<ImageStyleModule>());
    ASSERT_EQ(engine.init(), VYR_RT_SUCCESS);
    ASSERT_EQ(engine.loadScene(testsupport::fixturePath("scenes/cube.qsn")), VYR_RT_SUCCESS);
    ASSERT_EQ(engine.setupScene(), VYR_RT_SUCCESS);
    ASSERT_EQ(engine.api()->render_begin(), 1);
    vyrRT_render_options o;
    ASSERT_TRUE(engine.api()->render_options_get(o));
    o.width = 24;
    o.height = 16;
    o.samples = 2;
    o.render_folder = dir.path();
    o.render_filename = "job.png";
    o.output_type = 5;
    o.output_driver = nullptr;
    o.tonemap_driver = StyleOutputDriver::kType;
    // The scene for the job is written here, and add_to_queue leaves the rendering to another
    // process; the picture itself appears only after KRenderProcess::run.
    o.output_path = dir.file("job.qsn");
    o.add_to_queue = true;
    ASSERT_TRUE(engine.renderImageAsync(o));
    // The job is written in the background. The loop waits until the queue file has content and
    // the engine is idle, for at most 60 seconds; after a timeout the check of the job file below
    // decides.
    const double limit = vyr_get_time() + 60.0;
    while ((testsupport::readFile(dir.file("q.ext")).empty() || engine.api()->is_busy()) && vyr_get_time() < limit)
        vyr_sleep(10);
    engine.exit();
    ASSERT_FALSE(testsupport::readFile(dir.file("job.qsn")).empty());

    // The render process builds its own engine, which knows only the modules this factory returns.
    // Without the style module the driver named in the job would be unknown there.
    KRenderProcess::setModuleFactory(
        [] { return std::vector<std::shared_ptr<KRTModule>>{std::make_shared<ImageStyleModule>()}; });
    KRenderProcess::Arguments arguments;
    arguments.job = dir.file("job.qsn");
    arguments.noWait = true;
    testsupport::MessageCapture messages;
    const int code = KRenderProcess::run(arguments, testsupport::binaryDir() + "/solvane_render");
    // The factory is static, so it is reset before any expectation to keep it out of later tests.
    KRenderProcess::setModuleFactory(nullptr);
    EXPECT_EQ(code, KRenderProcess::kRendered);
    // The region is that of the job, 24 x 16, which shows that the options came along with the
    // scene file.
    EXPECT_TRUE(messages.contains("Style output uses region [0, 24[ x [0, 16["));
    EXPECT_FALSE(messages.contains("Unknown output driver"));
    vyrImage_data image;
    EXPECT_TRUE(vyr_image_load(dir.file("job.png"), image));
    EXPECT_EQ(image.width, 24);
}

// A render layer gets a program of its own, with the gamma of the pass
// format and without the image's effects.
TEST_F(StyleDriver, RenderLayersAreStyledInTheirOwnChannels)
{
    testsupport::TempDir dir;
    makeCurrent(basicStyle(1.0f));
    vyrRT_render_options o = options(dir.path(), "layers.exr", 2, true);
    // The main image is written in the linear type 2 and the layers in the 8-bit type 5, so the
    // two need different gammas and therefore different programs.
    o.layer_output_type = 5;
    // The driver below is made by hand and never sees o itself; the formats reach it only through
    // the options stored here.
    ASSERT_TRUE(api().render_options_set(o));
    vyrOutput_setup setup;
    setup.type = StyleOutputDriver::kType;
    ASSERT_TRUE(setup.channels.parse("rgba", 4));
    StyleOutputDriver driver(setup);
    // Offset and number of floats place each layer in the pixel: the image at 0 to 3, depth at 4
    // and layer1 at 5 to 8. Together that is nine floats, the number given to open and to the
    // block.
    driver.layers_set({vyr_output_layer_make("rgba", 0, 4, 2), vyr_output_layer_make("depth", 4, 1, 3),
                       vyr_output_layer_make("layer1", 5, 4, 10)});
    driver.scene_set(m_engine.scene());
    testsupport::MessageCapture messages;
    ASSERT_TRUE(driver.open(2, 1, 9));
    EXPECT_TRUE(messages.contains("Style will be applied to layer 'layer1'"));
    // One program for the main image and one for layer1. Depth is not a colour and gets none.
    EXPECT_EQ(driver.programCount(), 2u);
    EXPECT_FALSE(driver.buffered());
    vyrOutput_block_ptr block(vyr_output_block_new(0, 0, 2, 1, 9));
    float *p = vyr_output_block_pixels(block.get());
    // Two pixels of nine floats each, all with the same value, so any difference afterwards comes
    // from the driver.
    for (int i = 0; i < 18; ++i)
        p[i] = 0.125f;
    // Works in place: the results are read from the same pixels that were filled above.
    driver.tone_map(*block);
    EXPECT_NEAR(p[0], 0.25f, 1e-6f) << "linear main image: exposure only";
    EXPECT_NEAR(p[3], 0.125f, 1e-6f) << "alpha stays";
    EXPECT_EQ(p[4], 0.125f) << "the depth float is left alone";
    EXPECT_NEAR(p[5], 0.5f, 1e-6f) << "the pass is gamma-encoded: (2 x 0.125)^(1/2)";
    // The alpha of the layer stays as it was, like that of the main image.
    EXPECT_NEAR(p[8], 0.125f, 1e-6f);
}
