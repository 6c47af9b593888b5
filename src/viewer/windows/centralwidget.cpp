#include "viewer/windows/centralwidget.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDebug>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QTimer>
#include <QtGui/QContextMenuEvent>
#include <QtGui/QDragMoveEvent>
#include <QtGui/QDropEvent>
#include <QtGui/QResizeEvent>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QGraphicsView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QAction>

#include <cerrno>
#include <filesystem>
#include <cstring>

#include "kscene/camera/kcameracontext.h"
#include "kscene/realtime/kresolutioncontext.h"
#include "kscene/studios/studiomanager.h"
#include "libs/opengl_utility/core/opengl_utility.h"
#include "libs/opengl_utility/kopenglwidget.h"
// After GLEW's header, which must come before gl.h.
#include <QtGui/QOpenGLContext>
#include "viewer/windows/drophandler.h"
#include "viewer/windows/materialchoice.h"
#include "kscene/materialgraph/core/manager/kmaterialmanager.h"
#include "vyrcore/kmimetypes.h"
#include "viewer/document/kengine.h"
#include "viewer/windows/kpresentationmodewidget.h"
#include "viewer/windows/presentation/ktouchpresentationwidget.h"
#include "viewer/windows/mainwindow.h"
#include "viewer/windows/overlaytextpainter.h"
#include "viewer/windows/realtimescene.h"
#include "viewer/windows/viewertoolhost.h"
#include "viewer/dialogs/screenshotsettings.h"
#include "viewer/document/viewerscene.h"
#include "vyrcore/ksettings.h"
#include "vyrrender/core/vyrtempfile.h"
#include "vyrwidgets/dialogs/kmessagebox.h"
#include "vyrwidgets/basic/kwidgets.h"

