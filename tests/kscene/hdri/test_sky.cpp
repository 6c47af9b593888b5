// The render library's sun position and clear sky.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "vyrrender/scene/vyrscenedb.h"
#include "vyrrender/shaders/vyrsky.h"

namespace {

constexpr double kDeg = 3.14159265358979323846 / 180.0;

struct SunCase {
    const char *name;
    int year, month, day;
    double hours; // local standard time
    double latitude, longitude;
    double elevation, azimuth; // degrees, compass azimuth
};

// Angle between the directions of two (elevation, azimuth) pairs.
double separation(double el1, double az1, double el2, double az2)
{
    const double c = std::sin(el1 * kDeg) * std::sin(el2 * kDeg) +
                     std::cos(el1 * kDeg) * std::cos(el2 * kDeg) * std::cos((az1 - az2) * kDeg);
    return std::acos(std::min(1.0, c)) / kDeg;
}

} // namespace

TEST(Sky, SunPositionMatchesPublishedValues)
{
    const SunCase cases[] = {
        // The worked example of Reda and Andreas, "Solar Position Algorithm
        // for Solar Radiation Applications" (NREL, 2004): zenith 50.11162,
        // azimuth 194.34024, refraction included.
        {"NrelGolden", 2003, 10, 17, 12.5 + 30.0 / 3600, 39.742476, -105.1786, 90 - 50.11162, 194.34024},
        // Solar noon at Greenwich the day after the June 2016 solstice
        // (declination 23.434): elevation 90 - 51.4769 + 23.434, due south.
        {"GreenwichJune", 2016, 6, 21, 12 + 1.0 / 60 + 50.0 / 3600, 51.4769, 0.0, 61.957, 180.0},
        // Solar noon at Sydney at the December 2016 solstice (declination
        // -23.434): elevation 90 - (33.8688 - 23.434), due north.
        {"SydneyDecember", 2016, 12, 21, 11 + 53.3 / 60, -33.8688, 151.2093, 79.565, 0.0},
    };
    for (const SunCase &c : cases) {
        SCOPED_TRACE(c.name);
        vyrSky sky;
        sky.year = c.year;
        sky.month = c.month;
        sky.day = c.day;
        sky.time = float(c.hours);
        sky.latitude = float(c.latitude);
        sky.longitude = float(c.longitude);
        double el, az;
        sky.solarPosition(el, az);
        EXPECT_LT(separation(el, az, c.elevation, c.azimuth), 0.5);

        // The direction in the engine frame says the same.
        sky.computeSun();
        double d[3];
        sky.sunDirection(d);
        EXPECT_NEAR(std::asin(d[1]) / kDeg, el, 1e-6);
        EXPECT_NEAR(std::fmod(std::atan2(d[0], -d[2]) / kDeg + 360, 360), az, 1e-6);
    }
}

TEST(Sky, ClearSkyLooksLikeDaylight)
{
    vyrSky sky;
    sky.time = 12;
    sky.computeSun();
    const int w = 128, h = 64;
    std::vector<float> rgb(size_t(w) * h * 3);
    sky.fill(nullptr, rgb.data(), w, h);
    auto at = [&](int x, int y) { return &rgb[3 * (size_t(y) * w + size_t(x))]; };
    // Zenith: blue over red. Below the horizon: the ground colour (black).
    EXPECT_GT(at(10, 0)[2], at(10, 0)[0]);
    EXPECT_EQ(at(10, h - 1)[0], 0.0f);
    for (int i = 0; i < w * h * 3; ++i)
        ASSERT_TRUE(std::isfinite(rgb[size_t(i)]) && rgb[size_t(i)] >= 0);

    // The brightest pixel lies towards the sun (image azimuth = compass - 270).
    double el, az;
    sky.solarPosition(el, az);
    size_t best = 0;
    for (size_t i = 0; i < size_t(w * h); ++i)
        if (rgb[3 * i + 1] > rgb[3 * best + 1])
            best = i;
    const double bestAz = ((double(best % w) + 0.5) / w - 0.5) * 360;
    const double bestIn = (0.5 - (double(best / w) + 0.5) / h) * 180;
    EXPECT_LT(separation(bestIn, bestAz + 270, el, az), 4.0);

    // A hazier sky is whiter at the zenith.
    vyrSky hazy = sky;
    hazy.turbidity = 8;
    std::vector<float> rgb2(rgb.size());
    hazy.fill(nullptr, rgb2.data(), w, h);
    EXPECT_GT(rgb2[0] / rgb2[2], rgb[0] / rgb[2]);
}

TEST(Sky, EachSceneHasOne)
{
    EXPECT_EQ(vyr_get_sky(nullptr), nullptr);
    vyrScene *scene = vyr_scene_new();
    vyrSky *sky = vyr_get_sky(scene);
    ASSERT_TRUE(sky);
    EXPECT_EQ(vyr_get_sky(scene), sky);
    vyr_scene_delete(scene);
}
