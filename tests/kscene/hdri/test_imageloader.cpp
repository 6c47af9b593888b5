// The engine's loader of painted environment images and the settings
// record built from an environment's change bits.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "kscene/hdri/brush.h"
#include "kscene/hdri/element.h"
#include "kscene/hdri/environment.h"
#include "kscene/hdri/files/environmentimageloader.h"
#include "kscene/hdri/map.h"
#include "vyrrender/images/vyrimageloader.h"
#include "vyrrender/core/vyrrender.h"
#include "vyrrender/scene/vyrscenedb.h"

using namespace vyr::hdri;

namespace {

struct EnvironmentImageLoaderTest : ::testing::Test {
    vyrScene *scene = vyr_scene_new();
    std::unique_ptr<EnvironmentImageLoader> loader = std::make_unique<EnvironmentImageLoader>(*scene);
    ~EnvironmentImageLoaderTest() override
    {
        // The loader was built with a reference to the scene, so it has to go first. Left to the
        // member's own destructor, it would outlive the scene deleted in this body.
        loader.reset();
        vyr_scene_delete(scene);
    }

    // A dark 16 x 8 map with a bright pin near the top.
    EnvironmentPtr painted(int id = 7)
    {
        EnvironmentPtr env = Environment::create(vyr::EnvironmentId(id));
        MapPtr map = Map::create(nullptr);
        map->setSize(16, 8);
        map->setBackground(BrushColor::create(0.1f, 0.1f, 0.1f));
        map->setSize(16, 8);
        // The pin is 100 times brighter than the background, 10 against 0.1. At inclination 80 it
        // falls in the top row, which covers 67.5 to 90 degrees when 8 rows span 180.
        PinPtr pin = Pin::create(BrushColor::create(10, 10, 10), PinShape::Circle);
        pin->setPosition(0, 80);
        pin->setRadius(20);
        map->root()->append(pin);
        env->setMap(map);
        return env;
    }

    // Fills a new settings record from the loader. The call has side effects the tests depend on:
    // it uses up the environment's change bits and prepares the painter, so load() has a map to
    // paint. The caller must pass the result to release().
    EngineSettings build()
    {
        EngineSettings s;
        loader->buildEngineSettings(s);
        return s;
    }
};

// Frees the two names held by the record. Call it once per record, after the last look at those
// strings.
void release(EngineSettings &s)
{
    vyr_free(s.image_name);
    vyr_free(s.backplate_name);
}

// Sums the first of the three floats of each pixel in a row. The sum is not divided by the width,
// so it compares rows of the same image but not images of different widths.
float luminance(const vyrByte_image &image, int row)
{
    float sum = 0;
    for (int x = 0; x < image.width; ++x) {
        float v;
        // A pixel is 12 bytes, so row 7 of a 16-wide image starts at 7 * 16 * 12 = 1344. Copying
        // the bytes out avoids reading a float through a byte pointer.
        std::memcpy(&v, image.pixels.data() + (size_t(row) * image.width + x) * 12, sizeof v);
        sum += v;
    }
    return sum;
}

} // namespace

TEST_F(EnvironmentImageLoaderTest, PaintsTheServedMapBottomRowFirst)
{
    EnvironmentPtr env = painted();
    ASSERT_TRUE(loader->setEnvironment(env));
    // Giving the loader the environment it already has is reported as no change.
    EXPECT_FALSE(loader->setEnvironment(env));
    EngineSettings s = build();
    // The name is a colon, the environment's id and the dhdr extension. environmentIdFromImageName
    // reads the id back from it.
    EXPECT_STREQ(s.image_name, ":7.dhdr");
    EXPECT_TRUE(s.image_changed && s.update_environment && s.restart_render);
    EXPECT_FALSE(loader->isPreview());
    EXPECT_TRUE(loader->servesPaintedImage());
    release(s);
    // The caller owns the returned image. The load has to come after build(), since an unprepared
    // painter yields null.
    std::unique_ptr<vyrByte_image> image(loader->load(":7.dhdr"));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->component_type, 3);
    EXPECT_EQ(image->width, 16);
    EXPECT_EQ(image->height, 8);
    // The pin near the zenith is in the painted top row, the engine's last.
    EXPECT_GT(luminance(*image, 7), luminance(*image, 0) * 2);
}