namespace viewer {

namespace {

constexpr const char *kDefaultBackground = "#616161";
constexpr int kMessageDuration = 5000;
// A window that has not shown its first picture by then lets the engine go on.
constexpr int kPictureHoldLimitMs = 3000;
constexpr int kLastCounter = 999999;
// Sidecar extensions by metadata kind; other kinds have none.
constexpr const char *kSidecarExtensions[] = {"xmp", "meta"};

CentralWidget::MetadataWriter &metadataWriter()
{
    static CentralWidget::MetadataWriter writer;
    return writer;
}

QString displayName() { return QStringLiteral("Solvane Viewer"); }

QSize fitToAspect(int w, int h, double aspect)
{
    if (!(aspect > 0.0))
        return QSize(w, h);
    if (w * aspect < h)
        h = qRound(w * aspect);
    else
        w = qRound(h / aspect);
    return QSize(w, h);
}

} // namespace

CentralWidget::CentralWidget(MainWindow *mainWindow, Scene *scene)
    : QWidget(nullptr), m_scene(scene), m_mainWindow(mainWindow)
{
    setAutoFillBackground(true);
    setAcceptDrops(true);
    m_dropHandler = mainWindow ? createDropHandler(mainWindow, &MainWindow::openBundle) : std::make_unique<DropHandler>();
    m_scene->resolutionContext()->setCentralWidget(this);
    setObjectName(QStringLiteral("realtimeView"));

    m_glContext.reset(OpenGL_Utility::create());
    // Single-sampled: the view draws one textured quad and plain text, and
    // multisampling would multiply every frame's fill and add a resolve.
    m_glWidget = new KOpenGLWidget(m_glContext.get());
    m_realtimeScene = new RealtimeScene(mainWindow, scene, m_glContext.get(), this);
    m_toolHost = new ViewerToolHost(scene, m_realtimeScene, this);
    m_toolHost->setGLContext(m_glContext.get());
    m_realtimeScene->setToolHost(m_toolHost);

    m_view = new QGraphicsView(this);
    m_view->setAcceptDrops(false);
    m_view->setFrameStyle(0);
    m_view->setViewport(m_glWidget);
    m_view->setTransformationAnchor(QGraphicsView::NoAnchor);
    m_view->viewport()->setContentsMargins(0, 0, 0, 0);
    m_view->setViewportUpdateMode(QGraphicsView::FullViewportUpdate);
    m_view->setRenderHint(QPainter::Antialiasing);
    m_view->setScene(m_realtimeScene);
    m_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_view->viewport()->grabGesture(Qt::PanGesture);
    m_view->viewport()->grabGesture(Qt::PinchGesture);

    applyBackgroundColor();
    // One limit, restarted with each hold: an earlier document's may not
    // end a later one's.
    m_pictureHoldLimit = new QTimer(this);
    m_pictureHoldLimit->setSingleShot(true);
    m_pictureHoldLimit->setInterval(kPictureHoldLimitMs);
    connect(m_pictureHoldLimit, &QTimer::timeout, this, &CentralWidget::releasePictureHold);
    connect(m_glWidget, &QOpenGLWidget::frameSwapped, this, [this] {
        if (!m_realtimeScene->hasPicture())
            return;
        releasePictureHold();
        // After the swap's own work, in the next turn of the loop.
        if (m_presentationPending)
            QTimer::singleShot(0, this, &CentralWidget::createPendingPresentationWidget);
    });
    // The engine that was held goes with its document.
    connect(m_scene, &Scene::unloaded, this, [this] {
        m_pictureHold = PictureHold::kNone;
        m_pictureHoldLimit->stop();
    });
    // A loaded scene brings its own aspect.
    connect(m_scene, &Scene::loaded, this, &CentralWidget::fitView);
    // Before the engine's hold after the load's frame ends: a second pass
    // would only add its sums beside the picture about to show, while the
    // paint and the window's composition want every processor. A change
    // that restarts the image still renders its first pass for the view.
    connect(m_scene, &Scene::loaded, this, &CentralWidget::holdAddedPasses);
    // Reported from the loader's thread: the GL work below starts as the
    // loader does, and the style's passes wait for a scene set up.
    connect(
        m_scene, &Scene::loadPhaseEntered, this,
        [this](int phase) {
            // After the bar has shown the phase.
            if (phase == Scene::kPhaseReading || phase == Scene::kPhaseFirstFrame)
                QTimer::singleShot(0, this, &CentralWidget::prepareGL);
        },
        Qt::QueuedConnection);
}

// The GUI thread waits while the loader reads and sets the scene up and
// renders its first frame, and while the window maps: the view's context
// and framebuffer, the style view, its frame's texture and, once the scene
// is set up, a first run of its passes, or once loaded the styled frame
// itself, are made then, not between the load's end and the first picture.
// One step at a time, each after the events that came meanwhile (the
// load's progress among them); what is left undone when the view paints
// the paint does.
void CentralWidget::prepareGL()
{
    if (m_preparing)
        return;
    const int status = m_scene->loadStatus();
    if (!m_viewActive || !QOpenGLContext::globalShareContext() || status == Scene::kFailed ||
        !m_scene->renderApi() || m_realtimeScene->hasPicture())
        return;
    // A loaded document's window is asked to show first: the steps then
    // go on while it maps (the show resumes them).
    if (status == Scene::kLoaded && !isVisible())
        return;
    bool more = true;
    if (!m_glWidget->isValid()) {
        // The grab initialises the widget's context and framebuffer (the
        // scene is not painted, nor is any window), and reads it back.
        if (m_glWidget->isVisible()) {
            m_glWidget->grabFramebuffer();
        } else {
            // A hidden view is laid out only on its show; it has no frame,
            // margins nor scroll bars, so its viewport takes the view's
            // size. Grabbed at one pixel, the framebuffer is then made at
            // that size by the resize, which the show finds in place.
            m_glWidget->resize(1, 1);
            m_glWidget->grabFramebuffer();
            const QSize size = isVisible() ? m_view->size() : loadingViewSize();
            m_glWidget->resize(size);
            QResizeEvent resized(size, QSize(1, 1));
            QCoreApplication::sendEvent(m_glWidget, &resized);
        }
        more = m_glWidget->isValid();
    } else if (!m_realtimeScene->hasStyleView()) {
        more = m_realtimeScene->prepareStyleView();
    } else if (status == Scene::kLoaded) {
        // The frame is there: its own upload and passes replace the
        // stand-ins below. Until it is on screen the engine renders no
        // further passes: the paint and the window's composition want every
        // processor, and a newer frame would wait for the next tick anyway.
        // Held whole only once the frame is styled (frames of the form the
        // view takes may come only from a first pass after the load), and
        // only where the load's end did not hold the added passes already.
        if (m_realtimeScene->prepareFirstPicture() && m_pictureHold == PictureHold::kNone &&
            m_scene->holdRendering()) {
            m_pictureHold = PictureHold::kAll;
            m_pictureHoldLimit->start();
        }
        more = false;
    } else if (!m_realtimeScene->hasFrameTexture()) {
        QSize frame = m_scene->viewportHint();
        if (frame.isEmpty())
            frame = m_view->size() * m_scene->resolutionContext()->devicePixelRatio();
        m_realtimeScene->prepareFrameTexture(frame);
        more = m_realtimeScene->hasFrameTexture();
    } else if (!m_realtimeScene->hasPreparedPass()) {
        // The style is the scene's, known once it is set up; the phase's
        // start resumes the steps.
        if (m_scene->loadPhase() < Scene::kPhaseFirstFrame)
            return;
        m_realtimeScene->prepareStylePass();
        more = m_realtimeScene->hasPreparedPass();
    } else {
        more = false;
    }
    if (!more)
        return;
    m_preparing = true;
    QTimer::singleShot(0, this, [this] {
        m_preparing = false;
        prepareGL();
    });
}

void CentralWidget::holdAddedPasses()
{
    if (m_pictureHold != PictureHold::kNone || !m_viewActive || m_realtimeScene->hasPicture() ||
        !m_scene->holdAddedPasses())
        return;
    m_pictureHold = PictureHold::kAddedPasses;
    m_pictureHoldLimit->start();
}

void CentralWidget::releasePictureHold()
{
    // Each swap with a picture comes here; the limit runs only while held.
    const PictureHold held = m_pictureHold;
    if (held == PictureHold::kNone)
        return;
    m_pictureHoldLimit->stop();
    m_pictureHold = PictureHold::kNone;
    if (held == PictureHold::kAll)
        m_scene->releaseRendering();
    else
        m_scene->releaseAddedPasses();
}

CentralWidget::~CentralWidget()
{
    deletePresentationWidget();
    // The scene and the manipulators let go of their GL objects while the
    // view's context exists.
    m_toolHost->releaseGL();
    delete m_realtimeScene;
    m_realtimeScene = nullptr;
    delete m_view;
    m_view = nullptr;
    m_glContext.reset();
}

// ---- background colour

void CentralWidget::applyBackgroundColor()
{
    QColor color;
    color.setNamedColor(KSettings(QStringLiteral("ui")).value(QStringLiteral("backgroundColor"), QLatin1String(kDefaultBackground)).toString());
    setBackgroundColor(color);
}

void CentralWidget::setBackgroundColor(const QColor &color)
{
    KSettings(QStringLiteral("ui")).setValue(QStringLiteral("backgroundColor"), color.name(), QString());
    QPalette palette = QWidget().palette();
    palette.setBrush(QPalette::All, QPalette::Window, QBrush(color, Qt::SolidPattern));
    setAutoFillBackground(true);
    setPalette(palette);
}

void CentralWidget::contextMenuEvent(QContextMenuEvent *event)
{
    const QString current =
        KSettings(QStringLiteral("ui")).value(QStringLiteral("backgroundColor"), QLatin1String(kDefaultBackground)).toString();
    KBackgroundColorContextMenu menu(current, this);
    connect(&menu, &KBackgroundColorContextMenu::colorChanged, this, &CentralWidget::setBackgroundColor);
    menu.exec(event->globalPos());
}

bool CentralWidget::event(QEvent *event)
{
    const bool result = QWidget::event(event);
    if (event->type() == QEvent::StyleChange)
        applyBackgroundColor();
    return result;
}

void CentralWidget::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    applyBackgroundColor();
    QTimer::singleShot(0, this, &CentralWidget::prepareGL);
}

