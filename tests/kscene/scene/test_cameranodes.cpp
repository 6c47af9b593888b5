// Camera nodes and the camera manager over the scene-document fixture
// ("Camera 1" id 44 with the switch event "Switch 1", the free camera 50).
#include <gtest/gtest.h>

#include "kscene/scene/nodes/kanimationnode.h"
#include "kscene/scene/document/kcameramanager.h"
#include "kscene/scene/nodes/kcameranode.h"
#include "kscene/scene/nodes/kgroupnode.h"
#include "scenedoctest.h"
#include "vyrrender/scene/vyrscene.h"

namespace {

// Checks camera nodes against both the engine camera behind them and the lists the camera manager
// hands out. SetUp loads the fixture and rebuilds the node tree before it looks up the two
// cameras. The tests then edit a node and read the result back from the engine struct, from the
// manager, or from the parameters of the switch event, which are read after a queue flush.
class CameraNodes : public scenedoctest::SceneDoc {
protected:
    void SetUp() override
    {
        SceneDoc::SetUp();
        m_manager->rebuild();
        camera = m_manager->cameraNode(vyr::ObjectId(44));
        free = m_cameras->freeCamera();
        // A fatal failure in SetUp makes gtest skip the test body, so the tests can use both
        // pointers unchecked.
        ASSERT_TRUE(camera && free);
    }
    KCameraNode *camera = nullptr;
    KCameraNode *free = nullptr;
};

} // namespace

TEST_F(CameraNodes, FreeCameraAndList)
{
    EXPECT_EQ(free->name(), "Free Camera");
    EXPECT_FALSE(free->isDeleted());
    EXPECT_TRUE(free->children().empty());
    EXPECT_FALSE(free->engineCamera()->flags & KCF_ACTIVE);
    const auto all = m_cameras->cameras(false, false);
    ASSERT_FALSE(all.empty());
    EXPECT_EQ(all.front(), free);
    // With the first argument true the free camera drops out of the list.
    EXPECT_EQ(m_cameras->cameras(true, false), std::vector<KCameraNode *>{camera});
    free->setLocked(true, false);
    EXPECT_FALSE(free->isLocked());
}

TEST_F(CameraNodes, DeleteAndRestoreChangeOnlyTheDeletedBit)
{
    vyrCamera *engine = camera->engineCamera();
    // Two other bits are set beforehand, so code that wrote the whole flag word instead of one bit
    // would fail the comparisons with before.
    engine->flags |= KCF_LOCKED | KCF_ACTIVE;
    const uint32_t before = engine->flags;
    EXPECT_FALSE(camera->hide(true, true));
    EXPECT_FALSE(camera->unhide(true, true));
    EXPECT_TRUE(camera->setDeleted(true, true));
    EXPECT_EQ(engine->flags, before | KCF_DELETED);
    EXPECT_EQ(m_cameras->cameras(true, true), std::vector<KCameraNode *>{});
    // False is no sign of failure here: the flags checked next show that the deleted bit was
    // cleared.
    EXPECT_FALSE(camera->setDeleted(false, true));
    EXPECT_EQ(engine->flags, before);
}

TEST_F(CameraNodes, RenameRewritesTheSwitchEvents)
{
    const std::vector<KNode *> events = m_cameras->cameraEvents(camera);
    ASSERT_EQ(events.size(), 1u);
    KAnimationNode *event = events.front()->asAnimation();
    ASSERT_NE(event, nullptr);
    camera->setName(QStringLiteral("Side"));
    EXPECT_STREQ(camera->engineCamera()->name, "Side");
    // The edit reaches the engine through the render thread's queue.
    m_api->events_flush(true);
    InstallerParameters parameters(m_api.get(), event->engineAnimation());
    EXPECT_EQ(parameters.value(QStringLiteral("camera1")), "Side");
    // The list taken under the old name must come back under the new one, so the event has
    // followed the rename.
    EXPECT_EQ(m_cameras->cameraEvents(camera), events);
}

TEST_F(CameraNodes, CloneTakesTheNumberAfterTheLargest)
{
    KGroupNode *parent = camera->parent()->asGroup();
    ASSERT_NE(parent, nullptr);
    camera->setName(QStringLiteral("Camera 3"));
    const std::vector<KNode *> events = m_cameras->cameraEvents(camera);
    ASSERT_EQ(events.size(), 1u);
    KNode *copy = camera->clone(parent, false);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->name(), "Camera 4");
    // The original keeps its events, and they keep naming it.
    m_api->events_flush(true);
    EXPECT_EQ(m_cameras->cameraEvents(camera), events);
    InstallerParameters parameters(m_api.get(), events.front()->asAnimation()->engineAnimation());
    EXPECT_EQ(parameters.value(QStringLiteral("camera1")), "Camera 3");
    EXPECT_NE(copy->objectId(), camera->objectId());
    const auto listed = m_cameras->cameras(true, true);
    EXPECT_NE(std::find(listed.begin(), listed.end(), copy), listed.end());
    const auto &children = parent->children();
    EXPECT_EQ(std::find(children.begin(), children.end(), copy), children.end());
    // Numbers 3 and 4 are taken by now, so 5 is next; 1 and 2 are free but not reused.
    EXPECT_EQ(m_cameras->uniqueCameraName(QString()), "Camera 5");
}
