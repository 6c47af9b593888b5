// The web export settings document: its attribute order and value forms,
// the versioned reading with its optional groups, the stored hex text and a
// round trip through the engine's render setting 37.
#include <gtest/gtest.h>

#include <QtCore/QByteArray>

#include <cstring>

#include "kscene/webexport/kxrsettings.h"
#include "rtapi/api/vyrrt_api.h"
#include "rtapi/settings/vyrrt_settings.h"
#include "support/rtapistart.h"
#include "support/testsupport.h"

namespace {

// Checks the settings record through its text form: documentXml writes a single vr_data element,
// documentText turns that into hex, and readDocumentText goes the other way with a version number.
// The helpers supply the input for reading: one wraps bare attributes in a document, one encodes
// it, and one reads it into a new record. Starting from a new record matters, because a default
// value in the result then means the attribute was not applied. The last test sends the same text
// through a running engine and reads it back.
QByteArray hexOf(const QByteArray &xml) { return xml.toHex(); }

KXRSettings read(const QByteArray &xml, unsigned version = 8)
{
    KXRSettings s;
    // The hex array is a temporary that lives until the end of this statement, so the pointer is
    // valid for the length of the call.
    s.readDocumentText(hexOf(xml).constData(), version);
    return s;
}

QByteArray element(const char *attributes)
{
    // Anything not passed in is missing from the document, which is how the tests below produce
    // old or incomplete ones.
    return QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<vr_data ") + attributes + "/>\n";
}

TEST(KXRSettings, ANewRecordWritesTheDefaultsInOrder)
{
    const KXRSettings s;
    const QByteArray xml = s.documentXml();
    // Comparing the beginning as one string pins the attribute order and number format as well as
    // the defaults.
    EXPECT_TRUE(xml.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<vr_data vr_enabled=\"false\" hFrames=\"18\" "
                               "vFrames=\"9\" quality=\"80\" name=\"\" folder=\"\" width=\"800\" height=\"450\" "
                               "uAngleBegin=\"-180\" uAngleEnd=\"180\" vAngleBegin=\"-90\" vAngleEnd=\"90\""))
        << xml.constData();
    EXPECT_NE(xml.indexOf("name_of_div=\"SolvaneXR\""), -1);
    // The camera orientation is left out until it has been set.
    EXPECT_EQ(xml.indexOf("azimuth"), -1);
    EXPECT_TRUE(xml.trimmed().endsWith("animTimeRange=\"0\" animLoop=\"true\"/>")) << xml.constData();
    EXPECT_EQ(s.documentText(), xml.toHex());
    EXPECT_EQ(QByteArray::fromHex(s.documentText()), xml);
    // The stored hex uses lower-case digits.
    EXPECT_EQ(s.documentText(), s.documentText().toLower());
}

TEST(KXRSettings, TheCameraOrientationSitsBetweenReverseVerticalAndTheUpload)
{
    KXRSettings s;
    s.setCameraOrientation(12.5f, -30.f);
    const QByteArray xml = s.documentXml();
    const int reverse = xml.indexOf("reverseVertical=");
    const int azimuth = xml.indexOf("azimuth=\"12.5\"");
    const int inclination = xml.indexOf("inclination=\"-30\"");
    const int ftp = xml.indexOf("ftpEnabled=");
    // Comparing the positions checks the order without fixing what else stands between these
    // attributes.
    EXPECT_TRUE(reverse < azimuth && azimuth < inclination && inclination < ftp) << xml.constData();
    const KXRSettings back = read(xml);
    EXPECT_TRUE(back.cameraOrientationSet);
    EXPECT_FLOAT_EQ(back.azimuth, 12.5f);
    EXPECT_FLOAT_EQ(back.inclination, -30.f);

    // The orientation counts when both angles are present. A lone azimuth is dropped, and its
    // value stays 0 as well.
    const KXRSettings one = read(element("azimuth=\"10\""));
    EXPECT_FALSE(one.cameraOrientationSet);
    EXPECT_EQ(one.azimuth, 0.f);
    EXPECT_EQ(one.inclination, 0.f);
}

