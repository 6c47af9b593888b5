// vyr.SceneNode against a small tree of the recording host: construction,
// walking, the checks before host calls, dump, and trees that would never
// end.
#include "scripttest.h"

using namespace scripttest;

namespace {

// Drives vyr.SceneNode from Python against a scene tree that exists only as a table in the
// recording host. SetUp() fills the table and binds Python names such as bolt and group to its
// nodes; the tests then evaluate expressions on those names and compare the resulting text, which
// is either a value or an exception. Where a Python result cannot show what reached the host, the
// tests look into the host's list of calls. Expressions of one table share the interpreter and the
// host, so an earlier edit is visible to later ones.
constexpr quint32 kRoot = 1, kGroup = 2, kBolt = 3, kSet = 4, kModel = 5, kAnim = 6, kInner = 7;

// The tree by ID: the root (1) holds the group Lamp (2) and the model set Set A (4). Lamp holds
// the object Bolt (3) and the group Inner (7), Inner holds the animation Spin (6), and Set A holds
// Model (5).
class SceneNodes : public ScriptTest {
protected:
    void SetUp() override
    {
        ScriptTest::SetUp();
        using Node = FakeScriptHost::Node;
        // Each link is stored twice, in the child lists of the upper node and in the parent field
        // of the lower one. Walks down use the first and walks up the second, so a node added here
        // needs both to be found from either side.
        auto &n = m_host.nodes;
        // The parent value 0xFFFFFFFF stands for no parent: getParent() on the root raises an
        // exception.
        n[kRoot] = Node{QStringLiteral("vyr_root"), 1, 0xFFFFFFFFu,
                        {{QStringLiteral("groups"), {kGroup}}, {QStringLiteral("modelsets"), {kSet}}}, {}, {}};
        n[kGroup] = Node{QStringLiteral("Lamp"), 1, kRoot,
                         {{QStringLiteral("objects"), {kBolt}}, {QStringLiteral("groups"), {kInner}}}, {}, {}};
        n[kInner] = Node{QStringLiteral("Inner"), 1, kGroup, {{QStringLiteral("animations"), {kAnim}}}, {}, {}};
        n[kBolt] = Node{QStringLiteral("Bolt"), 2, kGroup, {}, QStringLiteral("Steel"), {}};
        // The host's number for a kind is not always the one Python sees: this model set is 6
        // here, while getKind() returns 4.
        n[kSet] = Node{QStringLiteral("Set A"), 6, kRoot, {{QStringLiteral("models"), {kModel}}}, {}, {}};
        n[kModel] = Node{QStringLiteral("Model"), 5, kSet, {}, {}, {}};
        n[kAnim] = Node{QStringLiteral("Spin"), 0, kInner, {}, {}, QStringLiteral("L")};
        m_host.root = kRoot;
        // The set and its model are reached by walking down from the root, the other nodes by
        // their ID. An error in this script is fatal in SetUp(), so the test body is then skipped
        // instead of failing on undefined names.
        ASSERT_TRUE(runError(*m_context, QStringLiteral("root = vyr.getSceneTree()\n"
                                                        "group = vyr.SceneNode(gid=2)\n"
                                                        "bolt = vyr.SceneNode(oid=3)\n"
                                                        "anim = vyr.SceneNode(aid=6)\n"
                                                        "mset = [c for c in root.getChildren() if c.isModelSet()][0]\n"
                                                        "model = mset.getChildren()[0]\n"
                                                        "inner = vyr.SceneNode(gid=7)\n"))
                        .isEmpty());
    }
    // Compares each expression with its expected text, in order. A mismatch prints the expression
    // and the remaining cases still run.
    void expectAll(std::initializer_list<std::pair<const char *, const char *>> cases)
    {
        for (const auto &c : cases)
            EXPECT_EQ(eval(QString::fromUtf8(c.first)), QString::fromUtf8(c.second)) << c.first;
    }
};

// The ID 4294967295 is 0xFFFFFFFF and counts as no ID at all, so it gives the same message as a
// call without arguments. The three invalid IDs do exist in the tree but belong to another kind: 3
// is an object, 2 is a group.
TEST_F(SceneNodes, ConstructionAndKinds)
{
    // The last entry of bolt's path has bolt's ID 3 but kind 1 instead of 2, and therefore
    // compares unequal to bolt. Two nodes made from the same object ID must be equal and hash
    // alike: one finds the other's dictionary entry, and a set of bolt, its twin and group has two
    // members.
    expectAll({
        {"vyr.SceneNode()", "Exception: Must specify a group, object, or animation ID!"},
        {"vyr.SceneNode(gid=1, oid=3)", "Exception: Must specify either a group, object, or animation ID! Not two or more kinds."},
        {"vyr.SceneNode(gid=4294967295)", "Exception: Must specify a group, object, or animation ID!"},
        {"vyr.SceneNode(gid=3)", "Exception: Invalid group ID!"},
        {"vyr.SceneNode(oid=2)", "Exception: Invalid object ID!"},
        {"vyr.SceneNode(aid=2)", "Exception: Invalid animation ID!"},
        {"bolt.isObject(), bolt.getKind(), bolt.getID()", "(True, 2, 3)"},
        {"bolt.getPath()[-1].getID(), bolt.getPath()[-1].getKind(), bolt.getPath()[-1] == bolt", "(3, 1, False)"},
        {"mset.getKind(), model.isModel(), anim.isAnimation(), root.isGroup()", "(4, True, True, True)"},
        {"repr(bolt) == '<vyr.SceneNode object at 0x%x, name: \"Bolt\", kind: Part>' % id(bolt)", "True"},
        {"str(mset).endswith('name: \"Set A\", kind: ModelSet>')", "True"},
        {"{vyr.SceneNode(oid=3): 'x'}[bolt]", "'x'"},
        {"len({bolt, vyr.SceneNode(oid=3), group})", "2"},
        {"bolt < group", "Exception: Comparison not implemented: <"},
        {"bolt >= group", "Exception: Comparison not implemented: >="},
        {"bolt == 3", "Exception: Other value of comparison == must be a vyr.SceneNode!"},
    });
}

// Model sets are listed before groups and groups before objects, the reverse of how the fixture
// writes them down. In a dump each level is indented by four more spaces, and nodes other than
// groups carry their kind in parentheses.
TEST_F(SceneNodes, WalkingTheTree)
{
    // A group with one object child.
    m_host.nodes[8] = FakeScriptHost::Node{QStringLiteral("Holder"), 1, kRoot, {{QStringLiteral("objects"), {kBolt}}}, {}, {}};
    // Holder lists Bolt while Bolt's parent field still names Lamp. The dump of Holder shows Bolt
    // and bolt.getParent() gives Lamp, so the two directions are read independently.
    expectAll({
        {"[(c.getName(), c.getKind()) for c in root.getChildren()]", "[('Set A', 4), ('Lamp', 1)]"},
        {"bolt.getChildren()", "Exception: Only a group can have children!"},
        {"root.getParent()", "Exception: No parent found for node!"},
        {"bolt.getParent().getName(), bolt.getParent().getKind()", "('Lamp', 1)"},
        {"len(root.getPath())", "1"},
        {"anim.getPath(True)", "('vyr_root', 'Lamp', 'Inner', 'Spin')"},
        {"anim.isDescendantOf(group), bolt.isDescendantOf(group), group.isDescendantOf(group)", "(True, True, False)"},
        {"bolt.isDescendantOf(bolt)", "Exception: Group node must be an actual group/model set/model!"},
        {"bolt.isDescendantOf()", "Exception: Group must be specified!"},
        {"bolt.isDescendantOf(None)", "Exception: Group must be a vyr.SceneNode object!"},
        {"group.moveToGroup(inner)", "Exception: Cannot move group to descendant of itself!"},
        {"bolt.moveToGroup(bolt)", "Exception: Group node must be an actual group!"},
        {"group.moveToGroup(group)", "True"},
        {"[n.getName() for n in root.find(types=2)]", "[]"},
        {"[n.getName() for n in group.find(types=[2])]", "['Bolt']"},
        {"group.find(types=(0,))", "Exception: Invalid node type: 0"},
        {"group.find(types=6)", "Exception: Invalid node type: 6"},
        {"group.find(depth=0)", "Exception: Depth must be either -1 or larger than 0!"},
        {"group.find(depth=-2)", "Exception: Depth must be either -1 or larger than 0!"},
        {"group.find(name=[])", "Exception: Cannot be empty!"},
        {"bolt.find()", "Exception: find() can only be invoked on a group!"},
        {"group.dump()", "'+ Lamp\\n    + Inner\\n        + Spin (Animation)\\n    + Bolt (Part)\\n'"},
        {"inner.dump()", "'+ Inner\\n    + Spin (Animation)\\n'"},
        {"mset.dump()", "'+ Set A (ModelSet)\\n    + Model (Model)\\n'"},
        {"vyr.SceneNode(gid=8).dump()", "'+ Holder\\n    + Bolt (Part)\\n'"},
    });
    // The recorded text shows a list with one empty name and an empty list alike, as [].
    EXPECT_TRUE(m_host.calls.contains(QStringLiteral("nodeFind(2,[],[],0,-1)"))) << "one empty name, no materials";
    // A node is not its own descendant, so moving group to itself gets past the descendant check
    // and reaches the host.
    EXPECT_TRUE(m_host.calls.contains(QStringLiteral("nodeMoveToGroup(2,2)")));
}

// Some cases break two rules at once and so fix the order of the checks:
// root.duplicate(amount='x') complains about the root, not the amount, and mset.setRenderLayer(5)
// about the kind of node, not the number.
TEST_F(SceneNodes, EditsCheckTheirArgumentsFirst)
{
    // A matrix of a class derived from vyrmath.Matrix is refused, so the type has to match
    // exactly. Without the absolute argument a transformation is relative, as the messages for
    // mset and anim show. The centre is the middle of the bounding box: from (0, 0, 0) to (2, 4,
    // 6) it is (1, 2, 3).
    expectAll({
        {"bolt.setMaterial()", "Exception: Must specify a material!"},
        {"bolt.setMaterial('steel')", "Exception: Unknown material!"},
        {"bolt.setMaterial('Brass'), bolt.getMaterial()", "(None, 'Steel')"},
        {"bolt.applyTransform()", "Exception: Must specify a transformation matrix!"},
        {"bolt.applyTransform(type('M', (vyrmath.Matrix,), {})())", "Exception: Must specify a transformation matrix!"},
        {"group.applyTransform(vyrmath.Matrix(), absolute=True)",
         "Exception: Absolute transformations can only be applied to object nodes!"},
        {"mset.applyTransform(vyrmath.Matrix())",
         "Exception: Relative transformations can only be applied to object nodes, groups, and models!"},
        {"anim.applyTransform(vyrmath.Matrix())",
         "Exception: Relative transformations can only be applied to object nodes, groups, and models!"},
        {"bolt.applyTransform(vyrmath.Matrix().makeIdentity().translate(vyrmath.Vector((1, 2, 3))), True)", "None"},
        {"root.duplicate(amount='x')", "Exception: Can't duplicate root node!"},
        {"bolt.duplicate(0)", "Exception: Duplicate amount must be a positive number greater than zero!"},
        {"[(n.getID(), n.getKind()) for n in bolt.duplicate(2)]", "[(100, 1), (101, 1)]"},
        {"[v.val() for v in bolt.getBoundingBox()]", "[(0.0, 0.0, 0.0), (2.0, 4.0, 6.0)]"},
        {"bolt.getCenter().val()", "(1.0, 2.0, 3.0)"},
        {"bolt.centerAndFit()", "Exception: Could not center-and-fit! Make sure active camera isn't locked!"},
        {"bolt.hide(), bolt.isHidden(), bolt.show(), bolt.isHidden()", "(None, True, None, False)"},
        {"bolt.lock(), bolt.isLocked(), bolt.select(), bolt.isSelected()", "(None, True, None, True)"},
        {"anim.getRenderLayer()", "Exception: getRenderLayer() can only be invoked on a part or group!"},
        {"mset.setRenderLayer(5)", "Exception: setRenderLayer() can only be invoked on a part or group!"},
        {"bolt.getRenderLayer()", "None"},
        {"bolt.setRenderLayer('Front'), bolt.getRenderLayer()", "(None, 'Front')"},
        {"bolt.setName('Screw'), bolt.getName()", "(None, 'Screw')"},
    });
    // The recording host leaves Bolt's material at Steel, so the call list is what shows that
    // Brass got through.
    EXPECT_TRUE(m_host.calls.contains(QStringLiteral("nodeSetMaterial(3,Brass)")));
    EXPECT_TRUE(m_host.calls.contains(QStringLiteral("nodeApplyTransform(3,1,1)")));
}

TEST_F(SceneNodes, ACyclicOrEndlessTreeEndsWithAnException)
{
    // The inner group lists the outer one as its child, and the outer one
    // names the inner one as its parent.
    m_host.nodes[kInner].children[QStringLiteral("groups")] = {kGroup};
    m_host.nodes[kGroup].parent = kInner;
    // The repeated node tells which way each walk goes. dump() goes down from 2 to 7 and meets 2
    // again. isDescendantOf(inner) searches down from the given group, 7 to 2 to 7, and so names
    // 7. getPath() climbs from bolt through 2 and 7 back to 2.
    expectAll({
        {"group.dump()", "Exception: The scene tree holds node 2 inside its own subtree!"},
        {"bolt.isDescendantOf(inner)", "Exception: The scene tree holds node 7 inside its own subtree!"},
        {"bolt.getPath()", "Exception: The scene tree holds node 2 inside its own subtree!"},
        {"root.isDescendantOf(group)", "Exception: The scene tree holds node 2 inside its own subtree!"},
    });
    // A chain too deep to be a scene.
    for (quint32 id = 1000; id < 3000; ++id)
        m_host.nodes[id] = FakeScriptHost::Node{QStringLiteral("g"), 1, id + 1,
                                                {{QStringLiteral("groups"), {id + 1}}}, {}, {}};
    // Each of the 2000 nodes names the next ID both as child and as parent, so one chain serves
    // the walk down and the walk up. No ID repeats, so the check for cycles stays quiet and the
    // depth limit has to end the walk, well before the missing node 3000.
    EXPECT_EQ(eval(QStringLiteral("vyr.SceneNode(gid=1000).dump()")),
              QStringLiteral("Exception: The scene tree is deeper than 1000 levels!"));
    EXPECT_EQ(eval(QStringLiteral("vyr.SceneNode(gid=1000).getPath()")),
              QStringLiteral("Exception: The scene tree is deeper than 1000 levels!"));
}

} // namespace
