// The welcome window's pages and its open flow: recent tiles, the update
// notice, the password page with its way back, and the messages of failed
// opens, over the real viewer scene.
#include <gtest/gtest.h>

#include <QtGui/QFontMetrics>

#include <QtCore/QBuffer>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QMimeData>
#include <QtCore/QTimer>
#include <QtCore/QUrl>
#include <QtGui/QDragEnterEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QWindow>
#include <QtTest/QSignalSpy>
#include <QtWidgets/QLabel>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStackedWidget>

#include <functional>
#include <vector>

#include "packagewriter.h"
#include "support/qtapp.h"
#include "support/testsupport.h"
#include "viewer/package/bundleloader.h"
#include "viewer/app/settingsfile.h"
#include "viewer/app/viewermain.h"
#include "viewer/document/viewerscene.h"
#include "viewer/windows/welcomepages.h"
#include "viewer/windows/welcomewindow.h"
#include "vyrcore/ksettings.h"
#include "vyrwidgets/dialogs/kmessagebox.h"
#include "vyrwidgets/basic/kshowntext.h"
#include "vyrwidgets/basic/ktoolbutton.h"
#include "vyrwidgets/basic/kwidgets.h"

// Drives the welcome window from single tiles up to whole opens of packages written on the spot.
// The page tests build an OpenFilePage over a loader of their own, while the flow tests call
// open() on a real window and turn the event loop until it settles, because an open starts only at
// the next turn. Message boxes are caught by a hook and kept as requests, so a failed open can be
// checked without anyone clicking. Settings and packages live in a temporary folder made for the
// test. This function stands outside the namespaces because Q_INIT_RESOURCE does not work inside
// one.
static void initUiResources() { Q_INIT_RESOURCE(solvane_ui); }

