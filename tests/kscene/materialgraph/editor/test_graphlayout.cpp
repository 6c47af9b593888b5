// The automatic layout on its own graph: edge acceptance, layering by
// successors and the per-layer limit, crossing-free ordering, placement and
// centring on the nodes a layer feeds.
#include <gtest/gtest.h>

#include "kscene/materialgraph/ui/editor/layout/kgraphlayout.h"

using namespace vyrMaterialGraph;

namespace {

// The width is fixed at 200, so with the horizontal gap of 100 that these tests set, neighbouring
// layers sit 300 apart. Only the height varies, and it drives the vertical sums. The default of
// four inputs makes target sockets 0 to 3 valid.
LayoutNode box(int id, double height, int inputs = 4, int priority = 0)
{
    LayoutNode n;
    n.id = NodeId(id);
    n.rect = QRectF(0, 0, 200, height);
    n.inputCount = inputs;
    n.priority = priority;
    return n;
}

// Positions are written into the graph, so they can still be read from g after the local layout is
// gone. The gaps are 30 between the nodes of one layer and 100 between layers.
void runScene(LayoutGraph &g, const QPointF &origin)
{
    KGraphLayout layout(g);
    layout.setMaxPerLayer(8);
    layout.setSpacing(30, 100);
    layout.setOrigin(origin);
    layout.run();
}

TEST(GraphLayout, WorkedExamplePlacesTheTwoSourcesBesideTheRoot)
{
    // Ids chosen so that B sorts before A: the ordering must still put A on top.
    LayoutGraph g;
    g.addNode(box(5, 92, 2, 30));
    g.addNode(box(9, 116));
    g.addNode(box(3, 136));
    ASSERT_TRUE(g.addEdge(NodeId(9), 0, NodeId(5), 0));
    ASSERT_TRUE(g.addEdge(NodeId(3), 0, NodeId(5), 1));
    runScene(g, QPointF(500, 300));
    EXPECT_EQ(g.node(NodeId(5))->pos, QPointF(500, 300));
    // The column is 116 + 30 + 136 = 282 high and is centred on the root's middle, 300 + 92 / 2 =
    // 346, so it starts at 346 - 141 = 205. The second node follows at 205 + 116 + 30 = 351, and x
    // is 500 - 200 - 100 = 200.
    EXPECT_EQ(g.node(NodeId(9))->pos, QPointF(200, 205));
    EXPECT_EQ(g.node(NodeId(3))->pos, QPointF(200, 351));
}

TEST(GraphLayout, EdgesThatBreakTheRulesAreRejected)
{
    LayoutGraph g;
    g.addNode(box(1, 92, 2));
    g.addNode(box(2, 92, 2));
    g.addNode(box(3, 92, 2));
    struct Case {
        int source, sourceSocket, target, targetSocket;
        bool accepted;
    };
    // The rows run in order on one graph. The two accepted edges have to come first, because the
    // last row closes a cycle only while both exist. Each box has two inputs, so 2 is the first
    // target socket out of range.
    const Case cases[] = {
        {2, 0, 1, 0, true},  {3, 0, 2, 1, true},
        {1, 0, 1, 0, false}, // self edge
        {4, 0, 1, 0, false}, // unknown end
        {2, 1, 1, 1, false}, // no second output
        {2, 0, 1, 2, false}, // socket out of range
        {2, 0, 1, -1, false}, // no socket on the target
        {1, 0, 3, 0, false}, // closes the cycle 1 <- 2 <- 3 <- 1
    };
    for (const Case &c : cases)
        EXPECT_EQ(g.addEdge(NodeId(c.source), c.sourceSocket, NodeId(c.target), c.targetSocket), c.accepted)
            << c.source << " -> " << c.target;
    // A refused edge must leave no trace, neither in the edge list nor in the neighbour sets.
    EXPECT_EQ(g.edges().size(), 2);
    EXPECT_EQ(g.successors(NodeId(3)), QSet<NodeId>{NodeId(2)});
    EXPECT_EQ(g.predecessors(NodeId(1)), QSet<NodeId>{NodeId(2)});
}

TEST(GraphLayout, NineSourcesGiveEightAndOne)
{
    LayoutGraph g;
    g.addNode(box(1, 92, 9, 30));
    // Sources 2 to 10 fill sockets 0 to 8, which is why the root is given nine inputs.
    for (int i = 2; i <= 10; ++i) {
        g.addNode(box(i, 92));
        ASSERT_TRUE(g.addEdge(NodeId(i), 0, NodeId(1), i - 2));
    }
    KGraphLayout layout(g);
    layout.setMaxPerLayer(8);
    layout.setSpacing(30, 100);
    layout.setOrigin(QPointF(0, 0));
    layout.run();
    ASSERT_EQ(layout.layers().size(), 3);
    EXPECT_EQ(layout.layers()[1].size(), 8);
    ASSERT_EQ(layout.layers()[2].size(), 1);
    // The ninth source feeds the root directly like the others, yet the limit moves it one layer
    // further left, to 0 - 2 * 300 = -600.
    EXPECT_EQ(g.node(layout.layers()[2][0])->pos.x(), -600);
    for (NodeId id : layout.layers()[1])
        EXPECT_EQ(g.node(id)->pos.x(), -300);
}

TEST(GraphLayout, ChainKeepsOneVerticalCentre)
{
    LayoutGraph g;
    g.addNode(box(1, 92, 1, 30));
    g.addNode(box(2, 140, 1));
    g.addNode(box(3, 60, 1));
    g.addEdge(NodeId(2), 0, NodeId(1), 0);
    g.addEdge(NodeId(3), 0, NodeId(2), 0);
    runScene(g, QPointF(40, 10));
    for (int id : {1, 2, 3}) {
        const LayoutNode *n = g.node(NodeId(id));
        // The root's centre is 10 + 92 / 2 = 56. The other heights give different tops for the
        // same centre: 56 - 70 = -14 for node 2 and 56 - 30 = 26 for node 3.
        EXPECT_DOUBLE_EQ(n->pos.y() + n->rect.height() / 2, 56) << id;
        EXPECT_DOUBLE_EQ(n->pos.x(), 40 - 300 * (id - 1)) << id;
    }
}

TEST(GraphLayout, RootOfUnconnectedNodesGoesToTheBottom)
{
    LayoutGraph g;
    g.addNode(box(1, 92, 1, 30));
    g.addNode(box(2, 92));
    g.addNode(box(3, 92));
    KGraphLayout layout(g);
    layout.setSpacing(30, 100);
    layout.setOrigin(QPointF(10, 20));
    layout.run();
    ASSERT_EQ(layout.layers().size(), 1);
    // Without edges the priority of 30 singles out node 1 and puts it last. The first node takes
    // the origin, and each step down is 92 + 30 = 122.
    EXPECT_EQ(layout.layers()[0].last(), NodeId(1));
    EXPECT_EQ(g.node(layout.layers()[0].first())->pos, QPointF(10, 20));
    EXPECT_EQ(g.node(NodeId(1))->pos, QPointF(10, 20 + 2 * 122));
}

TEST(GraphLayout, LayerWithoutSuccessorsCentresOnSceneZero)
{
    LayoutGraph g;
    for (int i = 1; i <= 9; ++i)
        g.addNode(box(i, 100));
    KGraphLayout layout(g);
    layout.setSpacing(30, 100);
    layout.setOrigin(QPointF(0, 500));
    layout.run();
    ASSERT_EQ(layout.layers().size(), 2);
    // Nine nodes overflow the default limit, leaving one for the second layer. It feeds nothing,
    // so there is no centre to align with and 0 is used instead, whatever the origin's y of 500.
    const LayoutNode *ninth = g.node(layout.layers()[1][0]);
    EXPECT_DOUBLE_EQ(ninth->pos.y() + 50, 0);
}

TEST(GraphLayout, CrossingsFollowTheSocketOrder)
{
    LayoutGraph g;
    g.addNode(box(1, 92, 2));
    g.addNode(box(2, 92));
    g.addNode(box(3, 92));
    g.addEdge(NodeId(2), 0, NodeId(1), 1);
    g.addEdge(NodeId(3), 0, NodeId(1), 0);
    KGraphLayout layout(g);
    const QList<NodeId> previous{NodeId(1)};
    // The count needs only the graph's edges and the two orders, so it works before run(). Node 3
    // feeds socket 0 and node 2 socket 1; with node 2 on top the two edges cross once.
    EXPECT_EQ(layout.countCrossings({NodeId(3), NodeId(2)}, previous), 0);
    EXPECT_EQ(layout.countCrossings({NodeId(2), NodeId(3)}, previous), 1);
    runScene(g, QPointF());
    EXPECT_LT(g.node(NodeId(3))->pos.y(), g.node(NodeId(2))->pos.y());
}

TEST(GraphLayout, DiamondCentresTheSharedSourceOnBothItFeeds)
{
    LayoutGraph g;
    g.addNode(box(1, 92, 2, 30));
    g.addNode(box(2, 92, 1));
    g.addNode(box(3, 200, 1));
    g.addNode(box(4, 92, 1));
    g.addEdge(NodeId(2), 0, NodeId(1), 0);
    g.addEdge(NodeId(3), 0, NodeId(1), 1);
    g.addEdge(NodeId(4), 0, NodeId(2), 0);
    g.addEdge(NodeId(4), 0, NodeId(3), 0);
    runScene(g, QPointF());
    const LayoutNode *a = g.node(NodeId(2));
    const LayoutNode *b = g.node(NodeId(3));
    // The middle layer is 92 + 30 + 200 = 322 high around the root's centre of 46, so it spans
    // -115 to 207. The middle of that union is 46 again, which puts the shared source's top at 0.
    const QRectF both = a->rect.translated(a->pos).united(b->rect.translated(b->pos));
    const LayoutNode *c = g.node(NodeId(4));
    EXPECT_DOUBLE_EQ(c->pos.x(), -600);
    EXPECT_DOUBLE_EQ(c->pos.y() + 46, both.center().y());
}

TEST(GraphLayout, EmptyGraphHasNoLayers)
{
    LayoutGraph g;
    KGraphLayout layout(g);
    layout.setMaxPerLayer(1); // ignored
    // With no nodes there is no first layer to place, and run() still has to return normally.
    layout.run();
    EXPECT_TRUE(layout.layers().isEmpty());
}

} // namespace