void CentralWidget::dragEnterEvent(QDragEnterEvent *event)
{
    if (!droppedTexture(event->mimeData()).isEmpty()) {
        event->acceptProposedAction();
        return;
    }
    m_dropHandler->dragEnter(event);
}

// Only where a product lies under the pointer does a texture land.
void CentralWidget::dragMoveEvent(QDragMoveEvent *event)
{
    if (droppedTexture(event->mimeData()).isEmpty()) {
        QWidget::dragMoveEvent(event);
        return;
    }
    int32_t material = -1, object = -1;
    const QPointF at = m_view->mapToScene(m_view->mapFrom(this, event->pos()));
    if (m_toolHost->materialAt(at, material, object))
        event->acceptProposedAction();
    else
        event->ignore();
}

void CentralWidget::dropEvent(QDropEvent *event)
{
    const QString file = droppedTexture(event->mimeData());
    if (file.isEmpty()) {
        m_dropHandler->drop(event);
        return;
    }
    event->acceptProposedAction();
    // The dialog's own loop runs after the drag has ended.
    const QPoint pos = event->pos();
    QTimer::singleShot(0, this, [this, file, pos] { dropTexture(file, pos); });
}

QString CentralWidget::droppedTexture(const QMimeData *data) const
{
    vyrMaterialGraph::KMaterialManager *manager = materialManagerOf(m_scene);
    if (!data || DropHandler::canDrop(data) || !manager || !manager->editorFactory() ||
        !KMimeTypes::isTexture(data, false))
        return QString();
    const QStringList files = KMimeTypes::decodeTextures(data);
    return files.isEmpty() ? QString() : files.first();
}

