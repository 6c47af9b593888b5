/*
 * Exercises the scene nodes directly: naming, child order, animation kinds, edge ranges, visitors,
 * model sets and animation flags. Tests of plain tree behaviour wrap LooseGroup objects in nodes
 * with a null scene manager, while the TEST_F cases use the SceneDoc fixture and call rebuild()
 * before they look up a node. Within a test, later checks build on the state left by earlier ones,
 * so the order of statements matters.
 */
#include <gtest/gtest.h>

#include <memory>

#include "kscene/scene/nodes/kanimationnode.h"
#include "kscene/scene/nodes/kgroupnode.h"
#include "kscene/scene/nodes/kpartnode.h"
#include "scenedoctest.h"
#include "vyrrender/core/vyrrender.h"
#include "vyrrender/scene/vyrscene.h"
#include "vyrrender/scene/vyrscenedoc.h"

using scenedoctest::SceneDoc;

namespace {

// An engine group outside any scene, for nodes without a scene manager.
struct LooseGroup {
    // item.ref points into this same object and the destructor frees the duplicated name, so an
    // instance must not be copied and has to outlive the node built on its item.
    explicit LooseGroup(const char *name, uint32_t flags = 0)
    {
        group.name = vyr_string_dup(name);
        group.flags = flags;
        item.kind = VYR_ITEM_GROUP;
        item.ref = &group;
        item.id = 0xFFFFFFFFu;
    }
    ~LooseGroup() { vyr_free(group.name); }

    vyrGroup group;
    vyrGroup_item item;
};

} // namespace

TEST(GroupNode, NameMarkers)
{
    struct Case {
        const char *engineName;
        uint32_t flags;
        const char *name;
        bool noCollapse;
    };
    // The name is cut at the :--vyr-- marker, and --nocollapse-- counts only behind it: in the
    // third row it stands in front and stays part of the name. KGF_NO_COLLAPSE has the same effect
    // without any text.
    const Case cases[] = {
        {"Body:--vyr--", 0, "Body", false},
        {"Body:--vyr----nocollapse--", 0, "Body", true},
        {"Body--nocollapse--:--vyr--", 0, "Body--nocollapse--", false},
        {"Body:--vyr--", KGF_NO_COLLAPSE, "Body", true},
        {"Plain", 0, "Plain", false},
    };
    for (const Case &c : cases) {
        LooseGroup engine(c.engineName, c.flags);
        KGroupNode node(nullptr, &engine.item, nullptr);
        EXPECT_EQ(node.name().toStdString(), c.name) << c.engineName;
        EXPECT_EQ(node.noCollapse(), c.noCollapse) << c.engineName;
    }
}

TEST(KNodeTree, ChildOrderSiblingsAndAncestry)
{
    // Declared before the nodes, so the engine groups are destroyed after them.
    LooseGroup r("r"), a("a"), b("b"), c("c");
    KGroupNode root(nullptr, &r.item, nullptr);
    auto *na = new KGroupNode(nullptr, &a.item, &root);
    auto *nb = new KGroupNode(nullptr, &b.item, &root);
    auto *nc = new KGroupNode(nullptr, &c.item, nullptr);
    root.insertChildAfter(nb, nullptr);
    root.insertChildAfter(na, nullptr); // front
    KGroupNode stray(nullptr, &r.item, nullptr);
    root.insertChildAfter(nc, &stray); // not a child: end
    EXPECT_EQ(root.children(), (std::vector<KNode *>{na, nb, nc}));
    EXPECT_EQ(nc->parent(), &root);
    EXPECT_EQ(na->previousSibling(), nullptr);
    EXPECT_EQ(nc->previousSibling(), nb);
    EXPECT_TRUE(na->isDescendantOf(&root));
    EXPECT_FALSE(na->isDescendantOf(na));
    EXPECT_EQ(root.findByName(QStringLiteral("b")), nb);
    EXPECT_EQ(root.findByName(QStringLiteral("B")), nullptr);
    // Rows skip deleted and collapsed siblings.
    na->setDeleted(true, false);
    // With na deleted, nb moves up from row 1 to row 0. Below, na is merely left out of the tree,
    // and nc, the third child, gets row 1.
    EXPECT_EQ(nb->treeRow(), 0);
    na->setDeleted(false, false);
    na->setShownInTree(false);
    EXPECT_EQ(nc->treeRow(), 1);
    // nb and nc lie below root, so root alone remains. With no ancestor in the list, both stay in
    // the order given.
    EXPECT_EQ(topmostNodes({nb, &root, nc}), (std::vector<KNode *>{&root}));
    EXPECT_EQ(topmostNodes({nc, nb}), (std::vector<KNode *>{nc, nb}));
    EXPECT_TRUE(root.removeChild(nc));
    EXPECT_FALSE(root.removeChild(nc));
    // Root no longer lists nc after the removal, so the test has to delete it.
    delete nc;
}

