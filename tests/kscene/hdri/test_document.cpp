// Environment documents in bop: a full map survives write and read, old
// keys and wrong types, and every notice of the reader.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>

#include "kscene/bop/bopwriter.h"
#include "kscene/bop/boptags.h"
#include "kscene/hdri/brush.h"
#include "kscene/hdri/files/documentreader.h"
#include "kscene/hdri/files/documentwriter.h"
#include "kscene/hdri/element.h"
#include "kscene/hdri/environment.h"
#include "kscene/hdri/map.h"

using namespace vyr::hdri;

namespace {

// Builds the environment for the round trip. The settings are moved away from their defaults,
// because a key lost in writing or reading would otherwise come back as the default and go
// unnoticed. A setting added to the document should get a non-default value here as well.
EnvironmentPtr fullEnvironment()
{
    EnvironmentPtr env = Environment::create(vyr::EnvironmentId(7));
    env->setName("Studio");
    env->setMapGain(1.5f);
    env->setMapGamma(0.8f);
    env->setMapSizeMeters(40);
    env->setMapHeight(2);
    env->setMapRotation(30);
    env->setGroundShadows(false);
    // Equality ignores this flag while ground shadows are off, so in the round trip only the
    // comparison of the written bytes could show that it was lost.
    env->setGroundOcclusionShadows(true);
    env->setGroundReflection(true);
    env->setGroundFlatten(true);
    env->setGroundSizeMeters(3);
    env->setGroundShadowColor({0.1f, 0.2f, 0.3f});
    env->setBackgroundType(BackgroundColor);
    env->setBackgroundColor({0.5f, 0.25f, 0.125f});
    env->setBackplateName("plate.png");
    env->setBackplateAdjust(true);

    MapPtr map = Map::create(nullptr);
    auto sky = BrushSky::create();
    sky->setLocation(48, 11);
    sky->setTime(10.5f);
    sky->setDate({2020, 6, 21});
    sky->setCustomSunPosition(true);
    sky->setSunAzimuth(40);
    sky->setSunInclination(25);
    sky->setSize(1024, 512);
    sky->setTilt(5, 3);
    map->setBackground(sky);

    GroupPtr group = Group::create();
    group->setName("Lights");
    auto gradient = BrushGradient::create();
    // Seven colour stops at 0, 1/6 up to 1, with red rising from 0 to 0.6, against three alpha
    // stops: the differing counts reveal arrays that get mixed up.
    std::vector<ColorStop> colors(7);
    for (int i = 0; i < 7; ++i)
        colors[size_t(i)] = ColorStop{i / 6.f, 1, 1, 0.1f * i, 0.5f, 1, 2};
    gradient->setStops(colors, {AlphaStop{0, 1, 1, 1}, AlphaStop{0.5f, 1, 1, 0.5f}, AlphaStop{1, 1, 1, 0}});
    gradient->setAngle(45);
    PinPtr soft = Pin::create(gradient, PinShape::Rectangle);
    soft->setName("Softbox");
    soft->setPosition(-30, 20);
    soft->setSize(40, 20);
    soft->setCornerRadius(0.2f);
    group->append(soft);
    auto color = BrushColor::create(4, 3, 2);
    ColorModifier m;
    m.gain = 2;
    m.hue = 0.25f;
    m.setGamma(0.5f);
    color->setColorModifier(m);
    color->setBlendMode(BlendMode::Screen);
    PinPtr spot = Pin::create(color, PinShape::Circle);
    spot->setName("Spot");
    spot->setRadius(10);
    spot->setHalf(true);
    group->append(spot);
    // The group must be appended first and the gradient pin must be its first child, because
    // FullMapRoundTrip reaches the gradient through child(0).child(0) with unchecked casts.
    map->root()->append(group);
    map->root()->append(Pin::create(BrushImage::create("window.hdr"), PinShape::Circle));
    map->root()->append(Pin::create(BrushCopy::createAt(90, 10), PinShape::Circle));
    env->setMap(map);
    return env;
}

// The active flag belongs to the writer, not to the environment, so it is passed separately. A
// failed write is reported with the writer's error text but does not stop the test; the bytes
// written so far are still returned.
std::string written(const Environment &env, bool active = false)
{
    DocumentWriter writer;
    writer.setActive(active);
    std::ostringstream out;
    EXPECT_TRUE(writer.write(env, out)) << writer.errorText();
    return out.str();
}

// Separates two kinds of failure: ok false with fatal false means that the reader left notices but
// still filled the environment, while fatal true means that the input as a whole was refused.
struct ReadResult {
    EnvironmentPtr env;
    bool ok = false;
    bool fatal = false;
    bool active = false;
    std::string errors;
};

// Reads into a fresh environment, so nothing but the bytes can account for its settings. The id is
// the one fullEnvironment() uses. The reader's state is copied out because the reader ends with
// this function.
ReadResult readBack(const std::string &bytes, float unitScale = 0)
{
    ReadResult r;
    r.env = Environment::create(vyr::EnvironmentId(7));
    DocumentReader reader;
    reader.setUnitScale(unitScale);
    std::istringstream in(bytes);
    r.ok = reader.read(*r.env, in);
    r.fatal = reader.fatal();
    r.active = reader.isActive();
    r.errors = reader.errorText();
    return r;
}

// A hand-made "env" document for the keys the writer never writes.
class EnvBytes {
public:
    // Opens the "env" object and leaves it open for the fields of the test; done() writes the
    // closing brace.
    EnvBytes() : m_w(m_out) { bop::writeObjectBegin(m_w, bop::KindEnvironment, "env"); }
    bop::Writer &w() { return m_w; }
    void key(const std::string &k)
    {
        bop::writeLength(m_w, k.size());
        m_out << k;
    }
    void raw(const std::string &bytes) { m_out << bytes; }
    // Call this once, after the last field: each call appends another closing brace to the stream.
    std::string done()
    {
        m_out << '}';
        return m_out.str();
    }

private:
    // Must stay declared before m_w, which is constructed from it; members are initialised in the
    // order of declaration.
    std::ostringstream m_out;
    bop::Writer m_w;
};

} // namespace

