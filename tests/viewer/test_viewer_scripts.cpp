// File → Run Script… in the real program, started as a process and driven
// through its test script with the script file chosen by the driver's file
// answer: a still the script renders shows what the view shows, its print
// lines reach the Script Output dock, an environment turn is one step of
// the history, the web export opens in headless Chromium, opening the demo
// while the script's dialog waits keeps the program running, and a
// package's configurator scripts are never run. Needs a display with GLX.
#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtGui/QImageReader>

#include <array>
#include <cmath>

#include "support/imagecompare.h"
#include "support/qtapp.h"
#include "support/testdriver/testdriver.h"
#include "support/testsupport.h"
#include "viewer/app/settingsfile.h"
#include "vyrcore/ksettings.h"

namespace {

struct ProgramRun {
    bool finished = false;
    int exitCode = -1;
    QStringList report;
    QString log;

    QString line(const QString &prefix) const
    {
        for (const QString &l : report)
            if (l.startsWith(prefix))
                return l;
        return QString();
    }
    std::string dump() const
    {
        return ("report:\n" + report.join('\n') + "\nlog tail:\n" + log.right(4000)).toStdString();
    }
};

// Mean grey of the region [x0, x1) x [y0, y1) (fractions of the size).
double regionGrey(const QImage &image, double x0, double x1, double y0, double y1)
{
    const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    double sum = 0, count = 0;
    for (int y = int(y0 * grey.height()); y < int(y1 * grey.height()); ++y)
        for (int x = int(x0 * grey.width()); x < int(x1 * grey.width()); ++x, ++count)
            sum += grey.constScanLine(y)[x];
    return count > 0 ? sum / count : 0.0;
}

// How much lighter the left half of the region [x0, x1) x [y0, y1) is than
// its right half: (left - right) / (left + right).
double lean(const QImage &image, double x0, double x1, double y0, double y1)
{
    const double middle = (x0 + x1) / 2;
    const double left = regionGrey(image, x0, middle, y0, y1), right = regionGrey(image, middle, x1, y0, y1);
    return left + right > 0 ? (left - right) / (left + right) : 0.0;
}

// The picture at 80 x 60: the progressive renders' sampling noise
// averages out.
QImage small(const QImage &picture) { return picture.scaled(80, 60, Qt::IgnoreAspectRatio, Qt::SmoothTransformation); }

class ScriptedProgram : public testing::Test {
protected:
    void SetUp() override
    {
        testsupport::widgetApp();
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            FAIL() << testsupport::kNeedsDisplay;
        m_program = QString::fromStdString(testsupport::binaryDir()) + QStringLiteral("/solvane-viewer");
        ASSERT_TRUE(QFileInfo(m_program).isExecutable()) << m_program.toStdString();
        ASSERT_TRUE(m_root.isValid());
        for (const char *folder : {"settings", "tmp", "shots", "runtime", "out"})
            ASSERT_TRUE(QDir(m_root.path()).mkpath(QLatin1String(folder)));
        QFile::setPermissions(at("runtime"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        const QString settings = at("settings/Solvane Viewer 8/") + viewer::settingsFileName();
        ASSERT_TRUE(QDir().mkpath(QFileInfo(settings).path()));
        KSettings::setFilePath(settings);
        KSettings shots(QStringLiteral("screenshot"));
        shots.setValue(QStringLiteral("screenshotPromptFilename"), false);
        shots.setValue(QStringLiteral("defaultFolder"), at("shots"));
        shots.setValue(QStringLiteral("screenshotFormat"), 1);
        ASSERT_TRUE(KSettings::save());
    }

    QString at(const char *name) const { return m_root.filePath(QLatin1String(name)); }

    QString demo(const char *name = "demo.zvp") const
    {
        const QString copy = at(name);
        if (!QFile::exists(copy) && !QFile::copy(QStringLiteral(VYR_DEMO_PACKAGE), copy))
            ADD_FAILURE() << "no copy of the demo package";
        return copy;
    }

    QString script(const char *name, const QString &text) const
    {
        const QString path = at(name);
        testsupport::writeFile(path.toStdString(), text.toStdString());
        return path;
    }

    ProgramRun run(const QStringList &arguments, const QString &driver, int seconds = 300) const
    {
        ProgramRun r;
        const QString driverPath = at("driver.txt");
        testsupport::writeFile(driverPath.toStdString(), driver.toStdString());
        QFile::remove(driverPath + QStringLiteral(".out"));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("SOLVANEVIEWER8"), at("settings"));
        env.insert(QStringLiteral("TMPDIR"), at("tmp"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), at("runtime"));
        env.insert(QLatin1String(viewer::TestDriver::kScriptVariable), driverPath);
        // The user's Python settings, junk here, never reach the program's
        // runtime: a home that does not exist would stop its start.
        env.insert(QStringLiteral("PYTHONHOME"), QStringLiteral("/nonexistent/python-junk"));
        env.insert(QStringLiteral("PYTHONPATH"), QStringLiteral("/nonexistent/python-junk"));
        QProcess process;
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(m_program, arguments);
        if (!process.waitForStarted(10000))
            return r;
        r.finished = process.waitForFinished(seconds * 1000);
        if (!r.finished) {
            process.kill();
            process.waitForFinished(5000);
        }
        r.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        r.log = QString::fromUtf8(process.readAll());
        QFile out(driverPath + QStringLiteral(".out"));
        if (out.open(QIODevice::ReadOnly))
            r.report = QString::fromUtf8(out.readAll()).split('\n', Qt::SkipEmptyParts);
        return r;
    }

    QString m_program;
    QTemporaryDir m_root;
};

// The script's still, 320 x 240, is what the view shows at 640 x 480 with
// the same camera; its print lines are in the dock (shown first, so that
// the view keeps its size).
TEST_F(ScriptedProgram, AStillShowsTheViewAndThePrintLinesReachTheDock)
{
    const QString still = at("out/a.png");
    script("render.py", QStringLiteral("import vyr\nprint('first line of the script')\n"
                                       "vyr.renderImage(r'%1', 320, 240)\nprint('rendered with', vyr.getCamera())\n"
                                       "import sys\nprint('junk in path', any('junk' in p for p in sys.path))\n")
                            .arg(still));
    const ProgramRun r = run({demo()}, QStringLiteral(R"(
wait-shown 120
key Escape
sleep 300
menu Window > Script Output
view-size 640 480
sleep 500
wait-frames 12 90
file-answer %1
menu File > Run Script...
widget @scriptOutput
widget Script Output
wait-frames 6 60
frame %2
close
)")
                                    .arg(at("render.py"), at("view.png")));
    ASSERT_TRUE(r.finished) << r.dump();
    EXPECT_EQ(r.exitCode, 0) << r.dump();
    EXPECT_TRUE(r.line(QStringLiteral("file-dialog Run Script")).endsWith(at("render.py"))) << r.dump();
    const QString dock = r.line(QStringLiteral("widget QPlainTextEdit"));
    EXPECT_TRUE(dock.contains(QStringLiteral("first line of the script"))) << r.dump();
    EXPECT_TRUE(dock.contains(QStringLiteral("rendered with Three quarter"))) << r.dump();
    EXPECT_TRUE(dock.contains(QStringLiteral("junk in path False"))) << r.dump();
    EXPECT_TRUE(dock.contains(QStringLiteral("The script ended."))) << r.dump();
    EXPECT_TRUE(r.line(QStringLiteral("widget QDockWidget")).contains(QStringLiteral("enabled=1"))) << r.dump();

    const QImage image(still), view(at("view.png"));
    ASSERT_FALSE(image.isNull()) << r.dump();
    EXPECT_EQ(image.size(), QSize(320, 240));
    EXPECT_EQ(QImageReader::imageFormat(still), QByteArray("png"));
    ASSERT_EQ(view.size(), QSize(640, 480)) << r.dump();
    EXPECT_GT(testsupport::greySpread(image), 2.0) << "the still shows the scene";
    // At 80 x 60 the renders' sampling noise averages out; the same
    // picture shifted by a twentieth of its width, as another camera would
    // put the lamp, differs far more.
    const double difference = testsupport::meanDifference(small(image), small(view));
    const double shifted = testsupport::meanDifference(small(image), small(view.copy(32, 0, 640, 480)));
    EXPECT_GE(difference, 0.0);
    EXPECT_LT(difference, 7.0) << "the still against the view";
    EXPECT_LT(difference * 2.5, shifted) << difference << " " << shifted;
}

// vyr.Env().setRotation(90) turns the studio: the lamp's lit side moves on
// screen, and one Ctrl+Z turns it back. The dock is shown first, so that
// the view keeps its size, which is the same on every screen.
TEST_F(ScriptedProgram, AnEnvironmentTurnIsOneStepOfTheHistory)
{
    script("turn.py", QStringLiteral("import vyr\nenv = vyr.Env()\nprint('from', env.getRotation())\n"
                                     "env.setRotation(90)\nprint('to', env.getRotation())\n"));
    const QString frames = at("turn");
    const ProgramRun r = run({demo()}, QStringLiteral(R"(
wait-shown 120
key Escape
sleep 300
menu Window > Script Output
view-size 960 584
sleep 500
wait-frames 12 90
frame %1-0.png
file-answer %2
menu File > Run Script...
sleep 500
wait-frames 24 90
frame %1-90.png
undo
sleep 500
wait-frames 24 90
frame %1-back.png
widget @scriptOutput
close
)")
                                    .arg(frames, at("turn.py")));
    ASSERT_TRUE(r.finished) << r.dump();
    EXPECT_EQ(r.exitCode, 0) << r.dump();
    const QString dock = r.line(QStringLiteral("widget QPlainTextEdit"));
    EXPECT_TRUE(dock.contains(QStringLiteral("from 0.0"))) << r.dump();
    EXPECT_TRUE(dock.contains(QStringLiteral("to 90.0"))) << r.dump();
    EXPECT_EQ(r.line(QStringLiteral("undo")), QStringLiteral("undo 1")) << r.dump();
    const QImage before(frames + "-0.png"), turned(frames + "-90.png"), back(frames + "-back.png");
    // The lamp's shade and its foot, each lit more from one side: turned a
    // quarter round, the light comes from elsewhere, and back again.
    const struct {
        const char *part;
        double x0, x1, y0, y1;
    } parts[] = {{"shade", 0.35, 0.65, 0.12, 0.40}, {"foot", 0.38, 0.62, 0.78, 0.95}};
    for (const auto &p : parts) {
        const double lean0 = lean(before, p.x0, p.x1, p.y0, p.y1), lean90 = lean(turned, p.x0, p.x1, p.y0, p.y1);
        const double leanBack = lean(back, p.x0, p.x1, p.y0, p.y1);
        EXPECT_GT(std::fabs(lean90 - lean0), 0.015) << p.part << ": " << lean0 << " " << lean90;
        EXPECT_LT(std::fabs(leanBack - lean0), std::fabs(lean90 - lean0) / 3.0)
            << p.part << ": " << lean0 << " " << lean90 << " " << leanBack;
    }
    const double turnedBy = testsupport::meanDifference(small(before), small(turned));
    EXPECT_GT(turnedBy, 1.0) << "the picture changed";
    EXPECT_LT(testsupport::meanDifference(small(before), small(back)), turnedBy / 2.0)
        << "Ctrl+Z brought the first picture back";
}

// vyr.renderXR(folder, "My", hframes=18) writes the page and one row of
// eighteen frames, which headless Chromium shows without a console error
// and turns with a drag.
TEST_F(ScriptedProgram, TheWebExportOfAScriptOpensInChromium)
{
    const QString folder = at("out");
    script("xr.py", QStringLiteral("import vyr\nvyr.renderXR(r'%1', 'My', hframes=18, width=320, height=240)\n"
                                   "print('exported')\n")
                        .arg(folder));
    const ProgramRun r = run({demo()}, QStringLiteral(R"(
wait-shown 120
key Escape
sleep 300
wait-frames 6 90
file-answer %1
menu File > Run Script...
widget @scriptOutput
close
)")
                                    .arg(at("xr.py")));
    ASSERT_TRUE(r.finished) << r.dump();
    EXPECT_EQ(r.exitCode, 0) << r.dump();
    EXPECT_TRUE(r.line(QStringLiteral("widget QPlainTextEdit")).contains(QStringLiteral("exported"))) << r.dump();
    const QString page = QDir(folder).filePath(QStringLiteral("My/My.html"));
    ASSERT_TRUE(QFileInfo::exists(page)) << r.dump();
    const QDir images(QDir(folder).filePath(QStringLiteral("My/My")));
    for (int column = 0; column < 18; ++column) {
        const QImage frame(images.filePath(QStringLiteral("0_%1.jpg").arg(column)));
        EXPECT_EQ(frame.size(), QSize(320, 240)) << column;
    }
    EXPECT_FALSE(images.exists(QStringLiteral("0_18.jpg")));
    EXPECT_FALSE(images.exists(QStringLiteral("1_0.jpg")));
    // The camera went round: the frame a quarter turn on differs from the
    // camera's own (the middle column), and the camera came back.
    const QImage own(images.filePath(QStringLiteral("0_9.jpg"))), quarter(images.filePath(QStringLiteral("0_13.jpg")));
    EXPECT_GT(testsupport::meanDifference(own, quarter), 2.0);

    const QString chromium = QStandardPaths::findExecutable(QStringLiteral("chromium"));
    ASSERT_FALSE(chromium.isEmpty()) << "chromium (scripts/packages.txt) is not installed";
    QProcess check;
    check.setProcessChannelMode(QProcess::MergedChannels);
    check.start(QStringLiteral("python3"), {QStringLiteral(VYR_XR_BROWSER_CHECK), chromium, page,
                                            QStringLiteral("SolvaneXR"), QStringLiteral("18")});
    ASSERT_TRUE(check.waitForFinished(150000));
    const QString found = QString::fromUtf8(check.readAll());
    EXPECT_EQ(check.exitCode(), 0) << found.toStdString();
    EXPECT_TRUE(found.contains(QStringLiteral("\"errors\": []"))) << found.toStdString();
}

// While the script's input dialog waits, the demo is opened again from the
// running view; the dialog is answered afterwards, and the script goes on
// with the new document, opens it once more itself and ends.
TEST_F(ScriptedProgram, OpeningTheDemoWhileTheScriptsDialogWaitsKeepsItRunning)
{
    const QString second = demo("second.zvp");
    script("dialog.py", QStringLiteral("import vyr\nname = vyr.getInputText('Name', 'A name', 'first')\n"
                                       "print('answer', name)\nprint('camera', vyr.getCamera())\n"
                                       "print('opened', vyr.openFile(r'%1'))\nprint('cameras', vyr.getCameras())\n")
                            .arg(second));
    const ProgramRun r = run({demo()}, QStringLiteral(R"(
wait-shown 120
wait-frames 3 90
key Escape
sleep 300
file-answer %1
menu File > Run Script...
wait-widget 20 class:QInputDialog
open %2
sleep 2000
wait-frames 3 120
wait-widget 20 class:QInputDialog
click OK
sleep 3000
wait-frames 3 120
widget @scriptOutput
close
)")
                                    .arg(at("dialog.py"), second));
    ASSERT_TRUE(r.finished) << r.dump();
    EXPECT_EQ(r.exitCode, 0) << r.dump();
    const QString dock = r.line(QStringLiteral("widget QPlainTextEdit"));
    EXPECT_TRUE(dock.contains(QStringLiteral("answer first"))) << r.dump();
    EXPECT_TRUE(dock.contains(QStringLiteral("camera Three quarter"))) << r.dump();
    EXPECT_TRUE(dock.contains(QStringLiteral("opened True"))) << r.dump();
    EXPECT_TRUE(dock.contains(QStringLiteral("The script ended."))) << r.dump();
}

// A package whose configurator names a script for its selection changes
// and screenshots opens, switches its options and takes screenshots; the
// script, which would leave a marker file, never runs.
TEST_F(ScriptedProgram, APackagesConfiguratorScriptsNeverRun)
{
    const QString marker = at("out/marker.txt");
    const QString named = script("named.py", QStringLiteral("open(r'%1', 'w').write('ran')\n").arg(marker));
    const QString package = at("scripted.zvp");
    QProcess make;
    make.setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    make.setProcessEnvironment(env);
    make.start(QString::fromStdString(testsupport::binaryDir()) + QStringLiteral("/makedemopackage"),
               {QStringLiteral(VYR_DEMO_SOURCES "/solvane-demo.qsn.in"), QStringLiteral(VYR_DEMO_SOURCES "/studio.env"),
                package, named});
    ASSERT_TRUE(make.waitForFinished(240000));
    ASSERT_EQ(make.exitCode(), 0) << make.readAll().toStdString();
    // The presentation's lists stay on screen for the clicks.
    KSettings(QStringLiteral("presentationmode")).setValue(QStringLiteral("auto_hide"), false, QString());
    ASSERT_TRUE(KSettings::save());
    const ProgramRun r = run({package}, QStringLiteral(R"(
wait-shown 120
wait-frames 6 90
list components
click-item components 1
sleep 1000
wait-frames 6 90
click-tab materials 1
click-item materials 1
sleep 1000
screenshot
sleep 1000
screenshot
sleep 500
close
)"));
    ASSERT_TRUE(r.finished) << r.dump();
    EXPECT_EQ(r.exitCode, 0) << r.dump();
    EXPECT_TRUE(r.line(QStringLiteral("list components")).contains(QStringLiteral("Red dome"))) << r.dump();
    EXPECT_EQ(r.line(QStringLiteral("click-item materials")), QStringLiteral("click-item materials 1 ok")) << r.dump();
    EXPECT_EQ(QDir(at("shots")).entryList(QDir::Files).size(), 2) << r.dump();
    EXPECT_FALSE(QFileInfo::exists(marker)) << "the package's script ran";
}

} // namespace
