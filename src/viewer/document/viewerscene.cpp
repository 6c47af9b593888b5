#include "viewer/document/viewerscene.h"

#include <algorithm>
#include <vector>

#include <QtCore/QCoreApplication>
#include <QtCore/QEventLoop>
#include <QtCore/QThread>
#include <QtCore/QTimer>

#include "kscene/camera/kcameracommandcontroller.h"
#include "kscene/camera/kcameracontext.h"
#include "kscene/configurator/configuratormodel.h"
#include "kscene/configurator/configuratormodule.h"
#include "kscene/hdri/files/environmentmodule.h"
#include "kscene/hdri/ui/kenvmanager.h"
#include "kscene/imagestyle/imagestylemodule.h"
#include "kscene/imagestyle/kimagestylemanager.h"
#include "kscene/materialgraph/core/manager/kmaterialmanager.h"
#include "kscene/realtime/kframehandler.h"
#include "kscene/realtime/kresolutioncontext.h"
#include "kscene/realtime/kscenecontroller.h"
#include "kscene/scene/document/kcameramanager.h"
#include "kscene/scene/nodes/kcameranode.h"
#include "kscene/scene/models/kprojectmaterialmodel.h"
#include "kscene/scene/models/kscenetreemodel.h"
#include "kscene/scene/document/vyrscenemanager.h"
#include "kscene/studios/studiomanager.h"
#include "kscene/studios/studiosmodule.h"
#include "rtapi/api/vyrrt_api.h"
#include "rtapi/api/vyrrt_result.h"
#include "rtapi/api/vyrrt_render_options.h"
#include "rtapi/api/vyrrt_session.h"
#include "rtapi/settings/vyrrt_settings.h"
#include "viewer/document/activemodelset.h"
#include "viewer/document/cutawayhost.h"
#include "viewer/document/kengine.h"
#include "viewer/document/thumbnailengine.h"
#include "viewer/app/viewerconstants.h"
#include "vyrcore/kimagecache.h"
#include "vyrcore/krtengineeventhandler.h"
#include "vyrcore/ksettings.h"
#include "vyrcore/kundostack.h"
#include "vyrrender/core/vyrrender.h"
#include "vyrrender/core/vyrtsan.h"
#include "vyrrender/render/vyrrenderers.h"
#include "vyrrender/scene/vyrscene.h"
#include "vyrwidgets/view/kadaptivetimer.h"

namespace words = vyrRT_settings_words;

