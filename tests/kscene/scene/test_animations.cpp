/*
 * Checks how the scene manager places, names, copies, links and collects animation nodes, and that
 * the engine animations behind them follow. The fixture builds the node tree over the loaded scene
 * and activates a camera, because the turntable set-up hangs one of its two animations under the
 * active camera. The tests act through the manager or a node, then read both sides: parent, name
 * and link id on the node, and target, parameters and flag word on the engine animation. The scene
 * is loaded afresh for each test, so generated numbers depend on the fixture and on earlier calls
 * in the same test.
 */
#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>

#include "kscene/scene/nodes/kcameranode.h"
#include "kscene/scene/document/kmodelsetmanager.h"
#include "kscene/webexport/kxrsettings.h"
#include "rtapi/scene/vyrrt_animation_types.h"
#include "vyrrender/scene/vyranimationedit.h"
#include "vyrrender/scene/vyrscenedoc.h"
#include "vyrrender/shaders/vyrtype.h"
#include "scenedoctest.h"

using scenedoctest::SceneDoc;

namespace {

using namespace scenedoctest::ids;

class Animations : public SceneDoc {
protected:
    void SetUp() override
    {
        SceneDoc::SetUp();
        // The base fixture attaches the facade without building nodes, so the lookups in these
        // tests depend on this call.
        m_manager->rebuild();
        ASSERT_NE(m_manager->root(), nullptr);
        m_cameras->setActiveCamera(m_manager->cameraNode(vyr::ObjectId(kCamera1)));
    }

    // Gives null for an unknown id instead of calling through a null node.
    KAnimationNode *animation(int id) const { return node(id) ? node(id)->asAnimation() : nullptr; }

    // Reads the value straight from the engine's parameter slot, so it shows what was really
    // written. A missing parameter gives -999, which no test expects, so the comparison fails
    // instead of crashing. Types other than float are read as a 32-bit integer; use it just for
    // such keys.
    static double number(KAnimationNode *n, const char *key)
    {
        const vyrParam_list::Entry *e = n->engineAnimation()->parameters.find(key);
        if (!e || !e->slot)
            return -999;
        return e->type == VYR_TYPE_FLOAT ? double(*static_cast<const float *>(e->slot))
                                         : double(*static_cast<const int32_t *>(e->slot));
    }

    // Counts the starting node as well as its whole subtree, so a second turntable is found at
    // whatever depth it was added.
    static int countNamed(KNode *below, const QString &name)
    {
        int n = below->name() == name ? 1 : 0;
        for (KNode *child : below->children())
            n += countNamed(child, name);
        return n;
    }

    // Null means either that no node below has this name or that the one found is not an
    // animation.
    KAnimationNode *turntable(KNode *below, const char *name) const
    {
        KNode *found = below->findByName(QString::fromLatin1(name));
        return found ? found->asAnimation() : nullptr;
    }
};

} // namespace

TEST_F(Animations, NewLinkIdsComeAfterTheLargestInUse)
{
    m_manager->clear();
    // With no ids registered the first one handed out is 2, not 1.
    EXPECT_EQ(m_manager->newAnimationLinkId(), 2);

    m_manager->clear();
    m_manager->registerAnimationLinkId(3);
    m_manager->registerAnimationLinkId(7);
    // Registering leaves the counter at the number of ids plus one (3).
    EXPECT_EQ(m_manager->newAnimationLinkId(), 8);
    // The id just handed out counts as used although no animation carries it yet, so the next call
    // moves on from 8 to 9.
    EXPECT_EQ(m_manager->newAnimationLinkId(), 9);
    // -1 marks an animation without a link. Asking for it must not treat the unlinked animations
    // as one linked group.
    EXPECT_TRUE(m_manager->animation_get_linked(-1, true).empty());
}

