// The studio manager in the viewer's document over the real engine:
// switching as one undo step, creating, naming, deleting and restoring,
// following outside changes, the engine's own switches and the controller.
#include <gtest/gtest.h>

#include <algorithm>

#include "kscene/hdri/environment.h"
#include "kscene/imagestyle/kimagestyle.h"
#include "kscene/scene/document/kmodelsetmanager.h"
#include "kscene/scene/nodes/kcameranode.h"
#include "kscene/scene/nodes/kmodelsetnode.h"
#include "kscene/studios/istudiocontroller.h"
#include "kscene/studios/submaterials.h"
#include "kscene/studios/switcheventsuspender.h"
#include "kscene/studios/thumbnailrendersettings.h"
#include "rtapi/api/vyrrt_api.h"
#include <QtWidgets/QSpinBox>

#include "viewerfixture.h"
#include "vyrcore/krtengineeventhandler.h"
#include "vyrcore/kundocommand.h"
#include "vyrwidgets/dialogs/kdontshowagaindialog.h"
#include "kscene/scene/nodes/kanimationnode.h"

using namespace studios;
using namespace studiofixture;

namespace {

// Sorted, so that two readings compare equal whatever order the model set manager lists its active
// sets in.
std::vector<uint32_t> activeSets(ViewerDocument &doc)
{
    std::vector<uint32_t> ids;
    for (KModelSetNode *set : doc.scene->sceneManager()->modelSetManager()->activeModelSets())
        ids.push_back(uint32_t(set->objectId().value));
    std::sort(ids.begin(), ids.end());
    return ids;
}

class StudioManagerTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(doc.load(sceneText())) << "the fixture scene loads"; }

    // Two studios that differ in every part.
    void makeStudios()
    {
        first = doc.module().createStudio();
        first->setName("Warm");
        first->setCamera(kCamera1);
        // The first studio takes the environment the scene is already in, while the second gets a
        // new one. Activating the first right after setup therefore needs no environment switch,
        // and going from one to the other does.
        first->setEnvironment(doc.environments().currentEnvironmentId().value);
        first->setModelSets({kModelSetA});
        // Both studios choose for the same parent, kPaint, so one query for its active
        // sub-material tells which studio is in force.
        first->setMultiMaterials({multiMaterialChoice(kPaint, kRed)});
        std::vector<int32_t> styles;
        doc.styles().styleIds(styles);
        first->setImageStyle(styles.front());

        second = doc.module().createStudio();
        second->setName("Cool");
        second->setCamera(kCamera2);
        second->setEnvironment(doc.scene->environmentManager()->createEnvironment().value);
        second->setModelSets({kModelSetB});
        second->setMultiMaterials({multiMaterialChoice(kPaint, kBlue)});
        doc.scene->imageStyleManager()->createFilmicStyle();
        doc.settle();
        // The ids are read again because the first reading was taken before the filmic style
        // existed. Taking the front for one studio and the back for the other gives them different
        // styles.
        doc.styles().styleIds(styles);
        second->setImageStyle(styles.back());
        doc.manager().initialize();
        // Cleared last, so the steps left by creating the environment and the style do not count
        // and a test can undo no further than its own switches.
        doc.undo().clear();
    }

    // A snapshot of the five things a studio can set, compared as a whole so that a part missed by
    // undo or redo makes two snapshots differ.
    struct State {
        int32_t camera;
        int32_t environment;
        int32_t style;
        std::vector<uint32_t> sets;
        int64_t sub;
        bool operator==(const State &o) const
        {
            return camera == o.camera && environment == o.environment && style == o.style && sets == o.sets && sub == o.sub;
        }
    };
    State state()
    {
        // Pumps the events first, because an environment switch lands only then. Reading the state
        // thus also finishes pending work.
        doc.settle();
        return {doc.activeCamera(), doc.environments().currentEnvironmentId().value, doc.styles().currentStyle(),
                activeSets(doc), activeSubMaterial(doc.scene->renderApi(), kPaint)};
    }

    ViewerDocument doc;
    StudioPtr first, second;
};

} // namespace

