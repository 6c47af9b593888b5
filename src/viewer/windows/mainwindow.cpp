#include "viewer/windows/mainwindow.h"

#include "viewer/scripting/scriptrunner.h"

#include "kscene/realtime/kresolutioncontext.h"

#include <QtCore/QBuffer>
#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QStandardPaths>
#include <QtCore/QTimer>
#include <QtCore/QVariant>
#include <QtGui/QCloseEvent>
#include <QtGui/QGuiApplication>
#include <QtGui/QKeyEvent>
#include <QtGui/QOpenGLContext>
#include <QtGui/QScreen>
#include <QtGui/QWindow>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDockWidget>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QFrame>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QVBoxLayout>

#include <memory>

#include "kscene/studios/studiomanager.h"
#include "kscene/studios/ui/studiodockwidget.h"
#include "rtapi/api/vyrrt_api.h"
#include "viewer/dialogs/aboutdialog.h"
#include "viewer/windows/centralwidget.h"
#include "viewer/windows/viewertoolhost.h"
#include "kscene/hdri/editor/controllers/kenvironmentctrl.h"
#include "kscene/hdri/ienvmanager.h"
#include "viewer/windows/materialdock.h"
#include "viewer/windows/materialgraphdock.h"
#include "viewer/windows/materialsdock.h"
#include "viewer/windows/realtimescene.h"
#include "viewer/dialogs/preferencesdialog.h"
#include "viewer/app/stylesheet.h"
#include "viewer/update/updatechecker.h"
#include "viewer/document/viewerscene.h"
#include "viewer/windows/welcomewindow.h"
#include "vyrcore/ksettings.h"
#include "vyrcore/kundostack.h"
#include "vyrrender/core/vyrrender.h"
#include "vyrwidgets/basic/kwidgets.h"
#include "vyrwidgets/dialogs/kfiledialog.h"
#include "vyrwidgets/dialogs/kmessagebox.h"