TEST(KXRSettings, TheWholeRecordComesBack)
{
    KXRSettings s;
    // Contains the characters XML has to escape, so the name comes back intact only if writing and
    // reading agree on the escaping.
    s.name = QStringLiteral("Chair & <Table> \"x\"");
    s.folder = QStringLiteral("/tmp/out");
    s.hFrames = 24;
    s.uAngleBegin = 0.5f;
    s.zoomInEnabled = true;
    s.loadingIcon = QStringLiteral("icon.png");
    s.ftpHost = QStringLiteral("127.0.0.1");
    s.ftpPassword = QStringLiteral("secret");
    s.iBooksWidget = true;
    s.animTimeRange = 3;
    s.animLoop = false;
    s.centerNodeId = 17;
    const QByteArray xml = s.documentXml();
    // The password is not written out. Its attribute is still there but empty, so it is also empty
    // after reading.
    EXPECT_EQ(xml.indexOf("secret"), -1);
    EXPECT_NE(xml.indexOf("ftpPassword=\"\""), -1);
    const KXRSettings back = read(xml);
    EXPECT_EQ(back.name, s.name);
    EXPECT_EQ(back.folder, s.folder);
    EXPECT_EQ(back.hFrames, 24);
    EXPECT_FLOAT_EQ(back.uAngleBegin, 0.5f);
    EXPECT_TRUE(back.zoomInEnabled);
    EXPECT_EQ(back.loadingIcon, s.loadingIcon);
    EXPECT_EQ(back.ftpHost, s.ftpHost);
    EXPECT_EQ(back.ftpPassword, QString());
    EXPECT_TRUE(back.iBooksWidget);
    EXPECT_EQ(back.animTimeRange, 3);
    EXPECT_FALSE(back.animLoop);
    EXPECT_EQ(back.centerNodeId, 17);
}

TEST(KXRSettings, VersionsAndOptionalGroups)
{
    // The two pairs of sizes differ, so the result shows which one the viewport was taken from.
    const QByteArray sizes = element("width=\"640\" height=\"360\" viewport_width=\"1000\" viewport_height=\"500\"");
    // For versions 1 to 7 the viewport follows width and height, even if viewport attributes are
    // present. Version 0 is read like version 8.
    for (unsigned version : {1u, 5u, 7u}) {
        const KXRSettings s = read(sizes, version);
        EXPECT_EQ(s.viewportWidth, 640) << version;
        EXPECT_EQ(s.viewportHeight, 360) << version;
    }
    for (unsigned version : {0u, 8u}) {
        const KXRSettings s = read(sizes, version);
        EXPECT_EQ(s.viewportWidth, 1000) << version;
        EXPECT_EQ(s.viewportHeight, 500) << version;
    }
    // Upload attributes count only with a host.
    const KXRSettings noHost = read(element("ftpPort=\"99\" ftpRemoteRoot=\"/x\" ftpEnabled=\"true\""));
    EXPECT_EQ(noHost.ftpPort, 21);
    EXPECT_EQ(noHost.ftpRemoteRoot, QStringLiteral("/"));
    EXPECT_FALSE(noHost.ftpEnabled);
    const KXRSettings host = read(element("ftpHost=\"h\" ftpPort=\"70000\" ftpPassword=\"kept\""));
    // 70000 does not fit a 16-bit port and becomes 0; cutting off the upper bits would have given
    // 4464.
    EXPECT_EQ(host.ftpPort, 0);
    // A password found in a document is still read, although writing leaves it out.
    EXPECT_EQ(host.ftpPassword, QStringLiteral("kept"));
    // Missing always-read attributes fall to zero, optional ones keep their defaults.
    const KXRSettings old = read(element("hFrames=\"4\""));
    // A new record has nine rows, so the 0 shows that a missing attribute of this group overwrites
    // the default.
    EXPECT_EQ(old.vFrames, 0);
    EXPECT_EQ(old.divName, QString());
    EXPECT_TRUE(old.showLoading);
    EXPECT_TRUE(old.animLoop);
    EXPECT_EQ(old.iBooksViewportWidth, 2048);
    EXPECT_FALSE(old.downScale);
}