TEST_F(Animations, AddAnimationPlacesByKindAndActiveSet)
{
    KNode *root = m_manager->root();
    // With set A active, a root animation goes to the set.
    KAnimationNode *onSet = m_manager->addAnimation(root, KAK_TRANSLATION, "Move");
    ASSERT_NE(onSet, nullptr);
    EXPECT_EQ(onSet->parent(), node(kSetA));
    EXPECT_EQ(onSet->name(), "Move 1");
    // The engine animation has to aim at the set as well, or the node would sit in one place and
    // move another.
    EXPECT_EQ(onSet->engineAnimation()->target, node(kSetA)->groupItem());

    // Without an active set it stays on the root.
    for (KModelSetNode *set : m_manager->modelSets())
        set->setActive(false);
    KAnimationNode *onRoot = m_manager->addAnimation(root, KAK_TRANSLATION, "Move");
    ASSERT_NE(onRoot, nullptr);
    EXPECT_EQ(onRoot->parent(), root);
    // Numbers run across the scene and not per parent: Move 1 lives in set A, yet the one on the
    // root becomes Move 2.
    EXPECT_EQ(onRoot->name(), "Move 2");
    // The new node can be found at once by the id of its engine item, without another rebuild.
    EXPECT_EQ(m_manager->nodeForId(vyr::ObjectId(int32_t(onRoot->groupItem()->id))), onRoot);

    // A turntable on an instance joins the object's animation list; a second
    // one with the name Spin while two exist is Spin 3.
    KAnimationNode *spin = m_manager->addAnimation(node(kPanel), KAK_TURNTABLE, "Spin");
    ASSERT_NE(spin, nullptr);
    EXPECT_EQ(spin->name(), "Spin 2");
    EXPECT_EQ(m_manager->addAnimation(node(kPanel), KAK_TURNTABLE, "Spin")->name(), "Spin 3");
    EXPECT_EQ(spin->parent(), node(kPanel));
    EXPECT_EQ(spin->engineAnimation()->target, node(kPanel)->groupItem());
    EXPECT_STREQ(spin->engineAnimation()->installer, "turntable");
}

TEST_F(Animations, DuplicateAndMirrorCopyTheEngineAnimation)
{
    KAnimationNode *spin = animation(kSpin);
    ASSERT_NE(spin, nullptr);
    // Known times make the mirrored start below computable.
    spin->setStartTime(1.f);
    spin->setDuration(2.f);
    KAnimationNode *copy = spin->duplicate(-1);
    ASSERT_NE(copy, nullptr);
    // The copy owns a separate engine animation, so editing one leaves the other alone.
    EXPECT_NE(copy->engineAnimation(), spin->engineAnimation());
    EXPECT_EQ(copy->parent(), spin->parent());
    EXPECT_FLOAT_EQ(copy->duration(), 2.f);
    // The argument of duplicate is the link id for the copy, and -1 leaves it unlinked.
    EXPECT_EQ(copy->linkId(), -1);

    KAnimationNode *mirrored = spin->mirror(0.f, 10.f, 5);
    ASSERT_NE(mirrored, nullptr);
    // The animation runs from 1 to 3. Mirrored within 0 to 10 it runs from 7 to 9, so the start is
    // 0 + 10 - (1 + 2) = 7.
    EXPECT_FLOAT_EQ(mirrored->startTime(), 7.f);
    EXPECT_EQ(mirrored->linkId(), 5);
    EXPECT_EQ(mirrored->name(), spin->name() + " mirror");

    // A switch event copies under the camera its "camera1" names.
    KNode *cameraNode = m_manager->cameraNode(vyr::ObjectId(kCamera1));
    KAnimationNode *event = nullptr;
    for (KNode *child : cameraNode->children())
        if (child->asAnimation() && child->asAnimation()->isCameraSwitchEvent())
            event = child->asAnimation();
    ASSERT_NE(event, nullptr);
    KAnimationNode *eventCopy = event->duplicate(-1);
    ASSERT_NE(eventCopy, nullptr);
    EXPECT_EQ(eventCopy->parent(), cameraNode);
}

