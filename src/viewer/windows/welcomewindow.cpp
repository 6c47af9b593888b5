/*
 * Runs the frameless splash window from the choice of a package to the loaded scene. Its three
 * stacked pages share one BundleLoader: openPackage() takes the path from it and asks for a
 * password where one is needed, then loadPackage() does the whole load in one call while signals
 * move the bar. m_loading is true during that call; it blocks a second load and makes a close wait
 * for the call to return. When a failed open has taken down the document shown before, that
 * document is loaded again.
 */
#include "viewer/windows/welcomewindow.h"

#include <algorithm>
#include <cmath>

#include <QtCore/QCoreApplication>
#include <QtCore/QTimer>
#include <QtGui/QCloseEvent>
#include <QtGui/QGuiApplication>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QScreen>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QStackedWidget>

#include "rtapi/api/vyrrt_api.h"
#include "viewer/document/packageopen.h"
#include "viewer/package/bundleloader.h"
#include "viewer/windows/drophandler.h"
#include "viewer/windows/mainwindow.h"
#include "viewer/document/viewerscene.h"
#include "viewer/windows/welcomepages.h"
#include "vyrrender/core/vyrrender.h"
#include "vyrwidgets/dialogs/kmessagebox.h"
#include "vyrwidgets/basic/ktoolbutton.h"

namespace viewer {

namespace {

// The part of the bar the extraction fills.
constexpr float kExtractShare = 0.25f;

// One value for the process: the ratio the splash was last loaded for.
qreal g_splashRatio = 0.0;

} // namespace

// Zero until a welcome window has painted for the first time.
qreal WelcomeWindow::splashRatio()
{
    return g_splashRatio;
}

// Without a main window the drop handler is a plain DropHandler; without a scene no progress is
// connected and loadPackage() does nothing.
WelcomeWindow::WelcomeWindow(MainWindow *mainWindow, Scene *scene) : m_scene(scene)
{
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setAcceptDrops(true);
    setFixedSize(kWidth, kHeight);
    setContentsMargins(0, 0, 0, 0);
    resize(kWidth, kHeight);
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        move(area.center() - QPoint(qRound(kWidth / 2.0), qRound(kHeight / 2.0)));
    }

    m_loader = std::make_unique<BundleLoader>();
    m_dropHandler = mainWindow ? createDropHandler(mainWindow, &MainWindow::openBundle)
                               : std::make_unique<DropHandler>();

    auto *layout = new QVBoxLayout(this);
    layout->addSpacing(40);
    m_closeButton = new KToolButton(0, this);
    m_closeButton->setFocusPolicy(Qt::NoFocus);
    m_closeButton->findIcons(QStringLiteral(":/ui/viewer/close_app"));
    m_closeButton->setToolTip(tr("Close"));
    layout->addWidget(m_closeButton, 0, Qt::AlignRight);
    layout->setContentsMargins(40, 0, 40, 0);
    layout->addSpacing(20);
    m_stack = new QStackedWidget(this);
    m_stack->setStyleSheet(QStringLiteral("QStackedWidget {background-color: rgba(0,0,0,0)}"));
    layout->addWidget(m_stack);
    layout->addSpacing(40);

    m_openPage = new OpenFilePage(m_loader.get(), m_stack);
    m_passwordPage = new PasswordPage(m_loader.get(), m_stack);
    m_progressPage = new ProgressPage(m_stack);
    // The order of these calls gives the pages their indices, which must agree with kOpenPage,
    // kPasswordPage and kProgressPage.
    m_stack->addWidget(m_openPage);
    m_stack->addWidget(m_passwordPage);
    m_stack->addWidget(m_progressPage);

    if (m_scene) {
        connect(m_scene, &Scene::updateProgress, this, &WelcomeWindow::showEngineProgress);
        connect(m_scene, &Scene::loadPhaseEntered, this, &WelcomeWindow::showPhaseProgress, Qt::QueuedConnection);
    }
    connect(m_openPage, &Page::proceed, this, &WelcomeWindow::openPackage);
    connect(m_passwordPage, &Page::proceed, this, &WelcomeWindow::loadPackage);
    connect(m_passwordPage, &Page::cancel, this, &WelcomeWindow::showOpenPage);
    connect(m_progressPage, &Page::cancel, this, &WelcomeWindow::showOpenPage);
    // The button is hidden during a load, so it can quit at once; a close in that time goes
    // through closeEvent().
    connect(m_closeButton, &QAbstractButton::clicked, this, [] { QCoreApplication::quit(); });
    connect(this, &WelcomeWindow::onUpdateAvailable, m_openPage, &OpenFilePage::checkForUpdate);
    // Extraction fills the first quarter: 50 percent gives 0.25 * 50 / 100 = 0.125, shown as 12.
    connect(m_loader.get(), &BundleLoader::unzipProgress, this, [this](const QString &name, int percent) {
        m_progressPage->setText(tr("Extracting %1").arg(name));
        m_progressPage->setValue(kExtractShare * percent / 100.0f);
    });
}

