// The material sphere renderer over the real facade: merged requests, one
// sphere per sub-material, real renders, pauses, bounded retries of
// incomplete multi-materials, refused previews, the pass timer under a
// stream of requests and a clean stop.
#include <gtest/gtest.h>

#include <QtCore/QPointer>
#include <QtCore/QSemaphore>
#include <QtCore/QThread>
#include <QtCore/QTimer>
#include <QtGui/QImage>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

#include <atomic>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "kscene/scene/document/ksphererenderer.h"
#include "rtapi/api/vyrrt_api.h"
#include "rtapi/api/vyrrt_session.h"
#include "support/qtapp.h"
#include "support/testsupport.h"
#include "scenedoctest.h"

namespace {

using testsupport::MessageCapture;

constexpr int kWaitMs = 20000;
// Long enough for several passes of the 100 ms timer.
constexpr int kQuietMs = 500;
constexpr int32_t kRed = 0, kGrey = 1, kMulti = 2, kIncomplete = 3, kFirstPlain = 10, kPlainCount = 24;

// The cube scene plus a multi-material of red and grey, one whose second
// sub-material does not exist, and a run of plain materials.
std::string fixtureScene()
{
    std::string text = testsupport::readFile(testsupport::fixturePath("scenes/cube.qsn"));
    text += "material \"Both\" {\n  materials int[2](0, 1)\n  flags 0x800\n  slot 0 @1\n  id 2\n}\n";
    text += "material \"Half\" {\n  materials int[2](0, 77)\n  flags 0x800\n  slot 0 @1\n  id 3\n}\n";
    for (int32_t i = 0; i < kPlainCount; ++i)
        text += "material \"Plain " + std::to_string(i) + "\" {\n  slot 0 @" + std::to_string(1 + i % 2) +
                "\n  id " + std::to_string(kFirstPlain + i) + "\n}\n";
    return text;
}

KMaterialSpherePtr sphereAt(const QSignalSpy &spy, int i) { return spy.at(i).at(0).value<KMaterialSpherePtr>(); }

class SphereRenderer : public testing::Test {
protected:
    void SetUp() override
    {
        testsupport::widgetApp();
        m_exe = testsupport::binaryDir() + "/test_kscene_scene";
        const std::string scene = m_dir.file("spheres.qsn");
        testsupport::writeFile(scene, fixtureScene());
        m_api.reset(vyr_rt_api_init());
        ASSERT_NO_FATAL_FAILURE(scenedoctest::startApi(*m_api, m_exe, scene));
        m_renderer = std::make_unique<KSphereRenderer>(m_api.get());
        m_spy = std::make_unique<QSignalSpy>(m_renderer.get(), &KSphereRenderer::sphereRendered);
    }

    void TearDown() override
    {
        m_spy.reset();
        m_renderer.reset();
    }

    // Paused around the requests, so that one pass sees them all.
    void request(const std::vector<int32_t> &ids)
    {
        m_renderer->setRunning(false);
        for (const int32_t id : ids)
            m_renderer->addMaterial(vyr::MaterialId(id));
        m_renderer->setRunning(true);
    }

    bool waitForSpheres(int count) { return QTest::qWaitFor([&] { return m_spy->count() >= count; }, kWaitMs); }

    // Lets the passes run on and tells whether any further sphere came.
    bool staysQuiet()
    {
        const int before = m_spy->count();
        QTest::qWait(kQuietMs);
        return m_spy->count() == before;
    }

