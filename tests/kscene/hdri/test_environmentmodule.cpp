// The environment module in a running engine host on the cube fixture:
// the default environment, chunks saved and parsed back, faulty chunks, the
// switch event, environment files imported back and images loaded through
// the scene.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>

#include "kscene/engine/chunks/kfileset.h"
#include "kscene/engine/krtengine.h"
#include "kscene/hdri/brush.h"
#include "kscene/hdri/element.h"
#include "kscene/hdri/files/environmentimageloader.h"
#include "kscene/hdri/files/environmentmodule.h"
#include "kscene/hdri/files/hdrwriters.h"
#include "kscene/hdri/map.h"
#include "rtapi/api/vyrrt_api.h"
#include "vyrrender/images/vyrimageloader.h"
#include "vyrrender/shaders/vyrrtrtshader.h"
#include "vyrrender/scene/vyrscene.h"
#include "vyrrender/scene/vyrscenedb.h"
#include "vyrrender/render/vyrscenetopt_parts.h"
#include "vyrrender/render/vyrrenderers.h"
#include "vyrrender/shaders/vyrshader.h"
#include "vyrrender/shaders/vyrtype.h"
#include "support/testsupport.h"
#include "vyrrender/pt/ptframeexchange.h"
#include "vyrrender/render/vyrimagesampler.h"
#include "vyrrender/core/vyrrender.h"

using namespace vyr;