TEST(EnvironmentDocument, FullMapRoundTrip)
{
    EnvironmentPtr env = fullEnvironment();
    const ReadResult r = readBack(written(*env, true));
    ASSERT_TRUE(r.ok) << r.errors;
    EXPECT_TRUE(r.active);
    EXPECT_TRUE(*r.env == *env);
    // Reading goes through the environment's setters, yet the result must not look edited, so no
    // change bit may remain.
    EXPECT_FALSE(r.env->hasChanges());
    ASSERT_TRUE(r.env->map());
    // The dynamic_cast turns a brush of another kind into null, which the assertion below catches
    // before the stop lists are used.
    const auto *g = dynamic_cast<const BrushGradient *>(
        static_cast<const Pin &>(*static_cast<const Group &>(*r.env->map()->root()->child(0)).child(0))
            .brush()
            .get());
    ASSERT_TRUE(g);
    EXPECT_EQ(g->colorStops().size(), 7u);
    EXPECT_EQ(g->alphaStops().size(), 3u);
    // Same bytes a second time: nothing drifts through the setters.
    EXPECT_EQ(written(*r.env, true), written(*env, true));
}

// A tilt that wraps onto no tilt at all (-720°, -0°) reads back as the same
// bytes, however often the document is written and read.
TEST(EnvironmentDocument, WrappedZeroTiltIsStable)
{
    // Whole turns and negative zeros in both angles. The last case has a real azimuth, so there
    // the negative zero of the inclination stands alone.
    const struct {
        float azimuth, inclination;
    } cases[] = {{-720, 0}, {-360, -0.0f}, {-0.0f, -0.0f}, {720, -0.0f}, {5, -0.0f}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.azimuth << " " << c.inclination);
        EnvironmentPtr env = Environment::create(vyr::EnvironmentId(7));
        MapPtr map = Map::create(nullptr);
        auto sky = BrushSky::create();
        sky->setTilt(c.azimuth, c.inclination);
        // The sign bit is tested because -0.0f == 0 is true: an ordinary comparison would miss a
        // negative zero, although its bytes in the document differ.
        EXPECT_FALSE(std::signbit(sky->tiltAzimuth()));
        map->setBackground(sky);
        env->setMap(map);
        const std::string first = written(*env);
        const ReadResult r = readBack(first);
        ASSERT_TRUE(r.ok) << r.errors;
        EXPECT_EQ(written(*r.env), first);
    }
}

