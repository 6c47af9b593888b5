// The web export folder: its layout and page, the start index and
// sensitivity arithmetic, frame renumbering, the refusal of unsafe names,
// the render options, the widget folder and a clean-up that removes only
// what the export wrote.
#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>

#include <memory>

#include "kscene/webexport/kxrgenerator.h"
#include "kscene/webexport/kxroutput.h"
#include "kscene/webexport/kxrsettings.h"
#include "rtapi/api/vyrrt_render_options.h"
#include "support/qtapp.h"
#include "support/testsupport.h"
#include "vyrwidgets/dialogs/kmessagebox.h"
#include "xrfixture.h"

namespace {

// Drives the web export against a temporary directory and judges it by the files it leaves, the
// text inside them and the pixels of its pictures. The fixture holds one settings record and the
// path of one frames folder. A test fills that folder with numbered pictures, adjusts the record,
// then calls KXRGenerator::configure or the free functions around it. Message boxes are answered
// by a hook that keeps their text, so a test can choose the answer and count the questions. Where
// one test exports several times and checks files, the earlier output is removed first, because
// leftovers would satisfy or spoil the next existence check.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    // A missing file and an empty one both come back as an empty array. Callers that go on to
    // check for the absence of a text therefore assert first that the page is not empty, since
    // indexOf on an empty array gives -1 as well.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// An export named "My" lands in out/My: the page is My/My.html, the frames go to My/My and the
// support files to My/My/files. The paths passed to out() are built on that layout.
class WebExport : public testing::Test {
protected:
    void SetUp() override
    {
        // Message boxes are widgets, and Qt needs an application object before a widget can be
        // made.
        testsupport::widgetApp();
        ASSERT_TRUE(m_dir.isValid());
        m_settings.name = QStringLiteral("My");
        // The folder is named here but not created. The test for refused names depends on this
        // when it checks that the folder still does not exist.
        m_settings.folder = m_dir.filePath(QStringLiteral("out"));
        m_settings.hFrames = 18;
        // A new record has nine rows; one row lets 18 frames make a complete export.
        m_settings.vFrames = 1;
        m_frames = m_dir.filePath(QStringLiteral("frames"));
        // The hook captures this fixture, so TearDown has to take it out again before the fixture
        // is destroyed.
        KMessageBox::setAnswerHook([this](const KMessageBox::Request &r) {
            m_boxes << r.text;
            // The answer is read when the box is asked, so a test can change m_answer between two
            // calls.
            return m_answer;
        });
    }
    void TearDown() override { KMessageBox::setAnswerHook({}); }

    QString out(const QString &relative) const { return QDir(m_settings.folder).filePath(relative); }