namespace viewer {

// The shared sizes are plain words, no lock behind them.
static_assert(std::atomic<uint64_t>::is_always_lock_free);

namespace {

// No pixel of the frame carries light.
bool isBlack(const vyr::pt::FloatFrame &frame)
{
    constexpr float kDark = 1e-4f;
    const size_t n = frame.rgba.size();
    for (size_t i = 0; i + 3 < n; i += 4)
        if (frame.rgba[i] > kDark || frame.rgba[i + 1] > kDark || frame.rgba[i + 2] > kDark)
            return false;
    return n > 0;
}

const std::string &applicationPathUtf8()
{
    static const std::string path = QCoreApplication::applicationFilePath().toStdString();
    return path;
}

// Render threads from the processor count: the GUI keeps a core to itself
// on larger machines.
int renderThreads(int n)
{
    if (n <= 4)
        return n;
    if (n <= 8)
        return n - 1;
    if (n <= 16)
        return n - 2;
    return n - 4;
}

// The document's own render settings, before its renderer starts: set
// later, they would throw its first passes away.
void applyRenderSettings(vyrRT_api *api)
{
    vyrRT_settings region{};
    api->settings_get(36, &region);
    *words::at(region, 4) = 0;
    api->settings_set(36, &region);

    vyrRT_settings threads{};
    words::put<int32_t>(threads, 0, renderThreads(std::max(1, QThread::idealThreadCount())));
    api->settings_set(39, &threads);

    vyrRT_settings limit{};
    words::put<int32_t>(limit, 0, 256);
    api->settings_set(70, &limit);
}

} // namespace

struct Scene::Private {
    std::unique_ptr<KEngine> engine;
    std::unique_ptr<KUndoStack> undoStack;
    std::unique_ptr<KFrameHandler> frameHandler;
    KAdaptiveTimer *frameTimer = nullptr;
    QTimer *pumpTimer = nullptr;
    std::unique_ptr<KCameraContext> cameraContext;
    std::unique_ptr<KCameraManager> cameraManager;
    std::unique_ptr<KResolutionContext> resolutionContext;
    std::unique_ptr<vyrScene_manager> sceneManager;
    std::unique_ptr<vyrImageStyle::KImageStyleManager> imageStyles;
    std::unique_ptr<EngineThumbnailRenderer> thumbnails;
    std::unique_ptr<studios::StudioManager> studios;
    std::shared_ptr<KSceneBaseModel> sceneTreeModel;
    std::unique_ptr<KCameraCommandController> cameraController;
    QThread *loaderThread = nullptr;
    QsnLoaderWorker *loader = nullptr;
    std::unique_ptr<vyr::hdri::KEnvManager> envManager;
    std::shared_ptr<Configurator::Model> configurator;
    std::shared_ptr<Configurator::Module> configuratorModule;
    // The texture thumbnails the material graphs show, kept across scenes.
    std::unique_ptr<KImageCache> imageCache = std::make_unique<KImageCache>();
    // The cutaway material's exclude lists and object choice; it outlives
    // the material manager, whose nodes hold its lists.
    std::unique_ptr<CutawayHost> cutawayHost;
    // One per loaded scene: made when the engine starts, gone at reset.
    std::unique_ptr<vyrMaterialGraph::KMaterialManager> materialManager;
    // The materials the scene uses, for the studios' multi-material choice;
    // it follows each scene's material manager.
    std::unique_ptr<KProjectMaterialModel> materialModel;
    std::atomic<int> loadStatus{Scene::kLoading};
    int loadResult = 0;
    std::atomic<double> frameTimeout{60.0};
    PackageSettings packageSettings;
    // Engine events that arrive while the loader thread sets the modules up:
    // the managers would read modules the loader is still writing.
    bool holdEvents = false;
    // The load reads the configurator once the scene tree is rebuilt: the
    // rebuild's own request would read it first, and the read after it
    // would parse the chunk and decode its icons again.
    bool loadingConfigurator = false;
    std::vector<std::unique_ptr<vyrRT_feedback_event>> heldEvents;
};

Scene::Scene() : d(std::make_unique<Private>())
{
    createEngine();
    d->undoStack = std::make_unique<KUndoStack>();
    d->frameHandler = std::make_unique<KFrameHandler>();

    d->frameTimer = new KAdaptiveTimer(512, this);
    d->frameTimer->setInterval(20);
    connect(d->frameTimer, &QTimer::timeout, d->frameHandler.get(), &KFrameHandler::onFrameReady);
    d->pumpTimer = new QTimer(this);
    d->pumpTimer->setInterval(10);
    connect(d->pumpTimer, &QTimer::timeout, this, &Scene::pumpEngineEvents);

    d->engine->setEventHandler(new KRTEngineEventHandler(this));

    d->cameraContext = std::make_unique<KCameraContext>();
    d->cameraContext->setAdapter(new KViewerCameraContextAdapter(this));
    d->cameraContext->setUndoStack(d->undoStack.get());

    d->cameraManager = std::make_unique<KCameraManager>();
    d->cameraContext->setCameraManager(d->cameraManager.get());
    connect(d->cameraManager.get(), &KCameraManager::activeCameraChanged, d->cameraContext.get(),
            &KCameraContext::onActiveCameraChanged);

    d->resolutionContext = std::make_unique<KResolutionContext>(d->cameraContext.get());
    d->frameHandler->setResolutionContext(d->resolutionContext.get());
    d->resolutionContext->setFrameHandler(d->frameHandler.get());

    d->sceneManager = std::make_unique<vyrScene_manager>(d->cameraManager.get());
    d->cameraContext->setSceneManager(d->sceneManager.get());
    connect(d->sceneManager.get(), &vyrScene_manager::sceneRebuilt, d->cameraContext.get(),
            &KCameraContext::onSceneRebuilt);

    d->imageStyles = std::make_unique<vyrImageStyle::KImageStyleManager>();
    d->imageStyles->setUndoStack(d->undoStack.get());
    connect(d->sceneManager.get(), &vyrScene_manager::sceneRebuilt, d->imageStyles.get(),
            &vyrImageStyle::KImageStyleManager::reload);

    // The configurator's module comes last in every engine phase.
    d->configurator = std::make_shared<Configurator::Model>(d->sceneManager.get());
    d->configurator->setUndoStack(d->undoStack.get());
    d->configuratorModule = std::make_shared<Configurator::Module>(d->configurator);
    d->engine->addModule(d->configuratorModule);
    connect(d->configurator.get(), &Configurator::Model::rebuildConfigurator, this,
            [this] {
                if (!d->loadingConfigurator)
                    d->configuratorModule->loadFromScene();
            },
            Qt::DirectConnection);
    d->studios = studios::StudioManager::create();
    d->studios->setSceneManager(d->sceneManager.get());
    d->studios->setImageStyleManager(d->imageStyles.get());
    d->studios->setUndoStack(d->undoStack.get());
    d->materialModel = std::make_unique<KProjectMaterialModel>();
    d->studios->setMaterialModel(d->materialModel.get());
    d->thumbnails = std::make_unique<EngineThumbnailRenderer>([this] { return renderApi(); });
    d->studios->setThumbnailRenderer(d->thumbnails.get());
    // The model owns it; the studios it asks go before the model at the end.
    d->configurator->setActiveModelSetInterface(new ActiveModelSet(d->studios.get(), d->sceneManager.get()));

    d->sceneTreeModel = std::make_shared<KSceneBaseModel>(d->sceneManager.get(), d->undoStack.get(), false, false);
    d->cameraController = std::make_unique<KCameraCommandController>(d->cameraContext.get(), d->undoStack.get());

    auto *controller = new KSceneController;
    controller->setSceneManager(d->sceneManager.get());
    controller->setUndoStack(d->undoStack.get());
    controller->setConfigurationLookup(d->configurator.get());
    controller->setConfigurator(d->configuratorModule.get());
    controller->setStudioManager(d->studios->queries());
    d->sceneManager->setSceneController(controller);
    d->studios->setCameraCommandController(d->cameraController.get());

    d->loaderThread = new QThread;
    d->loader = new QsnLoaderWorker(this);
    d->loader->moveToThread(d->loaderThread);
    d->loaderThread->start(QThread::InheritPriority);

    // After the camera context and the styles, so that a rebuilt scene
    // reaches it third.
    d->envManager.reset(vyr::hdri::createEnvManager());
    connect(d->sceneManager.get(), &vyrScene_manager::sceneRebuilt, d->envManager.get(),
            &vyr::hdri::IEnvManager::reload);
    d->envManager->setUndoStack(d->undoStack.get());
    d->studios->setEnvironmentManager(d->envManager.get());

    connect(this, &Scene::loadSceneThreaded, d->loader, &QsnLoaderWorker::load);
    connect(d->loader, &QsnLoaderWorker::sceneLoaded, this, [this] {
        vyr_tsan_acquire(d->loader);
        d->loadResult = 0;
        d->loadStatus = kLoaded;
    });
    connect(d->loader, &QsnLoaderWorker::sceneLoadingFailed, this, [this](int result) {
        vyr_tsan_acquire(d->loader);
        d->loadResult = result;
        d->loadStatus = kFailed;
    });
}

Scene::~Scene()
{
    // A load never outlives loadScene, so the worker is idle here.
    d->loaderThread->quit();
    if (!d->loaderThread->wait(10000))
        vyr_warning("The scene loader thread did not end\n");
    vyr_tsan_acquire(d->loader);
    delete d->loader;
    delete d->loaderThread;
    d->sceneManager->setMaterialManager(nullptr);
    if (d->studios)
        d->studios->setMaterialManager(nullptr);
    d->materialModel->shutdown();
    d->materialManager.reset();
    d->imageStyles.reset();
    d->envManager.reset();
    d->configurator->setActiveModelSetInterface(nullptr);
    d->studios.reset();
    d->materialModel.reset();

    d->pumpTimer->stop();
    d->frameTimer->stop();
    d->sceneTreeModel.reset();
    d->cameraController.reset();
    d->resolutionContext.reset();
    d->frameHandler.reset();
    d->cameraContext.reset();
    d->configurator->clear();
    d->sceneManager.reset();
    d->cameraManager.reset();
    d->undoStack.reset();
    d->engine.reset();
}

void Scene::createEngine()
{
    d->engine = std::make_unique<KEngine>();
    d->engine->setVersion(kMajorVersion, 2, 80);
    d->engine->setApplicationPath(applicationPathUtf8());
}

KEngine *Scene::engine() const { return d->engine.get(); }
vyrRT_api *Scene::renderApi() const { return d->engine ? d->engine->api() : nullptr; }
KUndoStack *Scene::undoStack() const { return d->undoStack.get(); }
KFrameHandler *Scene::frameHandler() const { return d->frameHandler.get(); }
KCameraContext *Scene::cameraContext() const { return d->cameraContext.get(); }
KCameraManager *Scene::cameraManager() const { return d->cameraManager.get(); }
KCameraCommandController *Scene::cameraController() const { return d->cameraController.get(); }
KResolutionContext *Scene::resolutionContext() const { return d->resolutionContext.get(); }
vyrScene_manager *Scene::sceneManager() const { return d->sceneManager.get(); }
vyrImageStyle::KImageStyleManager *Scene::imageStyleManager() const { return d->imageStyles.get(); }
vyr::hdri::IEnvManager *Scene::environmentManager() const { return d->envManager.get(); }
studios::StudioManager *Scene::studioManager() const { return d->studios.get(); }
vyrMaterialGraph::IMaterialManager *Scene::materialManager() const { return d->materialManager.get(); }
int Scene::imageStyleCount() const { return d->imageStyles->styleCount(); }
std::shared_ptr<KSceneBaseModel> Scene::sceneTreeModel() const { return d->sceneTreeModel; }
std::shared_ptr<Configurator::Model> Scene::configurator() const { return d->configurator; }
PackageSettings *Scene::packageSettings() { return &d->packageSettings; }
int Scene::loadStatus() const { return d->loadStatus.load(); }
int Scene::loadResult() const { return d->loadResult; }
bool Scene::timersActive() const { return d->frameTimer->isActive() || d->pumpTimer->isActive(); }

void Scene::cancelLoad() { m_cancel.store(true); }

QString Scene::loadDetail() const
{
    std::lock_guard<std::mutex> lock(m_detailLock);
    return m_loadDetail;
}

void Scene::setLoadDetail(const QString &detail)
{
    std::lock_guard<std::mutex> lock(m_detailLock);
    m_loadDetail = detail;
}

QString Scene::loadFailureText(int result, const QString &detail)
{
    auto tr = [](const char *text) { return QCoreApplication::translate("viewer::Scene", text); };
    if (!detail.isEmpty() && (result == VYR_RT_PARSE_FAILED || result == VYR_RT_LIBRARY_ERROR)) {
        // The reader's text ends in a full stop of its own or none.
        QString words = loadFailureText(result);
        words.chop(1);
        return words + QStringLiteral(": ") + detail + (detail.endsWith(QLatin1Char('.')) ? "" : ".");
    }
    switch (result) {
    case QsnLoaderWorker::kNoCamera:
        return tr("the scene has no camera to show it through.");
    case QsnLoaderWorker::kNoLighting:
        return tr("the scene's camera has no environment lighting, and nothing else lights the scene: "
                  "its picture is black.");
    case QsnLoaderWorker::kNoFrame:
        return tr("no first picture was rendered in time.");
    case QsnLoaderWorker::kRenderNotStarted:
        return tr("the renderer could not be started.");
    case QsnLoaderWorker::kRenderEnded:
        return tr("the renderer stopped before its first picture.");
    case QsnLoaderWorker::kCancelled:
        return tr("the open was cancelled.");
    case VYR_RT_LIBRARY_START_FAILED:
        return tr("the render engine could not be started.");
    case VYR_RT_PARSE_FAILED:
        return tr("its scene file could not be read.");
    case VYR_RT_LIBRARY_ERROR:
        return tr("part of its scene could not be read.");
    default:
        return tr("the render engine could not set the scene up (error %1).").arg(result);
    }
}

double Scene::firstFrameTimeout()
{
    bool ok = false;
    const double seconds = KSettings(QStringLiteral("misc")).value(QStringLiteral("first_frame_timeout"), 60).toDouble(&ok);
    return ok && seconds > 0 ? seconds : 60.0;
}

bool Scene::loadScene(const QString &path)
{
    if (!loadSceneHeld(path))
        return false;
    releaseFirstFrame();
    return true;
}

bool Scene::loadSceneHeld(const QString &path)
{
    reset();
    d->engine->setSceneFile(path.toUtf8().toStdString());
    initScene();
    if (d->loadStatus != kLoaded)
        return false;
    d->cameraContext->initFromScene();
    emit loaded();
    return true;
}

void Scene::releaseFirstFrame()
{
    if (vyrRT_api *api = d->engine->api())
        api->render_hold_after_frame(false);
}

void Scene::initScene()
{
    m_cancel.store(false);
    m_phase.store(kPhaseIdle);
    setReplacedResolution(QSize());
    setLoadDetail(QString());
    d->loadResult = 0;
    const vyrRT_RESULT started = d->engine->init();
    // An engine that reports success but has no facade cannot load either.
    if (started != VYR_RT_SUCCESS || !d->engine->api()) {
        d->loadStatus = kFailed;
        d->loadResult = started != VYR_RT_SUCCESS ? started : VYR_RT_LIBRARY_START_FAILED;
        reset();
        return;
    }
    d->envManager->setEnvironmentApi(d->engine->environmentModule());
    d->imageStyles->setStyleApi(d->engine->imageStyleModule());
    d->sceneManager->setRenderApi(d->engine->api());
    d->studios->setStudiosModule(d->engine->studiosModule());
    d->studios->setEnvironmentModule(d->engine->environmentModule());
    d->studios->setEngine(d->engine.get());
    d->materialManager = std::make_unique<vyrMaterialGraph::KMaterialManager>(d->engine->api());
    d->materialManager->setGlossMode(false);
    d->materialManager->setUndoStack(d->undoStack.get());
    d->materialManager->setImageCache(d->imageCache.get());
    d->cutawayHost = std::make_unique<CutawayHost>(d->sceneManager.get());
    d->materialManager->setCutawayContext(d->cutawayHost.get());
    d->materialManager->setSelectionProvider(d->cutawayHost.get());
    d->sceneManager->setMaterialManager(d->materialManager.get());
    d->studios->setMaterialManager(d->materialManager.get());

    d->frameTimeout = firstFrameTimeout();
    d->loadStatus = kLoading;
    // Qt's event queue orders the hand-over; ThreadSanitizer is told so.
    vyr_tsan_release(d->loader);
    emit loadSceneThreaded(QString::fromStdString(d->engine->sceneFile()));
    vyr_tsan_release(d->loader);
    // The GUI thread sleeps until an event comes, the worker's report
    // included, and tells the progress page ten times a second; user input
    // waits.
    QTimer progress;
    progress.setInterval(100);
    connect(&progress, &QTimer::timeout, this, &Scene::updateProgress);
    progress.start();
    d->holdEvents = true;
    while (d->loadStatus == kLoading)
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::WaitForMoreEvents);
    d->holdEvents = false;
    std::vector<std::unique_ptr<vyrRT_feedback_event>> held;
    held.swap(d->heldEvents);
    progress.stop();
    emit updateProgress();
    if (d->loadStatus != kLoaded) {
        reset();
        return;
    }
    // In their order, before anything the running document posts.
    for (auto &event : held)
        QCoreApplication::postEvent(this, new KRTEngineEvent(event.release()));

