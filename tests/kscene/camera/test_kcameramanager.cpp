// The camera manager in its full form on the cube scene: creation with
// unique names, locked writes, switch-event marks and the free camera.
#include <gtest/gtest.h>

#include <sstream>

#include <QtCore/QSet>
#include <QtTest/QSignalSpy>

#include "cameratest.h"
#include "kscene/scene/nodes/kanimationnode.h"
#include "vyrrender/core/vyrrender.h"
#include "vyrrender/scene/vyrscene.h"

using testsupport::MessageCapture;

namespace {

class CameraManager : public cameratest::CameraDoc {
protected:
    // The first flag is false, so the name is taken as given and a name in use yields a null
    // pointer. The check reports that name, but the test goes on.
    KCameraNode *create(const QString &name)
    {
        KCameraNode *node = m_cameras->createCamera(name, false, m_manager.get(), false);
        EXPECT_NE(node, nullptr) << name.toStdString();
        return node;
    }
    // The mark is bit 0x100 in the flags of the event's group item. Activating a camera sets or
    // clears it.
    static bool marked(KNode *event) { return event->groupItem()->flags & 0x100; }
};

} // namespace

TEST_F(CameraManager, UniqueNamesAreSearchedUntilFree)
{
    // 27 cameras: the candidates start at "Shot 27", and the first 25 are
    // taken.
    for (int n = 27; n < 52; ++n)
        create(QStringLiteral("Shot %1").arg(n));
    // Shot 27 to Shot 51 are the 25 names taken above, so the search has to go on to Shot 52.
    KCameraNode *unique = m_cameras->createCamera(QStringLiteral("Shot"), true, m_manager.get(), false);
    ASSERT_NE(unique, nullptr);
    QSet<QString> names;
    for (KCameraNode *camera : m_cameras->cameras(false, false))
        names.insert(camera->name());
    // A set drops duplicates, so equal sizes mean that no two cameras share a name.
    EXPECT_EQ(names.size(), int(m_cameras->cameras(false, false).size()));
    EXPECT_EQ(unique->name(), "Shot 52");
    EXPECT_EQ(m_cameras->createCamera(QStringLiteral("Shot 30"), false, m_manager.get(), false), nullptr);
    EXPECT_EQ(m_manager->cameraNode(unique->objectId()), unique);
}

// The number after the largest living one is used. With Camera 1 and Camera 3 alive and Camera 9
// deleted, the result is Camera 4: the gap at 2 is not filled and the deleted 9 does not count.
// Asking for a taken name gives the same answer.
TEST_F(CameraManager, UniqueCameraNameFollowsTheLargestNumber)
{
    create(QStringLiteral("Camera 3"));
    KCameraNode *deleted = create(QStringLiteral("Camera 9"));
    deleted->setDeleted(true, true);
    EXPECT_EQ(m_cameras->uniqueCameraName(QString()), "Camera 4");
    EXPECT_EQ(m_cameras->uniqueCameraName(QStringLiteral("Camera 1")), "Camera 4");
}

TEST_F(CameraManager, ALockedCameraRefusesWritesUnlessForced)
{
    m_cameras->setActiveCamera(camera1());
    camera1()->setLocked(true, true);
    vyrRT_camera record = *m_context->cameraData();
    // This id addresses whichever camera is active, which is why Camera 1 is activated first and
    // why the last write, after clear, finds no active camera.
    record.id = 0xFFFFFFFFu;
    record.position[0] = 7.f;
    // Only the position is marked for writing, so the other fields of the record leave the camera
    // alone.
    record.update_mask = VYR_RT_CAMERA_POSITION;
    {
        MessageCapture messages;
        cameratest::DebugLines debug;
        m_cameras->writeCamera(record, false);
        EXPECT_TRUE(messages.contains("Attempting to change a locked camera \"Camera 1\"\n"));
        EXPECT_TRUE(debug.lines.contains("Attempting to change a locked camera."));
    }
    EXPECT_NE(engineCamera().position[0], 7.f);
    m_cameras->writeCamera(record, true);
    EXPECT_EQ(engineCamera().position[0], 7.f);
    // The model's edits go the same way.
    m_context->loadCamera(camera1()->objectId().value);
    const float x = engineCamera().position[0];
    m_context->setDistance(m_context->distance() * 2, true);
    EXPECT_EQ(engineCamera().position[0], x);
    MessageCapture messages;
    // Clearing removes the active camera. Forcing a write gets past a lock, but it cannot supply a
    // camera to write to.
    m_cameras->clear();
    m_cameras->writeCamera(record, true);
    EXPECT_TRUE(messages.contains("No active camera\n"));
}

