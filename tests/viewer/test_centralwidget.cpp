// The central widget over a real GL view and the real engine: the cube
// fixture's frames reach the screen, mouse and wheel input moves the camera,
// screenshots are written only when good, and the view is letterboxed.
#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QTimer>
#include <QtGui/QContextMenuEvent>
#include <QtGui/QImage>
#include <QtGui/QScreen>
#include <QtGui/QWindow>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QGraphicsView>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>

#include <unistd.h>

#include "support/imagecompare.h"
#include "kscene/camera/kcameracontext.h"
#include "kscene/realtime/kresolutioncontext.h"
#include "libs/opengl_utility/kopenglwidget.h"
#include "support/qtapp.h"
#include "support/testsupport.h"
#include "viewer/windows/centralwidget.h"
#include "viewer/windows/overlaytextpainter.h"
#include "viewer/windows/realtimescene.h"
#include "viewer/app/viewermain.h"
#include "viewer/document/viewerscene.h"
#include "vyrcore/ksettings.h"
#include "rtapi/api/vyrrt_api.h"
#include "rtapi/settings/vyrrt_settings.h"
#include "vyrrender/core/vyrrender.h"
#include "vyrwidgets/dialogs/kmessagebox.h"
#include "vyrwidgets/basic/kwidgets.h"

namespace {

using testsupport::meanDifference;

// Standard deviation of the grey values: near 0 for a uniform picture.
double spread(const QImage &image)
{
    const QImage g = image.convertToFormat(QImage::Format_Grayscale8);
    double sum = 0, sq = 0;
    const double n = double(g.width()) * g.height();
    for (int j = 0; j < g.height(); ++j)
        for (int i = 0; i < g.width(); ++i) {
            const double v = qGray(g.pixel(i, j));
            sum += v;
            sq += v * v;
        }
    const double mean = sum / n;
    // Variance is the mean of the squares minus the square of the mean. Half the pixels at 0 and
    // half at 100 give 5000 - 2500 = 2500, so a spread of 50. Rounding can push a flat picture
    // slightly below 0, which max stops before the root; a null image divides 0 by 0 and comes out
    // as 0 too.
    return std::sqrt(std::max(0.0, sq / n - mean * mean));
}

// Shows a 240x180 central widget on a real display, with a settings file of the test's own. The
// texts of message boxes collect in m_boxes, so a test can check that a box came up as well as
// that none did.
class CentralWidgetTest : public testing::Test {
protected:
    void SetUp() override
    {
        testsupport::glWidgetApp();
        viewer::registerResourceTrees();
        KSettings::setFilePath(QString::fromStdString(m_dir.file("settings.ini")));
        // Without the hook a modal box would hold up the test with nobody to press Ok. The hook
        // captures this fixture, so TearDown has to remove it.
        KMessageBox::setAnswerHook([this](const KMessageBox::Request &r) {
            m_boxes << r.text;
            return QMessageBox::Ok;
        });
        m_scene = std::make_unique<viewer::Scene>();
        m_widget = std::make_unique<viewer::CentralWidget>(nullptr, m_scene.get());
        m_widget->resize(240, 180);
        m_widget->show();
        // FAIL returns from SetUp; googletest then skips the test body but still calls TearDown.
        if (!QTest::qWaitForWindowExposed(m_widget.get(), 5000))
            FAIL() << testsupport::kNeedsDisplay;
        // Lets the event loop run before the GL status is read; any status but 0 ends the test
        // here.
        QTest::qWait(50);
        if (m_widget->glWidget()->initializeStatus() != 0)
            FAIL() << "no GL: " << m_widget->glWidget()->initializeStatus();
    }

    void TearDown() override
    {
        KMessageBox::setAnswerHook({});
        // The widget goes before the scene because it was built on a plain pointer to it.
        m_widget.reset();
        m_scene.reset();
    }

    void load()
    {
        // A failed ASSERT leaves load only; the test that called it carries on with the failure
        // recorded.
        ASSERT_TRUE(m_scene->loadScene(QString::fromStdString(testsupport::fixturePath("scenes/cube.qsn"))));
        ASSERT_TRUE(waitForFrames(m_widget->realtimeScene()->paintedFrames() + 3));
    }

