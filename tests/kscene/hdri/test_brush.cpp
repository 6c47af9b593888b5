// Brushes, the colour modifier and gradients.
#include <gtest/gtest.h>

#include <limits>
#include <sstream>

#include "kscene/hdri/brush.h"
#include "kscene/hdri/map.h"

using namespace vyr::hdri;

namespace {
// Compares the three channels within 1e-5, so float rounding passes. A failure is reported at the
// lines in here, not at the caller's, so use the printed values to find the failing call.
void expectColor(const vyrColor &c, float r, float g, float b)
{
    EXPECT_NEAR(c.r, r, 1e-5);
    EXPECT_NEAR(c.g, g, 1e-5);
    EXPECT_NEAR(c.b, b, 1e-5);
}
} // namespace

TEST(Brush, Defaults)
{
    // Held as base pointers so that one loop can check the shared defaults. A brush added here
    // must also fit the blend mode rule below, where the copy brush starts with Alpha.
    const BrushPtr brushes[] = {BrushColor::createBlack(), BrushGradient::create(), BrushSky::create(),
                                BrushImage::create("a.hdr"), BrushCopy::create()};
    for (const BrushPtr &b : brushes) {
        SCOPED_TRACE(b->kind());
        EXPECT_EQ(b->size(), std::make_pair(4000, 2000));
        EXPECT_EQ(b->blendMode(), b->kind() == KindCopy ? BlendMode::Alpha : BlendMode::Add);
        EXPECT_FALSE(b->isBackground());
        EXPECT_EQ(b->colorModifier(), ColorModifier());
        EXPECT_EQ(b->blur(), 0);
        EXPECT_EQ(b->tiltAzimuth(), 0);
        EXPECT_EQ(b->tiltInclination(), 0);
        const BrushPtr copy = b->clone();
        EXPECT_EQ(copy->kind(), b->kind());
        EXPECT_TRUE(copy->equals(*b));
    }
    // A copy brush from createAt() starts with Add, unlike the one from create() above.
    EXPECT_EQ(BrushCopy::createAt(0, 0)->blendMode(), BlendMode::Add);
}

TEST(Brush, SettersClampAndWrap)
{
    auto b = BrushColor::create(1, 1, 1);
    // The azimuth wraps by a full turn (-90 + 360 = 270), while the inclination stops at its upper
    // limit of 180.
    b->setTilt(-90, 200);
    EXPECT_FLOAT_EQ(b->tiltAzimuth(), 270);
    EXPECT_FLOAT_EQ(b->tiltInclination(), 180);
    b->setBlur(2);
    // A negative blur is dropped, not clamped to 0: the earlier 2 stays.
    b->setBlur(-1);
    EXPECT_EQ(b->blur(), 2);
    auto copy = BrushCopy::create();
    // The source angles have other ranges than the tilt: 270 wraps to 270 - 360 = -90, and 100 is
    // cut to 90.
    copy->setSource(270, 100);
    EXPECT_FLOAT_EQ(copy->sourceAzimuth(), -90);
    EXPECT_FLOAT_EQ(copy->sourceInclination(), 90);
    auto sky = BrushSky::create();
    sky->setTime(30);
    EXPECT_EQ(sky->time(), 24);
    sky->setTurbidity(0.5f);
    EXPECT_EQ(sky->turbidity(), 1);
    sky->setSunSizeMultiplier(0);
    EXPECT_FLOAT_EQ(sky->sunSizeMultiplier(), 0.00001f);
    // Both values are clamped; a wrapped longitude of -200 would read 160.
    sky->setLocation(100, -200);
    EXPECT_EQ(sky->latitude(), 90);
    EXPECT_EQ(sky->longitude(), -180);
    std::ostringstream s;
    s << BlendMode::Screen << BlendMode(7);
    EXPECT_EQ(s.str(), "BlendMode(Screen)BlendMode(?)");
}