namespace {

using viewertest::cube;
using viewertest::writePackage;

TEST(WelcomeVersion, OnlyANewerThreePartVersionShowsTheBanner)
{
    // 8.2.80 marks the border: it is not newer, 8.2.81 is. Parts count from the left, so 9.0.0
    // wins with lower later parts and 8.1.90 loses despite its 90. Missing, empty or non-numeric
    // parts make the text no version, yet a dot at the end, as in 10.0.0., is accepted.
    struct {
        const char *version;
        bool newer;
    } const cases[] = {
        {"8.2.81", true}, {"8.3.0", true},  {"9.0.0", true},   {"8.2.80", false}, {"8.1.90", false},
        {"7.3.0", false}, {"8.2", false},   {"", false},       {"8.2.x", false},  {"8..81", false},
        {"8.2.80.1", false}, {"10.0.0.", true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(viewer::isNewerVersion(QString::fromLatin1(c.version)), c.newer) << c.version;
}

// Records every message box instead of showing it.
class Boxes {
public:
    Boxes()
    {
        // The hook is global and holds this object's address, so two recorders cannot work side by
        // side: the later one would take over the hook.
        KMessageBox::setAnswerHook([this](const KMessageBox::Request &r) {
            // Stored before the callback runs, so that whileShown already finds the box in seen().
            m_seen.push_back(r);
            // Calling an empty std::function throws, and most tests set none.
            if (whileShown)
                whileShown();
            return QMessageBox::Ok;
        });
    }
    // Without this the hook would go on pointing at a destroyed object and the next box would
    // write into it.
    ~Boxes() { KMessageBox::setAnswerHook(nullptr); }
    const std::vector<KMessageBox::Request> &seen() const { return m_seen; }
    void clear() { m_seen.clear(); }
    // Called while each box is up.
    std::function<void()> whileShown;

private:
    std::vector<KMessageBox::Request> m_seen;
};

// Gives each test its own settings file with an empty recent list and no stored version, so that
// neither tiles nor the banner carry over from another test.
class Welcome : public testing::Test {
protected:
    void SetUp() override
    {
        // First of all, since the pages and windows made later need the application object.
        testsupport::widgetApp();
        KSettings::setFilePath(QString::fromStdString(m_dir.file("settings.xml")));
        KSettings(QStringLiteral("misc")).setValue(QStringLiteral("recent_files"), QVariantList());
        KSettings(QStringLiteral("update")).setValue(QStringLiteral("versionAvailable"), QString());
    }

    QString path(const QString &name) const { return QString::fromStdString(m_dir.path()) + QLatin1Char('/') + name; }

    // Stores the names as the recent list, newest first. With create set, a one-byte file is
    // written for each: a tile only needs the file to exist, not to be a valid package.
    void setRecent(const QStringList &names, bool create)
    {
        QVariantList list;
        for (const QString &name : names) {
            if (create)
                testsupport::writeFile(path(name).toStdString(), "x");
            list << viewer::recentFileEntry(path(name), QByteArray());
        }
        KSettings(QStringLiteral("misc")).setValue(QStringLiteral("recent_files"), list);
    }

    testsupport::TempDir m_dir;
};

TEST_F(Welcome, TilesShowTheFourNewestPackagesThatStillExist)
{
    setRecent({"a.zvp", "b.zvp", "c.zvp", "d.zvp", "e.zvp"}, true);
    // The missing file has to be dropped before counting to four. Of a to e without b, the tiles
    // are a, c, d and e; cutting to four first would lose e.
    QFile::remove(path("b.zvp"));
    viewer::BundleLoader loader;
    viewer::OpenFilePage page(&loader, nullptr);
    QStringList shown;
    for (KIconButton *tile : page.tiles())
        shown << tile->text();
    EXPECT_EQ(shown, (QStringList{"a.zvp", "c.zvp", "d.zvp", "e.zvp"}));
    // The tile's text is only the file name; the full path it opens travels in its user data.
    EXPECT_EQ(page.tiles().at(1)->userData().toString(), path("c.zvp"));
    EXPECT_EQ(page.tiles().at(1)->toolTip(), path("c.zvp"));
    EXPECT_EQ(page.tiles().at(1)->size(), QSize(96, 96));

    // A tile opens its package.
    QSignalSpy proceed(&page, &viewer::Page::proceed);
    // The one-byte file is no package, so the test stops at the signal and the path handed to the
    // loader.
    page.tiles().at(1)->click();
    EXPECT_EQ(proceed.size(), 1);
    EXPECT_EQ(loader.filePath(), path("c.zvp"));
}

TEST_F(Welcome, ATileShowsThePackagesPictureScaledIntoItsSquare)
{
    testsupport::writeFile(path("pic.zvp").toStdString(), "x");
    const QByteArray png = testsupport::pngOfColor(200, 100, Qt::red);
    std::unique_ptr<KIconButton> tile(viewer::makeRecentTile(viewer::recentFileEntry(path("pic.zvp"), png)));
    ASSERT_TRUE(tile);
    // The picture keeps its shape and leaves a line for the name below it.
    const QSize icon = tile->iconSize();
    // The picture is 200 by 100, so twice as wide as high. At the tile's full width it would be 96
    // by 48; the bounds below allow anything from 72 to 96 wide, as long as the name still fits
    // under it.
    EXPECT_EQ(icon.width(), 2 * icon.height());
    EXPECT_LE(icon.width(), 96);
    EXPECT_LE(icon.height() + QFontMetrics(tile->font()).height(), 96);
    EXPECT_GE(icon.width(), 72);
    EXPECT_TRUE(tile->alignTextToBottom());
    EXPECT_FALSE(tile->icon().isNull());

    // The icon of a tile without a picture comes from these resources, so they have to be
    // registered before that tile is made.
    initUiResources();
    // A long name is shortened in its middle to the tile's width; a package
    // without a picture shows an icon, not its name in the icon's place.
    const QString longName = path("a-package-with-a-name-far-too-long-for-its-tile.zvp");
    testsupport::writeFile(longName.toStdString(), "x");
    std::unique_ptr<KIconButton> plain(viewer::makeRecentTile(viewer::recentFileEntry(longName, QByteArray())));
    ASSERT_TRUE(plain);
    // The text must fit 84 pixels, 12 fewer than the tile is wide, so that it stays clear of the
    // edges.
    EXPECT_LE(QFontMetrics(plain->font()).horizontalAdvance(plain->text()), 96 - 12);
    EXPECT_TRUE(plain->text().startsWith(QStringLiteral("a-"))) << plain->text().toStdString();
    EXPECT_TRUE(plain->text().endsWith(QStringLiteral("zvp"))) << plain->text().toStdString();
    // Character 0x2026 is the ellipsis. With the start and the end of the name both kept, it can
    // only stand in the middle.
    EXPECT_TRUE(plain->text().contains(QChar(0x2026))) << plain->text().toStdString();
    EXPECT_EQ(plain->toolTip(), longName);
    EXPECT_FALSE(plain->icon().isNull());
    // An icon that names a missing file is not null either; only asking it for a pixmap shows that
    // the picture really loads.
    EXPECT_FALSE(plain->icon().pixmap(32, 32).isNull());
    EXPECT_EQ(plain->iconSize(), QSize(32, 32));
    // A box of 96 by 96 at ratio 2 has 192 by 192 real pixels, and a 200 by 100 picture fits it as
    // 192 by 96. With its ratio set to 2, it is drawn 96 by 48.
    EXPECT_EQ(viewer::scaledPixmap(QPixmap(200, 100), QSize(96, 96), 2.0).size(), QSize(192, 96));
    EXPECT_EQ(viewer::scaledPixmap(QPixmap(200, 100), QSize(96, 96), 2.0).devicePixelRatio(), 2.0);
    // An entry with a picture but no file path has nothing to open, so it gives no tile.
    EXPECT_EQ(viewer::makeRecentTile(QVariantMap{{"pixmap", png}}), nullptr);
}

TEST_F(Welcome, PlaceholdersFillTheGridAndTheBannerFollowsTheStoredVersion)
{
    setRecent({"a.zvp", "b.zvp"}, true);
    KSettings(QStringLiteral("update")).setValue(QStringLiteral("versionAvailable"), QStringLiteral("8.2.81"));
    viewer::BundleLoader loader;
    viewer::OpenFilePage page(&loader, nullptr);
    ASSERT_EQ(page.tiles().size(), 4);
    // Two packages fill tiles 0 and 1; the grid still has four places, so 2 and 3 are placeholders
    // that cannot be clicked.
    for (int i : {2, 3}) {
        EXPECT_FALSE(page.tiles().at(i)->isEnabled());
        EXPECT_EQ(page.tiles().at(i)->objectName(), QStringLiteral("ViewerDisabled"));
    }
    // isHidden() tells whether the banner itself was hidden. isVisible() would be false
    // throughout, because the page is not shown in this test.
    EXPECT_TRUE(page.updateBanner()->isHidden());
    QCoreApplication::processEvents(); // the check runs at the next turn
    EXPECT_FALSE(page.updateBanner()->isHidden());
    EXPECT_FALSE(page.updateButton()->isHidden());

    KSettings(QStringLiteral("update")).setValue(QStringLiteral("versionAvailable"), QStringLiteral("8.2.80"));
    // A new page is used because the banner of the first one is already showing.
    viewer::OpenFilePage same(&loader, nullptr);
    QCoreApplication::processEvents();
    // The check has run once from the event loop; a second, direct call with the same version must
    // not bring up the banner either.
    same.checkForUpdate();
    EXPECT_TRUE(same.updateBanner()->isHidden());
}

// Puts a real window over a real scene and catches its message boxes, so that a test can run an
// open from the call to its end.
class WelcomeFlow : public Welcome {
protected:
    void SetUp() override
    {
        // The base goes first: the window needs the application object and should meet the
        // temporary settings.
        Welcome::SetUp();
        m_scene = std::make_unique<viewer::Scene>();
        m_window = std::make_unique<viewer::WelcomeWindow>(nullptr, m_scene.get());
        m_window->show();
    }
    void TearDown() override
    {
        // The window holds a plain pointer to the scene, so it must go before the scene does.
        m_window.reset();
        m_scene.reset();
    }

    int page() const { return m_window->pages()->currentIndex(); }
    // Runs the event loop until the open started by open() has ended.
    bool settle(QSignalSpy *loaded = nullptr)
    {
        for (int i = 0; i < 3000; ++i) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            // After a successful load the window stays on the progress page, so the condition
            // below would not become true. A test that expects success passes the spy instead.
            if (loaded && !loaded->isEmpty())
                return true;
            // Right after open() nothing is loading and the page has not changed, which looks just
            // like an open that has ended. Skipping the first turns gives the posted open time to
            // start.
            if (!m_window->isLoading() && page() != viewer::WelcomeWindow::kProgressPage && i > 2)
                return true;
        }
        return false;
    }

    // Declared before the scene and the window, so the hook is in place before they exist and is
    // removed after they are gone.
    Boxes m_boxes;
    std::unique_ptr<viewer::Scene> m_scene;
    std::unique_ptr<viewer::WelcomeWindow> m_window;
};

TEST_F(WelcomeFlow, TheSplashAndTheButtonPicturesLoad)
{
    viewer::registerResourceTrees();
    EXPECT_EQ(m_window->size(), QSize(630, 370));
    EXPECT_TRUE(m_window->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(m_window->windowFlags() & Qt::WindowStaysOnTopHint);
    const QImage shown = m_window->grab().toImage();
    // Set the variable to a file path to keep a picture of the window for looking at; otherwise
    // nothing is written.
    if (qEnvironmentVariableIsSet("VYR_SAVE_GRAB"))
        shown.save(qEnvironmentVariable("VYR_SAVE_GRAB"));
    EXPECT_EQ(viewer::WelcomeWindow::splashRatio(), m_window->devicePixelRatioF());
    // The splash is measured in real pixels: at a ratio of 2 it has to be 1260 by 740, or it would
    // look blurred.
    EXPECT_EQ(m_window->splash().size(), QSize(630, 370) * m_window->devicePixelRatioF());
    viewer::BundleLoader loader;
    viewer::OpenFilePage page(&loader, nullptr);
    EXPECT_FALSE(page.openButton()->icon().isNull());
    EXPECT_EQ(page.openButton()->size(), QSize(96, 96));
    EXPECT_EQ(page.openButton()->iconSize(), QSize(32, 32));
    const std::unique_ptr<KIconButton> video(viewer::makeIconButton("x", ":ui/viewer/video"));
    EXPECT_FALSE(video->icon().pixmap(QSize(32, 32), QIcon::Active).isNull());
    const std::unique_ptr<KIconButton> placeholder(viewer::makePlaceholderTile());
    // The placeholder has no picture on purpose, unlike the buttons above.
    EXPECT_TRUE(placeholder->icon().isNull());
}

TEST_F(WelcomeFlow, ThePlainWindowMovesWithTheMouseButItsButtonsDoNot)
{
    // The native window exists only because SetUp has shown the widget.
    QWindow *window = m_window->windowHandle();
    ASSERT_NE(window, nullptr);
    auto send = [&](QEvent::Type type, const QPoint &local, Qt::MouseButtons buttons) {
        // For a move, Qt reports no button as the cause and lists the held ones separately; at the
        // release the held set is already empty.
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, local, m_window->mapToGlobal(local), button, buttons, Qt::NoModifier);
        // Sent to the native window and not to the widget, so that Qt picks the child under the
        // pointer as it does for a real mouse. The button test below depends on that.
        QCoreApplication::sendEvent(window, &event);
    };
    const QPoint start = m_window->pos();
    send(QEvent::MouseButtonPress, QPoint(8, 8), Qt::LeftButton);
    send(QEvent::MouseMove, QPoint(38, 28), Qt::LeftButton);
    // The window has moved by now, so the same local point lies another 30 by 20 further on the
    // screen. The release must not shift the window again.
    send(QEvent::MouseButtonRelease, QPoint(38, 28), Qt::NoButton);
    EXPECT_EQ(m_window->pos(), start + QPoint(30, 20));

    const QPoint moved = m_window->pos();
    QWidget *button = m_window->openPage()->openButton();
    const QPoint onButton = button->mapTo(m_window.get(), QPoint(10, 10));
    // Released off the button: no click, no file dialog.
    send(QEvent::MouseButtonPress, onButton, Qt::LeftButton);
    // The button took the press and so receives the moves as well, which is why the window must
    // stay. The offset of 150 by 100 leads well outside the 96 by 96 button.
    send(QEvent::MouseMove, onButton + QPoint(150, 100), Qt::LeftButton);
    send(QEvent::MouseButtonRelease, onButton + QPoint(150, 100), Qt::NoButton);
    EXPECT_EQ(m_window->pos(), moved);
}

TEST_F(WelcomeFlow, WrongPasswordStaysAndTheWayBackLeadsToTheOpenPage)
{
    const QString package = path("locked.zvp");
    writePackage(package, {{"cube.qsn", cube()}}, "secret");
    QSignalSpy loaded(m_window.get(), &viewer::WelcomeWindow::sceneLoaded);

    m_window->open(package, QStringLiteral("wrong"));
    EXPECT_EQ(page(), viewer::WelcomeWindow::kOpenPage) << "the open starts at the next turn";
    ASSERT_TRUE(settle());
    ASSERT_EQ(page(), viewer::WelcomeWindow::kPasswordPage);
    viewer::PasswordPage *passwords = m_window->passwordPage();
    EXPECT_EQ(passwords->errorLabel()->text(), QStringLiteral("Incorrect password")) << "the given one was wrong";

    passwords->passwordField()->setText(QStringLiteral("still wrong"));
    passwords->okButton()->click();
    // Read without turning the event loop: the password is judged during the click itself.
    EXPECT_EQ(passwords->errorLabel()->text(), QStringLiteral("Incorrect password"));
    EXPECT_EQ(page(), viewer::WelcomeWindow::kPasswordPage);

    // No drop lands on the password page.
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(package)});
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(m_window.get(), &enter);
    EXPECT_FALSE(enter.isAccepted());