namespace viewer {

namespace {

vyrScene *engineScene(Scene *scene)
{
    vyrRT_api *api = scene ? scene->renderApi() : nullptr;
    return api ? api->scene_get() : nullptr;
}

// The longest the splash waits over a loaded document for its picture.
constexpr int kFirstPictureWaitMs = 10000;

QScreen *screenAt(const QPoint &point)
{
    QScreen *screen = QGuiApplication::screenAt(point);
    return screen ? screen : QGuiApplication::primaryScreen();
}

} // namespace

float SetupObserver::progress()
{
    return float(vyr_progress_get(engineScene(m_scene)));
}

const char *SetupObserver::modeText()
{
    vyrScene *scene = engineScene(m_scene);
    if (!scene)
        return nullptr;
    m_mode = vyr_mode_get(scene);
    return m_mode.c_str();
}

MainWindow::MainWindow(const QString &fileName, const QString &password, QWidget *parent) : QMainWindow(parent)
{
    loadStyleSheet();
    m_scene = std::make_unique<Scene>();
    m_central = new CentralWidget(this, m_scene.get());
    setCentralWidget(m_central);
    m_welcome = std::make_unique<WelcomeWindow>(this, m_scene.get());
    m_welcome->show();
    if (!fileName.isEmpty())
        m_welcome->open(fileName, password);

    connect(m_welcome.get(), &WelcomeWindow::loadStarting, this, &MainWindow::prepareLoad);
    connect(m_welcome.get(), &WelcomeWindow::sceneLoaded, this, &MainWindow::onSceneLoaded);
    connect(m_welcome.get(), &WelcomeWindow::openFailed, this, [this](bool documentKept) {
        if (documentKept && isVisible())
            m_welcome->hide();
    });
    connect(m_central, &CentralWidget::requestFullscreenExit, this, &MainWindow::showNormal);
    connect(m_central, &CentralWidget::requestFullscreen, this, &MainWindow::showFullScreen);
    connect(m_central, &CentralWidget::requestOpenBundle, this, &MainWindow::openBundle);

    createMenus();

    m_updateChecker = std::make_unique<UpdateChecker>();
    connect(m_updateChecker.get(), &UpdateChecker::updateAvailable, m_welcome.get(),
            &WelcomeWindow::onUpdateAvailable);
    m_updateChecker->check();
}

MainWindow::~MainWindow()
{
    hideRecentPreview();
    // It works the document's cameras, which go with the scene.
    m_central->deletePresentationWidget();
    m_scene.reset();
    m_setupProgress.reset();
    m_updateChecker.reset();
    m_welcome.reset();
}

void MainWindow::createMenus()
{
    QMenu *file = menuBar()->addMenu(tr("&File"));
    m_openAction = file->addAction(tr("&Open..."), this, &MainWindow::openFile, QKeySequence(tr("Ctrl+O")));
    m_recentMenu = std::make_unique<KMenu>(tr("Open Recent"));
    file->addMenu(m_recentMenu.get());
    QAction *exitSeparator = file->addSeparator();
    m_exitAction = file->addAction(tr("E&xit"), this, &QWidget::close, QKeySequence(tr("Ctrl+Q")));

    QMenu *edit = menuBar()->addMenu(tr("&Edit"));
    m_preferencesAction = edit->addAction(tr("Preferences") + QStringLiteral("..."), this,
                                          &MainWindow::showPreferences, QKeySequence::Preferences);
    m_preferencesAction->setMenuRole(QAction::PreferencesRole);
    edit->addSeparator();
    createUndoActions(edit);

    QMenu *window = menuBar()->addMenu(tr("&Window"));
    createStudiosDock(window);
    createMaterialDock(window);
    createMaterialGraphDock(window);
    createMaterialsDock(window);
    createEnvironmentDock(window);
    m_scripts = new ScriptRunner(this, file, exitSeparator, window);

    QMenu *help = menuBar()->addMenu(tr("&Help"));
    m_aboutAction = help->addAction(tr("About Solvane Viewer") + QStringLiteral("..."), this,
                                    &MainWindow::showAbout, QKeySequence());

    // Full screen hides the menu bar, and with it the menus' shortcuts: the
    // window holds the actions too, so that their keys work there.
    for (QAction *action : {m_openAction, m_exitAction, m_preferencesAction, m_aboutAction, m_studiosAction})
        if (action)
            addAction(action);

    connect(m_recentMenu.get(), &QMenu::hovered, this, &MainWindow::showRecentPreview);
    connect(m_recentMenu.get(), &KMenu::hideTooltip, this, &MainWindow::hideRecentPreview);
    connect(m_recentMenu.get(), &QMenu::aboutToHide, this, &MainWindow::hideRecentPreview);
    connect(m_recentMenu.get(), &QMenu::aboutToShow, this, &MainWindow::fillRecentMenu);
}

// One history for the whole run: the scene clears it at each new document.
// The actions are the window's too, so that their keys work while full
// screen hides the menu bar.
void MainWindow::createUndoActions(QMenu *menu)
{
    KUndoStack *stack = m_scene->undoStack();
    m_undoAction = menu->addAction(tr("&Undo"), stack, &KUndoStack::undo);
    m_redoAction = menu->addAction(tr("&Redo"), stack, &KUndoStack::redo);
    m_undoAction->setShortcuts(QKeySequence::Undo);
    m_redoAction->setShortcuts(QKeySequence::Redo);
    addAction(m_undoAction);
    addAction(m_redoAction);
    auto follow = [this, stack] {
        m_undoAction->setEnabled(stack->canUndo());
        m_redoAction->setEnabled(stack->canRedo());
        const QString undo = stack->undoText(), redo = stack->redoText();
        m_undoAction->setText(undo.isEmpty() ? tr("&Undo") : tr("&Undo %1").arg(undo));
        m_redoAction->setText(redo.isEmpty() ? tr("&Redo") : tr("&Redo %1").arg(redo));
    };
    connect(stack, &KUndoStack::indexChanged, this, follow);
    follow();
}

// The dock stays for the whole run: the studio manager follows every
// document that is opened, and the dock goes with the manager.
void MainWindow::createStudiosDock(QMenu *menu)
{
    studios::StudioManager *manager = m_scene->studioManager();
    if (!manager)
        return;
    manager->setMainWindow(this);
    // Its page is made once the Window menu opens (so that it lays out at
    // the width it has when shown from there) or at the dock's first show:
    // the first picture does not wait for it.
    auto *dock = qobject_cast<studios::StudioDockWidget *>(manager->createDockWidget(m_scene->sceneTreeModel()));
    m_studiosDock = dock;
    if (!m_studiosDock)
        return;
    connect(menu, &QMenu::aboutToShow, dock, [dock] { dock->page(); });
    addDockWidget(Qt::RightDockWidgetArea, m_studiosDock);
    m_studiosDock->hide();
    m_studiosAction = m_studiosDock->toggleViewAction();
    m_studiosAction->setText(tr("Studios"));
    menu->addAction(m_studiosAction);
}

// Follows the documents as they open and close, like the Studios dock.
void MainWindow::createMaterialDock(QMenu *menu)
{
    m_materialDock = new MaterialDock(m_scene.get(), this);
    addDockWidget(Qt::RightDockWidgetArea, m_materialDock);
    m_materialDock->hide();
    QAction *action = m_materialDock->toggleViewAction();
    action->setText(tr("Material"));
    menu->addAction(action);
}

// The material panel's host; it hands the document's material manager the
// graph editor's factory.
void MainWindow::createMaterialsDock(QMenu *menu)
{
    m_materialsDock = new MaterialsDock(m_scene.get(), this, m_central ? m_central->toolHost() : nullptr, this);
    addDockWidget(Qt::RightDockWidgetArea, m_materialsDock);
    m_materialsDock->hide();
    QAction *action = m_materialsDock->toggleViewAction();
    action->setText(tr("Materials"));
    menu->addAction(action);
}

void MainWindow::createMaterialGraphDock(QMenu *menu)
{
    m_materialGraphDock = new MaterialGraphDock(m_scene.get(), this);
    addDockWidget(Qt::BottomDockWidgetArea, m_materialGraphDock);
    m_materialGraphDock->hide();
    QAction *action = m_materialGraphDock->toggleViewAction();
    action->setText(tr("Material Graph"));
    menu->addAction(action);
}

// The environment page lives as long as the scene's environment manager,
// which lasts the whole run and follows each document opened.
void MainWindow::createEnvironmentDock(QMenu *menu)
{
    vyr::hdri::IEnvManager *manager = m_scene->environmentManager();
    // The page aims highlights by clicks on the real-time view.
    if (manager && m_central)
        manager->setViewContext(nullptr, static_cast<IRealtimeViewContext *>(m_central->toolHost()));
    if (!manager)
        return;
    m_environmentDock = new QDockWidget(tr("Environments"), this);
    m_environmentDock->setObjectName(QStringLiteral("environmentDock"));
    // The page is made once the Window menu opens, before the dock shows (a
    // dock shown first would lay its page out at another width), or else at
    // the dock's first show: its editor costs the start more than any other
    // dock, and the first picture does not need it.
    auto makePage = [this, manager] {
        if (!m_environmentDock->widget())
            m_environmentDock->setWidget(manager->page());
    };
    connect(menu, &QMenu::aboutToShow, this, makePage);
    connect(m_environmentDock, &QDockWidget::visibilityChanged, this, [makePage](bool visible) {
        if (visible)
            makePage();
    });
    addDockWidget(Qt::RightDockWidgetArea, m_environmentDock);
    m_environmentDock->hide();
    QAction *action = m_environmentDock->toggleViewAction();
    action->setText(tr("Environments"));
    menu->addAction(action);
    // The viewer keeps no library: "Save To Library" writes an environment file.
    connect(manager, &vyr::hdri::IEnvManager::saveEnvironment, this, &MainWindow::saveEnvironmentFile);
}

void MainWindow::saveEnvironmentFile(vyr::EnvironmentId id)
{
    vyr::hdri::IEnvManager *manager = m_scene->environmentManager();
    vyr::hdri::KEnvironmentCtrl *ctrl = manager ? manager->controller(id) : nullptr;
    if (!ctrl)
        return;
    KSettings folders(QStringLiteral("folders"));
    QString folder = folders.value(QStringLiteral("lastEnvironmentFolder")).toString();
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
        const QStringList documents = QStandardPaths::standardLocations(QStandardPaths::DocumentsLocation);
        folder = documents.isEmpty() ? QString() : documents.first();
    }
    const QString proposed = folder.isEmpty() ? QString() : QDir(folder).filePath(ctrl->name() + ".zlf");
    QString path = KFileDialog::getSaveFileName(this, tr("Save Environment"), proposed,
                                                tr("Environment (*.zlf)"));
    if (path.isEmpty())
        return;
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".zlf");
    // The dialog may have outlived the environment.
    ctrl = manager->controller(id);
    if (!ctrl)
        return;
    if (!ctrl->saveEnvironmentFile(path)) {
        KMessageBox::critical(this, tr("Save Environment"),
                              tr("The environment could not be written to %1.").arg(QDir::toNativeSeparators(path)),
                              QMessageBox::Ok);
        return;
    }
    folders.setValue(QStringLiteral("lastEnvironmentFolder"), QFileInfo(path).absolutePath(), QString());
}

