// The viewer's open document over the real engine: the engine host's
// modules, loading the cube fixture on the loader thread until frames reach
// the frame handler, failed loads, reloads, the frame requests and the
// environment manager fed by the engine's events.
#include <gtest/gtest.h>

#include <QtCore/QElapsedTimer>
#include <QtCore/QTimer>

#include <set>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

#include "kscene/configurator/configuratormodel.h"
#include "kscene/configurator/products.h"
#include "kscene/engine/krtengine.h"
#include "kscene/hdri/editor/models/environmentlistmodel.h"
#include "kscene/hdri/files/environmentmodule.h"
#include "kscene/hdri/ienvmanager.h"
#include "kscene/realtime/kframehandler.h"
#include "kscene/scene/document/kcameramanager.h"
#include "kscene/scene/document/kmodelsetmanager.h"
#include "kscene/scene/document/vyrscenemanager.h"
#include "kscene/scene/nodes/kmodelsetnode.h"
#include "kscene/studios/istudiocontroller.h"
#include "kscene/studios/studiomanager.h"
#include "kscene/studios/studiosmodule.h"
#include "rtapi/api/vyrrt_api.h"
#include "rtapi/api/vyrrt_result.h"
#include "rtapi/api/vyrrt_session.h"
#include "rtapi/settings/vyrrt_settings.h"
#include "support/qtapp.h"
#include "support/testsupport.h"
#include "kscene/imagestyle/imagestylemodule.h"
#include "viewer/document/activemodelset.h"
#include "viewer/document/kengine.h"
#include "viewer/document/kscenecache.h"
#include "viewer/document/packageopen.h"
#include "viewer/package/bundleloader.h"
#include "viewer/document/viewerscene.h"
#include "vyrcore/ksettings.h"
#include "vyrcore/kundocommand.h"
#include "vyrcore/krtengineeventhandler.h"
#include "vyrcore/kundostack.h"
#include "vyrcache/vyrcache.h"
#include "vyrrender/core/vyrrender.h"

namespace words = vyrRT_settings_words;

namespace {

class ViewerScene : public testing::Test {
protected:
    void SetUp() override
    {
        testsupport::widgetApp();
        KSettings::setFilePath(QString::fromStdString(m_dir.file("settings.ini")));
        m_scene = std::make_unique<viewer::Scene>();
    }

    void TearDown() override { m_scene.reset(); }

    static QString fixture(const char *name) { return QString::fromStdString(testsupport::fixturePath(name)); }

    int32_t setting(int number, int word)
    {
        vyrRT_settings record{};
        EXPECT_TRUE(m_scene->renderApi()->settings_get(number, &record));
        return words::get<int32_t>(record, word);
    }

    // The frame handler's next frame, or an invalid one after a minute.
    FrameHandle nextFrame()
    {
        FrameHandle frame;
        const double limit = vyr_get_time() + 60.0;
        while (!frame.isValid() && vyr_get_time() < limit) {
            frame = m_scene->frameHandler()->takeFrame();
            if (!frame.isValid())
                QTest::qWait(20);
        }
        return frame;
    }

    void expectEmpty()
    {
        EXPECT_EQ(m_scene->renderApi(), nullptr);
        EXPECT_FALSE(m_scene->timersActive());
    }

    testsupport::TempDir m_dir;
    std::unique_ptr<viewer::Scene> m_scene;
};

} // namespace

TEST_F(ViewerScene, EngineRegistersItsModulesInOrder)
{
    std::vector<std::pair<int32_t, std::string>> got;
    for (const auto &module : m_scene->engine()->modules())
        got.emplace_back(module->id(), module->name());
    const std::vector<std::pair<int32_t, std::string>> expected{
        {-2, "migration"}, {0, "so_loader"}, {8000, "animation"}, {2, "materials"}, {1, "environment"}, {5000, "studios"},
        {7000, "cache"}, {3, "imagestyle"}, {3000, "configurator"}};
    EXPECT_EQ(got, expected);
    EXPECT_EQ(std::static_pointer_cast<KRTModule>(m_scene->engine()->imageStyleModule()), m_scene->engine()->findModule(3));
    expectEmpty();
    EXPECT_TRUE(m_scene->packageSettings()->useLogo);
    EXPECT_FALSE(m_scene->packageSettings()->useWatermark);
}

