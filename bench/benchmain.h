#pragma once

// The start and end every viewer benchmark shares: an offscreen Qt
// application, settings kept in a scratch folder, then the benchmarks.

#include <benchmark/benchmark.h>

#include <optional>

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QProcessEnvironment>
#include <QtCore/QStringList>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QApplication>

#include "vyrcore/ksettings.h"

namespace benchsupport {

// The scratch folder of this run, removed at exit.
inline QTemporaryDir &workFolder()
{
    static QTemporaryDir folder;
    return folder;
}

// The settings, temporary and runtime folders a run of the program keeps
// under `root`; the runtime one private, as Qt wants it.
inline void makeProgramFolders(const QTemporaryDir &root)
{
    for (const char *folder : {"settings", "tmp", "runtime"})
        QDir(root.path()).mkpath(QLatin1String(folder));
    QFile::setPermissions(root.filePath(QStringLiteral("runtime")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// The program beside the benchmark, to run on the display; empty, and the
// benchmark skipped, without one.
inline QString programOnDisplay(benchmark::State &state)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        state.SkipWithError("no display");
        return {};
    }
    return QCoreApplication::applicationDirPath() + QStringLiteral("/solvane-viewer");
}

// A driver script of `text` in `root`, by its path.
inline QString writeScript(const QTemporaryDir &root, const QByteArray &text)
{
    const QString script = root.filePath(QStringLiteral("script.txt"));
    QFile file(script);
    if (file.open(QIODevice::WriteOnly))
        file.write(text);
    return script;
}

// This process's environment for a program run on the display, its folders
// those makeProgramFolders made under `root`.
inline QProcessEnvironment programEnvironment(const QTemporaryDir &root)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("SOLVANEVIEWER8"), root.filePath(QStringLiteral("settings")));
    env.insert(QStringLiteral("TMPDIR"), root.filePath(QStringLiteral("tmp")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), root.filePath(QStringLiteral("runtime")));
    return env;
}

// The report lines of `program` run with `arguments` on the driver script
// `script` in `env`; none when it did not end within `timeoutMs`.
inline std::optional<QStringList> runScript(const QString &program, const QStringList &arguments,
                                            QProcessEnvironment env, const QString &script, int timeoutMs)
{
    env.insert(QStringLiteral("SOLVANE_VIEWER_TEST_SCRIPT"), script);
    QFile::remove(script + QStringLiteral(".out"));
    QProcess process;
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start(program, arguments);
    if (!process.waitForStarted(10000) || !process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished(5000);
        return std::nullopt;
    }
    QFile out(script + QStringLiteral(".out"));
    out.open(QIODevice::ReadOnly);
    return QString::fromUtf8(out.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Runs the benchmarks named on the command line; cleanUp runs after them
// while the application still lives.
inline int runBenchmarks(int argc, char **argv, void (*cleanUp)() = nullptr)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    KSettings::setFilePath(workFolder().filePath(QStringLiteral("settings.ini")));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (cleanUp)
        cleanUp();
    return 0;
}

} // namespace benchsupport