// The render library reads painted maps as floats, painted in place: the
// same values as load()'s image, top row first.
TEST_F(EnvironmentImageLoaderTest, FloatReadIsTheLoadedImageTopRowFirst)
{
    ASSERT_TRUE(vyr_image_add_loader(scene, "dhdr", loader.get()));
    vyrFloat_buffer rgb;
    // Starting from -1 lets the check for 0 show that the failed read reset the width and did not
    // just leave it alone.
    int32_t width = -1, height = -1;
    std::string error;
    loader->setEnvironment(painted());
    EXPECT_FALSE(vyr_image_read_rgb_float(scene, ":7.dhdr", rgb, width, height, &error)) << "not prepared";
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(rgb.empty());
    EXPECT_EQ(width, 0);

    // Run here for its effect on the painter. The names are not needed, so the record is released
    // at once.
    EngineSettings s = build();
    release(s);
    const std::unique_ptr<vyrByte_image> image(loader->load(":7.dhdr"));
    ASSERT_TRUE(image);
    ASSERT_TRUE(vyr_image_read_rgb_float(scene, ":7.dhdr", rgb, width, height, &error)) << error;
    ASSERT_EQ(width, 16);
    ASSERT_EQ(height, 8);
    ASSERT_EQ(rgb.size() * sizeof(float), image->pixels.size());
    const size_t rowBytes = size_t(width) * 3 * sizeof(float);
    // Rows are compared in opposite order and bit for bit, since both paths must paint the same
    // floats. Float row 0 is matched with byte row 7, which starts at 7 * 192 = 1344.
    for (int y = 0; y < height; ++y)
        EXPECT_EQ(std::memcmp(rgb.data() + size_t(y) * width * 3,
                              image->pixels.data() + size_t(height - 1 - y) * rowBytes, rowBytes),
                  0)
            << "row " << y;

    // Any other name reads as the neutral pixel.
    ASSERT_TRUE(vyr_image_read_rgb_float(scene, ":8.dhdr", rgb, width, height, &error)) << error;
    EXPECT_EQ(width, 1);
    EXPECT_EQ(std::vector<float>(rgb.begin(), rgb.end()), std::vector<float>(3, 1.f));
    // The scene was given a bare pointer to the loader, so it is taken out again before the
    // fixture destroys the loader.
    vyr_image_remove_loader(scene, "dhdr", loader.get());
}

TEST_F(EnvironmentImageLoaderTest, NamesThatAreNoServedMapGetTheWhitePixel)
{
    EXPECT_EQ(environmentIdFromImageName(":12.dhdr"), vyr::EnvironmentId(12));
    for (const char *name : {"", ":", ":x", ":99999999999.dhdr", "hall.dhdr", ":8.dhdr"}) {
        // Of these names, ":8.dhdr" alone holds a proper id, so it is exempt here. It still gets
        // the white pixel below because the served environment is 7.
        EXPECT_FALSE(environmentIdFromImageName(name).isValid() && std::strcmp(name, ":8.dhdr") != 0) << name;
        for (bool served : {false, true}) {
            if (served)
                loader->setEnvironment(painted());
            // The painter is not prepared in this test, yet an image comes back. A name that does
            // not match is answered before the state of the painter matters.
            std::unique_ptr<vyrByte_image> image(loader->load(name));
            ASSERT_TRUE(image) << name;
            EXPECT_EQ(image->width, 1);
            EXPECT_EQ(image->pixels, std::vector<uint8_t>(3, 255));
        }
    }
    std::unique_ptr<vyrByte_image> none(loader->load(nullptr));
    EXPECT_TRUE(none);
}