// The cache module flushes the scene's measured data, then the volumes, when
// the engine shuts down; the real one empties the cache library's entries.
TEST_F(ViewerScene, EngineShutdownFlushesTheMeasuredDataThenTheVolumes)
{
    std::vector<std::string> calls;
    const vyrScene *flushed = nullptr;
    auto recording = std::make_shared<KSceneCache>(KSceneCache::Flushes{
        [&](const vyrScene *scene) {
            calls.push_back("axf");
            flushed = scene;
        },
        [&] { calls.push_back("vdb"); }});
    m_scene->engine()->addModule(recording);

    const std::string path = m_dir.file("paint.axf");
    testsupport::writeFile(path, "VYRAXF 1\nrepresentation 1\nwidth_mm 200\nheight_mm 100\nclearcoat 1\nflakes 1\n");
    ASSERT_TRUE(m_scene->loadScene(fixture("scenes/cube.qsn")));
    const vyrScene *scene = m_scene->engine()->scene();
    ASSERT_NE(scene, nullptr);
    const auto first = vyr::axfLoad(scene, path.c_str());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(vyr::axfLoad(scene, path.c_str()), first);
    const long vdbBefore = vyr::vdbFlushCount();

    m_scene.reset();
    EXPECT_EQ(calls, (std::vector<std::string>{"axf", "vdb"}));
    EXPECT_EQ(flushed, scene);
    EXPECT_EQ(vyr::vdbFlushCount(), vdbBefore + 1) << "the engine's own cache module flushed the volumes";
    const auto reread = vyr::axfLoad(scene, path.c_str());
    ASSERT_NE(reread, nullptr);
    EXPECT_NE(reread, first) << "after the flush the file is read again";
    vyr::axfFlush(scene);
}

TEST_F(ViewerScene, LoadsTheCubeAndFramesReachTheFrameHandler)
{
    QSignalSpy loaded(m_scene.get(), &viewer::Scene::loaded);
    QSignalSpy progress(m_scene.get(), &viewer::Scene::updateProgress);
    ASSERT_TRUE(m_scene->loadScene(fixture("scenes/cube.qsn")));
    EXPECT_EQ(loaded.count(), 1);
    EXPECT_GE(progress.count(), 1) << "the wait turns at least once";
    EXPECT_EQ(m_scene->loadStatus(), viewer::Scene::kLoaded);
    EXPECT_EQ(m_scene->loadResult(), 0);
    ASSERT_NE(m_scene->renderApi(), nullptr);
    EXPECT_TRUE(m_scene->timersActive());
    EXPECT_NE(m_scene->cameraManager()->activeCamera(), nullptr);
    EXPECT_GE(m_scene->imageStyleCount(), 1) << "the styles follow the rebuilt scene";

    m_scene->renderApi()->events_flush(true);
    EXPECT_EQ(setting(70, 0), 256);
    vyrRT_settings region{};
    ASSERT_TRUE(m_scene->renderApi()->settings_get(36, &region));
    EXPECT_FALSE(words::getBool(region, 4)) << "no real-time region";

    // The frame timer ticks the handler; once a size is known it hands
    // over real frames.
    QSignalSpy ticks(m_scene->frameHandler(), &KFrameHandler::frameUpdated);
    bool framed = false;
    const double limit = vyr_get_time() + 60.0;
    // The load's first frame can be there before the timer's first tick.
    while ((!framed || ticks.isEmpty()) && vyr_get_time() < limit) {
        QTest::qWait(20);
        FrameHandle frame = m_scene->frameHandler()->takeFrame();
        framed = framed || (frame.isValid() && !frame.size().isEmpty());
    }
    EXPECT_TRUE(framed);
    EXPECT_GE(ticks.count(), 1);
}

// The view asks for float frames with alpha before anything is open: the
// load's frames come so from the first, none in the plain layout first.
TEST_F(ViewerScene, TheFrameModeSetBeforeALoadIsTheLayoutOfItsFrames)
{
    for (const bool floatFrames : {false, true}) {
        SCOPED_TRACE(floatFrames ? "float frames" : "plain frames");
        m_scene->frameHandler()->setFrameMode(floatFrames);
        ASSERT_TRUE(m_scene->loadScene(fixture("scenes/cube.qsn")));
        const FrameHandle frame = nextFrame();
        ASSERT_TRUE(frame.isValid());
        EXPECT_EQ(frame.isFloatData(), floatFrames);
        EXPECT_EQ(frame.hasAlpha(), floatFrames);
    }
}