namespace {

// A width x height Radiance file whose pixel (x, y) is colour(x, y).
template <class Colour>
bool writeMap(const std::string &file, int width, int height, const Colour &colour)
{
    // The image exists just for this call, and the result is that of writeRadiance(), so callers
    // assert it before they load the file.
    hdri::EnvironmentImagePtr image = hdri::EnvironmentImage::create(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image->at(x, y) = colour(x, y);
    return writeRadiance(file, *image);
}

// Fixture with an engine and a module of its own for each test, as gtest builds a new fixture
// object per test. m_module is the module the engine was started with; reader() adds further ones
// beside it on the same engine.
class EnvironmentEngine : public testing::Test {
protected:
    // Version, application path, scene file and module are in place before init(); the scene is
    // loaded and set up after it. A failed ASSERT here makes gtest skip the test body, while
    // TearDown() still runs.
    void SetUp() override
    {
        m_module = EnvironmentModule::create();
        const std::string scene = testsupport::fixturePath("scenes/cube.qsn");
        m_engine.setVersion(9, 0, 0);
        m_engine.setApplicationPath(testsupport::binaryDir() + "/test_hdri_files");
        m_engine.setSceneFile(scene);
        // Added before init(), so the engine starts with it. A module added later, as in reader(),
        // gets its init() called by hand.
        m_engine.addModule(m_module);
        ASSERT_EQ(m_engine.init(), VYR_RT_SUCCESS);
        ASSERT_EQ(m_engine.loadScene(scene), VYR_RT_SUCCESS);
        ASSERT_EQ(m_engine.setupScene(), VYR_RT_SUCCESS);
    }
    // Runs after a failed SetUp() too, so exit() can meet an engine that got no further than
    // init().
    void TearDown() override { m_engine.exit(); }

    // A second module on the running engine with state of its own. What a test finds in it after
    // parsing comes from the chunk and not from what m_module still has in memory. The tests call
    // shutdown() on it before they end, ahead of the engine's exit().
    std::shared_ptr<EnvironmentModule> reader()
    {
        auto module = EnvironmentModule::create();
        m_engine.addModule(module);
        EXPECT_TRUE(module->init());
        return module;
    }

    // The camera's environment image as the tracer keeps it, read from
    // `file` (null where the scene has none).
    vyrShader_info_state::Environment_image *tracersCopyOf(const std::string &file)
    {
        // Fills the shader's own record by hand, so that a test has the tracer's copy without a
        // render. The returned pointer is to that record and not to a duplicate: a test that
        // changes it afterwards changes what the module sees, and takes the environment image
        // mutex for it.
        vyrScene *scene = m_module->scene();
        vyrCamera *camera = vyr_camera_get(scene);
        if (!camera || !camera->environment_shader)
            return nullptr;
        // Taking the reference touches no field; the fields are read and written under the lock
        // taken next.
        auto &kept = camera->environment_shader->info_state.environment_image;
        std::lock_guard<std::mutex> lock(vyr_environment_image_mutex());
        // The pixels go into a new buffer first, so a failed read leaves the record's rgb, name
        // and stale flag as they were.
        auto pixels = std::make_shared<vyrFloat_buffer>();
        if (!vyr_image_read_rgb_float(scene, file, *pixels, kept.width, kept.height))
            return nullptr;
        // The shared pointer is replaced and the old buffer is not overwritten, so whoever still
        // holds that one keeps its pixels.
        kept.rgb = pixels;
        kept.name = file;
        kept.stale = false;
        return &kept;
    }

    // Declared before m_module, so on destruction the fixture lets go of its module reference
    // first and the engine goes last.
    KRTEngine m_engine;
    std::shared_ptr<EnvironmentModule> m_module;
};

} // namespace

// Saves two environments to chunks and parses them into a second module. The first gets a map and
// a rotation that differ from a new environment's, so equality cannot come from two untouched
// defaults; the second is told by its name.
TEST_F(EnvironmentEngine, DefaultEnvironmentSavesAndParsesBackEqual)
{
    // After the scene setup there is exactly one environment, and it is the current one.
    const std::vector<EnvironmentId> ids = m_module->environmentIds();
    ASSERT_EQ(ids.size(), 1u);
    EXPECT_EQ(m_module->currentEnvironmentId(), ids[0]);
    hdri::EnvironmentPtr env = m_module->environment(ids[0]);
    hdri::MapPtr map = hdri::Map::create(m_module);
    map->setBackground(hdri::BrushSky::create());
    map->root()->append(hdri::Pin::create(hdri::BrushColor::create(5, 5, 5), hdri::PinShape::Circle));
    env->setMap(map);
    env->setMapRotation(45);
    hdri::EnvironmentPtr second = m_module->createEnvironment();
    ASSERT_TRUE(second);
    second->setName("Second");
    ASSERT_TRUE(m_module->save());

    auto back = reader();
    // The number of an environment id is also the id its chunk is found under. The default
    // environment is parsed first and the second one last.
    for (EnvironmentId id : {ids[0], second->id()})
        ASSERT_TRUE(back->parseChunk(m_module->findChunk(uint32_t(id.value))));
    // The second environment was parsed last and yet the first is current, so which one is current
    // comes from the chunks and not from the order of parsing.
    EXPECT_EQ(back->currentEnvironmentId(), ids[0]);
    ASSERT_TRUE(back->environment(ids[0]));
    // Compares the environments by value; the two modules hold separate objects.
    EXPECT_TRUE(*back->environment(ids[0]) == *env);
    EXPECT_EQ(back->environment(second->id())->name(), "Second");
    back->shutdown();
}

// Two kinds of damage. Bytes that are no environment at all give a null result and a message, with
// the chunk left untouched; a single unreadable entry inside good data costs just that entry, and
// the environment is still read.
TEST_F(EnvironmentEngine, FaultyChunksKeepWhatTheyCan)
{
    hdri::EnvironmentPtr env = m_module->createEnvironment();
    KBinaryChunkRef chunk = m_module->findChunk(uint32_t(env->id().value));
    // The length is given as 8: the escape ends before the g, which is no hex digit, so it makes
    // one byte, and seven letters follow.
    ASSERT_TRUE(chunk.write(std::string("\x01garbage", 8)));
    testsupport::MessageCapture messages;
    auto back = reader();
    EXPECT_FALSE(back->readEnvironmentChunk(chunk, true));
    EXPECT_TRUE(messages.contains("Failed parsing environment data for id"));
    EXPECT_EQ(chunk.openStream().str(), std::string("\x01garbage", 8)) << "bytes kept for the next save";

    // A pin without brush: kept with the default brush.
    hdri::MapPtr map = hdri::Map::create(m_module);
    map->root()->append(hdri::Pin::create(hdri::BrushImage::create("a.hdr"), hdri::PinShape::Circle));
    env->setMap(map);
    // Writes proper data over the garbage in the same chunk, as the base for the next damage.
    m_module->save();
    std::string bytes = m_module->findChunk(uint32_t(env->id().value)).openStream().str();
    const size_t at = bytes.find("filename");
    ASSERT_NE(at, std::string::npos);
    // Changes one letter of the entry's name in place. The reader no longer finds a "filename",
    // while the size of the data and the position of what follows stay the same.
    bytes[at] = 'X';
    chunk.write(bytes);
    const hdri::EnvironmentPtr read = back->readEnvironmentChunk(chunk, false);
    ASSERT_TRUE(read);
    // The pin is still in the map although its image brush lost its file name.
    ASSERT_EQ(read->map()->root()->childCount(), 1);
    back->shutdown();
}

// Switches by call and by event, with an unknown id and a known one, then checks that the choice
// reaches the saved chunk.
TEST_F(EnvironmentEngine, SwitchEventsServeTheEnvironment)
{
    hdri::EnvironmentPtr other = m_module->createEnvironment();
    EXPECT_FALSE(m_module->setCurrentEnvironment(EnvironmentId(999999)));
    EnvironmentSwitchEvent unknown{EnvironmentId(999999)};
    // True says that the event was taken, not that a switch happened: the same id makes
    // setCurrentEnvironment() return false, yet the event counts as handled.
    EXPECT_TRUE(m_module->handleEvent(&unknown));
    // Neither creating `other` nor the event with the unknown id has made it current.
    EXPECT_NE(m_module->currentEnvironmentId(), other->id());
    EnvironmentSwitchEvent known{other->id()};
    EXPECT_TRUE(m_module->handleEvent(&known));
    EXPECT_EQ(m_module->currentEnvironmentId(), other->id());
    // The module's image loader changes its image name together with the current environment.
    EXPECT_EQ(m_module->loader()->imageName(), other->mapName());
    ASSERT_TRUE(m_module->save());
    auto back = reader();
    // Just the chunk of `other` is parsed here, and that is enough to make it current in the new
    // module.
    back->parseChunk(m_module->findChunk(uint32_t(other->id().value)));
    EXPECT_EQ(back->currentEnvironmentId(), other->id());
    back->shutdown();
}

// An unknown id gives a null image and a refused paint request. For a known one the full image has
// the size set on the map, 64 wide here, and the paint is queued.
TEST_F(EnvironmentEngine, FullImageAndPreviewRequests)
{
    hdri::EnvironmentPtr env = m_module->environment(m_module->currentEnvironmentId());
    ASSERT_TRUE(env);
    EXPECT_FALSE(m_module->fullImage(EnvironmentId(999999)));
    EXPECT_FALSE(m_module->queuePaint(EnvironmentId(999999)));
    hdri::MapPtr map = hdri::Map::create(m_module);
    map->setBackground(hdri::BrushColor::create(0.5f, 0.5f, 0.5f));
    map->setSize(64, 32);
    env->setMap(map);
    const hdri::EnvironmentImagePtr image = m_module->fullImage(env->id());
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width(), 64);
    // An exact comparison works because the background is flat and 0.5 has an exact float value.
    EXPECT_EQ(image->at(3, 3), vyrColor(0.5f, 0.5f, 0.5f));
    EXPECT_TRUE(m_module->queuePaint(env->id()));
}

