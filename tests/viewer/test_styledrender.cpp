// A final render matches the screen: the demo package's real-time frame,
// styled for the view, against the PNG a render job of the same camera and
// pass count writes through the style output driver.
#include <gtest/gtest.h>

#include <QtGui/QImage>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>

#include "support/imagecompare.h"
#include "kscene/imagestyle/kimagestyle.h"
#include "kscene/imagestyle/kimagestylemanager.h"
#include "kscene/realtime/kresolutioncontext.h"
#include "libs/opengl_utility/kopenglwidget.h"
#include "rtapi/api/vyrrt_api.h"
#include "rtapi/api/vyrrt_session.h"
#include "rtapi/render/vyrrt_render_process.h"
#include "rtapi/settings/vyrrt_settings.h"
#include "support/qtapp.h"
#include "support/testsupport.h"
#include "viewer/app/viewermain.h"
#include "viewer/document/kengine.h"
#include "viewer/document/viewerscene.h"
#include "viewer/document/packageopen.h"
#include "viewer/package/bundleloader.h"
#include "viewer/windows/centralwidget.h"
#include "viewer/windows/realtimescene.h"
#include "vyrcore/ksettings.h"
#include "vyrrender/core/vyrrender.h"
#include "vyrwidgets/dialogs/kmessagebox.h"

namespace {

using testsupport::meanDifference;

double meanGrey(const QImage &image)
{
    const QImage g = image.convertToFormat(QImage::Format_Grayscale8);
    double sum = 0;
    for (int j = 0; j < g.height(); ++j)
        for (int i = 0; i < g.width(); ++i)
            sum += qGray(g.pixel(i, j));
    return sum / (double(g.width()) * g.height());
}

// The screen and the job's file of 64 passes differ by 0.5 of 255 on
// average on this scene; noise of independent renders is below 2.
constexpr double kSameWithinNoise = 4.0;
constexpr int kPassLimitWord = 70;
constexpr int kSamplesWord = 48;
// The real-time loop rests after 16 passes per unit of its limit.
constexpr int32_t kPassLimit = 4;

class StyledRender : public testing::Test {
protected:
    void SetUp() override
    {
        testsupport::glWidgetApp();
        viewer::registerResourceTrees();
        KSettings::setFilePath(QString::fromStdString(m_dir.file("settings.ini")));
        KMessageBox::setAnswerHook([](const KMessageBox::Request &) { return QMessageBox::Ok; });
        m_scene = std::make_unique<viewer::Scene>();
        m_widget = std::make_unique<viewer::CentralWidget>(nullptr, m_scene.get());
        m_widget->resize(200, 150);
        m_widget->show();
        if (!QTest::qWaitForWindowExposed(m_widget.get(), 5000))
            FAIL() << testsupport::kNeedsDisplay;
        QTest::qWait(50);
        if (m_widget->glWidget()->initializeStatus() != 0)
            FAIL() << "no GL: " << m_widget->glWidget()->initializeStatus();
        viewer::BundleLoader loader;
        loader.setFilePath(QStringLiteral(VYR_DEMO_PACKAGE));
        const viewer::PackageOpenResult result = viewer::loadPackage(loader, *m_scene);
        ASSERT_TRUE(result.ok) << result.text.toStdString();
    }

    void TearDown() override
    {
        KMessageBox::setAnswerHook({});
        m_widget.reset();
        m_scene.reset();
        KSettings::setFilePath(QString());
    }

    vyrRT_api &api() { return *m_scene->renderApi(); }

    int32_t samples()
    {
        vyrRT_settings words{};
        api().settings_get(kSamplesWord, &words);
        return vyrRT_settings_words::get<int32_t>(words, 0);
    }

    // The styled frame once the real-time loop rests at its pass limit,
    // and the samples it holds.
    QImage restingFrame(int32_t &held)
    {
        vyrRT_settings limit{};
        vyrRT_settings_words::put<int32_t>(limit, 0, kPassLimit);
        api().settings_set(kPassLimitWord, &limit);
        api().refresh_render(0);
        const double deadline = vyr_get_time() + 120.0;
        int32_t last = -1;
        double still = 0;
        while (vyr_get_time() < deadline) {
            QTest::qWait(50);
            const int32_t now = samples();
            if (now != last || now <= 0) {
                last = now;
                still = vyr_get_time();
            } else if (vyr_get_time() - still > 1.0) {
                break;
            }
        }
        // One more painting of the last frame.
        const int painted = m_widget->realtimeScene()->paintedFrames();
        m_scene->requestFrame(0, true);
        for (int i = 0; i < 100 && m_widget->realtimeScene()->paintedFrames() == painted; ++i)
            QTest::qWait(20);
        held = last;
        return m_widget->realtimeScene()->frameImage();
    }