// The demo package's first frame is rendered through the camera the view
// shows, in the view's size, so nothing restarts the image at the load's
// end: under a hold of added passes from the load's end on, a restarted
// image would render its first pass again.
TEST_F(ViewerScene, TheDemoPackagesLoadEndRestartsNoImage)
{
    const QSize view(320, 180);
    m_scene->setViewportHint(view);
    const QMetaObject::Connection holding =
        QObject::connect(m_scene.get(), &viewer::Scene::loaded, m_scene.get(),
                         [this] { m_scene->renderApi()->render_hold_added_passes(true); });
    viewer::BundleLoader loader;
    loader.setFilePath(QStringLiteral(VYR_DEMO_PACKAGE));
    const viewer::PackageOpenResult opened = viewer::loadPackage(loader, *m_scene);
    QObject::disconnect(holding);
    ASSERT_TRUE(opened.ok) << opened.text.toStdString();
    vyrRT_api *api = m_scene->renderApi();
    // The view's own start (pumped events, frame ticks) has its turn.
    QTest::qWait(300);
    EXPECT_TRUE(api->sync());
    QTest::qWait(100);
    EXPECT_EQ(api->session()->frames_rendered.load(), 1u);
    const FrameHandle frame = nextFrame();
    ASSERT_TRUE(frame.isValid());
    EXPECT_EQ(frame.size(), view);
}

TEST_F(ViewerScene, FailedLoadsReportTheirCodeAndLeaveTheSceneEmpty)
{
    const std::string garbage = m_dir.file("garbage.qsn");
    testsupport::writeFile(garbage, "this is not a scene\n\x01\x02");
    for (const QString &path : {QString::fromStdString(m_dir.file("missing.qsn")), QString::fromStdString(garbage)}) {
        SCOPED_TRACE(path.toStdString());
        QSignalSpy loaded(m_scene.get(), &viewer::Scene::loaded);
        QSignalSpy unloaded(m_scene.get(), &viewer::Scene::unloaded);
        EXPECT_FALSE(m_scene->loadScene(path));
        EXPECT_EQ(m_scene->loadStatus(), viewer::Scene::kFailed);
        EXPECT_NE(m_scene->loadResult(), 0);
        EXPECT_EQ(loaded.count(), 0);
        EXPECT_EQ(unloaded.count(), 1) << "the started engine went away";
        expectEmpty();
    }
    // The document is usable again.
    EXPECT_TRUE(m_scene->loadScene(fixture("scenes/cube.qsn")));
    EXPECT_EQ(m_scene->loadResult(), 0);
}

// A held load renders its first pass and nothing after it until released,
// so that the opener's own work after the load has the processors.
TEST_F(ViewerScene, AHeldLoadRendersNoSecondPassUntilReleased)
{
    ASSERT_TRUE(m_scene->loadSceneHeld(fixture("scenes/cube.qsn")));
    const int32_t held = setting(48, 0);
    QTest::qWait(300);
    EXPECT_EQ(setting(48, 0), held) << "a pass began while the load was held";
    m_scene->releaseFirstFrame();
    QElapsedTimer waited;
    waited.start();
    while (setting(48, 0) == held && waited.elapsed() < 30000)
        QTest::qWait(10);
    EXPECT_NE(setting(48, 0), held) << "the released engine renders on";
}

