// The environment painter against the scalar reference, and its behaviour
// on whole maps.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <mutex>
#include <thread>

#include "kscene/hdri/brush.h"
#include "kscene/hdri/map.h"
#include "kscene/hdri/painter.h"
#include "referencepainter.h"
#include "support/testsupport.h"
#include "vyrrender/images/vyrimageio.h"
#include "vyrrender/scene/vyrscenedb.h"

using namespace vyr::hdri;

namespace {

constexpr float kDeg = 3.14159265358979323846f / 180.0f;

// Angles and sizes are in degrees here and become radians in referencePin. `corner` is a fraction
// of the smaller of the two sizes, and both it and `size2` are ignored for circles.
struct PinCase {
    const char *name;
    bool circle;
    // The same number can occur for both shapes (256 is in the table as a circle and as a
    // rectangle), so `circle` has to be read together with it.
    int32_t falloff;
    float az, in, size, size2, rotation, corner, amount;
    bool half;
};

// One pin per falloff kind, placed where the geometry is hardest: across
// the seam, at a pole, turned, halved, with rounded corners.
const PinCase kPinCases[] = {
    {"RadialCosine", true, 16, 20, 10, 30, 0, 0, 0, 0.3f, false},
    {"RadialLinear", true, 17, 175, -20, 25, 0, 30, 0, 0.2f, true},
    {"RadialQuadratic", true, 18, -90, 80, 20, 0, 0, 0, 0.5f, false},
    {"RadialEdge", true, 19, 60, -45, 35, 0, 0, 0, 0.25f, false},
    {"RadialGauss", true, 20, -150, 0, 40, 0, -60, 0, 0.1f, false},
    {"CircleOutline", true, 256, 0, 30, 30, 0, 0, 0, 0.1f, false},
    {"CircleNone", true, 512, -40, -70, 15, 0, 0, 0, 0.1f, true},
    {"SquareOld", false, 32, 10, 5, 30, 20, 15, 0, 0.4f, false},
    {"SquareGauss", false, 33, -170, 10, 25, 30, 0, 0.3f, 0.2f, false},
    {"SquareQuadratic", false, 34, 90, 60, 40, 15, 45, 0, 0.5f, false},
    {"SquareEdge", false, 35, -60, -30, 35, 25, -20, 0, 0.3f, true},
    {"SquareRect", false, 36, 135, 20, 20, 40, 90, 0.5f, 0.2f, false},
    {"SquareGauss2", false, 37, 0, -10, 30, 30, 0, 0, 0.1f, false},
    {"RectOutline", false, 256, -120, 45, 30, 20, 10, 0, 0.1f, false},
};

// Builds one description that drives both sides of a comparison: queue() hands its geometry to the
// painter, and reference::paintPins takes the whole pin. Just one of `c` and `r` is filled, as
// told by `circle`, so a reader must test that flag first.
reference::Pin referencePin(const PinCase &c, const double color[3], int blend)
{
    reference::Pin p;
    p.circle = c.circle;
    if (c.circle) {
        p.c = {c.az * kDeg, c.in * kDeg, c.size * kDeg, c.rotation * kDeg, c.half, c.falloff, c.amount};
    } else {
        const float w = c.size * kDeg, h = c.size2 * kDeg;
        // The initialisers are positional and have to follow the member order of the pin struct.
        // The corner becomes an angle here: SquareRect is 20 by 40 with corner 0.5, giving a
        // radius of 10 degrees.
        p.r = {c.az * kDeg, c.in * kDeg, w, h, c.rotation * kDeg, c.half, std::min(w, h) * c.corner, c.falloff, c.amount};
    }
    for (int i = 0; i < 3; ++i)
        p.color[i] = color[i];
    p.blend = blend;
    return p;
}

// `p.blend` and `p.color` are not passed on, because the painter takes both from the brush. The
// caller must give the brush the same colour and blend mode as the reference pin, or the two
// images differ for reasons unrelated to the painter.
bool queue(Painter &painter, const reference::Pin &p, const Brush &brush)
{
    return p.circle ? painter.addCircle(p.c, &brush) : painter.addRectangle(p.r, &brush);
}

// Returns the largest error of a single channel, not an average, so one bad pixel is enough to
// fail a test. The loops run over the size of `a`, so `b` must be at least as large.
double maxDifference(const EnvironmentImage &a, const reference::Image &b)
{
    double worst = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            for (int c = 0; c < 3; ++c)
                worst = std::max(worst, std::fabs(double(a.at(x, y)[c]) - b.at(x, y)[c]));
    return worst;
}

// Compares exactly, without a tolerance, which is what the culling check needs. Both images must
// have the same size, since the bounds come from `a`.
bool samePixels(const EnvironmentImage &a, const EnvironmentImage &b)
{
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.at(x, y) != b.at(x, y))
                return false;
    return true;
}

