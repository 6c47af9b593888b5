#pragma once

// The start and end every viewer benchmark shares: an offscreen Qt
// application, settings kept in a scratch folder, then the benchmarks.

#include <benchmark/benchmark.h>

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