TEST_F(StudioManagerTest, TheModuleIsRegisteredAfterTheEnvironments)
{
    std::vector<int32_t> ids;
    for (const auto &module : doc.scene->engine()->modules())
        ids.push_back(module->id());
    // Compared in the engine's own order and not sorted, so the test pins the order of the modules
    // as well as which ones there are.
    EXPECT_EQ(ids, (std::vector<int32_t>{-2, 0, 8000, 2, 1, 5000, 7000, 3, 3000}));
    EXPECT_TRUE(doc.manager().isInitialized());
    ASSERT_NE(doc.manager().hierarchyRoot(), nullptr);
}

TEST_F(StudioManagerTest, ASwitchIsOneUndoStepThatRestoresEveryPart)
{
    makeStudios();
    doc.manager().activateStudio(first->id());
    const State warm = state();
    EXPECT_EQ(warm.camera, int32_t(kCamera1));
    EXPECT_EQ(warm.sub, int64_t(kRed));
    const int steps = doc.undo().count();

    // Created after the first activation. Each takeFirst() below empties it again, so every later
    // count of 1 belongs to the one undo or redo before it.
    QSignalSpy activated(&doc.manager(), &IStudioManager::activated);
    doc.manager().activateStudio(second->id());
    EXPECT_EQ(doc.undo().count(), steps + 1) << "one step";
    EXPECT_EQ(doc.undo().undoText(), QStringLiteral("Switch to Studio 'Cool'"));
    const State cool = state();
    EXPECT_EQ(cool.camera, int32_t(kCamera2));
    EXPECT_EQ(cool.environment, second->environment());
    EXPECT_EQ(cool.style, second->imageStyle());
    // The studio lists only kModelSetB, yet kModelSetC is active beside it. The active sets are
    // not simply a copy of the studio's list.
    EXPECT_EQ(cool.sets, (std::vector<uint32_t>{kModelSetB, kModelSetC}));
    EXPECT_EQ(cool.sub, int64_t(kBlue));
    EXPECT_EQ(doc.manager().activeStudioId(), second->id());
    ASSERT_EQ(activated.count(), 1);
    EXPECT_EQ(activated.takeFirst().at(0).toInt(), second->id());

    // One undo has to bring back all five parts and the previous active studio together. The
    // single signal carries the studio returned to, not the one left.
    doc.undo().undo();
    EXPECT_EQ(state(), warm);
    EXPECT_EQ(doc.manager().activeStudioId(), first->id());
    ASSERT_EQ(activated.count(), 1) << "exactly one activated(previous)";
    EXPECT_EQ(activated.takeFirst().at(0).toInt(), first->id());

    doc.undo().redo();
    EXPECT_EQ(state(), cool);
    ASSERT_EQ(activated.count(), 1);
    EXPECT_EQ(activated.takeFirst().at(0).toInt(), second->id());
}

// Environment switches land when the engine's events are pumped. A second
// switch asked for before the first landed still records its environment
// step: the scene ends in the second studio's environment with that studio
// active, and undo brings the first one's back.
TEST_F(StudioManagerTest, ASwitchBeforeThePreviousOneLandedKeepsItsEnvironment)
{
    makeStudios();
    const int32_t warmLight = first->environment(), coolLight = second->environment();
    ASSERT_EQ(doc.environments().currentEnvironmentId().value, warmLight);

    // There is no settle() between the two calls. When the first studio is asked for, the current
    // environment is still warmLight and only the requested one is coolLight. Comparing with the
    // current one would find nothing to do and let the scene end in coolLight.
    doc.manager().activateStudio(second->id());
    doc.manager().activateStudio(first->id());
    EXPECT_EQ(doc.environments().requestedEnvironmentId().value, warmLight);
    doc.settle();
    EXPECT_EQ(doc.environments().currentEnvironmentId().value, warmLight);
    EXPECT_EQ(doc.scene->environmentManager()->currentEnvironment()->id().value, warmLight);
    EXPECT_EQ(doc.manager().activeStudioId(), first->id()) << "the landing of the first switch is no outside change";
    EXPECT_FALSE(doc.environments().switchPending());

    // The undo steps go back in reverse: this one returns to the second studio and coolLight, the
    // next one to the state before both switches, which was warmLight.
    ASSERT_TRUE(doc.undo().undo());
    doc.settle();
    EXPECT_EQ(doc.manager().activeStudioId(), second->id());
    EXPECT_EQ(doc.environments().currentEnvironmentId().value, coolLight);
    ASSERT_TRUE(doc.undo().undo());
    doc.settle();
    EXPECT_EQ(doc.environments().currentEnvironmentId().value, warmLight);
}

