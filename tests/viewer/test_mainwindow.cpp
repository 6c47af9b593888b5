// The main window: its menus, the recent-packages menu with previews, the
// open from the command line and from the running view, full screen and
// the return to a window, and the setup dialog made after every load.
#include <gtest/gtest.h>

#include <QtCore/QFileInfo>
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtGui/QGuiApplication>
#include <QtGui/QKeyEvent>
#include <QtGui/QScreen>
#include <QtTest/QSignalSpy>
#include <QtWidgets/QApplication>
#include <QtWidgets/QFrame>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListView>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QProgressDialog>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QDockWidget>
#include <QtWidgets/QToolButton>
#include <QtTest/QTest>

#include "packagewriter.h"
#include "support/qtapp.h"
#include "support/testsupport.h"
#include "viewer/package/bundleloader.h"
#include "viewer/windows/centralwidget.h"
#include "viewer/windows/materialchoice.h"
#include "viewer/windows/materialsdock.h"
#include "kscene/materialgraph/ui/editor/materialedit/kmaterialeditwidget.h"
#include "viewer/windows/viewertoolhost.h"
#include "kscene/materialgraph/core/manager/kmaterialmanager.h"
#include "vyrwidgets/basic/knotificationaction.h"
#include "vyrwidgets/panels/knotificationbar.h"
#include "rtapi/api/vyrrt_api.h"
#include "viewer/windows/mainwindow.h"
#include "viewer/app/settingsfile.h"
#include "viewer/update/updatechecker.h"
#include "viewer/document/viewerscene.h"
#include "viewer/windows/welcomepages.h"
#include "viewer/windows/welcomewindow.h"
#include "vyrcore/ksettings.h"
#include "vyrcore/kundocommand.h"
#include "vyrcore/kundostack.h"
#include "vyrwidgets/dialogs/kmessagebox.h"
#include "vyrwidgets/dialogs/kfiledialog.h"
#include "kscene/hdri/editor/controllers/kenvironmentctrl.h"
#include "kscene/hdri/ienvmanager.h"
#include "kscene/studios/studiomanager.h"
#include "kscene/studios/ui/collapsiblelistview.h"
#include "kscene/studios/ui/kstudioshierarchymodel.h"
#include "kscene/studios/ui/studiodockwidget.h"
#include "kscene/hdri/editor/models/environmentlistmodel.h"
#include "vyrwidgets/basic/kwidgets.h"

namespace {

using viewertest::cube;
using viewertest::writePackage;

// Runs a real main window through package opens, menus, docks and shutdown, and checks what the
// window, its welcome window and its document report. The fixture sends settings to a temporary
// file and answers message boxes through a hook, so that a test goes on without a user and can
// read the titles in m_boxes afterwards. Tests that need a scene build the window with a package
// or call openBundle, then pump events until a spy on sceneLoaded has counted the wanted number of
// loads. Opens finish only while events run, so nothing about the scene may be checked before that
// wait.
class MainWindowTest : public testing::Test {
protected:
    void SetUp() override
    {
        testsupport::widgetApp();
        // The path is set before the first KSettings write, so the emptied recent list goes into
        // this test's own file and no earlier list can show up in the menu.
        KSettings::setFilePath(QString::fromStdString(m_dir.file("settings.xml")));
        KSettings(QStringLiteral("misc")).setValue(QStringLiteral("recent_files"), QVariantList());
        // A message is answered with Ok at once and leaves its title in m_boxes. An unexpected
        // message therefore does not stop a test but appears as an extra entry, which is why
        // several checks print the joined list.
        KMessageBox::setAnswerHook([this](const KMessageBox::Request &r) {
            m_boxes << r.title;
            return QMessageBox::Ok;
        });
    }
    void TearDown() override
    {
        // The window goes while the hook still stands, so a message raised as it closes down is
        // still answered. Left to member destruction, it would outlive m_boxes, which is declared
        // after it and which the hook writes to.
        m_window.reset();
        KMessageBox::setAnswerHook(nullptr);
    }

