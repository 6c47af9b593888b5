// The geometry-shader queue of the material manager on the real facade:
// marks without duplicates, the busy state from an evaluation until its
// confirmation has come back through the render thread, stale and foreign
// confirmations, the end of a wait that cannot end by itself (time-out,
// engine stop) with its log line, and the notification action.
#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <utility>
#include <vector>

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtWidgets/QAction>
#include <QtWidgets/QWidget>

#include "kscene/materialgraph/core/graphenginefixture.h"
#include "kscene/materialgraph/core/manager/imaterialeditorservices.h"
#include "vyrcore/krtengineeventhandler.h"
#include "vyrrender/core/vyrrender.h"
#include "vyrwidgets/basic/knotificationaction.h"

using namespace vyrMaterialGraph;

namespace {

// Counts the evaluations the facade is asked for.
class GeometryApi : public materialgraphtest::CountingApi {
public:
    void execute_geometry_shaders(uint32_t id) override
    {
        {
            // The inner block releases the lock before the real evaluation starts, so a test
            // reading the list is not held up by the engine's work.
            std::lock_guard<std::mutex> lock(mutex);
            evaluated.push_back(id);
        }
        vyrRT_api::execute_geometry_shaders(id);
    }
    std::vector<uint32_t> takeEvaluated()
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Hands out the list and leaves it empty under the same lock, so each check sees just the
        // evaluations since the last one.
        return std::exchange(evaluated, {});
    }
    std::mutex mutex;
    std::vector<uint32_t> evaluated;
};