    // Deletes the directory with everything in it when the fixture goes, including what a failed
    // test left behind.
    QTemporaryDir m_dir;
    KXRSettings m_settings;
    QString m_frames;
    QStringList m_boxes;
    QMessageBox::StandardButton m_answer = QMessageBox::Yes;
};

TEST_F(WebExport, EighteenFramesMakeThePageTheFramesAndTheScript)
{
    // A finished render: 0.jpg … 17.jpg, reversed into one row.
    xrtest::writeFrames(m_frames, 0, 18);
    testsupport::writeFile(QDir(m_frames).filePath(QStringLiteral("notes.txt")).toStdString(), "the caller's");
    // Starts as true so that the false below proves the call wrote to it.
    bool widget = true;
    ASSERT_TRUE(finishXROutput(m_settings, m_frames, &widget));
    EXPECT_FALSE(widget);
    const QByteArray page = readAll(out(QStringLiteral("My/My.html")));
    ASSERT_FALSE(page.isEmpty());
    EXPECT_EQ(page.indexOf("%^"), -1);
    EXPECT_EQ(page.indexOf("^%"), -1);
    EXPECT_NE(page.indexOf("uCount: 18,"), -1);
    // The start column is 17, the last of 18, because the finished render is laid out in reverse
    // and its first frame ends up there.
    EXPECT_NE(page.indexOf("uStart: 17,"), -1);
    EXPECT_NE(page.indexOf("id=\"SolvaneXR\""), -1);
    // The address is relative to the page in out/My, so it leads to out/My/My/files/SolvaneXR.js,
    // the file checked for below.
    EXPECT_NE(page.indexOf("src=\"My/files/SolvaneXR.js\""), -1);
    const QDir images(out(QStringLiteral("My/My")));
    for (int column = 0; column < 18; ++column)
        EXPECT_TRUE(images.exists(QStringLiteral("0_%1.jpg").arg(column))) << column;
    // File names are row_column, both counted from 0, so with one row nothing may start with 1_.
    EXPECT_FALSE(images.exists(QStringLiteral("1_0.jpg")));
    EXPECT_TRUE(QFileInfo::exists(out(QStringLiteral("My/My/files/SolvaneXR.js"))));
    EXPECT_TRUE(QFileInfo::exists(out(QStringLiteral("My/instructions.html"))));
    // Loading each icon as a picture checks more than its existence: a missing file and an
    // undecodable one both give a null image.
    for (const char *icon : {"GoFixedSizeIcon.png", "GoFullScreenIcon.png", "xr_cursor.gif", "xr_hand.gif", "zv_logo.png"})
        EXPECT_FALSE(QImage(out(QStringLiteral("My/My/files/")) + QLatin1String(icon)).isNull()) << icon;
    // The first rendered frame (the camera's view) is the last column.
    const QImage first(out(QStringLiteral("My/My/0_17.jpg")));
    // Column 16 holds the second rendered frame, 1.jpg, which shows that the whole order is
    // reversed and not just the two ends.
    const QImage second(out(QStringLiteral("My/My/0_16.jpg")));
    ASSERT_FALSE(first.isNull());
    // writeFrames gives frame i the hue i * 37 % 360, so 0.jpg is hue 0. JPEG shifts colours a
    // little, and a hue just below 0 reads as 359, hence the two accepted ends.
    const int hue = QColor(first.pixel(8, 8)).hue();
    EXPECT_TRUE(hue < 8 || hue > 352) << hue;
    // Frame 1 has hue 37, and frame 2 would have 74, so a tolerance of 8 cannot confuse
    // neighbours.
    EXPECT_NEAR(QColor(second.pixel(8, 8)).hue(), 37, 8);
    // The frames used are gone, the folder and the caller's file stay.
    EXPECT_TRUE(QDir(m_frames).exists());
    // The comparison is with the complete list, so a single numbered frame left behind would fail
    // it too.
    EXPECT_EQ(QDir(m_frames).entryList(QDir::Files), QStringList{QStringLiteral("notes.txt")});
}

TEST_F(WebExport, StartIndicesSensitivityWrapAndZoom)
{
    // The start column is where angle 0 falls in the range: (0 + 180) / 360 * 18 = 9. The reversed
    // form gives the last column, 18 - 1 = 17, whatever that position is.
    EXPECT_EQ(KXRGenerator::startIndex(18, -180, 180, false), 9);
    EXPECT_EQ(KXRGenerator::startIndex(18, -180, 180, true), 17);
    EXPECT_EQ(KXRGenerator::startIndex(1, -180, 180, false), 0);
    // An empty range would divide by zero, and 0 is the answer instead.
    EXPECT_EQ(KXRGenerator::startIndex(18, 30, 30, false), 0);
    // Angle 0 lies outside 100 to 200. The plain formula would give -100 / 100 * 18 = -18, which
    // is no column, so the result is 0.
    EXPECT_EQ(KXRGenerator::startIndex(18, 100, 200, false), 0);
    // Angle 0 is halfway through nine rows, 90 / 180 * 9 = 4.5, and row 5 is expected. With 4 as
    // the fifth argument the result is 4, and the reversed form gives the last row, 8.
    EXPECT_EQ(KXRGenerator::verticalStartIndex(9, -90, 90, 0, 0, false), 5);
    EXPECT_EQ(KXRGenerator::verticalStartIndex(9, -90, 90, 0, 4, false), 4);
    EXPECT_EQ(KXRGenerator::verticalStartIndex(9, -90, 90, 0, 0, true), 8);
    // Columns per degree: 18 / 360 = 0.05. An empty range gives 1 instead of a division by zero.
    EXPECT_FLOAT_EQ(KXRGenerator::sensitivityFactor(18, -180, 180), 0.05f);
    EXPECT_FLOAT_EQ(KXRGenerator::sensitivityFactor(18, 10, 10), 1.f);

    xrtest::writeFrames(m_frames, 1, 2);
    m_settings.hFrames = 2;
    // The view wraps around when the angles span a full 360 degrees. 0 to 359.99 falls just short
    // and must stop at its ends.
    const struct {
        float begin, end;
        bool wrap;
    } ranges[] = {{-180, 180, true}, {0, 359.99f, false}, {0, 360, true}};
    for (const auto &r : ranges) {
        m_settings.uAngleBegin = r.begin;
        m_settings.uAngleEnd = r.end;
        KXRGenerator g;
        ASSERT_TRUE(g.configure(m_settings, m_frames, false, 0, 0, nullptr, false, false));
        EXPECT_EQ(g.horizontalWrap(), r.wrap) << r.end;
    }
    // The loop leaves the angles at 0 to 360 with two columns, and the sensitivity expected below
    // depends on that.
    m_settings.zoomIn = 300;
    m_settings.zoomInEnabled = false;
    m_settings.zoomOutEnabled = true;
    m_settings.mouseSensitivity = 50;
    m_settings.rotationDamping = 90;
    KXRGenerator g;
    ASSERT_TRUE(g.configure(m_settings, m_frames, false, 0, 0, nullptr, false, false));
    // A disabled zoom-in counts as factor 1, although the record asks for 300 percent.
    EXPECT_FLOAT_EQ(g.maximumZoom(), 1.f);
    EXPECT_FLOAT_EQ(g.minimumZoom(), 0.2f);
    EXPECT_FLOAT_EQ(g.rotationDamping(), 0.9f);
    // Two columns over 360 degrees, times a mouse sensitivity of 50 / 100, gives about 0.00278;
    // the sign is negative.
    EXPECT_FLOAT_EQ(g.horizontalSensitivity(), -(2.f / 360.f) * 0.5f);
    m_settings.vrType = 6;
    m_settings.animLoop = false;
    // The angles still span 360 degrees, which wrapped before, but with vrType 6 and animLoop off
    // there is no wrap. Configuring the same generator again has to replace the earlier result.
    ASSERT_TRUE(g.configure(m_settings, m_frames, false, 0, 0, nullptr, false, false));
    EXPECT_FALSE(g.horizontalWrap());
}

TEST_F(WebExport, FramesAreRenumberedIntoTheGrid)
{
    // Numbers count from 1 here and fill rows of 18: (37 - 1) / 18 is row 2 with remainder 0, so
    // 37.jpg becomes 2_0.jpg, and 1.png becomes 0_0.png.
    xrtest::writeFrames(m_frames, 37, 1);
    xrtest::writeFrames(m_frames, 1, 1, "png");
    // A pass file keeps its suffix behind the new number, so this one becomes 2_0_depth.png. Its
    // content is no picture, and it must arrive byte for byte.
    testsupport::writeFile(QDir(m_frames).filePath(QStringLiteral("37_depth.png")).toStdString(), "pass");
    // From here on come files that must not reach the grid: a number below 1, a negative one, a
    // name that does not begin with its number, and a valid number whose content is not a picture.
    testsupport::writeFile(QDir(m_frames).filePath(QStringLiteral("0.jpg")).toStdString(), "zero");
    testsupport::writeFile(QDir(m_frames).filePath(QStringLiteral("-3.jpg")).toStdString(), "negative");
    testsupport::writeFile(QDir(m_frames).filePath(QStringLiteral("x_1.jpg")).toStdString(), "word");
    testsupport::writeFile(QDir(m_frames).filePath(QStringLiteral("5.jpg")).toStdString(), "no image");
    const QString target = m_dir.filePath(QStringLiteral("grid"));
    QDir().mkpath(target);
    convertXRFrames(m_frames, target, 18, 80);
    const QDir grid(target);
    EXPECT_TRUE(grid.exists(QStringLiteral("2_0.jpg")));
    EXPECT_TRUE(grid.exists(QStringLiteral("0_0.png")));
    EXPECT_EQ(readAll(grid.filePath(QStringLiteral("2_0_depth.png"))), QByteArray("pass"));
    // The pass file is moved out of the source folder, while the frame itself stays there, which
    // placeFrames below still needs.
    EXPECT_FALSE(QDir(m_frames).exists(QStringLiteral("37_depth.png")));
    EXPECT_TRUE(QDir(m_frames).exists(QStringLiteral("37.jpg")));
    // Exactly the frame, the PNG and the pass file. A converted 5.jpg would have shown up as
    // 0_4.jpg.
    EXPECT_EQ(grid.entryList(QDir::Files).size(), 3) << grid.entryList(QDir::Files).join(QLatin1Char(' ')).toStdString();
    KXRSettings placed = m_settings;
    placed.hFrames = 18;
    ASSERT_TRUE(placed.placeFrames(m_frames));
    // The row comes from the frame number alone: row 2 is written although this record has one
    // row.
    EXPECT_TRUE(QFileInfo::exists(out(QStringLiteral("My/My/2_0.jpg"))));
    // The format name is matched without regard to case. For PNG, 80 becomes 79 and 0 stays 0; for
    // JPEG the value passes through.
    EXPECT_EQ(xrImageQuality(QStringLiteral("PNG"), 80), 79);
    EXPECT_EQ(xrImageQuality(QStringLiteral("png"), 0), 0);
    EXPECT_EQ(xrImageQuality(QStringLiteral("jpg"), 80), 80);
    // The height as a percentage of the width: 450 / 800 * 100 = 56.25.
    EXPECT_DOUBLE_EQ(aspectRatioPercent(800, 450), 56.25);
    EXPECT_DOUBLE_EQ(aspectRatioPercent(1920, 1080), 56.25);
    EXPECT_DOUBLE_EQ(aspectRatioPercent(1000, 1000), 100.0);
    // A run of spaces becomes one hyphen and the digit is dropped, which leaves the hyphen before
    // it at the end. A name with nothing usable left, such as "123", falls back to a fixed
    // identifier.
    EXPECT_EQ(xrWidgetIdentifier(QStringLiteral("My  Car 2")), QStringLiteral("My-Car-"));
    EXPECT_EQ(xrWidgetIdentifier(QStringLiteral("123")), QStringLiteral("SolvaneXRIBookWidget"));
}

TEST_F(WebExport, UnsafeNamesAndCountsAreRefused)
{
    xrtest::writeFrames(m_frames, 0, 18);
    // Each case breaks one value and keeps the others valid, so the refusal can be put down to
    // that value. Enough frames are present for it not to be caused by missing ones.
    const struct {
        const char *name;
        QString exportName;
        QString div;
        int h, v;
    } cases[] = {
        {"parent", QStringLiteral("../.."), QStringLiteral("SolvaneXR"), 18, 1},
        {"nested", QStringLiteral("a/b"), QStringLiteral("SolvaneXR"), 18, 1},
        {"dot", QStringLiteral("."), QStringLiteral("SolvaneXR"), 18, 1},
        {"hidden", QStringLiteral(".x"), QStringLiteral("SolvaneXR"), 18, 1},
        {"empty", QString(), QStringLiteral("SolvaneXR"), 18, 1},
        {"div", QStringLiteral("My"), QStringLiteral("\"><script>alert(1)</script>"), 18, 1},
        {"no columns", QStringLiteral("My"), QStringLiteral("SolvaneXR"), 0, 1},
        {"no rows", QStringLiteral("My"), QStringLiteral("SolvaneXR"), 18, 0},
    };
    for (const auto &c : cases) {
        KXRSettings s = m_settings;
        s.name = c.exportName;
        s.divName = c.div;
        s.hFrames = c.h;
        s.vFrames = c.v;
        KXRGenerator g;
        EXPECT_FALSE(g.configure(s, m_frames, false, 0, 0, nullptr, true, true)) << c.name;
        EXPECT_FALSE(g.errorText().isEmpty()) << c.name;
        // Cleared after configure, so the single box counted below belongs to finishXROutput.
        m_boxes.clear();
        EXPECT_FALSE(finishXROutput(s, m_frames, nullptr)) << c.name;
        EXPECT_EQ(m_boxes.size(), 1) << c.name;
    }
    // Nothing was written anywhere, the frames are all there.
    EXPECT_FALSE(QFileInfo::exists(m_settings.folder));
    EXPECT_FALSE(QFileInfo::exists(m_dir.filePath(QStringLiteral("a"))));
    // A refused export must not use up the frames, or the render would be lost with it.
    EXPECT_EQ(QDir(m_frames).entryList(QDir::Files).size(), 18);
}

TEST_F(WebExport, TextIsEscapedForItsPlace)
{
    xrtest::writeFrames(m_frames, 1, 2);
    m_settings.hFrames = 2;
    // These characters are legal in a file name, so the name is accepted and the escaping has to
    // cope with it. Each output format below needs its own form.
    m_settings.name = QStringLiteral("Chair \"<b>\" & 'x' <script>");
    m_settings.iBooksWidget = true;
    KXRGenerator g;
    bool widget = false;
    ASSERT_TRUE(g.configure(m_settings, m_frames, false, 0, 0, &widget, false, false));
    EXPECT_TRUE(widget);
    const QString folder = out(m_settings.name);
    const QByteArray page = readAll(QDir(folder).filePath(m_settings.name + QStringLiteral(".html")));
    ASSERT_FALSE(page.isEmpty());
    EXPECT_EQ(page.indexOf("<b>"), -1);
    // The page has script tags of its own, so the search is for the end of the raw name together
    // with the quote that would follow it.
    EXPECT_EQ(page.indexOf("<script>\""), -1);
    // Inside the page's script the name is percent-encoded, since it serves as a folder address
    // there and a raw quote would end the string.
    EXPECT_NE(page.indexOf("folder: \"Chair%20%22%3Cb%3E%22%20%26%20%27x%27%20%3Cscript%3E\""), -1) << page.constData();
    const QByteArray instructions = readAll(QDir(folder).filePath(QStringLiteral("instructions.html")));
    // In HTML text the quotes, angle brackets and ampersand become entities, while the apostrophe
    // stays.
    EXPECT_NE(instructions.indexOf("Chair &quot;&lt;b&gt;&quot; &amp; 'x' &lt;script&gt;"), -1);
    const QByteArray plist = readAll(folder + QStringLiteral(".wdgt/Info.plist"));
    EXPECT_NE(plist.indexOf("<string>Chair &quot;&lt;b&gt;&quot; &amp; 'x' &lt;script&gt;</string>"), -1) << plist.constData();
    // The identifier keeps letters and turns spaces into hyphens. The ampersand between two spaces
    // is dropped, and each space gives its own hyphen, hence "b--x".
    EXPECT_NE(plist.indexOf("<string>Chair-b--x-script</string>"), -1) << plist.constData();
    EXPECT_FALSE(QImage(folder + QStringLiteral(".wdgt/Default.png")).isNull());
    // The widget folder stands beside the export folder and carries its own copy of the frames.
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral(".wdgt/") + m_settings.name + QStringLiteral("/0_0.jpg")));
}

