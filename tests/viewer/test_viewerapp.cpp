// The application object, its start event and command line, and the
// identifier meta types. One ViewerApp for the whole process.
#include <gtest/gtest.h>

#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>
#include <QtCore/QTimer>
#include <QtGui/QFileOpenEvent>
#include <QtTest/QSignalSpy>

#include "qtmessages.h"
#include "rtapi/values/vyrids.h"
#include "viewer/windows/mainwindow.h"
#include "viewer/app/viewerapp.h"
#include "viewer/app/viewerconstants.h"
#include "viewer/app/viewermain.h"
#include "viewer/windows/welcomewindow.h"
#include "vyrcore/ksettings.h"
#include "vyrcore/vyrcore.h"
#include "vyrwidgets/view/keystateinformation.h"
#include "vyrwidgets/dialogs/kmessagebox.h"

namespace {

// Shared by the tests that need a running application: the first call of app() creates it, later
// calls return the same object with whatever state earlier tests left in it, and the environment
// below deletes it after the last test. It stays null when a filter selects only tests that never
// call app(), and deleting null does nothing.
viewer::ViewerApp *g_app = nullptr;

// The application goes before the process exits: a GL context of its
// windows must not outlive it into the static destructors.
class AppTeardown : public testing::Environment {
public:
    void TearDown() override
    {
        delete g_app;
        g_app = nullptr;
    }
};
// Registration happens during static initialization, before the tests run. GoogleTest takes
// ownership of the environment, so nothing here deletes it.
testing::Environment *const g_teardown = testing::AddGlobalTestEnvironment(new AppTeardown);

viewer::ViewerApp &app()
{
    // Qt keeps a reference to argc and uses argv for as long as the application lives, so both are
    // static. The count is 5 because the closing null pointer is not an argument.
    static int argc = 5;
    // Writable arrays, since argv needs char * and not literals. The start event test expects
    // "abc" and pkg.zvp from these; other.zvp and -x must change neither.
    static char a0[] = "solvane-viewer", a1[] = "--pw=abc", a2[] = "pkg.zvp", a3[] = "other.zvp", a4[] = "-x";
    static char *argv[] = {a0, a1, a2, a3, a4, nullptr};
    // Qt picks its platform plugin while the application is constructed, so this has to come
    // first. A value set from outside wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (!g_app)
        g_app = new viewer::ViewerApp(argc, argv);
    return *g_app;
}

TEST(StartArguments, CommandLineForms)
{
    // Each row starts with the program name "v", which is never taken as the file. In the single
    // dash row -pw consumes no value, so "secret" becomes the first positional argument, hence the
    // file, and a.zvp is dropped as a second one.
    struct {
        const char *name;
        QStringList arguments;
        const char *file;
        const char *password;
    } const cases[] = {
        {"none", {"v"}, "", ""},
        {"password as next argument", {"v", "--pw", "secret", "a.zvp"}, "a.zvp", "secret"},
        {"password joined by equals", {"v", "--pw=secret", "a.zvp"}, "a.zvp", "secret"},
        {"single dash is two unknown letters", {"v", "-pw", "secret", "a.zvp"}, "secret", ""},
        {"two files", {"v", "a.zvp", "b.zvp"}, "a.zvp", ""},
        {"missing value", {"v", "a.zvp", "--pw"}, "a.zvp", ""},
        {"unknown option", {"v", "--help", "a.zvp"}, "a.zvp", ""},
    };
    for (const auto &c : cases) {
        const viewer::StartArguments parsed = viewer::parseStartArguments(c.arguments);
        EXPECT_EQ(parsed.fileName, QString::fromUtf8(c.file)) << c.name;
        EXPECT_EQ(parsed.password, QString::fromUtf8(c.password)) << c.name;
    }
}

TEST(ViewerApp, StartEventCreatesTheMainWindowOnceWithTheCommandLine)
{
    viewer::ViewerApp &a = app();
    EXPECT_EQ(QThread::currentThread()->objectName(), QStringLiteral("Main"));
    EXPECT_NE(KeyStateInformation::instance(), nullptr);
    QTemporaryDir settings;
    // Set before the start event is delivered, so that what the start reads or writes goes to the
    // temporary directory.
    KSettings::setFilePath(settings.filePath(QStringLiteral("settings.xml")));

    QSignalSpy opened(&a, &viewer::ViewerApp::fileOpenEvent);
    QFileOpenEvent early(QStringLiteral("/tmp/early.zvp"));
    // sendEvent delivers synchronously, so the pending file can be checked at once, with no event
    // loop running.
    EXPECT_TRUE(QCoreApplication::sendEvent(&a, &early));
    EXPECT_EQ(a.pendingFile(), QStringLiteral("/tmp/early.zvp"));

    // The command line's package does not exist: its open ends in a box,
    // which ends the loop here.
    std::vector<KMessageBox::Request> boxes;
    // The hook answers in place of a user. The zero timer fires only once control is back in an
    // event loop, so the box gets its answer before exit(0) takes effect. The hook refers to the
    // local boxes and is therefore removed after exec().
    KMessageBox::setAnswerHook([&](const KMessageBox::Request &request) {
        boxes.push_back(request);
        QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
        return QMessageBox::Ok;
    });
    viewertest::QtMessages messages;
    // Posted rather than sent, so it is handled inside exec(). Qt owns and deletes a posted event,
    // hence the new.
    QCoreApplication::postEvent(&a, new QEvent(viewer::kStartEventType));
    // If no box ever appears, the loop ends after 20 seconds with code 3 and the next check fails
    // instead of hanging.
    QTimer::singleShot(20000, &a, [] { QCoreApplication::exit(3); });
    EXPECT_EQ(a.exec(), 0);
    KMessageBox::setAnswerHook(nullptr);
    EXPECT_TRUE(a.started());
    EXPECT_EQ(a.startArguments().fileName, QStringLiteral("pkg.zvp"));
    EXPECT_EQ(a.startArguments().password, QStringLiteral("abc"));
    auto *window = qobject_cast<viewer::MainWindow *>(a.mainWindow());
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(window->isVisible()) << "hidden until a scene shows";
    EXPECT_TRUE(window->welcomeWindow()->isVisible());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes.front().title, QStringLiteral("Missing Package File"));
    EXPECT_TRUE(boxes.front().text.contains(QStringLiteral("pkg.zvp")));
    EXPECT_FALSE(messages.contains(QStringLiteral("abc"))) << "the password is never logged";