    // Going back is a choice and not a failure, so it shows no box. The page must also forget the
    // typed text and the error, or the next locked package would open with both.
    passwords->backButton()->click();
    EXPECT_EQ(page(), viewer::WelcomeWindow::kOpenPage);
    EXPECT_TRUE(m_window->loader()->filePath().isEmpty()) << "the loader is idle again";
    EXPECT_TRUE(passwords->errorLabel()->text().isEmpty());
    EXPECT_TRUE(passwords->passwordField()->text().isEmpty());
    EXPECT_TRUE(loaded.isEmpty());
    EXPECT_TRUE(m_boxes.seen().empty());

    // Typed at the page, the right password opens the package.
    m_window->open(package, QString());
    ASSERT_TRUE(settle());
    ASSERT_EQ(page(), viewer::WelcomeWindow::kPasswordPage);
    EXPECT_TRUE(passwords->errorLabel()->text().isEmpty()) << "none was given";
    passwords->passwordField()->setText(QStringLiteral("secret"));
    // Emitted directly to cover the Enter key; the wrong password above went through the OK
    // button.
    emit passwords->passwordField()->returnPressed();
    ASSERT_TRUE(settle(&loaded));
    ASSERT_EQ(loaded.size(), 1);
    EXPECT_EQ(loaded.first().first().toString(), package);
    EXPECT_EQ(m_scene->loadStatus(), viewer::Scene::kLoaded);
}