    // The same camera, size and pass count as a render job, written to the
    // render queue as the engine writes it (its modules saved first) and
    // rendered by the render program.
    QImage renderJob(const QSize &size, int32_t passes, const char *name)
    {
        vyrRT_render_options options;
        EXPECT_TRUE(api().render_options_get(options));
        options.width = size.width();
        options.height = size.height();
        options.samples = passes;
        options.render_folder = m_dir.path();
        options.render_filename = name;
        options.output_type = 5;
        options.output_driver = nullptr;
        const std::string job = m_dir.file(std::string(name) + ".qsn");
        options.output_path = job;
        options.add_to_queue = true;
        api().session()->further_folder = m_dir.path();
        EXPECT_TRUE(m_scene->engine()->renderImageAsync(options));
        const double limit = vyr_get_time() + 60.0;
        while ((testsupport::readFile(job).empty() || api().is_busy()) && vyr_get_time() < limit)
            QTest::qWait(10);
        EXPECT_FALSE(testsupport::readFile(job).empty()) << "no job written";
        EXPECT_TRUE(vyr_render_process_start(testsupport::binaryDir() + "/solvane_render", job.c_str(), true, 180.0));
        return QImage(QString::fromStdString(m_dir.file(name)));
    }

    testsupport::TempDir m_dir;
    std::unique_ptr<viewer::Scene> m_scene;
    std::unique_ptr<viewer::CentralWidget> m_widget;
};

} // namespace

TEST_F(StyledRender, AJobsPictureIsTheStyledFrameOfTheScreen)
{
    vyrRT_render_options options;
    ASSERT_TRUE(api().render_options_get(options));
    ASSERT_NE(options.tonemap_driver, nullptr);
    EXPECT_STREQ(options.tonemap_driver, "vyr_style") << "final renders leave through the style";
    ASSERT_NE(m_scene->imageStyleManager()->currentStyle(), nullptr);
    EXPECT_EQ(options.output_style_id, m_scene->imageStyleManager()->currentStyle()->id().value);

    int32_t passes = 0;
    const QImage screen = restingFrame(passes);
    ASSERT_FALSE(screen.isNull());
    ASSERT_GT(passes, 0);
    const QImage file = renderJob(screen.size(), passes, "plain.png");
    ASSERT_FALSE(file.isNull()) << "the job wrote no picture";
    ASSERT_EQ(file.size(), screen.size());
    EXPECT_LT(meanDifference(screen, file), kSameWithinNoise);
}

// A stop more exposure, set as the style editor sets it, moves the screen
// and the file alike: once, by the style, on the product and on the
// background behind it.
TEST_F(StyledRender, AStopOfExposureMovesScreenAndFileAlike)
{
    int32_t passes = 0;
    const QImage screen = restingFrame(passes);
    const QImage file = renderJob(screen.size(), passes, "plain.png");
    ASSERT_FALSE(file.isNull());
    vyrImageStyle::KImageStyle *style = m_scene->imageStyleManager()->currentStyle();
    if (auto *basic = qobject_cast<vyrImageStyle::KImageBasicStyle *>(style))
        basic->setExposure(basic->exposure() + 1.0f);
    else if (auto *filmic = qobject_cast<vyrImageStyle::KImageFilmicStyle *>(style))
        filmic->setExposure(filmic->exposure() + 1.0f);
    else
        FAIL() << "no style to edit";
    int32_t brighterPasses = 0;
    const QImage brighterScreen = restingFrame(brighterPasses);
    const QImage brighterFile = renderJob(brighterScreen.size(), brighterPasses, "brighter.png");
    ASSERT_FALSE(brighterFile.isNull());
    EXPECT_GT(meanDifference(screen, brighterScreen), 4 * kSameWithinNoise) << "the screen shows the stop";
    EXPECT_GT(meanDifference(file, brighterFile), 4 * kSameWithinNoise) << "and the file";
    EXPECT_LT(meanDifference(brighterScreen, brighterFile), kSameWithinNoise);
    EXPECT_NEAR(meanGrey(brighterFile) - meanGrey(file), meanGrey(brighterScreen) - meanGrey(screen), kSameWithinNoise);
}