void MainWindow::loadStyleSheet()
{
    QFile file(QStringLiteral(":/res/solvane_light.style"));
    if (!file.open(QIODevice::ReadOnly))
        return;
    qApp->setStyleSheet(preprocessStyleSheet(QString::fromUtf8(file.readAll()), nullptr));
}

QString MainWindow::openFileDialog(QWidget *parent)
{
    QString folder = KSettings(QStringLiteral("folders")).value(QStringLiteral("lastOpenFileFolder")).toString();
    if (folder.isEmpty()) {
        const QStringList documents = QStandardPaths::standardLocations(QStandardPaths::DocumentsLocation);
        if (!documents.isEmpty())
            folder = documents.first();
    }
    const QString filter =
        tr("Solvane Viewer Formats") + QStringLiteral(" (*.zvp)( *.zvp);;Solvane Package (*.zvp)(*.zvp)");
    const QString path = QFileDialog::getOpenFileName(parent, tr("Open file"), folder, filter, nullptr,
                                                      QFileDialog::HideNameFilterDetails);
    if (!path.isEmpty())
        KSettings(QStringLiteral("folders"))
            .setValue(QStringLiteral("lastOpenFileFolder"), QFileInfo(path).path(), QString());
    return path;
}

void MainWindow::openFile()
{
    const QString path = openFileDialog(this);
    if (!path.isEmpty())
        openBundle(path);
}