    std::string m_exe;
    testsupport::TempDir m_dir;
    scenedoctest::ApiPtr m_api;
    std::unique_ptr<KSphereRenderer> m_renderer;
    std::unique_ptr<QSignalSpy> m_spy;
};

TEST_F(SphereRenderer, RepeatedRequestsGiveOneRealSphere)
{
    request({kRed, kRed, kRed});
    ASSERT_TRUE(waitForSpheres(1));
    EXPECT_TRUE(staysQuiet());
    ASSERT_EQ(m_spy->count(), 1);

    const KMaterialSpherePtr sphere = sphereAt(*m_spy, 0);
    EXPECT_EQ(sphere->materialId, vyr::MaterialId(kRed));
    EXPECT_EQ(sphere->parentId, vyr::MaterialId());
    EXPECT_EQ(sphere->size, QSize(128, 128));
    EXPECT_EQ(sphere->pixels.size(), 128u * 128u * 4u);

    const QImage image = sphere->pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(image.size(), QSize(128, 128));
    const QRgb centre = image.pixel(64, 64);
    EXPECT_EQ(qAlpha(centre), 255);
    EXPECT_GT(qRed(centre), 2 * qGreen(centre)) << "red paint reads as red after the byte order change";
    EXPECT_GT(qRed(centre), 2 * qBlue(centre));
    for (const QPoint corner : {QPoint(0, 0), QPoint(127, 0), QPoint(0, 127), QPoint(127, 127)})
        EXPECT_EQ(qAlpha(image.pixel(corner)), 0) << corner.x() << "," << corner.y();
    // A disc, not a filled square: opaque just inside the rim, clear just outside.
    EXPECT_EQ(qAlpha(image.pixel(64, 16)), 255);
    EXPECT_EQ(qAlpha(image.pixel(12, 12)), 0);
}

TEST_F(SphereRenderer, MultiMaterialGivesOneSpherePerSubMaterial)
{
    request({kMulti});
    ASSERT_TRUE(waitForSpheres(2));
    EXPECT_TRUE(staysQuiet());
    ASSERT_EQ(m_spy->count(), 2);
    const int32_t subs[] = {kRed, kGrey};
    for (int i = 0; i < 2; ++i) {
        const KMaterialSpherePtr sphere = sphereAt(*m_spy, i);
        EXPECT_EQ(sphere->materialId, vyr::MaterialId(subs[i]));
        EXPECT_EQ(sphere->parentId, vyr::MaterialId(kMulti));
    }
    const QImage grey = sphereAt(*m_spy, 1)->pixmap().toImage();
    EXPECT_NEAR(qRed(grey.pixel(64, 64)), qGreen(grey.pixel(64, 64)), 12);
}

TEST_F(SphereRenderer, PausedRendererKeepsItsQueue)
{
    m_renderer->setRunning(false);
    m_renderer->addMaterial(vyr::MaterialId(kGrey));
    EXPECT_TRUE(staysQuiet());
    EXPECT_EQ(m_spy->count(), 0);

    m_renderer->setRunning(true);
    ASSERT_TRUE(waitForSpheres(1));
    EXPECT_EQ(sphereAt(*m_spy, 0)->materialId, vyr::MaterialId(kGrey));
}

TEST_F(SphereRenderer, IncompleteMultiMaterialIsRetriedInLaterPassesThenDropped)
{
    MessageCapture messages;
    request({kIncomplete, kGrey, 999});
    const int attempts = 1 + KSphereRenderWorker::kMaxRetries;
    ASSERT_TRUE(QTest::qWaitFor([&] { return messages.contains("no sphere rendered"); }, kWaitMs));
    // Spheres emitted before the note may still be on their way.
    QTest::qWait(kQuietMs);
    EXPECT_TRUE(staysQuiet());

    int grey = 0, redOfIncomplete = 0;
    for (int i = 0; i < m_spy->count(); ++i) {
        const KMaterialSpherePtr sphere = sphereAt(*m_spy, i);
        grey += sphere->materialId == vyr::MaterialId(kGrey);
        redOfIncomplete += sphere->parentId == vyr::MaterialId(kIncomplete);
    }
    EXPECT_EQ(grey, 1);
    // The sub-material before the missing one comes once per attempt, each
    // in a pass of its own.
    EXPECT_EQ(redOfIncomplete, attempts);
    EXPECT_EQ(m_spy->count(), 1 + attempts) << "the unknown id 999 is dropped";
    EXPECT_GE(messages.count(VYR_MSG_VNOTE, "material spheres\n"), attempts);
    EXPECT_EQ(messages.count(VYR_MSG_VNOTE, "Material 3 has missing sub-materials, no sphere rendered\n"), 1);

    // A fresh request earns it its attempts again.
    m_renderer->addMaterial(vyr::MaterialId(kIncomplete));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return messages.count(VYR_MSG_VNOTE, "Material 3 has missing sub-materials") == 2; }, kWaitMs));
    QTest::qWait(kQuietMs);
    EXPECT_EQ(m_spy->count(), 1 + 2 * attempts);
}