// googletest finds this by argument-dependent lookup, so it must stay in the namespace of PinCase.
// Failures then show the case name in place of a dump of the struct's bytes.
void PrintTo(const PinCase &c, std::ostream *os) { *os << c.name; }

class FalloffKinds : public ::testing::TestWithParam<PinCase> {};

} // namespace

// Runs one pin of the table in preview and in full quality. The reference gets blend 0 while the
// brush keeps its default mode, so these two must mean the same blending for the images to agree.
TEST_P(FalloffKinds, MatchesReferenceAndCullingChangesNothing)
{
    const PinCase &c = GetParam();
    const double background[3] = {0.2, 0.3, 0.4};
    const double color[3] = {1.5, 0.75, 0.25};
    auto bg = BrushColor::create(0.2f, 0.3f, 0.4f);
    auto brush = BrushColor::create(1.5f, 0.75f, 0.25f);
    for (const bool full : {false, true}) {
        SCOPED_TRACE(full ? "full" : "preview");
        const reference::Pin pin = referencePin(c, color, 0);
        Painter painter;
        // The first option selects full quality and has to match the `full` given to
        // reference::paintPins below, otherwise the rims would be compared between two different
        // qualities.
        painter.setOptions({uint8_t(full), 0});
        painter.setSize(128, 64);
        ASSERT_TRUE(painter.setBackground(bg.get()));
        ASSERT_TRUE(queue(painter, pin, *brush));
        const EnvironmentImagePtr image = painter.paint();
        ASSERT_TRUE(image);

        reference::Image ref = reference::solid(128, 64, background);
        reference::paintPins(ref, {pin}, full);
        EXPECT_LE(maxDifference(*image, ref), 1e-4);

        // The pin did paint something.
        double changed = 0;
        // Two images without a pin would also match, so this makes sure there is something to
        // compare. It measures the reference, which is enough: the painted image was just found to
        // be within 1e-4 of it, so a change above 0.1 there shows in both. The values are
        // interleaved RGB, hence i % 3 for the channel.
        for (size_t i = 0; i < ref.rgb.size(); ++i)
            changed = std::max(changed, std::fabs(ref.rgb[i] - background[i % 3]));
        EXPECT_GT(changed, 0.1);

        // The queued pin and the background survive paint(), so the same painter can run again
        // with only the culling changed. Culling may skip nothing but pixels the pin leaves as
        // they are, therefore the results must be identical and not just close.
        painter.setCulling(false);
        const EnvironmentImagePtr unculled = painter.paint();
        EXPECT_TRUE(samePixels(*image, *unculled));
    }
}

INSTANTIATE_TEST_SUITE_P(Painter, FalloffKinds, ::testing::ValuesIn(kPinCases), testsupport::CaseName());