    // count is compared with the running total, so callers add the frames they want to the current
    // value. The waiting is done in the event loop, which keeps the painting going, and at the
    // time limit the result is false instead of a hang.
    bool waitForFrames(int count)
    {
        const double limit = vyr_get_time() + 60.0;
        while (m_widget->realtimeScene()->paintedFrames() < count && vyr_get_time() < limit)
            QTest::qWait(20);
        return m_widget->realtimeScene()->paintedFrames() >= count;
    }

    // What the view shows on the screen now.
    // A grab of the screen: these tests run alone (RUN_SERIAL), since other
    // tests' windows on the shared display would show in it.
    QImage displayed()
    {
        QTest::qWait(30);
        QWidget *viewport = m_widget->view()->viewport();
        const QPoint origin = viewport->mapTo(m_widget->window(), QPoint(0, 0));
        // grabWindow wants the viewport's place within the top-level window, hence the mapping
        // above.
        return m_widget->window()->windowHandle()->screen()->grabWindow(m_widget->window()->winId(), origin.x(),
                                                                        origin.y(), viewport->width(), viewport->height()).toImage();
    }

    // The picture after navigation has settled into a few more frames.
    QImage settled()
    {
        waitForFrames(m_widget->realtimeScene()->paintedFrames() + 4);
        return displayed();
    }

    int samples()
    {
        // Takes the first word of settings record 48, or -1 when there is no render API or no such
        // record. In converged -1 counts as below the limit, so it keeps waiting.
        vyrRT_settings record{};
        if (!m_scene->renderApi() || !m_scene->renderApi()->settings_get(48, &record))
            return -1;
        return vyrRT_settings_words::get<int32_t>(record, 0);
    }

    // The picture once the render has reached its sample limit; after a
    // camera change the restarted render must first drop below it.
    QImage converged(bool restarted)
    {
        // One time limit covers both loops. Without the first, a counter still at 256 from the old
        // view would end the second at once, and the old picture would be returned.
        const double limit = vyr_get_time() + 60.0;
        while (restarted && samples() >= 256 && vyr_get_time() < limit)
            QTest::qWait(5);
        while (samples() < 256 && vyr_get_time() < limit)
            QTest::qWait(20);
        EXPECT_GE(samples(), 256);
        return settled();
    }

    void useFolder(const QString &folder)
    {
        // With the prompt off the name is chosen in the folder without asking; a file dialog would
        // stop the test.
        KSettings screenshot(QStringLiteral("screenshot"));
        screenshot.setValue(QStringLiteral("screenshotPromptFilename"), false);
        screenshot.setValue(QStringLiteral("defaultFolder"), folder);
    }

    testsupport::TempDir m_dir;
    QStringList m_boxes;
    std::unique_ptr<viewer::Scene> m_scene;
    std::unique_ptr<viewer::CentralWidget> m_widget;
};

} // namespace

TEST_F(CentralWidgetTest, TheEnginesFramesReachTheScreen)
{
    load();
    EXPECT_TRUE(m_widget->realtimeScene()->hasStyleView());
    const QImage image = displayed();
    ASSERT_FALSE(image.isNull());
    // The grab comes in device pixels and the widget's size in logical ones, hence the factor.
    EXPECT_EQ(image.size(), m_widget->view()->size() * m_widget->devicePixelRatioF());
    // The view takes the loaded scene's aspect, centred.
    const QSize fitted = m_widget->fitViewSize(m_widget->width(), m_widget->height());
    EXPECT_EQ(m_widget->view()->geometry(), QRect(viewer::CentralWidget::centredPosition(m_widget->size(), fitted), fitted));
    EXPECT_GT(spread(image), 5.0) << "the cube shows against its background";

    // The next document brings a new engine: the old style view goes with
    // the old one and a new one shows the new frames.
    int dropped = 0;
    // A signal is counted only if the style view is already gone when it arrives, so 1 means one
    // unload with the view dropped in time. The widget is the context object: TearDown deletes it
    // before the scene, which cuts the connection before a later unload could reach the local
    // counter.
    QObject::connect(m_scene.get(), &viewer::Scene::unloaded, m_widget.get(),
                     [&] { dropped += m_widget->realtimeScene()->hasStyleView() ? 0 : 1; });
    ASSERT_TRUE(m_scene->loadScene(QString::fromStdString(testsupport::fixturePath("scenes/cameras.qsn"))));
    EXPECT_EQ(dropped, 1);
    ASSERT_TRUE(waitForFrames(m_widget->realtimeScene()->paintedFrames() + 3));
    EXPECT_TRUE(m_widget->realtimeScene()->hasStyleView());
    EXPECT_GT(spread(displayed()), 5.0);
}