// The document on show stays on screen under the welcome window's progress:
// a failed open leaves it there, a good one replaces it.
void MainWindow::openBundle(const QString &filePath)
{
    m_welcome->showOpenPage();
    m_welcome->open(filePath, QString());
    m_welcome->show();
    m_welcome->raise();
}

void MainWindow::open(const QString &path)
{
    m_welcome->open(path, QString());
}

bool MainWindow::restoresWindowed() const { return m_welcome->isRestoring() && isVisible() && !isFullScreen(); }

// The view's size once the load shows: the screen's, as a load goes full
// screen, but the window's own for a document that comes back as it was.
void MainWindow::prepareLoad()
{
    KResolutionContext *resolution = m_scene->resolutionContext();
    QScreen *screen = screenAt(isVisible() ? pos() : m_welcome->pos());
    QSize size;
    if (resolution && resolution->viewportMode() == 1) {
        if (restoresWindowed())
            size = m_central->size();
        else if (screen)
            size = screen->geometry().size();
    }
    m_scene->setViewportHint(size);
    // The hidden window takes that size now: laid out at another on the way
    // to the screen, it would restart the render twice.
    if (!isVisible() && screen && !m_normalGeometryPlaced) {
        setGeometry(screen->geometry());
        menuBar()->hide();
        if (QLayout *frame = layout())
            frame->activate();
    }
}

void MainWindow::onSceneLoaded(const QString &name)
{
    winId();
    QScreen *screen = screenAt(m_welcome->pos());
    if (QWindow *window = windowHandle())
        window->setScreen(screen);
    // Until the user has had a normal window, cover the screen: where no
    // window manager takes the full-screen request the window keeps it.
    if (!m_normalGeometryPlaced && !isVisible() && screen)
        setGeometry(screen->geometry());
    m_central->storeLockedResolution();
    // The document a failed open took down comes back as the user left it.
    if (!restoresWindowed())
        showFullScreen();
    m_central->createPresentationWidgetAfterPicture();
    const QFileInfo info(name);
    m_sceneName = info.completeBaseName();
    setWindowTitle(QStringLiteral("Solvane Viewer - %1").arg(info.fileName()));
    createSetupProgress();
    // The splash stays until the picture is on screen, so that no black
    // window shows in between; a picture that never comes does not hold it.
    RealtimeScene *view = m_central->realtimeScene();
    // Without a shared GL context (no GL view) no picture will come.
    if (!view || view->hasPicture() || !QOpenGLContext::globalShareContext()) {
        m_welcome->hide();
        return;
    }
    auto hideWelcome = std::make_shared<QMetaObject::Connection>();
    *hideWelcome = connect(view, &RealtimeScene::firstPicturePainted, this, [this, hideWelcome] {
        disconnect(*hideWelcome);
        m_welcome->hide();
    });
    QTimer::singleShot(kFirstPictureWaitMs, this, [this, hideWelcome] {
        disconnect(*hideWelcome);
        m_central->createPendingPresentationWidget();
        if (!m_welcome->isLoading())
            m_welcome->hide();
    });
}

void MainWindow::createSetupProgress()
{
    // The old dialog forgets its registration as it goes.
    m_setupProgress = std::make_unique<KSetupProgressDialog>(this, new SetupObserver(m_scene.get()), 500);
    vyr_progress_class_register(engineScene(m_scene.get()), m_setupProgress.get());
}