void CentralWidget::dropTexture(const QString &file, const QPoint &pos)
{
    vyrMaterialGraph::KMaterialManager *manager = materialManagerOf(m_scene);
    int32_t material = -1, object = -1;
    const QPointF at = m_view->mapToScene(m_view->mapFrom(this, pos));
    if (!manager || !m_toolHost->materialAt(at, material, object))
        return;
    manager->dropTexture(vyr::MaterialId(material), object, file, pos, this);
}

// ---- letterboxing

QSize CentralWidget::fitViewSize(int w, int h) const
{
    const KResolutionContext *resolution = m_scene->resolutionContext();
    if (!resolution->keepAspectRatio())
        return QSize(w, h);
    return fitToAspect(w, h, resolution->aspectRatio());
}

QSize CentralWidget::loadingViewSize() const
{
    const QSize hint = m_scene->viewportHint();
    if (m_scene->loadStatus() == Scene::kLoaded || hint.isEmpty())
        return fitViewSize(width(), height());
    return fitToAspect(width(), height(), double(hint.height()) / double(hint.width()));
}

QSize CentralWidget::fitLockedViewSize(int w, int h) const
{
    if (m_lockedViewSize.width() < 1 || m_lockedViewSize.height() < 1)
        return QSize(w, h);
    return fitToAspect(w, h, double(m_lockedViewSize.height()) / double(m_lockedViewSize.width()));
}

QPoint CentralWidget::centredPosition(const QSize &widget, const QSize &view)
{
    return QPoint(int((widget.width() - view.width()) * 0.5), int((widget.height() - view.height()) * 0.5));
}

void CentralWidget::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    fitView();
}

void CentralWidget::fitView()
{
    if (!m_viewActive) {
        m_view->resize(100, 100);
        m_realtimeScene->resizeViewport(m_view->size());
        m_realtimeScene->update();
        return;
    }
    QSize size;
    if (m_scene->resolutionContext()->isResolutionLocked()) {
        size = fitLockedViewSize(width(), height());
    } else {
        setMinimumSize(0, 0);
        size = fitViewSize(width(), height());
    }
    m_view->move(centredPosition(this->size(), size));
    m_view->resize(size);
    m_realtimeScene->resizeViewport(size);
    m_realtimeScene->update();
    if (m_presentation)
        m_presentation->fitToParent();
}

QSize CentralWidget::sizeHint() const { return m_view->size(); }

// ---- presentation overlay

void CentralWidget::createPresentationWidgetAfterPicture()
{
    deletePresentationWidget();
    m_presentationPending = true;
    // Without a GL view no picture comes.
    if (!m_viewActive || !QOpenGLContext::globalShareContext() || m_realtimeScene->hasPicture())
        createPendingPresentationWidget();
}

void CentralWidget::createPendingPresentationWidget()
{
    if (m_presentationPending)
        createPresentationWidget();
}

void CentralWidget::createPresentationWidget()
{
    m_presentationPending = false;
    deletePresentationWidget();
    auto *touch = new KTouchPresentationWidget(this, m_scene->cameraContext(), m_scene->configurator(),
                                               m_scene->studioManager());
    m_presentation = touch;
    m_presentation->setContextMenuPolicy(Qt::NoContextMenu);
    m_presentation->setCameraCommandController(m_scene->cameraController());
    m_presentation->show();
    if (m_scene->packageSettings()->useLogo) {
        QPixmap logo;
        if (logo.load(QStringLiteral(":/res/powered-by-Solvane.png"), "PNG"))
            touch->setLogo(logo);
    }
    m_presentation->fitToParent();
    connect(m_presentation, &KPresentationModeWidget::requestExit, this, &CentralWidget::requestFullscreenExit);
    connect(m_presentation, &KPresentationModeWidget::requestFullscreen, this, &CentralWidget::requestFullscreen);
    connect(m_presentation, &KPresentationModeWidget::screenshot, this, &CentralWidget::saveScreenshot);
    // The window went full screen before this widget existed: the mode
    // starts now, its Esc hint too unless the mode gave it already.
    if (window() != this && window()->isFullScreen()) {
        if (m_presentationMode)
            applyPresentationMode();
        else
            enterPresentationMode();
    }
}