class SwitchEvents : public cameratest::CameraDoc {
protected:
    std::string sceneName() const override { return "scenes/cameras.qsn"; }
    KCameraNode *named(const char *name) const { return m_cameras->cameraByName(name); }
    // Returns the event only if the camera has exactly one. None or several give a null pointer,
    // which the first test checks before it uses the events.
    KNode *event(const char *camera) const
    {
        const std::vector<KNode *> events = m_cameras->eventsForName(QString::fromLatin1(camera));
        return events.size() == 1 ? events.front() : nullptr;
    }
    static bool marked(KNode *event) { return event->groupItem()->flags & 0x100; }
};

// A mark means that the active camera cannot reach the event by following switches. From A the
// chain covers A, B and C, so only D's event is marked; from D it covers all four; Camera 1 has no
// switches, so all four are marked.
TEST_F(SwitchEvents, ActivatingMarksTheSwitchEventsOfUnconnectedCameras)
{
    // A -> B -> C -> A, and D -> A.
    KNode *ab = event("A"), *bc = event("B"), *ca = event("C"), *da = event("D");
    ASSERT_TRUE(ab && bc && ca && da);
    m_cameras->setActiveCamera(named("A"));
    EXPECT_FALSE(marked(ab));
    EXPECT_FALSE(marked(bc));
    EXPECT_FALSE(marked(ca));
    EXPECT_TRUE(marked(da));
    m_cameras->setActiveCamera(named("D"));
    for (KNode *e : {ab, bc, ca, da})
        EXPECT_FALSE(marked(e));
    m_cameras->setActiveCamera(camera1());
    for (KNode *e : {ab, bc, ca, da})
        EXPECT_TRUE(marked(e));
    // A camera's events reach along the chain it starts.
    EXPECT_EQ(m_cameras->cameraEvents(named("B")).size(), 3u);
    // D adds its own event to the three of the loop. The walk has to stop when it comes back to a
    // camera it has already visited, or the loop would never end.
    EXPECT_EQ(m_cameras->cameraEvents(named("D")).size(), 4u);
}

TEST_F(SwitchEvents, RenamingRewritesOnlyTheMatchingNames)
{
    named("B")->setName(QStringLiteral("Bee"));
    // The names are read from the engine's animation below, so the renaming has to be flushed to
    // it first.
    flush();
    auto value = [this](KNode *e, const char *key) {
        InstallerParameters p(m_api.get(), e->asAnimation()->engineAnimation());
        return p.value(QLatin1String(key));
    };
    // The renamed camera appears in two events, as the target of A's and as the source of its own.
    // C's event names neither and has to keep its A.
    EXPECT_EQ(value(event("A"), "camera2"), "Bee");
    EXPECT_EQ(value(event("Bee"), "camera1"), "Bee");
    EXPECT_EQ(value(event("C"), "camera2"), "A");
}

