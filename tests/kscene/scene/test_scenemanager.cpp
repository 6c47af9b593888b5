/*
 * Checks how the scene manager builds its node tree from the engine scene and what it answers and
 * announces afterwards. Most tests rebuild first, because the fixture leaves the manager without a
 * tree, and then look nodes up by the numeric ids of the fixture scene. Signal tests hook a log to
 * the manager before the action and compare the names in order of arrival. Others edit nodes
 * directly and watch derived values such as triangle counts, render layers and group visibility
 * follow.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include <QtCore/QCoreApplication>
#include <QtCore/QEvent>
#include <QtCore/QMetaMethod>

#include "kscene/scene/nodes/kcameranode.h"
#include "kscene/scene/nodes/kgroupnode.h"
#include "kscene/scene/nodes/kpartnode.h"
#include "kscene/scene/document/krenderlayernamestore.h"
#include "vyrrender/scene/vyrscenedb.h"
#include "scenedoctest.h"

using scenedoctest::SceneDoc;

namespace {

// Every signal of the manager, in its meta-object order.
constexpr const char *kSignals[] = {
    "startOfSetup()",
    "sceneRebuilt()",
    "clearScene()",
    "modelSetsActivated()",
    "modelSetCreated(KModelSetNode*,bool)",
    "modelSetUpdated(KModelSetNode*)",
    "nodeAdded(KNode*)",
    "transformationUpdated(KNode*)",
    "refreshMaterials()",
    "movedNodes(std::vector<KNode*>)",
    "animationUpdated(KAnimationNode*)",
    "animationDeleted(KAnimationNode*)",
    "animationAdded(KAnimationNode*)",
    "visibilityUpdated()",
    "deleteStateUpdated()",
    "nodeRenamed(KNode*)",
    "renderLayersUpdated()",
    "transformUpdated()",
    "enabledXR(bool)",
    "transformCopyUpdated(bool)",
    "roundedEdgesUpdated()",
};

// Returns the names of the manager's own signals and makes nine of them write to the log. Signals
// that are not connected here, such as nodeRenamed, leave no entry, so a log that matches exactly
// says nothing about them. The log is held by reference and must live as long as signals can
// arrive.
std::vector<std::string> connectAll(vyrScene_manager &manager, std::vector<std::string> &log)
{
    std::vector<std::string> names;
    const QMetaObject *meta = manager.metaObject();
    // Starting at methodOffset skips the signals inherited from QObject, such as destroyed.
    for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
        const QMetaMethod method = meta->method(i);
        if (method.methodType() == QMetaMethod::Signal)
            names.push_back(method.methodSignature().toStdString());
    }
    // The inner lambda accepts any arguments, so one helper fits signals of every signature. It
    // keeps the name as a plain pointer, which is fine for string literals.
    auto add = [&log](const char *name) { return [&log, name](auto &&...) { log.emplace_back(name); }; };
    QObject::connect(&manager, &vyrScene_manager::startOfSetup, add("startOfSetup"));
    QObject::connect(&manager, &vyrScene_manager::sceneRebuilt, add("sceneRebuilt"));
    QObject::connect(&manager, &vyrScene_manager::clearScene, add("clearScene"));
    QObject::connect(&manager, &vyrScene_manager::modelSetsActivated, add("modelSetsActivated"));
    QObject::connect(&manager, &vyrScene_manager::modelSetUpdated, add("modelSetUpdated"));
    QObject::connect(&manager, &vyrScene_manager::nodeAdded, add("nodeAdded"));
    QObject::connect(&manager, &vyrScene_manager::animationAdded, add("animationAdded"));
    QObject::connect(&manager, &vyrScene_manager::transformCopyUpdated, add("transformCopyUpdated"));
    QObject::connect(&manager, &vyrScene_manager::renderLayersUpdated, add("renderLayersUpdated"));
    return names;
}

// A file that cannot be opened yields an empty string, so a missing fixture shows up as a text
// mismatch.
std::string readFile(const std::string &path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

TEST(SceneManagerSignals, DeclaredInTheirFixedOrder)
{
    std::vector<std::string> names;
    const QMetaObject &meta = vyrScene_manager::staticMetaObject;
    for (int i = meta.methodOffset(); i < meta.methodCount(); ++i)
        if (meta.method(i).methodType() == QMetaMethod::Signal)
            names.push_back(meta.method(i).methodSignature().toStdString());
    // Comparing whole vectors also catches a signal that was added, dropped or moved, not just a
    // changed signature.
    EXPECT_EQ(names, std::vector<std::string>(std::begin(kSignals), std::end(kSignals)));
}

TEST_F(SceneDoc, DumpAfterRebuildMatchesTheCheckedInText)
{
    m_manager->rebuild();
    scenedoctest::DebugCapture capture;
    m_manager->dumpTree();
    // The dump is joined with newlines and gets one more at the end, so the stored text must end
    // in exactly one newline.
    const std::string expected = readFile(testsupport::fixturePath("scenes/scenedoc.dump.txt"));
    EXPECT_EQ((capture.lines().join(QLatin1Char('\n')) + QLatin1Char('\n')).toStdString(), expected);
}

TEST_F(SceneDoc, RebuildSignalsArriveInOrderAndReleaseTheStartHold)
{
    std::vector<std::string> log;
    connectAll(*m_manager, log);
    vyrRT_settings hold{};
    // Word 0 of setting 76 is the start hold. It is switched on by hand so that its being off
    // afterwards is the work of the rebuild.
    vyrRT_settings_words::put<uint32_t>(hold, 0, 1u);
    ASSERT_TRUE(m_api->settings_set(76, &hold));
    m_manager->rebuild();
    // Guards the access to the first three entries and the last one. What comes between them is
    // left open.
    ASSERT_GE(log.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(log.begin(), log.begin() + 3),
              (std::vector<std::string>{"startOfSetup", "clearScene", "transformCopyUpdated"}));
    EXPECT_EQ(log.back(), "sceneRebuilt");
    // The fixture's reader confirms that the rebuild has switched the hold off again.
    EXPECT_FALSE(holdSetting());
}

namespace {

// The real facade with no engine scene to build from.
class NoSceneApi : public vyrRT_api {
public:
    // Everything else behaves as in the real class, so settings can still be written and read
    // while the rebuild finds no scene.
    vyrScene *scene_get() override { return nullptr; }
};

} // namespace

TEST_F(SceneDoc, RebuildWithoutHierarchyStillReleasesTheStartHold)
{
    // Declared before the manager that points to it, so it is destroyed after it.
    NoSceneApi api;
    ASSERT_NO_FATAL_FAILURE(scenedoctest::startApi(api, m_exe, m_scene));
    vyrScene_manager manager(nullptr);
    manager.setRenderApi(&api);
    std::vector<std::string> log;
    connectAll(manager, log);
    vyrRT_settings hold{};
    vyrRT_settings_words::put<uint32_t>(hold, 0, 1u);
    ASSERT_TRUE(api.settings_set(76, &hold));
    manager.rebuild();
    // The closing sceneRebuilt is absent because no tree was built; the opening signals still
    // arrive.
    EXPECT_EQ(log, (std::vector<std::string>{"startOfSetup", "clearScene", "transformCopyUpdated"}));
    EXPECT_EQ(manager.root(), nullptr);
    vyrRT_settings read{};
    // Read through the local api, where the hold was set. A hold left on after a failed build
    // would otherwise go unnoticed.
    ASSERT_TRUE(api.settings_get(76, &read));
    EXPECT_FALSE(vyrRT_settings_words::getBool(read, 0));
    // The test started this api itself, outside the fixture's setup, so it also has to end it.
    api.exit();
}

TEST_F(SceneDoc, ClearOfAManagerWithoutTreeEmitsAndLeavesMapsEmpty)
{
    std::vector<std::string> log;
    connectAll(*m_manager, log);
    m_manager->clear();
    // No rebuild came before, yet clearing still announces itself. It lacks the startOfSetup that
    // a rebuild sends first.
    EXPECT_EQ(log, (std::vector<std::string>{"clearScene", "transformCopyUpdated"}));
    EXPECT_TRUE(m_manager->nodeMap().empty());
    EXPECT_EQ(m_manager->root(), nullptr);
}

TEST_F(SceneDoc, TreeShapeCollapseAndLookups)
{
    m_manager->rebuild();
    // A sub-part's id finds its part group; the part group answers for it.
    KNode *wheels = node(14);
    ASSERT_NE(wheels, nullptr);
    // Ids 13 and 14 lead to one node, and that node reports 14 as its own id, so comparing
    // objectId with the id used for the lookup can fail for part groups.
    EXPECT_EQ(wheels, node(13));
    EXPECT_EQ(wheels->objectId().value, 14);
    // Asserted because the second sub-part is indexed below.
    ASSERT_EQ(wheels->asPart()->subParts().size(), 2u);
    // Built shown: the part group does not keep its sub-parts' visibility.
    EXPECT_FALSE(wheels->asPart()->subParts()[1]->isHidden());

    // The expected state of one group: whether it appears as a level of its own in the tree, and
    // whether its no-collapse flag is set.
    struct Row {
        int id;
        bool shown;
        bool flag1;
    };
    // Body sits under a model set, Studio under the root: both stay; Holder
    // and Stand hold one child below such a level and collapse.
    const Row rows[] = {{11, true, true}, {16, false, false}, {40, true, true}, {41, false, false}};
    for (const Row &row : rows) {
        KGroupNode *group = node(row.id)->asGroup();
        // Stops before the group is used and prints the id, as the loop would otherwise not tell
        // which row failed.
        ASSERT_NE(group, nullptr) << row.id;
        EXPECT_EQ(group->shownInTree(), row.shown) << row.id;
        EXPECT_EQ(bool(group->groupFlags() & KGF_NO_COLLAPSE), row.flag1) << row.id;
    }
    // Flagged hidden in the engine, but its one child is shown.
    EXPECT_FALSE(node(42)->isHidden());
    // Not built: an empty group, an instance without its item flag, a
    // plain object at the top.
    for (int id : {18, 19, 100})
        EXPECT_EQ(node(id), nullptr) << id;

    std::vector<std::string> sets;
    for (KModelSetNode *set : m_manager->modelSets())
        sets.push_back(set->name().toStdString());
    EXPECT_EQ(sets, (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_EQ(m_manager->modelSetById(vyr::ObjectId(20)), node(20));
    // Id 11 is a valid group, but the lookup answers for model sets alone.
    EXPECT_EQ(m_manager->modelSetById(vyr::ObjectId(11)), nullptr);
    // The unknown id 999 is dropped without leaving a null, and the others keep the order asked
    // for. The result can therefore be shorter than the request.
    EXPECT_EQ(m_manager->nodesForIds({vyr::ObjectId(12), vyr::ObjectId(999), vyr::ObjectId(17)}),
              (std::vector<KNode *>{node(12), node(17)}));
    EXPECT_EQ(node(12)->type(), KNT_PART);
    // A group directly under a model set has a type of its own; the Holder one level further down
    // is an ordinary group.
    EXPECT_EQ(node(11)->type(), KNT_TOP_LEVEL_GROUP);
    EXPECT_EQ(node(16)->type(), KNT_GROUP);
    EXPECT_EQ(node(10)->type(), KNT_MODEL_SET);
}

TEST_F(SceneDoc, CamerasGoToTheCameraManager)
{
    m_manager->rebuild();
    std::vector<std::string> names;
    for (KCameraNode *camera : m_cameras->cameras(false, false))
        names.push_back(camera->name().toStdString());
    EXPECT_EQ(names, (std::vector<std::string>{"Free Camera", "Camera 1"}));
    KCameraNode *camera = m_manager->cameraNode(vyr::ObjectId(44));
    ASSERT_NE(camera, nullptr);
    // The link runs one way: the camera names group 40 as its parent, but that group's children do
    // not contain it. Code that walks children alone will miss cameras.
    EXPECT_EQ(camera->parent(), node(40));
    const auto &children = node(40)->children();
    EXPECT_EQ(std::count(children.begin(), children.end(), camera), 0);
    // The switch event hangs below the camera its "camera1" names.
    ASSERT_EQ(camera->children().size(), 1u);
    EXPECT_EQ(camera->children().front()->name(), QStringLiteral("Switch 1"));
    EXPECT_EQ(m_manager->cameraNode(vyr::ObjectId(51)), nullptr);
}

TEST_F(SceneDoc, StatisticsFollowDeletes)
{
    m_manager->rebuild();
    // Set A's Panel, the Wheels part group and Bolt, and the Lamp: five
    // instances of a two-triangle quad, four objects.
    EXPECT_EQ(m_manager->objectCount(), 4);
    EXPECT_EQ(m_manager->triangleCount(), 10);
    EXPECT_FALSE(m_manager->isEmpty());
    EXPECT_TRUE(m_manager->hasTriangleMeshParts());
    EXPECT_FALSE(m_manager->hasExtendedParts());
    node(12)->setDeleted(true, false);
    // Deleting the Panel takes away its one quad, 10 - 2 = 8, and reviving it brings the two
    // triangles back.
    EXPECT_EQ(m_manager->triangleCount(), 8);
    node(12)->setDeleted(false, false);
    EXPECT_EQ(m_manager->triangleCount(), 10);

    // A QEvent starts out accepted, so the false result for the second event shows that the
    // manager ignored it, while its own event type was taken.
    QEvent done(static_cast<QEvent::Type>(vyrScene_manager::kGeometryShaderDoneEvent));
    QEvent other(QEvent::Type(QEvent::User + 7));
    QCoreApplication::sendEvent(m_manager.get(), &done);
    QCoreApplication::sendEvent(m_manager.get(), &other);
    EXPECT_TRUE(done.isAccepted());
    EXPECT_FALSE(other.isAccepted());
}

TEST_F(SceneDoc, UnitsAndPivotsAfterRebuild)
{
    m_manager->rebuild();
    EXPECT_EQ(m_manager->currentUnitManager().currentUnit(), KUnitManager::unitForMeterScale(100.0));
    // Without this check the comparison above would also hold if both sides had come out as None.
    EXPECT_NE(m_manager->currentUnitManager().currentUnit(), int(KUnitManager::None));
    // The rebuild gives each camera a pivot except the one named "last_active". The name is turned
    // into a string so that the text is compared, not the pointer.
    for (vyrCamera *camera : vyr_camera_list(m_api->scene_get()))
        EXPECT_EQ(bool(camera->has_pivot), std::string(camera->name) != "last_active") << camera->name;
}

TEST_F(SceneDoc, CopyTransformOnlyOfInstancesAndGroups)
{
    m_manager->rebuild();
    std::vector<std::string> log;
    connectAll(*m_manager, log);
    EXPECT_FALSE(m_manager->copyTransform(m_manager->cameraNode(vyr::ObjectId(44))));
    EXPECT_FALSE(m_manager->copyTransform(node(60)));
    EXPECT_TRUE(m_manager->copyTransform(node(12)));
    EXPECT_TRUE(m_manager->hasCopiedTransform());
    // Three calls, three signals: the two refused copies announce themselves as well, so a
    // listener cannot take the signal as proof that something was copied.
    EXPECT_EQ(log, (std::vector<std::string>(3, "transformCopyUpdated")));
    EXPECT_FALSE(m_manager->setCurrentAnimation(node(12)));
    EXPECT_TRUE(m_manager->setCurrentAnimation(node(60)));
}

TEST_F(SceneDoc, RenderLayersOfPartsAndGroups)
{
    m_manager->rebuild();
    KPartNode *panel = node(12)->asPart();
    KPartNode *wheels = node(13)->asPart();
    KGroupNode *body = node(11)->asGroup();
    // With one part on layer 3 and its sibling on none, the group has no common answer and gives
    // -2; once both are on 3 it reports 3.
    panel->setRenderLayer(3);
    EXPECT_EQ(body->renderLayer(), -2); // mixed: Wheels has none
    wheels->setRenderLayer(3);
    EXPECT_EQ(body->renderLayer(), 3);
    EXPECT_EQ(node(10)->renderLayer(), -2); // only a subgroup
    EXPECT_EQ(m_manager->getRenderLayers({body}), QSet<int>({3}));
    EXPECT_EQ(m_manager->getPartsByLayerId({3}), (QList<KNode *>{panel, wheels}));
    panel->setDeleted(true, false);
    // The Panel still had layer 3 set a moment ago. Deletion alone turns its answer into -2, the
    // same value a group gives for mixed layers.
    EXPECT_EQ(panel->renderLayer(), -2);
}

TEST_F(SceneDoc, RenderLayerNamesKeepThePreviousGenerationUntilApplied)
{
    m_manager->rebuild();
    // The store is shared, so the test sees the same lists the manager hands over, and kept()
    // tells how many of them are still held.
    std::shared_ptr<KRenderLayerNameStore> store = KRenderLayerNameStore::instance();
    ASSERT_TRUE(m_manager->setRenderLayerNames({QStringLiteral("Front"), QStringLiteral("Back")}));
    // The flush lets the first list take effect, so the count starts from one before the second
    // list arrives.
    m_api->events_flush(false);
    EXPECT_EQ(store->kept(), 1u);
    ASSERT_TRUE(m_manager->setRenderLayerNames({QStringLiteral("Ürig")}));
    // The render thread has not yet taken the new list: the old one stays.
    EXPECT_EQ(store->kept(), 2u);
    m_api->events_flush(false);
    // Once the new list is in use the old one is let go, bringing the count from 2 back to 1.
    EXPECT_EQ(store->kept(), 1u);
    EXPECT_EQ(m_manager->renderLayerNames(), QStringList{QStringLiteral("Ürig")});
}

TEST_F(SceneDoc, HidingPropagatesAndRespectsLocks)
{
    m_manager->rebuild();
    KNode *body = node(11), *panel = node(12), *wheels = node(13), *holder = node(16), *bolt = node(17);
    // Locks the Holder alone; the Bolt inside it carries no lock of its own.
    holder->setLocked(true, false);
    // The false result means that not everything could be hidden. The unlocked children are hidden
    // all the same, so a caller must not read it as "nothing changed".
    EXPECT_FALSE(body->hide(true, false));
    EXPECT_TRUE(panel->isHidden());
    EXPECT_TRUE(wheels->isHidden());
    EXPECT_FALSE(holder->isHidden());
    holder->setLocked(false, false);
    // Hiding the last shown child hides the group, but not the model set.
    EXPECT_TRUE(holder->hide(true, false));
    EXPECT_TRUE(body->isHidden());
    EXPECT_FALSE(node(10)->isHidden());
    // Showing a part inside hidden groups shows each group on the way up.
    EXPECT_TRUE(bolt->unhide(false, false));
    EXPECT_FALSE(holder->isHidden());
    EXPECT_FALSE(body->isHidden());
}
