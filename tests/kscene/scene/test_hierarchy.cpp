// Node clones, copies and moves, and the ground plane, on the scene-document
// fixture (set A active: Body with Panel, the part group Wheels and the
// collapsed Holder around Bolt; Studio with the collapsed Stand and Lamp
// holder around Lamp).
#include <gtest/gtest.h>

#include <QtTest/QSignalSpy>

#include <cmath>

#include "kscene/scene/nodes/kanimationnode.h"
#include "kscene/scene/nodes/kcameranode.h"
#include "kscene/scene/nodes/kgroupnode.h"
#include "kscene/scene/document/kmodelsetmanager.h"
#include "kscene/scene/nodes/kmodelsetnode.h"
#include "kscene/scene/nodes/kpartnode.h"
#include "fakematerialmanager.h"
#include "rtapi/scene/vyrrt_animation_types.h"
#include "rtapi/settings/vyrrt_settings.h"
#include "scenedoctest.h"
#include "vyrrender/scene/vyrhierarchyedit.h"
#include "vyrrender/scenefile/vyrsceneapi.h"
#include "vyrrender/scene/vyrscenedb.h"
#include "vyrrender/scene/vyrscenedoc.h"
#include "vyrrender/shaders/vyrshader.h"
#include "vyrrender/shaders/vyrshaderdef.h"

namespace {

using namespace scenedoctest::ids;

// Edits the node tree through the scene manager and compares the outcome with the engine's own
// group lists, since both must show the same order and parents after a move or copy. SetUp
// rebuilds the tree, and the tests look nodes up by id. childNames reads the node side, itemIds
// the engine side, and dumpOf turns a whole subtree into text. One test clones under an observer
// that cancels the run, and the last drives a scene block directly to see that a failed edit
// changes nothing.
class Hierarchy : public scenedoctest::SceneDoc {
protected:
    void SetUp() override
    {
        SceneDoc::SetUp();
        m_manager->rebuild();
        ASSERT_NE(m_manager->root(), nullptr);
    }

    vyrScene *scene() const { return m_api->scene_get(); }
    // The id must name a group node, as the result of asGroup is used without a check.
    vyrGroup *engineGroup(int id) const { return node(id)->asGroup()->engineGroup(); }

    static QStringList childNames(const KNode *parent)
    {
        QStringList names;
        for (const KNode *child : parent->children())
            names << child->name();
        return names;
    }

    // Ids of the engine group's items in list order.
    static std::vector<uint32_t> itemIds(const vyrGroup *group)
    {
        std::vector<uint32_t> ids;
        for (const vyrGroup_item *item = group->first_item; item; item = item->next)
            ids.push_back(item->id);
        return ids;
    }

    static QStringList dumpOf(KNode *node)
    {
        // The capture is in place before dump runs, so that the lines it writes are collected and
        // two subtrees can be compared as text.
        scenedoctest::DebugCapture capture;
        node->dump(0, 0);
        return capture.lines();
    }
};

// Counts the observer's calls and cancels from its nth progress report on.
class Observer : public KCloneProgressObserver {
public:
    explicit Observer(int cancelFrom) : m_cancelFrom(cancelFrom) {}
    void setProgress(float fraction) override { progress.push_back(fraction); }
    void setState(int state) override { states.push_back(state); }
    // The reports already received decide: with cancelFrom 2 the answer is false after one report
    // and true from the second on.
    bool isCancelled() override { return int(progress.size()) >= m_cancelFrom; }

    std::vector<float> progress;
    std::vector<int> states;

private:
    int m_cancelFrom;
};

} // namespace

TEST_F(Hierarchy, MovedNodesKeepTheirOrderBehindTheSibling)
{
    // Bolt is the only child of the collapsed Holder, which moves for it.
    m_manager->moveNodes({node(kBPart), node(kCPart), node(kBolt)}, nullptr, node(kPanel));
    EXPECT_EQ(childNames(node(kBody)), (QStringList{"Panel", "B Part", "C Part", "Holder", "Wheels"}));
    EXPECT_EQ(node(kBolt)->parent(), node(kHolder));
    // The engine list holds seven items for five child nodes, so the two lists agree in order but
    // not in length: 21, 31 and 16 follow Panel's 12 as B Part, C Part and Holder do.
    EXPECT_EQ(itemIds(engineGroup(kBody)), (std::vector<uint32_t>{12, 21, 31, 16, 13, 18, 19}));
    EXPECT_EQ(node(kBPart)->groupItem()->parent, engineGroup(kBody));
}