TEST_F(WebExport, TheLoadingIconMustBeAPicture)
{
    xrtest::writeFrames(m_frames, 1, 2);
    m_settings.hFrames = 2;
    const QString icon = m_dir.filePath(QStringLiteral("spinner.gif"));
    QImage picture(8, 8, QImage::Format_RGB32);
    picture.fill(Qt::red);
    // The explicit format overrides the .gif suffix, so the file holds PNG data under a misleading
    // name. It is accepted by its content and stored as loading.png.
    ASSERT_TRUE(picture.save(icon, "PNG"));
    m_settings.loadingIcon = icon;
    KXRGenerator g;
    ASSERT_TRUE(g.configure(m_settings, m_frames, false, 0, 0, nullptr, false, false));
    EXPECT_FALSE(QImage(out(QStringLiteral("My/My/files/loading.png"))).isNull());
    EXPECT_NE(readAll(out(QStringLiteral("My/My.html"))).indexOf("loadingIcon: \"loading.png\""), -1);

    // Without this the loading.png of the first export would still be there and spoil the check
    // for its absence.
    removeXROutput(m_settings);
    const QString script = m_dir.filePath(QStringLiteral("evil.html"));
    testsupport::writeFile(script.toStdString(), "<script>alert(1)</script>");
    m_settings.loadingIcon = script;
    // An unusable icon does not fail the export; it is left out, and the page gets an empty name
    // for it.
    ASSERT_TRUE(g.configure(m_settings, m_frames, false, 0, 0, nullptr, false, false));
    EXPECT_FALSE(QFileInfo::exists(out(QStringLiteral("My/My/files/loading.png"))));
    EXPECT_NE(readAll(out(QStringLiteral("My/My.html"))).indexOf("loadingIcon: \"\""), -1);
}