    vyrRT_api *api = d->engine->api();
    d->loadingConfigurator = true;
    d->sceneManager->rebuild();
    d->loadingConfigurator = false;
    d->configurator->clear();
    d->configuratorModule->loadFromScene();
    d->materialModel->initialize(d->materialManager.get(), d->sceneManager.get(), api, d->undoStack.get());
    d->materialModel->refreshModel();
    d->studios->initialize();
    d->frameHandler->setEngine(api);
    d->cameraContext->setEngine(api);
    d->resolutionContext->setEngine(api);
    d->resolutionContext->loadFromEngine(m_replacedResolution.load());
    d->resolutionContext->setEngineLinked(true);
    d->frameTimer->start();
    d->pumpTimer->start();
}

void Scene::reset()
{
    d->pumpTimer->stop();
    d->frameTimer->stop();
    const bool started = d->engine->api() != nullptr;
    // Before the engine goes, so that views drop what they made for it.
    if (started)
        emit unloaded();
    d->envManager->shutdown();
    d->studios->exit();
    d->imageStyles->shutdown();
    d->imageStyles->clear();
    d->cameraContext->setEngine(nullptr);
    d->resolutionContext->setEngineLinked(false);
    d->resolutionContext->setEngine(nullptr);
    d->frameHandler->setEngine(nullptr);
    d->sceneManager->setRenderApi(nullptr);
    d->sceneManager->setMaterialManager(nullptr);
    d->studios->setMaterialManager(nullptr);
    d->materialModel->shutdown();
    d->materialManager.reset();
    // The steps of the previous document would act on nodes that are gone.
    d->undoStack->clear();
    // The nodes read the engine's groups, and views watching the tree read
    // the nodes: they go before the engine does.
    d->sceneManager->clear();
    if (started)
        d->engine->exit();
}