TEST_F(EnvironmentImageLoaderTest, MalformedNamesAreNoEnvironment)
{
    // The id is 1 so that a lenient reading of "1.dhdr", "::1.dhdr" or ":+1.dhdr" would hit the
    // served map. With the painter unprepared that would give null and fail the check for a white
    // pixel.
    loader->setEnvironment(painted(1));
    // The long entries make sure that reading the digits neither overflows into some valid id nor
    // depends on a short name.
    const std::string names[] = {
        ":2147483648.dhdr", // one past the id range
        ":-1.dhdr",
        ":+1.dhdr",
        "1.dhdr",
        "::1.dhdr",
        ":" + std::string(100000, '9') + ".dhdr",
        std::string(100000, 'a'),
    };
    for (const std::string &name : names) {
        // The failure message shows 20 characters, as two of the names are 100000 or more long.
        EXPECT_EQ(environmentIdFromImageName(name), vyr::EnvironmentId()) << name.substr(0, 20);
        std::unique_ptr<vyrByte_image> image(loader->load(name.c_str()));
        ASSERT_TRUE(image) << name.substr(0, 20);
        EXPECT_EQ(image->pixels, std::vector<uint8_t>(3, 255)) << name.substr(0, 20);
    }
    // The largest 32-bit id is still accepted, one below the first refused name in the list.
    EXPECT_EQ(environmentIdFromImageName(":2147483647.dhdr"), vyr::EnvironmentId(INT32_MAX));
    // White space before the digits is skipped, as the name's reading asks.
    EXPECT_EQ(environmentIdFromImageName(": 1.dhdr"), vyr::EnvironmentId(1));
}

TEST_F(EnvironmentImageLoaderTest, UnpreparedPainterFailsTheLoad)
{
    loader->setEnvironment(painted());
    // The name matches the served environment but build() was not called. This gives null, unlike
    // a foreign name, which gets the white pixel.
    EXPECT_EQ(loader->load(":7.dhdr"), nullptr);
}

TEST_F(EnvironmentImageLoaderTest, SettingsFollowTheChangeBits)
{
    EnvironmentPtr env = painted();
    loader->setEnvironment(env);
    // Uses up the bits set while the environment was being made, so the records that follow show
    // just the edits made in between.
    EngineSettings first = build();
    release(first);
    EXPECT_FALSE(env->hasChanges());

    // Gain alone: no refresh, but the image counts as updated.
    env->setMapGain(2);
    EngineSettings gain = build();
    EXPECT_FALSE(gain.image_changed || gain.update_environment || gain.restart_render);
    EXPECT_TRUE(loader->imageUpdated());
    EXPECT_FLOAT_EQ(gain.gain, 2);
    release(gain);

    // An interactive pin drag paints a preview.
    env->markInteractiveChange();
    // Child 0 of the root is the pin that painted() appended, which makes the cast valid. Marking
    // the change as interactive beforehand makes this move count as a drag.
    static_cast<Pin &>(*env->map()->root()->child(0)).setPosition(30, 40);
    EngineSettings drag = build();
    EXPECT_TRUE(drag.image_changed && drag.update_environment && drag.restart_render);
    EXPECT_TRUE(loader->isPreview());
    EXPECT_TRUE(loader->interactive());
    release(drag);

    // Switching ground effects off overrides the environment's reflection and plain shadows, while
    // its occlusion shadows still come through.
    loader->setGroundEffectsOff(true);
    env->setGroundReflection(true);
    env->setGroundOcclusionShadows(true);
    env->setBackgroundType(BackgroundBackplate);
    env->setBackplateName("plate.png");
    loader->setUnitScale(10);
    EngineSettings ground = build();
    EXPECT_FALSE(ground.ground_reflection || ground.ground_shadows);
    EXPECT_TRUE(ground.ground_occlusion_shadows);
    EXPECT_EQ(ground.background_mode, 2);
    EXPECT_TRUE(ground.backplate_changed);
    EXPECT_STREQ(ground.backplate_name, "plate.png");
    // The size is sent in scene units: the environment's metres times the unit scale of 10 set
    // above.
    EXPECT_FLOAT_EQ(ground.size, env->mapSizeMeters() * 10);
    release(ground);
    EXPECT_FALSE(env->hasChanges());
}

TEST_F(EnvironmentImageLoaderTest, PlainImageServesTheFile)
{
    EnvironmentPtr env = Environment::create(vyr::EnvironmentId(3));
    // With a file name and no map there is nothing to paint, so the engine is given the name as it
    // stands.
    env->setMapName("hall.hdr");
    loader->setEnvironment(env);
    EngineSettings a = build();
    EXPECT_STREQ(a.image_name, "hall.hdr");
    EXPECT_TRUE(a.image_changed);
    EXPECT_FALSE(loader->servesPaintedImage());
    release(a);
    // Nothing was edited since the first build, which already used up the change bits, so the
    // image must not be reported again.
    EngineSettings b = build();
    EXPECT_FALSE(b.image_changed);
    release(b);
}