    QString path(const char *name) const { return QString::fromStdString(m_dir.file(name)); }
    // Writes a package with the cube as its only entry and returns its full path. The name decides
    // the window title later: "cube.zvp" gives "Solvane Viewer - cube.zvp" and the scene name
    // "cube".
    QString package(const char *name)
    {
        const QString file = path(name);
        writePackage(file, {{"cube.qsn", cube()}});
        return file;
    }
    bool waitLoaded(QSignalSpy &loaded, int count)
    {
        // The count is the spy's running total, so the second open on the same spy is awaited with
        // 2. Ten milliseconds caps one round of events and is not a delay; after 3000 rounds the
        // result is false instead of an endless wait.
        for (int i = 0; i < 3000 && loaded.size() < count; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return loaded.size() >= count;
    }
    // The overlay follows the first picture on screen.
    bool waitPresentation()
    {
        for (int i = 0; i < 3000 && !m_window->centralView()->hasPresentationWidget(); ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return m_window->centralView()->hasPresentationWidget();
    }

    // Declared first and so destroyed last: the directory object outlives the window that opens
    // files from it.
    testsupport::TempDir m_dir;
    std::unique_ptr<viewer::MainWindow> m_window;
    QStringList m_boxes;
};

TEST_F(MainWindowTest, WithoutAPackageOnlyTheWelcomeWindowShowsAndTheMenusAreInPlace)
{
    m_window = std::make_unique<viewer::MainWindow>();
    // Work the constructor leaves in the event queue gets a few rounds to run, so that a main
    // window shown late would be caught by the next check.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    EXPECT_FALSE(m_window->isVisible());
    EXPECT_TRUE(m_window->welcomeWindow()->isVisible());
    EXPECT_EQ(m_window->welcomeWindow()->pages()->currentIndex(), viewer::WelcomeWindow::kOpenPage);
    EXPECT_TRUE(m_window->sceneName().isEmpty());
    EXPECT_EQ(m_window->setupProgress(), nullptr);

    QStringList menus;
    for (QAction *menu : m_window->menuBar()->actions())
        menus << menu->text();
    // The Window menu holds the Studios dock.
    EXPECT_EQ(menus, (QStringList{"&File", "&Edit", "&Window", "&Help"}));
    EXPECT_EQ(m_window->openAction()->text(), QStringLiteral("&Open..."));
    EXPECT_EQ(m_window->openAction()->shortcut(), QKeySequence(QStringLiteral("Ctrl+O")));
    EXPECT_EQ(m_window->exitAction()->shortcut(), QKeySequence(QStringLiteral("Ctrl+Q")));
    EXPECT_EQ(m_window->preferencesAction()->text(), QStringLiteral("Preferences..."));
    EXPECT_EQ(m_window->preferencesAction()->menuRole(), QAction::PreferencesRole);
    // The bindings differ between platforms and the list may be empty, so it is compared with what
    // Qt reports here and not with a fixed key.
    EXPECT_EQ(m_window->preferencesAction()->shortcuts(), QKeySequence::keyBindings(QKeySequence::Preferences));
    EXPECT_EQ(m_window->aboutAction()->text(), QStringLiteral("About Solvane Viewer..."));
    EXPECT_TRUE(m_window->aboutAction()->shortcut().isEmpty());
    const QList<QAction *> file = m_window->menuBar()->actions().first()->menu()->actions();
    // Separators count as actions, so the positions below are exact: the recent menu is at 1, the
    // script item at 2 and the separator at 3. A new item in the File menu shifts them.
    ASSERT_EQ(file.size(), 5);
    EXPECT_EQ(file.at(1)->menu(), m_window->recentMenu());
    EXPECT_EQ(m_window->recentMenu()->title(), QStringLiteral("Open Recent"));
    EXPECT_EQ(file.at(2)->text(), QStringLiteral("Run Script..."));
    EXPECT_TRUE(file.at(3)->isSeparator());

    // The dialogs run modally over the window.
    auto modalOf = [](QAction *action) {
        QString seen;
        // The timer is queued before the action is triggered, because trigger() returns only when
        // the dialog has closed. The dialog's own event loop fires it, and it notes the class name
        // and closes the dialog. If no modal widget is up, the name stays empty and the comparison
        // fails.
        QTimer::singleShot(0, [&seen] {
            if (QWidget *modal = QApplication::activeModalWidget()) {
                seen = QString::fromLatin1(modal->metaObject()->className());
                modal->close();
            }
        });
        action->trigger();
        return seen;
    };
    EXPECT_EQ(modalOf(m_window->preferencesAction()), QStringLiteral("viewer::PreferencesDialog"));
    EXPECT_EQ(modalOf(m_window->aboutAction()), QStringLiteral("viewer::AboutDialog"));

    // The update check's news reaches the open page.
    KSettings(QStringLiteral("update")).setValue(QStringLiteral("versionAvailable"), QStringLiteral("8.3.0"));
    // Storing the version is not enough to show the banner; the window takes the news only from
    // the checker's signal, which is sent by hand here so that no network is needed.
    EXPECT_TRUE(m_window->welcomeWindow()->openPage()->updateBanner()->isHidden());
    emit m_window->updateChecker()->updateAvailable();
    EXPECT_FALSE(m_window->welcomeWindow()->openPage()->updateBanner()->isHidden());
}

// Edit > Undo and Redo walk the document's one history, name the step they
// take, and keep their keys while the menu bar is hidden.
TEST_F(MainWindowTest, UndoAndRedoFollowTheDocumentsHistory)
{
    m_window = std::make_unique<viewer::MainWindow>();
    QAction *undo = m_window->undoAction(), *redo = m_window->redoAction();
    ASSERT_TRUE(undo && redo);
    EXPECT_EQ(undo->shortcuts(), QKeySequence::keyBindings(QKeySequence::Undo));
    EXPECT_EQ(redo->shortcuts(), QKeySequence::keyBindings(QKeySequence::Redo));
    // The actions must belong to the window itself as well as to the menu, since Qt does not match
    // the shortcut of an action whose only widget is hidden.
    EXPECT_TRUE(m_window->actions().contains(undo));
    EXPECT_TRUE(m_window->actions().contains(redo));
    EXPECT_FALSE(undo->isEnabled());
    EXPECT_FALSE(redo->isEnabled());

    KUndoStack *stack = m_window->scene()->undoStack();
    // The index counts the steps in effect: it is 1 after this push, 0 after the undo and 1 again
    // after the redo. The step's text is appended to the menu text, and the enabled states follow
    // the index.
    ASSERT_TRUE(stack->push(new KUndoCommand(1, QStringLiteral("Studio switch"))));
    EXPECT_TRUE(undo->isEnabled());
    EXPECT_EQ(undo->text(), QStringLiteral("&Undo Studio switch"));
    EXPECT_FALSE(redo->isEnabled());

    undo->trigger();
    EXPECT_EQ(stack->index(), 0);
    EXPECT_FALSE(undo->isEnabled());
    EXPECT_TRUE(redo->isEnabled());
    EXPECT_EQ(redo->text(), QStringLiteral("&Redo Studio switch"));
    redo->trigger();
    EXPECT_EQ(stack->index(), 1);

    // An emptied history must also take the step's name out of the menu text, not just disable the
    // action.
    stack->clear();
    EXPECT_FALSE(undo->isEnabled());
    EXPECT_EQ(undo->text(), QStringLiteral("&Undo"));
}

TEST_F(MainWindowTest, TheCommandLinePackageShowsFullScreenAndAnotherOpenBringsTheWelcomeWindowBack)
{
    const QString first = package("cube.zvp");
    const QString second = package("second.zvp");
    m_window = std::make_unique<viewer::MainWindow>(first, QString());
    // The spy is attached after the constructor was given the package. That works because the load
    // is reported only once events run, not from inside the constructor.
    QSignalSpy loaded(m_window->welcomeWindow(), &viewer::WelcomeWindow::sceneLoaded);
    ASSERT_TRUE(waitLoaded(loaded, 1)) << m_boxes.join(", ").toStdString();
    EXPECT_TRUE(m_window->isVisible());
    EXPECT_TRUE(m_window->isFullScreen());
    EXPECT_TRUE(m_window->menuBar()->isHidden());
    EXPECT_FALSE(m_window->welcomeWindow()->isVisible());
    EXPECT_EQ(m_window->windowTitle(), QStringLiteral("Solvane Viewer - cube.zvp"));
    EXPECT_EQ(m_window->sceneName(), QStringLiteral("cube"));
    EXPECT_TRUE(waitPresentation());
    ASSERT_NE(m_window->setupProgress(), nullptr);
    // A guarded pointer turns null when its object is destroyed. Comparing plain addresses would
    // not do, since the next dialog could be created at the same address.
    QPointer<QObject> firstSetup(m_window->setupProgress());

    // The document on show stays under the welcome window's progress.
    m_window->openBundle(second);
    EXPECT_TRUE(m_window->isVisible());
    EXPECT_TRUE(m_window->welcomeWindow()->isVisible());
    ASSERT_TRUE(waitLoaded(loaded, 2));
    EXPECT_TRUE(waitPresentation());
    EXPECT_EQ(m_window->windowTitle(), QStringLiteral("Solvane Viewer - second.zvp"));
    EXPECT_EQ(m_window->sceneName(), QStringLiteral("second"));
    EXPECT_TRUE(firstSetup.isNull()) << "a fresh setup dialog after every load";
    EXPECT_NE(m_window->setupProgress(), nullptr);
    EXPECT_TRUE(m_boxes.isEmpty()) << m_boxes.join(", ").toStdString();
    // The new dialog hears the loaded engine's long operations: one
    // announced there makes a direct begin a nested one. Paused, the render
    // thread announces none of its own (a world rebuild does) meanwhile.
    vyrRT_api *api = m_window->scene()->renderApi();
    api->pause_render(true, true);
    vyrScene *engine = api->scene_get();
    vyr_progress_begin(engine);
    // begin() returns true only for the outermost operation. The engine has already announced one,
    // so this call is nested and returns false, yet it still needs its end(). When the engine's
    // operation ends too, the depth is back at zero and the next begin() returns true.
    EXPECT_FALSE(m_window->setupProgress()->begin());
    m_window->setupProgress()->end();
    vyr_progress_end(engine);
    EXPECT_TRUE(m_window->setupProgress()->begin()) << "balanced";
    m_window->setupProgress()->end();
    api->pause_render(false, true);

    // A failed open keeps the document on screen and puts the welcome
    // window away.
    m_window->openBundle(path("missing.zvp"));
    // A failed open gives no sceneLoaded to wait for, so a fixed number of rounds lets the message
    // and the hiding of the welcome window come through.
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(m_boxes, QStringList{"Missing Package File"});
    EXPECT_TRUE(m_window->isVisible());
    EXPECT_FALSE(m_window->welcomeWindow()->isVisible());
    EXPECT_EQ(m_window->welcomeWindow()->pages()->currentIndex(), viewer::WelcomeWindow::kOpenPage);
    EXPECT_EQ(m_window->scene()->loadStatus(), viewer::Scene::kLoaded) << "the scene shown before stays";
}

TEST_F(MainWindowTest, EscapePlacesTheWindowOnceAndMaximisingGoesFullScreen)
{
    m_window = std::make_unique<viewer::MainWindow>(package("cube.zvp"), QString());
    QSignalSpy loaded(m_window->welcomeWindow(), &viewer::WelcomeWindow::sceneLoaded);
    ASSERT_TRUE(waitLoaded(loaded, 1));
    ASSERT_TRUE(waitPresentation());
    // The platform tells of the full-screen state later; let it.
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents();

    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // The key goes straight to the window object, so the result does not depend on which widget or
    // program has the keyboard focus.
    QCoreApplication::sendEvent(m_window.get(), &escape);
    QCoreApplication::processEvents();
    EXPECT_FALSE(m_window->isFullScreen());
    EXPECT_FALSE(m_window->menuBar()->isHidden());
    EXPECT_FALSE(m_window->centralView()->presentationMode());
    // screenAt() returns null when the window's corner lies on no screen, and the primary screen
    // is taken then. With an available area of 1920 by 1080 at the origin, the expected size is
    // 1536 by 864 and the expected corner is 192, 108.
    const QRect area = QGuiApplication::screenAt(m_window->pos())
                           ? QGuiApplication::screenAt(m_window->pos())->availableGeometry()
                           : QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_EQ(m_window->size(), QSize(qRound(area.width() * 0.8), qRound(area.height() * 0.8)));
    // Within the platform's window frame.
    const QPoint placed(area.left() + int(area.width() * 0.1), area.top() + int(area.height() * 0.1));
    // The Manhattan length adds the horizontal and vertical offsets, so 4 is the allowance for
    // both together, for instance 2 and 2.
    EXPECT_LE((m_window->pos() - placed).manhattanLength(), 4) << m_window->pos().x() << "," << m_window->pos().y();

    // The user's own geometry stays on later returns.
    m_window->showFullScreen();
    m_window->showNormal();
    m_window->setGeometry(QRect(area.topLeft() + QPoint(5, 5), QSize(300, 200)));
    m_window->showFullScreen();
    m_window->showNormal();
    EXPECT_EQ(m_window->size(), QSize(300, 200));

    m_window->setWindowState(Qt::WindowMaximized);
    QCoreApplication::processEvents();
    EXPECT_TRUE(m_window->isFullScreen());
    EXPECT_TRUE(m_window->centralView()->presentationMode());
}

TEST_F(MainWindowTest, TheRecentMenuListsExistingPackagesWithOnePreviewAtATime)
{
    const QString a = package("a.zvp");
    const QString b = package("b.zvp");
    // The four entries cover what the menu must sort out: two packages that exist, one whose file
    // is gone, and one map that has no file name at all. Only the first two kinds of path, a and
    // b, become items, in list order, while the stored setting keeps all four.
    QVariantList list{viewer::recentFileEntry(a, QByteArray()), viewer::recentFileEntry(path("gone.zvp"), QByteArray()),
                      QVariantMap{{"pixmap", QByteArray()}}, viewer::recentFileEntry(b, QByteArray())};
    KSettings(QStringLiteral("misc")).setValue(QStringLiteral("recent_files"), list);
    m_window = std::make_unique<viewer::MainWindow>();

    m_window->fillRecentMenu();
    m_window->fillRecentMenu(); // refilled, not added to
    QStringList items;
    for (QAction *action : m_window->recentMenu()->actions())
        items << action->text();
    EXPECT_EQ(items, (QStringList{a, b}));
    EXPECT_EQ(KSettings(QStringLiteral("misc")).value(QStringLiteral("recent_files")).toList().size(), 4)
        << "the list itself is not changed";

    QAction *first = m_window->recentMenu()->actions().at(0);
    QAction *second = m_window->recentMenu()->actions().at(1);
    m_window->showRecentPreview(first);
    QPointer<QFrame> preview = m_window->recentPreview();
    ASSERT_FALSE(preview.isNull());
    EXPECT_EQ(preview->windowTitle(), a);
    EXPECT_EQ(preview->parent(), m_window->recentMenu());
    m_window->showRecentPreview(first);
    EXPECT_EQ(m_window->recentPreview(), preview.data()) << "the same item keeps its preview";
    m_window->showRecentPreview(second);
    EXPECT_NE(m_window->recentPreview(), preview.data());
    EXPECT_EQ(m_window->recentPreview()->windowTitle(), b);
    // A widget released with deleteLater() lives until its DeferredDelete event is delivered.
    // Delivering those events here lets the guarded pointer show whether the replaced frame was
    // really let go.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(preview.isNull()) << "the old preview is gone";
    // The menu was never popped up in this test, so the signal that ends the preview is sent by
    // hand.
    emit m_window->recentMenu()->aboutToHide();
    EXPECT_EQ(m_window->recentPreview(), nullptr);

    // A recent item opens its package.
    QSignalSpy loaded(m_window->welcomeWindow(), &viewer::WelcomeWindow::sceneLoaded);
    // Position 1 is b.zvp because the missing file took no place in the menu. The first argument
    // of sceneLoaded is the package's path, which tells that the right one was opened.
    m_window->recentMenu()->actions().at(1)->trigger();
    ASSERT_TRUE(waitLoaded(loaded, 1));
    EXPECT_EQ(loaded.first().first().toString(), b);
}

// Closing the main window while another package opens under the welcome
// window's progress stops that open, in its extraction or in the load of
// its scene, and the program ends at once: no scene comes, no message, and
// the open's folder is gone.
TEST_F(MainWindowTest, ClosingTheWindowDuringAnOpenStopsItAndEndsTheProgram)
{
    std::vector<viewertest::Entry> entries = {{"cube.qsn", cube()}};
    // The 200 parts of 50000 bytes add up to 10 million bytes of content after the cube. They make
    // the extraction long enough to be interrupted and give a progress report to react to well
    // before its end.
    for (int i = 0; i < 200; ++i)
        entries.push_back({QStringLiteral("part%1.bin").arg(i), QByteArray(50000, char('a' + i % 26))});
    const QString slow = path("long.zvp");
    writePackage(slow, entries);
    enum When { BeforeItBegins, InExtraction, InTheLoad };
    for (const When when : {BeforeItBegins, InExtraction, InTheLoad}) {
        SCOPED_TRACE(when == BeforeItBegins ? "before the open begins"
                     : when == InExtraction ? "during the extraction"
                                            : "during the scene's load");
        const bool inExtraction = when == InExtraction;
        m_boxes.clear();
        // A small package is shown first in each pass, so that a visible main window exists to be
        // closed while the long package opens over it.
        m_window = std::make_unique<viewer::MainWindow>(package("cube.zvp"), QString());
        viewer::WelcomeWindow *welcome = m_window->welcomeWindow();
        QSignalSpy loaded(welcome, &viewer::WelcomeWindow::sceneLoaded);
        ASSERT_TRUE(waitLoaded(loaded, 1)) << m_boxes.join(", ").toStdString();
        ASSERT_TRUE(m_window->isVisible());

        QString folder;
        // Minus one means that the close has not happened yet. closeNow sets it to 0, and from
        // then on the progress handler counts the entries that are still reported.
        int entriesAfterClose = -1;
        auto closeNow = [&] {
            // The folder is asked for before the close, because the close ends the open and the
            // name is needed afterwards to check that the folder is gone.
            folder = welcome->loader()->extractFolder();
            entriesAfterClose = 0;
            m_window->close();
        };
        QObject::connect(welcome->loader(), &viewer::BundleLoader::unzipProgress, m_window.get(),
                         [&](const QString &name) {
                             if (entriesAfterClose >= 0)
                                 ++entriesAfterClose;
                             else if (inExtraction && name == QLatin1String("part3.bin"))
                                 closeNow();
                         });
        // Before the worker reads the scene: the cancel must reach it.
        if (when == InTheLoad)
            QObject::connect(m_window->scene(), &viewer::Scene::loadSceneThreaded, m_window.get(), closeNow,
                             Qt::DirectConnection);
        QTimer guard;
        guard.setSingleShot(true);
        // If the close fails to end the event loop, the loop exits after 60 seconds with code 1,
        // so the check on exec() fails and the test run does not hang.
        QObject::connect(&guard, &QTimer::timeout, qApp, [] { QCoreApplication::exit(1); });
        guard.start(60000);
        // The open is started by a zero timer so that it, and the close that follows, happen
        // inside exec(). A quit asked for before the loop runs would have no effect on it.
        QTimer::singleShot(0, m_window.get(), [&] {
            m_window->openBundle(slow);
            // The open is queued, not begun: the close must drop it.
            if (when == BeforeItBegins)
                closeNow();
        });
        EXPECT_EQ(QCoreApplication::exec(), 0) << "the close ended the program";
        guard.stop();
        EXPECT_FALSE(welcome->isVisible());
        if (when == BeforeItBegins) {
            // closeNow set the count to 0 and no progress report has raised it since. The folder
            // is not checked in this pass, since the open had not begun when its name was read.
            EXPECT_EQ(entriesAfterClose, 0) << "nothing was extracted";
            EXPECT_FALSE(m_window->isVisible()) << "the window did not come back";
        } else {
            ASSERT_FALSE(folder.isEmpty());
            EXPECT_FALSE(QFileInfo::exists(folder)) << "the open's folder is removed";
        }
        if (inExtraction) {
            // part3.bin is the fifth entry of the package and 196 more follow it. Up to two late
            // reports are accepted; a count near 196 would mean that the extraction ran on.
            EXPECT_LE(entriesAfterClose, 2) << "the next entry did not begin";
        }
        // The one load counted is the cube's from the start of the pass.
        EXPECT_EQ(loaded.size(), 1) << "the second package never showed";
        if (when == InTheLoad) {
            // The result must be the cancelled one, so a load that ended for another reason does
            // not pass for a stopped one.
            EXPECT_EQ(m_window->scene()->loadResult(), viewer::QsnLoaderWorker::kCancelled);
        }
        EXPECT_TRUE(m_boxes.isEmpty()) << m_boxes.join(", ").toStdString();
        // The handlers hold references to this pass's locals and are tied to the window as context
        // object. Destroying it here cuts them off before those locals go.
        m_window.reset();
    }
}

} // namespace

// The environment page comes with the dock's first show. "Save To Library"
// on it asks for a file and writes the shown environment there; the file
// imports again, and a file that cannot be written is reported.
TEST_F(MainWindowTest, SaveToLibraryWritesTheShownEnvironmentToTheFileTheUserNames)
{
    m_window = std::make_unique<viewer::MainWindow>(package("cube.zvp"), QString());
    QSignalSpy loaded(m_window->welcomeWindow(), &viewer::WelcomeWindow::sceneLoaded);
    ASSERT_TRUE(waitLoaded(loaded, 1)) << m_boxes.join(", ").toStdString();
    vyr::hdri::IEnvManager *manager = m_window->scene()->environmentManager();
    ASSERT_NE(manager, nullptr);
    ASSERT_NE(m_window->environmentDock(), nullptr);
    // The editor is made when the dock first shows, not at the start.
    EXPECT_EQ(m_window->environmentDock()->widget(), nullptr);
    m_window->environmentDock()->show();
    EXPECT_EQ(m_window->environmentDock()->widget(), manager->page());
    vyr::hdri::KEnvironmentCtrl *shown = manager->currentController();
    ASSERT_NE(shown, nullptr);
    QToolButton *button = nullptr;
    // The button has no name of its own to search for, so it is recognised by the object name of
    // its default action.
    for (QToolButton *b : m_window->environmentDock()->findChildren<QToolButton *>())
        if (b->defaultAction() && b->defaultAction()->objectName() == QLatin1String("ui.env.saveToLibrary"))
            button = b;
    ASSERT_NE(button, nullptr);

    QStringList answers, titles;
    // Stands in for the user in the file dialog: answers are taken in order, and an empty string
    // means cancel. The hook refers to two local lists, so it is removed before the test ends.
    KFileDialog::setAnswerHook([&](const KFileDialog::Request &request) {
        titles << request.title;
        return answers.isEmpty() ? QString() : answers.takeFirst();
    });
    const QString saved = path("studio");
    // Three clicks use up three answers: a name without a suffix, a file in a folder that does not
    // exist, and a cancel. The dialog must be asked for all three times, but only the second may
    // lead to a message.
    answers << saved << path("missing/studio.zlf") << QString();
    for (int i = 0; i < 3; ++i)
        QTest::mouseClick(button, Qt::LeftButton);
    KFileDialog::setAnswerHook(nullptr);
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Save Environment"), QStringLiteral("Save Environment"),
                               QStringLiteral("Save Environment")}));
    // A name without a suffix takes the environment file's.
    ASSERT_TRUE(QFileInfo::exists(saved + ".zlf"));
    EXPECT_FALSE(QFileInfo::exists(saved));
    // The folder that does not exist is reported once; the cancel says nothing.
    EXPECT_EQ(m_boxes, QStringList{QStringLiteral("Save Environment")});

    const int before = manager->model()->rowCount();
    // The import adds a row and gets an id of its own, so the name is compared through the new
    // controller with that of the environment that was saved.
    const vyr::EnvironmentId read = manager->importEnvironment(saved + ".zlf");
    ASSERT_TRUE(read.isValid());
    EXPECT_EQ(manager->model()->rowCount(), before + 1);
    ASSERT_NE(manager->controller(read), nullptr);
    EXPECT_EQ(manager->controller(read)->name(), shown->name());
}