TEST_F(WelcomeFlow, ARightPasswordFromTheCommandLineLoadsAndLaterOpensWaitForTheOpenPage)
{
    const QString package = path("locked.zvp");
    writePackage(package, {{"cube.qsn", cube()}}, "secret");
    QSignalSpy loaded(m_window.get(), &viewer::WelcomeWindow::sceneLoaded);
    m_window->open(package, QStringLiteral("secret"));
    ASSERT_TRUE(settle(&loaded));
    EXPECT_EQ(loaded.size(), 1);
    EXPECT_TRUE(m_window->closeButton()->isHidden()) << "hidden while loading, and the scene now shows";
    // The newest package stands first in the list, and a successful open puts it there.
    const QVariantList recent = KSettings(QStringLiteral("misc")).value(QStringLiteral("recent_files")).toList();
    ASSERT_FALSE(recent.isEmpty());
    EXPECT_EQ(recent.first().toMap().value("filepath").toString(), package);

    // While a package shows, another open is ignored.
    const QString other = path("other.zvp");
    writePackage(other, {{"cube.qsn", cube()}});
    m_window->open(other, QString());
    // An ignored open gives no signal to wait for, so a fixed number of turns gives it the chance
    // to start wrongly.
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(loaded.size(), 1);
    EXPECT_EQ(m_window->loader()->filePath(), package);

    // Returning to the open page is what lets the window take another package.
    m_window->showOpenPage();
    EXPECT_FALSE(m_window->closeButton()->isHidden());
    m_window->open(other, QString());
    ASSERT_TRUE(settle(&loaded));
    EXPECT_EQ(loaded.size(), 2);
}