TEST_F(StudioManagerTest, TheSameStudioOrMinusOneChangesNothingUndoable)
{
    makeStudios();
    doc.manager().activateStudio(first->id());
    const int steps = doc.undo().count();
    QSignalSpy activated(&doc.manager(), &IStudioManager::activated);
    doc.manager().activateStudio(first->id());
    EXPECT_EQ(activated.count(), 0);
    const State before = state();
    // Deactivating sends a signal but leaves the scene as it is, so there is nothing to undo and
    // no step is recorded.
    doc.manager().activateStudio(-1);
    EXPECT_EQ(activated.count(), 1);
    EXPECT_EQ(doc.undo().count(), steps);
    EXPECT_EQ(state(), before);
    EXPECT_TRUE(doc.manager().studioSwitchEventNodes(true).empty());
    EXPECT_FALSE(doc.manager().hasModelSetsInSwitchEvents());
    // The returned object has to be kept in a variable, because the suspension lasts as long as it
    // lives. With no switch events the list is empty either way.
    auto suspended = doc.manager().suspendSwitchEvents();
    EXPECT_TRUE(doc.manager().studioSwitchEventNodes(false).empty());
}

TEST_F(StudioManagerTest, EnabledSwitchEventsRefuseManualSwitchesButNotDeactivation)
{
    makeStudios();
    doc.manager().activateStudio(first->id());
    int notices = 0;
    // Answers the notice in place of a user, so no dialog has to be clicked, and counts how often
    // it was asked for. The hook refers to a local variable, which is why it is removed at the end
    // of the test.
    KDontShowAgainDialog::setAnswerHook([&](const KDontShowAgainDialog &, bool &) {
        ++notices;
        return QMessageBox::Ok;
    });
    doc.manager().addStudioSwitchEvent(first->id(), second->id());
    doc.manager().addStudioSwitchEvent(4242, first->id());
    doc.settle();
    const std::vector<KAnimationNode *> events = doc.manager().studioSwitchEventNodes(true);
    ASSERT_EQ(events.size(), 1u) << "an unknown from-studio adds nothing";
    // The name is built from the studio that is switched from. Only its beginning is compared, so
    // that whatever follows it may vary.
    EXPECT_TRUE(events.front()->name().startsWith(QStringLiteral("Warm studio switch event"))) << events.front()->name().toStdString();
    EXPECT_EQ(doc.manager().switchEventStudios(events.front()), std::make_pair(first->id(), second->id()));
    // The union of the sets stored in both studios of the event: kModelSetA from the first and
    // kModelSetB from the second.
    EXPECT_EQ(doc.manager().modelSetsInSwitchEvents(), (std::set<uint32_t>{kModelSetA, kModelSetB}));

    const int steps = doc.undo().count();
    doc.manager().activateStudio(second->id());
    EXPECT_EQ(doc.manager().activeStudioId(), first->id()) << "refused";
    EXPECT_EQ(notices, 1) << "the user is told why";
    EXPECT_EQ(doc.undo().count(), steps);
    {
        // The suspension covers just this block. When the object is destroyed at the closing brace
        // the event counts again, as the check after the block shows.
        auto suspended = doc.manager().suspendSwitchEvents();
        EXPECT_TRUE(doc.manager().studioSwitchEventNodes(false).empty());
        doc.manager().activateStudio(second->id());
        EXPECT_EQ(doc.manager().activeStudioId(), second->id()) << "allowed while suspended";
    }
    EXPECT_EQ(doc.manager().studioSwitchEventNodes(false).size(), 1u);
    doc.manager().activateStudio(-1);
    EXPECT_EQ(doc.manager().activeStudioId(), -1) << "-1 still deactivates";

    // Undoing the switch and then the event's addition allows switching again.
    doc.undo().undo();
    doc.undo().undo();
    EXPECT_TRUE(doc.manager().studioSwitchEventNodes(true).empty());
    doc.manager().activateStudio(second->id());
    EXPECT_EQ(doc.manager().activeStudioId(), second->id());
    EXPECT_EQ(notices, 1);
    KDontShowAgainDialog::setAnswerHook({});
}