// Paints the whole table onto one map, so that overlapping pins are blended over one another's
// results. Pins must reach the painter and the reference in the same order, because some modes
// depend on what is already there.
TEST(Painter, AllKindsTogetherInEveryBlendMode)
{
    const double background[3] = {0.5, 0.5, 0.5};
    auto bg = BrushColor::create(0.5f, 0.5f, 0.5f);
    // The painter is given raw pointers, so the brushes are kept alive here until paint() is over.
    // A brush held just by the loop variable would be gone at the end of its round.
    std::vector<std::shared_ptr<BrushColor>> brushes;
    std::vector<reference::Pin> pins;
    Painter painter;
    painter.setOptions({1, 0});
    painter.setSize(128, 64);
    painter.setBackground(bg.get());
    int i = 0;
    for (const PinCase &c : kPinCases) {
        // The colour differs from pin to pin, so a swapped brush shows up as a wrong value. With
        // 14 pins the last colour is (0.95, 0.25, 0.6), so the channels stay between 0 and 1.
        const double color[3] = {0.3 + 0.05 * i, 0.9 - 0.05 * i, 0.6};
        auto brush = BrushColor::create(float(color[0]), float(color[1]), float(color[2]));
        brush->setBlendMode(BlendMode(i % 4));
        // The same i % 4 goes to the brush and to the reference, so the reference's blend numbers
        // have to follow the order of BlendMode.
        pins.push_back(referencePin(c, color, i % 4));
        ASSERT_TRUE(queue(painter, pins.back(), *brush));
        brushes.push_back(brush);
        ++i;
    }
    const EnvironmentImagePtr image = painter.paint();
    reference::Image ref = reference::solid(128, 64, background);
    reference::paintPins(ref, pins, true);
    EXPECT_LE(maxDifference(*image, ref), 1e-4);
}

TEST(Painter, ColourBackgroundWithoutPinsFillsTheImageAndReportsProgress)
{
    vyrScene *scene = vyr_scene_new();
    auto bg = BrushColor::create(0.5f, 0.25f, 1.0f);
    // The gain multiplies the colour: (0.5, 0.25, 1.0) becomes (1.0, 0.5, 2.0). The 2.0 must
    // survive, as maps hold values above 1. These products are exact in floating point, which is
    // why the pixels can be compared for equality.
    bg->setGain(2);
    Painter painter;
    painter.setScene(scene);
    painter.setSize(64, 32);
    ASSERT_TRUE(painter.setBackground(bg.get()));
    const EnvironmentImagePtr image = painter.paint();
    ASSERT_TRUE(image);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x)
            ASSERT_EQ(image->at(x, y), vyrColor(1.0f, 0.5f, 2.0f));
    std::string text;
    // The painter reports through the scene it was given, and must reach 1 even though no pins are
    // queued.
    EXPECT_NEAR(vyr_progress_get(scene, &text), 1.0, 1e-9);
    EXPECT_EQ(text, "Painting Pins");
    vyr_scene_delete(scene);
}

TEST(Painter, NotReadyOrEmptyGivesNoImage)
{
    Painter painter;
    EXPECT_TRUE(painter.isAvailable());
    EXPECT_FALSE(painter.isReady());
    EXPECT_FALSE(painter.paint());
    auto bg = BrushColor::create(1, 1, 1);
    painter.setBackground(bg.get());
    // Readiness depends on the background and not on the size: the painter is ready here while its
    // size is still 0 x 0, and paint() then returns null.
    EXPECT_TRUE(painter.isReady());
    EXPECT_FALSE(painter.paint()); // 0 x 0
    // A sky brush outside a map has no engine sky; a pin cannot take one.
    auto sky = BrushSky::create();
    EXPECT_FALSE(painter.setBackground(sky.get()));
    // A refused background does not undo the earlier one, so the painter stays ready with the
    // white colour brush.
    EXPECT_TRUE(painter.isReady());
    EXPECT_FALSE(painter.addCircle(PinCircle{}, sky.get()));
    // A copy brush takes its colour from the background, so it cannot be the background itself.
    EXPECT_FALSE(painter.setBackground(BrushCopy::create().get()));
}

TEST(Painter, SizesAreClamped)
{
    Painter painter;
    // Each axis is clamped by itself: a negative width becomes 0 while the oversized height stops
    // at its own maximum.
    painter.setSize(-4, 1 << 30);
    EXPECT_EQ(painter.width(), 0);
    EXPECT_EQ(painter.height(), kMaxMapHeight);
    painter.setSize(1 << 30, 10);
    EXPECT_EQ(painter.width(), kMaxMapWidth);
}