TEST(EnvironmentDocument, PlainImageAndActiveFlag)
{
    EnvironmentPtr env = Environment::create(vyr::EnvironmentId(1));
    env->setMapName("hall.hdr");
    const std::string bytes = written(*env);
    // An inactive environment gets no "active" key at all, and reading takes the missing key as
    // false. Likewise, without a map no map object is written; the search text is the length byte
    // 3, the key and the opening brace.
    EXPECT_EQ(bytes.find("active"), std::string::npos);
    EXPECT_EQ(bytes.find("\x03map{"), std::string::npos);
    const ReadResult r = readBack(bytes);
    ASSERT_TRUE(r.ok) << r.errors;
    EXPECT_FALSE(r.active);
    EXPECT_EQ(r.env->mapName(), "hall.hdr");
}

TEST(EnvironmentDocument, OldSizeKeysAndWrongTypes)
{
    // A scale above 0 divides the old sizes: 250 / 10 = 25 and 10 / 10 = 1. With 0 they are taken
    // as they stand.
    for (float scale : {10.f, 0.f}) {
        EnvBytes b;
        bop::writeFloatField(b.w(), "map.size", 250);
        bop::writeFloatField(b.w(), "ground.size", 10);
        // These three integer fields leave the background type, rotation and gain at their
        // defaults, and the read still succeeds without a notice.
        bop::writeInt32Field(b.w(), "background.type", 3);
        bop::writeInt32Field(b.w(), "map.rotation", 45);
        bop::writeInt32Field(b.w(), "map.gain", 3);
        const ReadResult r = readBack(b.done(), scale);
        ASSERT_TRUE(r.ok) << r.errors;
        EXPECT_FLOAT_EQ(r.env->mapSizeMeters(), scale > 0 ? 25 : 250);
        EXPECT_FLOAT_EQ(r.env->groundSizeMeters(), scale > 0 ? 1 : 10);
        EXPECT_EQ(r.env->backgroundType(), BackgroundEnvironment);
        EXPECT_FLOAT_EQ(r.env->mapRotation(), 0);
        EXPECT_FLOAT_EQ(r.env->mapGain(), 1);
        EXPECT_EQ(r.env->name(), "Environment");
    }
}

TEST(EnvironmentDocument, NoticesKeepTheEnvironment)
{
    // A pin without brush, an image brush without file name, a gradient
    // with a missing stop array, a group without element data.
    EnvironmentPtr env = Environment::create(vyr::EnvironmentId(2));
    MapPtr map = Map::create(nullptr);
    auto gradient = BrushGradient::create();
    gradient->setStops({ColorStop{}, ColorStop{}}, {});
    map->root()->append(Pin::create(gradient, PinShape::Circle));
    map->root()->append(Pin::create(BrushImage::create("x.hdr"), PinShape::Circle));
    // The order of the three pins matters: the edits below damage the first gradient, the image
    // brush and the last brush key, and the checks address the pins by index.
    map->root()->append(Pin::create(BrushColor::create(1, 1, 1), PinShape::Rectangle));
    env->setMap(map);
    std::string bytes = written(*env);

    // Replaces the first match. The new text must be as long as the old one, since the length byte
    // in front of a key has to stay right. The assertion leaves just this lambda, not the whole
    // test.
    auto replace = [&](const std::string &from, const std::string &to) {
        const size_t at = bytes.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        bytes.replace(at, from.size(), to);
    };
    // The literal is split after the escape because f is a hex digit and would be read as part of
    // it. In "\x04gain" the g ends the escape by itself.
    replace(std::string("\x08""filename"), std::string("\x08""filenamX"));
    replace(std::string("\x04gain<"), std::string("\x04gaiX<"));
    // The third pin's brush key.
    const size_t last = bytes.rfind(std::string("\x05""brush"));
    // Six bytes are the length byte and the five letters of the key.
    bytes.replace(last, 6, std::string("\x05""bruXh"));

    const ReadResult r = readBack(bytes);
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.fatal);
    // Both messages are searched as one string, so their order and the absence of anything between
    // them are checked too.
    EXPECT_NE(r.errors.find("Image brush missing filename\nUnknown brush image\n"), std::string::npos) << r.errors;
    EXPECT_NE(r.errors.find("Incorrect color stop format for gradient\n"), std::string::npos);
    EXPECT_NE(r.errors.find("No brush found for pin "), std::string::npos) << r.errors;
    ASSERT_TRUE(r.env->map());
    ASSERT_EQ(r.env->map()->root()->childCount(), 3);
    const auto &first = static_cast<const Pin &>(*r.env->map()->root()->child(0));
    // The gradient brush survives with no colour stops, instead of being dropped along with its
    // pin.
    EXPECT_TRUE(static_cast<const BrushGradient &>(*first.brush()).colorStops().empty());
    // Pins that lost their brush get a colour brush with red 0 in its place, so later code still
    // finds a brush on them.
    for (int i : {1, 2}) {
        const auto &pin = static_cast<const Pin &>(*r.env->map()->root()->child(i));
        ASSERT_EQ(pin.brush()->kind(), KindColor);
        EXPECT_EQ(static_cast<const BrushColor &>(*pin.brush()).color().r, 0);
    }
}