TEST_F(StudioManagerTest, NextAndPreviousWrapAround)
{
    makeStudios();
    // Setup leaves no studio active, so this call starts from none. With just two studios the next
    // call forward already passes the end of the list.
    doc.manager().activateNextStudio(false);
    EXPECT_EQ(doc.manager().activeStudioId(), second->id()) << "backward from none is the last";
    doc.manager().activateNextStudio(true);
    EXPECT_EQ(doc.manager().activeStudioId(), first->id()) << "forward from the last wraps";
}

TEST_F(StudioManagerTest, NewStudiosAreNumberedAfterTheHighestLiveOne)
{
    StudioPtr out;
    // With 0 as the set of parts nothing is captured from the scene, so only the naming is under
    // test.
    doc.manager().createStudio(out, false, 0);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->name(), "Studio 1");
    StudioPtr seven = doc.module().createStudio();
    seven->setName("Studio 7");
    StudioPtr nine = doc.module().createStudio();
    nine->setName("Studio 9");
    // The deleted "Studio 9" no longer counts. The highest number among the live names is 7, so
    // the next studio is 8. The numbers come from the names, which are set by hand here.
    doc.module().deleteStudio(nine->id());
    StudioPtr next;
    doc.manager().createStudio(next, false, 0);
    EXPECT_EQ(next->name(), "Studio 8");

    QSignalSpy removed(&doc.manager(), &IStudioManager::removed);
    QSignalSpy added(&doc.manager(), &IStudioManager::added);
    doc.undo().undo();
    // Undo only marks the studio as deleted. The object behind the pointer stays usable, and redo
    // revives that same object instead of making another.
    EXPECT_TRUE(next->isDeleted());
    EXPECT_EQ(removed.count(), 1);
    doc.undo().redo();
    EXPECT_FALSE(next->isDeleted());
    EXPECT_EQ(added.count(), 1);
    EXPECT_EQ(doc.manager().activeStudioId(), -1) << "a restored studio is not made active";
}

TEST_F(StudioManagerTest, CreateStudioCapturesTheRequestedParts)
{
    KCameraNode *camera = doc.scene->sceneManager()->cameraNode(vyr::ObjectId(int32_t(kCamera2)));
    ASSERT_TRUE(camera);
    // The camera is chosen beforehand, so the capture has to follow the scene's active camera. The
    // expected values below are read from the scene as well.
    doc.scene->cameraManager()->setActiveCamera(camera);
    StudioPtr out;
    doc.manager().createStudio(out, false, StudioHasCamera | StudioHasEnvironment | StudioHasModelSets |
                                               StudioHasMultiMaterials);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->camera(), doc.activeCamera());
    EXPECT_EQ(out->environment(), doc.environments().currentEnvironmentId().value);
    EXPECT_EQ(out->modelSets().size(), activeSets(doc).size());
    EXPECT_FALSE(out->hasImageStyle()) << "the image style is never captured";
}

TEST_F(StudioManagerTest, AddStudioSetsOnlyThePartsItCouldMake)
{
    StudioPtr out;
    doc.manager().addStudio(out, 1);
    ASSERT_TRUE(out);
    // Only the environment bit is masked out and required. For the camera either outcome is
    // accepted, as long as its bit and its id agree.
    EXPECT_EQ(out->flags() & StudioHasEnvironment, uint32_t(StudioHasEnvironment));
    EXPECT_NE(out->environment(), -1);
    EXPECT_EQ(out->hasCamera(), out->camera() != -1) << "a part bit only for a valid id";
    EXPECT_EQ(doc.manager().activeStudioId(), out->id());
}