TEST_F(WelcomeFlow, FailedOpensSayWhyAndReturnToTheOpenPage)
{
    writePackage(path("noscene.zvp"), {{"lamp.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n"}, {"note.txt", "x"}});
    // The entry that points outside comes after a scene that would load by itself, so the package
    // must be refused for that entry alone.
    writePackage(path("traversal.zvp"), {{"cube.qsn", cube()}, {"../escaped.txt", "out"}});
    struct {
        const char *name;
        const char *title;
        const char *fragment;
    } const cases[] = {
        {"missing.zvp", "Missing Package File", "is missing and cannot be opened"},
        {"noscene.zvp", "Invalid Package File", "holds no scene (.qsn) file and cannot be opened"},
        {"traversal.zvp", "Invalid Package File", "../escaped.txt"},
    };
    // The box is up over the open page, not over the stopped progress.
    std::vector<int> pagesUnderBoxes;
    m_boxes.whileShown = [&] { pagesUnderBoxes.push_back(page()); };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        m_boxes.clear();
        // Emptied for each package, since the checks expect exactly one box and one page for it.
        pagesUnderBoxes.clear();
        m_window->open(path(QString::fromLatin1(c.name)), QString());
        ASSERT_TRUE(settle());
        ASSERT_EQ(m_boxes.seen().size(), 1u);
        EXPECT_EQ(pagesUnderBoxes, std::vector<int>{viewer::WelcomeWindow::kOpenPage});
        const KMessageBox::Request &box = m_boxes.seen().front();
        EXPECT_EQ(box.kind, KMessageBox::Kind::Critical);
        EXPECT_EQ(box.parent, m_window.get());
        EXPECT_EQ(box.title, QString::fromLatin1(c.title));
        EXPECT_TRUE(box.text.contains(QLatin1String(c.fragment))) << box.text.toStdString();
        EXPECT_EQ(page(), viewer::WelcomeWindow::kOpenPage);
        EXPECT_FALSE(m_window->closeButton()->isHidden());
        EXPECT_TRUE(m_window->loader()->filePath().isEmpty());
    }
    // An entry named ../escaped.txt would land one level above the folder it is extracted into, so
    // both the packages' folder and the system's temporary folder are searched.
    EXPECT_FALSE(QFileInfo::exists(path("escaped.txt")));
    EXPECT_FALSE(QFileInfo::exists(QDir::tempPath() + QStringLiteral("/escaped.txt")));

    // On the open page a package may be dropped.
    QMimeData mime;
    // This package failed to open above and is accepted all the same: a drag that enters is not
    // judged by what the package holds.
    mime.setUrls({QUrl::fromLocalFile(path("noscene.zvp"))});
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(m_window.get(), &enter);
    EXPECT_TRUE(enter.isAccepted());
}