bool Scene::holdRendering()
{
    vyrRT_api *api = d->loadStatus == kLoaded ? d->engine->api() : nullptr;
    if (!api || api->is_paused())
        return false;
    api->render_hold(true);
    return true;
}

void Scene::releaseRendering()
{
    if (vyrRT_api *api = d->engine->api())
        api->render_hold(false);
}

bool Scene::holdAddedPasses()
{
    vyrRT_api *api = d->loadStatus == kLoaded ? d->engine->api() : nullptr;
    if (!api)
        return false;
    api->render_hold_added_passes(true);
    return true;
}

void Scene::releaseAddedPasses()
{
    if (vyrRT_api *api = d->engine->api())
        api->render_hold_added_passes(false);
}

void Scene::pumpEngineEvents()
{
    if (d->engine && d->loadStatus == kLoaded)
        d->engine->processFeedbackEvents();
}

void Scene::customEvent(QEvent *event)
{
    if (!KRTEngineEvent::is(event)) {
        QObject::customEvent(event);
        return;
    }
    if (d->holdEvents) {
        if (vyrRT_feedback_event *feedback = static_cast<KRTEngineEvent *>(event)->takeEvent())
            d->heldEvents.emplace_back(feedback);
        return;
    }
    // Every receiver sees every event; the material manager exists only
    // while a scene is loaded.
    static_cast<QObject *>(d->envManager.get())->event(event);
    static_cast<QObject *>(d->studios.get())->event(event);
    if (d->materialManager)
        static_cast<QObject *>(d->materialManager.get())->event(event);
    static_cast<QObject *>(d->sceneManager.get())->event(event);
    static_cast<QObject *>(d->imageStyles.get())->event(event);
}