TEST(Painter, BlendModesOnFullCoverage)
{
    // A pole cap of 90 degrees with no falloff covers the upper half fully.
    struct Case {
        // The expected values start from a background of 0.5. Multiply scales by 1 + colour, so 0
        // leaves 0.5 and 1 gives 1.0. Add gives 0.5 + 1 = 1.5, Alpha at full coverage replaces the
        // background by 0.2, and Screen gives 1 - 0.5 * 0.5 = 0.75.
        BlendMode mode;
        float color;
        float expected;
    } cases[] = {
        {BlendMode::Multiply, 0, 0.5f}, {BlendMode::Multiply, 1, 1.0f}, {BlendMode::Add, 1, 1.5f},
        {BlendMode::Alpha, 0.2f, 0.2f}, {BlendMode::Screen, 0.5f, 0.75f},
    };
    auto bg = BrushColor::create(0.5f, 0.5f, 0.5f);
    for (const Case &c : cases) {
        auto brush = BrushColor::create(c.color, c.color, c.color);
        brush->setBlendMode(c.mode);
        Painter painter;
        painter.setSize(32, 16);
        painter.setBackground(bg.get());
        PinCircle pin;
        pin.inclination = 90 * kDeg;
        pin.radius = 90 * kDeg;
        pin.falloffType = 512;
        painter.addCircle(pin, brush.get());
        const EnvironmentImagePtr image = painter.paint();
        EXPECT_NEAR(image->at(5, 0).r, c.expected, 1e-6) << int(c.mode);
        // The bottom row lies outside the cap and must keep the background in all modes, even
        // where the colour would change it.
        EXPECT_NEAR(image->at(5, 15).r, 0.5f, 1e-6);
    }
}

TEST(Painter, PinOrderMattersForAlphaNotForAdd)
{
    auto bg = BrushColor::create(0, 0, 0);
    auto red = BrushColor::create(1, 0, 0), blue = BrushColor::create(0, 0, 1);
    PinCircle pin;
    pin.radius = 40 * kDeg;
    pin.falloffType = 512;
    // The brushes are shared between calls, so the mode is set anew each time, and a fresh painter
    // keeps pins of an earlier call out. The result is returned by value, which matters because
    // the image it is read from is released at the end of the return statement.
    auto paint = [&](BlendMode mode, bool swap) {
        red->setBlendMode(mode);
        blue->setBlendMode(mode);
        Painter painter;
        painter.setSize(32, 16);
        painter.setBackground(bg.get());
        painter.addCircle(pin, swap ? blue.get() : red.get());
        painter.addCircle(pin, swap ? red.get() : blue.get());
        return painter.paint()->at(16, 8);
    };
    // Add gives (1, 0, 1) in either order. With Alpha at full coverage the later pin hides the
    // earlier one, so the result is blue without the swap and red with it.
    EXPECT_EQ(paint(BlendMode::Add, false), paint(BlendMode::Add, true));
    EXPECT_NE(paint(BlendMode::Alpha, false), paint(BlendMode::Alpha, true));
}

TEST(Painter, PinAcrossTheSeamIsPaintedOnBothEnds)
{
    auto bg = BrushColor::create(0, 0, 0);
    auto brush = BrushColor::create(1, 1, 1);
    PinCircle pin;
    pin.azimuth = 179 * kDeg;
    pin.radius = 10 * kDeg;
    pin.falloffType = 512;
    Painter painter;
    // One pixel per degree: column 0 is centred on azimuth -179.5 and column 359 on 179.5. The pin
    // reaches from 169 to 189 degrees, that is past the seam to -171, so both columns lie inside
    // it.
    painter.setSize(360, 180);
    painter.setBackground(bg.get());
    painter.addCircle(pin, brush.get());
    const EnvironmentImagePtr image = painter.paint();
    EXPECT_EQ(image->at(0, 90).r, 1.0f);
    EXPECT_EQ(image->at(359, 90).r, 1.0f);
    EXPECT_EQ(image->at(180, 90).r, 0.0f);
}

