// The real program, started as a process on packages made from the cube
// fixture, driven through its test script: it shows the whole scene the
// right way up (frame, screen and screenshot), navigates
// with the mouse, saves a screenshot, keeps the package in the recent
// files and saves its settings when closed; encrypted, traversing and
// corrupt packages end where they should, and a close during an open ends
// the program. Needs a display with GLX.
#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QMap>
#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>
#include <QtGui/QColor>
#include <QtGui/QFont>
#include <QtGui/QImage>
#include <QtGui/QPainter>

#include <algorithm>
#include <array>
#include <cmath>
#include <iostream>
#include <map>
#include <cstring>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <signal.h>

#include "packagewriter.h"
#include "support/avifile.h"
#include "support/imagecompare.h"
#include "support/qtapp.h"
#include "support/testsupport.h"
#include "kscene/materialgraph/core/multilayer/specification/layerstackbuilder.h"
#include "viewer/app/settingsfile.h"
#include "viewer/document/viewerscene.h"
#include "vyrrender/math/vyrmath.h"
#include "vyrrender/optics/layerstack.h"
#include "support/sanitizerslowdown.h"
#include "support/testdriver/testdriver.h"
#include "vyrcore/ksettings.h"

namespace {

using testsupport::greySpread;
using viewertest::cube;
using viewertest::writePackage;

// Mean absolute difference of the grey values of two same-sized pictures.
double meanDifference(const QImage &a, const QImage &b)
{
    if (a.isNull() || a.size() != b.size())
        return -1.0;
    const QImage ga = a.convertToFormat(QImage::Format_Grayscale8);
    const QImage gb = b.convertToFormat(QImage::Format_Grayscale8);
    double total = 0.0;
    for (int y = 0; y < ga.height(); ++y) {
        const uchar *la = ga.constScanLine(y);
        const uchar *lb = gb.constScanLine(y);
        for (int x = 0; x < ga.width(); ++x)
            total += std::abs(int(la[x]) - int(lb[x]));
    }
    return total / (double(ga.width()) * ga.height());
}

// Mean grey of the cell a tenth of the picture wide and high centred at
// (fx, fy), fractions of its size.
double cellGrey(const QImage &image, double fx, double fy)
{
    const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    const int w = std::max(1, grey.width() / 10), h = std::max(1, grey.height() / 10);
    const int x0 = int(fx * grey.width()) - w / 2, y0 = int(fy * grey.height()) - h / 2;
    double sum = 0.0;
    for (int y = y0; y < y0 + h; ++y) {
        const uchar *line = grey.constScanLine(y);
        for (int x = x0; x < x0 + w; ++x)
            sum += line[x];
    }
    return sum / (double(w) * h);
}

// Mean hue (degrees) and saturation of the cell a tenth of the picture wide
// and high centred at (fx, fy).
struct Tint {
    double hue = 0, saturation = 0;
};
Tint cellTint(const QImage &image, double fx, double fy)
{
    const int w = std::max(1, image.width() / 10), h = std::max(1, image.height() / 10);
    const int x0 = int(fx * image.width()) - w / 2, y0 = int(fy * image.height()) - h / 2;
    double r = 0, g = 0, b = 0;
    for (int y = y0; y < y0 + h; ++y)
        for (int x = x0; x < x0 + w; ++x) {
            const QRgb p = image.pixel(x, y);
            r += qRed(p);
            g += qGreen(p);
            b += qBlue(p);
        }
    const QColor mean = QColor::fromRgbF(r / (255.0 * w * h), g / (255.0 * w * h), b / (255.0 * w * h));
    return {std::max(0.0, mean.hsvHueF()) * 360.0, mean.hsvSaturationF()};
}

// Both scenes have a light backdrop above a darker floor that reaches the
// lower corners: a picture of the whole frame, the right way up, shows
// something in all four corners and is lighter at the top than at the
// bottom. A frame drawn at a smaller size leaves corners black; one upside
// down is dark at the top.
void expectWholeFrameUpright(const QImage &image, const char *what)
{
    ASSERT_FALSE(image.isNull()) << what;
    const double corners[4] = {cellGrey(image, 0.1, 0.1), cellGrey(image, 0.9, 0.1), cellGrey(image, 0.1, 0.9),
                               cellGrey(image, 0.9, 0.9)};
    for (int i = 0; i < 4; ++i)
        EXPECT_GT(corners[i], 40.0) << what << ": corner " << i << " (top left, top right, bottom left, bottom right)";
    EXPECT_GT(corners[0], corners[2] + 10.0) << what << ": the backdrop is above the floor on the left";
    EXPECT_GT(corners[1], corners[3] + 10.0) << what << ": the backdrop is above the floor on the right";
}

struct ProgramRun {
    int exitCode = -1;
    bool finished = false;
    QStringList report;
    QString log;

    QStringList lines(const QString &prefix) const { return report.filter(QRegularExpression("^" + prefix)); }
    QString line(const QString &prefix) const
    {
        const QStringList found = lines(prefix);
        return found.isEmpty() ? QString() : found.first();
    }
    std::vector<double> camera(int index) const
    {
        std::vector<double> values;
        const QStringList found = lines(QStringLiteral("camera "));
        if (index < found.size())
            for (const QString &v : found.at(index).split(QLatin1Char(' ')).mid(1))
                values.push_back(v.toDouble());
        return values;
    }
};

std::string dump(const ProgramRun &run)
{
    // A sanitizer's report is read from its first line: the tail holds
    // only the end of its last stack.
    const int report = run.log.indexOf(QRegularExpression(QStringLiteral("(WARNING|ERROR): \\w+Sanitizer")));
    const QString log = report >= 0 ? QStringLiteral("log from the sanitizer's report:\n") + run.log.mid(report, 30000)
                                    : QStringLiteral("log tail:\n") + run.log.right(3000);
    return ("report:\n" + run.report.join(QLatin1Char('\n')) + QLatin1Char('\n') + log).toStdString();
}

class ViewerProgram : public testing::Test {
protected:
    void SetUp() override
    {
        testsupport::widgetApp();
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            FAIL() << testsupport::kNeedsDisplay;
        m_program = QString::fromStdString(testsupport::binaryDir()) + QStringLiteral("/solvane-viewer");
        ASSERT_TRUE(QFileInfo(m_program).isExecutable()) << m_program.toStdString();
        ASSERT_TRUE(m_root.isValid());
        for (const char *folder : {"settings", "tmp", "shots", "packages", "runtime"})
            ASSERT_TRUE(QDir(m_root.path()).mkpath(QLatin1String(folder)));
        QFile::setPermissions(path(QStringLiteral("runtime")), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                                 QFileDevice::ExeOwner);
        prepareSettings();
    }

    QString path(const QString &name) const { return m_root.filePath(name); }
    // A copy of the demo package the build makes, or empty (a failure said).
    QString demoPackage() const
    {
        const QString package = path(QStringLiteral("packages/solvane-demo.zvp"));
        if (!QFile::copy(QStringLiteral(VYR_DEMO_PACKAGE), package)) {
            ADD_FAILURE() << "no copy of " << VYR_DEMO_PACKAGE;
            return QString();
        }
        return package;
    }
    // A package holding the cube-part fixture scene, written under packages/.
    QString cubePartPackage(const QString &name) const
    {
        const QString package = path(QStringLiteral("packages/") + name);
        writePackage(package, {{"cube_part.qsn", QByteArray::fromStdString(testsupport::readFile(
                                                     testsupport::fixturePath("scenes/cube_part.qsn")))}});
        return package;
    }
    QString settingsFile() const
    {
        return path(QStringLiteral("settings/Solvane Viewer 8/")) + viewer::settingsFileName();
    }

    // The presentation's panels stay: this user has switched auto-hide off.
    void keepPanelsShown()
    {
        KSettings::setFilePath(settingsFile());
        KSettings(QStringLiteral("presentationmode")).setValue(QStringLiteral("auto_hide"), false, QString());
        ASSERT_TRUE(KSettings::save());
    }

    // The screenshot goes, unasked, as PNG into the prepared folder.
    void prepareSettings()
    {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(settingsFile()).path()));
        KSettings::setFilePath(settingsFile());
        KSettings screenshot(QStringLiteral("screenshot"));
        screenshot.setValue(QStringLiteral("screenshotPromptFilename"), false);
        screenshot.setValue(QStringLiteral("defaultFolder"), path(QStringLiteral("shots")));
        screenshot.setValue(QStringLiteral("screenshotFormat"), 1);
        KSettings(QStringLiteral("misc")).setValue(QStringLiteral("recent_files"), QVariantList());
        ASSERT_TRUE(KSettings::save());
    }

    QVariantList storedRecentFiles() const
    {
        KSettings::setFilePath(settingsFile());
        return KSettings(QStringLiteral("misc")).value(QStringLiteral("recent_files")).toList();
    }

    // `during`, when given, acts on the running process before the wait for
    // its end.
    ProgramRun run(const QStringList &arguments, const QString &script,
                   const std::function<void(QProcess &, const QString &report)> &during = {})
    {
        ProgramRun result;
        const QString scriptPath = path(QStringLiteral("script.txt"));
        testsupport::writeFile(scriptPath.toStdString(), script.toStdString());
        QFile::remove(scriptPath + QStringLiteral(".out"));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("SOLVANEVIEWER8"), path(QStringLiteral("settings")));
        env.insert(QStringLiteral("TMPDIR"), path(QStringLiteral("tmp")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), path(QStringLiteral("runtime")));
        env.insert(QLatin1String(viewer::TestDriver::kScriptVariable), scriptPath);
        env.insert(QLatin1String(viewer::TestDriver::kWaitScaleVariable),
                   QString::number(testsupport::kSanitizerSlowdown));
        for (auto it = m_environment.cbegin(); it != m_environment.cend(); ++it)
            env.insert(it.key(), it.value());
        QProcess process;
        process.setProcessEnvironment(env);
        if (!m_workingDirectory.isEmpty())
            process.setWorkingDirectory(m_workingDirectory);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(m_program, arguments);
        if (!process.waitForStarted(10000))
            return result;
        if (during)
            during(process, scriptPath + QStringLiteral(".out"));
        result.finished = process.waitForFinished(180000 * testsupport::kSanitizerSlowdown);
        if (!result.finished) {
            process.kill();
            process.waitForFinished(5000);
        }
        result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        result.log = QString::fromUtf8(process.readAll());
        QFile out(scriptPath + QStringLiteral(".out"));
        if (out.open(QIODevice::ReadOnly))
            result.report = QString::fromUtf8(out.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        return result;
    }

    // Nothing of an open is left in the temporary location once the program
    // has ended.
    void expectTemporaryFolderEmpty()
    {
        const QStringList left = QDir(path(QStringLiteral("tmp"))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        EXPECT_TRUE(left.isEmpty()) << left.join(QLatin1Char(' ')).toStdString();
    }

    // Opens the package, waits for frames, drags, turns the wheel, takes a
    // screenshot and closes the window; checks every step.
    void navigateAndShoot(const QString &package, bool presentationBar = false)
    {
        const QString frames = path(QStringLiteral("frame"));
        const ProgramRun result = run({package}, QStringLiteral(R"(
wait-shown 60
state
wait-frames 3 30
camera
frame %1-0.png
grab %1-screen.png
drag 0.45 0.5 0.6 0.45
wait-frames 2 30
camera
frame %1-1.png
wheel -360
wait-frames 2 30
camera
frame %1-2.png
screenshot
close
)")
                                                           .arg(frames));
        ASSERT_TRUE(result.finished) << dump(result);
        EXPECT_EQ(result.exitCode, 0) << dump(result);
        ASSERT_TRUE(result.report.contains(QStringLiteral("done"))) << dump(result);
        EXPECT_TRUE(result.line(QStringLiteral("state ")).contains(QStringLiteral("main=1 welcome=0 fullscreen=1")))
            << dump(result);
        const QString title = QStringLiteral("title=Solvane Viewer - ") + QFileInfo(package).fileName();
        EXPECT_TRUE(result.line(QStringLiteral("state ")).endsWith(title)) << dump(result);
        EXPECT_TRUE(result.lines(QStringLiteral("box ")).isEmpty()) << dump(result);

        // The drag and the wheel each moved the camera, and the next frame shows it.
        const std::vector<double> c0 = result.camera(0), c1 = result.camera(1), c2 = result.camera(2);
        ASSERT_EQ(c0.size(), 6u) << dump(result);
        ASSERT_EQ(c1.size(), 6u);
        ASSERT_EQ(c2.size(), 6u);
        EXPECT_NE(c0, c1) << "the drag moves the camera";
        EXPECT_NE(c1, c2) << "the wheel moves the camera";
        const QImage f0(frames + "-0.png"), f1(frames + "-1.png"), f2(frames + "-2.png");
        ASSERT_FALSE(f0.isNull()) << dump(result);
        EXPECT_GT(greySpread(f0), 2.0) << "the frame shows the scene";
        EXPECT_EQ(f1.size(), f0.size());
        // The styled frame has the view's size and holds the whole picture.
        const QRegularExpressionMatch view =
            QRegularExpression(QStringLiteral(" view=(\\d+)x(\\d+) ")).match(result.line(QStringLiteral("state ")));
        ASSERT_TRUE(view.hasMatch()) << dump(result);
        EXPECT_EQ(f0.size(), QSize(view.captured(1).toInt(), view.captured(2).toInt()));
        expectWholeFrameUpright(f0, "styled frame");
        // What the screen shows of the view is that frame.
        const QImage screen(frames + "-screen.png");
        ASSERT_FALSE(screen.isNull()) << dump(result);
        const QRect middleOf(screen.width() / 4, screen.height() / 4, screen.width() / 2, screen.height() / 2);
        EXPECT_GT(greySpread(screen.copy(middleOf)), 2.0);
        if (presentationBar) {
            // The bar covers the floor at the bottom of the screen.
            EXPECT_GT(cellGrey(screen, 0.1, 0.1), 40.0) << "screen: top left";
            EXPECT_GT(cellGrey(screen, 0.9, 0.1), 40.0) << "screen: top right";
        } else {
            expectWholeFrameUpright(screen, "screen");
        }
        ASSERT_EQ(screen.size(), f0.size());
        // The presentation logo sits at the top in the middle.
        for (const double fy : {0.1, 0.5, 0.9})
            for (const double fx : {0.1, 0.5, 0.9})
                // The presentation's bar (bottom) and buttons (right) over the view.
                if ((fy > 0.1 || fx != 0.5) && !(presentationBar && (fy > 0.5 || fx > 0.5))) {
                    EXPECT_NEAR(cellGrey(screen, fx, fy), cellGrey(f0, fx, fy), 12.0)
                        << "the screen against the frame at " << fx << "," << fy;
                }
        EXPECT_GT(meanDifference(f0, f1), 0.5) << "the frame after the drag differs";
        EXPECT_GT(meanDifference(f1, f2), 0.5) << "the frame after the wheel differs";

        // The screenshot: named after the package, an image of the scene.
        const QString shot = path(QStringLiteral("shots/")) + QFileInfo(package).completeBaseName() + ".png";
        ASSERT_TRUE(QFileInfo::exists(shot)) << dump(result);
        const QImage image(shot);
        ASSERT_FALSE(image.isNull());
        // The middle, away from the label in the corner, shows the scene.
        const QImage middle = image.copy(image.width() / 4, image.height() / 4, image.width() / 2, image.height() / 2);
        EXPECT_GT(greySpread(middle), 2.0) << "not a uniform picture";
        EXPECT_EQ(image.size(), f0.size());
        expectWholeFrameUpright(image, "screenshot");

        // Closing saved the settings: the package is first in the recent files.
        const QVariantList recent = storedRecentFiles();
        ASSERT_FALSE(recent.isEmpty());
        EXPECT_EQ(recent.first().toMap().value(QStringLiteral("filepath")).toString(), package);
        EXPECT_EQ(KSettings(QStringLiteral("folders")).value(QStringLiteral("lastScreenshotFolder")).toString(),
                  path(QStringLiteral("shots")));
        expectTemporaryFolderEmpty();
    }

    QString m_program;
    QTemporaryDir m_root;
    // What a test sets for the program beyond the fixture's own: more
    // environment (a display, a HOME) and the folder it starts in.
    QMap<QString, QString> m_environment;
    QString m_workingDirectory;
};

TEST_F(ViewerProgram, ShowsTheSceneNavigatesSavesAScreenshotAndKeepsTheSettings)
{
    const QString package = path(QStringLiteral("packages/cube.zvp"));
    writePackage(package, {{"cube.qsn", cube()}, {"notes.txt", "kept beside the scene"}});
    navigateAndShoot(package);
}

// The package the build makes from the project's own sources.
TEST_F(ViewerProgram, TheDemoPackageShowsAndNavigates)
{
    const QString package = demoPackage();
    ASSERT_FALSE(package.isEmpty());
    navigateAndShoot(package, true);
}

// A logout's SIGTERM while the scene is on show ends the program as closing
// its window does: exit code 0, and the package is in the saved recent list.
TEST_F(ViewerProgram, TerminationWhileTheSceneShowsEndsThroughTheNormalExit)
{
    const QString package = demoPackage();
    ASSERT_FALSE(package.isEmpty());
    bool signalled = false;
    // Once the script's state line is in, the scene shows and renders.
    auto terminate = [&signalled](QProcess &process, const QString &report) {
        QElapsedTimer waited;
        waited.start();
        while (testsupport::readFile(report.toStdString()).find('\n') == std::string::npos &&
               waited.elapsed() < 150000 * testsupport::kSanitizerSlowdown && process.state() == QProcess::Running)
            process.waitForFinished(100);
        if (process.state() == QProcess::Running)
            signalled = ::kill(pid_t(process.processId()), SIGTERM) == 0;
    };
    const ProgramRun result =
        run({package}, QStringLiteral("wait-shown 120\nwait-frames 3 60\nstate\nsleep 120000\n"), terminate);
    ASSERT_TRUE(signalled) << dump(result);
    ASSERT_TRUE(result.finished) << dump(result);
    EXPECT_EQ(result.exitCode, 0) << dump(result);
    ASSERT_FALSE(result.report.isEmpty());
    EXPECT_TRUE(result.report.first().startsWith(QStringLiteral("state main=1"))) << dump(result);
    EXPECT_TRUE(result.log.contains(QStringLiteral("Caught signal 15. Cleaning up and closing down."))) << dump(result);
    const QVariantList recent = storedRecentFiles();
    ASSERT_FALSE(recent.isEmpty());
    EXPECT_EQ(recent.first().toMap().value(QStringLiteral("filepath")).toString(), package);
    expectTemporaryFolderEmpty();
}

