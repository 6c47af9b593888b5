// IES LM-63 profiles: the reader, the profile's look-up and the IES light
// that shines in its pattern.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "support/testsupport.h"
#include "vyrrender/core/vyrrender.h"
#include "vyrrender/pt/ptrenderer.h"
#include "vyrrender/render/vyriesprofile.h"
#include "vyrrender/render/vyrscenetopt.h"
#include "vyrrender/scene/vyrscenedb.h"
#include "vyrrender/scenefile/vyrsceneparser.h"
#include "wallscene.h"

namespace {

using vyr::pt::LightProfile;

// Leaves out the optional last argument of the reader, the string that takes a tilt file's name.
// The size comes from the string itself, so no terminating NUL takes part.
bool parse(const std::string &text, LightProfile &out, std::string &error)
{
    return vyr_ies_parse(text.data(), text.size(), out, error);
}

// A 2002 file: keywords, CR LF line ends, a ballast factor.
const char kTypeC[] =
    "IESNA:LM-63-2002\r\n[TEST] T-1\r\n[MANUFAC] Test\r\nTILT=NONE\r\n"
    "1 -1 2.0 3 2 1 2 0.1 0.1 0\r\n0.5 1.0 10\r\n"
    "0 45 90\r\n0 180\r\n"
    "100 50 0\r\n80 40 10\r\n";

// Compares the stored candela after all the file's factors are multiplied in. The first case has
// multiplier 2, ballast 0.5 and a further factor 1, so 100 stays 100. The third has factors 1 x 3,
// so 1, 2 and 5 become 3, 6 and 15, and the -0.001 between them is raised to 0 instead of refusing
// the file.
TEST(IesReader, ReadsAnglesAndCandelaWithTheFilesFactors)
{
    struct Case {
        const char *what;
        std::string text;
        LightProfile::Angles angles;
        // Values run column by column: every vertical angle of the first horizontal angle, then
        // those of the next. In the first case 100, 50, 0 belong to horizontal angle 0 and 80, 40,
        // 10 to 180.
        std::vector<float> vertical, horizontal, values;
        std::vector<float> tiltFactors = {};
    };
    const Case cases[] = {
        {"2002, CR LF, multiplier 2 times ballast 0.5", kTypeC, LightProfile::Angles::C, {0, 45, 90}, {0, 180},
         {100, 50, 0, 80, 40, 10}},
        {"1986 without a first line, LF, commas, a tilt table",
         "TILT=INCLUDE\n1\n3\n0, 45, 90\n1.0, 0.9, 0.8\n1 1000 1 2 1 2 2 0 0 0\n1 1 5\n-90 90\n0\n3, 4\n",
         LightProfile::Angles::B, {-90, 90}, {0}, {3, 4}, {1.0f, 0.9f, 0.8f}},
        {"type A, bare CR ends, a ballast-lamp factor, noise below zero",
         "IESNA91\r[LAMP] x\rTILT= NONE\r1 -1 1 2 2 3 1 0 0 0\r1 3 0\r0 90\r0 90\r1 -0.001 2 5\r",
         LightProfile::Angles::A, {0, 90}, {0, 90}, {3, 0, 6, 15}},
    };
    for (const Case &c : cases) {
        LightProfile p;
        std::string error;
        ASSERT_TRUE(parse(c.text, p, error)) << c.what << ": " << error;
        EXPECT_EQ(p.angles, c.angles) << c.what;
        EXPECT_EQ(p.vertical, c.vertical) << c.what;
        EXPECT_EQ(p.horizontal, c.horizontal) << c.what;
        EXPECT_EQ(p.values, c.values) << c.what;
        EXPECT_EQ(p.tilt.factors, c.tiltFactors) << c.what;
        // Geometry 0 stands for "no tilt table". The one case that has a table gives it geometry
        // 1, which is why 1 can be fixed here; a case with another geometry would need a field of
        // its own.
        EXPECT_EQ(p.tilt.geometry, c.tiltFactors.empty() ? 0 : 1) << c.what;
    }
}

TEST(IesReader, ReadsTheTiltTableItIncludesOrTheNameOfItsFile)
{
    // The smallest lamp there is: one vertical and one horizontal angle, type C, a single value of
    // 5. It follows whatever TILT line a case puts before it.
    const std::string rest = "1 -1 1 1 1 1 1 0 0 0\n1 1 0\n0\n0\n5\n";
    LightProfile p;
    // Starts as "stale" so that the check below proves the reader empties the name when the file
    // has TILT=NONE, and doesn't just leave it alone.
    std::string error, tiltFile = "stale";
    // The size is one less than the array's, which keeps the literal's closing NUL out of the
    // text.
    ASSERT_TRUE(vyr_ies_parse(kTypeC, sizeof kTypeC - 1, p, error, &tiltFile)) << error;
    EXPECT_EQ(tiltFile, "") << "NONE names no file";
    // Blanks around the name are cut off, but the one inside "lamp 7.tlt" belongs to it.
    const std::string named = "TILT= lamp 7.tlt \n" + rest;
    ASSERT_TRUE(vyr_ies_parse(named.data(), named.size(), p, error, &tiltFile)) << error;
    EXPECT_EQ(tiltFile, "lamp 7.tlt");
    EXPECT_EQ(p.tilt.geometry, 0) << "the file's table is the caller's to read";
    // With no table loaded the factor is 1 at any tilt, so the candela stay as rated.
    EXPECT_EQ(p.tiltFactor(45), 1.f);

    // A tilt file's own text: geometry 3, factors at 0, 60 and 90 degrees.
    const std::string tilt = "3\r\n3\r\n0 60 90\r\n1, 0.7, 0.4\r\n";
    LightProfile::Tilt t;
    ASSERT_TRUE(vyr_ies_parse_tilt(tilt.data(), tilt.size(), t, error)) << error;
    EXPECT_EQ(t.geometry, 3);
    EXPECT_EQ(t.angles, (std::vector<float>{0, 60, 90}));
    p.tilt = t;
    // Linear between the table's angles and held at its ends. 30 lies halfway from 0 to 60, giving
    // (1 + 0.7) / 2 = 0.85; 75 lies halfway from 60 to 90, giving 0.55. 150 takes the last factor
    // and -10 the first.
    const struct {
        float degrees, factor;
    } lookups[] = {{0, 1}, {30, 0.85f}, {75, 0.55f}, {90, 0.4f}, {150, 0.4f}, {-10, 1}};
    for (const auto &l : lookups)
        EXPECT_NEAR(p.tiltFactor(l.degrees), l.factor, 1e-6f) << l.degrees;
}

TEST(IesReader, RefusesMalformedTiltTables)
{
    // The rules a table must meet: a whole geometry from 1 to 3, at least one angle, as many
    // angles and factors as the count says, angles rising and not above 180, factors finite and
    // not negative.
    const struct {
        const char *what;
        std::string text;
    } cases[] = {
        {"empty", ""},
        {"geometry 0", "0\n1\n0\n1\n"},
        {"geometry 4", "4\n1\n0\n1\n"},
        {"geometry with a fraction", "1.5\n1\n0\n1\n"},
        {"no angles", "1\n0\n"},
        {"absurd count", "1\n900000000\n0 1\n"},
        {"short table", "1\n3\n0 45 90\n1 1\n"},
        {"angles out of order", "1\n2\n90 0\n1 1\n"},
        {"an angle beyond 180", "1\n2\n0 200\n1 1\n"},
        {"a negative factor", "1\n2\n0 90\n1 -0.5\n"},
        {"not a number", "1\n2\n0 90\n1 nan\n"},
        {"a word", "1\n2\n0 ninety\n1 1\n"},
    };
    for (const auto &c : cases) {
        LightProfile::Tilt t;
        std::string error;
        EXPECT_FALSE(vyr_ies_parse_tilt(c.text.data(), c.text.size(), t, error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
        // A refused table must leave the geometry at 0, so that a caller who goes on with it has a
        // lamp without tilt and not a half-read one.
        EXPECT_EQ(t.geometry, 0) << c.what;
        // The same table inline in a profile.
        const std::string inline_ = "TILT=INCLUDE\n" + c.text + "1 -1 1 1 1 1 1 0 0 0\n1 1 0\n0\n0\n5\n";
        LightProfile p;
        // Inline, the lamp's numbers follow the table directly and can be taken for its missing
        // ones. With the empty table, the lamp line's 1 and -1 stand where geometry and count
        // belong. The short table takes the lamp line's first number as its third factor, and the
        // file then ends one number early. Both must still be refused.
        EXPECT_FALSE(parse(inline_, p, error)) << c.what << " inline";
    }
    LightProfile p;
    std::string error;
    // An empty name is an error and not the same as NONE, for which the reader hands back an empty
    // name too; a caller could not tell the two apart.
    EXPECT_FALSE(parse("TILT=\n1 -1 1 1 1 1 1 0 0 0\n1 1 0\n0\n0\n5\n", p, error)) << "a TILT line naming nothing";
}

TEST(IesReader, RefusesMalformedFiles)
{
    // Stops after the multiplier, so the text a case adds begins with the two angle counts, the
    // photometric type and the units. Cases about the tilt line or the multiplier write out the
    // whole file instead.
    const std::string lamp = "TILT=NONE\n1 -1 1 ";
    const struct {
        const char *what;
        std::string text;
    } cases[] = {
        {"empty", ""},
        {"no tilt line", "IESNA:LM-63-2002\n[TEST] x\n1 -1 1 1 1 1 1 0 0 0\n1 1 0\n0\n0\n5\n"},
        {"nothing after the tilt line", "TILT=NONE\n"},
        {"a word for a number", lamp + "two 1 1 1 0 0 0\n1 1 0\n0\n0\n5\n"},
        {"no vertical angles", lamp + "0 1 1 1 0 0 0\n1 1 0\n0\n5\n"},
        {"a negative count", lamp + "-3 1 1 1 0 0 0\n1 1 0\n0\n0\n5\n"},
        {"a count with a fraction", lamp + "1.5 1 1 1 0 0 0\n1 1 0\n0\n0\n5\n"},
        {"unknown photometric type", lamp + "1 1 4 1 0 0 0\n1 1 0\n0\n0\n5\n"},
        {"short candela table", lamp + "2 2 1 1 0 0 0\n1 1 0\n0 90\n0 90\n1 2 3\n"},
        {"vertical angles out of order", lamp + "2 1 1 1 0 0 0\n1 1 0\n90 0\n0\n1 2\n"},
        {"a repeated angle", lamp + "2 1 1 1 0 0 0\n1 1 0\n0 0\n0\n1 2\n"},
        {"type C beyond 180", lamp + "2 1 1 1 0 0 0\n1 1 0\n0 190\n0\n1 2\n"},
        {"type B beyond 90", lamp + "1 2 2 1 0 0 0\n1 1 0\n0\n0 120\n1 2\n"},
        {"not a number", lamp + "1 1 1 1 0 0 0\n1 1 0\n0\n0\nnan\n"},
        {"infinite candela", lamp + "1 1 1 1 0 0 0\n1 1 0\n0\n0\n1e300\n"},
        {"a negative multiplier", "TILT=NONE\n1 -1 -1 1 1 1 1 0 0 0\n1 1 0\n0\n0\n5\n"},
        {"glued numbers", lamp + "1 1 1 1 0 0 0\n1 1 0\n0\n0\n5x\n"},
        {"short tilt table", "TILT=INCLUDE\n1\n3\n0 45 90\n1 1\n"},
        {"absurd tilt count", "TILT=INCLUDE\n1\n900000000\n0 1\n"},
    };
    for (const auto &c : cases) {
        LightProfile p;
        std::string error;
        // The limits on angles depend on the type: a type C vertical angle may reach 180, while
        // 120 is already too far for a type B horizontal one. A value such as 1e300 is a proper
        // number in the text but beyond the range of a float, so it counts as infinite.
        EXPECT_FALSE(parse(c.text, p, error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
    }
}

// The angle counts are refused before anything is read for them when the
// bytes after them cannot hold that many numbers, however large.
TEST(IesReader, RefusesAngleCountsTheFileCannotHold)
{
    // Puts the pair of counts into an otherwise fixed file, so that only the counts decide whether
    // the same numbers are enough.
    const auto file = [](const std::string &counts, const std::string &numbers) {
        return "TILT=NONE\n1 -1 1 " + counts + " 1 1 0 0 0\n1 1 0\n" + numbers;
    };
    // Two vertical and two horizontal angles and four values: eight numbers.
    const std::string eight = "0 90\n0 90\n1 2 3 4";
    LightProfile p;
    std::string error;
    EXPECT_TRUE(parse(file("2 2", eight), p, error)) << error;
    // Counts of 2 and 3 call for 2 + 3 + 6 = 11 numbers, which take at least 21 bytes with their
    // separators, and the table's text has 17. The second pair has a product of 10^18, far past 32
    // bits, and the third has one huge count beside a harmless one.
    for (const char *counts : {"2 3", "1000000000 1000000000", "1000000 1"}) {
        EXPECT_FALSE(parse(file(counts, eight), p, error)) << counts;
        // The exact message shows that the count check refused the file; running out of numbers
        // halfway through the table would also fail, but only after reading.
        EXPECT_EQ(error, "more angles than the file holds") << counts;
        // The profile still comes from the good parse above, whose four values may have left room
        // for four. More than that would mean memory was set aside for the refused counts.
        EXPECT_LE(p.values.capacity(), 4u) << counts;
    }
}

TEST(LightProfiles, LookUpBilinearlyWithTheTablesSymmetry)
{
    // Sine and cosine of 45 degrees, for unit directions halfway between two axes.
    const float kS = std::sqrt(0.5f);
    LightProfile c;
    c.vertical = {0, 90};
    c.horizontal = {0, 90};
    // Horizontal angle 0 has 10 on the axis and 20 at the horizon; horizontal angle 90 has 30 and
    // 60. The columns differ on the axis too, so the 10 expected straight ahead also settles that
    // the axis reads as horizontal angle 0.
    c.values = {10, 20, 30, 60};
    // Quadrant symmetry: every quadrant as the first one, mirrored.
    EXPECT_NEAR(c.at(0, 0, 1), 10, 1e-4f);
    EXPECT_NEAR(c.at(1, 0, 0), 20, 1e-4f);
    EXPECT_NEAR(c.at(0, 1, 0), 60, 1e-4f);
    EXPECT_NEAR(c.at(0, -1, 0), 60, 1e-4f);
    EXPECT_NEAR(c.at(-1, 0, 0), 20, 1e-4f);
    // Horizontal angle 45 at the horizon is the mean of 20 and 60. Two lines down, 45 degrees off
    // the axis at horizontal angle 0 gives the mean of 10 and 20: the look-up is linear in the
    // angles, not in the direction's components.
    EXPECT_NEAR(c.at(kS, kS, 0), 40, 1e-4f);
    EXPECT_NEAR(c.at(-kS, -kS, 0), 40, 1e-4f);
    EXPECT_NEAR(c.at(kS, 0, kS), 15, 1e-4f);
    EXPECT_NEAR(c.at(0, 0, -1), 0, 1e-4f) << "below the table's vertical angles";
    // The range of the horizontal angles alone tells which symmetry a table has. For 0 to 180,
    // direction (0, -1) is at 270 and mirrors to 90, value 2. For 90 to 270, direction (1, 0) is
    // at 0 and mirrors to 180, value 2. In the full circle, 315 lies between 240 with 3 and 360
    // with 4, giving 3.625.
    struct Case {
        const char *what;
        std::vector<float> horizontal;
        float x, y, want;
    };
    // Four columns of values 1, 2, 3, (4) at the horizon.
    const Case cases[] = {
        {"bilateral: the other half mirrored", {0, 90, 180}, 0, -1, 2},
        {"bilateral at 45 degrees", {0, 90, 180}, kS, -kS, 1.5f},
        {"mirrored about the 90-270 plane", {90, 180, 270}, 1, 0, 2},
        {"mirrored about the 90-270 plane, below 90", {90, 180, 270}, kS, kS, 1.5f},
        {"all around, wrapping", {0, 120, 240, 360}, kS, -kS, 3.f + (315.f - 240.f) / 120.f},
        {"rotationally even", {0}, -1, 0, 1},
    };
    for (const Case &k : cases) {
        LightProfile p;
        // A single vertical angle of 90 leaves the horizontal look-up as the only thing that
        // varies, since all the directions here have z = 0.
        p.vertical = {90};
        p.horizontal = k.horizontal;
        for (size_t i = 0; i < k.horizontal.size(); ++i)
            p.values.push_back(float(i + 1));
        ASSERT_TRUE(p.valid()) << k.what;
        EXPECT_NEAR(p.at(k.x, k.y, 0), k.want, 1e-4f) << k.what;
    }
    // B: vertical angles about y from the axis towards x, horizontal ones
    // towards y, mirrored when the table starts at 0.
    LightProfile b;
    b.angles = LightProfile::Angles::B;
    b.vertical = {-90, 0, 90};
    b.horizontal = {0, 90};
    // Horizontal angle 0 holds 1, 2, 3 for vertical -90, 0, 90, and horizontal angle 90 holds 4,
    // 5, 6. So +x reads 3, -x reads 1, and +y, at vertical 0, reads 5.
    b.values = {1, 2, 3, 4, 5, 6};
    ASSERT_TRUE(b.valid());
    EXPECT_NEAR(b.at(1, 0, 0), 3, 1e-4f);
    EXPECT_NEAR(b.at(-1, 0, 0), 1, 1e-4f);
    EXPECT_NEAR(b.at(0, 1, 0), 5, 1e-4f);
    EXPECT_NEAR(b.at(0, -1, 0), 5, 1e-4f);
    LightProfile a = b;
    a.angles = LightProfile::Angles::A;
    // Types A and B turn about their axes in a different order. These two directions have just one
    // angle that isn't 0, so both types must agree on them.
    EXPECT_NEAR(a.at(1, 0, 0), 3, 1e-4f);
    EXPECT_NEAR(a.at(0, 1, 0), 5, 1e-4f);
    // An even light's mean is its value.
    LightProfile even;
    even.vertical = {0, 180};
    even.horizontal = {0};
    even.values = {7, 7};
    EXPECT_NEAR(even.mean(), 7, 1e-3);
}

TEST(IesProfiles, DefaultProfileShipsBesideTheProgramAsA45DegreeSpot)
{
    testsupport::MessageCapture messages;
    const std::shared_ptr<const LightProfile> p = vyr_ies_profile("solvane_spot_45.ies");
    ASSERT_TRUE(p) << messages.all();
    EXPECT_EQ(messages.count(VYR_MSG_WARNING), 0) << messages.all();
    const float peak = p->at(0, 0, 1);
    const float rad = float(M_PI) / 180.f;
    EXPECT_GT(peak, 1000.f);
    // Half the peak at 22.5 degrees off the axis, all around.
    for (float h : {0.f, 60.f, 135.f, 270.f}) {
        // A unit direction 22.5 degrees off the axis, turned by h around it. Half the peak there
        // on every side makes a beam 45 degrees wide.
        const float s = std::sin(22.5f * rad);
        EXPECT_NEAR(p->at(s * std::cos(h * rad), s * std::sin(h * rad), std::cos(22.5f * rad)) / peak, 0.5f, 0.02f)
            << h;
    }
    EXPECT_EQ(p->at(0, 0, -1), 0.f);
    // Comparing shared pointers compares addresses, so the second call must return the very same
    // profile and not an equal copy.
    EXPECT_EQ(vyr_ies_profile("solvane_spot_45.ies"), p) << "read once";
}

TEST(IesProfiles, UnreadableProfileIsReportedOnceAndGivesNone)
{
    testsupport::TempDir dir;
    const std::string bad = dir.file("bad.ies");
    // Promises 99 x 99 angles but ends after the first, so the file opens and then fails in the
    // reader, unlike the missing one.
    testsupport::writeFile(bad, "TILT=NONE\n1 -1 1 99 99 1 1 0 0 0\n1 1 0\n0\n");
    testsupport::MessageCapture messages;
    // The second round must fail silently: the failure is remembered along with the fact that it
    // was reported.
    for (int i = 0; i < 2; ++i) {
        EXPECT_FALSE(vyr_ies_profile(bad.c_str()));
        EXPECT_FALSE(vyr_ies_profile(dir.file("missing.ies").c_str()));
    }
    EXPECT_EQ(messages.count(VYR_MSG_WARNING, "bad.ies"), 1) << messages.all();
    EXPECT_EQ(messages.count(VYR_MSG_WARNING, "missing.ies"), 1) << messages.all();
    // Mended on disk, the file is read again.
    testsupport::writeFile(bad, kTypeC);
    EXPECT_TRUE(vyr_ies_profile(bad.c_str()));
}

// A profile naming the tilt file `tilt` beside it.
std::string tiltedProfile(const std::string &tilt)
{
    // The single value of 100 is what the profile must still hold when its tilt file is refused.
    return "IESNA:LM-63-2002\nTILT=" + tilt + "\n1 -1 1 1 1 1 1 0 0 0\n1 1 0\n0\n0\n100\n";
}

const char kTiltFile[] = "1\n3\n0 90 180\n1 0.5 0.25\n";

TEST(IesProfiles, TiltFileIsReadOnlyAsAPlainFileBesideTheProfile)
{
    testsupport::TempDir dir;
    testsupport::writeFile(dir.file("lamp.tlt"), kTiltFile);
    testsupport::writeFile(dir.file("beside.ies"), tiltedProfile("lamp.tlt"));
    testsupport::MessageCapture messages;
    const std::shared_ptr<const LightProfile> read = vyr_ies_profile(dir.file("beside.ies").c_str());
    ASSERT_TRUE(read);
    EXPECT_EQ(read->tilt.geometry, 1);
    EXPECT_EQ(read->tilt.factors, (std::vector<float>{1, 0.5f, 0.25f}));
    EXPECT_EQ(messages.count(VYR_MSG_WARNING), 0) << messages.all();

    // Elsewhere, through a link, not a file, too large, broken: the profile
    // is kept at its rated output, and each is said once.
    testsupport::TempDir other;
    // The tables here, in the subfolder and behind the link are all good ones. Only where the file
    // lies, or what kind of file it is, can be the reason for refusing it.
    testsupport::writeFile(other.file("far.tlt"), kTiltFile);
    ASSERT_EQ(::mkdir(dir.file("sub").c_str(), 0700), 0);
    testsupport::writeFile(dir.file("sub/lamp.tlt"), kTiltFile);
    ASSERT_EQ(::symlink(dir.file("lamp.tlt").c_str(), dir.file("link.tlt").c_str()), 0);
    // Opening a pipe for reading normally blocks until something opens it for writing, and nothing
    // does here. A reader that didn't look at the kind of file first could hang the whole run.
    ASSERT_EQ(::mkfifo(dir.file("pipe.tlt").c_str(), 0600), 0);
    {
        std::FILE *huge = std::fopen(dir.file("huge.tlt").c_str(), "wb");
        ASSERT_TRUE(huge);
        // Stretches the empty file to one byte past the limit without writing that much data.
        ASSERT_EQ(::ftruncate(fileno(huge), off_t(kVyrIesMaxFileBytes + 1)), 0);
        std::fclose(huge);
    }
    testsupport::writeFile(dir.file("broken.tlt"), "1\n3\n0 90\n");
    const struct {
        const char *what, *tilt, *reason;
    } refused[] = {
        {"an absolute path", "", "not a plain file name"},
        {"up a folder", "../lamp.tlt", "not a plain file name"},
        {"down a folder", "sub/lamp.tlt", "not a plain file name"},
        {"a Windows path", "sub\\lamp.tlt", "not a plain file name"},
        {"a link", "link.tlt", "is a link"},
        {"a pipe", "pipe.tlt", "not a file"},
        {"too large", "huge.tlt", "larger than"},
        {"broken", "broken.tlt", "bad tilt angle count"},
        {"missing", "gone.tlt", "cannot be opened"},
    };
    int n = 0;
    for (const auto &c : refused) {
        const std::string name = std::string("refused") + std::to_string(n++) + ".ies";
        // The absolute path is known only at run time, so the table leaves that entry empty and it
        // is filled in here.
        const std::string tilt = *c.tilt ? std::string(c.tilt) : other.file("far.tlt");
        testsupport::writeFile(dir.file(name), tiltedProfile(tilt));
        // Emptied for each case, so that the counts below cover one profile's two loads and
        // nothing earlier.
        messages.clear();
        for (int i = 0; i < 2; ++i) {
            const std::shared_ptr<const LightProfile> p = vyr_ies_profile(dir.file(name).c_str());
            ASSERT_TRUE(p) << c.what;
            EXPECT_EQ(p->tilt.geometry, 0) << c.what;
            EXPECT_EQ(p->values, std::vector<float>{100}) << c.what;
        }
        // Together the three counts say that there is exactly one warning and that it names both
        // the profile and the reason.
        EXPECT_EQ(messages.count(VYR_MSG_WARNING), 1) << c.what << messages.all();
        EXPECT_EQ(messages.count(VYR_MSG_WARNING, name), 1) << c.what << messages.all();
        EXPECT_EQ(messages.count(VYR_MSG_WARNING, c.reason), 1) << c.what << messages.all();
    }
    // The missing one written, the profile is read again with it.
    testsupport::writeFile(dir.file("gone.tlt"), kTiltFile);
    // After the loop n - 1 is the number of the last case, which has to stay the one naming
    // gone.tlt. That profile was loaded successfully without its tilt, so a kept result must also
    // give way once the tilt file appears.
    const std::shared_ptr<const LightProfile> mended =
        vyr_ies_profile(dir.file("refused" + std::to_string(n - 1) + ".ies").c_str());
    ASSERT_TRUE(mended);
    EXPECT_EQ(mended->tilt.geometry, 1);
}

using vyrrendertest::Scene;

// A grey wall at z = -5 seen by a camera at the origin, lit by the IES
// light `light` (shader 3) whose tiny carrier sits at z = -2, its axis -z
// (3 units from the wall).
std::string litWall(const std::string &light)
{
    // The 40.0 here and the wall's distance of 5 are repeated in wallPoint, as half the angle, 20
    // degrees, and must change together with it. The light's text has to define shader 3, because
    // the material's slot refers to it.
    return vyrrendertest::greyWallScene("40.0") +
           light +
           "material \"Light\" {\n  slot 0 @3\n  id 1\n}\n"
           "object \"Bulb\" visible {\n  mesh {\n    positions 3 (\n      -0.01 -0.01 0\n"
           "      0.01 -0.01 0\n      0 0.01 0\n    )\n    triangles 1 (\n      0 1 2\n    )\n  }\n"
           "  material_ref 1\n  transform matrix(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, -2, 1)\n}\n";
}

// The tilt test searches for the exact text of the "light axis" line and replaces it, so its
// spelling and spacing matter beyond this function.
std::string iesLight(const std::string &file, float multiplier)
{
    return "shader \"vyr_ies_light\" 3 {\n  file \"" + file + "\"\n  multiplier " + std::to_string(multiplier) +
           "\n  \"light axis\" 5\n}\n";
}

// The pixel positions probed below are written for this size; another one would move them to other
// points of the wall.
constexpr int kN = 64;

vyr::pt::FloatFrame render(const std::string &text)
{
    return vyrrendertest::renderText(text, kN, 8, 5);
}

// The wall's point a pixel's centre sees (image rows top down).
void wallPoint(int px, int py, double &x, double &y)
{
    // Half the width of wall in view, 5 x tan 20 = 1.82. Pixel 60 then has its centre at (121 / 64
    // - 1) x 1.82 = 1.62.
    const double half = 5.0 * std::tan(20.0 * M_PI / 180.0);
    x = (2.0 * (px + 0.5) / kN - 1) * half;
    y = (1 - 2.0 * (py + 0.5) / kN) * half;
}

// A type C table with no symmetry: even along the axis, at 45 degrees off
// it 1000, 500, 200 and 700 candela towards horizontal angles 0, 90, 180 and
// 270 (and 1000 again at 360), nothing at the horizon.
const char kAsymmetric[] = "IESNA:LM-63-2002\nTILT=NONE\n1 -1 1 3 5 1 2 0 0 0\n1 1 0\n0 45 90\n0 90 180 270 360\n"
                           "1000 1000 0\n1000 500 0\n1000 200 0\n1000 700 0\n1000 1000 0\n";

// The table above by its definition: bilinear in the two angles.
double asymmetricCandela(double v, double h)
{
    const double at45[] = {1000, 500, 200, 700, 1000};
    // The cap at 3 keeps h = 360 in the last interval, where at45[i + 1] still exists. The angle
    // must lie in 0 to 360.
    const int i = std::min(3, int(h / 90));
    const double side = at45[i] + (at45[i + 1] - at45[i]) * (h - 90 * i) / 90;
    // Up to 45 degrees the value goes from 1000 on the axis to the side's value, then down to 0 at
    // 90. For h = 45 the side has 750, so v = 22.5 gives 875 and v = 67.5 gives 375.
    return v <= 45 ? 1000 + (side - 1000) * v / 45 : side * (90 - v) / 45;
}

TEST(IesLights, ProfileLightsTheWallInItsPatternAgainstTheDefault)
{
    testsupport::TempDir dir;
    const std::string file = dir.file("asymmetric.ies");
    testsupport::writeFile(file, kAsymmetric);
    constexpr float kMultiplier = 20.f;
    testsupport::MessageCapture messages;
    const vyr::pt::FloatFrame lit = render(litWall(iesLight(file, kMultiplier)));
    const vyr::pt::FloatFrame spot = render(litWall(iesLight("solvane_spot_45.ies", kMultiplier)));
    EXPECT_EQ(messages.count(VYR_MSG_WARNING), 0) << messages.all();
    // The light's frame: its axis -z, horizontal angle 0 along +x, 90 along
    // the axis crossed with that (-y).
    const double h = 3.0;
    // Returns the rendered value divided by the expected one, so a single relative tolerance fits
    // bright and dim pixels alike. The wall is grey, so the red channel is enough.
    const auto probe = [&](const vyr::pt::FloatFrame &frame, int px, int py, double candela) {
        double x, y;
        wallPoint(px, py, x, y);
        const double d2 = x * x + y * y + h * h;
        // Grey diffuse wall: 0.5 / pi x intensity x cos / d^2.
        const double want = 0.5 / M_PI * kMultiplier * candela / 683.0 * (h / std::sqrt(d2)) / d2;
        return frame.rgba[size_t(4 * (py * kN + px))] / want;
    };
    // The carrier's tiny triangle covers the middle pixels.
    const int probes[][2] = {{34, 34}, {60, 32}, {3, 32}, {32, 60}, {32, 3}, {58, 6}, {6, 58}, {45, 20}};
    double leftRight[2] = {0, 0};
    for (const auto &at : probes) {
        double x, y;
        wallPoint(at[0], at[1], x, y);
        const double v = std::atan2(std::hypot(x, y), h) * 180 / M_PI;
        // Minus y, because horizontal angle 90 points down the picture. atan2 gives -180 to 180,
        // and the correction below brings it into the 0 to 360 that asymmetricCandela needs.
        double angle = std::atan2(-y, x) * 180 / M_PI;
        if (angle < 0)
            angle += 360;
        EXPECT_NEAR(probe(lit, at[0], at[1], asymmetricCandela(v, angle)), 1.0, 0.03)
            << at[0] << "," << at[1] << " at " << v << ", " << angle;
    }
    // Columns 60 and 3 lie equally far from the centre, so distance and cosine cancel and only the
    // profile remains. At about 28 degrees off the axis that is 1000 against some 495 candela, a
    // ratio near 2.
    leftRight[0] = lit.rgba[size_t(4 * (32 * kN + 60))] / lit.rgba[size_t(4 * (32 * kN + 3))];
    leftRight[1] = spot.rgba[size_t(4 * (32 * kN + 60))] / spot.rgba[size_t(4 * (32 * kN + 3))];
    EXPECT_GT(leftRight[0], 1.2) << "brighter towards horizontal angle 0";
    EXPECT_NEAR(leftRight[1], 1.0, 0.02) << "the default spot is even all around";
    // The default's beam, as its file was written: half its peak 22.5
    // degrees off the axis, a tenth at 30.7.
    const auto spotCandela = [](double v) {
        // At 22.5 degrees the first term is exactly halved, 1212, and the second adds about 22,
        // against a peak of 2448: a ratio of 0.504.
        return 2424.0 * std::exp(-std::log(2.0) * std::pow(v / 22.5, 4)) + 24.24 * std::cos(v * M_PI / 180);
    };
    const double rBeam = h * std::tan(22.5 * M_PI / 180), half = 5.0 * std::tan(20.0 * M_PI / 180.0);
    // The inverse of wallPoint's x: the beam's edge lies 1.24 from the centre, which lands on
    // pixel 53. The same number serves as a row, because the spot is even all around.
    const int pBeam = int(std::lround((rBeam / half + 1) * kN / 2 - 0.5));
    for (const auto &at : {std::pair<int, int>{34, 34}, {29, 30}, {pBeam, 32}, {32, pBeam}}) {
        double x, y;
        wallPoint(at.first, at.second, x, y);
        const double v = std::atan2(std::hypot(x, y), h) * 180 / M_PI;
        EXPECT_NEAR(probe(spot, at.first, at.second, spotCandela(v)), 1.0, 0.03) << at.first << "," << at.second;
    }
}

TEST(IesLights, MultiplierScalesAndAMissingProfileShinesEvenly)
{
    testsupport::TempDir dir;
    const std::string file = dir.file("asymmetric.ies");
    testsupport::writeFile(file, kAsymmetric);
    Scene scene;
    std::string error;
    ASSERT_TRUE(vyr_scene_parse_text(scene.scene, litWall(iesLight(file, 3.f)), error)) << error;
    const vyr::pt::SceneDesc desc = vyr_scene_to_pt(scene.scene, 8, 8);
    ASSERT_EQ(desc.lights.size(), 1u);
    const vyr::pt::Light &light = desc.lights[0];
    ASSERT_TRUE(light.profile);
    // The profile itself holds the candela, so the intensity carries only the multiplier and the
    // division by 683.
    EXPECT_NEAR(light.intensity, 3.f / 683.f, 1e-7f);
    EXPECT_NEAR(light.direction.z, -1, 1e-9);
    EXPECT_NEAR(light.profileX.x, 1, 1e-9);

    testsupport::MessageCapture messages;
    Scene missing;
    ASSERT_TRUE(vyr_scene_parse_text(missing.scene, litWall(iesLight(dir.file("gone.ies"), 3.f)), error)) << error;
    const vyr::pt::SceneDesc even = vyr_scene_to_pt(missing.scene, 8, 8);
    ASSERT_EQ(even.lights.size(), 1u);
    EXPECT_FALSE(even.lights[0].profile);
    // With no profile there are no candela to convert, so 683 plays no part and the result is 3 x
    // 10 = 30.
    EXPECT_NEAR(even.lights[0].intensity, 3.f * 10.f, 1e-5f) << "the multiplier on the engine's intensity";
    EXPECT_EQ(messages.count(VYR_MSG_WARNING, "gone.ies"), 1) << messages.all();
}

// kAsymmetric with a tilt table of `geometry` inline: factors 1, 0.5 and
// 0.25 at 0, 90 and 180 degrees.
std::string tiltedAsymmetric(int geometry)
{
    std::string text = kAsymmetric;
    // Replaces the nine characters of "TILT=NONE" and keeps the line end after them, which now
    // closes the line of factors.
    text.replace(text.find("TILT=NONE"), 9, "TILT=INCLUDE\n" + std::to_string(geometry) + "\n3\n0 90 180\n1 0.5 0.25");
    return text;
}

TEST(IesLights, TiltedLampShinesByItsTiltFactor)
{
    testsupport::TempDir dir;
    // "light axis" 5 (-z): the light aims level, its profile's x along +x
    // and y along -y.
    const struct {
        const char *what;
        int geometry, axis;
        float factor;
    } cases[] = {
        {"a vertical lamp aimed level is tilted 90 degrees", 1, 5, 0.5f},
        {"aimed down, at its rated position", 1, 4, 1.f},
        {"aimed up, upside down", 1, 1, 0.25f},
        {"a lamp along the profile's y stands upright", 2, 5, 0.5f},
        {"a lamp along its x stays level", 3, 5, 1.f},
    };
    int n = 0;
    for (const auto &c : cases) {
        const std::string file = dir.file("tilted" + std::to_string(n++) + ".ies");
        testsupport::writeFile(file, tiltedAsymmetric(c.geometry));
        std::string light = iesLight(file, 3.f);
        // The 14 characters are the quoted name, a blank and the digit, so the whole setting is
        // swapped for the case's own.
        light.replace(light.find("\"light axis\" 5"), 14, "\"light axis\" " + std::to_string(c.axis));
        Scene scene;
        std::string error;
        ASSERT_TRUE(vyr_scene_parse_text(scene.scene, litWall(light), error)) << error;
        const vyr::pt::SceneDesc desc = vyr_scene_to_pt(scene.scene, 8, 8);
        ASSERT_EQ(desc.lights.size(), 1u);
        // The tilt factor is folded into the light's intensity, for the first case 0.5 x 3 / 683,
        // so the profile's values need no change.
        EXPECT_NEAR(desc.lights[0].intensity, c.factor * 3.f / 683.f, 1e-6f) << c.what;
    }

    // In the picture: the level vertical lamp gives half the untilted
    // light, everywhere on the wall.
    const std::string plain = dir.file("plain.ies"), tilted = dir.file("tilted0.ies");
    testsupport::writeFile(plain, kAsymmetric);
    const vyr::pt::FloatFrame full = render(litWall(iesLight(plain, 20.f)));
    const vyr::pt::FloatFrame half = render(litWall(iesLight(tilted, 20.f)));
    for (const auto &at : {std::pair<int, int>{34, 34}, {60, 32}, {3, 32}, {45, 20}}) {
        const size_t i = size_t(4 * (at.second * kN + at.first));
        EXPECT_NEAR(half.rgba[i] / full.rgba[i], 0.5, 0.015) << at.first << "," << at.second;
    }
}

} // namespace
