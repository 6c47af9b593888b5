#pragma once

// One QApplication per test process, on the offscreen platform unless the
// environment chose another. Widget tests call this before making widgets.

#include <gtest/gtest.h>

#include <QtCore/QBuffer>
#include <QtCore/QByteArray>
#include <QtGui/QColor>
#include <QtGui/QImage>
#include <QtWidgets/QApplication>

#include <cstdlib>

#include "vyrrender/core/vyrgldriverhold.h"

namespace testsupport {

// The application goes when the tests end, before the process's static
// destructors: Qt's own globals (the per-thread font cache among them) are
// destroyed there, and an application destroyed after them could no longer
// free what it made with them.
class WidgetAppTeardown : public testing::Environment {
public:
    static QApplication *&app()
    {
        static QApplication *instance = nullptr;
        return instance;
    }
    void TearDown() override
    {
        // Qt's offscreen platform on a display makes its GL contexts through
        // GLX: a driver already loaded is kept past the application.
        vyr::holdMesaGlDriver(true);
        delete app();
        app() = nullptr;
    }
};
inline const bool widgetAppTeardownAdded = (testing::AddGlobalTestEnvironment(new WidgetAppTeardown), true);

inline QApplication &widgetApp()
{
    if (auto *existing = qobject_cast<QApplication *>(QCoreApplication::instance()))
        return *existing;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "vyrtest";
    static char *argv[] = {name, nullptr};
    WidgetAppTeardown::app() = new QApplication(argc, argv);
    return *WidgetAppTeardown::app();
}

// widgetApp() on the window system (xcb with GLX) unless the environment
// chose another: for tests that draw through a real GL context.
inline QApplication &glWidgetApp()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    return widgetApp();
}

// The PNG bytes of a picture of one colour.
inline QByteArray pngOfColor(int width, int height, const QColor &color)
{
    QImage picture(width, height, QImage::Format_RGB32);
    picture.fill(color);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return png;
}

} // namespace testsupport