// The demo's configurator in the presentation mode, driven by clicks at
// the places a user clicks: the touch lists show the lamp's shades and
// finishes; another shade colour changes the lamp on screen and undo brings
// it back; a stale entry does nothing; the screenshot and reset-camera
// buttons do their work.
TEST_F(ViewerProgram, TheDemoConfiguratorIsDrivenByItsTouchLists)
{
    const QString package = demoPackage();
    ASSERT_FALSE(package.isEmpty());
    const QString shots = path(QStringLiteral("touch"));
    keepPanelsShown();
    const ProgramRun result = run({package}, QStringLiteral(R"(
wait-shown 120
wait-frames 6 60
list components
list materials
camera
grab %1-before.png
click-tab materials 1
click-item materials 1
sleep 1500
wait-frames 6 60
grab %1-red.png
undo
sleep 1500
wait-frames 6 60
grab %1-undone.png
remove-option 2
click-item materials 2
undo
drag 0.45 0.5 0.6 0.45
wait-frames 2 30
camera
click-button Reset Camera
wait-frames 2 30
camera
click-button Screenshot
close
)")
                                                     .arg(shots));
    ASSERT_TRUE(result.finished) << dump(result);
    EXPECT_EQ(result.exitCode, 0) << dump(result);
    ASSERT_TRUE(result.report.contains(QStringLiteral("done"))) << dump(result);
    EXPECT_EQ(result.line(QStringLiteral("list components")), QStringLiteral("list components Linen cone*|Red dome"))
        << dump(result);
    EXPECT_EQ(result.line(QStringLiteral("list materials")),
              QStringLiteral("list materials Brushed brass*|Steel|Satin black / Linen*|Red lacquer|Sage"))
        << dump(result);
    EXPECT_EQ(result.line(QStringLiteral("click-item materials 1")), QStringLiteral("click-item materials 1 ok"));

    // The linen shade turns red lacquer, and undo makes it linen again.
    const QImage before(shots + "-before.png"), red(shots + "-red.png"), undone(shots + "-undone.png");
    ASSERT_FALSE(before.isNull()) << dump(result);
    ASSERT_EQ(red.size(), before.size());
    const Tint linen = cellTint(before, 0.5, 0.3), lacquer = cellTint(red, 0.5, 0.3), back = cellTint(undone, 0.5, 0.3);
    EXPECT_GT(meanDifference(before, red), 1.0) << "the picture changed";
    EXPECT_GT(lacquer.saturation, linen.saturation) << "red lacquer is the stronger colour";
    EXPECT_GT(std::fabs(lacquer.hue - linen.hue), 15.0) << linen.hue << " " << lacquer.hue;
    EXPECT_NEAR(back.hue, linen.hue, 10.0);
    EXPECT_LT(meanDifference(before, undone), meanDifference(before, red));

    // The entry of a removed option does nothing: it adds no step, so the
    // undo after it finds none left.
    EXPECT_EQ(result.line(QStringLiteral("remove-option")), QStringLiteral("remove-option 2 ok")) << dump(result);
    EXPECT_EQ(result.line(QStringLiteral("click-item materials 2")), QStringLiteral("click-item materials 2 ok"));
    EXPECT_EQ(result.lines(QStringLiteral("undo ")), QStringList({"undo 1", "undo 0"})) << dump(result);

    // The demo opens in a saved camera: the drag moves it, and the click on
    // the reset-camera button brings the saved view back.
    QStringList cameras;
    for (const QString &line : result.report)
        if (line.startsWith(QStringLiteral("camera ")))
            cameras << line;
    ASSERT_EQ(cameras.size(), 3) << dump(result);
    EXPECT_NE(cameras[0], cameras[1]);
    EXPECT_EQ(cameras[2], cameras[0]);
    EXPECT_EQ(result.line(QStringLiteral("click-button Reset Camera")), QStringLiteral("click-button Reset Camera ok"));

    // The screenshot button wrote the screenshot.
    EXPECT_EQ(result.line(QStringLiteral("click-button Screenshot")), QStringLiteral("click-button Screenshot ok"));
    EXPECT_TRUE(QFileInfo::exists(path(QStringLiteral("shots/")) + QStringLiteral("solvane-demo.png"))) << dump(result);
}

// The picture a "tile" report places in a grab; null when the report names
// no rectangle inside it.
QImage tilePicture(const QImage &grab, const QString &report)
{
    const QStringList words = report.split(QLatin1Char(' '));
    if (words.size() != 7)
        return QImage();
    const QRect rect(words[3].toInt(), words[4].toInt(), words[5].toInt(), words[6].toInt());
    if (rect.width() < 16 || rect.height() < 16 || !grab.rect().contains(rect))
        return QImage();
    return grab.copy(rect);
}

// The middle half of a picture, which a sphere or a lamp fills.
QImage middleOf(const QImage &image)
{
    return image.copy(image.width() / 4, image.height() / 4, image.width() / 2, image.height() / 2);
}

// The demo's touch lists show what each entry stands for: a still of the
// lamp with each shade, a sphere of each finish. An entry without a picture
// is one flat colour, and two entries with the same would look alike.
TEST_F(ViewerProgram, TheDemosTouchListsShowAPictureOfEachEntry)
{
    const QString package = demoPackage();
    ASSERT_FALSE(package.isEmpty());
    const QString shots = path(QStringLiteral("tiles"));
    keepPanelsShown();
    const ProgramRun result = run({package}, QStringLiteral(R"(
wait-shown 120
wait-frames 6 60
list materials
tile components 0
grab %1-shade0.png
tile components 1
grab %1-shade1.png
tile materials 0
tile materials 1
tile materials 2
grab %1-metal.png
click-tab materials 1
sleep 500
tile materials 0
tile materials 1
tile materials 2
grab %1-shade.png
close
)")
                                                     .arg(shots));
    ASSERT_TRUE(result.finished) << dump(result);
    EXPECT_EQ(result.exitCode, 0) << dump(result);
    ASSERT_TRUE(result.report.contains(QStringLiteral("done"))) << dump(result);
    ASSERT_EQ(result.line(QStringLiteral("list materials")),
              QStringLiteral("list materials Brushed brass*|Steel|Satin black / Linen*|Red lacquer|Sage"))
        << dump(result);
    // A list that is taller than its panel is scrolled to each entry.
    const QImage shade0(shots + "-shade0.png"), shade1(shots + "-shade1.png");
    const QImage metal(shots + "-metal.png"), shade(shots + "-shade.png");
    for (const QImage *grab : {&shade0, &shade1, &metal, &shade})
        ASSERT_FALSE(grab->isNull()) << dump(result);

    const QStringList tiles = result.lines(QStringLiteral("tile "));
    ASSERT_EQ(tiles.size(), 8) << dump(result);
    struct Row {
        const char *what;
        std::vector<int> reports;
        std::vector<const QImage *> grabs;
    };
    for (const Row &row : {Row{"shades", {0, 1}, {&shade0, &shade1}}, Row{"metal finishes", {2, 3, 4}, {&metal}},
                           Row{"shade finishes", {5, 6, 7}, {&shade}}}) {
        std::vector<QImage> pictures;
        for (size_t k = 0; k < row.reports.size(); ++k) {
            const int i = row.reports[k];
            const QImage picture = tilePicture(*row.grabs[std::min(k, row.grabs.size() - 1)], tiles[i]);
            ASSERT_FALSE(picture.isNull()) << row.what << ": " << tiles[i].toStdString();
            EXPECT_GT(greySpread(picture), 4.0) << row.what << ": " << tiles[i].toStdString() << " shows a picture";
            pictures.push_back(picture);
        }
        for (size_t i = 1; i < pictures.size(); ++i) {
            ASSERT_EQ(pictures[i].size(), pictures[0].size()) << row.what;
            EXPECT_GT(meanDifference(middleOf(pictures[i]), middleOf(pictures[i - 1])), 4.0)
                << row.what << ": entries " << i - 1 << " and " << i << " show different pictures";
        }
    }
}

// Left against right within a region (fractions of the picture): which
// side of what it holds is lit.
double lean(const QImage &image, double x0, double x1, double y0, double y1)
{
    const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    double left = 0.0, right = 0.0;
    for (int y = int(y0 * grey.height()); y < int(y1 * grey.height()); ++y) {
        const uchar *line = grey.constScanLine(y);
        for (int x = int(x0 * grey.width()); x < int(x1 * grey.width()); ++x)
            (x < grey.width() / 2 ? left : right) += line[x];
    }
    return left + right > 0 ? (left - right) / (left + right) : 0.0;
}

// meanDifference of the pictures shrunk to 64 pixels across, averaging
// away the grain of frames that have gathered different numbers of passes.
double softDifference(const QImage &a, const QImage &b)
{
    if (a.isNull() || a.size() != b.size())
        return -1.0;
    return meanDifference(a.scaledToWidth(64, Qt::SmoothTransformation), b.scaledToWidth(64, Qt::SmoothTransformation));
}

// The studio turned half round through the environment's controller: the
// key light comes from the other side, and the styled frame shows it there;
// the turn is one step of the scene's history, and Ctrl+Z turns it back.
TEST_F(ViewerProgram, TurningTheEnvironmentMovesTheLitSide)
{
    const QString package = demoPackage();
    ASSERT_FALSE(package.isEmpty());
    const QString frames = path(QStringLiteral("turn"));
    const ProgramRun result = run({package}, QStringLiteral(R"(
wait-shown 60
wait-frames 12 60
frame %1-0.png
env-rotation 180
sleep 500
wait-frames 24 90
frame %1-180.png
undo
sleep 500
wait-frames 24 90
frame %1-undone.png
close
)")
                                                   .arg(frames));
    ASSERT_TRUE(result.finished) << dump(result);
    EXPECT_EQ(result.exitCode, 0) << dump(result);
    ASSERT_TRUE(result.report.contains(QStringLiteral("env-rotation 180"))) << dump(result);
    EXPECT_EQ(result.line(QStringLiteral("undo")), QStringLiteral("undo 1")) << dump(result);
    const QImage before(frames + "-0.png"), after(frames + "-180.png"), undone(frames + "-undone.png");
    ASSERT_FALSE(before.isNull()) << dump(result);
    ASSERT_EQ(after.size(), before.size()) << dump(result);
    ASSERT_EQ(undone.size(), before.size()) << dump(result);
    EXPECT_LT(softDifference(before, undone), softDifference(before, after) / 3.0)
        << softDifference(before, undone) << " " << softDifference(before, after) << ": undo turns it back";
    const double leanUndone = lean(undone, 0.33, 0.67, 0.13, 0.40);
    // The lamp's shade, in the middle above the stem.
    const double lean0 = lean(before, 0.33, 0.67, 0.13, 0.40), lean180 = lean(after, 0.33, 0.67, 0.13, 0.40);
    EXPECT_GT(meanDifference(before, after), 2.0) << "the picture changed";
    EXPECT_LT(lean0 * lean180, 0.0) << lean0 << " " << lean180;
    EXPECT_GT(std::fabs(lean0 - lean180), 0.02) << lean0 << " " << lean180;
    EXPECT_GT(lean0 * leanUndone, 0.0) << lean0 << " " << leanUndone;
}

// Mean grey of the whole picture, 0..255.
double meanGrey(const QImage &image)
{
    const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    double sum = 0.0;
    for (int y = 0; y < grey.height(); ++y) {
        const uchar *line = grey.constScanLine(y);
        for (int x = 0; x < grey.width(); ++x)
            sum += line[x];
    }
    return sum / (double(grey.width()) * grey.height());
}

// The environment's brightness raised and then lowered through its
// controller: the picture follows each way, and undo goes back a step.
TEST_F(ViewerProgram, TheEnvironmentsBrightnessMovesThePicturesLuminance)
{
    const QString package = demoPackage();
    ASSERT_FALSE(package.isEmpty());
    const QString frames = path(QStringLiteral("gain"));
    const ProgramRun result = run({package}, QStringLiteral(R"(
wait-shown 60
wait-frames 12 60
frame %1-start.png
env-brightness 4
sleep 500
wait-frames 24 90
frame %1-bright.png
env-brightness 0.25
sleep 500
wait-frames 24 90
frame %1-dim.png
undo
sleep 500
wait-frames 24 90
frame %1-undone.png
close
)")
                                                   .arg(frames));
    ASSERT_TRUE(result.finished) << dump(result);
    EXPECT_EQ(result.exitCode, 0) << dump(result);
    const QStringList set = result.lines(QStringLiteral("env-brightness "));
    ASSERT_EQ(set.size(), 2) << dump(result);
    const double start = set[0].section(QLatin1Char(' '), 3, 3).toDouble();
    ASSERT_LT(start, 4.0) << dump(result);
    ASSERT_GT(start, 0.25) << dump(result);
    EXPECT_EQ(result.line(QStringLiteral("undo")), QStringLiteral("undo 1")) << dump(result);
    const QImage first(frames + "-start.png"), bright(frames + "-bright.png"), dim(frames + "-dim.png"),
        undone(frames + "-undone.png");
    ASSERT_FALSE(first.isNull()) << dump(result);
    ASSERT_EQ(bright.size(), first.size()) << dump(result);
    ASSERT_EQ(dim.size(), first.size()) << dump(result);
    ASSERT_EQ(undone.size(), first.size()) << dump(result);
    const double g0 = meanGrey(first), g1 = meanGrey(bright), g2 = meanGrey(dim), g3 = meanGrey(undone);
    EXPECT_GT(g1, g0 + 5.0) << g0 << " " << g1;
    EXPECT_LT(g2, g0 - 5.0) << g0 << " " << g2;
    // The two edits merged into one brightness step: its undo is the start.
    EXPECT_NEAR(g3, g0, 3.0) << g0 << " " << g3;
}

// Window → Environments as a user works it (out of full screen, where the
// menu bar shows): a drag along the rotation wheel (leftwards, where the
// window goes on) turns the studio half round and the key light lights the
// lamp's shade from the other side; a higher brightness typed into the
// settings raises the picture's luminance; and Ctrl+Z twice brings the
// first picture back. The brightness stays below what would blow the lamp's
// shade out to white.
TEST_F(ViewerProgram, TheEnvironmentsDockEditsThePictureAndUndoes)
{
    const QString package = demoPackage();
    ASSERT_FALSE(package.isEmpty());
    const QString frames = path(QStringLiteral("envdock"));
    const ProgramRun result = run({package}, QStringLiteral(R"(
wait-shown 60
wait-frames 3 60
key Escape
sleep 300
menu Window > Environments
wait-widget 10 Environments
click @envSectionAdjustments
click @envSectionTransform
sleep 500
wait-frames 24 90
frame %1-start.png
widget @envBrightnessField
drag-in 0.95 0.5 -8.28 0.5 @envRotationWheel
sleep 500
wait-frames 24 90
frame %1-turned.png
widget @envRotationField
double-click @envBrightnessField
key Ctrl+A
type 1.6
key Return
sleep 500
wait-frames 24 90
frame %1-bright.png
undo
undo
sleep 500
wait-frames 24 90
frame %1-undone.png
widget @envBrightnessField
widget @envRotationField
close
)")
                                                   .arg(frames));
    ASSERT_TRUE(result.finished) << dump(result);
    EXPECT_EQ(result.exitCode, 0) << dump(result);
    EXPECT_EQ(result.lines(QStringLiteral("undo")), QStringList({"undo 1", "undo 1"})) << dump(result);
    const QStringList fields = result.lines(QStringLiteral("widget "));
    ASSERT_EQ(fields.size(), 4) << dump(result);
    const auto text = [&](int i) { return fields[i].section(QStringLiteral("text="), 1); };
    // 2 pixels a half degree: the drag of 720 pixels turns it half round.
    const double turn = text(1).remove(QStringLiteral("°")).toDouble();
    EXPECT_NEAR(std::fabs(std::remainder(turn, 360.0)), 180.0, 5.0) << dump(result);
    // The fields show the first brightness and rotation again after the undos.
    EXPECT_EQ(text(2), text(0)) << dump(result);
    EXPECT_NEAR(std::remainder(text(3).remove(QStringLiteral("°")).toDouble(), 360.0), 0.0, 0.01) << dump(result);
    const QImage first(frames + "-start.png"), turned(frames + "-turned.png"), bright(frames + "-bright.png"),
        undone(frames + "-undone.png");
    ASSERT_FALSE(first.isNull()) << dump(result);
    ASSERT_EQ(turned.size(), first.size()) << dump(result);
    ASSERT_EQ(bright.size(), first.size()) << dump(result);
    ASSERT_EQ(undone.size(), first.size()) << dump(result);
    // The lamp's shade, in the middle above the stem, is lit from the other
    // side: its lean changes sign, by more than the grain between frames.
    const double lean0 = lean(first, 0.33, 0.67, 0.13, 0.40), leanTurned = lean(turned, 0.33, 0.67, 0.13, 0.40),
                 leanUndone = lean(undone, 0.33, 0.67, 0.13, 0.40);
    EXPECT_GT(softDifference(first, turned), 2.0) << dump(result);
    EXPECT_LT(lean0 * leanTurned, 0.0) << lean0 << " " << leanTurned;
    EXPECT_GT(std::fabs(lean0 - leanTurned), 0.02) << lean0 << " " << leanTurned;
    EXPECT_GT(lean0 * leanUndone, 0.0) << lean0 << " " << leanUndone;
    const double g0 = meanGrey(first), gTurned = meanGrey(turned), gBright = meanGrey(bright), gUndone = meanGrey(undone);
    EXPECT_GT(gBright, gTurned + 5.0) << gTurned << " " << gBright;
    EXPECT_NEAR(gUndone, g0, 3.0) << g0 << " " << gUndone;
    EXPECT_LT(softDifference(first, undone), softDifference(first, turned) / 3.0)
        << softDifference(first, undone) << " " << softDifference(first, turned);
}

// The HDRI editor of the Environments dock, as a user works it: "Add Pin"
// puts a pin on the canvas and starts the highlight mode, "Generate full
// resolution HDRI" paints it into the lighting, a click on the lamp aims
// the pin at that spot, and Ctrl+Z takes the aim back.
TEST_F(ViewerProgram, APinAddedOnTheCanvasLightsTheLampAndAClickAimsIt)
{
    const QString package = demoPackage();
    ASSERT_FALSE(package.isEmpty());
    const QString frames = path(QStringLiteral("envpin"));
    const ProgramRun result = run({package}, QStringLiteral(R"(
wait-shown 60
wait-frames 3 60
key Escape
sleep 300
menu Window > Environments
wait-widget 10 Environments
tab HDRI Editor
sleep 500
wait-frames 24 90
frame %1-start.png
grab-widget %1-canvas-start.png @environmentCanvas
click tip:Add Pin
sleep 300
widget @env.notifyRepaint
widget tip:Generate full resolution HDRI
click tip:Generate full resolution HDRI
sleep 1000
wait-gone 60 @env.notifyRepaint
wait-frames 24 90
frame %1-pin.png
grab-widget %1-canvas-pin.png @environmentCanvas
widget @env.notifyRepaint
widget tip:Generate full resolution HDRI
widget tip:Set Highlight
click-at 0.5 0.45 @realtimeView
sleep 1000
wait-frames 24 90
frame %1-aimed.png
grab-widget %1-canvas-aimed.png @environmentCanvas
undo
sleep 1000
wait-frames 24 90
frame %1-undone.png
close
)")
                                                   .arg(frames));
    ASSERT_TRUE(result.finished) << dump(result);
    EXPECT_EQ(result.exitCode, 0) << dump(result);
    const QStringList widgets = result.lines(QStringLiteral("widget "));
    ASSERT_EQ(widgets.size(), 5) << dump(result);
    // The unpainted pin offers the repaint on the real-time view too.
    EXPECT_TRUE(widgets[0].contains(QStringLiteral("enabled=1"))) << dump(result);
    EXPECT_TRUE(widgets[0].contains(QStringLiteral("text=Generate full resolution HDRI"))) << dump(result);
    EXPECT_TRUE(widgets[1].contains(QStringLiteral("enabled=1"))) << dump(result);
    // Painted in full, the map has nothing left to paint: the offer goes
    // and the page's generate button is off. The full paint takes its time
    // on a busy machine: the script waits for the offer to go.
    EXPECT_TRUE(result.lines(QStringLiteral("timeout ")).isEmpty()) << dump(result);
    EXPECT_EQ(widgets[2], QStringLiteral("widget none")) << dump(result);
    EXPECT_TRUE(widgets[3].contains(QStringLiteral("enabled=0"))) << dump(result);
    const QImage start(frames + "-start.png"), pin(frames + "-pin.png"), aimed(frames + "-aimed.png"),
        undone(frames + "-undone.png");
    const QImage canvasStart(frames + "-canvas-start.png"), canvasPin(frames + "-canvas-pin.png"),
        canvasAimed(frames + "-canvas-aimed.png");
    ASSERT_FALSE(start.isNull()) << dump(result);
    ASSERT_FALSE(canvasStart.isNull()) << dump(result);
    ASSERT_EQ(canvasPin.size(), canvasStart.size()) << dump(result);
    ASSERT_EQ(canvasAimed.size(), canvasStart.size()) << dump(result);
    for (const QImage *image : {&pin, &aimed, &undone})
        ASSERT_EQ(image->size(), start.size()) << dump(result);
    // A new pin sits at azimuth 0, inclination 0: the canvas's centre.
    const QRect centre(canvasStart.width() / 2 - 12, canvasStart.height() / 2 - 12, 24, 24);
    EXPECT_GT(meanDifference(canvasStart.copy(centre), canvasPin.copy(centre)), 10.0) << dump(result);
    // Painted in, the pin lights the product.
    EXPECT_GT(softDifference(start, pin), 2.0) << dump(result);
    // Aimed by the click, the pin leaves the canvas's centre and the light moves.
    EXPECT_GT(meanDifference(canvasPin.copy(centre), canvasAimed.copy(centre)), 10.0) << dump(result);
    EXPECT_GT(softDifference(pin, aimed), 2.0) << dump(result);
    // Undo puts it back where it was.
    EXPECT_LT(softDifference(pin, undone), softDifference(pin, aimed) / 3.0)
        << softDifference(pin, undone) << " " << softDifference(pin, aimed);
}