TEST_F(WebExport, RemovingAnExportLeavesWhatItDidNotWrite)
{
    xrtest::writeFrames(m_frames, 1, 4);
    m_settings.hFrames = 4;
    KXRGenerator g;
    ASSERT_TRUE(g.configure(m_settings, m_frames, false, 0, 0, nullptr, false, false));
    // One foreign file goes into each folder the export made, so neither folder may be removed as
    // a whole.
    testsupport::writeFile(out(QStringLiteral("My/My/keep.txt")).toStdString(), "mine");
    testsupport::writeFile(out(QStringLiteral("My/My/files/notes.txt")).toStdString(), "mine");
    removeXROutput(m_settings);
    EXPECT_FALSE(QFileInfo::exists(out(QStringLiteral("My/My.html"))));
    EXPECT_FALSE(QFileInfo::exists(out(QStringLiteral("My/My/0_0.jpg"))));
    EXPECT_FALSE(QFileInfo::exists(out(QStringLiteral("My/My/files/SolvaneXR.js"))));
    EXPECT_TRUE(QFileInfo::exists(out(QStringLiteral("My/My/keep.txt"))));
    EXPECT_TRUE(QFileInfo::exists(out(QStringLiteral("My/My/files/notes.txt"))));
    // The instructions page stays behind, unlike the page, the frames and the script.
    EXPECT_TRUE(QFileInfo::exists(out(QStringLiteral("My/instructions.html"))));

    // Unsafe names reach nothing outside.
    KXRSettings outside = m_settings;
    // Joined to the output folder, this name would lead to its parent, the directory that holds
    // the whole test.
    outside.name = QStringLiteral("..");
    removeXROutput(outside);
    EXPECT_TRUE(QDir(m_settings.folder).exists());

    QString temp;
    ASSERT_TRUE(createXRTempFolder(m_dir.path(), temp));
    EXPECT_TRUE(temp.endsWith(QStringLiteral("_temp_SolvaneXR_0")));
    QString second;
    // The first folder still exists, so the number at the end counts on from 0 to 1.
    ASSERT_TRUE(createXRTempFolder(m_dir.path(), second));
    EXPECT_TRUE(second.endsWith(QStringLiteral("_temp_SolvaneXR_1")));
    // Default directory listings leave out dot files, and a folder still holding one cannot be
    // removed as empty.
    testsupport::writeFile(QDir(temp).filePath(QStringLiteral(".hidden")).toStdString(), "x");
    clearXRFolder(temp);
    EXPECT_FALSE(QFileInfo::exists(temp));
}