TEST_F(Hierarchy, MovingOutOfCollapsedGroupsMovesThemAndHidesTheEmptiedParent)
{
    // QSignalSpy keeps arguments by meta type, so the vector type is registered before the spy is
    // created and read back with value at the end.
    qRegisterMetaType<std::vector<KNode *>>();
    QSignalSpy moved(m_manager.get(), &vyrScene_manager::movedNodes);
    KNode *setA = node(kSetA);
    m_manager->moveNodes({node(kLamp)}, setA, nullptr);

    // Stand moves in place of Lamp, and with no sibling given it goes to the front.
    EXPECT_EQ(setA->children().front(), node(kStand));
    EXPECT_EQ(itemIds(engineGroup(kSetA)).front(), uint32_t(kStand));
    EXPECT_TRUE(node(kStudio)->children().empty());
    EXPECT_TRUE(node(kStudio)->isHidden());
    EXPECT_TRUE(engineGroup(kStudio)->flags & KGF_HIDDEN);
    ASSERT_EQ(moved.count(), 1);
    EXPECT_EQ(moved.front().front().value<std::vector<KNode *>>(), std::vector<KNode *>{node(kLamp)});
}

TEST_F(Hierarchy, MovingIntoTheRootMovesTheEngineItemToo)
{
    KNode *root = m_manager->root();
    // A null sibling puts the node first, which must hold for the root's child nodes and for the
    // engine's root group alike.
    m_manager->moveNodes({node(kHolder)}, root, nullptr);
    EXPECT_EQ(root->children().front(), node(kHolder));
    EXPECT_EQ(itemIds(scene()->root).front(), uint32_t(kHolder));
    EXPECT_EQ(node(kHolder)->parent(), root);
}

TEST_F(Hierarchy, MovingIntoAHiddenGroupShowsItOnlyForAVisibleNode)
{
    struct Case {
        int mover;
        bool hideMover;
        bool targetHidden;
    };
    for (const Case c : {Case{kPanel, true, true}, Case{kWheels, false, false}}) {
        SCOPED_TRACE(c.mover);
        // Each case starts from a fresh scene. The calls stay balanced with the SetUp and TearDown
        // that gtest makes around the body, and holder is looked up afterwards because it must
        // come from the new scene.
        TearDown();
        SetUp();
        KNode *holder = node(kHolder);
        holder->hide(false, true);
        if (c.hideMover)
            node(c.mover)->hide(false, true);
        m_manager->moveNodes({node(c.mover)}, holder, nullptr);
        EXPECT_EQ(holder->children().front(), node(c.mover));
        EXPECT_EQ(holder->isHidden(), c.targetHidden);
        EXPECT_EQ(bool(engineGroup(kHolder)->flags & KGF_HIDDEN), c.targetHidden);
    }
}

TEST_F(Hierarchy, AnAnimationAsAfterPlacesBehindItsPart)
{
    // The target is the animated part's parent; the given parent is not used.
    m_manager->moveNodes({node(kBPart)}, node(kSetB), node(kSpin));
    EXPECT_EQ(childNames(node(kBody)), (QStringList{"Panel", "B Part", "Wheels", "Holder"}));
    const std::vector<uint32_t> ids = itemIds(engineGroup(kBody));
    // 12 is Panel, the part the animation belongs to, and 21 the moved B Part; later items are not
    // compared.
    EXPECT_EQ(std::vector<uint32_t>(ids.begin(), ids.begin() + 2), (std::vector<uint32_t>{12, 21}));
}

