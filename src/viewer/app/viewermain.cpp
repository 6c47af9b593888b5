#include "viewer/app/viewermain.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDebug>
#include <QtCore/QMetaType>
#include <QtGui/QIcon>

#include <GL/freeglut.h>

#include <sys/resource.h>

#include "kscene/metadata/kmetadatareport.h"
#include "rtapi/values/vyrids.h"
#include "viewer/app/crashdump.h"
#include "viewer/app/processutils.h"
#include "viewer/app/settingsfile.h"
#include "viewer/app/settingswriter.h"
#include "viewer/app/systemutils.h"
#include "viewer/app/viewerapp.h"
#include "viewer/app/viewerconstants.h"
#include "viewer/document/kengine.h"
#include "viewer/windows/centralwidget.h"
#include "viewer/windows/zipprompts.h"
#include "vyrcore/ksettings.h"
#include "vyrwidgets/dialogs/kmessagebox.h"

// Outside any namespace, as rcc names them.
static void initOpenGLUtilityTree() { Q_INIT_RESOURCE(opengl_utility); }
static void initEditorTree() { Q_INIT_RESOURCE(solvane_editor); }
static void initViewerTree() { Q_INIT_RESOURCE(solvane_viewer); }
static void initUiTree() { Q_INIT_RESOURCE(solvane_ui); }
static void initBaseTree() { Q_INIT_RESOURCE(solvane_base); }
static void cleanupUiTree() { Q_CLEANUP_RESOURCE(solvane_ui); }
static void cleanupBaseTree() { Q_CLEANUP_RESOURCE(solvane_base); }

namespace viewer {

namespace {

// Registered by name, size and construction helpers only, so that the
// registration agrees with any other place that registers the same type.
template <class T>
int registerIdType(const char *name)
{
    static int id = 0;
    if (id != 0)
        return id;
    id = QMetaType::registerNormalizedType(
        QByteArray(name), QtMetaTypePrivate::QMetaTypeFunctionHelper<T>::Destruct,
        QtMetaTypePrivate::QMetaTypeFunctionHelper<T>::Construct, int(sizeof(T)),
        QMetaType::NeedsConstruction | QMetaType::NeedsDestruction | QMetaType::WasDeclaredAsMetaType, nullptr);
    return id;
}

// freeglut ends the process when it finds no display; only try where Qt
// will use one.
bool glutCanOpenDisplay()
{
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (!platform.isEmpty() && !platform.startsWith("xcb"))
        return false;
    return !qgetenv("DISPLAY").isEmpty();
}

} // namespace

void registerIdentifierMetaTypes()
{
    registerIdType<vyr::MaterialId>("vyr::MaterialId");
    registerIdType<vyr::ObjectId>("vyr::ObjectId");
    registerIdType<vyr::GroupItemId>("vyr::GroupItemId");
}

void registerResourceTrees()
{
    initOpenGLUtilityTree();
    initEditorTree();
    initViewerTree();
    initUiTree();
    initBaseTree();
}

int registerUiResourceTree()
{
    initUiTree();
    return 1;
}

int unregisterUiResourceTree()
{
    cleanupUiTree();
    return 1;
}

int registerBaseResourceTree()
{
    initBaseTree();
    return 1;
}

int unregisterBaseResourceTree()
{
    cleanupBaseTree();
    return 1;
}

void prepareProcess(int &argc, char **argv)
{
    // Below normal, as the desktop's interactive programs are.
    ::setpriority(PRIO_PROCESS, 0, 5);
    installCrashDumpWriter();
    if (glutCanOpenDisplay())
        glutInit(&argc, argv);
    registerIdentifierMetaTypes();
    setPluginLibraryPaths(argc > 0 ? argv[0] : nullptr);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts, true);
    QCoreApplication::setAttribute(Qt::AA_NativeWindows, false);
    QCoreApplication::setAttribute(Qt::AA_DontCreateNativeWidgetSiblings, true);
    QCoreApplication::setOrganizationName(QLatin1String(kOrganizationName));
    QCoreApplication::setApplicationName(applicationName());
}

void installMetadataWriter()
{
    CentralWidget::setMetadataWriter([](const std::string &path, int kind, KEngine *engine) {
        return engine && metadata::writeScreenshotMetadata(path, kind, *engine);
    });
}

int viewerMain(int argc, char **argv)
{
    QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps, true);
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling, true);
    int result = 0;
    {
        ViewerApp app(argc, argv);
        // A logout's SIGTERM or a terminal's SIGINT leaves through the event
        // loop, as closing the window does.
        installSignalHandler(quitOnSignal);
        QString notice;
        const QString error = initializeSettings(&notice);
        if (!error.isEmpty())
            qWarning().noquote() << "Settings:" << error;
        const auto store = KSettings::backend();
        // A store bound to no file is one that must not replace the file.
        SettingsWriter writer(store->path().isEmpty() ? nullptr : store);
        app.setQuitOnLastWindowClosed(true);
        const QPixmap icon = QIcon(QStringLiteral(":/res/viewer/icon_128.png")).pixmap(QSize(128, 128));
        app.setWindowIcon(QIcon(icon));
        registerResourceTrees();
        installZipPrompts();
        installMetadataWriter();
        QCoreApplication::postEvent(&app, new QEvent(kStartEventType), Qt::NormalEventPriority);
        // After the start event: the windows are there, and a test's driver too.
        if (!notice.isEmpty())
            QMetaObject::invokeMethod(
                &app,
                [notice] {
                    KMessageBox::warning(nullptr, QCoreApplication::translate("viewer::Settings", "Settings File"),
                                         notice);
                },
                Qt::QueuedConnection);
        result = app.exec();
        writer.flush();
    }
    // Also what the windows stored as they went.
    if (!KSettings::backend()->path().isEmpty())
        saveSettings();
    return result;
}

} // namespace viewer