TEST_F(WebExport, AnEarlierWidgetIsReplacedOnlyWhenAsked)
{
    xrtest::writeFrames(m_frames, 1, 2);
    m_settings.hFrames = 2;
    m_settings.iBooksWidget = true;
    KXRGenerator g;
    bool widget = false;
    ASSERT_TRUE(g.configure(m_settings, m_frames, false, 0, 0, &widget, false, false));
    ASSERT_TRUE(widget);
    // A file the export does not write, used to tell a rebuilt widget from one left alone.
    testsupport::writeFile(out(QStringLiteral("My.wdgt/marker")).toStdString(), "old");
    m_answer = QMessageBox::No;
    EXPECT_FALSE(createIBooksWidget(m_settings));
    // The list holds one question, so making the first widget inside configure asked nothing.
    EXPECT_EQ(m_boxes, QStringList{QStringLiteral("Do you want to replace the iBooks widget?")});
    EXPECT_TRUE(QFileInfo::exists(out(QStringLiteral("My.wdgt/marker"))));
    m_answer = QMessageBox::Yes;
    EXPECT_TRUE(createIBooksWidget(m_settings));
    EXPECT_FALSE(QFileInfo::exists(out(QStringLiteral("My.wdgt/marker"))));
    // A folder of that name that is no widget is not taken.
    QDir(out(QStringLiteral("My.wdgt"))).removeRecursively();
    QDir().mkpath(out(QStringLiteral("My.wdgt")));
    testsupport::writeFile(out(QStringLiteral("My.wdgt/precious")).toStdString(), "user");
    // The answer is still Yes here, so it is the unfamiliar content that stops the replacement and
    // not the user.
    EXPECT_FALSE(createIBooksWidget(m_settings));
    EXPECT_TRUE(QFileInfo::exists(out(QStringLiteral("My.wdgt/precious"))));
}