TEST(Brush, ReportsToItsMap)
{
    MapPtr map = Map::create(nullptr);
    auto bg = BrushImage::create("a.hdr");
    map->setBackground(bg);
    // Resets the flag after setBackground(), so that the checks below answer for the filename
    // calls alone. The second argument of setFilename() decides whether the map is told.
    map->clearModified();
    bg->setFilename("b.hdr", false);
    EXPECT_FALSE(map->isModified());
    bg->setFilename("c.hdr", true);
    EXPECT_TRUE(map->isModified());
    map->clearModified();
    bg->setGain(1); // unchanged
    EXPECT_FALSE(map->isModified());
    bg->setColorModifier(ColorModifier()); // reports also when equal
    EXPECT_TRUE(map->isModified());
}

TEST(Brush, EqualityRules)
{
    auto a = BrushColor::create(1, 0, 0), b = BrushColor::create(1, 0, 0);
    a->setIsBackground(true);
    b->setIsBackground(true);
    b->setBlendMode(BlendMode::Multiply);
    EXPECT_TRUE(a->equals(*b)); // backgrounds ignore the blend mode
    // The blur does count for backgrounds. For the pins below it is the other way round: blend
    // mode counts, blur does not.
    b->setBlur(1);
    EXPECT_FALSE(a->equals(*b));
    auto c = BrushColor::create(1, 0, 0), d = BrushColor::create(1, 0, 0);
    d->setBlur(3);
    EXPECT_TRUE(c->equals(*d)); // pins ignore the blur
    d->setBlendMode(BlendMode::Screen);
    EXPECT_FALSE(c->equals(*d));
    EXPECT_FALSE(c->equals(*BrushImage::create("x")));
}

TEST(ColorModifier, Examples)
{
    const vyrColor in(0.2f, 0.4f, 0.8f);
    expectColor(ColorModifier().apply(in), 0.2f, 0.4f, 0.8f);
    expectColor(ColorModifier(ColorModifier::Gain{2}).apply(in), 0.4f, 0.8f, 1.6f);
    expectColor(ColorModifier(vyrColor(1, 0, 0)).apply(in), 0.2f, 0, 0);
    ColorModifier gamma;
    gamma.setGamma(1);
    EXPECT_FLOAT_EQ(gamma.storedGamma, 0.5f);
    EXPECT_FLOAT_EQ(gamma.gamma(), 1);
    // The expected exponent is 1 / storedGamma = 2, so the channels are squared: 0.2 becomes 0.04.
    expectColor(gamma.apply(in), 0.04f, 0.16f, 0.64f);
    // The expected values follow max - (max - channel) * (1 + saturation). With -1 the channels
    // all meet at 0.8; with 1 red becomes 0.8 - 0.6 * 2 = -0.4, so a negative result is kept.
    expectColor(ColorModifier(ColorModifier::Saturation{-1}).apply(in), 0.8f, 0.8f, 0.8f);
    expectColor(ColorModifier(ColorModifier::Saturation{1}).apply(in), -0.4f, 0, 0.8f);
    expectColor(ColorModifier(ColorModifier::Hue{0.5f}).apply({1, 0, 0}), 0, 1, 1);
    expectColor(ColorModifier(ColorModifier::Gain{-1}).apply(in), 0, 0, 0);
    ColorModifier m;
    m.setGamma(-1);
    EXPECT_FLOAT_EQ(m.storedGamma, 0.00001f);
    // Contrast writes the same storedGamma as setGamma(), so it replaces the value above. The
    // expected results follow (3 - contrast) / 2: 1, 0.5 and nearly 0.
    m.setContrast(1);
    EXPECT_FLOAT_EQ(m.storedGamma, 1);
    m.setContrast(2);
    EXPECT_FLOAT_EQ(m.storedGamma, 0.5f);
    m.setContrast(3);
    EXPECT_NEAR(m.storedGamma, 0, 1e-4);
    const Hsv hsv = rgbToHsv(0, 1, 1);
    EXPECT_NEAR(hsv.h, 0.5f, 1e-6);
    EXPECT_NEAR(hsv.s, 1, 1e-6);
}