TEST_F(ViewerScene, ASecondLoadResetsTheFirst)
{
    ASSERT_TRUE(m_scene->loadScene(fixture("scenes/cube.qsn")));
    vyrRT_api *current = m_scene->renderApi();
    QSignalSpy unloaded(m_scene.get(), &viewer::Scene::unloaded);
    // The old facade is still there when views are told to let go. Each load
    // makes a facade of its own, which the allocator may place where the
    // previous one was, so the one expected is the one of that load.
    QObject::connect(m_scene.get(), &viewer::Scene::unloaded, m_scene.get(),
            [&] { EXPECT_EQ(m_scene->renderApi(), current); });
    m_scene->undoStack()->push(new KUndoCommand(KCommandId(1), QStringLiteral("step")));
    ASSERT_EQ(m_scene->undoStack()->count(), 1);
    ASSERT_TRUE(m_scene->loadScene(fixture("scenes/cameras.qsn")));
    EXPECT_EQ(unloaded.count(), 1);
    EXPECT_EQ(m_scene->undoStack()->count(), 0) << "no undo into the previous document";
    EXPECT_NE(m_scene->cameraManager()->cameraByName("Camera 1"), nullptr);
    EXPECT_GE(m_scene->imageStyleCount(), 1);
    current = m_scene->renderApi();
    ASSERT_NE(current, nullptr);
    m_scene->reset();
    EXPECT_EQ(unloaded.count(), 2);
    EXPECT_EQ(m_scene->imageStyleCount(), 0);
    expectEmpty();
}

TEST_F(ViewerScene, FrameRequestsTickOnlyWhenForcedOrChanged)
{
    QSignalSpy ticks(m_scene->frameHandler(), &KFrameHandler::frameUpdated);
    m_scene->requestFrame(20, false);
    EXPECT_EQ(ticks.count(), 0) << "the current interval";
    m_scene->requestFrame(20, true);
    EXPECT_EQ(ticks.count(), 1);
    m_scene->requestFrame(10, false);
    EXPECT_EQ(ticks.count(), 2);
}

TEST_F(ViewerScene, TheFirstFrameWaitEndsWithAFailure)
{
    // No frame can be rendered within a nanosecond of the renderer's start.
    KSettings(QStringLiteral("misc")).setValue(QStringLiteral("first_frame_timeout"), 1e-9, QString());
    EXPECT_FALSE(m_scene->loadScene(fixture("scenes/cube.qsn")));
    EXPECT_EQ(m_scene->loadResult(), viewer::QsnLoaderWorker::kNoFrame);
    expectEmpty();

    // A window closed during the wait cancels the load, however soon the
    // frame comes: here before the worker begins.
    KSettings(QStringLiteral("misc")).setValue(QStringLiteral("first_frame_timeout"), 60, QString());
    const QMetaObject::Connection closing = QObject::connect(
        m_scene.get(), &viewer::Scene::loadSceneThreaded, m_scene.get(), [this] { m_scene->cancelLoad(); },
        Qt::DirectConnection);
    EXPECT_FALSE(m_scene->loadScene(fixture("scenes/cube.qsn")));
    QObject::disconnect(closing);
    EXPECT_EQ(m_scene->loadResult(), viewer::QsnLoaderWorker::kCancelled);
    expectEmpty();

    EXPECT_TRUE(m_scene->loadScene(fixture("scenes/cube.qsn"))) << "a cancel holds for one load only";
}

TEST_F(ViewerScene, TheEnvironmentManagerFollowsTheEngine)
{
    vyr::hdri::IEnvManager *envs = m_scene->environmentManager();
    ASSERT_NE(envs, nullptr);
    ASSERT_TRUE(m_scene->loadScene(fixture("scenes/cube.qsn")));
    const std::shared_ptr<vyr::EnvironmentModule> module = m_scene->engine()->environmentModule();
    ASSERT_TRUE(envs->currentEnvironment()) << "the rebuilt scene reloaded it";
    EXPECT_EQ(envs->currentEnvironment()->id(), module->currentEnvironmentId());
    EXPECT_EQ(envs->model()->count(), 1);

    // A switch goes through the engine's event queue and comes back
    // through the scene's pump.
    QSignalSpy changed(envs, &vyr::hdri::IEnvManager::environmentChanged);
    const vyr::EnvironmentId other = envs->createEnvironment();
    ASSERT_TRUE(other.isValid());
    envs->setCurrentEnvironment(other);
    EXPECT_TRUE(QTest::qWaitFor([&] { return changed.count() == 1; }, 10000));
    ASSERT_TRUE(envs->currentEnvironment());
    EXPECT_EQ(envs->currentEnvironment()->id(), other);
    EXPECT_EQ(module->currentEnvironmentId(), other);

    m_scene->reset();
    EXPECT_FALSE(envs->currentEnvironment());
    EXPECT_EQ(envs->model()->count(), 0);
}