TEST_F(CentralWidgetTest, RenderingCompleteShowsAtTheSampleLimitAndTheWatermarkIsTiled)
{
    load();
    viewer::OverlayTextPainter *overlay = m_widget->realtimeScene()->overlay();
    const double limit = vyr_get_time() + 120.0;
    while (overlay->message() != viewer::OverlayTextPainter::kRenderingComplete && vyr_get_time() < limit)
        QTest::qWait(50);
    EXPECT_EQ(overlay->message(), viewer::OverlayTextPainter::kRenderingComplete);
    // A timed message takes over, and the repaint after it ends brings
    // the completion back.
    m_widget->realtimeScene()->showMessage(viewer::OverlayTextPainter::kCameraLocked, 1000);
    m_widget->realtimeScene()->update();
    QTest::qWait(20);
    EXPECT_EQ(overlay->message(), viewer::OverlayTextPainter::kCameraLocked);
    // Each probe asks for a repaint, since the completion message returns with a repaint and not
    // with the end of the timed one.
    EXPECT_TRUE(QTest::qWaitFor([&] {
        m_widget->realtimeScene()->update();
        return overlay->message() == viewer::OverlayTextPainter::kRenderingComplete;
    }, 10000));

    QByteArray plain, marked;
    // The two renders differ in the watermark setting alone, so a clear difference at the same
    // place of both comes from the logo.
    ASSERT_TRUE(m_widget->realtimeScene()->renderImage(plain, QSize(), "PNG", 99));
    m_scene->packageSettings()->useWatermark = true;
    ASSERT_TRUE(m_widget->realtimeScene()->renderImage(marked, QSize(), "PNG", 99));
    const QImage a = QImage::fromData(plain), b = QImage::fromData(marked);
    ASSERT_EQ(a.size(), b.size());
    // The 72-pixel logo repeats: its ring shows in the first tile and in
    // the tile to its right.
    EXPECT_GT(meanDifference(a.copy(0, 0, 72, 72), b.copy(0, 0, 72, 72)), 1.0);
    // The second tile covers x from 72 to 143; a logo drawn just once would leave it nearly
    // unchanged.
    EXPECT_GT(meanDifference(a.copy(72, 0, 72, 72), b.copy(72, 0, 72, 72)), 1.0);
}

TEST_F(CentralWidgetTest, DragAndWheelMoveTheCameraAndTheNextFrameDiffers)
{
    load();
    QWidget *viewport = m_widget->view()->viewport();
    const QPoint centre = viewport->rect().center();

    // Two converged pictures of one camera differ by noise only.
    const KFloat3 start = m_scene->cameraContext()->position();
    // Nothing has moved the camera yet, so there is no restart to wait for.
    const QImage before = converged(false);
    const double noise = meanDifference(before, settled());
    EXPECT_LT(noise, 1.0);
    // A real change has to be five times the noise and at least 1: noise of 0.1 gives a bar of 1,
    // noise of 0.4 gives 2.
    const double moved = std::max(1.0, 5.0 * noise);

    QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, centre);
    for (int step = 1; step <= 5; ++step) {
        // Built by hand so that it carries the held left button, as a drag does. Five steps of 40
        // pixels end at 200, where the button is released. The events go straight to the viewport
        // and so arrive even past its edge.
        QMouseEvent move(QEvent::MouseMove, centre + QPoint(40 * step, 0), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &move);
    }
    QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, centre + QPoint(200, 0));
    const KFloat3 tumbled = m_scene->cameraContext()->position();
    EXPECT_NE(tumbled, start) << "the drag tumbled the camera";
    const QImage afterDrag = converged(true);
    EXPECT_GT(meanDifference(before, afterDrag), moved);

    // An angle delta of 120 is one notch of a common wheel; the pixel delta stays empty.
    QWheelEvent wheel(QPointF(centre), QPointF(viewport->mapToGlobal(centre)), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport, &wheel);
    EXPECT_TRUE(wheel.isAccepted());
    const KFloat3 dollied = m_scene->cameraContext()->position();
    EXPECT_NE(dollied, tumbled) << "the wheel dollied the camera";
    // Compared with the picture after the drag, not the first one, so the wheel's own effect is
    // measured.
    EXPECT_GT(meanDifference(afterDrag, converged(true)), moved);
}