TEST_F(Animations, CloneBuildsANodeUnderTheNewParent)
{
    KAnimationNode *spin = animation(kSpin);
    KNode *holder = node(kHolder);
    KNode *clone = spin->clone(holder, false);
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->parent(), holder);
    EXPECT_EQ(holder->children().back(), clone);
    // The clone's engine animation aims at the new parent, not at the item the original moves.
    EXPECT_EQ(clone->asAnimation()->engineAnimation()->target, holder->groupItem());
    // Linked clones keep their name.
    EXPECT_EQ(clone->name(), spin->name());
    // Without a parent there is nothing to attach to, and the result is null.
    EXPECT_EQ(spin->clone(nullptr, false), nullptr);
}

TEST_F(Animations, UnlinkAnimationsGivesEachPairItsOwnIdAndName)
{
    KNode *holder = node(kHolder);
    KNode *panel = node(kPanel);
    // Two pairs, each with one half on the holder and one on the panel, so unlinking must match
    // the halves across the two nodes.
    KAnimationNode *a1 = m_manager->addAnimation(holder, KAK_TURNTABLE, "Spin");
    KAnimationNode *a2 = m_manager->addAnimation(panel, KAK_TURNTABLE, "Spin");
    KAnimationNode *b1 = m_manager->addAnimation(holder, KAK_ROTATION, "Turn");
    KAnimationNode *b2 = m_manager->addAnimation(panel, KAK_ROTATION, "Turn");
    ASSERT_TRUE(a1 && a2 && b1 && b2);
    const int pairA = m_manager->newAnimationLinkId(), pairB = m_manager->newAnimationLinkId();
    a1->setLinkId(pairA);
    a2->setLinkId(pairA);
    b1->setLinkId(pairB);
    b2->setLinkId(pairB);

    // The listed nodes are cut loose from outside links but not from each other: both halves of a
    // pair move to the same fresh id.
    m_manager->unlinkAnimations({holder, panel});
    EXPECT_EQ(a1->linkId(), a2->linkId());
    EXPECT_EQ(b1->linkId(), b2->linkId());
    EXPECT_NE(a1->linkId(), b1->linkId());
    // The old ids must be gone from all four animations. 1 is ruled out too, since
    // newAnimationLinkId starts at 2 even after a clear.
    for (int old : {pairA, pairB, 1})
        for (KAnimationNode *n : {a1, a2, b1, b2})
            EXPECT_NE(n->linkId(), old);
    // The halves of a pair also share a name, which keeps its base and gets a new ending after the
    // space.
    EXPECT_EQ(a1->name(), a2->name());
    EXPECT_EQ(b1->name(), b2->name());
    EXPECT_TRUE(a1->name().startsWith("Spin "));
    EXPECT_TRUE(b1->name().startsWith("Turn "));
}

TEST_F(Animations, CopiesRelinkAmongThemselves)
{
    KNode *holder = node(kHolder);
    KAnimationNode *a = m_manager->addAnimation(holder, KAK_TURNTABLE, "Spin");
    KAnimationNode *b = m_manager->addAnimation(holder, KAK_FADE, "Fade");
    ASSERT_TRUE(a && b);
    // Two animations on the same node are not a pair, so they get two different ids.
    linkUnlinkedAnimations({holder});
    EXPECT_NE(a->linkId(), -1);
    EXPECT_NE(b->linkId(), -1);
    EXPECT_NE(a->linkId(), b->linkId());
    // Now both are put on one id, to show that a shared link survives as a shared link under a new
    // id.
    b->setLinkId(a->linkId());
    const int before = a->linkId();
    unlinkedAnimations(holder);
    EXPECT_EQ(a->linkId(), b->linkId());
    EXPECT_NE(a->linkId(), before);
}