// The loader thread sets the modules up while the GUI waits: engine events
// that arrive meanwhile reach the managers only once the load has reported.
TEST_F(ViewerScene, EngineEventsDuringALoadWaitForItsEnd)
{
    vyr::hdri::IEnvManager *envs = m_scene->environmentManager();
    ASSERT_NE(envs, nullptr);
    std::vector<int> statusAtDelivery;
    QObject::connect(envs, &vyr::hdri::IEnvManager::environmentChanged,
                     [&] { statusAtDelivery.push_back(m_scene->loadStatus()); });
    bool posted = false;
    QTimer poster;
    poster.setInterval(0);
    QObject::connect(&poster, &QTimer::timeout, [&] {
        if (posted || !m_scene->renderApi() || m_scene->loadStatus() != viewer::Scene::kLoading)
            return;
        posted = true;
        QCoreApplication::postEvent(m_scene.get(),
                                    new KRTEngineEvent(new vyr::EnvironmentSwitchEvent(vyr::EnvironmentId(1))));
    });
    poster.start();
    ASSERT_TRUE(m_scene->loadScene(fixture("scenes/cube.qsn")));
    poster.stop();
    ASSERT_TRUE(posted);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !statusAtDelivery.empty(); }, 10000));
    EXPECT_EQ(statusAtDelivery, std::vector<int>{viewer::Scene::kLoaded});
}

// The model sets that stay active beside the configurator's choice are the
// active studio's: none without an active studio or for an id no studio
// has, and of a studio's ids those the scene has a model set for, in the
// studio's order. A product click keeps them active.
TEST_F(ViewerScene, TheActiveModelSetIsTheActiveStudiosAndAProductClickKeepsIt)
{
    viewer::BundleLoader loader;
    loader.setFilePath(QStringLiteral(VYR_DEMO_PACKAGE));
    ASSERT_TRUE(viewer::loadPackage(loader, *m_scene).ok);
    studios::StudioManager *manager = m_scene->studioManager();
    KModelSetManager *sets = m_scene->sceneManager()->modelSetManager();
    KModelSetNode *body = sets->modelSetByName(QStringLiteral("Lamp body"));
    KModelSetNode *cone = sets->modelSetByName(QStringLiteral("Linen cone"));
    KModelSetNode *dome = sets->modelSetByName(QStringLiteral("Red dome"));
    ASSERT_TRUE(body && cone && dome);
    viewer::ActiveModelSet source(manager, m_scene->sceneManager());
    ASSERT_EQ(manager->activeStudioId(), -1);
    EXPECT_TRUE(source.activeModelSets().isEmpty()) << "no active studio";

    // The studio lists the dome, an id the scene has no model set for, and
    // the cone.
    const vyr::StudioId id = manager->hierarchyStudioIds().front();
    auto id32 = [](KModelSetNode *set) { return uint32_t(set->objectId().value); };
    manager->createController(id)->setModelSets({id32(dome), 4242u, id32(cone)});
    manager->activateStudio(id);
    ASSERT_TRUE(QTest::qWaitFor([&] { return manager->activeStudioId() == id; }, 5000));
    EXPECT_EQ(source.activeModelSets(), (QList<KModelSetNode *>{dome, cone}));

    // Choosing the dome as the lamp's shade keeps the studio's sets: the
    // studio's, the product's and the component's together.
    Configurator::Product *lamp = m_scene->configurator()->root()->products().value(0);
    ASSERT_TRUE(lamp);
    const QList<Configurator::ProductOption *> shades = lamp->allComponentGroups().value(0)->options();
    ASSERT_EQ(shades.size(), 2);
    m_scene->configurator()->activateProductOption(shades[1]);
    const std::vector<KModelSetNode *> active = sets->activeModelSets();
    EXPECT_EQ(std::set<KModelSetNode *>(active.begin(), active.end()), (std::set<KModelSetNode *>{body, cone, dome}));
    EXPECT_EQ(manager->activeStudioId(), id) << "the studio still shows what it lists";

    // An active id without a studio.
    m_scene->engine()->studiosModule()->setActiveStudio(4243);
    EXPECT_TRUE(source.activeModelSets().isEmpty());
    m_scene->reset();
}