// "Adjust Brightness" of a backplate on screen: the plate behind the lamp
// stays as it is when the environment is made brighter, unless the switch is
// on; then the brighter environment brightens the plate too.
TEST_F(ViewerProgram, AnAdjustedBackplateFollowsTheEnvironmentsBrightness)
{
    const QString package = demoPackage();
    ASSERT_FALSE(package.isEmpty());
    QImage plate(64, 64, QImage::Format_RGB32);
    plate.fill(QColor(60, 60, 60));
    const QString plateFile = path(QStringLiteral("plate.png"));
    ASSERT_TRUE(plate.save(plateFile));
    const QString frames = path(QStringLiteral("plate"));
    const ProgramRun result = run({package}, QStringLiteral(R"(
wait-shown 120
env-backplate %2 0
sleep 500
wait-frames 12 60
frame %1-off-1.png
env-brightness 2
sleep 500
wait-frames 12 60
frame %1-off-2.png
env-backplate %2 1
sleep 500
wait-frames 12 60
frame %1-on-2.png
env-brightness 1
sleep 500
wait-frames 12 60
frame %1-on-1.png
close
)")
                                                   .arg(frames, plateFile));
    ASSERT_TRUE(result.finished) << dump(result);
    EXPECT_EQ(result.exitCode, 0) << dump(result);
    ASSERT_TRUE(result.report.contains(QStringLiteral("env-backplate 1"))) << dump(result);
    // The top left corner: the plate, not the lamp.
    const auto corner = [&](const char *name) {
        const QImage image(frames + QLatin1String(name));
        EXPECT_FALSE(image.isNull()) << name << dump(result);
        return image.copy(0, 0, image.width() / 8, image.height() / 8);
    };
    const QImage off1 = corner("-off-1.png"), off2 = corner("-off-2.png");
    const QImage on1 = corner("-on-1.png"), on2 = corner("-on-2.png");
    const auto grey = [](const QImage &image) {
        double sum = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                sum += qGray(image.pixel(x, y));
        return image.isNull() ? -1.0 : sum / (double(image.width()) * image.height());
    };
    EXPECT_LT(meanDifference(off1, off2), 2.0) << "off: the plate keeps its look";
    EXPECT_LT(meanDifference(off1, on1), 2.0) << "on at brightness 1: as off";
    EXPECT_GT(grey(on2), grey(on1) + 10.0) << grey(on1) << " " << grey(on2);
}

// Mean red minus mean blue over the whole picture, 0..255: how warm it is.
double warmth(const QImage &image)
{
    double red = 0, blue = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            red += qRed(p);
            blue += qBlue(p);
        }
    return (red - blue) / (double(image.width()) * image.height());
}

// The Studios dock, opened from the main window's menu, lists the demo's two
// studios; a click on the second switches to its camera and warm, dark
// evening light, and undo brings the first picture back.
TEST_F(ViewerProgram, TheStudiosDockSwitchesTheDemosStudiosWithAClick)
{
    const QString package = demoPackage();
    ASSERT_FALSE(package.isEmpty());
    const QString frames = path(QStringLiteral("studios"));
    const ProgramRun result = run({package}, QStringLiteral(R"(
wait-shown 120
studios
sleep 1000
wait-frames 12 60
camera
frame %1-before.png
click-studio 1
sleep 1500
wait-frames 12 60
camera
frame %1-after.png
studios
undo
sleep 1500
wait-frames 12 60
camera
frame %1-undone.png
close
)")
                                                     .arg(frames));
    ASSERT_TRUE(result.finished) << dump(result);
    EXPECT_EQ(result.exitCode, 0) << dump(result);
    ASSERT_TRUE(result.report.contains(QStringLiteral("done"))) << dump(result);
    const QStringList listed = result.lines(QStringLiteral("studios "));
    ASSERT_EQ(listed.size(), 2) << dump(result);
    // Which studio the demo starts in does not matter here; the click makes
    // the evening current.
    EXPECT_TRUE(listed[0].startsWith(QStringLiteral("studios Lamp in the studio"))) << dump(result);
    EXPECT_TRUE(listed[0].contains(QStringLiteral("|Lamp in the evening"))) << dump(result);
    EXPECT_TRUE(listed[1].contains(QStringLiteral("|Lamp in the evening*"))) << dump(result);
    // Each row shows its studio's thumbnail.
    const QRegularExpression withThumbnail(QStringLiteral("^[^|]+ \\(\\d+x\\d+\\)\\|[^|]+ \\(\\d+x\\d+\\)$"));
    for (const QString &line : listed)
        EXPECT_TRUE(withThumbnail.match(line.mid(8)).hasMatch()) << line.toStdString();
    EXPECT_EQ(result.line(QStringLiteral("click-studio")), QStringLiteral("click-studio 1 ok")) << dump(result);
    EXPECT_EQ(result.line(QStringLiteral("undo")), QStringLiteral("undo 1")) << dump(result);

    // The evening studio has its own camera: the view moved, and back.
    const std::vector<double> c0 = result.camera(0), c1 = result.camera(1), c2 = result.camera(2);
    ASSERT_EQ(c0.size(), 6u) << dump(result);
    ASSERT_EQ(c2.size(), 6u) << dump(result);
    EXPECT_NE(c0, c1) << "the evening's camera";
    for (size_t i = 0; i < c0.size(); ++i)
        EXPECT_NEAR(c2[i], c0[i], 1e-3) << "undo brings the camera back, value " << i;

    const QImage before(frames + "-before.png"), after(frames + "-after.png"), undone(frames + "-undone.png");
    ASSERT_FALSE(before.isNull()) << dump(result);
    ASSERT_EQ(after.size(), before.size()) << dump(result);
    ASSERT_EQ(undone.size(), before.size()) << dump(result);
    EXPECT_GT(meanDifference(before, after), 5.0) << "the picture changed";
    // The evening light is darker and warmer than the grey studio.
    const double greyBefore = cellGrey(before, 0.1, 0.1), greyAfter = cellGrey(after, 0.1, 0.1);
    EXPECT_LT(greyAfter, greyBefore - 10.0) << greyBefore << " " << greyAfter;
    EXPECT_GT(warmth(after), warmth(before) + 3.0) << warmth(before) << " " << warmth(after);
    EXPECT_LT(meanDifference(before, undone), meanDifference(before, after) / 3.0);
}

// The driver's generic commands reach the program as a user does: a key
// leaves full screen, the menu bar's entries open a dock, its widgets are
// found, and a widget of the view is grabbed as the screen shows it.
TEST_F(ViewerProgram, GenericCommandsReachMenusDocksAndKeys)
{
    const QString package = demoPackage();
    ASSERT_FALSE(package.isEmpty());
    const QString grab = path(QStringLiteral("generic-view.png"));
    const ProgramRun result = run({package}, QStringLiteral(R"(
wait-shown 120
wait-frames 3 60
key Escape
sleep 300
state
menu Window > Studios
wait-widget 10 Studios
widget Studios
widget @no-such-widget
grab-widget %1 class:QOpenGLWidget
menu Edit > Preferences...
wait-widget 10 Save Changes
click-row General | @KDarkListWidget
choose PNG | class:QComboBox
widget class:QComboBox
click Ask where to save each screenshot
click Cancel
sleep 300
widget Save Changes
menu Window > No such entry
)")
                                                     .arg(grab));
    ASSERT_TRUE(result.finished) << dump(result);
    // The last line fails the script, as an entry that is not there must.
    EXPECT_EQ(result.exitCode, 3) << dump(result);
    EXPECT_TRUE(result.line(QStringLiteral("state")).contains(QStringLiteral("fullscreen=0"))) << dump(result);
    EXPECT_EQ(result.line(QStringLiteral("menu ")), QStringLiteral("menu Window > Studios")) << dump(result);
    const QStringList widgets = result.lines(QStringLiteral("widget "));
    ASSERT_EQ(widgets.size(), 4) << dump(result);
    EXPECT_TRUE(widgets[0].contains(QStringLiteral("enabled=1"))) << dump(result);
    EXPECT_TRUE(widgets[0].endsWith(QStringLiteral("text=Studios"))) << dump(result);
    EXPECT_EQ(widgets[1], QStringLiteral("widget none"));
    // The modal dialog ran its own loop while the script went on in it.
    EXPECT_TRUE(widgets[2].endsWith(QStringLiteral("text=PNG"))) << dump(result);
    EXPECT_EQ(widgets[3], QStringLiteral("widget none")) << "Cancel closed the dialog";
    EXPECT_TRUE(result.report.contains(
        QStringLiteral("no menu entry menu Window > No such entry: No such entry is not shown")))
        << dump(result);
    const QImage view(grab);
    ASSERT_FALSE(view.isNull()) << dump(result);
    EXPECT_GT(view.width(), 100);
}

// While the camera moves, the fast preview shows the lamp in the colours of
// the full render: the shade's hue stays, and it does not fade to grey.
// The navigator starts the fast preview only below 20 frames a second, so
// the test switches it on itself: a quick machine would show the full render.
TEST_F(ViewerProgram, TheDemosFastPreviewKeepsTheLampsColours)
{
    const QString package = demoPackage();
    ASSERT_FALSE(package.isEmpty());
    const QString shots = path(QStringLiteral("preview"));
    const ProgramRun result = run({package}, QStringLiteral(R"(
wait-shown 120
sleep 3000
wait-frames 8 60
frame %1-still.png
set-setting 57 1
press 0.5 0.5
move 0.505 0.5
wait-frames 1 30
move 0.51 0.5
wait-frames 1 30
setting 57
frame %1-moving.png
release 0.51 0.5
close
)")
                                                           .arg(shots));
    ASSERT_TRUE(result.finished) << dump(result);
    ASSERT_TRUE(result.report.contains(QStringLiteral("done"))) << dump(result);
    EXPECT_EQ(result.line(QStringLiteral("setting 57")), QStringLiteral("setting 57 1"))
        << "the frame was taken in the performance mode\n" << dump(result);
    const QImage still(shots + "-still.png"), moving(shots + "-moving.png");
    ASSERT_FALSE(still.isNull()) << dump(result);
    ASSERT_FALSE(moving.isNull()) << dump(result);
    // The linen shade fills the middle of the upper half. The still frame
    // waits for passes, not only time: on a busy machine its noise greys it.
    const Tint converged = cellTint(still, 0.5, 0.3), fast = cellTint(moving, 0.5, 0.3);
    EXPECT_GT(converged.saturation, 0.08) << converged.saturation << " " << fast.saturation << " " << converged.hue << " " << fast.hue;
    EXPECT_GT(fast.saturation, converged.saturation * 0.5) << "the shade keeps its colour";
    EXPECT_NEAR(fast.hue, converged.hue, 20.0) << "the shade keeps its hue";
    // The ground stays: the lamp's shadow darkens it beside the base, and
    // away from the lamp it is about as bright as in the full render. The
    // lamp keeps its size in the picture's height, so the spot beside its
    // base moves with the screen's aspect.
    const double besideBase = 0.5 - 0.2125 * double(moving.height()) / moving.width();
    EXPECT_LT(cellGrey(moving, besideBase, 0.9), cellGrey(moving, 0.1, 0.9) - 5.0) << "the ground shows";
    EXPECT_NEAR(cellGrey(moving, 0.1, 0.9), cellGrey(still, 0.1, 0.9), 40.0);
}