void MainWindow::showFullScreen()
{
    using SetBorder = void (*)(QWindow *, bool);
    if (auto setBorder = reinterpret_cast<SetBorder>(
            QGuiApplication::platformFunction(QByteArrayLiteral("WindowsSetHasBorderInFullScreen")))) {
        winId();
        setBorder(windowHandle(), true);
    }
    m_central->enterPresentationMode();
    // Hidden first: a bar hidden after the show resizes the view once more,
    // and a new GL framebuffer of the whole screen costs more than a frame.
    menuBar()->hide();
    // Asked twice: the first request can be lost while the window maps.
    QMainWindow::showFullScreen();
    QMainWindow::showFullScreen();
}

void MainWindow::showNormal()
{
    m_central->leavePresentationMode();
    QMainWindow::showNormal();
    if (!m_normalGeometryPlaced) {
        m_normalGeometryPlaced = true;
        placeNormalGeometry();
    }
    menuBar()->show();
}

void MainWindow::placeNormalGeometry()
{
    QScreen *screen = screenAt(pos());
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    resize(qRound(area.width() * 0.8), qRound(area.height() * 0.8));
    move(area.left() + int(area.width() * 0.1), area.top() + int(area.height() * 0.1));
}

void MainWindow::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::WindowStateChange) {
        if (windowState() == Qt::WindowMaximized)
            showFullScreen();
        else if (windowState() == Qt::WindowFullScreen)
            m_central->enterPresentationMode();
    }
    QMainWindow::changeEvent(event);
}

void MainWindow::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && m_central->hasPresentationWidget()) {
        showNormal();
        return;
    }
    QMainWindow::keyPressEvent(event);
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    // An open under way or queued would otherwise run to its end, unseen,
    // and bring the window back: the welcome window's close stops it.
    if (m_welcome && (m_welcome->isOpening() || m_welcome->isVisible()))
        m_welcome->close();
    m_central->deletePresentationWidget();
    QMainWindow::closeEvent(event);
}

// ------------------------------------------------------------ recent menu

void MainWindow::fillRecentMenu()
{
    m_recentMenu->clear();
    const QVariantList list =
        KSettings(QStringLiteral("misc")).value(QStringLiteral("recent_files"), QVariantList()).toList();
    for (const QVariant &value : list) {
        const QVariantMap entry = value.toMap();
        if (!entry.contains(QStringLiteral("filepath")))
            continue;
        const QString path = entry.value(QStringLiteral("filepath")).toString();
        if (!QFileInfo::exists(path))
            continue;
        QAction *action = m_recentMenu->addAction(path, this, &MainWindow::openRecent, QKeySequence());
        QPixmap pixmap;
        pixmap.loadFromData(QByteArray::fromBase64(entry.value(QStringLiteral("pixmap")).toByteArray()), "PNG");
        action->setData(pixmap);
    }
}

void MainWindow::openRecent()
{
    if (auto *action = qobject_cast<QAction *>(sender()))
        openBundle(action->text());
}

void MainWindow::showRecentPreview(QAction *action)
{
    if (!action)
        return;
    if (m_recentPreview) {
        if (m_recentPreview->windowTitle() == action->text())
            return;
        hideRecentPreview();
    }
    auto *frame = new QFrame(m_recentMenu.get(), Qt::ToolTip);
    frame->setWindowTitle(action->text());
    frame->setFrameShape(QFrame::Box);
    auto *layout = new QVBoxLayout(frame);
    const QPixmap pixmap = action->data().value<QPixmap>();
    if (!pixmap.isNull()) {
        auto *picture = new QLabel;
        picture->setPixmap(pixmap);
        layout->addWidget(picture, 0, Qt::AlignHCenter);
    }
    const QFileInfo info(action->text());
    layout->addWidget(new QLabel(info.fileName()), 0, Qt::AlignHCenter);
    layout->addWidget(new QLabel(tr("Last modified") + QStringLiteral(": %1").arg(info.lastModified().toString())),
                      0, Qt::AlignHCenter);
    frame->move(m_recentMenu->x() + m_recentMenu->width(), m_recentMenu->y());
    frame->show();
    m_recentPreview = frame;
}

void MainWindow::hideRecentPreview()
{
    if (!m_recentPreview)
        return;
    m_recentPreview->close();
    m_recentPreview->deleteLater();
    m_recentPreview = nullptr;
}

// ------------------------------------------------------------ dialogs

void MainWindow::showPreferences()
{
    PreferencesDialog dialog(this);
    dialog.exec();
}

void MainWindow::showAbout()
{
    AboutDialog dialog(this);
    dialog.exec();
}

} // namespace viewer