TEST_F(Hierarchy, NodesWithoutParentAreNotMoved)
{
    testsupport::MessageCapture messages;
    // The root has no parent to be taken from: it is skipped with a message, while B Part behind
    // it in the list is still moved.
    m_manager->moveNodes({m_manager->root(), node(kBPart)}, node(kBody), nullptr);
    EXPECT_TRUE(messages.contains("Something went wrong while moving nodes in the hierarchy"));
    EXPECT_EQ(m_manager->root()->parent(), nullptr);
    EXPECT_EQ(node(kBody)->children().front(), node(kBPart));
}

TEST_F(Hierarchy, CopyOfTheRootIsEmptyAndStillClosesTheBracket)
{
    QSignalSpy rebuilt(m_manager.get(), &vyrScene_manager::sceneRebuilt);
    const size_t before = m_manager->nodeMap().size();
    EXPECT_TRUE(m_manager->copyNodes({m_manager->root()}, true).empty());
    EXPECT_TRUE(m_manager->copyNodes({}, true).empty());
    // Two calls give one signal in all, so one of them ends without a rebuild signal; the count
    // does not tell which.
    EXPECT_EQ(rebuilt.count(), 1);
    EXPECT_FALSE(m_manager->isInHierarchyUpdate());
    EXPECT_EQ(m_manager->nodeMap().size(), before);
}

TEST_F(Hierarchy, CopyOfAGroupShowsInTheTreeAndTheEngine)
{
    KNode *body = node(kBody);
    KNode *setA = node(kSetA);
    const int32_t objectsBefore = m_manager->objectCount();
    const int64_t trianglesBefore = m_manager->triangleCount();

    const std::vector<KNode *> copies = m_manager->copyNodes({body}, true);
    ASSERT_EQ(copies.size(), 1u);
    KNode *copy = copies.front();
    EXPECT_NE(copy, body);
    EXPECT_EQ(copy->parent(), setA);
    EXPECT_EQ(childNames(setA), (QStringList{"Fade 1", "Body", "Body"}));
    EXPECT_EQ(dumpOf(copy), dumpOf(body));
    // Panel, Wheels (one object of two quads) and Bolt.
    EXPECT_EQ(m_manager->objectCount(), objectsBefore + 3);
    // Two quads make 4 triangles for Wheels, which leaves 4 for Panel and Bolt together.
    EXPECT_EQ(m_manager->triangleCount(), trianglesBefore + 8);

    // Fresh engine items in the set's group, each registered under its id.
    vyrGroup *copyGroup = copy->asGroup()->engineGroup();
    EXPECT_EQ(copyGroup->parent, engineGroup(kSetA));
    EXPECT_EQ(itemIds(engineGroup(kSetA)).back(), copyGroup->own_item->id);
    KNode *panel = copy->children().at(0);
    KNode *wheels = copy->children().at(1);
    for (KNode *part : {panel, wheels}) {
        EXPECT_NE(part->engineObjectId(), node(part->name() == "Panel" ? kPanel : kWheels)->engineObjectId());
        EXPECT_EQ(m_manager->nodeForId(part->objectId()), part);
        EXPECT_NE(vyr_object_from_id(scene(), uint32_t(part->engineObjectId())), nullptr);
    }
    // The copied turntable turns the copied panel.
    ASSERT_EQ(panel->children().size(), 1u);
    auto *spin = static_cast<vyrAnimation *>(panel->children().front()->groupItem()->ref);
    // The id must be that of the copied item; an id taken over unchanged would still point at the
    // source Panel.
    EXPECT_EQ(vyr_animation_target_id(spin), panel->groupItem()->id);
}