// BundleLoader is a complete type here, which deleting it through m_loader needs.
WelcomeWindow::~WelcomeWindow() = default;

// The bar follows the load's phases: extraction, reading, set-up, the
// first frame; it is full when the load has ended.
void WelcomeWindow::showEngineProgress()
{
    if (m_scene)
        showPhaseProgress(m_scene->loadPhase());
}

// Each phase owns a stretch of the bar: reading 0.25 to 0.45, set-up 0.45 to 0.70, the first frame
// from 0.70 towards 1. Half-way through set-up the value is 0.45 + 0.25 * 0.5 = 0.575. The test
// against m_lastPhase relies on phase numbers that rise in load order, and keeps the bar from
// moving back.
void WelcomeWindow::showPhaseProgress(int phase)
{
    // A phase queued before the timer's look at a later one is past.
    if (!m_scene || !m_loading || phase < m_lastPhase)
        return;
    vyrRT_api *api = m_scene->renderApi();
    vyrScene *engineScene = api ? api->scene_get() : nullptr;
    // The clock restarts only on a new phase, so repeated updates within the first frame keep
    // adding to its waiting time.
    if (phase != m_lastPhase) {
        m_lastPhase = phase;
        m_phaseStart = vyr_get_time();
    }
    const float engine = engineScene ? std::clamp(float(vyr_progress_get(engineScene)), 0.0f, 1.0f) : 0.0f;
    switch (phase) {
    case Scene::kPhaseReading:
        m_progressPage->setText(tr("Reading the scene"));
        m_progressPage->setValue(kExtractShare + 0.2f * engine);
        break;
    case Scene::kPhaseSettingUp:
        m_progressPage->setText(tr("Setting up the scene"));
        m_progressPage->setValue(kExtractShare + 0.2f + 0.25f * engine);
        break;
    case Scene::kPhaseFirstFrame: {
        // No measure of a frame's progress: the bar nears its end as time
        // passes, in about a second at first.
        const double waited = vyr_get_time() - m_phaseStart;
        m_progressPage->setText(tr("Rendering the first picture"));
        // After one second 1 - exp(-1) is about 0.63, which puts the bar at 0.70 + 0.19 = 0.89.
        m_progressPage->setValue(kExtractShare + 0.45f + 0.3f * float(1.0 - std::exp(-waited)));
        break;
    }
    case Scene::kPhaseDone:
        m_progressPage->setText(tr("Showing the first picture"));
        m_progressPage->setValue(1.0f);
        break;
    default:
        break;
    }
}

// Does nothing while the loader already holds a path. The path is read back after it is set, and
// nothing is queued if the loader then holds none.
void WelcomeWindow::open(const QString &path, const QString &password)
{
    if (!m_loader->filePath().isEmpty())
        return;
    m_loader->setFilePath(path);
    m_loader->setPassword(password);
    if (m_loader->filePath().isEmpty())
        return;
    // The open starts from the event loop, after the caller has returned. closeEvent() can
    // withdraw it until then by resetting the flag, so the lambda tests it again.
    m_openQueued = true;
    QTimer::singleShot(0, this, [this] {
        if (!m_openQueued)
            return;
        m_openQueued = false;
        openPackage();
    });
}

void WelcomeWindow::openPackage()
{
    if (m_loading || m_loader->filePath().isEmpty())
        return;
    if (!m_loader->isEncrypted()) {
        loadPackage();
        return;
    }
    if (!m_loader->password().isEmpty()) {
        if (m_loader->checkPassword(m_loader->password())) {
            loadPackage();
            return;
        }
        // The command line's password was wrong: say so, not just ask.
        m_passwordPage->showIncorrect();
    }
    m_stack->setCurrentIndex(kPasswordPage);
}