class GeometryQueue : public materialgraphtest::GraphEngineFixture {
protected:
    // Takes the place of the base class's SetUp without calling it, because the counting facade
    // has to be in place before the engine starts and the manager is made on it.
    void SetUp() override
    {
        testsupport::widgetApp();
        m_exe = testsupport::binaryDir() + "/test_materialgraph_editing";
        m_scene = testsupport::fixturePath("scenes/matgraph.qsn");
        // `api` owns the object; `geometry` is a second pointer to it for reading the list and is
        // valid as long as `api` is not replaced.
        geometry = new GeometryApi;
        api.reset(geometry);
        ASSERT_NO_FATAL_FAILURE(testsupport::startApi(*api, m_exe, m_scene));
        manager = makeManager();
    }
    void TearDown() override
    {
        // The test for null covers a SetUp that stopped early. A running renderer is stopped
        // before the base class takes down the manager and the facade.
        if (api && api->renderer_running())
            api->render_stop();
        GraphEngineFixture::TearDown();
    }
    // The round trip as the engine host does it: the render thread's queue
    // is handled, then the feedback events go to the manager. The number
    // of confirmations handed over.
    int pump()
    {
        settle();
        int done = 0;
        // Popping goes on until the queue is empty. Events of other types are passed to the
        // manager too but not counted.
        while (vyrRT_feedback_event *event = api->feedback_event_pop()) {
            done += event->type == KMaterialManager::kGeometryShadersDoneEvent;
            KRTEngineEvent wrapped(event);
            // The call goes through QObject, where event() is public and virtual, so it reaches
            // the manager's own handler directly and without an event loop.
            static_cast<QObject *>(manager.get())->event(&wrapped);
        }
        return done;
    }
    // Runs the GUI thread's timers until the queue is idle or the limit.
    bool idleWithin(int ms)
    {
        QElapsedTimer clock;
        clock.start();
        // The time-out and the watch on the engine need the GUI thread's events, so these are
        // processed here in slices of at most 20 ms. The state is read again for the result, so
        // becoming idle in the last slice still counts.
        while (manager->geometryShadersBusy() && clock.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return !manager->geometryShadersBusy();
    }
    // Hands an event to the manager without going through the engine's queue, which lets a test
    // choose the ticket and the moment.
    void deliver(vyrRT_feedback_event *event)
    {
        KRTEngineEvent wrapped(event);
        static_cast<QObject *>(manager.get())->event(&wrapped);
    }
    vyr::MaterialId materialFive()
    {
        vyr::MaterialId id;
        // The id of the last of three new materials is returned. The caller asserts that it is 5,
        // so a scene with other contents fails there and not in a later check.
        for (int i = 0; i < 3; ++i)
            id = manager->createMaterial(QStringLiteral("vyr_diffuse"), QStringLiteral("Extra %1").arg(i));
        return id;
    }

    GeometryApi *geometry = nullptr;
};

TEST_F(GeometryQueue, MarkedTwiceEvaluatesOnceAndStaysBusyUntilTheConfirmation)
{
    const vyr::MaterialId five = materialFive();
    ASSERT_EQ(five.value, 5);
    manager->markForGeometryShaders(five);
    manager->markForGeometryShaders(five);
    EXPECT_EQ(manager->markedForGeometryShaders(), QSet<int32_t>{5});
    manager->executeMarkedGeometryShaders();
    EXPECT_EQ(geometry->takeEvaluated(), std::vector<uint32_t>{5});
    // The marks are taken when the evaluation starts, not when it is confirmed, so marks made
    // during the wait belong to the next one.
    EXPECT_TRUE(manager->markedForGeometryShaders().isEmpty());
    EXPECT_TRUE(manager->geometryShadersBusy());

    // While busy every request is dropped and marks stay.
    manager->markForGeometryShaders(vyr::MaterialId(1));
    manager->executeGeometryShaders(vyr::MaterialId(1));
    manager->executeMarkedGeometryShaders();
    manager->executeAllGeometryShaders();
    EXPECT_TRUE(geometry->takeEvaluated().empty());
    EXPECT_EQ(manager->markedForGeometryShaders(), QSet<int32_t>{1});
    EXPECT_TRUE(manager->geometryShadersBusy());

    // The confirmation comes back from the render thread, once.
    EXPECT_EQ(pump(), 1);
    EXPECT_FALSE(manager->geometryShadersBusy());
    manager->executeGeometryShaders(vyr::MaterialId(1));
    EXPECT_EQ(geometry->takeEvaluated(), std::vector<uint32_t>{1});
    // Evaluating material 1 directly also removes its mark, or it would be evaluated a second time
    // with the marked ones.
    EXPECT_TRUE(manager->markedForGeometryShaders().isEmpty());
    EXPECT_EQ(pump(), 1);
}

TEST_F(GeometryQueue, WhichRequestsEvaluateWhat)
{
    // Each row makes one request from an idle queue. A `marked` of -1 means that nothing is marked
    // first, and `marksLeft` tells whether a mark must survive the request.
    struct Case {
        const char *name;
        int32_t marked;
        std::function<void(KMaterialManager &)> request;
        std::vector<uint32_t> evaluated;
        bool busy;
        bool marksLeft;
    };
    // A default MaterialId is no material and differs from id 0. A request for a single material
    // leaves the mark on 2 alone, while the request for all goes out as one call with 0xFFFFFFFF
    // and clears the marks.
    const Case cases[] = {
        {"no material", 2, [](KMaterialManager &m) { m.executeGeometryShaders(vyr::MaterialId()); }, {}, false, true},
        // Material 0 is the cube's here, a real material.
        {"material 0", 2, [](KMaterialManager &m) { m.executeGeometryShaders(vyr::MaterialId(0)); }, {0}, true, true},
        {"nothing marked", -1, [](KMaterialManager &m) { m.executeMarkedGeometryShaders(); }, {}, false, false},
        {"all", 2, [](KMaterialManager &m) { m.executeAllGeometryShaders(); }, {0xFFFFFFFFu}, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.marked >= 0)
            manager->markForGeometryShaders(vyr::MaterialId(c.marked));
        c.request(*manager);
        EXPECT_EQ(geometry->takeEvaluated(), c.evaluated);
        EXPECT_EQ(manager->geometryShadersBusy(), c.busy);
        EXPECT_EQ(!manager->markedForGeometryShaders().isEmpty(), c.marksLeft);
        EXPECT_EQ(pump(), c.busy ? 1 : 0);
        // Brings the queue back to idle for the next row. After "material 0", for example, the
        // mark on 2 is still there: it is evaluated and confirmed here, and its record is thrown
        // away.
        manager->executeMarkedGeometryShaders();
        pump();
        geometry->takeEvaluated();
        ASSERT_FALSE(manager->geometryShadersBusy());
    }
}

TEST_F(GeometryQueue, StaleConfirmationsAreIgnoredAndForeignOnesEndTheWait)
{
    GeometryShaderQueue &queue = manager->geometryShaderQueue();
    manager->executeGeometryShaders(vyr::MaterialId(1));
    const uint64_t first = queue.awaitedTicket();
    ASSERT_NE(first, 0u);
    // Ends the wait without a confirmation, so the answer to the first ticket is still to come
    // when the second evaluation starts.
    queue.clearBusy();
    manager->executeGeometryShaders(vyr::MaterialId(2));
    ASSERT_NE(queue.awaitedTicket(), first);
    // The ticket belongs to the abandoned wait, so the queue must stay busy; the event with the
    // awaited ticket then ends it.
    deliver(new vyr::GeometryShaderDoneEvent(first));
    EXPECT_TRUE(manager->geometryShadersBusy());
    deliver(new vyr::GeometryShaderDoneEvent(queue.awaitedTicket()));
    EXPECT_FALSE(manager->geometryShadersBusy());

    manager->executeGeometryShaders(vyr::MaterialId(1));
    // A plain event of the same type carries no ticket to compare. It is taken as the answer, so
    // the queue does not wait on after a confirmation from elsewhere.
    deliver(new vyrRT_feedback_event(KMaterialManager::kGeometryShadersDoneEvent));
    EXPECT_FALSE(manager->geometryShadersBusy());
    // What the render thread still sends back for those is stale now.
    pump();
    EXPECT_FALSE(manager->geometryShadersBusy());
}

TEST_F(GeometryQueue, AConfirmationThatDoesNotComeTimesOutWithALogLine)
{
    testsupport::MessageCapture log;
    // Set before the evaluation, as the wait begins with it. The 5000 ms allowed below leave a
    // slow machine plenty of room beyond the 150.
    manager->geometryShaderQueue().setTimeout(150);
    manager->markForGeometryShaders(vyr::MaterialId(2));
    manager->executeGeometryShaders(vyr::MaterialId(1));
    ASSERT_TRUE(manager->geometryShadersBusy());
    // pump() is not called, so the engine's answer stays in its queue and the time-out is what
    // ends the wait.
    EXPECT_TRUE(idleWithin(5000));
    EXPECT_TRUE(log.contains("Geometry shader evaluation not confirmed: no answer within 150 ms"));
    // The mark on material 2 was not part of the evaluation that timed out, so it must still be
    // there for the next one.
    EXPECT_EQ(manager->markedForGeometryShaders(), QSet<int32_t>{2});
    // The late answer changes nothing; the next evaluation runs.
    pump();
    manager->executeMarkedGeometryShaders();
    EXPECT_TRUE(manager->geometryShadersBusy());
    EXPECT_EQ(pump(), 1);
    EXPECT_FALSE(manager->geometryShadersBusy());
}

TEST_F(GeometryQueue, AStoppedEngineEndsTheWaitWithALogLine)
{
    testsupport::MessageCapture log;
    ASSERT_EQ(api->render_begin(), 1);
    manager->executeGeometryShaders(vyr::MaterialId(1));
    ASSERT_TRUE(manager->geometryShadersBusy());
    // The engine stops before the confirmation has been handed over. No time-out is set here, and
    // the log line tells this end of the wait from a time-out.
    api->render_stop();
    EXPECT_TRUE(idleWithin(3000));
    EXPECT_TRUE(log.contains("the render engine stopped or restarted"));
}

TEST_F(GeometryQueue, AManagerThatGoesDropsItsPendingConfirmation)
{
    manager->executeGeometryShaders(vyr::MaterialId(1));
    ASSERT_TRUE(manager->geometryShadersBusy());
    // The manager goes while its evaluation is unconfirmed. After settle() the facade's queue must
    // be empty, so no event is left for a receiver that no longer exists.
    manager.reset();
    settle();
    EXPECT_EQ(api->feedback_event_pop(), nullptr);
    // A facade without a session takes no call-back at all.
    EXPECT_FALSE(KMaterialManager::postGeometryShadersDone(nullptr));
    EXPECT_TRUE(KMaterialManager::postGeometryShadersDone(api.get()));
    settle();
    // A popped event belongs to whoever popped it, so the pointer deletes it at the end of the
    // test.
    std::unique_ptr<vyrRT_feedback_event> done(api->feedback_event_pop());
    ASSERT_NE(done, nullptr);
    // The number is written out instead of the constant, so a change of the event type is noticed
    // here.
    EXPECT_EQ(done->type, 10006);
}

class Bar : public INotificationBarHost {
public:
    // In a const method the member is const, but the interface asks for a plain pointer, hence the
    // cast.
    QWidget *realtimeView() const override { return const_cast<QWidget *>(&view); }
    // Appends without looking for duplicates, so the list shows how often the manager added its
    // action.
    void addNotificationAction(QAction *action) override { actions.append(action); }
    QWidget view;
    QList<QAction *> actions;
};

TEST_F(GeometryQueue, TheNotificationActionShowsWhileMaterialsWait)
{
    EXPECT_EQ(manager->notificationWidget(), nullptr);
    manager->setNotificationBar(nullptr);
    EXPECT_EQ(manager->notificationAction(), nullptr);
    Bar bar;
    manager->setNotificationBar(&bar);
    // The manager offers its action each time a bar is set, but it keeps a single action: the list
    // has two entries with the same pointer.
    manager->setNotificationBar(&bar);
    ASSERT_EQ(bar.actions.size(), 2);
    KNotificationAction *action = manager->notificationAction();
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(bar.actions.first(), action);
    EXPECT_EQ(bar.actions.last(), action);
    EXPECT_EQ(action->flags() & 1u, 1u);
    EXPECT_EQ(manager->notificationWidget(), &bar.view);
    EXPECT_FALSE(action->isVisible());
    manager->markForGeometryShaders(vyr::MaterialId(2));
    EXPECT_TRUE(action->isVisible());
    action->trigger();
    // Triggering the action asks for all materials, not just the marked one. That clears the
    // marks, so the action hides at once, although the evaluation has not been confirmed yet.
    EXPECT_EQ(geometry->takeEvaluated(), std::vector<uint32_t>{0xFFFFFFFFu});
    EXPECT_FALSE(action->isVisible());
}

} // namespace