TEST_F(Hierarchy, CancellationThroughTheObserverEndsAllCloning)
{
    QSignalSpy rebuilt(m_manager.get(), &vyrScene_manager::sceneRebuilt);
    std::vector<vyr::ObjectId> ids;
    // This observer cancels from the second report on. Two nodes with a count of 2 make four steps
    // of 0.25, and after 0 and 0.25 only one clone of Panel is done. A third report of 0.5 still
    // comes in before the run ends, and the call returns true with that one clone in ids.
    Observer late(2);
    EXPECT_TRUE(m_manager->cloneNodes({node(kPanel), node(kBolt)}, true, 2, &ids, &late));
    ASSERT_EQ(ids.size(), 1u);
    EXPECT_EQ(m_manager->nodeForId(ids.front())->name(), "Panel");
    EXPECT_EQ(late.progress, (std::vector<float>{0.f, 0.25f, 0.5f}));
    EXPECT_EQ(late.states, (std::vector<int>{0, 1, 2}));

    Observer early(1);
    // Here the very first report cancels, so nothing is cloned: the call returns false, empties
    // the ids left by the earlier call and does not reach state 2.
    EXPECT_FALSE(m_manager->cloneNodes({node(kPanel)}, true, 3, &ids, &early));
    EXPECT_TRUE(ids.empty());
    EXPECT_EQ(early.states, (std::vector<int>{0, 1}));
    // Two signals for two calls, though the second made no clone; the depth back at 0 shows that
    // cancelling leaves no cloning level open.
    EXPECT_EQ(rebuilt.count(), 2);
    EXPECT_EQ(m_manager->cloningDepth(), 0);
}

TEST_F(Hierarchy, GroundPlaneInTheActiveSetsWithMeterScale)
{
    vyrRT_settings scale{};
    // The scale is a float in word 0. With 0.01, a plane size of 100 becomes 100 * 0.01 = 1, the
    // value expected for x and z of the corners below.
    vyrRT_settings_words::put<float>(scale, 0, 0.01f);
    ASSERT_TRUE(m_api->settings_set(KSS_METER_SCALE, &scale));
    // The setting is flushed through the event queue before the planes are made, since their size
    // depends on it.
    m_api->events_flush(true);

    m_manager->addGroundPlane(100.f);
    m_manager->addGroundPlane(100.f);
    KNode *setA = node(kSetA);
    ASSERT_NE(setA, nullptr);
    EXPECT_EQ(node(kSetB)->findByName("Ground plane"), nullptr);
    std::vector<KNode *> planes;
    for (KNode *child : setA->children())
        if (child->name() == "Ground plane")
            planes.push_back(child);
    ASSERT_EQ(planes.size(), 2u);

    // The second plane gets a material of its own, told apart by the copy suffix, instead of
    // sharing the first one.
    const char *materials[] = {"Ground Material", "Ground Material copy"};
    for (size_t i = 0; i < planes.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(planes[i]->isGroup());
        ASSERT_EQ(planes[i]->children().size(), 1u);
        KPartNode *part = planes[i]->children().front()->asPart();
        ASSERT_NE(part, nullptr);
        EXPECT_EQ(part->name(), "Ground plane");
        const vyrMaterial *material = vyr_material_get(scene(), uint32_t(part->materialId().value));
        ASSERT_NE(material, nullptr);
        EXPECT_STREQ(material->name, materials[i]);
        EXPECT_TRUE(material->flags & 0x2000);
        ASSERT_NE(material->shader, nullptr);
        EXPECT_STREQ(vyr_shader_definition(material->shader)->name, "vyr_ground");

        vyrObject *mesh = vyr_object_resolve(static_cast<vyrObject *>(part->engineObject()), 2);
        ASSERT_NE(mesh, nullptr);
        auto *meshes = static_cast<vyrMesh_interface *>(mesh->query_interface(2));
        ASSERT_NE(meshes, nullptr);
        vyrTrimesh triangles;
        ASSERT_TRUE(meshes->get_mesh(&triangles));
        ASSERT_EQ(triangles.vertex_count, 4u);
        EXPECT_EQ(triangles.triangle_count, 2u);
        // Positions are packed as x, y, z, so vertex v starts at 3 * v. Only the magnitude of x
        // and z is compared, as the corners differ in sign.
        for (uint32_t v = 0; v < triangles.vertex_count; ++v) {
            EXPECT_FLOAT_EQ(std::fabs(triangles.positions[3 * v]), 1.f);
            EXPECT_FLOAT_EQ(triangles.positions[3 * v + 1], 0.f);
            EXPECT_FLOAT_EQ(std::fabs(triangles.positions[3 * v + 2]), 1.f);
        }
    }
}