// rotationFromMatrix() is static, so this test needs neither the fixture nor an engine.
TEST(EnvironmentModuleMath, RotationFromMatrix)
{
    double identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    EXPECT_FLOAT_EQ(EnvironmentModule::rotationFromMatrix(identity), 0);
    // A quarter turn about the y axis: the x row is (0, 0, 1) and the z row (-1, 0, 0). The
    // expected angle is 270 and not -90, so the result is a positive number of degrees.
    double turned[16] = {0, 0, 1, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 0, 1};
    EXPECT_FLOAT_EQ(EnvironmentModule::rotationFromMatrix(turned), 270);
}

namespace {

// `samples` passes of the engine's real-time sampler at 32 x 24.
vyr::pt::FloatFrame realtimeFrame(vyrRT_api &api, uint32_t samples = 16)
{
    // The last frame of an earlier run is not this one's.
    vyr::pt::FloatFrame stale;
    // Takes whatever frame is still waiting before the new run starts. Without it the loop below
    // could end at once on a frame with enough samples but the earlier settings.
    api.realtime_frame_take2(true, &stale, nullptr);
    EXPECT_EQ(api.render_begin(), 1);
    api.realtime_sampler()->set_resolution(32, 24);
    vyr::pt::FloatFrame frame;
    // Sixty seconds bound the wait: a sampler that stalls ends in the failed sample count below
    // and not in a hanging test.
    const double limit = vyr_get_time() + 60.0;
    // Takes frames until one has the wanted number of samples. The sleep comes only after a round
    // without a new frame, so that waiting frames are taken without delay.
    while (frame.info.samples < samples && vyr_get_time() < limit)
        if (!api.realtime_frame_take2(true, &frame, nullptr))
            vyr_sleep(1);
    // Stops rendering before the count is checked, so the engine is at rest for the next step also
    // when the time ran out.
    api.render_stop();
    EXPECT_GE(frame.info.samples, samples);
    return frame;
}

// The top-left 3 x 3 pixels: sky behind the cube.
vyrColor corner(const vyr::pt::FloatFrame &frame)
{
    // Averages nine pixels to even out noise, summing in double. A pixel has four floats, of which
    // the fourth is left out: at width 32, green of pixel (2, 1) is at (1 * 32 + 2) * 4 + 1 = 137.
    double sum[3] = {0, 0, 0};
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x)
            for (int c = 0; c < 3; ++c)
                sum[c] += frame.rgba[(size_t(y) * frame.width + x) * 4 + c];
    return vyrColor(float(sum[0] / 9), float(sum[1] / 9), float(sum[2] / 9));
}

} // namespace

