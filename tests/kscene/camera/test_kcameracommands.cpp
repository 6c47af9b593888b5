// The camera commands and their controller on the cube scene.
#include <gtest/gtest.h>

#include <cstring>

#include "cameratest.h"
#include "kscene/camera/istudioqueries.h"
#include "kscene/camera/kcameracommands.h"
#include "vyrwidgets/dialogs/kmessagebox.h"

using cameratest::setUi;
using cameratest::vec;

namespace {

// Runs the tests with undo recording switched on. Edits made through m_controller are expected on
// m_stack, while edits made directly on m_context change the camera and leave no entry; the tests
// use the latter to create unsaved changes.
class CameraCommands : public cameratest::CameraDoc {
protected:
    void SetUp() override
    {
        CameraDoc::SetUp();
        // Has to follow the base SetUp, which points KSettings at the test's own file; set
        // earlier, the value would go to whatever file was in use before.
        setUi("undoCameraMovements", true);
    }
    void TearDown() override
    {
        // The hook set by a test captures that test's local variables by reference, so it must not
        // stay installed for a later test.
        KMessageBox::setAnswerHook({});
        CameraDoc::TearDown();
    }
};

// Studios that use every camera.
class EveryCameraInAStudio : public studios::IStudioQueries {
public:
    std::vector<int> studiosUsingModelSet(int) const override { return {}; }
    // Any camera id gets the same answer, studio 1, which is enough to make deleteCamera ask its
    // question.
    std::vector<int> studiosUsingCamera(int) const override { return {1}; }
    bool hasModelSetsInSwitchEvents() const override { return false; }
};

} // namespace

TEST_F(CameraCommands, TwistIsWrappedIntoOneTurn)
{
    struct Case {
        float given, stored;
    };
    // 725 less two turns is 5, and -30 plus one turn is 330. 1e9 is exact as a float and leaves
    // 280 after 2777777 turns, so very large input must wrap without losing the remainder.
    for (const Case c : {Case{725.f, 5.f}, Case{-30.f, 330.f}, Case{90.f, 90.f}, Case{1e9f, 280.f}}) {
        m_controller->setTwist(c.given, false);
        EXPECT_NEAR(m_context->twist(), c.stored, 1e-3f) << c.given;
    }
}

TEST_F(CameraCommands, MergeableEditsFormOneEntryUntilAnUnmergeableOne)
{
    const float before = m_context->twist();
    m_controller->setTwist(10, true);
    m_controller->setTwist(20, true);
    EXPECT_EQ(m_stack->count(), 1);
    m_controller->setTwist(30, false);
    // The flag says whether an entry stays open for later edits, not whether this edit may join
    // the previous one: 30 still merges into the open entry and closes it, so 40 starts the
    // second. The first undo therefore returns to 30 and the second to the twist before the test.
    EXPECT_EQ(m_stack->count(), 1);
    m_controller->setTwist(40, true);
    EXPECT_EQ(m_stack->count(), 2);
    EXPECT_EQ(m_stack->undoText(), "Change Camera Twist");
    m_stack->undo();
    EXPECT_NEAR(m_context->twist(), 30.f, 1e-3f);
    m_stack->undo();
    EXPECT_NEAR(m_context->twist(), before, 1e-3f);
}

TEST_F(CameraCommands, EditsThatNeverMerge)
{
    m_controller->setPosition({4, 3, 5}, true);
    m_controller->setPosition({4, 3, 6}, false);
    // The same sequence of flags left a single entry for the twist; position changes are kept
    // apart even when the first is marked mergeable.
    EXPECT_EQ(m_stack->count(), 2);
    m_controller->setStandardView(1, m_api.get());
    m_controller->setStandardView(2, m_api.get());
    EXPECT_EQ(m_stack->count(), 4);
    // Back view: on the -z side of the bounds' centre, looking along +z.
    EXPECT_FLOAT_EQ(m_context->direction()[2], 1.f);
    EXPECT_LT(m_context->position()[2], 0.f);
}