TEST(Painter, MissingImagePinShowsRedAndPaintingGoesOn)
{
    testsupport::MessageCapture capture;
    auto bg = BrushColor::create(0.1f, 0.1f, 0.1f);
    auto missing = BrushImage::create("/nonexistent/pin.exr");
    PinRectangle pin;
    pin.width = pin.height = 30 * kDeg;
    pin.falloffType = 512;
    Painter painter;
    painter.setSize(64, 32);
    painter.setBackground(bg.get());
    // Queuing succeeds although the file does not exist. The failure appears while painting, so
    // the message capture has to be in place before paint().
    ASSERT_TRUE(painter.addRectangle(pin, missing.get()));
    const EnvironmentImagePtr image = painter.paint();
    ASSERT_TRUE(image);
    EXPECT_NEAR(image->at(32, 16).r, 1.1f, 1e-6);
    EXPECT_NEAR(image->at(32, 16).g, 0.1f, 1e-6);
    // Many pixels are covered by the pin, yet the message must come once and not once per pixel or
    // row.
    EXPECT_EQ(capture.count(VYR_MSG_CRITICAL, "Failed to find image '/nonexistent/pin.exr' used environment painter"), 1);
}

TEST(Painter, MissingBackgroundImageBecomesWhite)
{
    testsupport::MessageCapture capture;
    auto bg = BrushImage::create("/nonexistent/background.exr");
    Painter painter;
    painter.setSize(16, 8);
    // As with pins, a missing file is not noticed here. During paint() the background falls back
    // to white, whereas a pin falls back to red.
    ASSERT_TRUE(painter.setBackground(bg.get()));
    const EnvironmentImagePtr image = painter.paint();
    ASSERT_TRUE(image);
    EXPECT_EQ(image->at(3, 3), vyrColor(1, 1, 1));
    EXPECT_TRUE(capture.contains("Background painting failed, using white instead"));
}

TEST(Painter, ImageBackgroundIsReadAdjustedAndSized)
{
    testsupport::TempDir dir;
    vyrImage_data data;
    data.width = 8;
    data.height = 4;
    data.channels = 3;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x) {
            // Red holds the column and green the row, so a flipped, swapped or shifted read gives
            // a recognisable wrong value. Blue is negative to exercise the clamp.
            data.pixels.push_back(float(x));
            data.pixels.push_back(float(y));
            data.pixels.push_back(-1.0f);
        }
    const std::string file = dir.file("bg.exr");
    ASSERT_TRUE(vyr_image_save(file, "exr", data));

    auto bg = BrushImage::create(file);
    bg->setGain(2);
    Painter painter;
    ASSERT_TRUE(painter.setSizeFromImage(file));
    EXPECT_EQ(painter.width(), 8);
    EXPECT_EQ(painter.height(), 4);
    painter.setBackground(bg.get());
    EnvironmentImagePtr image = painter.paint();
    ASSERT_TRUE(image);
    // Pixel (5, 2) holds (5, 2, -1), doubled by the gain.
    EXPECT_EQ(image->at(5, 2), vyrColor(10, 4, 0)); // top row first, negatives clamped
    // A smaller output samples the nearest pixels.
    painter.setSize(4, 2);
    // Pixel (1, 1) of the 4 x 2 map reads source column 1 * 8 / 4 = 2 and row 1 * 4 / 2 = 2. That
    // pixel is (2, 2, -1), so the gain and the clamp give (4, 4, 0).
    image = painter.paint();
    EXPECT_EQ(image->at(1, 1), vyrColor(4, 4, 0));
}