TEST_F(WelcomeFlow, ExtractionAndLoadingShowOnTheProgressPage)
{
    const QString package = path("product.zvp");
    writePackage(package, {{"cube.qsn", cube()}, {"texture.bin", QByteArray(200000, 'x')}});
    // The label is read while the signal is handled, because its text changes from entry to entry.
    // The entry looked for is the last one, so the label must already be set when this slot runs.
    QStringList texts;
    QObject::connect(m_window->loader(), &viewer::BundleLoader::unzipProgress, m_window.get(),
                     [&](const QString &) { texts << m_window->progressPage()->textLabel()->text(); });
    QSignalSpy loaded(m_window.get(), &viewer::WelcomeWindow::sceneLoaded);
    m_window->open(package, QString());
    ASSERT_TRUE(settle(&loaded));
    EXPECT_TRUE(texts.contains(QStringLiteral("Extracting texture.bin"))) << texts.join(", ").toStdString();
    EXPECT_EQ(page(), viewer::WelcomeWindow::kProgressPage);

    viewer::ProgressPage *progress = m_window->progressPage();
    // Values outside 0 to 1 are held at the ends. In between, the percentage is cut and not
    // rounded: 0.579 gives 57, not 58.
    progress->setValue(1.7f);
    EXPECT_EQ(progress->bar()->value(), 100);
    progress->setValue(0.579f);
    EXPECT_EQ(progress->bar()->value(), 57);
    progress->setValue(-1.0f);
    EXPECT_EQ(progress->bar()->value(), 0);
}