void WelcomeWindow::loadPackage()
{
    if (m_loading || !m_scene)
        return;
    m_loading = true;
    m_stack->setCurrentIndex(kProgressPage);
    m_progressPage->setValue(0.0f);
    m_progressPage->setText(QString());
    m_closeButton->hide();
    // Below the phases of the new load, so that the last load's final phase does not block them.
    m_lastPhase = -1;
    const QString path = m_loader->filePath();
    const QString password = m_loader->password();
    const bool hadDocument = m_scene->loadStatus() == Scene::kLoaded && m_scene->renderApi();
    emit loadStarting();
    // The qualified name picks the free function; a plain loadPackage would find this method.
    const PackageOpenResult result = viewer::loadPackage(*m_loader, *m_scene);
    m_loading = false;
    if (m_quitAfterLoad) {
        QCoreApplication::quit();
        return;
    }
    if (!result.ok) {
        // The box covers the middle of the splash: it says what happened over
        // the open page, not over a progress bar and phase that stopped.
        m_stack->setCurrentIndex(kOpenPage);
        m_closeButton->show();
        KMessageBox::show({result.warning ? KMessageBox::Kind::Warning : KMessageBox::Kind::Critical, this,
                           result.title, result.text, QMessageBox::Ok, QMessageBox::NoButton, result.toolTip});
        const bool kept = hadDocument && m_scene->loadStatus() == Scene::kLoaded;
        // The open got as far as taking the shown document down: bring it
        // back from its package.
        if (hadDocument && !kept && !m_shownPath.isEmpty() && m_shownPath != path) {
            const QString previous = m_shownPath;
            m_shownPath.clear();
            m_loader->setFilePath(previous);
            m_loader->setPassword(m_shownPassword);
            m_restoring = true;
            loadPackage();
            m_restoring = false;
            return;
        }
        showOpenPage();
        emit openFailed(kept);
        return;
    }
    m_shownPath = path;
    m_shownPassword = password;
    emit sceneLoaded(path);
}

// Clearing the loader also lets open() accept a path again.
void WelcomeWindow::showOpenPage()
{
    m_closeButton->show();
    m_loader->clear();
    m_stack->setCurrentIndex(kOpenPage);
}

void WelcomeWindow::paintEvent(QPaintEvent *event)
{
    QWidget::paintEvent(event);
    const qreal ratio = devicePixelRatioF();
    // The ratio is shared by the process but the picture belongs to the window, so a new window
    // loads its own even when the ratio is unchanged.
    if (ratio != g_splashRatio || m_splash.isNull()) {
        const QString name =
            QStringLiteral(":/res/viewer_splash%1.png").arg(ratio > 1.0 ? QStringLiteral("@2x") : QString());
        m_splash.load(name, "PNG");
        g_splashRatio = ratio;
    }
    QPainter painter(this);
    painter.drawPixmap(0, 0, m_splash);
}

void WelcomeWindow::mousePressEvent(QMouseEvent *event)
{
    m_dragging = false;
    QWidget::mousePressEvent(event);
    // QWidget's own handler ignores a press, which marks it as free to start dragging the window.
    if (!event->isAccepted()) {
        m_dragging = true;
        m_dragOrigin = event->pos();
    }
}

void WelcomeWindow::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragging) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    // Keeps the pressed point under the pointer: pressed at (30, 20) with the pointer now at (500,
    // 400), the window moves to (470, 380).
    move(event->globalPos() - m_dragOrigin);
    event->accept();
}

void WelcomeWindow::mouseReleaseEvent(QMouseEvent *event)
{
    m_dragging = false;
    QWidget::mouseReleaseEvent(event);
}

void WelcomeWindow::dragEnterEvent(QDragEnterEvent *event)
{
    if (m_stack->currentIndex() == kOpenPage)
        m_dropHandler->dragEnter(event);
    else
        event->ignore();
}

void WelcomeWindow::dropEvent(QDropEvent *event)
{
    // Needs no page check: Qt delivers a drop only after an accepted drag, and dragEnterEvent()
    // ignores drags off the open page.
    m_dropHandler->drop(event);
}

void WelcomeWindow::closeEvent(QCloseEvent *event)
{
    // A close while the package opens stops its extraction (or the load's
    // wait), then ends the program.
    if (m_loading && m_scene) {
        // loadPackage() is still running further up the call stack; it reads this flag once the
        // load returns and quits there.
        m_quitAfterLoad = true;
        m_loader->requestStop();
        m_scene->cancelLoad();
    } else if (m_openQueued) {
        m_openQueued = false;
        m_loader->clear();
    }
    QWidget::closeEvent(event);
}

} // namespace viewer