TEST_F(Animations, TurntableSetUpWritesTheParameters)
{
    // Each float pair holds the begin and end value. If the object rotates, it takes the 180 to
    // -180 azimuth sweep and the camera stays at 0; otherwise the camera sweeps. With 9 vertical
    // frames the camera inclination runs between 90 and -90, each lowered by the offset: 90 - 5 =
    // 85 and -90 - 5 = -95. With a single vertical frame it stays 0 and the offset has no effect.
    struct Case {
        int centerMode;
        int verticalFrames;
        bool rotateObject;
        float objectAzimuth[2];
        float cameraAzimuth[2];
        float cameraInclination[2];
        // The centre type is translated on its way to the engine: 4 is written as 3, and 1 as 2.
        int centerValue;
    };
    // Inclination offset 5 throughout.
    const Case cases[] = {
        {4, 9, true, {180, -180}, {0, 0}, {90 - 5, -90 - 5}, 3},
        {1, 9, false, {0, 0}, {180, -180}, {-90 - 5, 90 - 5}, 2},
        {4, 1, false, {0, 0}, {-180, 180}, {0, 0}, 3},
    };
    KNode *root = m_manager->root();
    KCameraNode *active = m_cameras->activeCamera();
    ASSERT_NE(active, nullptr);
    // The cases share one scene, so from the second on the set-up has to overwrite the values left
    // by the case before.
    for (const Case &c : cases) {
        KXRSettings settings;
        settings.vrCenterType = c.centerMode;
        settings.vFrames = c.verticalFrames;
        ASSERT_TRUE(m_manager->setupTurntable(settings, 5.f, c.rotateObject));
        KAnimationNode *object = turntable(root, "__vro__");
        KAnimationNode *camera = turntable(active, "__vrc__");
        ASSERT_TRUE(object && camera);
        // addAnimation would move a root animation into the active set A. The turntable must stay
        // on the root, so that it turns the whole scene.
        EXPECT_EQ(object->parent(), root);
        EXPECT_DOUBLE_EQ(number(object, "begin_azimuth"), c.objectAzimuth[0]) << c.centerMode;
        EXPECT_DOUBLE_EQ(number(object, "end_azimuth"), c.objectAzimuth[1]) << c.centerMode;
        EXPECT_DOUBLE_EQ(number(object, "begin_inclination"), 0);
        EXPECT_DOUBLE_EQ(number(camera, "begin_azimuth"), c.cameraAzimuth[0]) << c.centerMode;
        EXPECT_DOUBLE_EQ(number(camera, "end_azimuth"), c.cameraAzimuth[1]) << c.centerMode;
        EXPECT_DOUBLE_EQ(number(camera, "begin_inclination"), c.cameraInclination[0]) << c.verticalFrames;
        EXPECT_DOUBLE_EQ(number(camera, "end_inclination"), c.cameraInclination[1]) << c.verticalFrames;
        EXPECT_DOUBLE_EQ(number(object, "center_mode"), c.centerValue);
        EXPECT_DOUBLE_EQ(number(camera, "vframes"), c.verticalFrames);
        // No case sets a horizontal count, so 18 comes without any input from the test.
        EXPECT_DOUBLE_EQ(number(camera, "hframes"), 18);
        // Set-up after set-up reuses the nodes.
        EXPECT_EQ(countNamed(root, "__vro__"), 1);
        // Counted under the active camera, where a set-up that added instead of reused would show
        // 2 in the second case.
        EXPECT_EQ(countNamed(active, "__vrc__"), 1);
        EXPECT_FALSE(object->shownInTree());
    }
    // Other animations are suspended while the turntable runs.
    EXPECT_EQ(vyr_animation_flag_word(animation(kSpin)->engineAnimation()) & (KAF_HIDDEN | KAF_SUSPENDED),
              uint32_t(KAF_HIDDEN | KAF_SUSPENDED));
}