void Scene::requestFrame(int interval, bool force)
{
    if (d->frameTimer->setNewInterval(interval) || force)
        d->frameHandler->onFrameReady();
}

double Scene::frameTimeoutSeconds() const { return d->frameTimeout.load(); }

// ------------------------------------------------------------ the worker

namespace {

// The reader's pending error without the scene's own path in front (the
// user knows the package, not the folder it was unpacked to).
QString readerError(vyrRT_api *api, const QString &filename)
{
    const char *error = api->scene_get() ? vyr_error_get(api->scene_get()) : nullptr;
    if (!error || !*error)
        return {};
    // The first error is the one that stopped the read.
    QString text = QString::fromUtf8(error).section(QLatin1Char('\n'), 0, 0).trimmed();
    const QString prefix = filename + QStringLiteral(": ");
    if (text.startsWith(prefix))
        text = text.mid(prefix.size());
    return text;
}

} // namespace

void QsnLoaderWorker::load(const QString &filename)
{
    vyr_tsan_acquire(this);
    // The GUI thread deletes the worker after joining its thread, which
    // ThreadSanitizer cannot see; emitting reads the worker too.
    struct ReleaseOnReturn {
        const QsnLoaderWorker *worker;
        ~ReleaseOnReturn() { vyr_tsan_release(worker); }
    } const released{this};
    KEngine *engine = m_scene->engine();
    vyrRT_api *api = m_scene->renderApi();
    if (!api) {
        vyr_tsan_release(this);
        emit sceneLoadingFailed(VYR_RT_LIBRARY_START_FAILED);
        return;
    }
    m_scene->setLoadPhase(Scene::kPhaseReading);
    vyrRT_RESULT result = engine->loadScene(filename.toUtf8().toStdString());
    if (result != VYR_RT_SUCCESS) {
        m_scene->setLoadDetail(readerError(api, filename));
        vyr_tsan_release(this);
        emit sceneLoadingFailed(result);
        return;
    }
    // A window closed while the scene was read ends the load here, not
    // after the renderer's start and first frame.
    if (m_scene->loadCancelled()) {
        vyr_tsan_release(this);
        emit sceneLoadingFailed(kCancelled);
        return;
    }
    m_scene->setLoadPhase(Scene::kPhaseSettingUp);
    result = engine->setupScene();
    if (result != VYR_RT_SUCCESS || m_scene->loadCancelled()) {
        vyr_tsan_release(this);
        emit sceneLoadingFailed(result != VYR_RT_SUCCESS ? int(result) : int(kCancelled));
        return;
    }
    // Without a camera no renderer is installed and no frame would come.
    const vyrCamera *camera = vyr_camera_get(api->scene_get());
    if (!camera) {
        vyr_tsan_release(this);
        emit sceneLoadingFailed(kNoCamera);
        return;
    }
    const bool checkLighting = camera->environment_shader == nullptr;
    vyrRT_render_options options;
    if (api->render_options_get(options))
        api->set_time(options.animation_set_time);
    api->execute_geometry_shaders(uint32_t(-1));
    // The first frames come in the view's layout: none is made in another
    // only to be replaced (nor the memory for both kept).
    if (m_scene->frameHandler()->frameMode())
        m_scene->frameHandler()->applyFrameMode(api);
    const QSize replaced = KResolutionContext::applyViewportHint(api, m_scene->viewportHint());
    m_scene->setReplacedResolution(replaced);
    applyRenderSettings(api);
    // The first frame is rendered through the camera the view will show,
    // written by the render thread's first batch once the changes above are
    // in: the view's writes of it at the load's end then restart nothing.
    api->call_back(
        [](void *engine) {
            KCameraContext::showBeforeRendering(static_cast<vyrRT_api *>(engine));
            return false;
        },
        api, nullptr);
    // The GUI thread sets the document up once the first frame is out,
    // without the next passes on every processor beside it.
    api->render_hold_after_frame(true);
    // A document whose renderer never started shows nothing: a failed load.
    if (!api->render_begin()) {
        vyr_tsan_release(this);
        emit sceneLoadingFailed(kRenderNotStarted);
        return;
    }
    m_scene->setLoadPhase(Scene::kPhaseFirstFrame);
    const int waited = waitForFirstFrame(api, checkLighting);
    if (waited != 0) {
        vyr_tsan_release(this);
        emit sceneLoadingFailed(waited);
        return;
    }
    m_scene->setLoadPhase(Scene::kPhaseDone);
    vyr_tsan_release(this);
    emit sceneLoaded();
}