TEST(EnvironmentDocument, PinShapeAndFalloffRules)
{
    EnvironmentPtr env = Environment::create(vyr::EnvironmentId(2));
    MapPtr map = Map::create(nullptr);
    PinPtr pin = Pin::create(BrushColor::create(1, 1, 1), PinShape::Circle);
    map->root()->append(pin);
    env->setMap(map);
    std::string bytes = written(*env);
    // shape 1 -> 2, falloffType 16 -> 99
    const std::string shapeKey = std::string("\x05shapew");
    size_t at = bytes.find(shapeKey);
    ASSERT_NE(at, std::string::npos);
    // Patches the byte right behind the key and its w in place, which leaves the length of the
    // document unchanged.
    bytes[at + shapeKey.size()] = 2;
    const std::string fallKey = std::string("\x0b""falloffTypew");
    at = bytes.find(fallKey);
    ASSERT_NE(at, std::string::npos);
    bytes[at + fallKey.size()] = 99;
    const ReadResult r = readBack(bytes);
    ASSERT_TRUE(r.ok) << r.errors;
    const auto &read = static_cast<const Pin &>(*r.env->map()->root()->child(0));
    EXPECT_EQ(read.shape(), PinShape::Rectangle);
    // The unknown falloff 99 is replaced by a square one, in keeping with the rectangle read
    // above, and no notice is given.
    EXPECT_TRUE(isSquareFalloff(read.falloffType()));
}

TEST(EnvironmentDocument, FatalInput)
{
    struct Case {
        const char *what;
        std::string bytes;
        const char *message;
    };
    // A well-formed object of the right kind but named "map", so it passes the parser and is
    // refused for what it is, not as broken data.
    std::ostringstream notEnv;
    {
        bop::Writer w(notEnv);
        bop::writeObjectBegin(w, bop::KindEnvironment, "map");
        notEnv << '}';
    }
    const std::string good = written(*fullEnvironment());
    const Case cases[] = {
        {"empty", "", "Failed parsing binary data"},
        {"garbage", "\x7f\x01\x02", "Failed parsing binary data"},
        {"truncated", good.substr(0, good.size() / 2), "Failed parsing binary data"},
        {"not env", notEnv.str(), "Invalid environment object"},
    };
    for (const Case &c : cases) {
        const ReadResult r = readBack(c.bytes);
        EXPECT_FALSE(r.ok) << c.what;
        EXPECT_TRUE(r.fatal) << c.what;
        // The whole text is compared: a fatal error leaves one message without a line break,
        // unlike the notices, which end in one.
        EXPECT_EQ(r.errors, c.message) << c.what;
    }
}

TEST(EnvironmentDocument, ReadElementOfUnknownKind)
{
    // readElement() works on an object built in memory, with no read() before it. The expected
    // text pins the message exactly, including the missing space before "Camera".
    bop::Object o(bop::KindCamera, "cam");
    DocumentReader reader;
    EXPECT_FALSE(reader.readElement(o));
    EXPECT_EQ(reader.errorText(), "Unknown element typeCamera, cam\n");
}