// What the module sends reaches the traced picture: the painted map with its
// gamma, then a colour in its place behind the scene.
TEST_F(EnvironmentEngine, SentSettingsShowInThePicture)
{
    hdri::EnvironmentPtr env = m_module->environment(m_module->currentEnvironmentId());
    ASSERT_TRUE(env);
    hdri::MapPtr map = hdri::Map::create(m_module);
    map->setBackground(hdri::BrushColor::create(0.25f, 0.25f, 0.25f));
    map->setSize(64, 32);
    env->setMap(map);
    env->setMapGamma(2.2f);
    // updateEngine() returns the id of the environment it sent. The events are flushed before
    // rendering, so that the frame is made with the new settings.
    ASSERT_EQ(m_module->updateEngine(), env->id());
    m_engine.api()->events_flush(true);
    const vyrColor sky = corner(realtimeFrame(*m_engine.api()));
    // The grey 0.25 with gamma 2.2 appears as 0.25 to the power 1 / 2.2, about 0.533. Without the
    // gamma it would stay 0.25, far outside the tolerance.
    EXPECT_NEAR(sky.g, std::pow(0.25f, 1 / 2.2f), 2e-3f);

    // The map and its gamma of 2.2 stay set; just the background type changes. The colour has to
    // arrive as it was given: with the map's gamma the green 0.2 would show as about 0.48.
    env->setBackgroundType(hdri::BackgroundColor);
    env->setBackgroundColor(vyrColor(0.9f, 0.2f, 0.1f));
    ASSERT_EQ(m_module->updateEngine(), env->id());
    m_engine.api()->events_flush(true);
    const vyrColor shown = corner(realtimeFrame(*m_engine.api()));
    EXPECT_NEAR(shown.r, 0.9f, 1e-3f);
    EXPECT_NEAR(shown.g, 0.2f, 1e-3f);
    EXPECT_NEAR(shown.b, 0.1f, 1e-3f);

    KFileSet files;
    m_module->collectFiles(files);
    // An unknown id writes nothing and returns false; the known id below saves.
    EXPECT_FALSE(m_module->saveEnvironment(EnvironmentId(999999), testing::TempDir() + "x.zlf", nullptr, 0));
    EXPECT_TRUE(m_module->saveEnvironment(env->id(), testing::TempDir() + "env.zlf", "0", 1));
}

// Saves an environment to a file and imports it into the module that still holds the original,
// then imports a file with a foreign chunk and four files without a usable environment. The counts
// are relative to `before`, which grows by one for each import that succeeds.
TEST_F(EnvironmentEngine, EnvironmentFilesImportAsNewEnvironments)
{
    testsupport::TempDir dir;
    hdri::EnvironmentPtr env = m_module->environment(m_module->currentEnvironmentId());
    hdri::MapPtr map = hdri::Map::create(m_module);
    map->setBackground(hdri::BrushSky::create());
    map->root()->append(hdri::Pin::create(hdri::BrushColor::create(4, 3, 2), hdri::PinShape::Circle));
    env->setMap(map);
    env->setName("Studio");
    env->setMapGain(3);
    const std::string file = dir.file("studio.zlf");
    ASSERT_TRUE(m_module->saveEnvironment(env->id(), file, "0png", 4));
    // Counted after the save and before the first import, as the base for the later comparisons.
    const size_t before = m_module->environmentIds().size();

    const hdri::EnvironmentPtr back = m_module->importFromSceneFile(file);
    ASSERT_TRUE(back);
    // The original still lives in this module under the id saved in the file, so the import needs
    // a new one.
    EXPECT_NE(back->id(), env->id());
    EXPECT_EQ(back->name(), "Studio");
    EXPECT_FLOAT_EQ(back->mapGain(), 3);
    ASSERT_TRUE(back->map());
    // The maps are compared by content; the import built its own map object.
    EXPECT_TRUE(back->map()->equals(*env->map()));
    EXPECT_EQ(m_module->environmentIds().size(), before + 1);
    EXPECT_EQ(m_module->currentEnvironmentId(), env->id()) << "an import is not made current";
    EXPECT_FALSE(m_engine.api()->is_busy());

    // Only the environment stays: other chunks of the file are emptied.
    const std::string withOther = dir.file("other.zlf");
    // The saved text with one more chunk of type 3 at its end, so that the import meets an
    // environment and something else in the same file.
    testsupport::writeFile(withOther, testsupport::readFile(file) + "chunk 3 3 \"YWJj\" {\n  id 8\n}\n");
    ASSERT_TRUE(m_module->importFromSceneFile(withOther));
    int others = 0;
    // Walks the scene's own item list. The list holds more than chunks, so an item counts when the
    // reference made from it is valid and its type is 3.
    for (vyrGroup_item *item = m_module->scene()->root->first_item; item; item = item->next) {
        KBinaryChunkRef chunk(item);
        if (chunk.isValid() && chunk.typeId() == 3) {
            ++others;
            EXPECT_TRUE(chunk.openStream().str().empty());
        }
    }
    // Makes sure that the loop met the foreign chunk at all; otherwise the check for empty data
    // would pass without having looked at anything.
    EXPECT_EQ(others, 1);
    ASSERT_EQ(m_module->environmentIds().size(), before + 2);

    // Files that hold no environment: nothing joins, the engine is not left busy.
    const std::string text = testsupport::readFile(file);
    const std::string chunkless = dir.file("chunkless.zlf");
    // Keeps the text up to the first chunk: a file that can be read but has no environment in it.
    testsupport::writeFile(chunkless, text.substr(0, text.find("chunk ")));
    const std::string garbage = dir.file("garbage.zlf");
    testsupport::writeFile(garbage, "chunk chunk {{{ \x01\x02");
    const std::string broken = dir.file("broken.zlf");
    std::string damaged = text;
    const size_t quote = damaged.find("chunk ");
    ASSERT_NE(quote, std::string::npos);
    // Overwrites the first eight characters after the chunk's opening quote. The syntax around
    // them and the length stay intact, so the damage lies in the data and not in the scene text.
    damaged.replace(damaged.find('"', quote) + 1, 8, "!!!!!!!!");
    testsupport::writeFile(broken, damaged);
    // One path for each kind of failure: no file, no chunk, unreadable syntax and unreadable data.
    for (const std::string &path : {dir.file("missing.zlf"), chunkless, garbage, broken}) {
        SCOPED_TRACE(path);
        testsupport::MessageCapture messages;
        EXPECT_FALSE(m_module->importFromSceneFile(path));
        // Still the two successful imports and no more, so a failed one leaves no half-made
        // environment behind.
        EXPECT_EQ(m_module->environmentIds().size(), before + 2);
        EXPECT_FALSE(m_engine.api()->is_busy());
    }
}

