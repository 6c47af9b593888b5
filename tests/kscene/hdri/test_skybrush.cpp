// The sky brush driving the scene's sky, through the environment API that
// owns its map.
#include <gtest/gtest.h>

#include <cmath>

#include "kscene/hdri/brush.h"
#include "kscene/hdri/environmentapi.h"
#include "kscene/hdri/map.h"
#include "kscene/hdri/painter.h"
#include "vyrrender/scene/vyrscenedb.h"
#include "vyrrender/shaders/vyrsky.h"

using namespace vyr::hdri;

namespace {

// The environment module is not built yet; maps only ask it for the scene
// and its sky.
class SceneApi : public vyr::EnvironmentApi {
public:
    // The scene belongs to this object, and sky() hands out the scene's own sky. Pointers obtained
    // from either are valid just as long as the api lives, so it must outlive their use by the
    // map, the brush and the painter.
    SceneApi() : m_scene(vyr_scene_new()) {}
    ~SceneApi() override { vyr_scene_delete(m_scene); }
    int32_t id() const override { return 1; }
    const char *name() const override { return "environment"; }
    vyrSky *sky() override { return vyr_get_sky(m_scene); }
    vyrScene *scene() override { return m_scene; }
    std::vector<vyr::EnvironmentId> environmentIds() override { return {}; }
    bool loaderFlag(bool &) override { return false; }
    bool setLoaderFlag(const bool &) override { return false; }
    EnvironmentPtr createForCamera(vyrCamera *) override { return nullptr; }
    EnvironmentPtr createEnvironment() override { return nullptr; }
    EnvironmentPtr importFromSceneFile(const std::string &) override { return nullptr; }
    vyr::EnvironmentId currentEnvironmentId() override { return {}; }
    EnvironmentPtr environment(vyr::EnvironmentId) override { return nullptr; }
    bool setCurrentEnvironment(vyr::EnvironmentId) override { return false; }
    vyr::EnvironmentId updateEngine() override { return {}; }
    bool saveEnvironment(vyr::EnvironmentId, const std::string &, const void *, size_t) override { return false; }
    bool queuePaint(vyr::EnvironmentId) override { return false; }
    EnvironmentImagePtr fullImage(vyr::EnvironmentId) override { return nullptr; }
    vyrImage *loadImage(const std::string &) override { return nullptr; }
    void freeImage(vyrImage *) override {}

private:
    vyrScene *m_scene;
};

// Image azimuth and inclination (degrees) of the brightest pixel.
std::pair<double, double> brightest(const EnvironmentImage &im)
{
    // Compares green alone and takes over strictly larger values, so the first pixel in row order
    // wins a tie.
    int bx = 0, by = 0;
    for (int y = 0; y < im.height(); ++y)
        for (int x = 0; x < im.width(); ++x)
            if (im.at(x, y).g > im.at(bx, by).g) {
                bx = x;
                by = y;
            }
    // The half pixel added gives pixel centres. In a 720 wide map, column 560 becomes (560.5 / 720
    // - 0.5) * 360 = 100.25 degrees.
    return {((bx + 0.5) / im.width() - 0.5) * 360, (0.5 - (by + 0.5) / im.height()) * 180};
}

} // namespace

TEST(SkyBrush, FollowsTheEngineSkyAndPaintsItsSun)
{
    auto api = std::make_shared<SceneApi>();
    MapPtr map = Map::create(api);
    auto sky = BrushSky::create();
    sky->setTime(10);
    // Without a map the brush has no engine sky to ask and returns a fixed inclination, whatever
    // time was set. Setting it as the map's background connects it to the api's scene and sky.
    EXPECT_FLOAT_EQ(sky->sunInclination(), 24.49f); // no engine sky yet
    map->setBackground(sky);
    ASSERT_EQ(sky->scene(), api->scene());
    ASSERT_EQ(sky->engineSky(), api->sky());
    // 10:00 in March at 33 N: south-east, about 45 degrees up.
    double el, az;
    api->sky()->solarPosition(el, az);
    EXPECT_NEAR(sky->sunInclination(), el, 1e-3);
    // Converts the compass azimuth to the map's by subtracting 270 and wrapping below -180. For
    // example 140 becomes -130, while 80 would give -190 and wrap to 170.
    EXPECT_NEAR(sky->sunAzimuth(), az - 270 + (az - 270 < -180 ? 360 : 0), 1e-3);
    // The brush and the engine could agree on a wrong position, so these wide limits also hold the
    // engine's sun to the expected part of the sky.
    EXPECT_GT(el, 35);
    EXPECT_LT(el, 55);
    EXPECT_GT(az, 110);
    EXPECT_LT(az, 170);
    const std::vector<SunSample> path = sky->sunPath(24);
    // With 24 samples the index is the hour, so entry 10 matches the time set above.
    EXPECT_NEAR(path[10].inclination, sky->sunInclination(), 1e-3);

    // Pixels are half a degree wide, so the tolerance of 1 degree below allows about two pixels.
    map->setSize(720, 360);
    Painter painter;
    painter.setScene(api->scene());
    painter.setOptions({1, 0});
    map->preparePainter(painter, false);
    ASSERT_TRUE(painter.isReady());
    EnvironmentImagePtr image = painter.paint();
    ASSERT_TRUE(image);
    std::pair<double, double> sun = brightest(*image);
    EXPECT_NEAR(sun.first, sky->sunAzimuth(), 1.0);
    EXPECT_NEAR(sun.second, sky->sunInclination(), 1.0);

    // By hand: the sun shows where it was placed.
    sky->setCustomSunPosition(true);
    sky->setSunAzimuth(100);
    sky->setSunInclination(30);
    // The painter is prepared again so that it takes over the edited brush. The new position is
    // far from the computed sun, so a result left from the first painting would fail.
    map->preparePainter(painter, false);
    image = painter.paint();
    sun = brightest(*image);
    EXPECT_NEAR(sun.first, 100, 1.0);
    EXPECT_NEAR(sun.second, 30, 1.0);
}
