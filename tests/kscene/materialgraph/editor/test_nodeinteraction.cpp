// Editing a graph with the mouse on its canvas: pressing a connected input
// lifts its edge as one undo step (Shift leaves it in place), an Alt drag
// duplicates the selection, and a dropped node output connects only when
// its payload names another live node of the same graph.
#include <gtest/gtest.h>

#include <QtCore/QDataStream>
#include <QtCore/QTimer>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>

#include "kscene/materialgraph/core/graph/kshaderedge.h"
#include "kscene/materialgraph/core/graph/kshadergraph.h"
#include "kscene/materialgraph/core/graph/kshadernode.h"
#include "kscene/materialgraph/ui/editor/canvas/edgeitem.h"
#include "kscene/materialgraph/ui/editor/canvas/kgraphscene.h"
#include "kscene/materialgraph/ui/editor/canvas/kgraphview.h"
#include "kscene/materialgraph/ui/editor/canvas/nodeitem.h"
#include "kscene/materialgraph/ui/editor/canvas/nodeoutputpayload.h"
#include "kscene/materialgraph/core/graphenginefixture.h"

using namespace vyrMaterialGraph;

namespace {

// Drives a KGraphView over a KGraphScene with synthesised mouse events and reads the outcome from
// the graph, the undo stack and the canvas items. SetUp builds the common start: a vyr_noise node
// feeding the surface's diffuse input, with the commit timer fired before the scene gets the
// graph. Tests turn item positions into viewport points through viewPoint, which scrolls the view,
// so a point holds only until the view is centred elsewhere. The drop test skips the mouse and
// hands payloads straight to the surface's item.
const QString kDiffuse = QStringLiteral("diffuse");

class NodeInteraction : public materialgraphtest::GraphEngineFixture {
protected:
    void SetUp() override
    {
        GraphEngineFixture::SetUp();
        g = graph(0);
        ASSERT_NE(g, nullptr);
        noise = g->createNodeOfType(QStringLiteral("vyr_noise"));
        ASSERT_TRUE(noise.isValid());
        edge = g->connect(noise, g->surfaceNodeId(), kDiffuse, -1);
        ASSERT_TRUE(edge.isValid());
        fireCommitTimer(g);
        scene = std::make_unique<KGraphScene>();
        view = std::make_unique<KGraphView>(scene.get());
        view->resize(900, 600);
        scene->setGraph(g);
        scene->autoAdjustLayout();
        view->show();
        // Lets the show and layout take effect before a test maps item positions to pixels.
        QApplication::processEvents();
    }
    void TearDown() override
    {
        // The view goes before the scene it points to, and both before the base class tears down.
        // Leaving them to the member destructors would be too late, since those run after
        // TearDown.
        view.reset();
        scene.reset();
        GraphEngineFixture::TearDown();
    }
    QPoint viewPoint(QGraphicsItem *item, const QPointF &local)
    {
        // The scene position is fixed first and mapped back after centerOn, because scrolling
        // changes the mapping. The result is in viewport coordinates, which is where the mouse
        // events are sent.
        const QPointF at = item->mapToScene(local);
        view->centerOn(at);
        return view->mapFromScene(at);
    }
    // A press on the socket of `edge` on the surface; the drag it starts is
    // cancelled from inside its own event loop.
    void pressSocketAndCancel(Qt::KeyboardModifiers modifiers)
    {
        NodeItem *surface = scene->itemForNode(g->surfaceNodeId());
        const QPoint at = viewPoint(surface, surface->socketRect(edge).center());
        // Where the platform runs the drag in a loop of its own, Escape
        // ends it; offscreen it ends at once.
        QWindow *window = view->window()->windowHandle();
        // Armed before the press: if the drag runs a nested event loop, mousePress does not return
        // until that loop ends, so only a timer can send Escape. With the view as context, a timer
        // still pending when the view is destroyed never runs.
        QTimer::singleShot(50, view.get(), [window] { QTest::keyClick(window, Qt::Key_Escape); });
        QTest::mousePress(view->viewport(), Qt::LeftButton, modifiers, at);
        QTest::mouseRelease(view->viewport(), Qt::LeftButton, modifiers, at);
    }