// The full-screen view greets with the way out: the Esc hint is over the
// first picture, and goes its five seconds after that picture.
TEST_F(ViewerProgram, TheEscHintShowsOverTheFirstPicture)
{
    const QString package = path(QStringLiteral("packages/cube.zvp"));
    writePackage(package, {{"cube.qsn", cube()}});
    const ProgramRun result = run({package}, QStringLiteral(R"(
wait-shown 120
wait-frames 1 30
overlay
sleep 6500
overlay
close
)"));
    ASSERT_TRUE(result.finished) << dump(result);
    ASSERT_TRUE(result.report.contains(QStringLiteral("done"))) << dump(result);
    const QStringList overlays = result.lines(QStringLiteral("overlay "));
    ASSERT_EQ(overlays.size(), 2) << dump(result);
    EXPECT_EQ(overlays[0].toStdString(), "overlay 2 Press Esc to exit Presentation Mode") << dump(result);
    EXPECT_FALSE(overlays[1].startsWith(QStringLiteral("overlay 2 "))) << dump(result);
}

// The full-screen window's first frame on screen already shows the picture,
// not a black or empty window, and the splash's bar ends with the load: it
// climbs through the load's phases, stays short of its end until the last
// one, and is full when the load has ended. The view's GL context and
// framebuffer are made while the load runs, at the size the view shows at.
// The presentation overlay is made after that first frame, not before it.
TEST_F(ViewerProgram, TheFirstFrameOnScreenShowsThePictureAndTheBarEndsWithTheLoad)
{
    const QString package = demoPackage();
    ASSERT_FALSE(package.isEmpty());
    const QString first = path(QStringLiteral("first-shown.png"));
    const ProgramRun result = run({package}, QStringLiteral(R"(
wait-shown 120
wait-frames 2 60
first-shown %1
progress
view-setup
times
close
)")
                                                           .arg(first));
    ASSERT_TRUE(result.finished) << dump(result);
    ASSERT_TRUE(result.report.contains(QStringLiteral("done"))) << dump(result);
    ASSERT_TRUE(result.line(QStringLiteral("first-shown ")).endsWith(QStringLiteral(" ok"))) << dump(result);
    const QImage shown(first);
    ASSERT_FALSE(shown.isNull());
    // The light backdrop at the top (the presentation's bar covers the
    // bottom), and the scene in the middle.
    EXPECT_GT(cellGrey(shown, 0.1, 0.1), 40.0) << "first frame on screen: top left";
    EXPECT_GT(cellGrey(shown, 0.9, 0.1), 40.0) << "first frame on screen: top right";
    const QRect middle(shown.width() / 4, shown.height() / 4, shown.width() / 2, shown.height() / 2);
    EXPECT_GT(greySpread(shown.copy(middle)), 2.0) << "first frame on screen: the scene";

    const QString progress = result.line(QStringLiteral("progress "));
    const QRegularExpressionMatch end = QRegularExpression(QStringLiteral(" end=(-?\\d+)$")).match(progress);
    ASSERT_TRUE(end.hasMatch()) << dump(result);
    EXPECT_EQ(end.captured(1).toInt(), 100) << "the bar is full when the load ends\n" << dump(result);
    int last = -1, phases = 0, lastPhase = -1;
    for (const QString &step : progress.split(QLatin1Char(' ')).mid(1)) {
        const QStringList pv = step.split(QLatin1Char(':'));
        if (pv.size() != 2)
            continue;
        const int phase = pv[0].toInt(), value = pv[1].toInt();
        EXPECT_GE(value, last) << step.toStdString() << ": the bar never goes back\n" << dump(result);
        if (phase < viewer::Scene::kPhaseDone) {
            EXPECT_LT(value, 100) << step.toStdString() << ": full before the load's last phase\n" << dump(result);
        }
        if (phase != lastPhase)
            ++phases;
        last = value;
        lastPhase = phase;
    }
    EXPECT_GE(phases, 3) << "the bar follows the load's phases\n" << dump(result);

    EXPECT_EQ(result.line(QStringLiteral("view-setup ")).toStdString(),
              "view-setup ready=1 remade=0 overlay_at_picture=0 overlay=1")
        << "the view is made during the load, once; the overlay after the first picture\n" << dump(result);

    const QRegularExpressionMatch times =
        QRegularExpression(QStringLiteral("^times splash=(\\S+) loaded=(\\S+) picture=(\\S+) picture_peak_rss=(\\S+) peak_rss=(\\S+) "
                                          "picture_gui_cpu=(\\S+) picture_cpu=(\\S+)$"))
            .match(result.line(QStringLiteral("times ")));
    ASSERT_TRUE(times.hasMatch()) << dump(result);
    EXPECT_GT(times.captured(1).toDouble(), 0.0);
    EXPECT_GE(times.captured(2).toDouble(), times.captured(1).toDouble());
    EXPECT_GE(times.captured(3).toDouble(), times.captured(2).toDouble()) << "the picture comes after the load";
    EXPECT_GT(times.captured(4).toDouble(), 0.0) << "the peak memory at the first picture is known";
    EXPECT_GE(times.captured(5).toDouble(), times.captured(4).toDouble());
    EXPECT_GT(times.captured(6).toDouble(), 0.0) << "the GUI thread's CPU time at the first picture is known";
    EXPECT_GE(times.captured(7).toDouble(), times.captured(6).toDouble()) << "the process's takes in every thread";
}

// A package that cannot open says why, and the document on screen stays.
TEST_F(ViewerProgram, FailedOpensSayWhyAndKeepTheDocumentOnScreen)
{
    const QString good = path(QStringLiteral("packages/cube.zvp"));
    writePackage(good, {{"cube.qsn", cube()}});
    const QString text = path(QStringLiteral("packages/notes.zvp"));
    testsupport::writeFile(text.toStdString(), "these are notes, not a package\n");
    const QString truncated = path(QStringLiteral("packages/truncated.zvp"));
    {
        QFile whole(good);
        ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
        testsupport::writeFile(truncated.toStdString(), whole.readAll().left(200).toStdString());
    }
    const QByteArray scene = cube();
    const int camera = scene.indexOf("camera \"Camera 1\"");
    ASSERT_GT(camera, 0);
    const QString noCamera = path(QStringLiteral("packages/nocamera.zvp"));
    writePackage(noCamera, {{"cube.qsn", scene.left(camera)}});
    QByteArray unlitScene = scene;
    const int nested = unlitScene.indexOf("  nested {");
    const int end = unlitScene.indexOf("\"reflection map\" @3\n");
    ASSERT_GT(nested, camera);
    ASSERT_GT(end, nested);
    unlitScene.remove(nested, end + int(strlen("\"reflection map\" @3\n")) - nested);
    const QString unlit = path(QStringLiteral("packages/unlit.zvp"));
    writePackage(unlit, {{"cube.qsn", unlitScene}});
    // Includes that fan out 64 times a file, twelve deep: a few kilobytes
    // that would expand for ever.
    std::vector<viewertest::Entry> fanOut{{QStringLiteral("cube.qsn"), scene + "#include \"f0.ext\"\n"}};
    for (int i = 0; i < 12; ++i) {
        QByteArray text;
        for (int k = 0; k < 64; ++k)
            text += "#include \"f" + QByteArray::number(i + 1) + ".ext\"\n";
        fanOut.push_back({QStringLiteral("f%1.ext").arg(i), text});
    }
    fanOut.push_back({QStringLiteral("f12.ext"), QByteArray("group \"leaf\" {\n}\n")});
    const QString includes = path(QStringLiteral("packages/fanout.zvp"));
    writePackage(includes, fanOut);

    struct {
        QString package;
        const char *says;
    } const cases[] = {
        {text, "is not a Solvane Package"},
        {truncated, "is not a Solvane Package"},
        {noCamera, "has no camera"},
        {unlit, "no environment lighting"},
        {includes, "includes expand to more than the limit of 1024 files"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.package.toStdString());
        const ProgramRun result = run({good}, QStringLiteral(R"(
wait-shown 120
wait-frames 1 30
view-size 640 360
times
open %1
wait-box 120
times
wait-shown 120
wait-frames 2 60
state
close
)")
                                                  .arg(c.package));
        ASSERT_TRUE(result.finished) << dump(result);
        EXPECT_EQ(result.exitCode, 0) << dump(result);
        ASSERT_TRUE(result.report.contains(QStringLiteral("done"))) << dump(result);
        const QStringList boxes = result.lines(QStringLiteral("box "));
        ASSERT_EQ(boxes.size(), 1) << dump(result);
        EXPECT_TRUE(boxes.first().contains(QLatin1String(c.says))) << dump(result);
        EXPECT_FALSE(boxes.first().contains(QStringLiteral("error 10"))) << dump(result);
        // Back on screen, the package shown before, in the window the user left it in.
        EXPECT_TRUE(result.line(QStringLiteral("state ")).startsWith(QStringLiteral("state main=1 welcome=0 fullscreen=0")))
            << dump(result);
        EXPECT_TRUE(result.line(QStringLiteral("state ")).endsWith(QStringLiteral("title=Solvane Viewer - cube.zvp")))
            << dump(result);
    }
}

TEST_F(ViewerProgram, ASceneWithoutACameraFailsAtOnceWithItsReason)
{
    const QByteArray scene = cube();
    const QString noCamera = path(QStringLiteral("packages/nocamera.zvp"));
    writePackage(noCamera, {{"cube.qsn", scene.left(scene.indexOf("camera \"Camera 1\""))}});
    QElapsedTimer clock;
    clock.start();
    const ProgramRun result = run({noCamera}, QStringLiteral("wait-box 60\nwait-page 0 10\nstate\nclose\n"));
    const double seconds = clock.elapsed() / 1000.0;
    ASSERT_TRUE(result.finished) << dump(result);
    EXPECT_EQ(result.exitCode, 0) << dump(result);
    const QStringList boxes = result.lines(QStringLiteral("box "));
    ASSERT_EQ(boxes.size(), 1) << dump(result);
    EXPECT_TRUE(boxes.first().contains(QStringLiteral("the scene has no camera"))) << dump(result);
    EXPECT_LT(seconds, 30.0) << "not after the wait for a first frame";
    EXPECT_TRUE(result.line(QStringLiteral("state ")).startsWith(QStringLiteral("state main=0 welcome=1")));
}

TEST_F(ViewerProgram, EncryptedPackagesOpenWithTheRightPasswordOnly)
{
    const QString package = path(QStringLiteral("packages/locked.zvp"));
    writePackage(package, {{"cube.qsn", cube()}}, "secret");

    const ProgramRun right = run({QStringLiteral("--pw"), QStringLiteral("secret"), package}, QStringLiteral(R"(
wait-shown 60
wait-frames 1 30
state
close
)"));
    ASSERT_TRUE(right.finished) << dump(right);
    EXPECT_EQ(right.exitCode, 0) << dump(right);
    EXPECT_TRUE(right.line(QStringLiteral("state ")).endsWith(QStringLiteral("title=Solvane Viewer - locked.zvp")))
        << dump(right);
    ASSERT_FALSE(storedRecentFiles().isEmpty());
    EXPECT_EQ(storedRecentFiles().first().toMap().value(QStringLiteral("filepath")).toString(), package);
    EXPECT_FALSE(right.log.contains(QStringLiteral("secret"))) << "the password is never logged";

    const ProgramRun wrong = run({QStringLiteral("--pw=wrong"), package}, QStringLiteral(R"(
wait-page 1 60
page
password also-wrong
page
back
wait-page 0 10
page
state
close
)"));
    ASSERT_TRUE(wrong.finished) << dump(wrong);
    EXPECT_EQ(wrong.exitCode, 0) << dump(wrong);
    const QStringList pages = wrong.lines(QStringLiteral("page "));
    ASSERT_EQ(pages.size(), 3) << dump(wrong);
    EXPECT_EQ(pages.at(0), QStringLiteral("page 1 error=Incorrect password"));
    EXPECT_EQ(pages.at(1), QStringLiteral("page 1 error=Incorrect password"));
    EXPECT_EQ(pages.at(2), QStringLiteral("page 0 error="));
    EXPECT_TRUE(wrong.line(QStringLiteral("state ")).startsWith(QStringLiteral("state main=0 welcome=1")));
    EXPECT_TRUE(wrong.lines(QStringLiteral("box ")).isEmpty()) << dump(wrong);
    expectTemporaryFolderEmpty();
}

// A package whose entry's stored bytes were damaged after writing.
void corruptEntry(const QString &package, const QByteArray &name)
{
    QFile file(package);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    QByteArray bytes = file.readAll();
    const QByteArray signature("PK\x03\x04", 4);
    int at = -1;
    for (int i = bytes.indexOf(signature); i >= 0; i = bytes.indexOf(signature, i + 4)) {
        const auto u16 = [&](int o) { return int(uchar(bytes[i + o])) | int(uchar(bytes[i + o + 1])) << 8; };
        const int nameLength = u16(26), extraLength = u16(28);
        if (bytes.mid(i + 30, nameLength) == name) {
            at = i + 30 + nameLength + extraLength;
            break;
        }
    }
    ASSERT_GE(at, 0);
    for (int i = 8; i < 40; ++i)
        bytes[at + i] = char(bytes[at + i] ^ 0x5a);
    file.seek(0);
    file.write(bytes);
}

TEST_F(ViewerProgram, TraversingAndCorruptEntriesFailNamingTheEntry)
{
    QByteArray texture;
    for (int i = 0; i < 4096; ++i)
        texture.append(char((i * 7919) % 251));
    const QString traversal = path(QStringLiteral("packages/traversal.zvp"));
    writePackage(traversal, {{"cube.qsn", cube()}, {"../escaped.txt", "out"}});
    const QString corrupt = path(QStringLiteral("packages/corrupt.zvp"));
    writePackage(corrupt, {{"cube.qsn", cube()}, {"broken.bin", texture}});
    corruptEntry(corrupt, "broken.bin");

    const QString script = QStringLiteral(R"(
wait-box 60
wait-page 0 10
page
state
close
)");
    struct {
        QString package;
        QString entry;
    } const cases[] = {{traversal, QStringLiteral("../escaped.txt")}, {corrupt, QStringLiteral("broken.bin")}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.package.toStdString());
        const ProgramRun result = run({c.package}, script);
        ASSERT_TRUE(result.finished) << dump(result);
        EXPECT_EQ(result.exitCode, 0) << dump(result);
        const QStringList boxes = result.lines(QStringLiteral("box "));
        ASSERT_EQ(boxes.size(), 1) << dump(result);
        EXPECT_TRUE(boxes.first().startsWith(QStringLiteral("box critical Invalid Package File | "))) << dump(result);
        EXPECT_TRUE(boxes.first().contains(c.entry)) << dump(result);
        EXPECT_EQ(result.line(QStringLiteral("page ")), QStringLiteral("page 0 error="));
        EXPECT_TRUE(result.line(QStringLiteral("state ")).startsWith(QStringLiteral("state main=0 welcome=1")));
        expectTemporaryFolderEmpty();
        EXPECT_TRUE(storedRecentFiles().isEmpty());
    }
    for (const char *outside : {"escaped.txt", "packages/escaped.txt", "tmp/escaped.txt"})
        EXPECT_FALSE(QFileInfo::exists(path(QLatin1String(outside)))) << outside;
}

// The main window closed while another package unpacks under the welcome
// window's progress: the open stops, the program ends at once through the
// normal exit, the package on show stays the last one opened and nothing of
// either is left in the temporary folder.
TEST_F(ViewerProgram, ClosingTheWindowWhileAnotherPackageOpensEndsTheProgram)
{
    const QString first = path(QStringLiteral("packages/cube.zvp"));
    writePackage(first, {{"cube.qsn", cube()}});
    const QString slow = path(QStringLiteral("packages/many.zvp"));
    std::vector<viewertest::Entry> entries = {{"cube.qsn", cube()}};
    for (int i = 0; i < 3000; ++i)
        entries.push_back({QStringLiteral("parts/%1/part%2.txt").arg(i / 100).arg(i), QByteArray::number(i)});
    writePackage(slow, entries);
    const ProgramRun result =
        run({first}, QStringLiteral("wait-shown 60\nopen %1\nsleep 1\nclose\n").arg(slow));
    ASSERT_TRUE(result.finished) << dump(result);
    EXPECT_EQ(result.exitCode, 0) << dump(result);
    EXPECT_TRUE(result.lines(QStringLiteral("box ")).isEmpty()) << dump(result);
    EXPECT_TRUE(result.lines(QStringLiteral("timeout ")).isEmpty()) << dump(result);
    const QVariantList recent = storedRecentFiles();
    ASSERT_FALSE(recent.isEmpty());
    EXPECT_EQ(recent.first().toMap().value(QStringLiteral("filepath")).toString(), first)
        << "the second package never finished opening";
    expectTemporaryFolderEmpty();
}

TEST_F(ViewerProgram, AScriptThatCannotRunEndsTheProgramWithItsReason)
{
    struct {
        const char *script;
        const char *reported;
    } const cases[] = {
        {"state\nfly-away 3\nclose\n", "unknown command fly-away 3"},
        {"wait-page 2 0.3\nclose\n", "timeout wait-page 2 0.3"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.script);
        const ProgramRun result = run({}, QString::fromLatin1(c.script));
        ASSERT_TRUE(result.finished) << dump(result);
        EXPECT_EQ(result.exitCode, 3) << dump(result);
        EXPECT_EQ(result.report.last(), QString::fromLatin1(c.reported)) << dump(result);
        EXPECT_FALSE(result.report.contains(QStringLiteral("done")));
    }
}

// ---- What a user meets in the demo: lists that follow an undo, studios
// that show the whole lamp, the tool column's icons, whole swatch names,
// screenshots with a fresh HOME, keys in full screen, the recent list.

// The width of what is drawn light (text on the list's dark ground) in a
// rectangle of the picture, in pixels: from its first to its last column.
int inkWidth(const QImage &image, const QRect &rect)
{
    const QRect area = rect.intersected(image.rect());
    int first = -1, last = -1;
    for (int x = area.left(); x <= area.right(); ++x)
        for (int y = area.top(); y <= area.bottom(); ++y) {
            const QRgb p = image.pixel(x, y);
            if (std::min({qRed(p), qGreen(p), qBlue(p)}) > 150) {
                if (first < 0)
                    first = x;
                last = x;
                break;
            }
        }
    return first < 0 ? 0 : last - first + 1;
}

// The median colour of a picture's outermost pixels.
QRgb edgeColour(const QImage &image)
{
    std::vector<int> channels[3];
    auto add = [&](int x, int y) {
        const QRgb p = image.pixel(x, y);
        channels[0].push_back(qRed(p));
        channels[1].push_back(qGreen(p));
        channels[2].push_back(qBlue(p));
    };
    for (int x = 0; x < image.width(); ++x) {
        add(x, 0);
        add(x, image.height() - 1);
    }
    for (int y = 1; y + 1 < image.height(); ++y) {
        add(0, y);
        add(image.width() - 1, y);
    }
    int median[3] = {0, 0, 0};
    for (int c = 0; c < 3 && !channels[c].empty(); ++c) {
        std::nth_element(channels[c].begin(), channels[c].begin() + channels[c].size() / 2, channels[c].end());
        median[c] = channels[c][channels[c].size() / 2];
    }
    return qRgb(median[0], median[1], median[2]);
}

// An X display of its own, for what depends on the screen's size: the
// presentation sizes its bar from the screen.
class OwnDisplay {
public:
    explicit OwnDisplay(const QString &size)
    {
        m_server.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                                QStringLiteral("0"), size + QStringLiteral("x24"), QStringLiteral("+extension"),
                                                QStringLiteral("GLX"), QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                                                QStringLiteral("-noreset")});
        if (!m_server.waitForStarted(10000))
            return;
        // The server writes its display number once it takes connections.
        QElapsedTimer waited;
        waited.start();
        while (!m_server.canReadLine() && m_server.state() == QProcess::Running && waited.elapsed() < 30000)
            m_server.waitForReadyRead(200);
        bool ok = false;
        const int number = m_server.readLine().trimmed().toInt(&ok);
        if (ok)
            m_name = QStringLiteral(":%1").arg(number);
    }
    ~OwnDisplay()
    {
        m_server.terminate();
        if (!m_server.waitForFinished(5000)) {
            m_server.kill();
            m_server.waitForFinished(5000);
        }
    }
    OwnDisplay(const OwnDisplay &) = delete;
    OwnDisplay &operator=(const OwnDisplay &) = delete;
    QString name() const { return m_name; }

private:
    QProcess m_server;
    QString m_name;
};

// The program on a 1920 x 1080 screen with the presentation's panels shown.
class ViewerProgramFullHd : public ViewerProgram {
protected:
    void SetUp() override
    {
        ViewerProgram::SetUp();
        if (HasFatalFailure())
            return;
        m_display = std::make_unique<OwnDisplay>(QStringLiteral("1920x1080"));
        ASSERT_FALSE(m_display->name().isEmpty()) << "no display of 1920 x 1080 from Xvfb";
        m_environment.insert(QStringLiteral("DISPLAY"), m_display->name());
        keepPanelsShown();
    }
    void TearDown() override { m_display.reset(); }

    std::unique_ptr<OwnDisplay> m_display;
};

// A "tile" report's rectangle, or an empty one.
QRect tileRect(const QString &report)
{
    const QStringList words = report.split(QLatin1Char(' '));
    if (words.size() != 7)
        return QRect();
    return QRect(words[3].toInt(), words[4].toInt(), words[5].toInt(), words[6].toInt());
}

// Whether the list item over that picture shows as the chosen one: the
// demo's style draws its frame light blue, a hovered item's frame a deeper
// blue and any other item's none, along the item's top edge just above its
// picture.
bool markedInGrab(const QImage &grab, const QRect &tile)
{
    const int y = tile.top() - 1;
    if (tile.isEmpty() || y < 0 || !grab.rect().contains(tile))
        return false;
    double red = 0, blue = 0;
    for (int x = tile.left(); x <= tile.right(); ++x) {
        const QRgb p = grab.pixel(x, y);
        red += qRed(p);
        blue += qBlue(p);
    }
    return red / tile.width() > 60.0 && blue / tile.width() > 200.0;
}

// Mean of a small cell (a fortieth of the picture) centred at (fx, fy).
QColor cellColour(const QImage &image, double fx, double fy)
{
    const int w = std::max(1, image.width() / 40), h = std::max(1, image.height() / 40);
    const int x0 = int(fx * image.width()) - w / 2, y0 = int(fy * image.height()) - h / 2;
    double r = 0, g = 0, b = 0;
    for (int y = y0; y < y0 + h; ++y)
        for (int x = x0; x < x0 + w; ++x) {
            const QRgb p = image.pixel(x, y);
            r += qRed(p);
            g += qGreen(p);
            b += qBlue(p);
        }
    const double n = 255.0 * w * h;
    return QColor::fromRgbF(r / n, g / n, b / n);
}

// The demo's default camera: the linen and red shades are warmer than the
// grey backdrop, and just above the stem only the cone reaches as low.
struct Shade {
    bool cone = false, red = false;
};
Shade shadeIn(const QImage &grab)
{
    const QColor low = cellColour(grab, 0.42, 0.41), middle = cellColour(grab, 0.5, 0.25);
    return {low.red() - low.blue() > 12, middle.hsvSaturationF() > 0.4};
}

// The lamp's body in a studio's picture: its black base low in the middle,
// darker than the floor beside it, and its brass stem above, more saturated
// than the backdrop beside it. A studio that shows only the shade has
// neither.
struct LampBody {
    double baseContrast = 0, stemSaturation = 0;
};
LampBody lampBody(const QImage &frame)
{
    auto mean3 = [&frame](int x, int y) {
        double r = 0, g = 0, b = 0;
        for (int j = -1; j <= 1; ++j)
            for (int i = -1; i <= 1; ++i) {
                const QRgb p = frame.pixel(std::clamp(x + i, 0, frame.width() - 1), std::clamp(y + j, 0, frame.height() - 1));
                r += qRed(p);
                g += qGreen(p);
                b += qBlue(p);
            }
        return QColor::fromRgbF(r / 2295.0, g / 2295.0, b / 2295.0);
    };
    auto grey = [](const QColor &c) { return 255.0 * (0.299 * c.redF() + 0.587 * c.greenF() + 0.114 * c.blueF()); };
    LampBody body;
    if (frame.isNull())
        return body;
    const int w = frame.width(), h = frame.height();
    for (int y = int(0.75 * h); y < int(0.98 * h); y += 2)
        for (int x = int(0.4 * w); x < int(0.6 * w); x += 2)
            body.baseContrast = std::max(body.baseContrast, grey(mean3(w / 5, y)) - grey(mean3(x, y)));
    std::vector<double> rows;
    for (int k = 0; k <= 10; ++k) {
        const int y = int((0.5 + 0.02 * k) * h);
        double most = 0;
        for (int x = int(0.45 * w); x < int(0.55 * w); ++x)
            most = std::max(most, mean3(x, y).hsvSaturationF());
        rows.push_back(most - mean3(w / 5, y).hsvSaturationF());
    }
    std::sort(rows.begin(), rows.end());
    body.stemSaturation = rows[rows.size() / 2];
    return body;
}

void expectWholeLamp(const QImage &frame, const char *what)
{
    ASSERT_FALSE(frame.isNull()) << what;
    const LampBody body = lampBody(frame);
    EXPECT_GT(body.baseContrast, 40.0) << what << ": the lamp's base";
    EXPECT_GT(body.stemSaturation, 0.15) << what << ": the lamp's stem";
}

// Pick "Red dome" and "Linen", then Ctrl+Z twice, Ctrl+Shift+Z once and
// Reset Configuration: after each step the lists mark what the picture
// shows, and a tap on an entry that is not marked changes the picture.
TEST_F(ViewerProgramFullHd, TheTouchListsMarkWhatThePictureShowsAfterEachUndo)
{
    const QString package = demoPackage();
    ASSERT_FALSE(package.isEmpty());
    const QString shots = path(QStringLiteral("follow"));
    const QString look = QStringLiteral(R"(sleep 1500
wait-frames 6 60
click-tab materials 1
list components
list materials
tile components 0
tile components 1
tile materials 0
tile materials 1
grab %1-%2.png
)");
    const ProgramRun result = run({package}, QStringLiteral(R"(
wait-shown 120
wait-frames 6 60
click-item components 1
sleep 1500
wait-frames 6 60
click-tab materials 1
click-item materials 1
%2key Ctrl+Z
%3key Ctrl+Z
%4key Ctrl+Shift+Z
%5click tip:Reset Configuration
%6click-item components 1
sleep 1500
wait-frames 6 60
list components
grab %1-tapped.png
close
)")
                                                 .arg(shots, look.arg(shots, QStringLiteral("0")),
                                                      look.arg(shots, QStringLiteral("1")), look.arg(shots, QStringLiteral("2")),
                                                      look.arg(shots, QStringLiteral("3")), look.arg(shots, QStringLiteral("4"))));
    ASSERT_TRUE(result.finished) << dump(result);
    EXPECT_EQ(result.exitCode, 0) << dump(result);
    ASSERT_TRUE(result.report.contains(QStringLiteral("done"))) << dump(result);
    const QStringList components = result.lines(QStringLiteral("list components"));
    const QStringList materials = result.lines(QStringLiteral("list materials"));
    const QStringList tiles = result.lines(QStringLiteral("tile "));
    ASSERT_EQ(components.size(), 6) << dump(result);
    ASSERT_EQ(materials.size(), 5) << dump(result);
    ASSERT_EQ(tiles.size(), 20) << dump(result);

    struct Step {
        const char *what, *components, *materials;
        bool domeMarked, firstFinishMarked, cone, red;
    } const steps[] = {
        {"Red dome and Linen picked", "Linen cone|Red dome*", "Brushed brass*|Steel|Satin black / Red lacquer|Linen*|Sage",
         true, false, false, false},
        {"one undo", "Linen cone|Red dome*", "Brushed brass*|Steel|Satin black / Red lacquer*|Linen|Sage", true, true,
         false, true},
        {"two undos", "Linen cone*|Red dome", "Brushed brass*|Steel|Satin black / Linen*|Red lacquer|Sage", false, true,
         true, false},
        {"a redo", "Linen cone|Red dome*", "Brushed brass*|Steel|Satin black / Red lacquer*|Linen|Sage", true, true,
         false, true},
        {"Reset Configuration", "Linen cone*|Red dome", "Brushed brass*|Steel|Satin black / Linen*|Red lacquer|Sage",
         false, true, true, false},
    };
    for (int k = 0; k < 5; ++k) {
        const Step &step = steps[k];
        SCOPED_TRACE(step.what);
        EXPECT_EQ(components[k], QStringLiteral("list components ") + step.components) << dump(result);
        EXPECT_EQ(materials[k], QStringLiteral("list materials ") + step.materials) << dump(result);
        const QImage grab(shots + QStringLiteral("-%1.png").arg(k));
        ASSERT_FALSE(grab.isNull()) << dump(result);
        // The picture shows the shade the lists mark.
        const Shade shade = shadeIn(grab);
        EXPECT_EQ(shade.cone, step.cone) << "the shade's shape";
        EXPECT_EQ(shade.red, step.red) << "the shade's finish";
        const QRect cone = tileRect(tiles[4 * k]), dome = tileRect(tiles[4 * k + 1]);
        const QRect firstFinish = tileRect(tiles[4 * k + 2]), secondFinish = tileRect(tiles[4 * k + 3]);
        EXPECT_EQ(markedInGrab(grab, dome), step.domeMarked) << tiles[4 * k + 1].toStdString();
        EXPECT_EQ(markedInGrab(grab, cone), !step.domeMarked) << tiles[4 * k].toStdString();
        EXPECT_EQ(markedInGrab(grab, firstFinish), step.firstFinishMarked) << tiles[4 * k + 2].toStdString();
        EXPECT_EQ(markedInGrab(grab, secondFinish), !step.firstFinishMarked) << tiles[4 * k + 3].toStdString();
    }

    // After the reset the dome is not marked, and a tap on it shows it.
    EXPECT_EQ(components[5], QStringLiteral("list components Linen cone|Red dome*")) << dump(result);
    const QImage reset(shots + QStringLiteral("-4.png")), tapped(shots + QStringLiteral("-tapped.png"));
    ASSERT_FALSE(tapped.isNull()) << dump(result);
    EXPECT_GT(meanDifference(reset, tapped), 1.0) << "the tap changed the picture";
    EXPECT_FALSE(shadeIn(tapped).cone);
    EXPECT_TRUE(shadeIn(tapped).red);
}

