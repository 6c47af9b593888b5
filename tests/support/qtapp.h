#pragma once

// One QApplication per test process, on the offscreen platform unless the
// environment chose another. Widget tests call this before making widgets.

#include <QtCore/QByteArray>
#include <QtWidgets/QApplication>

#include <cstdlib>

namespace testsupport {

inline QApplication &widgetApp()
{
    if (auto *existing = qobject_cast<QApplication *>(QCoreApplication::instance()))
        return *existing;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "vyrtest";
    static char *argv[] = {name, nullptr};
    static QApplication app(argc, argv);
    return app;
}

} // namespace testsupport