// A close while the package unpacks stops it before the next entry, leaves
// nothing behind and ends the program without a message.
TEST_F(WelcomeFlow, ClosingTheWindowStopsTheExtractionPromptly)
{
    const QString package = path("long.zvp");
    std::vector<viewertest::Entry> entries = {{"cube.qsn", cube()}};
    // 200 parts of 50,000 bytes make about 10 MB, so plenty is left to unpack when the close comes
    // early on.
    for (int i = 0; i < 200; ++i)
        entries.push_back({QStringLiteral("part%1.bin").arg(i), QByteArray(50000, char('a' + i % 26))});
    writePackage(package, entries);
    QSignalSpy loaded(m_window.get(), &viewer::WelcomeWindow::sceneLoaded);
    QString folder;
    // At -1 the window has not been closed; the close sets it to 0, and from then on it counts the
    // entries still reported.
    int afterClose = -1;
    QObject::connect(m_window->loader(), &viewer::BundleLoader::unzipProgress, m_window.get(),
                     [&](const QString &name) {
                         if (afterClose >= 0) {
                             ++afterClose;
                         } else if (name == QLatin1String("part3.bin")) {
                             // Asked for while the extraction is running, so that the folder can
                             // be looked for after the program has ended.
                             folder = m_window->loader()->extractFolder();
                             afterClose = 0;
                             // The close happens inside the progress signal, in the middle of the
                             // extraction, which is the hardest moment for it.
                             m_window->close();
                         }
                     });
    // The window ends the program by quitting the event loop; a guard keeps
    // the test from waiting forever.
    QTimer guard;
    guard.setSingleShot(true);
    // The guard leaves with code 1 and a normal quit with 0, so a hang shows as a failure below.
    QObject::connect(&guard, &QTimer::timeout, qApp, [] { QCoreApplication::exit(1); });
    guard.start(60000);
    // Posted so that the open starts once exec() is running; a quit before that would have no
    // effect and the loop would run until the guard.
    QTimer::singleShot(0, m_window.get(), [&] { m_window->open(package, QString()); });
    EXPECT_EQ(QCoreApplication::exec(), 0) << "the close ended the program";
    guard.stop();
    ASSERT_FALSE(folder.isEmpty());
    // At part3 there are 196 parts still to come; at most 2 of them may be reported after the
    // close.
    EXPECT_LE(afterClose, 2) << "the next entry did not begin";
    EXPECT_FALSE(QFileInfo::exists(folder)) << "nothing is left half-written";
    EXPECT_TRUE(loaded.isEmpty());
    // The user asked for the close, so it must not be reported as a failed open.
    EXPECT_TRUE(m_boxes.seen().empty());
    EXPECT_NE(m_scene->loadStatus(), viewer::Scene::kLoaded);
}

} // namespace

// An entry name of 10,000 characters with a line break in it: the box shows
// it cut and as codes, the box's tooltip holds it whole.
TEST_F(WelcomeFlow, ALongForgedEntryNameIsShownCutWithTheWholeNameInTheTooltip)
{
    // The line break would put "Forged line" on a line of its own in the box, as if the program
    // had written it.
    const QString name = QStringLiteral("../") + QString(10000, QLatin1Char('x')) + QStringLiteral("\nForged line");
    writePackage(path("long.zvp"), {{"cube.qsn", cube()}, {name, "x"}});
    m_window->open(path("long.zvp"), QString());
    ASSERT_TRUE(settle());
    ASSERT_EQ(m_boxes.seen().size(), 1u);
    const KMessageBox::Request &box = m_boxes.seen().front();
    EXPECT_LT(box.text.size(), 600) << box.text.toStdString();
    EXPECT_FALSE(box.text.split(QLatin1Char('\n')).contains(QStringLiteral("Forged line")));
    EXPECT_TRUE(box.text.contains(QStringLiteral("xx\\u000aForged line"))) << box.text.toStdString();
    // The tooltip line must equal the whole coded name; with its line break turned into a code,
    // the name stays on one line.
    EXPECT_TRUE(box.toolTip.split(QLatin1Char('\n')).contains(KShownText::codes(name)));
}