// The Studios page is not made at the start: the Window menu's opening
// makes it before the dock shows, and the dock's first show otherwise.
TEST_F(MainWindowTest, TheStudiosPageIsMadeWhenTheWindowMenuOpensOrTheDockFirstShows)
{
    // Both ways of making the page need a window whose page was never made, so each pass builds a
    // new window and drops it at the end.
    for (const bool fromMenu : {true, false}) {
        SCOPED_TRACE(fromMenu ? "menu" : "dock shown");
        m_window = std::make_unique<viewer::MainWindow>(package("cube.zvp"), QString());
        auto *dock = qobject_cast<studios::StudioDockWidget *>(m_window->studiosDock());
        ASSERT_NE(dock, nullptr);
        EXPECT_FALSE(dock->hasPage());
        QSignalSpy loaded(m_window->welcomeWindow(), &viewer::WelcomeWindow::sceneLoaded);
        ASSERT_TRUE(waitLoaded(loaded, 1)) << m_boxes.join(", ").toStdString();
        // Loading a document must not make the page either; only the menu or the dock's first show
        // does.
        EXPECT_FALSE(dock->hasPage());
        if (fromMenu) {
            QMenu *window = nullptr;
            for (QAction *menu : m_window->menuBar()->actions())
                if (menu->text() == QLatin1String("&Window"))
                    window = menu->menu();
            ASSERT_NE(window, nullptr);
            ASSERT_TRUE(window->actions().contains(m_window->studiosAction()));
            // popup() returns at once, unlike exec(), and announces that the menu is about to
            // show. The page must exist by then although the dock is still hidden.
            window->popup(QPoint(0, 0));
            EXPECT_TRUE(dock->hasPage());
            EXPECT_TRUE(dock->isHidden());
            // The open menu is put away first, so that the action below is triggered without a
            // popup on screen.
            window->hide();
        }
        m_window->studiosAction()->trigger();
        EXPECT_TRUE(dock->isVisible());
        ASSERT_TRUE(dock->hasPage());
        EXPECT_TRUE(dock->page()->isVisible());
        EXPECT_EQ(dock->page()->listView()->list()->model(), m_window->scene()->studioManager()->filteredHierarchyModel());
        m_window.reset();
    }
}

