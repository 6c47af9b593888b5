// The graph copier and the node removal set on graphs of the fixture scene:
// which edges a copy carries inside, into and out of the selection, the
// copy of a whole upstream subgraph, copying root inputs between materials
// (also into a copied material), and which upstream nodes a removal takes
// with it and gives back on undo.
#include <gtest/gtest.h>

#include "kscene/materialgraph/core/editing/kgraphcopier.h"
#include "kscene/materialgraph/core/editing/noderemovalset.h"
#include "kscene/materialgraph/core/graph/kmaterialnode.h"
#include "kscene/materialgraph/core/graph/kshaderedge.h"
#include "kscene/materialgraph/core/graph/kshadergraph.h"
#include "kscene/materialgraph/core/graph/kshadernode.h"
#include "kscene/materialgraph/core/graph/labelstack.h"
#include "kscene/materialgraph/core/graphenginefixture.h"
#include "kscene/materialgraph/core/qtmessages.h"
#include "kscene/materialgraph/core/types/kshadertype.h"

using namespace vyrMaterialGraph;

namespace {

const QString kColor1 = QStringLiteral("color1");
const QString kColor2 = QStringLiteral("color2");
const QString kDiffuse = QStringLiteral("diffuse");

// Base for every test here. Graphs come from graph(n), where n is the scene's material id. Node
// ids belong to the graph they were made in, so a test that copies must translate them through
// mappedId() before asking the target about them.
class GraphCopier : public materialgraphtest::GraphEngineFixture {
protected:
    // On the cube's diffuse: outside -> a.color1, a -> b.color1 (disabled),
    // b -> diffuse; a and b are what gets copied.
    struct Chain {
        NodeId outside, a, b;
    };
    // Uses EXPECT rather than ASSERT because the fatal macros need a void function and this one
    // returns the ids. A failed connection is therefore reported but the caller carries on with
    // the chain it got.
    Chain buildChain(KShaderGraph *g)
    {
        Chain c{g->createNodeOfType(QStringLiteral("vyr_noise")), g->createNodeOfType(QStringLiteral("vyr_noise")),
                g->createNodeOfType(QStringLiteral("vyr_noise"))};
        EXPECT_TRUE(g->connect(c.outside, c.a, kColor1, -1).isValid());
        const EdgeId inner = g->connect(c.a, c.b, kColor1, -1);
        EXPECT_TRUE(inner.isValid());
        // Disabled on purpose: a copy that rebuilt only the end points would come out enabled, and
        // the tests can tell the difference.
        g->setEdgeEnabled(inner, false);
        EXPECT_TRUE(g->connect(c.b, g->surfaceNodeId(), kDiffuse, -1).isValid());
        return c;
    }
    // Takes the graph as an argument so that one check can be put to the source and the target
    // alike. For an input with no edge the tests expect the invalid NodeId().
    static NodeId sourceOf(KShaderGraph *g, NodeId node, const QString &parameter)
    {
        return g->sourceNode(node, parameter);
    }
};

struct CopyCase {
    const char *name;
    bool otherGraph;
    // What the test asks for, which is not always what it gets: externalInput below holds the
    // outcome.
    bool keepExternal;
    // The copy of a takes its color1 from the outside node.
    bool externalInput;
};

// gtest finds this by argument-dependent lookup and prints the case's name in a failure; without
// it the struct would be shown as raw bytes.
void PrintTo(const CopyCase &c, std::ostream *os) { *os << c.name; }

class GraphCopierCases : public GraphCopier, public testing::WithParamInterface<CopyCase> {};

// Copies a and b out of the chain and checks the three kinds of edge apart: a to b lies inside,
// outside to a comes in, b to the surface goes out. Each case runs the same steps, and only the
// target graph and the keep flag vary.
TEST_P(GraphCopierCases, CopiesTheEdgesInsideAndOnlyWhereAskedTheOnesComingIn)
{
    const CopyCase &c = GetParam();
    KShaderGraph *source = graph(0);
    // In the same-graph cases both pointers name one graph, so whatever the copy adds also shows
    // up in the source's counts.
    KShaderGraph *target = c.otherGraph ? graph(1) : source;
    ASSERT_TRUE(source && target);
    const Chain chain = buildChain(source);
    // Counted after the chain is built and before the copy. Keeping inputs in one graph adds a to
    // b and outside to a, so the end count less 2 must match this; without keeping, only a to b is
    // added, less 1; with another graph the source must not change at all.
    const int sourceEdges = source->edgeIds().size();
    const int targetNodes = target->nodeIds().size();

    KGraphCopier copier(target);
    copier.setSource(source);
    copier.setKeepExternalInputs(c.keepExternal);
    // The request is granted only within one graph, since an edge cannot start at a node of
    // another graph. The source has to be set first, as the answer depends on it.
    EXPECT_EQ(copier.keepExternalInputs(), c.keepExternal && !c.otherGraph);
    copier.copyNodes(QList<NodeId>{chain.a, chain.b});
    // finish() returns the id of the first node's copy; a comes first in the list above, so its
    // copy is expected.
    const NodeId first = copier.finish();

    const NodeId a = copier.mappedId(chain.a);
    const NodeId b = copier.mappedId(chain.b);
    ASSERT_TRUE(a.isValid() && b.isValid());
    EXPECT_EQ(first, a);
    EXPECT_NE(a, chain.a);
    // A node that was not copied has no mapping, even when its edge was kept.
    EXPECT_EQ(copier.mappedId(chain.outside), NodeId());
    // Exactly two more, with kept inputs too: the outside node is shared and not duplicated.
    EXPECT_EQ(target->nodeIds().size(), targetNodes + 2);

    // Inside: the edge with its flag.
    EXPECT_EQ(sourceOf(target, b, kColor1), a);
    const EdgeId inner = target->parameterEdge(b, kColor1);
    ASSERT_TRUE(inner.isValid());
    EXPECT_FALSE(target->isEdgeEnabled(inner));
    // Into the selection: only when kept, onto the very same node.
    EXPECT_EQ(sourceOf(target, a, kColor1), c.externalInput ? chain.outside : NodeId());
    // Out of the selection: never.
    EXPECT_TRUE(target->outputEdges(b).isEmpty());
    // The source keeps what it had (a kept input adds an edge only when
    // source and target are one graph).
    EXPECT_EQ(source->edgeIds().size() - (c.otherGraph ? 0 : (c.externalInput ? 2 : 1)), sourceEdges);
    // The original b must still read the original a and not the copy, which matters most when both
    // live in one graph.
    EXPECT_EQ(sourceOf(source, chain.b, kColor1), chain.a);
}

// All four combinations of the two switches. Only the same graph with inputs kept ends with an
// external input; asking for it across graphs has no effect.
const CopyCase kCopyCases[] = {
    {"SameGraph", false, false, false},
    {"SameGraphKeepingInputs", false, true, true},
    {"OtherGraph", true, false, false},
    {"OtherGraphCannotKeepInputs", true, true, false},
};

// The case names become part of the test names, which is why they are written without spaces or
// punctuation.
INSTANTIATE_TEST_SUITE_P(Cases, GraphCopierCases, testing::ValuesIn(kCopyCases),
                         [](const testing::TestParamInfo<CopyCase> &info) { return std::string(info.param.name); });

// Selects only the last node of the chain and lets the copier find the rest by walking the inputs
// backwards, then copies the lot into another graph.
TEST_F(GraphCopier, UpstreamNodesComeWithTheirInternalEdges)
{
    KShaderGraph *source = graph(0);
    KShaderGraph *target = graph(1);
    const Chain chain = buildChain(source);
    KGraphCopier copier(target);
    copier.setSource(source);
    copier.copyNode(chain.b);
    copier.addUpstreamNodes();
    // b itself, a and outside. The walk has to pass the disabled edge between a and b to reach the
    // last two, so a disabled edge still counts as upstream.
    EXPECT_EQ(copier.selection().size(), 3);
    copier.finish();
    const NodeId outside = copier.mappedId(chain.outside);
    const NodeId a = copier.mappedId(chain.a);
    const NodeId b = copier.mappedId(chain.b);
    ASSERT_TRUE(outside.isValid() && a.isValid() && b.isValid());
    EXPECT_EQ(sourceOf(target, a, kColor1), outside);
    EXPECT_EQ(sourceOf(target, b, kColor1), a);
    EXPECT_FALSE(target->isEdgeEnabled(target->parameterEdge(b, kColor1)));
    // The surface lies downstream of b and was not selected, so the edge from b to it has no
    // counterpart in the target.
    EXPECT_TRUE(target->findNode(b)->outputEdgeList().isEmpty());
}

// Three ways to end up with an empty copy, each in its own block with a fresh copier so that no
// selection carries over. All must give the invalid id and leave the graph's node count as it was.
TEST_F(GraphCopier, NothingToCopyGivesTheInvalidId)
{
    KShaderGraph *g = graph(0);
    const int nodes = g->nodeIds().size();
    {
        KGraphCopier copier(g);
        EXPECT_EQ(copier.finish(), NodeId());
    }
    {
        // A single material's root is not cloned; an unknown id is
        // reported and skipped.
        materialgraphtest::QtMessages log;
        KGraphCopier copier(g);
        copier.copyNode(g->rootNodeId());
        // A freshly drawn id belongs to no node of the graph, which makes it a well-formed id that
        // cannot be found.
        copier.copyNode(NodeId::next());
        EXPECT_EQ(copier.finish(), NodeId());
        // The start and the end of the message are checked apart, so the test does not depend on
        // the id that was drawn.
        EXPECT_TRUE(log.contains(QStringLiteral("Failed to find node")));
        EXPECT_TRUE(log.contains(QStringLiteral(" to clone")));
    }
    {
        KGraphCopier copier(g);
        copier.setSource(nullptr);
        // The surface does exist in the target graph, so it is the missing source alone that
        // leaves nothing to copy.
        copier.copyNode(g->surfaceNodeId());
        EXPECT_EQ(copier.finish(), NodeId());
    }
    EXPECT_EQ(g->nodeIds().size(), nodes);
}

// Looks the source up by material id instead of taking a graph pointer, and checks that the lookup
// gives the manager's own graph object.
TEST_F(GraphCopier, SourceMaterialIsTheManagersGraph)
{
    KGraphCopier copier(graph(0));
    EXPECT_EQ(copier.setSourceMaterial(vyr::MaterialId(2)), graph(2));
    EXPECT_EQ(copier.source(), graph(2));
    copier.setKeepExternalInputs(true);
    // Source and target are now two graphs, so the request made just above is turned down.
    EXPECT_FALSE(copier.keepExternalInputs());
    // No material has this id: the result is null, and finish() below must cope with the failed
    // lookup.
    EXPECT_EQ(copier.setSourceMaterial(vyr::MaterialId(99)), nullptr);
    EXPECT_EQ(copier.finish(), NodeId());
}

TEST_F(GraphCopier, SurfaceInputsFollowTheTargetsColourParameter)
{
    // The textured plastic's diffuse input lands on the cube's diffuse
    // surface through its colour parameter; the cube's old input goes.
    KShaderGraph *from = graph(2);
    KShaderGraph *to = graph(0);
    // A stand-alone input for the cube's surface, there only to be displaced by the copied one.
    const NodeId old = to->createNodeOfType(QStringLiteral("vyr_noise"));
    ASSERT_TRUE(to->connect(old, to->surfaceNodeId(), kDiffuse, -1).isValid());
    const NodeId occlusion = from->sourceNode(from->surfaceNodeId(), kDiffuse);
    ASSERT_TRUE(occlusion.isValid());
    KGraphCopier copier(to);
    copier.setSource(from);
    // No finish() follows: copyRootInputs() does the whole copy itself, and the mapping can be
    // read straight after it.
    ASSERT_TRUE(copier.copyRootInputs(KGraphCopier::SurfaceInputs));
    const NodeId copy = copier.mappedId(occlusion);
    ASSERT_TRUE(copy.isValid());
    // Asked of the target's surface, because the copied input is connected by the role of the
    // parameter and the name is the target's to give.
    const ShaderParameterPtr colour = to->surfaceNode()->colorParameter();
    ASSERT_TRUE(colour);
    EXPECT_EQ(to->sourceNode(to->surfaceNodeId(), colour->name()), copy);
    // The replaced input fed nothing else: pruned.
    EXPECT_EQ(to->findNode(old), nullptr);
    // A valid id alone could belong to any node; the type shows that the texture itself was
    // copied.
    EXPECT_EQ(to->findNode(copy)->type()->name(), QStringLiteral("vyr_occlusion_tex"));
}

// Puts two labels on the source and one on the target, copies the labels over, and compares
// positions through the id mapping. The target must end up with just the two copies.
TEST_F(GraphCopier, LabelsReplaceTheTargetsAtTheirPositions)
{
    KShaderGraph *from = graph(0);
    KShaderGraph *to = graph(1);
    const NodeId first = from->createNodeOfType(QStringLiteral("vyr_advanced"));
    const NodeId second = from->createNodeOfType(QStringLiteral("vyr_plastic_simple"));
    ASSERT_TRUE(from->rootNode()->labelStack().addLabel(first).isValid());
    // A new label goes to the front, so second ends at index 0 and first is pushed to index 1.
    ASSERT_TRUE(from->rootNode()->labelStack().addLabel(second).isValid());
    const NodeId stale = to->createNodeOfType(QStringLiteral("vyr_advanced"));
    ASSERT_TRUE(to->rootNode()->labelStack().addLabel(stale).isValid());

    KGraphCopier copier(to);
    copier.setSource(from);
    ASSERT_TRUE(copier.copyRootInputs(KGraphCopier::Labels));
    // Expected positions, keyed by the id each label has in the target. An invalid id would be one
    // key for every failed mapping, so two missing copies would collapse into a single entry and
    // fail the size check below.
    QHash<NodeId, int32_t> positions;
    // The root's inputs also include the surface edge; the LabelInput flag picks out the labels.
    for (KShaderEdge *e : from->rootNode()->inputEdgeList())
        if (e->parameter() && e->parameter()->hasFlag(ShaderParameter::LabelInput))
            positions.insert(copier.mappedId(e->source()->id()), e->parameterIndex());
    ASSERT_EQ(positions.size(), 2);
    int labels = 0;
    for (KShaderEdge *e : to->rootNode()->inputEdgeList()) {
        if (!e->parameter() || !e->parameter()->hasFlag(ShaderParameter::LabelInput))
            continue;
        ++labels;
        ASSERT_TRUE(positions.contains(e->source()->id()));
        EXPECT_EQ(e->parameterIndex(), positions.value(e->source()->id()));
    }
    // Together with the position check in the loop this means both copies are there and the old
    // label is not.
    EXPECT_EQ(labels, 2);
    // The label edge was the stale node's only output, so replacing it prunes the node as well.
    EXPECT_EQ(to->findNode(stale), nullptr);
}

// Goes through the manager: the last two arguments of copyMaterial() name the material to take
// inputs from and a mask of KGraphCopier's input groups. A mask of 0 must make the copy ignore the
// other material.
TEST_F(GraphCopier, ACopiedMaterialTakesTheRootInputsOfAnother)
{
    // The cube's paint copied with the textured plastic's surface inputs.
    const vyr::MaterialId made = manager->copyMaterial(vyr::MaterialId(0), 0, vyr::MaterialId(2),
                                                       int32_t(KGraphCopier::SurfaceInputs));
    ASSERT_TRUE(made.isValid());
    KShaderGraph *g = manager->graphOf(made);
    ASSERT_NE(g, nullptr);
    // Read through the copy's own colour parameter, as the copied input is attached there.
    const NodeId fed = g->sourceNode(g->surfaceNodeId(), g->surfaceNode()->colorParameter()->name());
    ASSERT_TRUE(fed.isValid());
    EXPECT_EQ(g->findNode(fed)->type()->name(), QStringLiteral("vyr_occlusion_tex"));
    // Without a selection the copy keeps its own inputs.
    const vyr::MaterialId plain = manager->copyMaterial(vyr::MaterialId(0), 0, vyr::MaterialId(2), 0);
    KShaderGraph *p = manager->graphOf(plain);
    ASSERT_NE(p, nullptr);
    // The cube has no diffuse input of its own, so anything found here would have leaked in from
    // the textured plastic.
    EXPECT_FALSE(p->sourceNode(p->surfaceNodeId(), kDiffuse).isValid());
}

// Two ways to lack a second graph: no source other than the target was set, or the source was
// cleared. Both must be refused by the return value.
TEST_F(GraphCopier, RootInputsNeedTwoGraphs)
{
    KGraphCopier same(graph(0));
    EXPECT_FALSE(same.copyRootInputs(KGraphCopier::SurfaceInputs | KGraphCopier::Labels));
    KGraphCopier none(graph(0));
    none.setSource(nullptr);
    EXPECT_FALSE(none.copyRootInputs(KGraphCopier::SurfaceInputs));
}

// ------------------------------------------------------------ removal set

TEST_F(GraphCopier, RemovalTakesUpstreamNodesThatFeedOnlyTheSet)
{
    // The textured plastic: root <- plastic <- occlusion; a noise beside it
    // also fed by a second texture that feeds something outside.
    KShaderGraph *g = graph(2);
    const NodeId plastic = g->surfaceNodeId();
    const NodeId occlusion = g->sourceNode(plastic, kDiffuse);
    const NodeId shared = g->createNodeOfType(QStringLiteral("vyr_noise"));
    const NodeId keeper = g->createNodeOfType(QStringLiteral("vyr_noise"));
    ASSERT_TRUE(occlusion.isValid());
    // shared now feeds the plastic, which will be removed, and with the next line also keeper,
    // which stays. That second output is what must save it.
    ASSERT_TRUE(g->connect(shared, plastic, QStringLiteral("bumpmap"), -1).isValid());
    ASSERT_TRUE(g->connect(shared, keeper, kColor1, -1).isValid());

    NodeRemovalSet set(g);
    set.add(plastic);
    // add() takes only the node it is given; expand() then pulls in the upstream nodes whose
    // outputs all end inside the set.
    set.expand();
    EXPECT_TRUE(set.contains(occlusion));
    EXPECT_FALSE(set.contains(shared));
    // The root is fed by the plastic and is not upstream of it, so the walk never gets there.
    EXPECT_FALSE(set.contains(g->rootNodeId()));
    // The plastic and the occlusion texture, nothing else.
    EXPECT_EQ(set.nodes().size(), 2);
}

TEST_F(GraphCopier, RemovedNodesComeBackWithTheirEdgesOnUndo)
{
    KShaderGraph *g = graph(0);
    const Chain chain = buildChain(g);
    // Commits the building of the chain as a step of its own. Without this the removal would fall
    // into the same pending commit, and one undo would take the chain away too.
    fireCommitTimer(g);
    const int steps = stack.count();
    NodeRemovalSet set(g);
    set.add(chain.b);
    set.expand();
    // Compared as a list, so the order counts: the added node first, then its sources going
    // upstream.
    EXPECT_EQ(set.nodes(), (QList<NodeId>{chain.b, chain.a, chain.outside}));
    set.removeAll();
    // The set still lists its ids after the nodes are gone, which lets the same list be used again
    // after the undo.
    for (NodeId id : set.nodes())
        EXPECT_EQ(g->findNode(id), nullptr);
    EXPECT_FALSE(g->sourceNode(g->surfaceNodeId(), kDiffuse).isValid());
    fireCommitTimer(g);
    // Three nodes and their edges go in one commit, so one undo brings them all back.
    EXPECT_EQ(stack.count(), steps + 1);
    ASSERT_TRUE(stack.undo());
    for (NodeId id : set.nodes())
        EXPECT_NE(g->findNode(id), nullptr);
    // The nodes return under their old ids; that is why the ids noted before the removal can be
    // compared here.
    EXPECT_EQ(g->sourceNode(g->surfaceNodeId(), kDiffuse), chain.b);
    EXPECT_EQ(g->sourceNode(chain.b, kColor1), chain.a);
    EXPECT_EQ(g->sourceNode(chain.a, kColor1), chain.outside);
    EXPECT_FALSE(g->isEdgeEnabled(g->parameterEdge(chain.b, kColor1)));
}

} // namespace