TEST_F(WebExport, RenderOptionsForTheFrames)
{
    vyrRT_render_options options;
    // A leftover file name that the call has to clear, since the frames are named by the pattern
    // instead.
    options.render_filename = "x.jpg";
    m_settings.width = 640;
    m_settings.height = 360;
    m_settings.vFrames = 3;
    const QString folder = m_dir.filePath(QStringLiteral("render"));
    ASSERT_TRUE(prepareXRFrameRenderOptions(m_settings, options, &folder));
    EXPECT_EQ(options.render_folder, folder.toStdString());
    EXPECT_TRUE(options.render_filename.empty());
    EXPECT_EQ(options.width, 640);
    EXPECT_TRUE(options.frames_output && !options.video_output && options.animation_rendering && options.vr_frames);
    // 18 columns by 3 rows make 54 frames, numbered 0 to 53.
    EXPECT_EQ(options.animation_number_of_frames, 54);
    EXPECT_EQ(options.animation_last_frame, 53);
    EXPECT_EQ(options.animation_filenames, "%d.jpg");
    options.output_type = 5;
    ASSERT_TRUE(prepareXRFrameRenderOptions(m_settings, options, nullptr));
    EXPECT_EQ(options.animation_filenames, "%d.png");
    // The unary plus turns each lambda into a plain function pointer, which gives the list one
    // element type. Each change spoils one value the call requires.
    for (auto change : {+[](KXRSettings &s) { s.name.clear(); }, +[](KXRSettings &s) { s.width = 0; },
                        +[](KXRSettings &s) { s.hFrames = 0; }, +[](KXRSettings &s) { s.folder.clear(); }}) {
        KXRSettings s = m_settings;
        change(s);
        vyrRT_render_options untouched;
        EXPECT_FALSE(prepareXRFrameRenderOptions(s, untouched, &folder));
        // Compared with a freshly made record, to show that a refusal leaves the frame count
        // alone.
        EXPECT_EQ(untouched.animation_number_of_frames, vyrRT_render_options().animation_number_of_frames);
    }

    vyrRT_render_options animation;
    animation.animation_begin_time = 0.f;
    animation.animation_end_time = 2.f;
    animation.fps = 25.f;
    ASSERT_TRUE(prepareXRAnimationRenderOptions(m_settings, animation));
    // Two seconds at 25 frames per second.
    EXPECT_EQ(animation.animation_number_of_frames, 50);
    EXPECT_EQ(m_settings.imageType, QStringLiteral("jpg"));
    const QFileInfo frames(QString::fromStdString(animation.render_folder));
    EXPECT_TRUE(frames.isDir());
    EXPECT_NE(frames.fileName(), QStringLiteral("frames"));
    // The folder was made by the call itself. Other users may neither read nor write it, and the
    // group may not read it.
    EXPECT_EQ(frames.permissions() & (QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ReadGroup), 0);
    QDir().rmdir(frames.filePath());
}

} // namespace

