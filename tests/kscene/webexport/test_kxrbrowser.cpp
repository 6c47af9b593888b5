// The exported page in a real browser: headless Chromium opens My/My.html,
// every frame loads without a console error, and a pointer drag turns the
// product to another frame. A page with a missing frame fails the same
// check.
#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>

#include "kscene/webexport/kxroutput.h"
#include "kscene/webexport/kxrsettings.h"
#include "support/qtapp.h"
#include "xrfixture.h"

#ifndef VYR_XR_BROWSER_CHECK
#error "the check script's path is given by the build"
#endif

namespace {

// Carries one run of the external check script back to the test. check() starts python3 on the
// exported page, waits for it and fills in the exit code and output, which the test compares first
// for the whole export and then with one frame removed.
struct Result {
    // Stays -1 when the script times out or cannot start, so it matches neither the 0 nor the 1
    // the test expects.
    int exitCode = -1;
    QString output;
};

Result check(const QString &chromium, const QString &page, int frames)
{
    QProcess process;
    // Merging stderr puts a Python traceback into the text the failing expectations print.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("python3"), {QStringLiteral(VYR_XR_BROWSER_CHECK), chromium, page,
                                              QStringLiteral("SolvaneXR"), QString::number(frames)});
    Result r;
    if (!process.waitForFinished(150000)) {
        process.kill();
        // Reaps the killed process before QProcess is destroyed.
        process.waitForFinished(10000);
        r.output = QStringLiteral("the check did not end");
        return r;
    }
    // After a crash exitCode() means nothing, so -1 stands in.
    r.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    r.output = QString::fromUtf8(process.readAll());
    return r;
}

TEST(XRBrowser, TheExportedPageTurnsThePointerDragsIt)
{
    const QString chromium = QStandardPaths::findExecutable(QStringLiteral("chromium"));
    if (chromium.isEmpty())
        FAIL() << "chromium is not installed (scripts/packages.txt lists it)";
    if (QStandardPaths::findExecutable(QStringLiteral("python3")).isEmpty())
        FAIL() << "python3 is not installed (scripts/packages.txt lists it)";
    testsupport::widgetApp();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    KXRSettings settings;
    settings.name = QStringLiteral("My");
    settings.folder = dir.filePath(QStringLiteral("out"));
    settings.hFrames = 18;
    settings.vFrames = 1;
    const QString frames = dir.filePath(QStringLiteral("frames"));
    // The 18 agrees with hFrames times vFrames (18 x 1) and with the count given to check().
    xrtest::writeFrames(frames, 0, 18, "jpg", 64);
    ASSERT_TRUE(finishXROutput(settings, frames, nullptr));
    const QString page = QDir(settings.folder).filePath(QStringLiteral("My/My.html"));

    const Result good = check(chromium, page, 18);
    EXPECT_EQ(good.exitCode, 0) << good.output.toStdString();
    EXPECT_TRUE(good.output.contains(QStringLiteral("\"errors\": []"))) << good.output.toStdString();

    // Asserted, since a wrong name here would leave the second run checking an intact page.
    ASSERT_TRUE(QFile::remove(QDir(settings.folder).filePath(QStringLiteral("My/My/0_5.jpg"))));
    const Result broken = check(chromium, page, 18);
    EXPECT_EQ(broken.exitCode, 1) << broken.output.toStdString();
    // An uncaught Python exception also exits with 1, so the message must confirm the cause.
    EXPECT_TRUE(broken.output.contains(QStringLiteral("could not load"))) << broken.output.toStdString();
}

} // namespace