// Follows the references of an image loaded from a file, then the failures, then a painted image
// that has no file and comes from the module itself.
TEST_F(EnvironmentEngine, ImagesLoadThroughTheSceneAndGoWhenReleased)
{
    testsupport::TempDir dir;
    const std::string file = dir.file("flat.hdr");
    ASSERT_TRUE(writeMap(file, 8, 4, [](int, int) { return vyrColor(2.f, 1.f, 0.5f); }));

    vyrImage *first = m_module->loadImage(file);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->width, 8);
    EXPECT_EQ(first->height, 4);
    float rgb[3];
    vyr_image_lookup(first, 0.5f, 0.5f, rgb);
    // The tolerances leave room for the Radiance format, which stores a colour as eight-bit
    // mantissas with a shared exponent.
    EXPECT_NEAR(rgb[0], 2.f, 0.02f);
    EXPECT_NEAR(rgb[2], 0.5f, 0.01f);
    vyrImage *second = m_module->loadImage(file);
    EXPECT_EQ(second, first) << "one record per name";
    // Two loads took two references on the one record. The first free leaves one, so the image can
    // still be found; the second removes it.
    m_module->freeImage(first);
    EXPECT_NE(vyr_image_find(m_module->scene(), file.c_str()), nullptr) << "still referenced";
    m_module->freeImage(second);
    EXPECT_EQ(vyr_image_find(m_module->scene(), file.c_str()), nullptr);
    // Null is accepted and does nothing.
    m_module->freeImage(nullptr);
    {
        testsupport::MessageCapture messages;
        EXPECT_EQ(m_module->loadImage(dir.file("missing.hdr")), nullptr);
        // The size line breaks off before the width, so the header can be recognised but gives no
        // image size.
        testsupport::writeFile(dir.file("broken.hdr"), "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 4 +X");
        EXPECT_EQ(m_module->loadImage(dir.file("broken.hdr")), nullptr);
    }

    // The served painted map comes through the module's image loader.
    hdri::EnvironmentPtr env = m_module->environment(m_module->currentEnvironmentId());
    hdri::MapPtr map = hdri::Map::create(m_module);
    map->setBackground(hdri::BrushColor::create(0.5f, 0.25f, 0.125f));
    map->setSize(32, 16);
    env->setMap(map);
    ASSERT_EQ(m_module->updateEngine(), env->id()) << "prepares the painter";
    const std::string painted = hdri::environmentImageName(env->id());
    vyrImage *image = m_module->loadImage(painted);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->width, 32);
    vyr_image_lookup(image, 0.1f, 0.9f, rgb);
    EXPECT_FLOAT_EQ(rgb[1], 0.25f);
    m_module->freeImage(image);
    const hdri::EnvironmentImagePtr thumbnail = m_module->loadEnvironmentImage(painted, 16, 8, 2.f);
    ASSERT_TRUE(thumbnail);
    EXPECT_EQ(thumbnail->width(), 16);
    // The last pixel of 16 x 8, with gain 2 on (0.5, 0.25, 0.125): doubled this is (1, 0.5, 0.25).
    EXPECT_EQ(thumbnail->at(15, 7), vyrColor(1.f, 0.5f, 0.25f));
}