// The Materials dock lists an opened document's materials at once, but a
// hidden dock makes its material panel only when it shows, with the
// material picked meanwhile; a dock on show makes it with the document.
TEST_F(MainWindowTest, AHiddenMaterialsDockMakesItsPanelWhenItShows)
{
    const QString demo = QStringLiteral(VYR_DEMO_PACKAGE);
    m_window = std::make_unique<viewer::MainWindow>(demo, QString());
    QSignalSpy loaded(m_window->welcomeWindow(), &viewer::WelcomeWindow::sceneLoaded);
    ASSERT_TRUE(waitLoaded(loaded, 1)) << m_boxes.join(", ").toStdString();
    auto *dock = m_window->findChild<viewer::MaterialsDock *>();
    ASSERT_NE(dock, nullptr);
    EXPECT_TRUE(dock->isHidden());
    // The materials come in as the document's material model reports them.
    auto listed = [dock] {
        // The list fills while events run, so this waits for the first item. If none comes in 500
        // rounds it returns 0 and the caller's check fails.
        for (int i = 0; i < 500 && dock->materialList()->count() == 0; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return dock->materialList()->count();
    };
    ASSERT_GT(listed(), 0);
    EXPECT_EQ(dock->editWidget(), nullptr);
    // Picking a row while the dock is hidden must be remembered without making the panel. The
    // non-null graph after the dock shows is the proof that the choice was carried over.
    dock->materialList()->setCurrentRow(0);
    EXPECT_EQ(dock->editWidget(), nullptr);

    dock->toggleViewAction()->trigger();
    ASSERT_NE(dock->editWidget(), nullptr);
    EXPECT_TRUE(dock->editWidget()->isVisible());
    EXPECT_NE(dock->editWidget()->graph(), nullptr) << "the material picked while hidden";
    EXPECT_EQ(dock->findChild<QWidget *>(QStringLiteral("materialEditWidget")), dock->editWidget());

    m_window->openBundle(demo);
    ASSERT_TRUE(waitLoaded(loaded, 2)) << m_boxes.join(", ").toStdString();
    ASSERT_NE(dock->editWidget(), nullptr) << "a dock on show has its panel with the document";
    // Exactly one panel may remain after the second open; a panel left from the first document
    // would make it two.
    EXPECT_EQ(dock->findChildren<vyrMaterialGraph::KMaterialEditWidget *>().size(), 1);
    EXPECT_GT(listed(), 0);
}

namespace {

// The document's material manager shows its notice in the real-time view's
// notification area and makes its tools with the view's tool host, for
// every document opened.
TEST_F(MainWindowTest, TheMaterialManagerShowsItsNoticeInTheViewAndMakesItsToolsThere)
{
    m_window = std::make_unique<viewer::MainWindow>(package("cube.zvp"), QString());
    QSignalSpy loaded(m_window->welcomeWindow(), &viewer::WelcomeWindow::sceneLoaded);
    ASSERT_TRUE(waitLoaded(loaded, 1)) << m_boxes.join(", ").toStdString();
    // The second round repeats the checks on a newly opened package. The manager, the host and the
    // notice are fetched again in each round, so no pointer from the earlier document is used.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        vyrMaterialGraph::KMaterialManager *manager = viewer::materialManagerOf(m_window->scene());
        ASSERT_NE(manager, nullptr);
        viewer::ViewerToolHost *host = m_window->centralView()->toolHost();
        EXPECT_EQ(manager->notificationWidget(), static_cast<QWidget *>(m_window->centralView()));
        // The host is converted to the factory base before comparing, since a base class pointer
        // may hold a different address from the full object's.
        EXPECT_EQ(manager->viewFactory(), static_cast<KManipulatorFactory *>(host));
        QAction *notice = manager->notificationAction();
        ASSERT_NE(notice, nullptr);
        ASSERT_NE(host->notificationBar(), nullptr);
        EXPECT_FALSE(host->notificationBar()->shownActions().contains(notice));
        // The bar follows the action's visibility: the notice is absent at first, listed while
        // visible, and then hidden again before the next document opens.
        notice->setVisible(true);
        EXPECT_TRUE(host->notificationBar()->shownActions().contains(notice));
        notice->setVisible(false);
        if (round == 0) {
            m_window->openBundle(package("second.zvp"));
            ASSERT_TRUE(waitLoaded(loaded, 2));
        }
    }
    // The welcome window's hiding is still on its way.
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
}

} // namespace
