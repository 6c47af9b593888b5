// The floor of the viewer's first picture: Qt and GL start-up alone. A full
// screen window whose one child is a GL widget with the viewer's context
// (the default format, a compatibility profile) clears one frame; the
// program prints the seconds from its process start to that frame's swap
// ("first_swap=<s>") and ends. BM_Program starts it beside the viewer.
#include <QtCore/QTimer>
#include <QtGui/QOpenGLContext>
#include <QtGui/QOpenGLFunctions>
#include <QtGui/QScreen>
#include <QtWidgets/QApplication>
#include <QtWidgets/QOpenGLWidget>
#include <QtWidgets/QVBoxLayout>
#include <QtWidgets/QWidget>

#include <cstdio>

#include "support/testdriver/processclock.h"

namespace {

class ClearWidget : public QOpenGLWidget {
protected:
    void paintGL() override
    {
        QOpenGLFunctions *f = context()->functions();
        f->glClearColor(0.38f, 0.38f, 0.38f, 1.0f);
        f->glClear(GL_COLOR_BUFFER_BIT);
    }
};

} // namespace

int main(int argc, char **argv)
{
    // The viewer's application attributes.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts, true);
    QCoreApplication::setAttribute(Qt::AA_NativeWindows, false);
    QCoreApplication::setAttribute(Qt::AA_DontCreateNativeWidgetSiblings, true);
    QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps, true);
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling, true);
    QApplication app(argc, argv);
    QWidget window;
    auto *gl = new ClearWidget;
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(gl);
    double swapped = -1.0;
    QObject::connect(gl, &QOpenGLWidget::frameSwapped, &app, [&] {
        if (swapped < 0) {
            swapped = viewer::sinceProcessStart();
            QTimer::singleShot(0, &app, &QCoreApplication::quit);
        }
    });
    // Bounded: a display that never shows the window ends the run too.
    QTimer::singleShot(60000, &app, &QCoreApplication::quit);
    if (QScreen *screen = QGuiApplication::primaryScreen())
        window.setGeometry(screen->geometry());
    window.showFullScreen();
    app.exec();
    if (swapped < 0)
        return 1;
    std::printf("first_swap=%.3f peak_rss=%.1f\n", swapped, viewer::peakResidentMiB());
    return 0;
}