TEST(KXRSettings, MalformedTextKeepsWhatItCan)
{
    // A vr_data element that is complete before the error keeps its values, here 5. If the element
    // itself is cut off, or there is none, the defaults apply.
    const struct {
        const char *name;
        QByteArray text;
        int hFrames;
    } cases[] = {
        {"empty", QByteArray(), 18},
        {"odd", QByteArray("abc"), 18},
        {"not hex", QByteArray("zz"), 18},
        {"no element", hexOf("<?xml version=\"1.0\"?><other hFrames=\"3\"/>"), 18},
        {"broken after", hexOf("<vr_data hFrames=\"5\"/><oops"), 5},
        {"broken inside", hexOf("<vr_data hFrames=\"5\""), 18},
        {"not xml", hexOf("\x01\x02garbage"), 18},
    };
    for (const auto &c : cases) {
        KXRSettings s;
        // Neither the default nor a value from the documents. An 18 afterwards proves that the
        // record was reset and not merely left alone.
        s.hFrames = 1;
        s.readDocumentText(c.text.constData(), 8);
        EXPECT_EQ(s.hFrames, c.hFrames) << c.name;
    }
    KXRSettings s;
    // A null text is accepted and reads like an empty one.
    s.readDocumentText(nullptr, 8);
    EXPECT_EQ(s.hFrames, 18);
}

TEST(KXRSettings, TheRenderSizeFollowsTheViewport)
{
    KXRSettings s;
    s.viewportWidth = 800;
    s.viewportHeight = 450;
    s.zoomIn = 200;
    s.zoomInEnabled = true;
    s.applyViewportToRenderSize();
    // 800 * 200 / 100 = 1600, and 450 doubles to 900, so the picture stays sharp at full zoom.
    EXPECT_EQ(s.width, 1600);
    EXPECT_EQ(s.height, 900);
    s.zoomInEnabled = false;
    s.applyViewportToRenderSize();
    // Zoom-in counts as factor 1 when disabled, though 200 is still stored. The size comes from
    // the viewport each time, so repeated calls do not add up.
    EXPECT_EQ(s.width, 800);
    EXPECT_EQ(s.height, 450);
}

TEST(KXRSettings, TheDocumentTravelsInRenderSetting37)
{
    testsupport::ApiPtr api(vyr_rt_api_init());
    const std::string exe = testsupport::binaryDir() + "/test_kwebexport";
    const std::string scene = testsupport::fixturePath("scenes/cube.qsn");
    // A fatal failure inside a helper only leaves the helper. The wrapper ends the test here
    // instead of going on with an engine that did not start.
    ASSERT_NO_FATAL_FAILURE(testsupport::startApi(*api, exe, scene));
    KXRSettings s;
    s.name = QStringLiteral("My");
    s.hFrames = 36;
    ASSERT_TRUE(s.writeDocument(*api));
    vyrRT_settings record;
    // Cleared first, so the pointer read below cannot be leftover memory.
    std::memset(&record, 0, sizeof record);
    ASSERT_TRUE(api->settings_get(KXRSettings::kSetting, &record));
    // The first word of the record carries the pointer to the hex text.
    const char *text = vyrRT_settings_words::get<const char *>(record, 0);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(QByteArray(text), s.documentText());
    KXRSettings back;
    back.readDocument(record, 8);
    EXPECT_EQ(back.name, QStringLiteral("My"));
    EXPECT_EQ(back.hFrames, 36);
}

} // namespace