TEST_F(CentralWidgetTest, ScreenshotsAreWrittenOnlyWhenGood)
{
    // Before a scene has loaded there is nothing to render: a failure,
    // and nothing is written.
    testsupport::TempDir shots;
    const QString folder = QString::fromStdString(shots.path());
    useFolder(folder);
    EXPECT_FALSE(m_widget->saveScreenshot());
    EXPECT_EQ(m_boxes.size(), 1);
    // Hidden files are listed too, so a temporary file left under a dot name would also be
    // noticed.
    EXPECT_TRUE(QDir(folder).entryList(QDir::Files | QDir::Hidden).isEmpty());

    load();
    m_boxes.clear();
    ASSERT_TRUE(m_widget->saveScreenshot());
    const QString first = QDir(folder).filePath(QStringLiteral("screenshot.jpg"));
    QImage image(first);
    ASSERT_FALSE(image.isNull());
    EXPECT_GT(spread(image), 5.0);
    EXPECT_EQ(m_widget->realtimeScene()->overlay()->message(), viewer::OverlayTextPainter::kScreenshotSaved);
    EXPECT_EQ(KSettings(QStringLiteral("folders")).value(QStringLiteral("lastScreenshotFolder")).toString(), folder);

    // Taken names and names with a leftover sidecar are passed over.
    testsupport::writeFile(shots.file("screenshot.2.xmp"), "<x/>");
    // screenshot.jpg exists, so this call writes screenshot.1.jpg. The next finds 1 taken and 2
    // claimed by its .xmp, although no picture has that number, and writes screenshot.3.jpg.
    ASSERT_TRUE(m_widget->saveScreenshot());
    ASSERT_TRUE(m_widget->saveScreenshot());
    EXPECT_TRUE(QFileInfo::exists(QDir(folder).filePath(QStringLiteral("screenshot.1.jpg"))));
    EXPECT_FALSE(QFileInfo::exists(QDir(folder).filePath(QStringLiteral("screenshot.2.jpg"))));
    EXPECT_TRUE(QFileInfo::exists(QDir(folder).filePath(QStringLiteral("screenshot.3.jpg"))));
    EXPECT_TRUE(m_boxes.isEmpty()) << m_boxes.join(QLatin1Char('\n')).toStdString();

    // PNG by setting; a folder that takes no files fails with its message.
    KSettings(QStringLiteral("screenshot")).setValue(QStringLiteral("screenshotFormat"), 1);
    // The existing screenshot.jpg does not stand in the way of screenshot.png: the picture's name
    // is tested with its own ending.
    ASSERT_TRUE(m_widget->saveScreenshot());
    EXPECT_EQ(QImage(QDir(folder).filePath(QStringLiteral("screenshot.png"))).format() != QImage::Format_Invalid, true);
    // /proc exists but lets nobody create a file, root included, so opening the picture for
    // writing has to fail.
    useFolder(QStringLiteral("/proc"));
    EXPECT_FALSE(m_widget->saveScreenshot());
    ASSERT_EQ(m_boxes.size(), 1);
    EXPECT_EQ(m_boxes[0], QStringLiteral("Failed opening /proc/screenshot.png for writing!"));
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/proc/screenshot.png")));

    // Metadata is asked for but no writer exists yet: said, and the
    // screenshot stays.
    m_boxes.clear();
    useFolder(folder);
    KSettings(QStringLiteral("screenshot")).setValue(QStringLiteral("screenshotSaveMetadata"), true);
    // The writer is global to the process, so this relies on the tests that install one removing
    // it at their end.
    ASSERT_FALSE(viewer::CentralWidget::hasMetadataWriter());
    EXPECT_TRUE(m_widget->saveScreenshot());
    EXPECT_EQ(m_boxes, QStringList{QStringLiteral("Could not save screenshot metadata.")});
    // The earlier PNG holds the plain name, so this one gets number 1.
    EXPECT_TRUE(QFileInfo::exists(QDir(folder).filePath(QStringLiteral("screenshot.1.png"))));
}

