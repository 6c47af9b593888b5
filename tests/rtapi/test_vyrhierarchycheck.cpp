/*
 * Builds small scene hierarchies by hand, damages chosen links, ids or counts, and compares the
 * messages the checker sends with the exact text expected. The builder keeps items, groups and
 * objects consistent by default, so a message can be traced to the field a test changed. A message
 * capture is opened after the hierarchy is ready and before the check runs. Two entry points are
 * used: one compares stored reference counts with the instances found, the other also hands back
 * the counts per source object.
 */
#include <gtest/gtest.h>

#include <deque>
#include <string>

#include "rtapi/geometry/vyrhierarchycheck.h"
#include "support/testsupport.h"

namespace {

// Instances answer their source object.
struct Instance : vyrObject {
    vyrObject *source = nullptr;
    vyrObject *instance_source() override { return source; }
};

// Builds a hierarchy by hand; every record lives as long as the builder.
class Hierarchy {
public:
    vyrGroup root;
    vyrMaterial material;

    Hierarchy() { root.name = name("root"); }

    // Appends at the tail by following the next links to the first null one. The order of the
    // calls is therefore the order of the list, which the tests on message order and first-seen
    // order rely on.
    vyrGroup_item *add(vyrGroup &g, int32_t kind, void *ref, uint32_t id)
    {
        vyrGroup_item &item = m_items.emplace_back();
        item.kind = kind;
        item.ref = ref;
        item.id = id;
        item.parent = &g;
        vyrGroup_item **link = &g.first_item;
        while (*link)
            link = &(*link)->next;
        *link = &item;
        return &item;
    }

    // Links the group both ways: the parent's list gets an item that refers to the group, and
    // own_item points back at that same item.
    vyrGroup &group(vyrGroup &parent, const char *n)
    {
        vyrGroup &g = m_groups.emplace_back();
        g.name = name(n);
        g.parent = &parent;
        g.own_item = add(parent, VYR_ITEM_GROUP, &g, next());
        return g;
    }

    // The object and its list item share one id. A test that wants a mismatch overwrites o.id
    // afterwards and leaves the item's id as it was.
    vyrObject &object(vyrGroup &g, const char *n)
    {
        vyrObject &o = m_objects.emplace_back();
        o.name = name(n);
        o.parent = &g;
        o.material = &material;
        o.id = next();
        add(g, VYR_ITEM_OBJECT, &o, o.id);
        return o;
    }

    Instance &instance(vyrGroup &g, const char *n, vyrObject *source)
    {
        Instance &p = m_instances.emplace_back();
        p.name = name(n);
        p.parent = &g;
        p.material = &material;
        p.source = source;
        p.id = next();
        add(g, VYR_ITEM_INSTANCE, &p, p.id);
        return p;
    }

private:
    // The returned pointer goes into the string held by m_names, so a name stays valid as long as
    // the builder does.
    char *name(const char *n) { return m_names.emplace_back(n).data(); }
    uint32_t next() { return m_nextId++; }