TEST_F(SphereRenderer, RefusedPreviewRequeuesUntilTheImageRenderEnds)
{
    MessageCapture messages;
    m_api->session()->image_render_active.store(true);
    request({kRed, kGrey});
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return messages.count(VYR_MSG_WARNING, "Cannot render material sphere while rendering\n") >= 2; },
        kWaitMs))
        << "each refused pass ends and a later one tries again";
    EXPECT_EQ(m_spy->count(), 0);

    m_api->session()->image_render_active.store(false);
    ASSERT_TRUE(waitForSpheres(2));
    EXPECT_TRUE(staysQuiet());
    EXPECT_EQ(m_spy->count(), 2);
    EXPECT_FALSE(m_api->session()->image_render_active.load()) << "the preview was ended";
}

TEST_F(SphereRenderer, SteadyRequestsDoNotStarveThePasses)
{
    // Requests twice as often as the pass timer ticks.
    QTimer feeder;
    int next = 0;
    QObject::connect(&feeder, &QTimer::timeout,
                     [&] { m_renderer->addMaterial(vyr::MaterialId(kFirstPlain + next++ % kPlainCount)); });
    feeder.start(50);
    EXPECT_TRUE(waitForSpheres(3));
    feeder.stop();
}

TEST_F(SphereRenderer, RequestMeetingTheEndOfAPassIsRendered)
{
    // Shared with the worker thread, which may still call in after the test.
    struct Race {
        std::atomic<bool> held{false};
        bool ending = false; // worker thread only
        QSemaphore atSphere, goOn, reported;
    };
    const auto race = std::make_shared<Race>();
    const KSphereRenderWorker *worker = m_renderer->worker();
    QObject::connect(
        worker, &KSphereRenderWorker::sphereRendered, worker,
        [race](const KMaterialSpherePtr &) {
            if (race->held.exchange(true))
                return;
            race->atSphere.release();
            race->goOn.tryAcquire(1, kWaitMs);
            race->ending = true;
        },
        Qt::DirectConnection);
    // Connected after the renderer's own handler, so its report is posted.
    QObject::connect(
        worker, &KSphereRenderWorker::queueEmpty, worker,
        [race] {
            if (std::exchange(race->ending, false))
                race->reported.release();
        },
        Qt::DirectConnection);

    request({kGrey});
    ASSERT_TRUE(QTest::qWaitFor([&] { return race->atSphere.tryAcquire(); }, kWaitMs));
    race->goOn.release();
    // No events are handled from here until the request is out, so the
    // pass's report is still on its way when it goes.
    ASSERT_TRUE(race->reported.tryAcquire(1, kWaitMs));
    m_renderer->addMaterial(vyr::MaterialId(kRed));

    ASSERT_TRUE(waitForSpheres(2));
    EXPECT_EQ(sphereAt(*m_spy, 0)->materialId, vyr::MaterialId(kGrey));
    EXPECT_EQ(sphereAt(*m_spy, 1)->materialId, vyr::MaterialId(kRed));
}

TEST_F(SphereRenderer, DestroyingDuringAPassStopsItAndJoinsTheThread)
{
    std::atomic<int> delivered{0};
    const KSphereRenderWorker *worker = m_renderer->worker();
    const QPointer<QThread> thread = worker->thread();
    EXPECT_EQ(thread->objectName(), QStringLiteral("Material Sphere Render Thread"));
    EXPECT_EQ(thread->priority(), QThread::LowestPriority);
    QObject::connect(
        worker, &KSphereRenderWorker::sphereRendered, worker, [&](const KMaterialSpherePtr &) { ++delivered; },
        Qt::DirectConnection);
    std::vector<int32_t> ids;
    for (int32_t i = 0; i < kPlainCount; ++i)
        ids.push_back(kFirstPlain + i);
    request(ids);
    ASSERT_TRUE(QTest::qWaitFor([&] { return delivered.load() > 0; }, kWaitMs));

    m_spy.reset();
    m_renderer.reset();
    EXPECT_TRUE(thread.isNull()) << "the thread has ended and is gone";
    const int atStop = delivered.load();
    EXPECT_LT(atStop, kPlainCount);
    EXPECT_FALSE(m_api->session()->image_render_active.load()) << "the preview was ended";
    QTest::qWait(200);
    EXPECT_EQ(delivered.load(), atStop);
}

TEST(SphereRendererWithoutEngine, RendersNothingAndStops)
{
    testsupport::widgetApp();
    auto renderer = std::make_unique<KSphereRenderer>(nullptr);
    QSignalSpy spy(renderer.get(), &KSphereRenderer::sphereRendered);
    renderer->addMaterial(vyr::MaterialId(0));
    QTest::qWait(300);
    EXPECT_EQ(spy.count(), 0);
    renderer.reset();
}

} // namespace