// A configured folder that is missing is made; one that cannot be made is
// said with its reason, and the dialog asks where instead.
TEST_F(CentralWidgetTest, AMissingScreenshotFolderIsMadeOrItsReasonTold)
{
    load();
    m_boxes.clear();
    testsupport::TempDir shots;
    // Two levels are absent, so the whole path has to be made and not just its last folder.
    const QString missing = QString::fromStdString(shots.path()) + QStringLiteral("/Pictures/lamp");
    useFolder(missing);
    ASSERT_TRUE(m_widget->saveScreenshot()) << m_boxes.join(QLatin1Char('\n')).toStdString();
    EXPECT_FALSE(QImage(missing + QStringLiteral("/screenshot.jpg")).isNull());
    EXPECT_TRUE(m_boxes.isEmpty()) << m_boxes.join(QLatin1Char('\n')).toStdString();

    testsupport::writeFile(shots.file("taken"), "a file");
    // A plain file stands where a parent folder is needed, so making the folder fails whatever
    // rights the user has.
    const QString impossible = QString::fromStdString(shots.file("taken")) + QStringLiteral("/shots");
    useFolder(impossible);
    // The dialog that asks instead is cancelled, as a user may.
    QStringList dialogs;
    // saveScreenshot does not return while its dialog is open, so the answer has to come from a
    // timer that fires in the dialog's event loop. It repeats because the moment the dialog
    // appears is not known.
    QTimer cancel;
    QObject::connect(&cancel, &QTimer::timeout, [&dialogs] {
        if (QWidget *modal = QApplication::activeModalWidget()) {
            dialogs << modal->windowTitle();
            modal->close();
        }
    });
    cancel.start(50);
    EXPECT_FALSE(m_widget->saveScreenshot());
    cancel.stop();
    ASSERT_EQ(m_boxes.size(), 1);
    EXPECT_EQ(m_boxes[0], QStringLiteral("The screenshot folder %1 could not be created: Not a directory. Choose where "
                                         "to save the screenshot.")
                              .arg(impossible));
    // One title only: the dialog was shown once, and cancelling it ended the attempt.
    EXPECT_EQ(dialogs, QStringList{QStringLiteral("Screenshot filename")});
    EXPECT_FALSE(QFileInfo::exists(impossible));
}

TEST_F(CentralWidgetTest, AScreenshotGetsTheSceneReportBesideIt)
{
    // As the program runs: the scene report writes the sidecar.
    viewer::installMetadataWriter();
    load();
    const QString folder = QString::fromStdString(m_dir.path());
    useFolder(folder);
    KSettings(QStringLiteral("screenshot")).setValue(QStringLiteral("screenshotSaveMetadata"), true);
    // Type 1 gives the text report in a .meta file; the next test shows type 0 giving an .xmp
    // file.
    KSettings(QStringLiteral("metadata")).setValue(QStringLiteral("type"), 1);
    ASSERT_TRUE(m_widget->saveScreenshot());
    EXPECT_TRUE(m_boxes.isEmpty()) << m_boxes.join(QLatin1Char('\n')).toStdString();
    const std::string text = testsupport::readFile(m_dir.file("screenshot.meta"));
    // rfind from position 0 can match only at the very start, so the report has to begin with
    // these lines.
    EXPECT_EQ(text.rfind("General\n  SceneName : cube.qsn\n  Resolution\n", 0), 0u) << text;
    EXPECT_NE(text.find("Hierarchy : Hierarchy {\n  ModelSet : Product {\n    Part : Cube {\n      Material : Cube paint {\n"),
              std::string::npos) << text;
    // The writer outlives the fixture, and other tests in the process count on there being none.
    viewer::CentralWidget::setMetadataWriter({});
}