TEST(Gradient, Evaluation)
{
    auto g = BrushGradient::create();
    expectColor(g->colorAt(0.3f), 1, 1, 1);
    EXPECT_EQ(g->alphaAt(0.3f), 1);
    // The last number of a colour stop multiplies its colour, so the stop at 1 yields 2. Positions
    // outside 0 to 1 take the nearest end stop, and halfway gives (0 + 2) / 2 = 1.
    g->setStops({{0, 1, 1, 0, 0, 0, 1}, {1, 1, 1, 1, 1, 1, 2}}, {{0, 1, 1, 0.25f}});
    expectColor(g->colorAt(1.5f), 2, 2, 2);
    expectColor(g->colorAt(-1), 0, 0, 0);
    expectColor(g->colorAt(0.5f), 1, 1, 1);
    EXPECT_EQ(g->alphaAt(0.7f), 0.25f);
    // Slopes 0 give the smooth curve.
    g->setColorStops({{0, 0, 0, 0, 0, 0, 1}, {1, 0, 0, 1, 1, 1, 1}});
    // 3t² - 2t³ at t = 0.25 is 0.1875 - 0.03125 = 0.15625.
    expectColor(g->colorAt(0.25f), 0.15625f, 0.15625f, 0.15625f);
    // The angle is clamped to 180; wrapping would have given -90.
    g->setAngle(270);
    EXPECT_EQ(g->angle(), 180);
}

// A document's stop or a painter's position that is not a number gives a
// stop's own colour, not a read past the last stop.
TEST(Gradient, PositionsThatAreNotNumbersGiveAStopsColour)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float stops[3];
        float x;
    };
    const Case cases[] = {
        {{0, 0.5f, 1}, nan},
        {{0, 0.5f, nan}, 0.7f},
        {{0, nan, 1}, 0.7f},
        {{nan, 0.5f, 1}, 0.2f},
        {{nan, nan, nan}, 0.2f},
    };
    for (const Case &c : cases) {
        auto g = BrushGradient::create();
        std::vector<ColorStop> colors;
        std::vector<AlphaStop> alphas;
        // Stop i gets colour i + 1 and alpha 0.25 * (i + 1). Results from real stops therefore
        // stay within 1 to 3 and 0.25 to 0.75, and a value from elsewhere is likely to fall
        // outside.
        for (int i = 0; i < 3; ++i) {
            colors.push_back({c.stops[i], 1, 1, float(i + 1), float(i + 1), float(i + 1), 1});
            alphas.push_back({c.stops[i], 1, 1, 0.25f * float(i + 1)});
        }
        g->setStops(colors, alphas);
        const vyrColor col = g->colorAt(c.x);
        const float a = g->alphaAt(c.x);
        // Comparisons with NaN are false, so a colour that is itself not a number fails here too.
        EXPECT_TRUE(col.r >= 1 && col.r <= 3 && col.g == col.r && col.b == col.r) << c.x << " " << col.r;
        EXPECT_TRUE(a >= 0.25f && a <= 0.75f) << c.x << " " << a;
    }
}

TEST(SkyBrush, SunPathAndHandPlacement)
{
    auto sky = BrushSky::create();
    EXPECT_TRUE(sky->sunPath(0).empty());
    // Four samples split the day into steps of 24 / 4 = 6 hours, starting at midnight, so index 2
    // is noon.
    const std::vector<SunSample> path = sky->sunPath(4);
    ASSERT_EQ(path.size(), 4u);
    EXPECT_EQ(path[1].hour, 6);
    EXPECT_EQ(path[3].hour, 18);
    // Below the horizon at midnight, above it at noon in spring at 33 N.
    EXPECT_LT(path[0].inclination, 0);
    EXPECT_GT(path[2].inclination, 50);
    EXPECT_EQ(sky->engineSky(), nullptr);
    sky->setCustomSunPosition(true);
    sky->setSunAzimuth(200);
    EXPECT_EQ(sky->sunAzimuth(), 180);
    sky->setSunInclination(-100);
    EXPECT_EQ(sky->sunInclination(), -90);
}