// Each studio, chosen from the presentation's studios panel and from the
// Studios dock, shows the whole lamp; a shade picked in a studio keeps it.
TEST_F(ViewerProgramFullHd, EachStudioShowsTheWholeLampFromThePanelAndTheDock)
{
    const QString package = demoPackage();
    ASSERT_FALSE(package.isEmpty());
    const QString shots = path(QStringLiteral("studio"));
    const ProgramRun result = run({package}, QStringLiteral(R"(
wait-shown 120
wait-frames 6 60
frame %1-start.png
click-item studios 1
sleep 1500
wait-frames 12 60
list studios
tile studios 0
tile studios 1
grab %1-panel-evening.png
frame %1-evening.png
click-item components 1
sleep 1500
wait-frames 12 60
frame %1-evening-dome.png
click-item studios 0
sleep 1500
wait-frames 12 60
list studios
tile studios 0
tile studios 1
grab %1-panel-studio.png
frame %1-studio.png
key Escape
sleep 500
menu Window > Studios
wait-widget 10 Studios
click-studio 1
sleep 1500
wait-frames 12 60
studios
frame %1-dock-evening.png
click-studio 0
sleep 1500
wait-frames 12 60
studios
frame %1-dock-studio.png
close
)")
                                                 .arg(shots));
    ASSERT_TRUE(result.finished) << dump(result);
    EXPECT_EQ(result.exitCode, 0) << dump(result);
    ASSERT_TRUE(result.report.contains(QStringLiteral("done"))) << dump(result);

    // The panel marks the studio chosen in it, the dock the one chosen there.
    const QStringList listed = result.lines(QStringLiteral("list studios"));
    ASSERT_EQ(listed.size(), 2) << dump(result);
    EXPECT_EQ(listed[0], QStringLiteral("list studios Lamp in the studio|Lamp in the evening*")) << dump(result);
    EXPECT_EQ(listed[1], QStringLiteral("list studios Lamp in the studio*|Lamp in the evening")) << dump(result);
    const QStringList tiles = result.lines(QStringLiteral("tile studios"));
    ASSERT_EQ(tiles.size(), 4) << dump(result);
    const QImage panelEvening(shots + "-panel-evening.png"), panelStudio(shots + "-panel-studio.png");
    EXPECT_FALSE(markedInGrab(panelEvening, tileRect(tiles[0])));
    EXPECT_TRUE(markedInGrab(panelEvening, tileRect(tiles[1])));
    EXPECT_TRUE(markedInGrab(panelStudio, tileRect(tiles[2])));
    EXPECT_FALSE(markedInGrab(panelStudio, tileRect(tiles[3])));
    const QStringList dock = result.lines(QStringLiteral("studios "));
    ASSERT_EQ(dock.size(), 2) << dump(result);
    EXPECT_TRUE(dock[0].contains(QStringLiteral("|Lamp in the evening*"))) << dump(result);
    EXPECT_TRUE(dock[1].startsWith(QStringLiteral("studios Lamp in the studio*"))) << dump(result);

    for (const char *name : {"evening", "evening-dome", "studio", "dock-evening", "dock-studio"}) {
        const QImage frame(shots + QLatin1Char('-') + QLatin1String(name) + QStringLiteral(".png"));
        expectWholeLamp(frame, name);
    }
    const QImage start(shots + "-start.png"), evening(shots + "-evening.png"), dome(shots + "-evening-dome.png");
    const QImage studio(shots + "-studio.png"), dockEvening(shots + "-dock-evening.png"),
        dockStudio(shots + "-dock-studio.png");
    // The studios are what the pictures show: the evening is the warmer.
    EXPECT_GT(warmth(evening), warmth(studio) + 3.0) << warmth(evening) << " " << warmth(studio);
    EXPECT_GT(warmth(dockEvening), warmth(dockStudio) + 3.0) << warmth(dockEvening) << " " << warmth(dockStudio);
    EXPECT_GT(meanDifference(evening, dome), 1.0) << "the dome shows in the evening";
    expectWholeLamp(start, "start");
}

// Every button of the tool column shows an icon: its pixels differ from
// the column behind it. The swatches' names show whole at 1920 x 1080: as
// wide on screen as each name drawn in the list's font.
TEST_F(ViewerProgramFullHd, EveryToolButtonHasAnIconAndTheSwatchNamesShowWhole)
{
    const QString package = demoPackage();
    ASSERT_FALSE(package.isEmpty());
    const QString shots = path(QStringLiteral("column"));
    const QStringList tips = {"Toggle Model Sets Panel", "Toggle Materials Panel", "Toggle Studios Panel",
                              "Automatically hide this window.", "Tumble Camera", "Pan Camera", "Dolly Camera",
                              "Reset Configuration", "Reset Camera", "Screenshot", "Exit presentation mode"};
    QString grabs;
    for (int i = 0; i < tips.size(); ++i)
        grabs += QStringLiteral("grab-widget %1-%2.png tip:%3\n").arg(shots).arg(i).arg(tips[i]);
    const ProgramRun result = run({package}, QStringLiteral(R"(
wait-shown 120
wait-frames 6 60
%2list materials
tile materials 0
tile materials 1
tile materials 2
grab %1-metal.png
click-tab materials 1
sleep 500
tile materials 0
tile materials 1
tile materials 2
grab %1-shade.png
close
)")
                                                 .arg(shots, grabs));
    ASSERT_TRUE(result.finished) << dump(result);
    EXPECT_EQ(result.exitCode, 0) << dump(result);
    ASSERT_TRUE(result.report.contains(QStringLiteral("done"))) << dump(result);

    for (int i = 0; i < tips.size(); ++i) {
        SCOPED_TRACE(tips[i].toStdString());
        const QImage button(shots + QStringLiteral("-%1.png").arg(i));
        ASSERT_FALSE(button.isNull()) << dump(result);
        // The column's colour: what most of the button's edge shows.
        const QRgb background = edgeColour(button);
        int differing = 0;
        for (int y = 0; y < button.height(); ++y)
            for (int x = 0; x < button.width(); ++x) {
                const QRgb p = button.pixel(x, y);
                if (std::max({std::abs(qRed(p) - qRed(background)), std::abs(qGreen(p) - qGreen(background)),
                              std::abs(qBlue(p) - qBlue(background))}) > 30)
                    ++differing;
            }
        EXPECT_GT(differing, 40) << "of " << button.width() << " x " << button.height() << " pixels";
    }

    const QString names = result.line(QStringLiteral("list materials")).mid(15);
    const QStringList pages = names.split(QStringLiteral(" / "));
    ASSERT_EQ(pages.size(), 2) << dump(result);
    const QStringList tiles = result.lines(QStringLiteral("tile materials"));
    ASSERT_EQ(tiles.size(), 6) << dump(result);
    QFont font;
    font.setPointSizeF(9);
    for (int page = 0; page < 2; ++page) {
        const QImage grab(shots + (page == 0 ? QStringLiteral("-metal.png") : QStringLiteral("-shade.png")));
        ASSERT_FALSE(grab.isNull()) << dump(result);
        const QStringList entries = pages[page].split(QLatin1Char('|'));
        ASSERT_EQ(entries.size(), 3) << dump(result);
        for (int i = 0; i < 3; ++i) {
            QString name = entries[i];
            name.remove(QLatin1Char('*'));
            SCOPED_TRACE(name.toStdString());
            const QRect tile = tileRect(tiles[3 * page + i]);
            ASSERT_FALSE(tile.isEmpty()) << tiles[3 * page + i].toStdString();
            // The caption under the picture, between the neighbours' middles.
            const int pitch = i > 0 ? tile.center().x() - tileRect(tiles[3 * page + i - 1]).center().x()
                                    : tileRect(tiles[3 * page + 1]).center().x() - tile.center().x();
            const QRect caption(tile.center().x() - pitch / 2 + 3, tile.bottom(), pitch - 6, 30);
            const int shown = inkWidth(grab, caption);
            QImage drawn(400, 40, QImage::Format_RGB32);
            drawn.fill(Qt::black);
            QPainter painter(&drawn);
            painter.setFont(font);
            painter.setPen(Qt::white);
            painter.drawText(10, 30, name);
            painter.end();
            const int whole = inkWidth(drawn, drawn.rect());
            EXPECT_GE(shown, whole - 3) << "shown " << shown << " px, the whole name " << whole << " px";
        }
    }
}

// With a fresh HOME and "Ask where" on, the dialog starts in HOME (no
// Documents there) with the package's name and the format's suffix, and the
// screenshot lands there with its sidecar, which names the camera; a name
// typed without a suffix gets the format's. With "Ask where" off, a
// configured folder that is missing is made.
TEST_F(ViewerProgram, AScreenshotWithAFreshHomeLandsAsThePackagesJpegWithItsSidecar)
{
    const QString package = demoPackage();
    ASSERT_FALSE(package.isEmpty());
    const QString home = path(QStringLiteral("home"));
    ASSERT_TRUE(QDir().mkpath(home));
    m_environment.insert(QStringLiteral("HOME"), home);
    // The tool bar would fade out when the first frames take longer than its delay.
    keepPanelsShown();
    KSettings::setFilePath(settingsFile());
    {
        KSettings screenshot(QStringLiteral("screenshot"));
        screenshot.setValue(QStringLiteral("screenshotPromptFilename"), true);
        screenshot.setValue(QStringLiteral("screenshotFormat"), 0);
        screenshot.setValue(QStringLiteral("screenshotSaveMetadata"), true);
        screenshot.remove(QStringLiteral("defaultFolder"));
        KSettings(QStringLiteral("metadata")).setValue(QStringLiteral("type"), 0);
    }
    ASSERT_TRUE(KSettings::save());
    const ProgramRun asked = run({package}, QStringLiteral(R"(
wait-shown 120
wait-frames 6 60
click tip:Screenshot
wait-widget 20 @fileNameEdit
widget @fileNameEdit
widget @lookInCombo
key Return
sleep 2000
click tip:Screenshot
wait-widget 20 @fileNameEdit
type lamp
key Return
sleep 2000
close
)"));
    ASSERT_TRUE(asked.finished) << dump(asked);
    EXPECT_EQ(asked.exitCode, 0) << dump(asked);
    ASSERT_TRUE(asked.report.contains(QStringLiteral("done"))) << dump(asked);
    const QStringList fields = asked.lines(QStringLiteral("widget "));
    ASSERT_EQ(fields.size(), 2) << dump(asked);
    EXPECT_TRUE(fields[0].endsWith(QStringLiteral(" text=solvane-demo.jpg"))) << dump(asked);
    EXPECT_TRUE(fields[1].endsWith(QStringLiteral(" text=") + QDir::toNativeSeparators(home))) << dump(asked);
    const QString shot = home + QStringLiteral("/solvane-demo.jpg");
    QFile file(shot);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << dump(asked);
    EXPECT_TRUE(file.read(2) == QByteArray("\xff\xd8", 2)) << "a JPEG";
    EXPECT_GT(greySpread(QImage(shot)), 2.0);
    EXPECT_FALSE(QFileInfo::exists(home + QStringLiteral("/Documents")));
    const std::string sidecar = testsupport::readFile((home + QStringLiteral("/solvane-demo.xmp")).toStdString());
    EXPECT_NE(sidecar.find("<solvane:Name>Three quarter</solvane:Name>"), std::string::npos) << sidecar;
    // A name typed without a suffix takes the chosen format's.
    QFile typed(home + QStringLiteral("/lamp.jpg"));
    ASSERT_TRUE(typed.open(QIODevice::ReadOnly)) << dump(asked);
    EXPECT_TRUE(typed.read(2) == QByteArray("\xff\xd8", 2)) << "a JPEG";
    EXPECT_FALSE(QFileInfo::exists(home + QStringLiteral("/lamp")));
    EXPECT_TRUE(QFileInfo::exists(home + QStringLiteral("/lamp.xmp")));

    KSettings::setFilePath(settingsFile());
    const QString missing = home + QStringLiteral("/Pictures/Lamps");
    {
        KSettings screenshot(QStringLiteral("screenshot"));
        screenshot.setValue(QStringLiteral("screenshotPromptFilename"), false);
        screenshot.setValue(QStringLiteral("defaultFolder"), missing);
    }
    ASSERT_TRUE(KSettings::save());
    const ProgramRun made = run({package}, QStringLiteral(R"(
wait-shown 120
wait-frames 6 60
click tip:Screenshot
sleep 2000
close
)"));
    ASSERT_TRUE(made.finished) << dump(made);
    EXPECT_EQ(made.exitCode, 0) << dump(made);
    EXPECT_TRUE(made.lines(QStringLiteral("box ")).isEmpty()) << dump(made);
    EXPECT_FALSE(QImage(missing + QStringLiteral("/solvane-demo.jpg")).isNull()) << dump(made);
    EXPECT_TRUE(QFileInfo::exists(missing + QStringLiteral("/solvane-demo.xmp"))) << dump(made);
}

// Started with a relative path from the package's folder, the program keeps
// the absolute one in the recent list; in full screen Ctrl+O opens the file
// dialog and Ctrl+Q ends the program.
TEST_F(ViewerProgram, InFullScreenTheMenuKeysWorkAndTheRecentListKeepsTheAbsolutePath)
{
    const QString package = demoPackage();
    ASSERT_FALSE(package.isEmpty());
    m_workingDirectory = QFileInfo(package).path();
    const ProgramRun result = run({QFileInfo(package).fileName()}, QStringLiteral(R"(
wait-shown 120
wait-frames 3 60
state
key Ctrl+O
wait-widget 20 Open file
widget Open file
key Escape
sleep 500
widget Open file
state
key Ctrl+Q
sleep 30000
state
)"));
    ASSERT_TRUE(result.finished) << dump(result);
    EXPECT_EQ(result.exitCode, 0) << dump(result);
    const QStringList states = result.lines(QStringLiteral("state "));
    ASSERT_EQ(states.size(), 2) << "Ctrl+Q ended the program before the last line\n" << dump(result);
    EXPECT_TRUE(states[0].contains(QStringLiteral("fullscreen=1"))) << dump(result);
    EXPECT_TRUE(states[1].contains(QStringLiteral("fullscreen=1"))) << dump(result);
    EXPECT_TRUE(result.lines(QStringLiteral("timeout ")).isEmpty()) << dump(result);
    const QStringList dialog = result.lines(QStringLiteral("widget "));
    ASSERT_EQ(dialog.size(), 2) << dump(result);
    EXPECT_TRUE(dialog[0].startsWith(QStringLiteral("widget QFileDialog "))) << dump(result);
    EXPECT_EQ(dialog[1], QStringLiteral("widget none")) << "Escape closed it";
    const QVariantList recent = storedRecentFiles();
    ASSERT_FALSE(recent.isEmpty());
    const QString stored = recent.first().toMap().value(QStringLiteral("filepath")).toString();
    EXPECT_EQ(stored, QFileInfo(package).canonicalFilePath());
    EXPECT_TRUE(QFileInfo(stored).isAbsolute());
}

// While the camera moves, the fast preview shows the ground as the still
// picture does: the lamp's shadow darkens the ground around it, which
// fades towards the horizon, and no rings of grey stand round the base.
// The navigator starts the fast preview only below 20 frames a second, so
// the test switches it on itself: a quick machine would show the full render.
TEST_F(ViewerProgram, TheMovingPreviewShowsTheGroundAsTheStillPictureDoes)
{
    const QString package = demoPackage();
    ASSERT_FALSE(package.isEmpty());
    const QString shots = path(QStringLiteral("ground"));
    const ProgramRun result = run({package}, QStringLiteral(R"(
wait-shown 120
sleep 3000
wait-frames 8 60
frame %1-still.png
set-setting 57 1
press 0.5 0.5
move 0.505 0.5
wait-frames 1 30
move 0.51 0.5
wait-frames 3 30
setting 57
frame %1-moving.png
release 0.51 0.5
close
)")
                                                 .arg(shots));
    ASSERT_TRUE(result.finished) << dump(result);
    ASSERT_TRUE(result.report.contains(QStringLiteral("done"))) << dump(result);
    EXPECT_EQ(result.line(QStringLiteral("setting 57")), QStringLiteral("setting 57 1")) << dump(result);
    const QImage still(shots + "-still.png"), moving(shots + "-moving.png");
    ASSERT_FALSE(still.isNull()) << dump(result);
    ASSERT_EQ(moving.size(), still.size()) << dump(result);
    // The ground beside and in front of the lamp, and the backdrop above.
    for (const auto &at : {std::pair<double, double>{0.1, 0.6}, {0.1, 0.9}, {0.33, 0.9}, {0.9, 0.75}, {0.1, 0.3}})
        EXPECT_NEAR(cellGrey(moving, at.first, at.second), cellGrey(still, at.first, at.second), 15.0)
            << "at " << at.first << ", " << at.second;
    // Rings are sharp steps between flat grey levels; a soft shadow changes
    // little from one pixel to the next across the ground in front of the
    // base.
    const QImage grey = moving.convertToFormat(QImage::Format_Grayscale8);
    const int y = int(0.95 * grey.height());
    int steps = 0;
    for (int x = int(0.2 * grey.width()); x < int(0.8 * grey.width()); ++x)
        if (std::abs(int(grey.pixel(x + 1, y) & 0xff) - int(grey.pixel(x, y) & 0xff)) > 12)
            ++steps;
    EXPECT_LT(steps, 6) << "sharp steps along the ground in front of the base";
}

// The Material dock, opened from the Window menu, shows the cube paint's
// surface page (the cube a part of its product); scrubbing its colour swatch
// down takes the red out of the cube on screen within the next frames, and
// Ctrl+Z brings the red back.
TEST_F(ViewerProgram, TheMaterialDocksColourSwatchRecoloursTheCubeAndUndoBringsItBack)
{
    const QString package = cubePartPackage(QStringLiteral("cube_part.zvp"));
    const QString frames = path(QStringLiteral("material"));
    const ProgramRun result = run({package}, QStringLiteral(R"(
wait-shown 120
wait-frames 3 60
key Escape
sleep 300
menu Window > Material
wait-widget 10 @materialPage
widget @materialChoice
widget @base_color
wait-frames 12 60
frame %1-before.png
drag-in 0.5 0.2 0.5 7.5 @base_color
sleep 500
wait-frames 12 60
frame %1-after.png
key Ctrl+Z
sleep 500
wait-frames 12 60
frame %1-undone.png
close
)")
                                                     .arg(frames));
    ASSERT_TRUE(result.finished) << dump(result);
    EXPECT_EQ(result.exitCode, 0) << dump(result);
    const QStringList widgets = result.lines(QStringLiteral("widget "));
    ASSERT_EQ(widgets.size(), 2) << dump(result);
    EXPECT_TRUE(widgets[0].endsWith(QStringLiteral("text=Cube paint"))) << dump(result);
    EXPECT_TRUE(widgets[1].startsWith(QStringLiteral("widget KColorWidget enabled=1"))) << dump(result);

    const QImage before(frames + "-before.png"), after(frames + "-after.png"), undone(frames + "-undone.png");
    ASSERT_FALSE(before.isNull()) << dump(result);
    ASSERT_EQ(after.size(), before.size()) << dump(result);
    ASSERT_EQ(undone.size(), before.size()) << dump(result);
    // The cube fills the middle of the picture.
    const Tint red = cellTint(before, 0.5, 0.5), grey = cellTint(after, 0.5, 0.5), back = cellTint(undone, 0.5, 0.5);
    EXPECT_GT(red.saturation, 0.3) << red.saturation << " " << red.hue;
    EXPECT_TRUE(red.hue < 20.0 || red.hue > 340.0) << red.hue;
    // Grey under the bluish sky, the cube takes the light's tint as the grey
    // floor does: its hue leaves the reds for the floor's.
    const Tint floor = cellTint(after, 0.15, 0.85);
    const auto hueApart = [](double a, double b) {
        const double d = std::fabs(a - b);
        return std::min(d, 360.0 - d);
    };
    EXPECT_GT(hueApart(grey.hue, 0.0), 90.0) << grey.hue << " " << grey.saturation;
    EXPECT_LT(hueApart(grey.hue, floor.hue), 30.0) << grey.hue << " " << floor.hue;
    EXPECT_GT(back.saturation, red.saturation * 0.8) << red.saturation << " " << back.saturation;
    EXPECT_TRUE(back.hue < 20.0 || back.hue > 340.0) << back.hue;
    EXPECT_LT(meanDifference(before, undone), meanDifference(before, after) / 3.0);
}

// The Material dock on a cutaway that paints the cube and a post and
// excludes the post: the exclude list names the post (the viewer's objects
// behind it), and ticking "Cut" shows what lies behind the cube at the
// middle of the picture while the post stays.
TEST_F(ViewerProgram, TickingTheCutawaysCutShowsWhatIsBehindTheCubeAndLeavesTheExcludedPost)
{
    const QString package = path(QStringLiteral("packages/cube_cutaway.zvp"));
    writePackage(package, {{"cube_cutaway.qsn", QByteArray::fromStdString(testsupport::readFile(
                                                    testsupport::fixturePath("scenes/cube_cutaway.qsn")))}});
    const QString frames = path(QStringLiteral("cutaway"));
    const ProgramRun result = run({package}, QStringLiteral(R"(
wait-shown 120
wait-frames 3 60
key Escape
sleep 300
menu Window > Material
wait-widget 10 @materialPage
widget @materialChoice
wait-widget 10 @cut
click-row Post | @excludedObjects
wait-frames 12 60
frame %1-before.png
click-at 0.02 0.5 @cut
sleep 500
wait-frames 12 60
frame %1-after.png
close
)")
                                                     .arg(frames));
    ASSERT_TRUE(result.finished) << dump(result);
    EXPECT_EQ(result.exitCode, 0) << dump(result);
    const QStringList widgets = result.lines(QStringLiteral("widget "));
    ASSERT_EQ(widgets.size(), 1) << dump(result);
    EXPECT_TRUE(widgets[0].endsWith(QStringLiteral("text=Cutaway"))) << dump(result);
    EXPECT_EQ(result.lines(QStringLiteral("click-row Post")).size(), 1) << dump(result);

    const QImage before(frames + "-before.png"), after(frames + "-after.png");
    ASSERT_FALSE(before.isNull()) << dump(result);
    ASSERT_EQ(after.size(), before.size()) << dump(result);
    const auto red = [](const Tint &t) { return t.saturation > 0.3 && (t.hue < 20.0 || t.hue > 340.0); };
    const Tint cube = cellTint(before, 0.5, 0.5), behind = cellTint(after, 0.5, 0.5);
    const Tint ground = cellTint(after, 0.5, 0.85);
    EXPECT_TRUE(red(cube)) << cube.hue << " " << cube.saturation;
    EXPECT_FALSE(red(behind)) << behind.hue << " " << behind.saturation;
    EXPECT_LT(std::fabs(behind.hue - ground.hue), 30.0) << behind.hue << " " << ground.hue;
    // The post stands left of the cube, where the view's aspect puts it:
    // its share of red pixels in the left quarter stays.
    const auto redShare = [](const QImage &image) {
        int n = 0, redPixels = 0;
        for (int y = int(0.3 * image.height()); y < int(0.6 * image.height()); ++y)
            for (int x = 0; x < image.width() / 4; ++x, ++n) {
                const QColor c = QColor::fromRgb(image.pixel(x, y));
                redPixels += c.hsvSaturationF() > 0.3 && (c.hsvHueF() < 20.0 / 360.0 || c.hsvHueF() > 340.0 / 360.0);
            }
        return n ? double(redPixels) / n : 0.0;
    };
    const double post = redShare(before), kept = redShare(after);
    EXPECT_GT(post, 0.3);
    EXPECT_GT(kept, 0.9 * post) << post << " " << kept;
}

// The Material Graph dock, opened from the Window menu, shows the cube
// paint's graph on its canvas and in its tree, with the root's editor;
// choosing another surface type in the editor's type combo changes the cube
// on screen, and Ctrl+Z brings the old picture back.
TEST_F(ViewerProgram, TheMaterialGraphDocksTypeComboReplacesTheSurfaceAndUndoBringsItBack)
{
    const QString package = cubePartPackage(QStringLiteral("cube_graph.zvp"));
    const QString frames = path(QStringLiteral("graph"));
    const ProgramRun result = run({package}, QStringLiteral(R"(
wait-shown 120
wait-frames 3 60
key Escape
sleep 300
menu Window > Material Graph
wait-widget 10 @nodeTypeChoice
widget @materialGraphChoice
widget @materialGraphView
widget @SceneTree
widget @nodeTypeChoice
wait-frames 12 60
frame %1-before.png
choose Flat | @nodeTypeChoice
sleep 500
wait-frames 12 60
frame %1-after.png
key Ctrl+Z
sleep 500
wait-frames 12 60
frame %1-undone.png
close
)")
                                                     .arg(frames));
    ASSERT_TRUE(result.finished) << dump(result);
    EXPECT_EQ(result.exitCode, 0) << dump(result);
    const QStringList widgets = result.lines(QStringLiteral("widget "));
    ASSERT_EQ(widgets.size(), 4) << dump(result);
    EXPECT_TRUE(widgets[0].endsWith(QStringLiteral("text=Cube paint"))) << dump(result);
    EXPECT_EQ(result.lines(QStringLiteral("choose Flat")).size(), 1) << dump(result);

    const QImage before(frames + "-before.png"), after(frames + "-after.png"), undone(frames + "-undone.png");
    ASSERT_FALSE(before.isNull()) << dump(result);
    ASSERT_EQ(after.size(), before.size()) << dump(result);
    ASSERT_EQ(undone.size(), before.size()) << dump(result);
    const double changed = meanDifference(before, after), restored = meanDifference(before, undone);
    RecordProperty("meanDifference", std::to_string(changed) + " / " + std::to_string(restored));
    EXPECT_GT(changed, 2.0) << dump(result);
    EXPECT_LT(restored, changed / 3.0);
}

// The Material dock's Textures tab: a tiled texture chosen in its type
// combo asks for one file and takes the set beside it; the cube's texture
// coordinates show its first tile, green, not its blue neighbour.
TEST_F(ViewerProgram, TheMaterialDocksTexturesTabPlugsATiledTextureThatShowsOnTheCube)
{
    const QString package = cubePartPackage(QStringLiteral("cube_tiles.zvp"));
    const QString frames = path(QStringLiteral("tiles"));
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("tiles_set"))));
    const QString first = path(QStringLiteral("tiles_set/leaf_u1_v1.png"));
    QImage green(8, 8, QImage::Format_RGB32), blue(8, 8, QImage::Format_RGB32);
    green.fill(Qt::green);
    blue.fill(Qt::blue);
    ASSERT_TRUE(green.save(first));
    ASSERT_TRUE(blue.save(path(QStringLiteral("tiles_set/leaf_u2_v1.png"))));
    const ProgramRun result = run({package}, QStringLiteral(R"(
wait-shown 120
wait-frames 3 60
key Escape
sleep 300
menu Window > Material
wait-widget 10 @materialPage
click-at 0.85 0.5 @materialTabBar
wait-widget 10 @texturePage
wait-frames 12 60
frame %1-before.png
click-at 0.5 0.8 class:vyrMaterialGraph::KTextureButton
wait-widget 10 @textureType
file-answer %2
choose Tiled UV | @textureType
wait-widget 10 @texturePageProperties
sleep 500
wait-frames 12 60
frame %1-after.png
close
)")
                                                     .arg(frames, first));
    ASSERT_TRUE(result.finished) << dump(result);
    EXPECT_EQ(result.exitCode, 0) << dump(result);
    EXPECT_EQ(result.lines(QStringLiteral("file-dialog ")).size(), 1) << dump(result);
    const QImage before(frames + "-before.png"), after(frames + "-after.png");
    ASSERT_FALSE(before.isNull()) << dump(result);
    ASSERT_EQ(after.size(), before.size()) << dump(result);
    const Tint paint = cellTint(before, 0.5, 0.5), tile = cellTint(after, 0.5, 0.5);
    RecordProperty("hue", QStringLiteral("%1 -> %2").arg(paint.hue).arg(tile.hue).toStdString());
    EXPECT_GT(tile.saturation, 0.3) << tile.saturation;
    EXPECT_NEAR(tile.hue, 120.0, 30.0) << "green, the first tile's colour: " << tile.hue;
}