TEST_F(CameraCommands, WithUndoOffEditsChangeTheCameraAndLeaveNoEntry)
{
    setUi("undoCameraMovements", false);
    m_controller->setAzimuth(30, true);
    EXPECT_NEAR(m_context->azimuth(), 30.f, 1e-3f);
    EXPECT_EQ(m_stack->count(), 0);
    // The redo's own answer comes back: a standard view succeeds, a value
    // command of an unknown id does not.
    EXPECT_TRUE(m_controller->push(new KCameraViewCommand(m_context.get(), 3, m_api.get())));
    EXPECT_FALSE(m_controller->push(new KCameraFloatCommand(KCC_CREATE, m_context.get(), 1, false)));
    EXPECT_TRUE(m_controller->resetCamera());
}

TEST_F(CameraCommands, SwitchingAndUndoingKeepsTheUnsavedEditsOfBothCameras)
{
    KCameraNode *free = m_cameras->freeCamera();
    ASSERT_EQ(m_cameras->activeCamera(), free);
    // Set on the context, so this is an unsaved edit of the free camera without an undo entry of
    // its own.
    m_context->setAzimuth(45);
    ASSERT_TRUE(m_context->isModified());
    m_controller->setActiveCamera(camera1(), m_manager.get());
    ASSERT_EQ(m_cameras->activeCamera(), camera1());
    EXPECT_EQ(m_stack->undoText(), "Switch Camera");
    EXPECT_FALSE(m_context->isModified());
    const float storedAzimuth = m_context->azimuth();
    // This edit comes after the switch was recorded, so undo has to keep the state of the camera
    // it leaves; otherwise the redo below could not bring back the inclination of 10.
    m_context->setInclination(10);
    ASSERT_TRUE(m_stack->undo());
    EXPECT_EQ(m_cameras->activeCamera(), free);
    EXPECT_NEAR(m_context->azimuth(), 45.f, 1e-3f);
    EXPECT_TRUE(m_context->isModified());
    ASSERT_TRUE(m_stack->redo());
    EXPECT_EQ(m_cameras->activeCamera(), camera1());
    EXPECT_NEAR(m_context->inclination(), 10.f, 1e-3f);
    EXPECT_NEAR(m_context->azimuth(), storedAzimuth, 1e-2f);
    EXPECT_TRUE(m_context->isModified());
    // Switching to the active camera is no step.
    m_controller->setActiveCamera(camera1(), m_manager.get());
    // The single entry is the first switch, which also shows that neither of the direct context
    // edits was recorded.
    EXPECT_EQ(m_stack->count(), 1);
}

TEST_F(CameraCommands, ResetRestoresTheStoredCameraAndUndoTheEdits)
{
    m_controller->setActiveCamera(camera1(), m_manager.get());
    // Copies are taken because the context's camera data changes with the edits and the reset that
    // follow.
    const vyrRT_camera stored = *m_context->cameraData();
    m_context->setAzimuth(12);
    const vyrRT_camera edited = *m_context->cameraData();
    EXPECT_TRUE(m_controller->resetCamera());
    // Compared byte for byte: reset and undo must bring back the very same position, not one
    // recomputed from angles that is merely close.
    EXPECT_EQ(std::memcmp(stored.position, m_context->cameraData()->position, sizeof stored.position), 0);
    EXPECT_FALSE(m_context->isModified());
    m_stack->undo();
    EXPECT_EQ(std::memcmp(edited.position, m_context->cameraData()->position, sizeof edited.position), 0);
    EXPECT_TRUE(m_context->isModified());
}

TEST_F(CameraCommands, CreatedCameraIsActiveUntilUndone)
{
    const int id = m_controller->createCamera(QStringLiteral("Shot"), m_manager.get(), true);
    ASSERT_GE(id, 0);
    KCameraNode *node = m_manager->cameraNode(vyr::ObjectId(id));
    ASSERT_NE(node, nullptr);
    // The given name is a base to which a number is added, so "Shot" becomes "Shot 1".
    EXPECT_EQ(node->name(), "Shot 1");
    EXPECT_EQ(m_cameras->activeCamera(), node);
    EXPECT_EQ(m_stack->undoText(), "Create Camera");
    ASSERT_TRUE(m_stack->undo());
    // Undo marks the node as deleted but does not destroy it, so the pointer stays usable and redo
    // revives the same node.
    EXPECT_TRUE(node->isDeleted());
    EXPECT_EQ(m_cameras->activeCamera(), m_cameras->freeCamera());
    ASSERT_TRUE(m_stack->redo());
    EXPECT_FALSE(node->isDeleted());
    EXPECT_EQ(m_cameras->activeCamera(), node);
}