    KShaderGraph *g = nullptr;
    NodeId noise;
    EdgeId edge;
    std::unique_ptr<KGraphScene> scene;
    std::unique_ptr<KGraphView> view;
};

TEST_F(NodeInteraction, PressOnAConnectedInputLiftsTheEdgeAndOneUndoRestoresIt)
{
    const int steps = stack.count();
    pressSocketAndCancel(Qt::NoModifier);
    EXPECT_EQ(g->edge(edge), nullptr);
    EXPECT_FALSE(g->sourceNode(g->surfaceNodeId(), kDiffuse).isValid());
    EXPECT_EQ(scene->itemForEdge(edge), nullptr);
    EXPECT_FALSE(scene->halfEdge()->isVisible());
    EXPECT_EQ(stack.count(), steps + 1);
    ASSERT_TRUE(stack.undo());
    // Asks for the input's source rather than the old edge id, so the test does not depend on undo
    // bringing back the same id.
    EXPECT_EQ(g->sourceNode(g->surfaceNodeId(), kDiffuse), noise);
}

TEST_F(NodeInteraction, ShiftPressKeepsTheEdge)
{
    pressSocketAndCancel(Qt::ShiftModifier);
    // The id must still resolve. The source check alone would also pass if a new edge from the
    // same node had taken its place.
    EXPECT_NE(g->edge(edge), nullptr);
    EXPECT_EQ(g->sourceNode(g->surfaceNodeId(), kDiffuse), noise);
}

TEST_F(NodeInteraction, AltDragBeyondTheStartDistanceDuplicates)
{
    NodeItem *item = scene->itemForNode(noise);
    scene->selectNode(noise);
    const int count = g->nodeIds().size();
    const QPoint from = viewPoint(item, QPointF(100, item->bodyRect().bottom() - 6));
    QTest::mousePress(view->viewport(), Qt::LeftButton, Qt::AltModifier, from);
    // Built by hand because QTest::mouseMove takes neither buttons nor modifiers, and the drag
    // needs the left button and Alt held. sendEvent delivers it before returning.
    const auto moveTo = [&](const QPoint &to) {
        QMouseEvent move(QEvent::MouseMove, to, view->viewport()->mapToGlobal(to), Qt::NoButton, Qt::LeftButton,
                         Qt::AltModifier);
        QApplication::sendEvent(view->viewport(), &move);
    };
    const QPointF before = item->pos();
    moveTo(from + QPoint(1, 0));
    // Gives the 1 ms copy timer time to fire, so a duplicate started by the one-pixel move would
    // show in the count.
    QTest::qWait(10);
    EXPECT_EQ(g->nodeIds().size(), count);
    EXPECT_EQ(item->pos(), before);
    // Two pixels past the limit: with a start distance of 10 the pointer moves 12.
    moveTo(from + QPoint(QApplication::startDragDistance() + 2, 0));
    // The copies are made on a 1 ms timer.
    for (int i = 0; i < 100 && g->nodeIds().size() == count; ++i)
        QTest::qWait(10);
    // The wait gives up after 100 rounds of 10 ms, so a copy that does not appear fails here
    // instead of hanging the test.
    EXPECT_EQ(g->nodeIds().size(), count + 1);
    EXPECT_EQ(item->pos(), before);
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, Qt::AltModifier, from);
    EXPECT_EQ(scene->mouseGrabberItem(), nullptr);
}

TEST_F(NodeInteraction, NodeOutputPayloadMustNameAnotherLiveNodeOfTheGraph)
{
    KShaderGraph *other = graph(1);
    ASSERT_NE(other, nullptr);
    NodeItem *surface = scene->itemForNode(g->surfaceNodeId());
    // Taken once, while `edge` exists; the accepted drop at the end of the table replaces that
    // edge.
    const QPointF socket = surface->socketRect(edge).center();
    const NodeId fresh = g->createNodeOfType(QStringLiteral("vyr_noise"));
    QByteArray withTail = encodeNodeOutput(fresh);
    withTail.append('\0');
    struct Case {
        const char *what;
        QByteArray payload;
        bool connects;
    };
    // The order matters: the one connecting row comes last, because the rows before it expect
    // noise to be feeding the input still.
    const Case cases[] = {
        {"empty", QByteArray(), false},
        {"2 bytes", QByteArray("\\0\\1", 2), false},
        {"trailing byte", withTail, false},
        {"null id", encodeNodeOutput(NodeId()), false},
        {"id of another graph", encodeNodeOutput(other->surfaceNodeId()), false},
        {"the target itself", encodeNodeOutput(g->surfaceNodeId()), false},
        {"a deleted node", encodeNodeOutput(NodeId(0x7fffffff)), false},
        {"a live node of this graph", encodeNodeOutput(fresh), true},
    };
    for (const Case &c : cases) {
        const int edges = g->edgeIds().size();
        EXPECT_EQ(surface->dropNodeOutput(c.payload, socket, QPoint()), c.connects) << c.what;
        EXPECT_EQ(g->sourceNode(g->surfaceNodeId(), kDiffuse), c.connects ? fresh : noise) << c.what;
        EXPECT_EQ(g->edgeIds().size(), edges) << c.what; // a connection replaces the one on the socket
    }
    NodeId id;
    // Decoding takes no graph, so even a negative id comes back unchanged; whether the id names a
    // usable node is for dropNodeOutput to decide.
    EXPECT_TRUE(decodeNodeOutput(encodeNodeOutput(NodeId(-5)), id));
    EXPECT_EQ(id, NodeId(-5));
}

} // namespace