// A locked image keeps its pixels through releases until the last unlock,
// which carries out the release asked for meanwhile.
TEST_F(EnvironmentEngine, LockedImagesKeepTheirPixelsUntilTheLastUnlock)
{
    testsupport::TempDir dir;
    const std::string file = dir.file("flat.hdr");
    ASSERT_TRUE(writeMap(file, 8, 4, [](int, int) { return vyrColor(1.f, 1.f, 1.f); }));
    vyrScene *scene = m_module->scene();
    vyrImage *image = m_module->loadImage(file);
    ASSERT_NE(image, nullptr);
    // Remembers where the pixels lie, to see later that a refused release has neither freed nor
    // moved them.
    const uint8_t *pixels = image->pixels.data();
    EXPECT_FALSE(vyr_image_is_locked(scene, image));
    ASSERT_TRUE(vyr_image_lock(scene, image));
    ASSERT_TRUE(vyr_image_lock(scene, image)) << "locks nest";
    EXPECT_TRUE(vyr_image_is_locked(scene, image));
    // Gives back the one reference the load took. From here on the two locks alone keep the
    // pixels.
    m_module->freeImage(image);
    EXPECT_FALSE(vyr_image_free(scene, file.c_str())) << "held by the lock";
    EXPECT_EQ(vyr_image_find(scene, file.c_str()), image);
    EXPECT_EQ(image->pixels.data(), pixels);
    vyr_image_unlock(scene, image);
    EXPECT_EQ(vyr_image_find(scene, file.c_str()), image) << "one lock left";
    vyr_image_unlock(scene, image);
    EXPECT_FALSE(vyr_image_is_locked(scene, image));
    // The record behind `image` stays in use after its pixels are gone: the calls below still pass
    // it, and the next load returns the same address.
    EXPECT_EQ(vyr_image_find(scene, file.c_str()), nullptr) << "the deferred release";
    vyr_image_unlock(scene, image);
    EXPECT_FALSE(vyr_image_is_locked(scene, image)) << "an unlock too many changes nothing";

    // Without pixels there is nothing to hold.
    EXPECT_FALSE(vyr_image_lock(scene, image));
    EXPECT_FALSE(vyr_image_lock(scene, nullptr));
    // A load after a deferred release keeps what it loaded.
    vyrImage *again = m_module->loadImage(file);
    ASSERT_EQ(again, image);
    // The order matters here: lock, release, load, unlock. The release is put off by the lock, the
    // load takes a new reference, and the unlock must then drop the old request and not free what
    // `third` holds.
    ASSERT_TRUE(vyr_image_lock(scene, again));
    m_module->freeImage(again);
    vyrImage *third = m_module->loadImage(file);
    vyr_image_unlock(scene, again);
    EXPECT_NE(vyr_image_find(scene, file.c_str()), nullptr) << "referenced again before the unlock";
    // No lock is left, so giving back the last reference removes the image at once.
    m_module->freeImage(third);
    EXPECT_EQ(vyr_image_find(scene, file.c_str()), nullptr);
}

// One thread reads a locked image's pixels without a reference while
// another loads, reads and lets go of it as the engine's threads do: no
// release reaches the pixels while they are locked, and every read sees
// the whole image.
TEST_F(EnvironmentEngine, ALockedImageIsNotLetGoWhileAnotherThreadReadsIt)
{
    // The other thread loads and releases in a loop while this one locks and sums the pixels. The
    // loop needs both 200 full reads and 20 real releases; reads alone would not show that the two
    // threads had competed.
    testsupport::TempDir dir;
    const std::string file = dir.file("ramp.hdr");
    // Small whole numbers that the Radiance format stores exactly, so the sum below can be
    // compared without tolerance.
    ASSERT_TRUE(writeMap(file, 16, 8, [](int x, int y) { return vyrColor(float(x + 1), float(y + 1), 1.f); }));
    vyrScene *scene = m_module->scene();
    std::atomic<bool> done{false};
    std::atomic<int> released{0};
    // The thread uses locals of this test by reference, so it is joined before they go. Between
    // here and the join there are EXPECTs and no ASSERTs: an early return would destroy a joinable
    // thread, which ends the program.
    std::thread engine([&] {
        while (!done.load()) {
            if (vyrImage *image = vyr_image_load(scene, file.c_str(), true, nullptr)) {
                float rgb[3];
                vyr_image_lookup(image, 0.5f, 0.5f, rgb);
                vyr_image_free(scene, image, false);
            }
            // True when the call really let the pixels go; only those are counted. With a lock
            // held by the reading thread it returns false.
            if (vyr_image_free(scene, file.c_str()))
                released.fetch_add(1);
            std::this_thread::yield();
        }
    });
    // Until both threads have done their part a good many times, within a
    // bound that only a hang reaches.
    int reads = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while ((reads < 200 || released.load() < 20) && std::chrono::steady_clock::now() < end) {
        // Resident, without a reference of ours: only the lock holds it.
        vyr_image_free(scene, vyr_image_load(scene, file.c_str(), true, nullptr), true);
        vyrImage *image = vyr_image_find(scene, file.c_str());
        // The other thread may release the image between the load and the find, or between the
        // find and the lock. Both are normal here, and the round is tried again.
        if (!image || !vyr_image_lock(scene, image)) {
            std::this_thread::yield();
            continue;
        }
        double sum = 0;
        // The pixels are kept as bytes that hold floats, three per pixel: 16 * 8 * 3 = 384 values.
        const auto *rgb = reinterpret_cast<const float *>(image->pixels.data());
        for (size_t k = 0; k < image->pixels.size() / sizeof(float); ++k)
            sum += rgb[k];
        EXPECT_EQ(image->width, 16);
        // Red is 1 to 16 in each of 8 rows, 8 * 136 = 1088; green is 1 to 8 in each of 16 columns,
        // 16 * 36 = 576; blue is 1 in 128 pixels. Together 1792.
        EXPECT_EQ(sum, 8.0 * (16 * 17 / 2) + 16.0 * (8 * 9 / 2) + 128.0) << "the whole image";
        vyr_image_unlock(scene, image);
        ++reads;
    }
    // Set before the join, as the thread's loop ends on this flag alone.
    done.store(true);
    engine.join();
    EXPECT_GE(reads, 200);
    EXPECT_GE(released.load(), 20) << "the other thread let go in between";
}

