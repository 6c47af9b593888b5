/*
 * Parses the start arguments and runs the application object that creates the main window.
 * Construction makes no window: the start event reaches event(), which calls start to read the
 * arguments, create the window and hand it to the hook. A hook therefore has to be set before that
 * event is handled. A file-open event that arrives earlier is held as the pending file.
 */
#include "viewer/app/viewerapp.h"

#include <QtCore/QCommandLineParser>
#include <QtCore/QThread>
#include <QtGui/QFileOpenEvent>

#include "viewer/windows/mainwindow.h"
#include "vyrcore/vyrcore.h"
#include "vyrrender/core/vyrtsan.h"
#include "vyrwidgets/view/keystateinformation.h"

namespace viewer {

namespace {

ViewerApp::MainWindowHook &mainWindowHook()
{
    static ViewerApp::MainWindowHook hook;
    return hook;
}

} // namespace

StartArguments parseStartArguments(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Solvane Viewer"));
    parser.addPositionalArgument(QStringLiteral("filename"), QStringLiteral("File to open."), QString());
    // Only "--pw" works: the parser reads "-pw" as the short options p and w.
    parser.addOption(QCommandLineOption(QStringList{QStringLiteral("pw")}, QStringLiteral("password"),
                                        QStringLiteral("password"), QString()));
    // Errors are not reported: the program starts with what could be read.
    parser.parse(arguments);
    StartArguments result;
    const QStringList positional = parser.positionalArguments();
    if (!positional.isEmpty())
        result.fileName = positional.first();
    result.password = parser.value(QStringLiteral("pw"));
    return result;
}

ViewerApp::ViewerApp(int &argc, char **argv) : QApplication(argc, argv)
{
    QThread::currentThread()->setObjectName(QStringLiteral("Main"));
    KeyStateInformation::instance();
}

ViewerApp::~ViewerApp()
{
    vyr::vyrcore::clearResources();
    // Destroyed here, before QApplication's own destructor, because widgets need a living
    // application object.
    m_mainWindow.reset();
}

// An event posted from the render thread crosses inside Qt's queue, where
// the thread checker sees no ordering, and the application's event filters
// read it before its receiver acquires what the sender released.
bool ViewerApp::notify(QObject *receiver, QEvent *event)
{
    vyr_tsan_acquire(event);
    return QApplication::notify(receiver, event);
}

bool ViewerApp::event(QEvent *event)
{
    if (event->type() == kStartEventType) {
        if (!m_started)
            start();
        return true;
    }
    if (event->type() == QEvent::FileOpen) {
        // Before the window exists only the latest file is kept; pendingFile returns it.
        m_pendingFile = static_cast<QFileOpenEvent *>(event)->file();
        if (m_mainWindow) {
            emit fileOpenEvent(m_pendingFile);
            m_pendingFile.clear();
        }
        return true;
    }
    return QApplication::event(event);
}

void ViewerApp::start()
{
    // Set before the window is built, so a start event handled meanwhile cannot build a second
    // one.
    m_started = true;
    m_arguments = parseStartArguments(arguments());
    auto *window = new MainWindow(m_arguments.fileName, m_arguments.password);
    m_mainWindow.reset(window);
    // mainWindow() already returns the window when the hook runs.
    if (mainWindowHook())
        mainWindowHook()(window);
}

void ViewerApp::setMainWindowHook(MainWindowHook hook) { mainWindowHook() = std::move(hook); }

} // namespace viewer