    // Deques, because growing at the end does not move existing elements. The records point at one
    // another, and vectors would leave those pointers dangling after a reallocation.
    std::deque<std::string> m_names;
    std::deque<vyrGroup_item> m_items;
    std::deque<vyrGroup> m_groups;
    std::deque<vyrObject> m_objects;
    std::deque<Instance> m_instances;
    uint32_t m_nextId = 1;
};

TEST(HierarchyCheck, ConsistentHierarchyIsQuiet)
{
    Hierarchy h;
    vyrGroup &g = h.group(h.root, "g");
    vyrObject &source = h.object(g, "source");
    // Matches the two instances below, one of them in a nested group, so the count has to span the
    // whole tree.
    source.ref_count = 2;
    h.instance(g, "i1", &source);
    h.instance(h.group(g, "sub"), "i2", &source);

    testsupport::MessageCapture capture;
    vyr_reference_count_check(&h.root);
    EXPECT_TRUE(capture.messages().empty()) << capture.all();
}

TEST(HierarchyCheck, ReferenceCountMismatch)
{
    Hierarchy h;
    vyrObject &source = h.object(h.root, "wheel");
    source.ref_count = 1;
    h.instance(h.root, "w1", &source);
    h.instance(h.root, "w2", &source);

    testsupport::MessageCapture capture;
    vyr_reference_count_check(&h.root);
    ASSERT_EQ(capture.messages().size(), 1u);
    EXPECT_EQ(capture.messages()[0].level, VYR_MSG_CRITICAL);
    EXPECT_EQ(capture.messages()[0].text, "Mismatching reference count for object \"wheel\" 1 (actual is 2)\n");
}

TEST(HierarchyCheck, OldAccelerationStructureOnlyBelowTheRoot)
{
    Hierarchy h;
    // The same kind of item is placed in the root and in a subgroup; the single warning names the
    // subgroup.
    h.add(h.root, VYR_ITEM_OLD_ACCELERATION, nullptr, 90);
    vyrGroup &sub = h.group(h.root, "sub");
    h.add(sub, VYR_ITEM_OLD_ACCELERATION, nullptr, 91);

    testsupport::MessageCapture capture;
    vyr_reference_count_check(&h.root);
    ASSERT_EQ(capture.messages().size(), 1u);
    EXPECT_EQ(capture.messages()[0].level, VYR_MSG_WARNING);
    EXPECT_EQ(capture.messages()[0].text,
              "Check hierarchy. Found old style acceleration structure in group \"sub\"\n");
}

TEST(HierarchyCheck, EachFindingIsReportedInWalkOrder)
{
    Hierarchy h;
    // Ids are handed out in order of creation: a is 1, b is 2, orphan 3, moved 4, obj 5, flagged
    // 6, stray 7, body 8 and inner 9. The numbers in the expected messages come from this
    // sequence.
    vyrGroup &a = h.group(h.root, "a");
    vyrGroup &b = h.group(h.root, "b");

    // Instance findings.
    Instance &orphan = h.instance(a, "orphan", nullptr);
    orphan.material = nullptr;
    orphan.parent = nullptr;
    Instance &moved = h.instance(a, "moved", nullptr);
    moved.parent = &b;
    moved.id = 77;
    // Object findings.
    vyrObject &o = h.object(a, "obj");
    o.parent = &b;
    o.id = 55;
    vyrObject &flagged = h.object(a, "flagged");
    for (vyrGroup_item *i = a.first_item; i; i = i->next)
        if (i->ref == &flagged)
            i->flags = VYR_ITEM_FLAG_NOT_IN_PLAIN_GROUP;
    // Group findings: wrong parent, group inside a body group, foreign own item.
    vyrGroup &stray = h.group(a, "stray");
    stray.parent = &b;
    vyrGroup &body = h.group(h.root, "body");
    body.flags = VYR_GROUP_BODY;
    vyrGroup &inner = h.group(body, "inner");
    // The item that lists inner has id 9 while the borrowed own item of b has id 2, which gives [9
    // != 2].
    inner.own_item = b.own_item;

    testsupport::MessageCapture capture;
    vyrObject_counts counts;
    vyr_hierarchy_check(&h.root, counts);
    // The order within one item counts too: for an instance the parent is reported before the id,
    // for an object the id comes first.
    const std::vector<std::string> expected = {
        "Instance \"orphan\" does not have a material\n",
        "Missing parent group for instance \"orphan\" in group \"a\"\n",
        "Instance moved has different parent group b (in a)\n",
        "Found instance \"moved\" with mismatching id (77 != 4)\n",
        "Found object \"obj\" with mismatching id (55 != 5)\n",
        "Object obj has different parent group b (in a)\n",
        "Found object \"flagged\" in group \"a\"\n",
        "Bad parent group for group \"stray\" (should be \"a\")\n",
        "Found group in body group \"body\"\n",
        "Group_item IDS for this group \"inner\" does not match reference [9 != 2]\n",
    };
    EXPECT_EQ(capture.texts(), expected);
    EXPECT_EQ(capture.count(VYR_MSG_CRITICAL), int(expected.size()));
    // Neither instance has a source, so there is nothing to count.
    EXPECT_TRUE(counts.entries().empty());
}

TEST(HierarchyCheck, AnimationsMustAnimateTheirItem)
{
    Hierarchy h;
    vyrObject &o = h.object(h.root, "spinner");
    vyrGroup_item *item = h.root.first_item;
    // Serves just as a holder for a list of animation items, whose head is then hung on the
    // object.
    vyrGroup animations;
    vyrAnimation good, bad;
    good.target = item;
    h.add(animations, VYR_ITEM_ANIMATION, &good, 100);
    // An item that is not an animation, with a null ref, sits between the two and adds no message.
    // The one message expected comes from bad, whose target is not set.
    h.add(animations, VYR_ITEM_OBJECT, nullptr, 101);
    h.add(animations, VYR_ITEM_ANIMATION, &bad, 102);
    o.first_animation = animations.first_item;

    testsupport::MessageCapture capture;
    vyr_reference_count_check(&h.root);
    EXPECT_EQ(capture.texts(), std::vector<std::string>{"Wrong parent for animation\n"});
}

TEST(HierarchyCheck, CountsInstancedObjectsInFirstSeenOrder)
{
    Hierarchy h;
    vyrObject &x = h.object(h.root, "x");
    vyrObject &y = h.object(h.root, "y");
    // The instance of y comes first, so y leads the entries although x was created earlier.
    h.instance(h.root, "iy", &y);
    h.instance(h.root, "ix", &x);
    h.instance(h.root, "iy2", &y);
    vyrObject_counts counts;
    vyr_hierarchy_check(&h.root, counts);
    ASSERT_EQ(counts.entries().size(), 2u);
    EXPECT_EQ(counts.entries()[0].first, &y);
    EXPECT_EQ(counts.count(&y), 2u);
    EXPECT_EQ(counts.count(&x), 1u);
}

} // namespace