TEST(Painter, CopyPinOverGradientCopiesTheSourceColour)
{
    auto gradient = BrushGradient::create();
    // Runs from blue at position 0 to white at position 1. Red therefore grows with height and
    // tells which inclination was copied, while blue is 1 throughout.
    gradient->setColorStops({{0, 1, 1, 0, 0, 1, 1}, {1, 1, 1, 1, 1, 1, 1}});
    // The source position is given in degrees, unlike the radians of the pin's own fields.
    auto copy = BrushCopy::createAt(0, 45);
    copy->setBlendMode(BlendMode::Alpha);
    PinCircle pin;
    pin.inclination = -30 * kDeg;
    pin.radius = 5 * kDeg;
    pin.falloffType = 512;
    Painter painter;
    painter.setSize(360, 180);
    painter.setBackground(gradient.get());
    painter.addCircle(pin, copy.get());
    const EnvironmentImagePtr image = painter.paint();
    // The pin centre shows what the background shows at 45 degrees up.
    const vyrColor source = gradient->colorAt(0.5f + 45.0f / 180.0f);
    // Row 120 is centred on -30.5 degrees, half a degree off the pin's centre. That moves the
    // gradient position by about 0.003, which the tolerance of 0.01 allows for.
    const vyrColor centre = image->at(180, 120);
    EXPECT_NEAR(centre.r, source.r, 0.01f);
    EXPECT_NEAR(centre.b, source.b, 0.01f);
}

TEST(Painter, PreviewReusesThePaintedBackgroundUntilTheSizeChanges)
{
    testsupport::TempDir dir;
    vyrImage_data data;
    data.width = 16;
    data.height = 8;
    data.channels = 3;
    data.pixels.assign(16 * 8 * 3, 0.5f);
    const std::string file = dir.file("bg.exr");
    ASSERT_TRUE(vyr_image_save(file, "exr", data));
    auto bg = BrushImage::create(file);

    vyrScene *scene = vyr_scene_new();
    Painter painter;
    painter.setScene(scene);
    painter.setOptions({0, 1});
    painter.setSize(16, 8);
    painter.setBackground(bg.get());
    ASSERT_TRUE(painter.paint());
    EXPECT_TRUE(painter.hasBackground());
    EXPECT_EQ(painter.workEstimate(), 8);

    // The file goes; the painted background is reused.
    std::remove(file.c_str());
    // reset() must not drop the painted background. With the file deleted, reading it again would
    // give white, so the 0.5 below can come from nowhere but the kept pixels.
    painter.reset();
    EXPECT_TRUE(painter.isReady());
    EnvironmentImagePtr image = painter.paint();
    EXPECT_EQ(image->at(1, 1), vyrColor(0.5f, 0.5f, 0.5f));

    // A new width repaints: the file is missing now, so white.
    testsupport::MessageCapture capture;
    // Just the width changes, from 16 to 8, and that alone must discard the kept background at
    // once, before the next paint(). The brush itself stays set, so no new setBackground() is
    // needed.
    painter.setSize(8, 8);
    EXPECT_FALSE(painter.hasBackground());
    image = painter.paint();
    EXPECT_EQ(image->at(1, 1), vyrColor(1, 1, 1));
    vyr_scene_delete(scene);
}