// A thumbnail of the image the tracer holds for the current camera is
// sampled from the tracer's copy, pixel for pixel what sampling the image
// read again gives; once a record asked for the image again, it is read.
TEST_F(EnvironmentEngine, ThumbnailsOfTheTracersImageAreSampledFromItsCopy)
{
    testsupport::TempDir dir;
    const std::string file = dir.file("gradient.hdr");
    // Red grows by column and green by row, so a shifted or flipped sample would show in the
    // colours.
    ASSERT_TRUE(writeMap(file, 24, 12, [](int x, int y) { return vyrColor(1.f + x, 1.f + y, 0.5f); }));
    vyrScene *scene = m_module->scene();
    vyrShader_info_state::Environment_image *copy = tracersCopyOf(file);
    ASSERT_NE(copy, nullptr);
    auto &kept = *copy;
    // The same file loaded as an ordinary image, to compare against. Its reference is held to the
    // end of the test.
    vyrImage *read = vyr_image_load(scene, file.c_str(), true, nullptr);
    ASSERT_NE(read, nullptr);
    // Thumbnail rows count from the top while the lookup counts from the bottom: at height 8, row
    // 0 is looked up at 7/8 and row 7 at 0. The factor 2 is the gain of the requests below, and
    // the colours have to match exactly.
    auto sameAsRead = [&](const hdri::EnvironmentImage &image) {
        for (int i = 0; i < image.height(); ++i)
            for (int j = 0; j < image.width(); ++j) {
                float rgb[3];
                vyr_image_lookup(read, float(j) / float(image.width()),
                                 float(image.height() - 1 - i) / float(image.height()), rgb);
                if (!(image.at(j, i) == vyrColor(2.f * rgb[0], 2.f * rgb[1], 2.f * rgb[2])))
                    return false;
            }
        return true;
    };
    // One size smaller than the 24 x 12 map, and one that is wider, with a height that does not
    // divide the map's.
    for (const auto &[w, h] : {std::pair{16, 8}, std::pair{50, 7}}) {
        const hdri::EnvironmentImagePtr thumbnail = m_module->loadEnvironmentImage(file, w, h, 2.f);
        ASSERT_TRUE(thumbnail);
        EXPECT_TRUE(sameAsRead(*thumbnail)) << w << " x " << h;
    }
    // The tracer's copy is what is sampled, as long as it is current.
    {
        std::lock_guard<std::mutex> lock(vyr_environment_image_mutex());
        // Black pixels under the same name and size. A black thumbnail then proves that the copy
        // was sampled, since the file holds no black.
        kept.rgb = std::make_shared<vyrFloat_buffer>(kept.rgb->size(), 0.f);
    }
    EXPECT_EQ(m_module->loadEnvironmentImage(file, 16, 8, 2.f)->at(5, 5), vyrColor(0.f));
    {
        std::lock_guard<std::mutex> lock(vyr_environment_image_mutex());
        // The copy is still black, so a thumbnail with the file's colours must come from a new
        // read and not from the copy.
        kept.stale = true;
    }
    EXPECT_TRUE(sameAsRead(*m_module->loadEnvironmentImage(file, 16, 8, 2.f)));
    vyr_image_free(scene, read, false);
}

// The preview and the update after a load ask for the same thumbnail: while
// one is held, a request for the same pixels, size and gain gets that image,
// not a copy beside it; anything else, or the tracer's copy replaced, makes
// a new one. The module itself keeps none alive.
TEST_F(EnvironmentEngine, ThumbnailsOfTheSamePixelsShareOneImage)
{
    // Compares image pointers and not pixels: sharing means the same object. `first` is held
    // through the test, so it could be handed out again each time and is refused for a reason.
    testsupport::TempDir dir;
    const std::string file = dir.file("gradient.hdr");
    ASSERT_TRUE(writeMap(file, 24, 12, [](int x, int y) { return vyrColor(1.f + x, 1.f + y, 0.5f); }));
    vyrShader_info_state::Environment_image *copy = tracersCopyOf(file);
    ASSERT_NE(copy, nullptr);
    hdri::EnvironmentImagePtr first = m_module->loadEnvironmentImage(file, 16, 8, 2.f);
    ASSERT_TRUE(first);
    EXPECT_EQ(m_module->loadEnvironmentImage(file, 16, 8, 2.f), first) << "the preview gets the update's image";
    struct Case {
        const char *what;
        int width, height;
        float gain;
    };
    // Each case differs from the first request in one thing: the height 9 in place of 8, or the
    // gain 1 in place of 2.
    for (const Case &c : {Case{"another size", 16, 9, 2.f}, Case{"another gain", 16, 8, 1.f}}) {
        const hdri::EnvironmentImagePtr other = m_module->loadEnvironmentImage(file, c.width, c.height, c.gain);
        ASSERT_TRUE(other) << c.what;
        EXPECT_NE(other, first) << c.what;
    }
    {
        std::lock_guard<std::mutex> lock(vyr_environment_image_mutex());
        // Name, size and gain stay as they were; just the pixel buffer is another one, and that is
        // enough to end the sharing.
        copy->rgb = std::make_shared<vyrFloat_buffer>(copy->rgb->size(), 0.f);
    }
    hdri::EnvironmentImagePtr replaced = m_module->loadEnvironmentImage(file, 16, 8, 2.f);
    ASSERT_TRUE(replaced);
    EXPECT_NE(replaced, first) << "the tracer's copy changed";
    EXPECT_EQ(replaced->at(5, 5), vyrColor(0.f));
    // A weak pointer does not keep the image alive, so after the reset it shows whether anyone
    // else still holds it.
    const std::weak_ptr<hdri::EnvironmentImage> last = replaced;
    replaced.reset();
    EXPECT_TRUE(last.expired()) << "kept by its holders only";
}

