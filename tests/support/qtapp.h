#pragma once

// One QApplication per test process, on the offscreen platform unless the
// environment chose another. Widget tests call this before making widgets.

#include <QtCore/QBuffer>
#include <QtCore/QByteArray>
#include <QtGui/QColor>
#include <QtGui/QImage>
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