int QsnLoaderWorker::waitForFirstFrame(vyrRT_api *api, bool checkLighting)
{
    const double limit = vyr_get_time() + m_scene->frameTimeoutSeconds();
    // Only that a frame came counts, unless the scene may be unlit: then
    // its pixels tell.
    vyr::pt::FloatFrame frame;
    for (;;) {
        // A window closed before the frame came wins over the frame.
        if (m_scene->loadCancelled())
            return kCancelled;
        if (checkLighting) {
            if (api->realtime_frame_take2(true, &frame, nullptr))
                return isBlack(frame) ? kNoLighting : 0;
        } else {
            // The float form first: the view's half picture is then had by
            // the view alone, which lets the engine give its pages back
            // once uploaded.
            if (api->realtime_frame_take2(true, nullptr, nullptr))
                return 0;
            if (api->realtime_frame_take(true, nullptr, nullptr))
                return 0;
        }
        const vyrRT_session *session = api->session();
        if (!api->renderer_running() || (session && !session->running.load()))
            return kRenderEnded;
        if (vyr_get_time() > limit)
            return kNoFrame;
        // Woken by the frame or the render thread's end; the bound keeps a
        // cancel noticed.
        api->realtime_frame_wait(kFrameWaitStepMs);
    }
}

} // namespace viewer

void KViewerCameraContextAdapter::requestUpdate()
{
    m_scene->requestFrame(10, false);
}