void CentralWidget::deletePresentationWidget()
{
    delete m_presentation;
    m_presentation = nullptr;
}

void CentralWidget::enterPresentationMode()
{
    // The hint goes on the first picture also where the overlay follows it.
    applyPresentationMode();
    m_realtimeScene->showMessage(OverlayTextPainter::kExitPresentation, kMessageDuration);
    m_presentationMode = true;
}

void CentralWidget::applyPresentationMode()
{
    if (!m_presentation)
        return;
    m_presentation->exitAction()->setVisible(true);
    m_presentation->configuratorAction()->setVisible(false);
    if (auto *touch = qobject_cast<KTouchPresentationWidget *>(m_presentation))
        touch->enterPresentationMode();
}

void CentralWidget::leavePresentationMode()
{
    if (m_presentation) {
        m_presentation->exitAction()->setVisible(false);
        m_presentation->configuratorAction()->setVisible(true);
        if (auto *touch = qobject_cast<KTouchPresentationWidget *>(m_presentation))
            touch->leavePresentationMode();
    }
    m_realtimeScene->showMessage(OverlayTextPainter::kShowPanels, kMessageDuration);
    m_presentationMode = false;
}

void CentralWidget::storeLockedResolution() { m_lockedViewSize = m_scene->resolutionContext()->scaledResolution(); }

// ---- screenshots

void CentralWidget::setMetadataWriter(MetadataWriter writer) { metadataWriter() = std::move(writer); }

bool CentralWidget::hasMetadataWriter() { return bool(metadataWriter()); }

QString CentralWidget::sidecarPath(const QString &screenshot, int kind)
{
    if (kind < 0 || kind >= int(sizeof kSidecarExtensions / sizeof kSidecarExtensions[0]))
        return QString();
    const QFileInfo info(screenshot);
    return QDir(info.absolutePath()).filePath(info.completeBaseName() + QLatin1Char('.') + QLatin1String(kSidecarExtensions[kind]));
}

QString CentralWidget::nextScreenshotFileName(const QString &folder) const
{
    QString base = m_mainWindow ? m_mainWindow->sceneName() : QString();
    if (base.isEmpty())
        base = QStringLiteral("screenshot");
    const int format = KSettings(QStringLiteral("screenshot")).value(QStringLiteral("screenshotFormat"), kDefaultScreenshotFormat).toInt();
    const QString extension = screenshotSuffix(format);
    const int kind = KSettings(QStringLiteral("metadata")).value(QStringLiteral("type"), kDefaultMetadataType).toInt();
    const QDir dir(folder);
    // A leftover sidecar would be taken for the new screenshot's; a link,
    // even one that ends nowhere, is not replaced, so its name is taken too.
    auto taken = [](const QString &path) { return QFileInfo::exists(path) || QFileInfo(path).isSymLink(); };
    auto isFree = [&](const QString &path) {
        if (taken(path))
            return false;
        const QString sidecar = sidecarPath(path, kind);
        return sidecar.isEmpty() || !taken(sidecar);
    };
    const QString first = dir.filePath(QStringLiteral("%1.%2").arg(base, extension));
    if (isFree(first))
        return first;
    for (int counter = 1; counter <= kLastCounter; ++counter) {
        const QString candidate = dir.filePath(QStringLiteral("%1.%2.%3").arg(base).arg(counter).arg(extension));
        if (isFree(candidate))
            return candidate;
    }
    return QString();
}

// The dialog starts in a folder that exists, with the name the screenshot
// would get there; a name given without a suffix takes the chosen format's.
QString CentralWidget::promptScreenshotFileName()
{
    QString folder =
        KSettings(QStringLiteral("folders")).value(QStringLiteral("lastScreenshotFolder"), QString()).toString();
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = defaultScreenshotFolder();
    const QString proposed = nextScreenshotFileName(folder);
    const int format =
        KSettings(QStringLiteral("screenshot")).value(QStringLiteral("screenshotFormat"), kDefaultScreenshotFormat).toInt();
    const QString jpeg = QStringLiteral("JPEG (*.jpg)"), png = QStringLiteral("PNG (*.png)");
    QString filter = format == 0 ? jpeg : png;
    QString chosen = QFileDialog::getSaveFileName(this, tr("Screenshot filename"), proposed.isEmpty() ? folder : proposed,
                                                  jpeg + QStringLiteral(";;") + png, &filter);
    if (!chosen.isEmpty() && QFileInfo(chosen).suffix().isEmpty())
        chosen += QLatin1Char('.') + screenshotSuffix(filter == png ? 1 : 0);
    return chosen;
}