// A video texture plugged in the Material dock's Textures tab plays the
// frames of a three-frame video (red, green, blue, one a second) cut into
// images: the cube shows the frame of the render time, which a script sets.
TEST_F(ViewerProgram, AVideoTextureOfThreeFramesShowsTheFrameOfTheRenderTime)
{
    const QString package = cubePartPackage(QStringLiteral("cube_video.zvp"));
    const QString shots = path(QStringLiteral("video"));
    const QString clip = path(QStringLiteral("clip.avi"));
    QFile avi(clip);
    ASSERT_TRUE(avi.open(QIODevice::WriteOnly));
    const std::string bytes = avifile::file({QColor(Qt::red), QColor(Qt::green), QColor(Qt::blue)});
    avi.write(bytes.data(), qint64(bytes.size()));
    avi.close();
    const double times[] = {1.5, 2.5};
    QStringList scripts;
    for (double t : times) {
        const QString script = path(QStringLiteral("time_%1.py").arg(int(t * 10)));
        QFile f(script);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("import vyr\nvyr.setAnimationTime(%1)\n").arg(t).toUtf8());
        scripts << script;
    }
    const ProgramRun result = run({package}, QStringLiteral(R"(
wait-shown 120
wait-frames 3 60
key Escape
sleep 300
menu Window > Material
wait-widget 10 @materialPage
click-at 0.85 0.5 @materialTabBar
wait-widget 10 @texturePage
wait-frames 12 60
click-at 0.5 0.8 class:vyrMaterialGraph::KTextureButton
wait-widget 10 @textureType
file-answer %2
extract-answer %3
choose Video Map | @textureType
wait-widget 10 @VideoMapFramesList
sleep 500
wait-frames 12 60
frame %1-0.png
file-answer %4
menu File > Run Script...
sleep 500
wait-frames 12 60
frame %1-1.png
file-answer %5
menu File > Run Script...
sleep 500
wait-frames 12 60
frame %1-2.png
close
)")
                                                     .arg(shots, clip, path(QStringLiteral("frames")), scripts[0], scripts[1]));
    ASSERT_TRUE(result.finished) << dump(result);
    EXPECT_EQ(result.exitCode, 0) << dump(result);
    EXPECT_EQ(result.lines(QStringLiteral("extract-dialog ")).size(), 1) << dump(result);
    const double hues[] = {0.0, 120.0, 240.0};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const QImage frame(shots + QStringLiteral("-%1.png").arg(i));
        ASSERT_FALSE(frame.isNull()) << dump(result);
        const Tint tint = cellTint(frame, 0.5, 0.5);
        RecordProperty("hue" + std::to_string(i), std::to_string(tint.hue));
        EXPECT_GT(tint.saturation, 0.3) << tint.saturation;
        // Hue distance on the circle.
        const double off = std::fabs(std::remainder(tint.hue - hues[i], 360.0));
        EXPECT_LT(off, 30.0) << "frame " << i << " shows hue " << tint.hue;
    }
}

// The Material dock's Textures tab: the cube paint's colour input is listed
// as a texture button, and choosing a noise texture in the tab's type combo
// plugs one and shows its page below; the noise shows on the cube on screen,
// in the full render and in the fast preview while the camera moves. The
// navigator takes the fast preview only below 20 frames a second, which the
// cube beside the dock may pass: the test switches it on itself.
TEST_F(ViewerProgram, TheMaterialDocksTexturesTabPlugsANoiseIntoTheCubesColour)
{
    const QString package = cubePartPackage(QStringLiteral("cube_part.zvp"));
    const QString frames = path(QStringLiteral("noise"));
    const ProgramRun result = run({package}, QStringLiteral(R"(
wait-shown 120
wait-frames 3 60
key Escape
sleep 300
menu Window > Material
wait-widget 10 @materialPage
click-at 0.85 0.5 @materialTabBar
wait-widget 10 @texturePage
widget class:vyrMaterialGraph::KTextureButton
wait-frames 12 60
frame %1-before.png
click-at 0.5 0.8 class:vyrMaterialGraph::KTextureButton
wait-widget 10 @textureType
choose Noise (Texture) | @textureType
wait-widget 10 @texturePageProperties
widget @textureType
sleep 500
wait-frames 12 60
frame %1-after.png
set-setting 57 1
press 0.5 0.5
move 0.505 0.5
wait-frames 1 30
move 0.51 0.5
wait-frames 1 30
setting 57
frame %1-moving.png
release 0.51 0.5
close
)")
                                                     .arg(frames));
    ASSERT_TRUE(result.finished) << dump(result);
    EXPECT_EQ(result.exitCode, 0) << dump(result);
    const QStringList widgets = result.lines(QStringLiteral("widget "));
    ASSERT_EQ(widgets.size(), 2) << dump(result);
    EXPECT_TRUE(widgets[0].endsWith(QStringLiteral("text=Base Color"))) << dump(result);
    EXPECT_TRUE(widgets[1].endsWith(QStringLiteral("text=Noise (Texture)"))) << dump(result);
    EXPECT_EQ(result.line(QStringLiteral("setting 57")), QStringLiteral("setting 57 1"))
        << "the moving frame was taken in the performance mode\n" << dump(result);

    const QImage before(frames + "-before.png"), after(frames + "-after.png"), moving(frames + "-moving.png");
    ASSERT_FALSE(before.isNull()) << dump(result);
    ASSERT_EQ(after.size(), before.size()) << dump(result);
    ASSERT_EQ(moving.size(), before.size()) << dump(result);
    // The noise runs from the paint's red to a dark grey: less red in the
    // full render, and as much less in the fast preview while the camera
    // moves.
    const Tint red = cellTint(before, 0.5, 0.5), still = cellTint(after, 0.5, 0.5), fast = cellTint(moving, 0.5, 0.5);
    RecordProperty("saturation", QStringLiteral("%1 / %2 / %3").arg(red.saturation).arg(still.saturation).arg(fast.saturation).toStdString());
    EXPECT_GT(red.saturation, 0.3) << red.saturation;
    EXPECT_LT(still.saturation, 0.75 * red.saturation) << still.saturation << " " << red.saturation;
    EXPECT_LT(fast.saturation, 0.75 * red.saturation) << "the fast preview shows the texture: " << fast.saturation;
    EXPECT_NEAR(fast.saturation, still.saturation, 0.12);
}

// A scene whose cube carries a colour set, green along its top and blue
// along its bottom, and whose paint takes its colour from a vertex colour
// texture: the cube on screen shows those colours, not the paint's red.
TEST_F(ViewerProgram, ACubesColourSetShowsThroughAVertexColourTexture)
{
    std::string scene = testsupport::readFile(testsupport::fixturePath("scenes/cube_part.qsn"));
    const std::string surface = "shader \"rtrt_surface\" 1 {\n  base_color rgb(0.8, 0.15, 0.1)\n";
    const size_t paint = scene.find(surface), triangles = scene.find("      triangles 12 (");
    ASSERT_NE(paint, std::string::npos);
    ASSERT_NE(triangles, std::string::npos);
    // The cube's 24 vertices, each face's own four: y is the second of each
    // position's three numbers.
    const size_t first = scene.find("positions 24 (\n") + std::strlen("positions 24 (\n");
    std::istringstream positions(scene.substr(first));
    std::string colors = "      colors 24 (\n";
    for (int i = 0; i < 24; ++i) {
        float x = 0, y = 0, z = 0;
        positions >> x >> y >> z;
        colors += y > 0 ? "        0.1 0.8 0.15 1\n" : "        0.1 0.2 0.9 1\n";
    }
    colors += "      )\n";
    scene.insert(triangles, colors);
    scene.insert(paint + surface.size(), "  link base_color @5\n");
    scene.insert(paint, "shader \"vyr_vertex_color\" 5 {\n}\n");
    const QString package = path(QStringLiteral("packages/coloured.zvp"));
    writePackage(package, {{"coloured.qsn", QByteArray::fromStdString(scene)}});
    const QString frames = path(QStringLiteral("coloured"));
    const ProgramRun result = run({package}, QStringLiteral(R"(
wait-shown 120
wait-frames 3 60
key Escape
sleep 300
wait-frames 12 60
frame %1.png
close
)")
                                                     .arg(frames));
    ASSERT_TRUE(result.finished) << dump(result);
    EXPECT_EQ(result.exitCode, 0) << dump(result);
    EXPECT_FALSE(result.log.contains(QStringLiteral("leaves out"))) << dump(result);
    const QImage frame(frames + ".png");
    ASSERT_FALSE(frame.isNull()) << dump(result);
    // The cube fills the middle: a teal between the top's green and the
    // bottom's blue, the top of the cube greener than its foot.
    const Tint middle = cellTint(frame, 0.5, 0.5), high = cellTint(frame, 0.5, 0.38), low = cellTint(frame, 0.5, 0.62);
    RecordProperty("hue", QStringLiteral("%1 / %2 / %3").arg(high.hue).arg(middle.hue).arg(low.hue).toStdString());
    EXPECT_GT(middle.saturation, 0.3) << middle.saturation;
    EXPECT_GT(middle.hue, 100.0) << middle.hue;
    EXPECT_LT(middle.hue, 250.0) << middle.hue;
    EXPECT_LT(high.hue, low.hue) << high.hue << " " << low.hue;
}

// The background's sun and sky in the Environments dock's map editor, set
// from noon to six in the evening by the panel's time slider: the light
// moves and warms on screen, and undo brings back the sky as it was.
TEST_F(ViewerProgram, TheSunAndSkyPanelsTimeMovesAndWarmsTheLightAndUndoes)
{
    const QString package = demoPackage();
    ASSERT_FALSE(package.isEmpty());
    const QString frames = path(QStringLiteral("sunsky"));
    const ProgramRun result = run({package}, QStringLiteral(R"(
wait-shown 60
wait-frames 3 60
key Escape
sleep 300
menu Window > Environments
wait-widget 10 Environments
tab HDRI Editor
sleep 500
click-row Background | @EnvMapEditorTreeView
sleep 300
click-at 0.03 0.5 Sun & Sky
sleep 500
click tip:Generate full resolution HDRI
sleep 1000
wait-frames 24 90
frame %1-sky.png
wheel-in -720 class:QScrollBar
sleep 300
click-at 0.5 0.85 class:KTimeSliderEdit
key Home
key PgUp, PgUp, PgUp, PgUp
key PgUp, PgUp, PgUp, PgUp
key PgUp, PgUp, PgUp, PgUp
sleep 2000
wait-frames 24 90
frame %1-noon.png
key PgUp, PgUp, PgUp
key PgUp, PgUp, PgUp
sleep 2000
wait-frames 24 90
frame %1-evening.png
undo
sleep 2000
wait-frames 24 90
frame %1-undone.png
close
)")
                                                   .arg(frames));
    ASSERT_TRUE(result.finished) << dump(result);
    EXPECT_EQ(result.exitCode, 0) << dump(result);
    const QImage sky(frames + "-sky.png"), noon(frames + "-noon.png"), evening(frames + "-evening.png"),
        undone(frames + "-undone.png");
    ASSERT_FALSE(sky.isNull()) << dump(result);
    for (const QImage *image : {&noon, &evening, &undone})
        ASSERT_EQ(image->size(), sky.size()) << dump(result);
    // The sun moves west: the lamp's shade, lit from the left at noon, is
    // lit from the right at six...
    const double leanNoon = lean(noon, 0.33, 0.67, 0.13, 0.40), leanEvening = lean(evening, 0.33, 0.67, 0.13, 0.40);
    EXPECT_LT(leanNoon * leanEvening, 0.0) << leanNoon << " " << leanEvening;
    EXPECT_GT(std::fabs(leanNoon - leanEvening), 0.02) << leanNoon << " " << leanEvening;
    // ...and the low evening sun is warmer.
    EXPECT_GT(warmth(evening), warmth(noon) + 5.0) << warmth(noon) << " " << warmth(evening);
    // Undo takes the time edit back to the sky's own time before it.
    EXPECT_LT(std::fabs(warmth(undone) - warmth(sky)), std::fabs(warmth(evening) - warmth(sky)) / 3.0)
        << warmth(sky) << " " << warmth(evening) << " " << warmth(undone);
    EXPECT_LT(softDifference(sky, undone), softDifference(sky, evening) / 3.0)
        << softDifference(sky, undone) << " " << softDifference(sky, evening);
}