// Links planted at every name the screenshot's and its sidecars'
// temporaries could take point outside the folder: none is written through.
TEST_F(CentralWidgetTest, AScreenshotAndItsSidecarsWriteOnlyInsideTheirFolder)
{
    viewer::installMetadataWriter();
    load();
    testsupport::TempDir shots, outside;
    const std::string victim = outside.file("victim");
    testsupport::writeFile(victim, "the user's own file");
    useFolder(QString::fromStdString(shots.path()));
    KSettings(QStringLiteral("screenshot")).setValue(QStringLiteral("screenshotFormat"), 1);
    KSettings(QStringLiteral("screenshot")).setValue(QStringLiteral("screenshotSaveMetadata"), true);
    // Type 1 comes first and uses up the plain name with screenshot.png and its .meta, so type 0
    // moves on to screenshot.1.png with an .xmp.
    for (const int kind : {1, 0}) {
        const std::string base = shots.file(kind == 1 ? "screenshot" : "screenshot.1");
        const std::string sidecar = base + (kind == 1 ? ".meta" : ".xmp");
        const testsupport::PlantedLinks picture(base + ".png", victim), report(sidecar, victim);
        KSettings(QStringLiteral("metadata")).setValue(QStringLiteral("type"), kind);
        ASSERT_TRUE(m_widget->saveScreenshot());
        EXPECT_TRUE(m_boxes.isEmpty()) << m_boxes.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(picture.damage(), "");
        EXPECT_EQ(report.damage(), "");
        for (const std::string &written : {base + ".png", sidecar}) {
            // isFile follows links, so isSymLink is needed as well to tell a real file from a link
            // to one.
            const QFileInfo info(QString::fromStdString(written));
            EXPECT_TRUE(info.isFile() && !info.isSymLink()) << written;
        }
        EXPECT_FALSE(QImage(QString::fromStdString(base + ".png")).isNull());
    }
    // Links that end nowhere yet, at the next picture's name and at the
    // sidecar's of the one after: neither name is used, nothing appears
    // where they point.
    const std::string plantedPicture = outside.file("planted.png"), plantedSidecar = outside.file("planted.xmp");
    // By now the plain name and number 1 are taken. This link blocks number 2 at its picture and
    // the next blocks number 3 at its .xmp, the type still being 0, so the save lands on number 4.
    // An exists check follows links and reports one without a target as absent, so it alone would
    // not notice these two.
    ASSERT_EQ(::symlink(plantedPicture.c_str(), shots.file("screenshot.2.png").c_str()), 0);
    ASSERT_EQ(::symlink(plantedSidecar.c_str(), shots.file("screenshot.3.xmp").c_str()), 0);
    ASSERT_TRUE(m_widget->saveScreenshot());
    EXPECT_TRUE(m_boxes.isEmpty()) << m_boxes.join(QLatin1Char('\n')).toStdString();
    for (const char *written : {"screenshot.4.png", "screenshot.4.xmp"}) {
        const QFileInfo info(QString::fromStdString(shots.file(written)));
        EXPECT_TRUE(info.isFile() && !info.isSymLink()) << written;
    }
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(shots.file("screenshot.3.png"))));
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(plantedPicture)));
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(plantedSidecar)));
    viewer::CentralWidget::setMetadataWriter({});
}

TEST_F(CentralWidgetTest, TheViewIsLetterboxedAtTheAspect)
{
    KResolutionContext *resolution = m_scene->resolutionContext();
    resolution->setAspect(16, 9);
    ASSERT_TRUE(resolution->keepAspectRatio());
    m_widget->resize(1000, 1000);
    QTest::qWait(20);
    // A width of 1000 at 16:9 gives a height of 562.5, rounded to 563. The 437 pixels left over
    // are halved to 218.5, cut to 218 above the view.
    EXPECT_EQ(m_widget->view()->geometry(), QRect(0, 218, 1000, 563));

    const struct {
        QSize widget;
        int aw, ah;
        QSize view;
    } cases[] = {
        {{1000, 1000}, 16, 9, {1000, 563}},
        {{1000, 300}, 16, 9, {533, 300}},
        {{800, 600}, 4, 3, {800, 600}},
        {{801, 600}, 1, 1, {600, 600}},
        {{300, 1000}, 2, 3, {300, 450}},
    };
    for (const auto &c : cases) {
        // The tighter side decides. 1000x300 at 16:9 is bound by its height, 300 * 16 / 9 = 533.3,
        // so 533 wide; 300x1000 at 2:3 is bound by its width, 300 * 3 / 2 = 450 high.
        resolution->setAspect(unsigned(c.aw), unsigned(c.ah));
        EXPECT_EQ(m_widget->fitViewSize(c.widget.width(), c.widget.height()), c.view)
            << c.widget.width() << "x" << c.widget.height() << " at " << c.aw << ":" << c.ah;
    }
    // (1000 - 533) / 2 is 233.5, cut to 233.
    EXPECT_EQ(viewer::CentralWidget::centredPosition({1000, 300}, {533, 300}), QPoint(233, 0));
}