TEST_F(CameraManager, ASwitchEventMadeInTheProgramLeadsToTheNamedCamera)
{
    KCameraNode *from = create(QStringLiteral("Shot 1"));
    KCameraNode *to = create(QStringLiteral("Shot 2"));
    ASSERT_TRUE(from && to);
    KAnimationNode *cut = from->addSwitchEvent(QStringLiteral("Cut"), to, 1.5f);
    ASSERT_NE(cut, nullptr);
    flush();
    auto value = [this](KNode *e, const char *key) {
        InstallerParameters p(m_api.get(), e->asAnimation()->engineAnimation());
        return p.value(QLatin1String(key));
    };
    EXPECT_EQ(value(cut, "camera1"), "Shot 1");
    EXPECT_EQ(value(cut, "camera2"), "Shot 2");
    // The event belongs to the camera it leads away from, not to its target.
    EXPECT_EQ(cut->parent(), from);
    EXPECT_EQ(m_cameras->eventsForName(QStringLiteral("Shot 1")), std::vector<KNode *>{cut});

    // The switch leads on to the named camera: with a second event from
    // there, the chain holds both, and activating its start leaves them
    // unmarked while any other camera marks them.
    KCameraNode *third = create(QStringLiteral("Shot 3"));
    KAnimationNode *next = to->addSwitchEvent(QStringLiteral("Next"), third, 3.f);
    ASSERT_NE(next, nullptr);
    flush();
    // The walk follows the camera names: cut leads from Shot 1 to Shot 2, whose own event leads on
    // to Shot 3. That makes two events.
    EXPECT_EQ(m_cameras->cameraEvents(from).size(), 2u);
    m_cameras->setActiveCamera(from);
    EXPECT_FALSE(marked(cut));
    EXPECT_FALSE(marked(next));
    m_cameras->setActiveCamera(camera1());
    EXPECT_TRUE(marked(cut));
    EXPECT_TRUE(marked(next));
    // Renaming the target rewrites the event; a saved scene keeps both names.
    to->setName(QStringLiteral("Close-up"));
    flush();
    EXPECT_EQ(value(cut, "camera2"), "Close-up");
    const std::string saved = m_dir.file("switch.qsn");
    m_api->scene_save(saved.c_str(), 0, nullptr);
    // Saving goes on in the background, so the file is read only after the wait has returned 0.
    ASSERT_EQ(m_api->scene_save_wait(60000), 0);
    // The lines of the saved event that name a camera.
    std::string names;
    std::istringstream lines(testsupport::readFile(saved));
    for (std::string line; std::getline(lines, line);)
        if (line.find("camera1") != std::string::npos || line.find("camera2") != std::string::npos)
            names += line + "\n";
    EXPECT_NE(names.find("camera1 \"Shot 1\""), std::string::npos) << names;
    EXPECT_NE(names.find("camera2 \"Close-up\""), std::string::npos) << names;

    // Without another camera the event names only its own.
    KAnimationNode *open = from->addSwitchEvent(QStringLiteral("Open"), nullptr, 0.f);
    ASSERT_NE(open, nullptr);
    flush();
    EXPECT_EQ(value(open, "camera1"), "Shot 1");
    // The missing target reads back as empty text, so the switch leads to no camera.
    EXPECT_EQ(value(open, "camera2"), "");
}

TEST_F(CameraManager, ActivatingTheFreeCameraUnlocksItAndDetachesAnimations)
{
    KCameraNode *free = m_cameras->freeCamera();
    ASSERT_NE(free, nullptr);
    vyrCamera *engine = free->engineCamera();
    // The lock and the item are written straight into the engine's camera, past the node, to set
    // up a state that activation has to clean up.
    engine->flags |= KCF_LOCKED;
    vyrGroup_item dangling;
    // The item lives on the stack of this test. Activation must detach it, or the engine's camera
    // would keep a pointer to it after the test has ended.
    engine->first_item = &dangling;
    QSignalSpy spy(m_cameras.get(), &KCameraManager::activeCameraChanged);
    m_cameras->setActiveCamera(free);
    EXPECT_EQ(engine->first_item, nullptr);
    EXPECT_FALSE(engine->flags & KCF_LOCKED);
    EXPECT_TRUE(engine->flags & KCF_ACTIVE);
    // Clearing the lock and detaching the item must not announce further changes; one activation
    // sends one signal.
    EXPECT_EQ(spy.count(), 1);
}