// Once the tracer has given back its map, a thumbnail of the size the
// program asks for is the one the whole map gave, without reading it again;
// other sizes read the map.
TEST_F(EnvironmentEngine, ThumbnailsOutliveTheTracersMap)
{
    testsupport::TempDir dir;
    const std::string file = dir.file("gradient.hdr");
    ASSERT_TRUE(writeMap(file, 24, 12, [](int x, int y) { return vyrColor(1.f + x, 1.f + y, 0.5f); }));
    vyrScene *scene = m_module->scene();
    ASSERT_NE(tracersCopyOf(file), nullptr);
    // Sets the size to be kept, 10 x 5, while the map is still there. The request at the end uses
    // another size and therefore fails once map and file are gone.
    vyr_environment_image_keep_sample(scene, 10, 5);
    const hdri::EnvironmentImagePtr whole = m_module->loadEnvironmentImage(file, 10, 5, 2.f);
    ASSERT_TRUE(whole);
    vyr_environment_image_give_back(scene, vyr_camera_get(scene)->environment_shader);
    // With the file removed, a thumbnail that appears now cannot have been read again.
    std::remove(file.c_str());
    const hdri::EnvironmentImagePtr sampled = m_module->loadEnvironmentImage(file, 10, 5, 2.f);
    ASSERT_TRUE(sampled);
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 10; ++j)
            EXPECT_EQ(sampled->at(j, i), whole->at(j, i)) << j << ", " << i;
    EXPECT_FALSE(m_module->loadEnvironmentImage(file, 16, 8, 2.f)) << "read from the file, which is gone";
}

TEST_F(EnvironmentEngine, CamerasNamingAPaintedImageShowTheCurrentOne)
{
    const std::vector<vyrCamera *> &cameras = vyr_camera_list(m_module->scene());
    ASSERT_FALSE(cameras.empty());
    vyrCamera *camera = cameras.front();
    ASSERT_NE(camera->environment_shader, nullptr);
    // The slot is the place inside the shader's parameters where the string pointer lies, so
    // reading it through `named` shows what the module has written there.
    void *slot = vyr_shader_parameter_slot_typed(camera->environment_shader, "current_texture", VYR_TYPE_STRING);
    ASSERT_NE(slot, nullptr);
    const auto named = [&] {
        const char *text = *static_cast<const char *const *>(slot);
        return std::string(text ? text : "");
    };
    // Releases the old string before the new one is copied into the slot. The address of the
    // pointer is passed, because the value of a string parameter is the pointer itself.
    const auto setNamed = [&](const char *text) {
        vyr_value_release(VYR_TYPE_STRING, slot);
        vyr_value_copy(VYR_TYPE_STRING, slot, &text);
    };
    const std::string current = hdri::environmentImageName(m_module->currentEnvironmentId());
    struct Case {
        const char *name;
        std::string after;
        bool warned;
    };
    // A name with a leading colon that matches no environment is replaced by the current one with
    // a warning. A plain file name or an empty name stays as it is, without one.
    const std::vector<Case> cases{
        {":999999.dhdr", current, true}, {":x", current, true}, {":", current, true},
        {"plain.hdr", "plain.hdr", false}, {"", "", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        setNamed(c.name);
        // Made anew in each round, so that a warning from one case is not counted for the next.
        testsupport::MessageCapture messages;
        m_module->resolveCameraHdri(camera);
        EXPECT_EQ(named(), c.after);
        EXPECT_EQ(messages.contains("Unknown id of camera environment map"), c.warned);
    }
    setNamed(current.c_str());
    {
        testsupport::MessageCapture messages;
        m_module->resolveCameraHdri(camera);
        EXPECT_EQ(named(), current);
        EXPECT_TRUE(messages.contains("Resolved environment image"));
        EXPECT_FALSE(messages.contains("Unknown id"));
    }
    EXPECT_STREQ(vyr_rtrt_environment_image(camera->environment_shader), current.c_str());

    testsupport::MessageCapture messages;
    m_module->resolveCameraHdri(nullptr);
    EXPECT_TRUE(messages.contains("No active camera found when resolving HDRI"));
    vyrShader *environment = camera->environment_shader;
    // Takes the shader off the camera for one call and puts it back before the check, so that the
    // scene is whole again when the engine exits.
    camera->environment_shader = nullptr;
    m_module->resolveCameraHdri(camera);
    camera->environment_shader = environment;
    EXPECT_TRUE(messages.contains("No reflection map found on camera"));
}