TEST_F(StudioManagerTest, DeletingTheActiveStudioDeactivatesFirst)
{
    makeStudios();
    doc.manager().activateStudio(first->id());
    // Both signals append to one list, since two separate spies could not show which of them came
    // first. The deactivation has to precede the removal, so that listeners are not left with a
    // removed studio as the active one.
    std::vector<std::string> order;
    QObject::connect(&doc.manager(), &IStudioManager::activated, [&](vyr::StudioId id) { order.push_back("activated " + std::to_string(id)); });
    QObject::connect(&doc.manager(), &IStudioManager::removed, [&](vyr::StudioId id) { order.push_back("removed " + std::to_string(id)); });
    auto controller = doc.manager().createController(first->id());
    ASSERT_TRUE(controller);
    controller->deleteStudio();
    EXPECT_EQ(order, (std::vector<std::string>{"activated -1", "removed " + std::to_string(first->id())}));
    EXPECT_TRUE(first->isDeleted());
    // A single undo is enough to bring the deleted studio back.
    doc.undo().undo();
    EXPECT_FALSE(first->isDeleted());
    EXPECT_EQ(doc.manager().createController(-1), nullptr);
    EXPECT_EQ(doc.manager().createController(4242), nullptr);
}

TEST_F(StudioManagerTest, OutsideChangesDeactivateOnlyWhatContradicts)
{
    makeStudios();
    doc.manager().activateStudio(first->id());
    doc.settle();
    // The same model sets in another order keep it.
    KModelSetManager *sets = doc.scene->sceneManager()->modelSetManager();
    // Emitted by hand although no model set has changed. The manager must compare the sets with
    // the studio's and not take the signal itself as a contradiction.
    emit doc.scene->sceneManager()->modelSetsActivated();
    EXPECT_EQ(doc.manager().activeStudioId(), first->id());
    // Another camera, then no camera at all.
    KCameraNode *other = doc.scene->sceneManager()->cameraNode(vyr::ObjectId(int32_t(kCamera2)));
    ASSERT_TRUE(other);
    // The active studio stores kCamera1, so this camera contradicts it. The check follows without
    // settle(), so the manager has to react while the call is still running.
    doc.scene->cameraManager()->setActiveCamera(other);
    EXPECT_EQ(doc.manager().activeStudioId(), -1);
    (void)sets;

    doc.manager().activateStudio(second->id());
    EXPECT_EQ(doc.manager().activeStudioId(), second->id());
    // The scene's camera is still kCamera2, which would match the second studio. The deactivation
    // therefore has to come from the null passed with the signal.
    emit doc.scene->cameraManager()->activeCameraChanged(nullptr);
    EXPECT_EQ(doc.manager().activeStudioId(), -1) << "no camera contradicts a studio camera";
}

TEST_F(StudioManagerTest, AnEngineSwitchIsMirroredOnlyWhenItChangedSomething)
{
    makeStudios();
    QSignalSpy activated(&doc.manager(), &IStudioManager::activated);
    // Stands in for a switch made by the engine itself: the event goes straight into its feedback
    // queue, past the manager, and takes effect once events are pumped.
    doc.scene->renderApi()->feedback_event_push(new vyr::StudioSwitchEvent(second->id()));
    doc.settle(200);
    // At least one signal is required and only the last one is compared, so intermediate signals
    // during the mirroring would not fail the test.
    ASSERT_GE(activated.count(), 1);
    EXPECT_EQ(activated.last().at(0).toInt(), second->id());
    EXPECT_EQ(doc.module().activeStudio(), second->id());
    EXPECT_EQ(doc.activeCamera(), int32_t(kCamera2));
    // A studio whose only part is already current changes nothing.
    StudioPtr same = doc.module().createStudio();
    // The environment is the studio's only part and is already current. The module still records
    // the studio as active, but the manager sends no signal, so the two may name different studios
    // afterwards.
    same->setEnvironment(doc.environments().currentEnvironmentId().value);
    activated.clear();
    doc.scene->renderApi()->feedback_event_push(new vyr::StudioSwitchEvent(same->id()));
    doc.settle(200);
    EXPECT_EQ(doc.module().activeStudio(), same->id());
    EXPECT_EQ(activated.count(), 0) << "nothing changed: the event is not mirrored";
}