bool CentralWidget::makeScreenshotFolder(const QString &folder)
{
    std::error_code error;
    if (std::filesystem::create_directories(QFile::encodeName(folder).toStdString(), error) || QFileInfo(folder).isDir())
        return true;
    warn(tr("The screenshot folder %1 could not be created: %2. Choose where to save the screenshot.")
             .arg(QDir::toNativeSeparators(folder), QString::fromLocal8Bit(error.message().c_str())));
    return false;
}

void CentralWidget::warn(const QString &text)
{
    qWarning().noquote() << text;
    KMessageBox::warning(this, displayName(), text, QMessageBox::Ok);
}

bool CentralWidget::saveScreenshot()
{
    const KSettings settings(QStringLiteral("screenshot"));
    const bool prompt = settings.value(QStringLiteral("screenshotPromptFilename"), kDefaultScreenshotPromptFilename).toBool();
    const QString folder = settings.value(QStringLiteral("defaultFolder"), defaultScreenshotFolder()).toString();
    QString fileName;
    // A configured folder that is missing is made; one that cannot be is
    // reported, and the dialog asks instead.
    if (!prompt && (QDir(folder).exists() || makeScreenshotFolder(folder)))
        fileName = nextScreenshotFileName(folder);
    else
        fileName = promptScreenshotFileName();
    if (fileName.isEmpty())
        return false;
    if (!writeScreenshot(fileName))
        return false;
    KSettings(QStringLiteral("folders")).setValue(QStringLiteral("lastScreenshotFolder"), QFileInfo(fileName).path(), QString());
    m_realtimeScene->showMessage(OverlayTextPainter::kScreenshotSaved, kMessageDuration);
    if (settings.value(QStringLiteral("screenshotSaveMetadata"), kDefaultScreenshotSaveMetadata).toBool())
        saveScreenshotMetadata(fileName);
    return true;
}

bool CentralWidget::writeScreenshot(const QString &fileName)
{
    const char *format = QFileInfo(fileName).suffix().toLower() == QLatin1String("png") ? "PNG" : "JPG";
    const int quality =
        KSettings(QStringLiteral("screenshot")).value(QStringLiteral("screenshotCompression"), kDefaultScreenshotCompression).toInt();
    // Rendered before the file is touched: a failed render leaves an old
    // file of that name as it was.
    QByteArray bytes;
    if (!m_realtimeScene->renderImage(bytes, QSize(), format, quality) || bytes.isEmpty()) {
        warn(tr("Could not render the screenshot %1.").arg(fileName));
        return false;
    }
    vyrTemp_file file(QFile::encodeName(fileName).toStdString(), "wb");
    if (!file.is_open()) {
        // A link at the name may point anywhere: it is not written through.
        warn(file.link_refused() ? tr("Failed opening %1 for writing! It is a link, which is not replaced.").arg(fileName)
                                 : tr("Failed opening %1 for writing!").arg(fileName));
        return false;
    }
    const bool written = std::fwrite(bytes.constData(), 1, size_t(bytes.size()), file.file()) == size_t(bytes.size());
    if (!written) {
        file.discard();
        warn(tr("Failed writing %1!").arg(fileName));
        return false;
    }
    if (!file.commit()) {
        warn(tr("Failed writing %1: %2").arg(fileName, QString::fromLocal8Bit(file.error_text().c_str())));
        return false;
    }
    return true;
}

bool CentralWidget::saveScreenshotMetadata(const QString &fileName)
{
    const int kind = KSettings(QStringLiteral("metadata")).value(QStringLiteral("type"), kDefaultMetadataType).toInt();
    const QString sidecar = sidecarPath(fileName, kind);
    const MetadataWriter &writer = metadataWriter();
    if (sidecar.isEmpty() || !writer || !writer(QFile::encodeName(sidecar).toStdString(), kind, m_scene->engine())) {
        warn(tr("Could not save screenshot metadata."));
        return false;
    }
    return true;
}

} // namespace viewer