    // A sent event stays with the caller, so it can live on the stack.
    QEvent again(viewer::kStartEventType);
    EXPECT_TRUE(QCoreApplication::sendEvent(&a, &again));
    EXPECT_EQ(a.mainWindow(), window) << "one main window";
    // The early file-open event was kept, never told; a later one is.
    EXPECT_TRUE(opened.isEmpty());
    QFileOpenEvent late(QStringLiteral("/tmp/late.zvp"));
    EXPECT_TRUE(QCoreApplication::sendEvent(&a, &late));
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.first().first().toString(), QStringLiteral("/tmp/late.zvp"));
    EXPECT_TRUE(a.pendingFile().isEmpty());
}

TEST(ViewerApp, NamesAndIdentifierTypes)
{
    EXPECT_EQ(viewer::applicationName(), QStringLiteral("Solvane Viewer 8"));
    viewer::registerIdentifierMetaTypes();
    // The second call shows that registering again does no harm.
    viewer::registerIdentifierMetaTypes();
    for (const char *name : {"vyr::MaterialId", "vyr::ObjectId", "vyr::GroupItemId"}) {
        // QMetaType::type gives 0 for an unregistered name.
        const int id = QMetaType::type(name);
        ASSERT_NE(id, 0) << name;
        EXPECT_EQ(QMetaType::sizeOf(id), 4) << name;
        EXPECT_TRUE(QMetaType::typeFlags(id) & QMetaType::NeedsConstruction);
        void *value = QMetaType::create(id);
        EXPECT_EQ(static_cast<vyr::MaterialId *>(value)->value, -1) << name;
        QMetaType::destroy(id, value);
    }
    // Qt hands out ids for custom types in ascending order, so this pins MaterialId being
    // registered before ObjectId.
    EXPECT_LT(QMetaType::type("vyr::MaterialId"), QMetaType::type("vyr::ObjectId"));
}

TEST(ViewerApp, ResourceTreesHoldTheNamedFiles)
{
    app();
    viewer::registerResourceTrees();
    for (const char *path : {":/res/solvane_light.style", ":/res/solvane_dark.style", ":/res/viewer/icon_128.png",
                             ":/res/powered-by-Solvane.png", ":/ui/misc/checkmark_context.svg",
                             ":/ui/misc/empty.svg", ":/res/shaders/flat_color.vert"})
        EXPECT_TRUE(QFile::exists(QString::fromLatin1(path))) << path;
    // Each tree is removed and put back in turn. The file vanishing in between shows that no other
    // registration supplies it, and the closing register calls leave the resources complete again.
    EXPECT_EQ(viewer::unregisterBaseResourceTree(), 1);
    EXPECT_FALSE(QFile::exists(QStringLiteral(":/res/solvane_light.style")));
    EXPECT_EQ(viewer::registerBaseResourceTree(), 1);
    EXPECT_TRUE(QFile::exists(QStringLiteral(":/res/solvane_light.style")));
    EXPECT_EQ(viewer::unregisterUiResourceTree(), 1);
    EXPECT_FALSE(QFile::exists(QStringLiteral(":/ui/misc/empty.svg")));
    EXPECT_EQ(viewer::registerUiResourceTree(), 1);
    EXPECT_TRUE(QFile::exists(QStringLiteral(":/ui/misc/empty.svg")));
}

} // namespace