TEST_F(StudioManagerTest, ControllerEditsAnnounceAndReapplyTheActiveStudio)
{
    makeStudios();
    doc.manager().activateStudio(first->id());
    auto controller = doc.manager().createController(first->id());
    QSignalSpy updated(&doc.manager(), &IStudioManager::updated);
    QSignalSpy thumbnails(&doc.manager(), &IStudioManager::updatedThumbnail);
    // Changes the choice for kPaint from red to blue. The update is announced at once, while the
    // engine's material is checked only after the events have been pumped.
    controller->setMultiMaterial(multiMaterialChoice(kPaint, kBlue));
    EXPECT_EQ(updated.count(), 1);
    EXPECT_EQ(first->multiMaterials(), std::vector<MultiMaterialChoice>{multiMaterialChoice(kPaint, kBlue)});
    doc.settle();
    EXPECT_EQ(activeSubMaterial(doc.scene->renderApi(), kPaint), int64_t(kBlue)) << "the active studio follows its edit";
    // Thumbnails have a signal of their own, so the count of updates stays at 1. The data is
    // announced even though it is no image, and asking for the picture then gives a null one.
    controller->setThumbnail("0notapng", false);
    EXPECT_EQ(thumbnails.count(), 1);
    EXPECT_EQ(updated.count(), 1);
    EXPECT_TRUE(doc.manager().thumbnail(first->id()).isNull()) << "damaged PNG data";
    controller->clearCamera();
    EXPECT_EQ(updated.count(), 1) << "clearing announces nothing";
}

TEST_F(StudioManagerTest, InitializeAnnouncesInOrder)
{
    makeStudios();
    // The handlers are connected after makeStudios() has already run initialize() once, so the
    // list holds the second run alone: one "added" for each of the two studios and -1, as none was
    // active.
    std::vector<std::string> order;
    QObject::connect(&doc.manager(), &IStudioManager::cleared, [&] { order.push_back("cleared"); });
    QObject::connect(&doc.manager(), &IStudioManager::added, [&](vyr::StudioId) { order.push_back("added"); });
    QObject::connect(&doc.manager(), &IStudioManager::activated, [&](vyr::StudioId id) { order.push_back("activated " + std::to_string(id)); });
    QObject::connect(&doc.manager(), &IStudioManager::initialized, [&] { order.push_back("initialized"); });
    doc.manager().initialize();
    EXPECT_EQ(order, (std::vector<std::string>{"cleared", "added", "added", "activated -1", "initialized"}));
}

TEST(ThumbnailRenderSettings, ShowsDefaultsClampsAndStoresOnlyOnAccept)
{
    testsupport::widgetApp();
    testsupport::TempDir dir;
    // Sends the settings to a file in a temporary folder, so the test starts without stored values
    // and leaves the user's own settings untouched.
    KSettings::setFilePath(QString::fromStdString(dir.file("settings.ini")));
    {
        // Each dialog has its own scope and takes its values when it is built. This one finds
        // nothing stored, shows 16 and must leave no key behind when rejected.
        ThumbnailRenderSettings dialog;
        auto *samples = dialog.findChild<QSpinBox *>();
        ASSERT_TRUE(samples);
        EXPECT_EQ(samples->value(), 16);
        dialog.reject();
        EXPECT_FALSE(KSettings(QStringLiteral("studios")).contains(QStringLiteral("thumbnail_render_samples")));
    }
    // Stored behind the dialog's back to get a value outside the range. The dialog shows 1024, and
    // accepting writes that over the 5000.
    KSettings(QStringLiteral("studios")).setValue(QStringLiteral("thumbnail_render_samples"), 5000);
    {
        ThumbnailRenderSettings dialog;
        EXPECT_EQ(dialog.findChild<QSpinBox *>()->value(), 1024);
        dialog.accept();
        EXPECT_EQ(KSettings(QStringLiteral("studios")).value(QStringLiteral("thumbnail_render_samples")).toInt(), 1024);
        // The test never touches this option, so accept() stores the untouched default as well,
        // and that default is true.
        EXPECT_TRUE(KSettings(QStringLiteral("studios"))
                        .value(QStringLiteral("useEnvironmentThumbnailForStudiosWithoutCameras"))
                        .toBool());
    }
    KSettings::setFilePath(QString());
}