// A pin's colour edited in its panel changes the product's reflection once
// generated, and a gradient background's stop colour edited in the
// background panel changes the picture; undo restores each.
TEST_F(ViewerProgram, ThePinAndGradientPanelsColoursReachThePictureAndUndo)
{
    const QString package = demoPackage();
    ASSERT_FALSE(package.isEmpty());
    const QString frames = path(QStringLiteral("panels"));
    const ProgramRun result = run({package}, QStringLiteral(R"(
wait-shown 60
wait-frames 3 60
key Escape
sleep 300
menu Window > Environments
wait-widget 10 Environments
tab HDRI Editor
sleep 500
click tip:Add Pin
sleep 300
click tip:Generate full resolution HDRI
sleep 1000
wait-gone 60 @env.notifyRepaint
wait-frames 24 90
frame %1-pin.png
wheel-in -360 class:QScrollBar
sleep 300
drag-in 0.9 0.5 0.0 0.9 class:KColorWidget
sleep 300
wheel-in 720 class:QScrollBar
sleep 300
click tip:Generate full resolution HDRI
sleep 1000
wait-frames 24 90
frame %1-pin-dark.png
undo
sleep 1000
click tip:Generate full resolution HDRI
sleep 1000
wait-frames 24 90
frame %1-pin-undone.png
click-row Background | @EnvMapEditorTreeView
sleep 300
click-at 0.03 0.5 Gradient
sleep 500
click tip:Generate full resolution HDRI
sleep 1000
wait-frames 24 90
frame %1-gradient.png
wheel-in -240 class:QScrollBar
sleep 300
click-at 0.985 0.89 @gradientRamp
sleep 300
drag-in 0.9 0.5 -3.0 0.5 class:KColorWidget
sleep 300
wheel-in 720 class:QScrollBar
sleep 300
click tip:Generate full resolution HDRI
sleep 1000
wait-frames 24 90
frame %1-gradient-dark.png
undo
sleep 1000
click tip:Generate full resolution HDRI
sleep 1000
wait-frames 24 90
frame %1-gradient-undone.png
close
)")
                                                   .arg(frames));
    ASSERT_TRUE(result.finished) << dump(result);
    EXPECT_EQ(result.exitCode, 0) << dump(result);
    auto load = [&](const char *name) { return QImage(frames + QLatin1String(name)); };
    const QImage pin = load("-pin.png"), pinDark = load("-pin-dark.png"), pinUndone = load("-pin-undone.png");
    const QImage gradient = load("-gradient.png"), gradientDark = load("-gradient-dark.png"),
                 gradientUndone = load("-gradient-undone.png");
    ASSERT_FALSE(pin.isNull()) << dump(result);
    for (const QImage *image : {&pinDark, &pinUndone, &gradient, &gradientDark, &gradientUndone})
        ASSERT_EQ(image->size(), pin.size()) << dump(result);
    EXPECT_GT(softDifference(pin, pinDark), 2.0) << dump(result);
    EXPECT_LT(meanGrey(pinDark), meanGrey(pin)) << meanGrey(pin) << " " << meanGrey(pinDark);
    EXPECT_LT(softDifference(pin, pinUndone), softDifference(pin, pinDark) / 3.0)
        << softDifference(pin, pinUndone) << " " << softDifference(pin, pinDark);
    // The top stop turned black darkens the upper sky that the studio shows
    // around the lamp: a change well above the frames' noise (about 0.3).
    EXPECT_GT(softDifference(gradient, gradientDark), 1.0) << dump(result);
    EXPECT_LT(meanGrey(gradientDark), meanGrey(gradient)) << meanGrey(gradient) << " " << meanGrey(gradientDark);
    EXPECT_LT(softDifference(gradient, gradientUndone), softDifference(gradient, gradientDark) / 3.0)
        << softDifference(gradient, gradientUndone) << " " << softDifference(gradient, gradientDark);
}

// Window → Materials as a user works it: the lamp shade's material picked
// in the list shows its panel; scrubbing the colour swatch of its linen
// leftwards darkens the shade on screen and Ctrl+Z brings it back; Shift+B
// in the sub-material list switches the shade to its next sub-material, the
// red lacquer.
TEST_F(ViewerProgram, TheMaterialsPanelRecoloursTheShadeUndoesAndCyclesItsSubMaterials)
{
    const QString package = demoPackage();
    ASSERT_FALSE(package.isEmpty());
    const QString frames = path(QStringLiteral("panel"));
    const ProgramRun result = run({package}, QStringLiteral(R"(
wait-shown 60
wait-frames 3 60
key Escape
sleep 300
menu Window > Materials
wait-widget 10 @materialList
click-row Cone shade | @materialList
wait-widget 10 @diffuse
widget @materialNameEdit
wait-frames 16 60
frame %1-before.png
drag-in 0.9 0.5 -6 0.5 @diffuse
sleep 500
wait-frames 16 60
frame %1-after.png
key Ctrl+Z
sleep 500
wait-frames 16 60
frame %1-undone.png
click-row Linen | @subMaterialList
key Shift+B
sleep 500
wait-frames 16 60
frame %1-cycled.png
close
)")
                                                   .arg(frames));
    ASSERT_TRUE(result.finished) << dump(result);
    EXPECT_EQ(result.exitCode, 0) << dump(result);
    EXPECT_TRUE(result.line(QStringLiteral("widget ")).endsWith(QStringLiteral("text=Cone shade"))) << dump(result);
    const QImage before(frames + "-before.png"), after(frames + "-after.png"), undone(frames + "-undone.png"),
        cycled(frames + "-cycled.png");
    ASSERT_FALSE(before.isNull()) << dump(result);
    for (const QImage *frame : {&after, &undone, &cycled})
        ASSERT_EQ(frame->size(), before.size()) << dump(result);
    // The shade fills the middle of the upper half.
    const QColor linen = cellColour(before, 0.5, 0.25), dark = cellColour(after, 0.5, 0.25),
                 back = cellColour(undone, 0.5, 0.25), red = cellColour(cycled, 0.5, 0.25);
    EXPECT_LT(dark.valueF(), linen.valueF() * 0.6) << linen.name().toStdString() << " " << dark.name().toStdString();
    EXPECT_NEAR(back.valueF(), linen.valueF(), 0.08) << linen.name().toStdString() << " " << back.name().toStdString();
    EXPECT_LT(meanDifference(before, undone), meanDifference(before, after) / 3.0);
    EXPECT_GT(red.hsvSaturationF(), 0.4) << red.name().toStdString();
    EXPECT_LT(linen.hsvSaturationF(), 0.4) << linen.name().toStdString();
}

// The panel's "Material Graph" button opens the "Material Graph" window on
// the shade's graph; another surface type in the node editor's combo changes
// the shade and Ctrl+Z brings it back; "New Measured Paint" with L* 40,
// a* 50, b* 20 and Done turns the shade reddish (a new sub-material of the
// shade, Ctrl+Z takes it back), and the same with Cancel leaves the picture
// as it was.
TEST_F(ViewerProgram, TheMaterialGraphWindowChangesTheShadesTypeAndMakesAMeasuredPaint)
{
    const QString package = demoPackage();
    ASSERT_FALSE(package.isEmpty());
    const QString frames = path(QStringLiteral("graphwindow"));
    const QString paint = QStringLiteral(R"(
menu Material > New Measured Paint
wait-widget 10 @measuredLField
double-click @measuredLField
key Ctrl+A
type 40
key Return
double-click @measuredAField
key Ctrl+A
type 50
key Return
double-click @measuredBField
key Ctrl+A
type 20
key Return
sleep 300
)");
    const ProgramRun result = run({package}, QStringLiteral(R"(
wait-shown 60
wait-frames 3 60
key Escape
sleep 300
menu Window > Materials
wait-widget 10 @materialList
click-row Cone shade | @materialList
wait-widget 10 @diffuse
click @materialGraphButton
wait-widget 10 @graphWindowView
widget @materialGraphWindow
wait-frames 16 60
frame %1-before.png
choose Flat | @graphNodeTypeChoice
sleep 500
wait-frames 16 60
frame %1-flat.png
key Ctrl+Z
sleep 500
wait-frames 16 60
frame %1-back.png
%2click @measuredDone
sleep 500
wait-frames 16 60
frame %1-paint.png
key Ctrl+Z
sleep 500
wait-frames 16 60
frame %1-unpainted.png
%2click @measuredCancel
sleep 500
wait-frames 16 60
frame %1-cancelled.png
close
)")
                                                   .arg(frames, paint.mid(1)));
    ASSERT_TRUE(result.finished) << dump(result);
    EXPECT_EQ(result.exitCode, 0) << dump(result);
    EXPECT_TRUE(result.line(QStringLiteral("widget ")).contains(QStringLiteral("text=Material Graph"))) << dump(result);
    // The panel's width follows the editor it shows, and the view's with it
    // by a few pixels: the frames are compared where the shade is, the
    // middle of the upper half.
    const QStringList names = {"-before.png", "-flat.png", "-back.png", "-paint.png", "-unpainted.png", "-cancelled.png"};
    std::vector<QColor> shade;
    for (const QString &name : names) {
        const QImage frame(frames + name);
        ASSERT_FALSE(frame.isNull()) << name.toStdString() << dump(result);
        shade.push_back(cellColour(frame, 0.5, 0.25));
    }
    const auto apart = [](const QColor &a, const QColor &b) {
        return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
    };
    const QColor &before = shade[0], &flat = shade[1], &back = shade[2], &painted = shade[3], &unpainted = shade[4],
                 &cancelled = shade[5];
    const auto names_ = [&] {
        QStringList out;
        for (const QColor &c : shade)
            out << c.name();
        return out.join(QLatin1Char(' ')).toStdString();
    };
    // A flat surface drops the shade's shading: its pixels lose their spread.
    const auto shadeSpread = [&](const QString &name) {
        const QImage frame(frames + name);
        return greySpread(frame.copy(int(0.42 * frame.width()), int(0.15 * frame.height()), int(0.16 * frame.width()),
                                     int(0.2 * frame.height())));
    };
    const double spreadBefore = shadeSpread(names[0]), spreadFlat = shadeSpread(names[1]);
    EXPECT_TRUE(apart(before, flat) > 60 || spreadFlat < spreadBefore * 0.6)
        << names_() << " spread " << spreadBefore << " " << spreadFlat;
    EXPECT_LT(apart(before, back), 24) << names_();
    EXPECT_GT(painted.red() - painted.blue(), back.red() - back.blue() + 40) << names_();
    EXPECT_GT(painted.hsvSaturationF(), 0.35) << names_();
    EXPECT_LT(apart(back, unpainted), 24) << names_();
    EXPECT_LT(apart(unpainted, cancelled), 24) << names_();
}