TEST_F(CentralWidgetTest, TheMarginsMenuSetsTheBackgroundAndPresentationMessagesShow)
{
    m_widget->setBackgroundColor(QColor(10, 20, 30));
    // The colour is stored as hex text: 10, 20 and 30 become 0a, 14 and 1e.
    EXPECT_EQ(KSettings(QStringLiteral("ui")).value(QStringLiteral("backgroundColor")).toString(), QStringLiteral("#0a141e"));
    EXPECT_EQ(m_widget->palette().color(QPalette::Window), QColor(10, 20, 30));

    // A right click on the margins opens the colour menu; one on the view
    // does not.
    m_scene->resolutionContext()->setAspect(16, 9);
    // At this size the view is 533 wide and starts at x = 233, so the point (10, 150) used below
    // lies on the left margin.
    m_widget->resize(1000, 300);
    QTest::qWait(20);
    int menus = 0;
    // Run by a timer in the user's place. Only a popup of the colour menu's type is counted and
    // answered, so a call with no such menu open changes nothing.
    auto answerMenu = [&] {
        if (auto *menu = qobject_cast<KBackgroundColorContextMenu *>(QApplication::activePopupWidget())) {
            ++menus;
            EXPECT_EQ(menu->currentColor(), QColor(10, 20, 30));
            menu->choose(QColor(1, 2, 3));
            menu->close();
        }
    };
    // Armed before the event is sent, because sending returns only once the menu has closed; the
    // count is therefore already 1 right after it.
    QTimer::singleShot(100, answerMenu);
    QContextMenuEvent onMargin(QContextMenuEvent::Mouse, QPoint(10, 150), m_widget->mapToGlobal(QPoint(10, 150)));
    QApplication::sendEvent(m_widget.get(), &onMargin);
    EXPECT_EQ(menus, 1);
    EXPECT_EQ(KSettings(QStringLiteral("ui")).value(QStringLiteral("backgroundColor")).toString(), QStringLiteral("#010203"));
    QWidget *viewport = m_widget->view()->viewport();
    QContextMenuEvent onView(QContextMenuEvent::Mouse, viewport->rect().center(), viewport->mapToGlobal(viewport->rect().center()));
    QApplication::sendEvent(viewport, &onView);
    // No menu should open this time, so the timer can be armed after the event. The wait of 200 ms
    // outlasts its 100 ms, and the count has to stay at 1.
    QTimer::singleShot(100, answerMenu);
    QTest::qWait(200);
    EXPECT_EQ(menus, 1);

    // Leaving presentation mode without an overlay still says how to enter it.
    EXPECT_FALSE(m_widget->hasPresentationWidget());
    // Called with no presentation widget in place, which must work and still show the hint.
    m_widget->leavePresentationMode();
    EXPECT_FALSE(m_widget->presentationMode());
    EXPECT_EQ(m_widget->realtimeScene()->overlay()->message(), viewer::OverlayTextPainter::kShowPanels);
    m_widget->createPresentationWidget();
    ASSERT_TRUE(m_widget->hasPresentationWidget());
    m_widget->enterPresentationMode();
    EXPECT_TRUE(m_widget->presentationMode());
    EXPECT_EQ(m_widget->realtimeScene()->overlay()->message(), viewer::OverlayTextPainter::kExitPresentation);
    // The widget is deleted while the mode is still on, without leaving it first.
    m_widget->deletePresentationWidget();
    EXPECT_FALSE(m_widget->hasPresentationWidget());
}
