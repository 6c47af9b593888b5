// The scene controller on the scene-document fixture (model sets A, B, C):
// the guards, the question with its notes, and the refusal of activation.
#include <gtest/gtest.h>

#include "kscene/camera/cameratest.h"
#include "kscene/camera/istudioqueries.h"
#include "kscene/realtime/kscenecontroller.h"
#include "kscene/scene/nodes/kmodelsetnode.h"
#include "vyrwidgets/dialogs/kdontshowagaindialog.h"
#include "vyrwidgets/dialogs/kmessagebox.h"

namespace {

// Studios and configurations as far as the controller asks them.
class Studios : public studios::IStudioQueries {
public:
    // Reports a single studio for the chosen id and none for others, which is enough to switch the
    // studio note on or off.
    std::vector<int> studiosUsingModelSet(int id) const override
    {
        return id == usedId ? std::vector<int>{1} : std::vector<int>{};
    }
    std::vector<int> studiosUsingCamera(int) const override { return {}; }
    bool hasModelSetsInSwitchEvents() const override { return switchEvents; }
    // No fixture set has the id -1, so by default no set counts as used.
    int usedId = -1;
    bool switchEvents = false;
};

// Implements both interfaces the controller takes, so one object can be passed to both setters and
// a test can see the lookup and the load count together.
class Configurations : public Configurator::IConfigurationLookup, public Configurator::IConfiguratorModule {
public:
    // One matching set is enough for the whole list to count as used.
    bool usesModelSets(const std::vector<KModelSetNode *> &sets) const override
    {
        for (KModelSetNode *set : sets)
            if (set->objectId().value == usedId)
                return true;
        return false;
    }
    void load() override { ++loads; }
    int usedId = -1;
    int loads = 0;
};

class SceneController : public cameratest::CameraDoc {
protected:
    std::string sceneName() const override { return "scenes/scenedoc.qsn"; }

    void SetUp() override
    {
        // The base goes first because the controller is then handed the scene manager and the undo
        // stack that it prepares.
        CameraDoc::SetUp();
        m_controller.setSceneManager(m_manager.get());
        m_controller.setUndoStack(m_stack.get());
        // The hook answers in place of a real message box, which would block the test. It reads
        // m_answer when asked, so a test may change the answer after SetUp.
        KMessageBox::setAnswerHook([this](const KMessageBox::Request &r) {
            m_asked.push_back(r);
            return m_answer;
        });
    }
    void TearDown() override
    {
        // The hooks are set through static calls and capture this fixture or a test's locals, so
        // they are cleared before those can be called after their lifetime.
        KMessageBox::setAnswerHook({});
        KDontShowAgainDialog::setAnswerHook({});
        CameraDoc::TearDown();
    }

    KModelSetNode *set(int id) const { return m_manager->modelSetById(vyr::ObjectId(id)); }

    KSceneController m_controller;
    std::vector<KMessageBox::Request> m_asked;
    // No is the default, so a test has to opt in to a deletion.
    QMessageBox::StandardButton m_answer = QMessageBox::No;
};

} // namespace

TEST_F(SceneController, DeletingAllOrLockedSetsIsRefusedSilently)
{
    EXPECT_FALSE(m_controller.deleteModelSets({}));
    // 10, 20 and 30 are the complete list of model sets in the scene; deleting them together would
    // leave none.
    EXPECT_FALSE(m_controller.deleteModelSets({set(10), set(20), set(30)}));
    set(10)->setLocked(true, false);
    EXPECT_FALSE(m_controller.deleteModelSets({set(10)}));
    // A refusal asks nothing and leaves no undo step, so the user sees no effect at all.
    EXPECT_TRUE(m_asked.empty());
    EXPECT_EQ(m_stack->count(), 0);
}

TEST_F(SceneController, TheQuestionNamesStudiosAndConfigurations)
{
    Studios studios;
    Configurations configurations;
    // The two uses sit on different sets, so both notes appear only if the whole selection is
    // examined.
    studios.usedId = 20;
    configurations.usedId = 30;
    m_controller.setStudioManager(&studios);
    m_controller.setConfigurationLookup(&configurations);
    m_controller.setConfigurator(&configurations);
    EXPECT_FALSE(m_controller.deleteModelSets({set(20), set(30)}));
    ASSERT_EQ(m_asked.size(), 1u);
    EXPECT_EQ(m_asked[0].title, "Delete Model Set");
    EXPECT_EQ(m_asked[0].text, "Do you want to delete the model sets?\n"
                               "These model sets are currently used in a studio.\n"
                               "These model sets are currently used in some configurations.");
    EXPECT_EQ(m_asked[0].defaultButton, QMessageBox::No);
    EXPECT_EQ(configurations.loads, 1);
    EXPECT_EQ(m_stack->count(), 0) << "answered No";
    // The qualified call runs KNode's own isDeleted without virtual dispatch, so an override in
    // the set node cannot change the answer.
    EXPECT_FALSE(set(20)->KNode::isDeleted());

    m_asked.clear();
    EXPECT_FALSE(m_controller.deleteModelSets({set(10)}));
    // Set 10 is used nowhere, so both notes vanish, and one set gives the singular wording. The
    // list was cleared before, so index 0 is this second question.
    EXPECT_EQ(m_asked.at(0).text, "Do you want to delete the model set?");
}

TEST_F(SceneController, YesDeletesInOneUndoableStep)
{
    m_answer = QMessageBox::Yes;
    m_controller.deleteModelSets({set(20), set(30)});
    EXPECT_TRUE(set(20)->KNode::isDeleted());
    EXPECT_TRUE(set(30)->KNode::isDeleted());
    // Two sets make one command, so a single undo brings both back.
    ASSERT_EQ(m_stack->count(), 1);
    ASSERT_TRUE(m_stack->undo());
    EXPECT_FALSE(set(20)->KNode::isDeleted());
    EXPECT_FALSE(set(30)->KNode::isDeleted());
}

TEST_F(SceneController, ActivationIsRefusedWhileSwitchEventsAnimateModelSets)
{
    Studios studios;
    studios.switchEvents = true;
    m_controller.setStudioManager(&studios);
    QString shown;
    // The dialog is answered here and its text kept for the check below. The key is checked too,
    // since it names this message apart from others.
    KDontShowAgainDialog::setAnswerHook([&](const KDontShowAgainDialog &dialog, bool &) {
        shown = dialog.text();
        EXPECT_EQ(dialog.key(), "modelset_animated_property_information");
        EXPECT_EQ(dialog.windowTitle(), "Solvane 8");
        return QMessageBox::Ok;
    });
    EXPECT_FALSE(m_controller.activateModelSets({set(20)}));
    EXPECT_TRUE(shown.startsWith("The active Model Set property is currently animated"));
    // The refusal comes before any command is pushed.
    EXPECT_EQ(m_stack->count(), 0);
    // The controller still holds the same object, so flipping the flag is enough to show that it
    // asks again on each activation.
    studios.switchEvents = false;
    EXPECT_TRUE(m_controller.activateModelSets({set(20)}));
    EXPECT_EQ(m_stack->count(), 1);
}