TEST_F(Hierarchy, NewModelSetHoldsCopiesWithTheirGroupsAndOwnMaterials)
{
    scenedoctest::FakeMaterialManager materials(m_api.get());
    m_manager->setMaterialManager(&materials);
    QSignalSpy rebuilt(m_manager.get(), &vyrScene_manager::sceneRebuilt);
    KNode *bolt = node(kBolt);
    // Only Bolt is given, so the set must hold just the chain Body, Holder, Bolt, without copies
    // of Panel or Wheels.
    KModelSetNode *set = m_manager->modelSetManager()->addModelSet("D", false, true, false, true, false, {bolt},
                                                                   true, false, false);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(m_manager->root()->children().front(), set);
    EXPECT_GE(rebuilt.count(), 1);
    EXPECT_TRUE(set->isActive());
    // Set A was active in the fixture; adding the new set as the active one has switched it off.
    EXPECT_FALSE(m_manager->modelSetById(vyr::ObjectId(kSetA))->isActive());

    // The copy sits in copies of the groups around the source.
    ASSERT_EQ(childNames(set), QStringList{"Body"});
    KNode *body = set->children().front();
    ASSERT_EQ(childNames(body), QStringList{"Holder"});
    KNode *holder = body->children().front();
    ASSERT_EQ(childNames(holder), QStringList{"Bolt"});
    KNode *copy = holder->children().front();
    EXPECT_NE(copy->engineObjectId(), bolt->engineObjectId());
    EXPECT_FALSE(holder->shownInTree());
    EXPECT_EQ(holder->asGroup()->engineGroup()->parent, body->asGroup()->engineGroup());

    // Its material is a copy of its own.
    EXPECT_TRUE(copy->materialId().isValid());
    EXPECT_NE(copy->materialId(), bolt->materialId());
}

TEST_F(Hierarchy, CopiesGetMaterialsOfTheirOwnUnlessKept)
{
    scenedoctest::FakeMaterialManager materials(m_api.get());
    m_manager->setMaterialManager(&materials);
    KNode *panel = node(kPanel);
    for (const bool keep : {true, false}) {
        SCOPED_TRACE(keep);
        const std::vector<KNode *> copies = m_manager->copyNodes({panel}, keep);
        ASSERT_EQ(copies.size(), 1u);
        EXPECT_TRUE(copies.front()->materialId().isValid());
        // One comparison serves both rounds: with keep the ids must match, without it they must
        // differ.
        EXPECT_EQ(copies.front()->materialId() == panel->materialId(), keep);
    }
}

TEST_F(Hierarchy, CamerasInACopiedGroupGetNamesOfTheirOwn)
{
    // Camera events find their camera by name: a second "Camera 1" would
    // take the switch event too, and a rebuild would delete it twice.
    ASSERT_EQ(m_manager->copyNodes({node(kStudio)}, true).size(), 1u);
    for (int i = 0; i < 2; ++i)
        m_manager->rebuild();
    QStringList names;
    for (KCameraNode *camera : m_cameras->cameras(false, false))
        names << camera->name();
    EXPECT_EQ(names, (QStringList{"Free Camera", "Camera 1", "Camera 2"}));
    // The last camera is the copy, Camera 2; it has no child, so the switch event is not listed
    // under it.
    EXPECT_EQ(m_cameras->cameras(true, false).back()->children().size(), 0u);
}

TEST_F(Hierarchy, AFailedSceneBlockLeavesTheHierarchyAsItWas)
{
    vyrGroup *body = engineGroup(kBody);
    const std::vector<uint32_t> bodyItems = itemIds(body);
    const std::vector<uint32_t> rootItems = itemIds(scene()->root);
    vyrScene_block block(scene(), 0);
    // There is no writer until a group is selected.
    EXPECT_EQ(block.writer(), nullptr);
    ASSERT_TRUE(block.group_select(body));
    EXPECT_FALSE(block.group_select(body));
    // A group is begun, but object_end is called in place of a group end, so the block is
    // unbalanced when it is deselected and closed.
    block.writer()->group_begin("Half", 1);
    block.writer()->object_end();
    EXPECT_FALSE(block.group_deselect());
    EXPECT_FALSE(block.close());
    EXPECT_EQ(itemIds(body), bodyItems);
    EXPECT_EQ(itemIds(scene()->root), rootItems);
}