// "Pick from View" in the Materials dock, then a click on the lamp shade in
// the real-time view: the panel shows the shade's material, and the pick's
// prompt goes once it has picked.
TEST_F(ViewerProgram, ThePickButtonPicksTheShadesMaterialByAClickOnIt)
{
    const QString package = demoPackage();
    ASSERT_FALSE(package.isEmpty());
    const ProgramRun result = run({package}, QStringLiteral(R"(
wait-shown 60
wait-frames 3 60
key Escape
sleep 300
menu Window > Materials
wait-widget 10 @materialList
wait-frames 3 60
click @pickMaterialButton
wait-widget 10 Click a product to pick its material
click-at 0.5 0.25 @realtimeView
wait-widget 10 @diffuse
widget @materialNameEdit
wait-gone 10 Click a product to pick its material
close
)"));
    ASSERT_TRUE(result.finished) << dump(result);
    EXPECT_EQ(result.exitCode, 0) << dump(result);
    EXPECT_TRUE(result.line(QStringLiteral("widget ")).endsWith(QStringLiteral("text=Cone shade"))) << dump(result);
}

// A picture dropped on the shade's colour, then "Move Texture" on the
// texture's page of the material panel: the texture mapping panel shows over
// the real-time view with the controls of the texture's mapping, and its
// cancel button ends the tool and takes the panel away.
TEST_F(ViewerProgram, MoveTextureShowsTheMappingPanelOverTheViewUntilItIsCancelled)
{
    const QString package = demoPackage();
    ASSERT_FALSE(package.isEmpty());
    const QString picture = path(QStringLiteral("stripes.png"));
    QImage stripes(64, 64, QImage::Format_RGB32);
    stripes.fill(qRgb(20, 200, 40));
    ASSERT_TRUE(stripes.save(picture));
    const ProgramRun result = run({package}, QStringLiteral(R"(
wait-shown 60
wait-frames 3 60
key Escape
sleep 300
menu Window > Materials
wait-widget 10 @materialList
click-row Cone shade | @materialList
wait-widget 10 @diffuse
drop-file 0.5 0.25 %1 | @realtimeView
wait-widget 10 @textureDropDialog
hover-at 0.5 0.5 Diffuse
click Diffuse
wait-gone 10 @textureDropDialog
wait-widget 10 @diffuse.texture
click @diffuse.texture
wait-widget 10 @mappingPosition
click @mappingPosition
wait-widget 10 @textureMappingPanel
widget @fitToX
click @mappingCancel
wait-gone 10 @textureMappingPanel
close
)")
                                                   .arg(picture));
    ASSERT_TRUE(result.finished) << dump(result);
    EXPECT_EQ(result.exitCode, 0) << dump(result);
    // The dropped texture's mapping fits to an axis.
    EXPECT_TRUE(result.line(QStringLiteral("widget ")).endsWith(QStringLiteral("text=X"))) << dump(result);
}

// A picture of four coloured quarters dropped on the shade, then "Move
// Texture": a Ctrl+click on the shade beside the picture's middle moves the
// middle there, the four quarters meeting at the click; the panel's cancel
// puts the picture back where it was.
TEST_F(ViewerProgram, ACtrlClickWhileMovingATexturePutsItsMiddleAtTheClick)
{
    // On the shade, up and left of its middle.
    constexpr double kClickX = 0.47, kClickY = 0.22;
    const QString package = demoPackage();
    ASSERT_FALSE(package.isEmpty());
    const QString frames = path(QStringLiteral("textureclick"));
    const QString picture = path(QStringLiteral("quarters.png"));
    const QRgb quarters[2][2] = {{qRgb(220, 30, 30), qRgb(30, 200, 30)}, {qRgb(30, 30, 220), qRgb(220, 220, 30)}};
    // At its print size of 72 DPI about a quarter of a metre: a repeat is
    // a good part of the shade.
    QImage image(640, 640, QImage::Format_RGB32);
    for (int y = 0; y < 640; ++y)
        for (int x = 0; x < 640; ++x)
            image.setPixel(x, y, quarters[y / 320][x / 320]);
    ASSERT_TRUE(image.save(picture));
    const ProgramRun result = run({package}, QStringLiteral(R"(
wait-shown 60
wait-frames 3 60
key Escape
sleep 300
menu Window > Materials
wait-widget 10 @materialList
click-row Cone shade | @materialList
wait-widget 10 @diffuse
drop-file 0.5 0.25 %2 | @realtimeView
wait-widget 10 @textureDropDialog
hover-at 0.5 0.5 Diffuse
click Diffuse
wait-gone 10 @textureDropDialog
wait-widget 10 @diffuse.texture
click @diffuse.texture
wait-widget 10 @mappingPosition
click @mappingPosition
wait-widget 10 @textureMappingPanel
sleep 500
wait-frames 16 60
frame %1-before.png
ctrl-click-at %3 %4 @realtimeView
sleep 500
wait-frames 16 60
frame %1-placed.png
click @mappingCancel
wait-gone 10 @textureMappingPanel
sleep 500
wait-frames 16 60
frame %1-cancelled.png
close
)")
                                                   .arg(frames, picture)
                                                   .arg(kClickX)
                                                   .arg(kClickY));
    ASSERT_TRUE(result.finished) << dump(result);
    EXPECT_EQ(result.exitCode, 0) << dump(result);
    const QImage before(frames + "-before.png"), placed(frames + "-placed.png"), cancelled(frames + "-cancelled.png");
    ASSERT_FALSE(before.isNull()) << dump(result);
    for (const QImage *frame : {&placed, &cancelled})
        ASSERT_EQ(frame->size(), before.size()) << dump(result);
    // Which quarter each of four cells diagonally about the click shows:
    // the nearest of the four colours.
    const auto around = [&](const QImage &frame) {
        std::vector<int> seen;
        for (int sy : {-1, 1})
            for (int sx : {-1, 1}) {
                const QColor c = cellColour(frame, kClickX + sx * 0.03, kClickY + sy * 0.03);
                int best = 0;
                double nearest = 1e9;
                for (int q = 0; q < 4; ++q) {
                    const QColor r(quarters[q / 2][q % 2]);
                    const double d = std::abs(c.red() - r.red()) + std::abs(c.green() - r.green()) +
                                     std::abs(c.blue() - r.blue());
                    if (d < nearest) {
                        nearest = d;
                        best = q;
                    }
                }
                seen.push_back(best);
            }
        return seen;
    };
    // Upright: red above left, green above right, blue and yellow below.
    const std::vector<int> middle = {0, 1, 2, 3};
    EXPECT_NE(around(before), middle) << "the picture's middle was elsewhere";
    EXPECT_EQ(around(placed), middle);
    EXPECT_EQ(around(cancelled), around(before));
    // Over the shade's front, where the picture moved.
    const QRect front(int(0.38 * before.width()), int(0.14 * before.height()), int(0.24 * before.width()),
                      int(0.24 * before.height()));
    EXPECT_LT(meanDifference(before.copy(front), cancelled.copy(front)),
              meanDifference(before.copy(front), placed.copy(front)) / 3.0);
}

// A picture file dragged from outside onto the lamp shade asks which input
// of the shade's material takes it; a click on the colour input puts the
// picture on the shade, and Ctrl+Z takes it off again.
TEST_F(ViewerProgram, APictureDroppedOnTheShadeGoesIntoTheColourItsDialogOffers)
{
    const QString package = demoPackage();
    ASSERT_FALSE(package.isEmpty());
    const QString frames = path(QStringLiteral("texturedrop"));
    // Green and blue stripes, nothing like the linen.
    const QString picture = path(QStringLiteral("stripes.png"));
    QImage stripes(64, 64, QImage::Format_RGB32);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            stripes.setPixel(x, y, (x / 8) % 2 ? qRgb(20, 200, 40) : qRgb(20, 40, 220));
    ASSERT_TRUE(stripes.save(picture));
    const ProgramRun result = run({package}, QStringLiteral(R"(
wait-shown 60
wait-frames 3 60
key Escape
sleep 300
wait-frames 16 60
frame %1-before.png
drop-file 0.5 0.25 %2 | @realtimeView
wait-widget 10 @textureDropDialog
hover-at 0.5 0.5 Diffuse
click Diffuse
wait-gone 10 @textureDropDialog
sleep 500
wait-frames 16 60
frame %1-textured.png
key Ctrl+Z
sleep 500
wait-frames 16 60
frame %1-undone.png
close
)")
                                                   .arg(frames, picture));
    ASSERT_TRUE(result.finished) << dump(result);
    EXPECT_EQ(result.exitCode, 0) << dump(result);
    const QImage before(frames + "-before.png"), textured(frames + "-textured.png"), undone(frames + "-undone.png");
    ASSERT_FALSE(before.isNull()) << dump(result);
    for (const QImage *frame : {&textured, &undone})
        ASSERT_EQ(frame->size(), before.size()) << dump(result);
    const QColor linen = cellColour(before, 0.5, 0.25), striped = cellColour(textured, 0.5, 0.25),
                 back = cellColour(undone, 0.5, 0.25);
    // The stripes are far greener and bluer than red; the linen is warm.
    EXPECT_GT(striped.greenF() + striped.blueF(), 2.5 * striped.redF()) << striped.name().toStdString();
    EXPECT_GT(linen.redF(), linen.blueF()) << linen.name().toStdString();
    EXPECT_NEAR(back.valueF(), linen.valueF(), 0.08) << linen.name().toStdString() << " " << back.name().toStdString();
    EXPECT_LT(meanDifference(before, undone), meanDifference(before, textured) / 3.0);
}


// The mean linear colour of the cell a twentieth of the picture wide and
// high centred at (fx, fy): the styled frame's display gamma undone.
vyrColor linearCell(const QImage &image, double fx, double fy, double gamma)
{
    const int w = std::max(1, image.width() / 20), h = std::max(1, image.height() / 20);
    const int x0 = int(fx * image.width()) - w / 2, y0 = int(fy * image.height()) - h / 2;
    double sum[3] = {0, 0, 0};
    for (int y = y0; y < y0 + h; ++y)
        for (int x = x0; x < x0 + w; ++x) {
            const QRgb p = image.pixel(x, y);
            sum[0] += std::pow(qRed(p) / 255.0, gamma);
            sum[1] += std::pow(qGreen(p) / 255.0, gamma);
            sum[2] += std::pow(qBlue(p) / 255.0, gamma);
        }
    const double n = double(w) * h;
    return vyrColor(float(sum[0] / n), float(sum[1] / n), float(sum[2] / n));
}

std::string text(const vyrColor &c)
{
    std::ostringstream out;
    out << c.r << " " << c.g << " " << c.b;
    return out.str();
}

// One edit of a specialised page in the script: the lines that bring the
// page up, then the edit; a frame is saved before and after the edit.
struct PageEdit {
    QString name;
    QString open;
    QString edit;
};

// The fixture's ball as a part of the product, so that the material docks
// offer its material, under an even grey sky, painted by `shader`.
QByteArray ballPartScene(const QString &shader)
{
    QString scene = QString::fromStdString(testsupport::readFile(testsupport::fixturePath("scenes/matgraph_ball.qsn")));
    const auto swap = [&](const QString &from, const QString &to) {
        EXPECT_EQ(scene.count(from), 1) << from.toStdString();
        scene.replace(from, to);
    };
    swap(QStringLiteral("color rgb(0.1, 0.1, 0.12)"), QStringLiteral("color rgb(0.6, 0.6, 0.6)"));
    // The bulb just above and behind the camera: a smooth ball mirrors it a
    // little above the middle, a rough one spreads it over the middle.
    swap(QStringLiteral("0, 0, 1, 0, 2.5, 2, 1.5, 1)"), QStringLiteral("0, 0, 1, 0, 0, 1.2, 3, 1)"));
    swap(QStringLiteral("shader \"vyr_diffuse\" 1 {\n  diffuse rgb(0.7, 0.7, 0.7)\n}"), shader);
    swap(QStringLiteral("object \"Ball\" visible {\n  id 11\n"),
         QStringLiteral("group \"Product\" {\n  id 10\n  attribute \"model set\" \"Product\"\n  flags 0x20000\n"
                        "object \"Ball mesh\" hidden {\n  id 14\n"));
    swap(QStringLiteral("  material_ref 0\n}\nobject \"Bulb\""),
         QStringLiteral("  material_ref 0\n}\nobject \"Ball\" visible {\n  id 11\n  geometry 14\n  material_ref 0\n}\n}\n"
                        "object \"Bulb\""));
    return scene.toUtf8();
}

// Types a number into the field of a slider edit.
QString typeNumber(const QString &query, const QString &value)
{
    return QStringLiteral("click %1 / class:QLineEdit\nkey Ctrl+A\ntype %2\nkey Return\n").arg(query, value);
}

// The Material Graph dock's pages of the specialised materials, edited with
// the mouse and the keyboard in the program on the fixture's ball, whose
// middle faces the camera under an even sky: the paint's colour tweaker
// reddens the face-on colour; the metal's colour, its presets and its
// roughness, a measured file's diffuse tint and a cloth's warp colour change
// the middle as they should, gold warm and silver neutral against a grey
// mirror; a 100 nm film added on the multi-layer page tints the head-on
// reflection as the optics predict.
TEST_F(ViewerProgram, TheSpecialisedMaterialPagesColourTheBallAsTheOpticsPredict)
{
    const auto ball = [&](const char *name, const QString &shader) {
        const QString package = path(QStringLiteral("packages/ball_%1.zvp").arg(QLatin1String(name)));
        writePackage(package, {{"ball.qsn", ballPartScene(shader)}});
        return package;
    };
    // A dark substrate takes within a millimetre what a film lets into it:
    // the middle shows the film's reflection alone.
    const QString film = ball("film", QStringLiteral("shader \"vyr_multilayer_thinfilm\" 1 {\n  color rgb(0.01, 0.01, 0.01)\n"
                                                     "  color_density 0.001\n  roughness 0.0\n}"));
    const QString metal = ball("metal", QStringLiteral("shader \"vyr_metal\" 1 {\n  color rgba(0.8, 0.15, 0.1, 1)\n}"));
    // A grey paint that keeps its colour over the angle.
    const QString paint = ball("paint", QStringLiteral("shader \"zoduvu_paint\" 1 {\n  _A rgb(5, 5, 5)\n"
                                                       "  _B rgb(10, 10, 10)\n  _C rgb(19, 20, 21.8)\n}"));
    const QString cloth = ball("cloth", QStringLiteral("shader \"vyr_cloth_textured\" 1 {\n  warp_color rgb(0.6, 0.6, 0.6)\n"
                                                       "  weft_color rgb(0.6, 0.6, 0.6)\n}"));
    const QString axf = path(QStringLiteral("leather.axf"));
    testsupport::writeFile(axf.toStdString(),
                           "VYRAXF 1\nrepresentation 0\nwidth_mm 100\nheight_mm 100\nclearcoat 0\nflakes 0\n");
    QString tweak = QStringLiteral("click Color Tweaker\nwait-widget 10 @faceDeltaA\n");
    for (const char *geometry : {"nearSpec", "face", "flop"})
        tweak += QStringLiteral("click @%1DeltaA\nkey Ctrl+A\ntype 10\nkey Return\n").arg(QLatin1String(geometry));
    const QString addLayer = QStringLiteral("click tip:Add thinfilm layer\nmenu New Dielectric\n");
    // Down the swatch's whole span takes the saturation, up it gives a red.
    const QString greyer = QStringLiteral("drag-in 0.5 0.2 0.5 7.5 @%1\n"), redder = QStringLiteral("drag-in 0.5 0.8 0.5 -6.5 @%1\n");
    const std::vector<PageEdit> edits = {
        // A substrate of index 3 reflects a quarter of the sky, well above
        // the frame's steps of grey.
        {"film",
         "wait-widget 10 tip:Add thinfilm layer\n" + addLayer +
             typeNumber(QStringLiteral("@layerRefractiveIndex"), QStringLiteral("3")),
         addLayer + typeNumber(QStringLiteral("@layerRefractiveIndex"), QStringLiteral("2.2")) +
             typeNumber(QStringLiteral("@layerThickness"), QStringLiteral("100"))},
        {"metal", "open " + metal + "\nwait-widget 60 @color\n", greyer.arg(QStringLiteral("color"))},
        // Measured data starts with gold.
        {"gold", "", "click @metal_type.1\nwait-widget 10 @metal_preset\n"},
        {"silver", "", "choose Silver | @metal_preset\n"},
        {"rough", "", typeNumber(QStringLiteral("@roughness"), QStringLiteral("0.9"))},
        {"measured",
         "choose Measured | @nodeTypeChoice\nwait-widget 10 tip:Load BSDF File\nfile-answer " + axf +
             "\nclick tip:Load BSDF File\nwait-widget 10 @diffuse_tint\n",
         redder.arg(QStringLiteral("diffuse_tint"))},
        {"paint", "open " + paint + "\nwait-widget 60 Color Tweaker\n", tweak},
        {"cloth", "open " + cloth + "\nwait-widget 60 @warp_color\n", redder.arg(QStringLiteral("warp_color"))},
    };
    const QString frames = path(QStringLiteral("ball"));
    // A small view renders fast and keeps its aspect on every screen.
    QString script = QStringLiteral(R"(
wait-shown 120
wait-frames 3 60
key Escape
sleep 300
view-size 480 320
menu Window > Material Graph
)");
    // An edit that needs no page of its own starts from the frame the edit
    // before it left.
    const auto frame = [&](const PageEdit &e, int i) { return frames + "-" + e.name + "-" + QString::number(i) + ".png"; };
    for (size_t i = 0; i < edits.size(); ++i) {
        if (i == 0 || !edits[i].open.isEmpty())
            script += edits[i].open + QStringLiteral("sleep 500\nwait-frames 12 60\nframe %1\n").arg(frame(edits[i], 0));
        script += edits[i].edit + QStringLiteral("sleep 500\nwait-frames 12 60\nframe %1\n").arg(frame(edits[i], 1));
    }
    const ProgramRun result = run({film}, script + QStringLiteral("close\n"));
    ASSERT_TRUE(result.finished) << dump(result);
    EXPECT_EQ(result.exitCode, 0) << dump(result);
    EXPECT_TRUE(result.lines(QStringLiteral("box ")).isEmpty()) << dump(result);

    // The styled frame's gamma is 2 and its exposure 1 (the sky of 0.6
    // shows sqrt(0.6) at the corners); the middle's linear colour before
    // and after each edit.
    std::map<QString, std::pair<vyrColor, vyrColor>> centre;
    for (size_t i = 0; i < edits.size(); ++i) {
        const PageEdit &e = edits[i];
        const QImage before(i == 0 || !e.open.isEmpty() ? frame(e, 0) : frame(edits[i - 1], 1)), after(frame(e, 1));
        ASSERT_FALSE(before.isNull()) << e.name.toStdString() << dump(result);
        ASSERT_EQ(after.size(), before.size()) << e.name.toStdString();
        centre[e.name] = {linearCell(before, 0.5, 0.5, 2.0), linearCell(after, 0.5, 0.5, 2.0)};
    }
    const auto ratio = [](const vyrColor &c) { return c.r / c.b; };
    const auto said = [&](const char *name) {
        return std::string(name) + ": " + text(centre[name].first) + " -> " + text(centre[name].second);
    };
    // The red metal turns into a grey mirror of the grey sky.
    const vyrColor grey = centre["metal"].second;
    EXPECT_GT(ratio(centre["metal"].first), 3.f) << said("metal");
    EXPECT_NEAR(ratio(grey), 1.f, 0.05f) << said("metal");
    // Against that mirror gold is warm, silver neutral.
    const vyrColor gold = centre["gold"].second, silver = centre["silver"].second;
    EXPECT_GT(ratio(gold) / ratio(grey), 1.5f) << said("gold");
    EXPECT_NEAR(ratio(silver) / ratio(grey), 1.f, 0.1f) << said("silver");
    // A rough ball spreads the mirrored bulb over its middle.
    const vyrColor smooth = centre["rough"].first, rough = centre["rough"].second;
    EXPECT_GT(std::fabs(smooth.r - rough.r) + std::fabs(smooth.g - rough.g) + std::fabs(smooth.b - rough.b), 0.02f)
        << said("rough");
    // The measured plastic's white tint and the cloth's grey warp turn red.
    for (const char *name : {"measured", "cloth"}) {
        EXPECT_NEAR(ratio(centre[name].first), 1.f, 0.1f) << said(name);
        EXPECT_GT(ratio(centre[name].second), 3.f) << said(name);
    }
    // Delta a* at every geometry reddens the face-on colour.
    EXPECT_GT(ratio(centre["paint"].second), 1.2f * ratio(centre["paint"].first)) << said("paint");

    // Each channel of the film's head-on reflection grows as the optics
    // core's reflectance of the substrate alone and under 100 nm of index
    // 2.2, the stacks the page's edits make.
    const auto reflected = [&](const char *specification) {
        const vyr::LayerStackPtr stack = vyr::buildLayerStack(specification);
        EXPECT_TRUE(stack) << specification;
        return stack ? stack->reflectedColor(1.0, 1.0) : vyrColor(0.f);
    };
    const vyrColor bareLight = reflected(R"({"Dielectric #1":{"abbe":55.0,"n":3.0},"layers":[{"material":"Dielectric #1"}]})");
    const vyrColor coatedLight =
        reflected(R"({"Dielectric #1":{"abbe":55.0,"n":3.0},"Dielectric #2":{"abbe":55.0,"n":2.2},)"
                  R"("layers":[{"material":"Dielectric #2","thickness":100.0},{"material":"Dielectric #1"}]})");
    const vyrColor bare = centre["film"].first, coated = centre["film"].second;
    const float want[3] = {coatedLight.r / bareLight.r, coatedLight.g / bareLight.g, coatedLight.b / bareLight.b};
    const float got[3] = {coated.r / bare.r, coated.g / bare.g, coated.b / bare.b};
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(got[c] / want[c], 1.f, 0.05f) << c << ": rendered " << got[0] << " " << got[1] << " " << got[2]
                                                   << ", predicted " << want[0] << " " << want[1] << " " << want[2];
    EXPECT_GT(std::fabs(want[0] / want[2] - 1.f), 0.2f) << "the film tints the reflection";
    RecordProperty("film", QStringLiteral("rendered %1 %2 %3, predicted %4 %5 %6")
                               .arg(got[0]).arg(got[1]).arg(got[2]).arg(want[0]).arg(want[1]).arg(want[2])
                               .toStdString());
    RecordProperty("centres", said("metal") + "; " + said("gold") + "; " + said("silver") + "; " + said("rough") +
                                  "; " + said("measured") + "; " + said("cloth") + "; " + said("paint") + "; " +
                                  said("film"));
}

// A picture dropped on the Labels tab of the shade's material becomes a
// label: the label's mapping tool shows over the view until Done, the label
// shows on the shade, its row rests under the pointer with a popup of the
// picture, "Pick Label from realtime window" and a click on the shade show
// it again once nothing is selected, and Ctrl+Z takes it off again.
TEST_F(ViewerProgram, APictureDroppedOnTheLabelsTabShowsOnTheShadeIsPickedThereAndUndoes)
{
    const QString package = demoPackage();
    ASSERT_FALSE(package.isEmpty());
    const QString frames = path(QStringLiteral("labels"));
    const QString picture = path(QStringLiteral("label.png"));
    QImage label(64, 64, QImage::Format_RGB32);
    label.fill(qRgb(20, 60, 230));
    ASSERT_TRUE(label.save(picture));
    const ProgramRun result = run({package}, QStringLiteral(R"(
wait-shown 60
wait-frames 3 60
key Escape
sleep 300
menu Window > Materials
wait-widget 10 @materialList
click-row Cone shade | @materialList
wait-widget 10 @diffuse
tab Labels
wait-widget 10 @labelList
wait-frames 16 60
frame %1-before.png
drop-file 0.5 0.5 %2 | @labelList
wait-widget 10 @textureMappingPanel
click @mappingDone
wait-gone 10 @textureMappingPanel
sleep 500
wait-frames 16 60
frame %1-labelled.png
hover-at 0.6 0.08 @labelList
hover-at 0.5 0.08 @labelList
wait-widget 10 @labelTexturePopup
widget 64 x 64
click-at 0.5 0.9 @labelList
wait-gone 10 @labelEditor
click @pickLabel
wait-widget 10 Click to pick a label
click-at 0.5 0.25 @realtimeView
wait-widget 10 @labelEditor
click Done
wait-gone 10 Click to pick a label
key Ctrl+Z
sleep 500
wait-frames 16 60
frame %1-undone.png
close
)")
                                                   .arg(frames, picture));
    ASSERT_TRUE(result.finished) << dump(result);
    EXPECT_EQ(result.exitCode, 0) << dump(result);
    EXPECT_TRUE(result.line(QStringLiteral("widget ")).endsWith(QStringLiteral("text=64 x 64"))) << dump(result);
    EXPECT_TRUE(result.report.contains(QStringLiteral("done"))) << dump(result);
    const QImage before(frames + "-before.png"), labelled(frames + "-labelled.png"), undone(frames + "-undone.png");
    // The dock's width follows the label's editor, and the view's with it:
    // the frames are compared where the shade is.
    for (const QImage *frame : {&before, &labelled, &undone})
        ASSERT_FALSE(frame->isNull()) << dump(result);
    const QColor linen = cellColour(before, 0.5, 0.25), blue = cellColour(labelled, 0.5, 0.25),
                 back = cellColour(undone, 0.5, 0.25);
    EXPECT_GT(blue.blueF(), 2.0 * blue.redF()) << linen.name().toStdString() << " " << blue.name().toStdString();
    EXPECT_GT(linen.redF(), linen.blueF()) << linen.name().toStdString();
    EXPECT_NEAR(back.valueF(), linen.valueF(), 0.08) << linen.name().toStdString() << " " << back.name().toStdString();
    EXPECT_NEAR(back.redF(), linen.redF(), 0.08) << linen.name().toStdString() << " " << back.name().toStdString();
    EXPECT_NEAR(back.blueF(), linen.blueF(), 0.08) << linen.name().toStdString() << " " << back.name().toStdString();
}

// A striped picture on the shade's colour, then "Move Texture": a drag of
// the manipulator's ring in the view turns the texture, and the stripes on
// the shade move; after Done, Ctrl+Z puts them back where they were.
TEST_F(ViewerProgram, TheManipulatorMovesTheTextureOnTheShadeAndUndoPutsItBack)
{
    const QString package = demoPackage();
    ASSERT_FALSE(package.isEmpty());
    const QString frames = path(QStringLiteral("texturemove"));
    const QString picture = path(QStringLiteral("stripes.png"));
    QImage stripes(64, 64, QImage::Format_RGB32);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            stripes.setPixel(x, y, (x / 8) % 2 ? qRgb(20, 200, 40) : qRgb(20, 40, 220));
    ASSERT_TRUE(stripes.save(picture));
    const ProgramRun result = run({package}, QStringLiteral(R"(
wait-shown 60
wait-frames 3 60
key Escape
sleep 300
menu Window > Materials
wait-widget 10 @materialList
click-row Cone shade | @materialList
wait-widget 10 @diffuse
drop-file 0.5 0.25 %2 | @realtimeView
wait-widget 10 @textureDropDialog
hover-at 0.5 0.5 Diffuse
click Diffuse
wait-gone 10 @textureDropDialog
wait-widget 10 @diffuse.texture
click @diffuse.texture
wait-widget 10 @mappingPosition
click @mappingPosition
wait-widget 10 @textureMappingPanel
sleep 500
wait-frames 16 60
frame %1-before.png
handle 0 centre
drag-handle 0 any 0.05 0.05
sleep 500
wait-frames 16 60
frame %1-moved.png
click @mappingDone
wait-gone 10 @textureMappingPanel
key Ctrl+Z
sleep 500
wait-frames 16 60
frame %1-undone.png
close
)")
                                                   .arg(frames, picture));
    ASSERT_TRUE(result.finished) << dump(result);
    EXPECT_EQ(result.exitCode, 0) << dump(result);
    EXPECT_FALSE(result.line(QStringLiteral("handle ")).endsWith(QStringLiteral("none"))) << dump(result);
    const QImage before(frames + "-before.png"), moved(frames + "-moved.png"), undone(frames + "-undone.png");
    for (const QImage *frame : {&before, &moved, &undone})
        ASSERT_FALSE(frame->isNull()) << dump(result);
    // The panel lies over the view, which keeps its size; the stripes are
    // finer than any cell, so the pictures are compared pixel by pixel on
    // the shade.
    for (const QImage *frame : {&moved, &undone})
        ASSERT_EQ(frame->size(), before.size()) << dump(result);
    const auto apart = [](const QImage &a, const QImage &b) {
        const QRect shade(int(0.3 * a.width()), int(0.14 * a.height()), int(0.4 * a.width()), int(0.24 * a.height()));
        return meanDifference(a.copy(shade), b.copy(shade));
    };
    const double move = apart(before, moved), back = apart(before, undone);
    EXPECT_GT(move, 6.0) << "the stripes moved on the shade" << dump(result);
    EXPECT_LT(back, move / 4) << move << " " << back;
    const QColor striped = cellColour(undone, 0.5, 0.25);
    EXPECT_GT(striped.greenF() + striped.blueF(), 2.5 * striped.redF()) << "undo keeps the texture";
}

} // namespace