// One thread edits the document under the lock that stands for the image
// loader's mutex; the other prepares under it and paints outside it.
TEST(Painter, PaintsWhileTheDocumentIsEdited)
{
    MapPtr map = Map::create(nullptr);
    auto gradient = BrushGradient::create();
    gradient->setColorStops({{0, 1, 1, 0, 0, 0, 1}, {1, 1, 1, 1, 1, 1, 1}});
    map->setBackground(gradient);
    std::vector<PinPtr> pins;
    for (int i = 0; i < 6; ++i) {
        PinPtr pin = Pin::createDefault(i % 2 ? PinShape::Circle : PinShape::Rectangle);
        auto g = BrushGradient::create();
        g->setColorStops({{0, 1, 1, 1, 0, 0, 1}, {1, 1, 1, 0, 0, 1, 1}});
        // Pins 0 and 3 copy from the background and the others use gradients. Since the shape
        // alternates with i % 2, both brush types occur on rectangles and on circles.
        pin->setBrush(i % 3 ? BrushPtr(g) : BrushPtr(BrushCopy::createAt(10, 20)));
        map->root()->append(pin);
        pins.push_back(pin);
    }
    map->setSize(96, 48);

    std::mutex loaderMutex;
    std::atomic<bool> done{false};
    std::thread editor([&] {
        for (int i = 0; i < 300 && !done.load(); ++i) {
            std::lock_guard<std::mutex> lock(loaderMutex);
            // The vector must not grow or shrink while this thread runs, since it is indexed here
            // and holds the pins being edited.
            PinPtr &pin = pins[size_t(i) % pins.size()];
            pin->setPosition(float(i * 7 % 360), float(i % 90));
            pin->setRadius(float(5 + i % 40));
            std::static_pointer_cast<Brush>(pin->brush())->setGain(1.0f + float(i % 3));
            gradient->setColorStops({{0, 1, 1, float(i % 2), 0, 0, 1}, {1, 1, 1, 1, 1, 1, 1}});
        }
    });
    Painter painter;
    painter.setOptions({1, 0});
    for (int i = 0; i < 20; ++i) {
        {
            std::lock_guard<std::mutex> lock(loaderMutex);
            // paint() runs after the lock is released, so preparePainter has to take over whatever
            // painting needs. If the painter still read pins, brushes or colour stops from the
            // document, it would race with the editor's setters.
            map->preparePainter(painter, false);
        }
        ASSERT_TRUE(painter.paint());
    }
    // Lets the editor leave its loop early. It must be joined before this function returns,
    // because it uses the mutex, the pins and the gradient by reference.
    done = true;
    editor.join();
}

TEST(Painter, ImageAndGradientPinsKeepTheirOrientation)
{
    // Top left red, top right green, bottom left blue, bottom right white.
    testsupport::TempDir dir;
    vyrImage_data data;
    data.width = 2;
    data.height = 2;
    data.channels = 3;
    data.pixels = {1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 1, 1};
    const std::string file = dir.file("pin.exr");
    ASSERT_TRUE(vyr_image_save(file, "exr", data));
    auto image = BrushImage::create(file);
    image->setBlendMode(BlendMode::Alpha);
    auto gradient = BrushGradient::create();
    gradient->setColorStops({{0, 1, 1, 0, 0, 0, 1}, {1, 1, 1, 1, 1, 1, 1}});
    gradient->setBlendMode(BlendMode::Alpha);
    auto bg = BrushColor::create(0, 0, 0);

    PinRectangle pin;
    pin.width = pin.height = 20 * kDeg;
    pin.falloffType = 512;
    Painter painter;
    painter.setSize(360, 180);
    painter.setBackground(bg.get());
    ASSERT_TRUE(painter.addRectangle(pin, image.get()));
    // The pin is reused for the second rectangle, so addRectangle must have taken its own copy:
    // the checks around azimuth 0 below hold only if the first one did not move.
    pin.azimuth = 90 * kDeg;
    ASSERT_TRUE(painter.addRectangle(pin, gradient.get()));
    const EnvironmentImagePtr out = painter.paint();
    ASSERT_TRUE(out);
    // Column 180 is azimuth 0.5 degrees, row 90 inclination -0.5 degrees.
    auto at = [&](float az, float in) { return out->at(int(az + 180), int(90 - in)); };
    // Width and height count from the centre, so the pin covers 20 degrees to either side and a
    // point 15 degrees out lies well inside one quarter. Equality demands the unmixed source
    // pixel.
    EXPECT_EQ(at(-15, 15), vyrColor(1, 0, 0));
    EXPECT_EQ(at(15, 15), vyrColor(0, 1, 0));
    EXPECT_EQ(at(-15, -15), vyrColor(0, 0, 1));
    EXPECT_EQ(at(15, -15), vyrColor(1, 1, 1));
    // The gradient runs along the first tangent: dark in the west, light in the east.
    EXPECT_LT(at(75, 0).r, 0.2f);
    // The gradient pin reaches from azimuth 70 to 110. The three columns are centred on 75.5, 90.5
    // and 105.5, roughly 0.14, 0.51 and 0.89 of the way across.
    EXPECT_NEAR(at(90, 0).r, 0.5f, 0.05f);
    EXPECT_GT(at(105, 0).r, 0.8f);
}