TEST_F(Animations, TurntableRemovalSoftDeletesAndASecondSetUpRevives)
{
    KNode *root = m_manager->root();
    KCameraNode *active = m_cameras->activeCamera();
    ASSERT_TRUE(m_manager->setupTurntable(KXRSettings(), 0.f, true));
    KAnimationNode *object = turntable(root, "__vro__");
    KAnimationNode *camera = turntable(active, "__vrc__");
    ASSERT_TRUE(object && camera);

    std::vector<KAnimationNode *> deleted;
    int deleteStates = 0;
    // Records the nodes in the order of the signals, so the order can be checked as well as the
    // number.
    QObject::connect(m_manager.get(), &vyrScene_manager::animationDeleted,
                     [&](KAnimationNode *n) { deleted.push_back(n); });
    QObject::connect(m_manager.get(), &vyrScene_manager::deleteStateUpdated, [&] { ++deleteStates; });
    ASSERT_TRUE(m_manager->removeTurntable());
    // The nodes are marked as deleted but still exist, which is why these pointers stay usable for
    // the rest of the test.
    EXPECT_TRUE(object->isDeleted());
    EXPECT_TRUE(camera->isDeleted());
    EXPECT_TRUE(vyr_animation_flag_word(object->engineAnimation()) & VYR_ANIMATION_FLAG_DISABLED);
    // The object turntable is reported before the camera one, while the general state signal comes
    // once for both.
    EXPECT_EQ(deleted, (std::vector<KAnimationNode *>{object, camera}));
    EXPECT_EQ(deleteStates, 1);
    // Removal also lifts the suspension that the set-up put on the other animations.
    EXPECT_EQ(vyr_animation_flag_word(animation(kSpin)->engineAnimation()) & KAF_SUSPENDED, 0u);

    ASSERT_TRUE(m_manager->setupTurntable(KXRSettings(), 0.f, true));
    // The same pointer comes back: the set-up finds the deleted node and revives it, and clears
    // the engine's disabled flag with it.
    EXPECT_EQ(turntable(root, "__vro__"), object);
    EXPECT_FALSE(object->isDeleted());
    EXPECT_FALSE(vyr_animation_flag_word(object->engineAnimation()) & VYR_ANIMATION_FLAG_DISABLED);

    // A camera without its turntable: false, but the object turntable is
    // removed and the notifications finished.
    m_cameras->setActiveCamera(m_cameras->freeCamera() ? m_cameras->freeCamera()
                                                        : m_manager->cameraNode(vyr::ObjectId(50)));
    // The rest makes sense only if the active camera really changed, since the camera turntable
    // hangs under the old one.
    ASSERT_NE(m_cameras->activeCamera(), active);
    deleteStates = 0;
    // The missing camera half decides the return value, but it must not stop the removal of the
    // object half.
    EXPECT_FALSE(m_manager->removeTurntable());
    EXPECT_TRUE(object->isDeleted());
    EXPECT_EQ(deleteStates, 1);
}

TEST_F(Animations, CollectAnimationsSkipsInactiveSets)
{
    const std::vector<KAnimationNode *> all = m_manager->collectAnimations();
    const std::vector<KAnimationNode *> active = m_manager->collectActiveAnimations();
    auto has = [](const std::vector<KAnimationNode *> &list, KAnimationNode *n) {
        return std::find(list.begin(), list.end(), n) != list.end();
    };
    EXPECT_TRUE(has(all, animation(kSpin)));
    EXPECT_TRUE(has(active, animation(kSpin)));
    // Activating set B makes set A inactive, and the spin animation belongs to A.
    m_manager->modelSetManager()->activateModelSets({m_manager->modelSetById(vyr::ObjectId(20))});
    // Collected again because the earlier vectors are snapshots. The active list drops the
    // animation while the full list keeps it, so being inactive is not the same as being deleted.
    EXPECT_FALSE(has(m_manager->collectActiveAnimations(), animation(kSpin)));
    EXPECT_TRUE(has(m_manager->collectAnimations(), animation(kSpin)));
}