TEST_F(CameraCommands, SaveStoresTheCameraAndUndoBringsTheFlagBack)
{
    m_controller->setActiveCamera(camera1(), m_manager.get());
    m_context->setAzimuth(20);
    const vyrRT_camera edited = *m_context->cameraData();
    m_controller->saveCamera(m_manager.get());
    EXPECT_FALSE(m_context->isModified());
    EXPECT_EQ(m_stack->undoText(), "Save Camera");
    // The stored camera is read through the facade, after a flush here and again after the undo,
    // as engineCamera in the fixture does.
    flush();
    vyrRT_camera stored;
    ASSERT_TRUE(m_api->camera_get(uint32_t(camera1()->objectId().value), &stored));
    EXPECT_NEAR(stored.position[0], edited.position[0], 1e-4f);
    ASSERT_TRUE(m_stack->undo());
    EXPECT_TRUE(m_context->isModified());
    // The view keeps the saved camera; the stored one goes back.
    EXPECT_EQ(std::memcmp(edited.position, m_context->cameraData()->position, sizeof edited.position), 0);
    flush();
    ASSERT_TRUE(m_api->camera_get(uint32_t(camera1()->objectId().value), &stored));
    // Undo restores the stored x of 3 that Camera 1 had before the save, so the view and the
    // stored camera differ again and the modified flag is true.
    EXPECT_NEAR(stored.position[0], 3.f, 1e-4f);
}

TEST_F(CameraCommands, LockToggleIsUndoable)
{
    m_controller->setActiveCamera(camera1(), m_manager.get());
    m_controller->toggleActiveLock();
    // The lock is held by both the context and the camera node, and toggle and undo must change
    // the two together.
    EXPECT_TRUE(m_context->isLocked());
    EXPECT_TRUE(camera1()->isLocked());
    EXPECT_EQ(m_stack->undoText(), "Camera Lock");
    m_stack->undo();
    EXPECT_FALSE(m_context->isLocked());
    EXPECT_FALSE(camera1()->isLocked());
}

TEST_F(CameraCommands, DeletingAsksAboutStudiosAndRefusesTheFreeAndLockedCameras)
{
    EveryCameraInAStudio studios;
    std::vector<QString> asked;
    QMessageBox::StandardButton answer = QMessageBox::No;
    // Records each question and answers with the current value of answer, which is captured by
    // reference so that the test can change it later.
    KMessageBox::setAnswerHook([&](const KMessageBox::Request &r) {
        asked.push_back(r.text);
        return answer;
    });
    EXPECT_FALSE(m_controller->deleteCamera(m_cameras->freeCamera(), &studios));
    camera1()->setLocked(true, true);
    EXPECT_FALSE(m_controller->deleteCamera(camera1(), &studios));
    // The free camera and a locked one are refused before any question is put, even though the
    // studio query reports them as used.
    EXPECT_TRUE(asked.empty());
    camera1()->setLocked(false, true);
    EXPECT_FALSE(m_controller->deleteCamera(camera1(), &studios));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_TRUE(asked[0].startsWith("This camera is currently used in a studio."));
    EXPECT_FALSE(camera1()->isDeleted());
    answer = QMessageBox::Yes;
    // No studio queries are passed this time, and the answer is already Yes for any question that
    // still comes up.
    EXPECT_TRUE(m_controller->deleteCamera(camera1(), nullptr));
    // camera1() looks the name up on each call, so from here on it returns null and must not be
    // dereferenced.
    EXPECT_TRUE(camera1() == nullptr) << "deleted cameras are not found by name";
}