TEST(AnimationKinds, NamesReadAndWritten)
{
    struct Case {
        const char *installer;
        int kind;
        const char *written;
    };
    // Two spellings can read as one kind but only one is written back: dolly returns as
    // dolly_inverted. Lookup is case-sensitive, so Turntable falls back to the FBX kind.
    const Case cases[] = {
        {"dolly", KAK_DOLLY_INVERTED, "dolly_inverted"},   {"dolly_inverted", KAK_DOLLY_INVERTED, "dolly_inverted"},
        {"vr_object", KAK_VR, "vr"},                       {"turntable", KAK_TURNTABLE, "turntable"},
        {"Turntable", KAK_FBX_ANIMATION, "fbx_animation"}, {"studio_switch_event", 16, "studio_switch_event"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(animationKindFromName(c.installer), c.kind) << c.installer;
        EXPECT_STREQ(animationKindName(c.kind), c.written) << c.installer;
    }
    EXPECT_STREQ(animationKindName(17), "");
    EXPECT_EQ(animationNameFor(KAK_VR_CAMERA, nullptr, QStringLiteral("Look")), QByteArray("Look"));
}

TEST(RoundedEdges, MergeSkipsInvalidRanges)
{
    KRoundedEdgeRange total;
    total.merge(KRoundedEdgeRange());
    EXPECT_FALSE(total.valid);
    total.merge({true, 2.f, 2.f, 40.f, 40.f});
    total.merge(KRoundedEdgeRange());
    // The smaller minimum and the larger maximum win: radii 2..2 and 1..1 give 1..2, angles 40..40
    // and 60..60 give 40..60. The invalid range merged in between must leave the limits alone.
    total.merge({true, 1.f, 1.f, 60.f, 60.f});
    EXPECT_TRUE(total.valid);
    EXPECT_EQ(total.minRadius, 1.f);
    EXPECT_EQ(total.maxRadius, 2.f);
    EXPECT_EQ(total.minAngle, 40.f);
    EXPECT_EQ(total.maxAngle, 60.f);
}

namespace {

// Records part names in visiting order and can refuse one group by name; otherwise both overrides
// defer to the base visitor.
class CountingVisitor : public KNodeVisitor {
public:
    bool visitPart(KNode *node) override
    {
        parts.push_back(node->name().toStdString());
        return KNodeVisitor::visitPart(node);
    }
    bool visitGroup(KNode *node) override { return node->name() != skip && KNodeVisitor::visitGroup(node); }

    QString skip;
    std::vector<std::string> parts;
};

} // namespace

TEST_F(SceneDoc, VisitorsSkipInactiveSetsAndRefusedGroups)
{
    m_manager->rebuild();
    CountingVisitor all;
    m_manager->root()->accept(all);
    EXPECT_EQ(all.parts, (std::vector<std::string>{"Panel", "Wheels", "Bolt", "Lamp"}));
    CountingVisitor noBody;
    noBody.skip = QStringLiteral("Body");
    m_manager->root()->accept(noBody);
    // Panel, Wheels and Bolt all hang below Body, Bolt by way of Holder, so refusing Body drops
    // the three together.
    EXPECT_EQ(noBody.parts, (std::vector<std::string>{"Lamp"}));
}

TEST_F(SceneDoc, GroupMaterialAndModelSetActivation)
{
    m_manager->rebuild();
    EXPECT_EQ(node(11)->materialId().value, 0);
    EXPECT_STREQ(node(11)->materialName(), "Red");
    EXPECT_EQ(m_manager->root()->materialId().value, -1);
    KModelSetNode *b = m_manager->modelSetById(vyr::ObjectId(20));
    std::vector<KModelSetNode *> updated;
    QObject::connect(m_manager.get(), &vyrScene_manager::modelSetUpdated,
                     [&updated](KModelSetNode *set) { updated.push_back(set); });
    EXPECT_TRUE(b->isDeleted());
    b->setActive(true);
    EXPECT_FALSE(b->isDeleted());
    EXPECT_FALSE(b->isHidden());
    // Activation has to clear the inactive and hidden bits as well as set the active one; the mask
    // ignores unrelated flags.
    EXPECT_EQ(b->groupFlags() & (KGF_ACTIVE | KGF_INACTIVE | KGF_HIDDEN), uint32_t(KGF_ACTIVE));
    EXPECT_EQ(updated, std::vector<KModelSetNode *>{b});
}

TEST_F(SceneDoc, AnimationTimesAndLocks)
{
    m_manager->rebuild();
    KAnimationNode *spin = node(60)->asAnimation();
    ASSERT_NE(spin, nullptr);
    EXPECT_EQ(spin->parent(), node(12));
    EXPECT_EQ(spin->animationKind(), KAK_TURNTABLE);
    EXPECT_EQ(spin->linkId(), 1);
    EXPECT_FLOAT_EQ(spin->duration(), 4.f);
    spin->setStartTime(-2.f);
    EXPECT_FLOAT_EQ(spin->startTime(), 0.f);
    spin->setLocked(true, false);
    // The lock refuses the first call, and true as the second argument overrides it.
    EXPECT_FALSE(spin->hide(false, false));
    EXPECT_TRUE(spin->hide(false, true));
    EXPECT_TRUE(spin->isHidden());
    // Suspension leaves hidden animations alone and resumes only its own.
    KAnimationNode *fade = node(61)->asAnimation();
    m_manager->root()->suspendAnimations();
    // The suspended bit marks what the suspension itself hid, which is how resumeAnimations knows
    // to leave spin hidden.
    EXPECT_EQ(vyr_animation_flag_word(fade->engineAnimation()), uint32_t(KAF_HIDDEN | KAF_SUSPENDED));
    EXPECT_EQ(vyr_animation_flag_word(spin->engineAnimation()), uint32_t(KAF_HIDDEN | KAF_LOCKED));
    m_manager->root()->resumeAnimations();
    EXPECT_EQ(vyr_animation_flag_word(fade->engineAnimation()), 0u);
    EXPECT_EQ(vyr_animation_flag_word(spin->engineAnimation()), uint32_t(KAF_HIDDEN | KAF_LOCKED));
    // The camera's event is no part's animation: the root lists none.
    std::vector<KAnimationNode *> animations;
    m_manager->root()->collectAnimations(animations);
    EXPECT_EQ(animations, (std::vector<KAnimationNode *>{fade, spin}));
}