// A part of the export that cannot be written fails the export and names
// that part: the page, a support file, a frame; the rest is still written.
TEST_F(WebExport, AFailedWriteFailsTheExportAndNamesWhatFailed)
{
    xrtest::writeFrames(m_frames, 1, 18);
    // Each case names the path to block, whether a folder or a file blocks it, and the text the
    // error must contain. Frame 4 is the one that becomes 0_3.jpg.
    struct Case {
        const char *blocker;
        bool folder;
        const char *named;
    } cases[] = {
        {"My/My.html", true, "My.html"},
        {"My/My/files/SolvaneXR.js", true, "SolvaneXR.js"},
        {"My/My/files", false, "files"},
        {"My/My/0_3.jpg", true, "0_3.jpg"},
    };
    for (const Case &c : cases) {
        // Removes the blocker and output of the previous case, so each run fails for its own
        // reason only.
        QDir(m_settings.folder).removeRecursively();
        const QString blocker = out(QLatin1String(c.blocker));
        // Something of another kind in the way: a folder where a file goes,
        // or a file where a folder goes (permissions do not stop root).
        if (c.folder) {
            // The inner folder keeps the blocker from being empty, so it cannot simply be removed
            // to make room for the file.
            ASSERT_TRUE(QDir().mkpath(blocker + QStringLiteral("/in-the-way")));
        } else {
            ASSERT_TRUE(QDir().mkpath(QFileInfo(blocker).path()));
            testsupport::writeFile(blocker.toStdString(), "a file");
        }
        KXRGenerator g;
        EXPECT_FALSE(g.configure(m_settings, m_frames, false, 0, 0, nullptr, false, false)) << c.blocker;
        EXPECT_TRUE(g.errorText().contains(QLatin1String(c.named))) << c.blocker << ": " << g.errorText().toStdString();
        // Left out for the page itself, because there the blocking folder has the page's path and
        // would pass as existing.
        if (QLatin1String(c.blocker) != QLatin1String("My/My.html")) {
            EXPECT_TRUE(QFileInfo::exists(out(QStringLiteral("My/My.html")))) << c.blocker << ": the rest is written";
        }
    }
    QDir(m_settings.folder).removeRecursively();
    KXRGenerator g;
    // The frames were written once at the top, so this success also shows that the failed runs
    // left them in place. The error text must be empty after it.
    EXPECT_TRUE(g.configure(m_settings, m_frames, false, 0, 0, nullptr, false, false)) << g.errorText().toStdString();
    EXPECT_TRUE(g.errorText().isEmpty());
}
