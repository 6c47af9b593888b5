// The graph canvas over a live material graph of the fixture scene: item
// geometry, the scene following the graph's notifications, its editing
// actions through the items a user selects in the view, the one-step undo
// of emptying the graph, and the view's zoom.
#include <gtest/gtest.h>

#include <cmath>

#include <QtGui/QWheelEvent>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QAction>
#include <QtWidgets/QMenu>
#include <QtCore/QDataStream>
#include <QtCore/QMimeData>
#include <QtCore/QTimer>

#include "kscene/materialgraph/core/graph/kmaterialnode.h"
#include "kscene/materialgraph/core/graph/kshaderedge.h"
#include "kscene/materialgraph/core/graph/kshadergraph.h"
#include "kscene/materialgraph/core/graph/kshadernode.h"
#include "kscene/materialgraph/core/types/kshadertype.h"
#include "kscene/materialgraph/ui/editor/canvas/edgegeometry.h"
#include "kscene/materialgraph/ui/editor/canvas/edgeitem.h"
#include "kscene/materialgraph/ui/editor/canvas/kgraphscene.h"
#include "kscene/materialgraph/ui/editor/canvas/kgraphview.h"
#include "kscene/materialgraph/ui/editor/canvas/nodeitem.h"
#include "kscene/materialgraph/core/graphenginefixture.h"
#include "vyrwidgets/dialogs/kdontshowagaindialog.h"
#include "vyrcore/kmimetypes.h"
#include "support/testsupport.h"

using namespace vyrMaterialGraph;

namespace {

// Drives the canvas with mouse, wheel, menu and drop events as well as scene actions, then checks
// the graph, the items and the undo stack against each other. For each fixture test the engine
// comes up first, then a scene and a small view are built over graph 0, and they are taken down in
// reverse. Changes run both ways: graph edits must create or remove items, and item edits must
// reach the graph. Most edits are compared at once, while fireCommitTimer() marks where earlier
// edits become their own undo step. The geometry and style sheet tests do without the engine.
class GraphCanvas : public materialgraphtest::GraphEngineFixture {
protected:
    void SetUp() override
    {
        GraphEngineFixture::SetUp();
        g = graph(0);
        // A fatal failure in SetUp keeps the test body from running, so tests can use the graph
        // without checking it again.
        ASSERT_NE(g, nullptr);
        scene = std::make_unique<KGraphScene>();
        view = std::make_unique<KGraphView>(scene.get());
        view->resize(400, 300);
        scene->setGraph(g);
        view->show();
        // Lets the view settle at its size before a test maps points through it.
        QApplication::processEvents();
    }
    void TearDown() override
    {
        // The hook can hold references to the finished test's local variables, so it must not stay
        // installed for the next one.
        KDontShowAgainDialog::setAnswerHook({});
        // The view was built on the scene and goes first; both are gone before the base class
        // takes down the graph they show.
        view.reset();
        scene.reset();
        GraphEngineFixture::TearDown();
    }
    // A left click on the item's centre, through the view.
    void clickItem(QGraphicsItem *item, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // The type tag decides the cast: whatever is not a node is treated as an edge, so only
        // these two kinds may be passed. An edge is clicked halfway along its curve, which is on
        // the line whatever its shape.
        const QPointF centre = item->type() == NodeItem::Type
                                   ? item->mapToScene(static_cast<NodeItem *>(item)->bodyRect().center())
                                   : item->mapToScene(static_cast<EdgeItem *>(item)->path().pointAtPercent(0.5));
        // Brings the item into the small viewport first; the mapping in the next line depends on
        // the scroll position this leaves.
        view->centerOn(centre);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, modifiers, view->mapFromScene(centre));
    }
    void wheel(int delta)
    {
        const QPoint at = view->viewport()->rect().center();
        // The pixel delta stays null and only the angle delta is set. Qt counts it in eighths of a
        // degree, so 120 is one notch of a common wheel.
        QWheelEvent event(at, view->viewport()->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view->viewport(), &event);
    }
    // The horizontal scale factor, which is the zoom as long as the view is not rotated.
    double scale() const { return view->transform().m11(); }
    // A right click at the scene point; the menu it opens picks `entry`.
    QString contextMenuAt(const QPointF &scenePoint, const QString &entry)
    {
        view->centerOn(scenePoint);
        const QPoint at = view->mapFromScene(scenePoint);
        QString seen;
        // Queued before the event is sent: the menu's own event loop holds up sendEvent below, and
        // the timer fires inside that loop. This also keeps `seen` alive while the lambda writes
        // to it.
        QTimer::singleShot(0, view.get(), [entry, &seen] {
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            if (!menu)
                return;
            for (QAction *a : menu->actions()) {
                // Collects each entry, hidden and disabled ones included, with a bar after it, so
                // tests can compare a prefix such as "Remove|Disable|".
                seen += a->text() + QLatin1Char('|');
                // Only an entry a user could pick is activated. For a disabled or absent one
                // Escape closes the menu and the graph stays as it was.
                if (a->text() == entry && a->isEnabled() && a->isVisible())
                    menu->setActiveAction(a);
            }
            QTest::keyClick(menu, menu->activeAction() ? Qt::Key_Return : Qt::Key_Escape);
        });
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, view->viewport()->mapToGlobal(at));
        QApplication::sendEvent(view->viewport(), &event);
        return seen;
    }

    // Not owned here: the graph belongs to the base fixture and is valid until its TearDown.
    KShaderGraph *g = nullptr;
    std::unique_ptr<KGraphScene> scene;
    std::unique_ptr<KGraphView> view;
};

TEST(EdgeGeometry, StraightEdgeHitShapeReachesTwentyUnitsOffTheLine)
{
    const QPolygonF hit = edgeHitPolygon(QPointF(0, 0), QPointF(100, 0));
    // A level edge would give a shape without area, so the corners a quarter and three quarters of
    // the way along, at x 25 and 75, are pushed 20 units up and down.
    const QPolygonF expected(QVector<QPointF>{QPointF(0, 0), QPointF(25, -20), QPointF(100, 0), QPointF(75, 20), QPointF(0, 0)});
    EXPECT_EQ(hit, expected);
    // A steep edge is wide enough already: no widening.
    const QPolygonF steep = edgeHitPolygon(QPointF(0, 0), QPointF(100, 200));
    EXPECT_EQ(steep[1], QPointF(25, 0));
    // Both ends in one point.
    EXPECT_EQ(edgeHitPolygon(QPointF(5, 5), QPointF(5, 5))[1], QPointF(5, 5));
    const QPainterPath curve = edgeCurve(QPointF(0, 0), QPointF(100, 40));
    // The control points sit halfway across, at x 50, one at the start's height and one at the
    // end's, so the curve leaves and arrives horizontally.
    EXPECT_EQ(curve.elementAt(1), QPointF(50, 0));
    EXPECT_EQ(curve.elementAt(2), QPointF(50, 40));
}

TEST_F(GraphCanvas, ItemsMatchTheGraphAndFollowItsChanges)
{
    EXPECT_EQ(scene->items().size(), g->nodeIds().size() + g->edgeIds().size() + 1); // + the half edge
    for (NodeId id : g->nodeIds())
        EXPECT_NE(scene->itemForNode(id), nullptr);
    const NodeId noise = g->createNodeOfType(QStringLiteral("vyr_noise"));
    ASSERT_TRUE(noise.isValid());
    NodeItem *item = scene->itemForNode(noise);
    ASSERT_NE(item, nullptr);
    // QGraphicsItem::UserType is 65536, so nodes are UserType + 1 and edges UserType + 2. The
    // casts in clickItem depend on the two being distinct.
    EXPECT_EQ(item->type(), 65537);
    const EdgeId edge = g->connect(noise, g->surfaceNodeId(), QStringLiteral("diffuse"), -1);
    ASSERT_TRUE(edge.isValid());
    EdgeItem *edgeItem = scene->itemForEdge(edge);
    ASSERT_NE(edgeItem, nullptr);
    EXPECT_EQ(edgeItem->type(), 65538);
    NodeItem *surface = scene->itemForNode(g->surfaceNodeId());
    const int socket = surface->socketIndex(edge);
    // A negative index would mean that the edge has no socket on this node; it is ruled out before
    // being used as an index below.
    ASSERT_GE(socket, 0);
    // The curve runs from the output socket's centre to the input socket's.
    EXPECT_EQ(edgeItem->mapToScene(edgeItem->path().elementAt(0)),
              item->mapToScene(item->outputSocketRect().center()));
    // The path's current position is its last point, here the input end.
    EXPECT_EQ(edgeItem->mapToScene(edgeItem->path().currentPosition()),
              surface->mapToScene(surface->sockets()[size_t(socket)].rect.center()));
    // Moving the source moves the curve and writes the node's position.
    item->setPos(item->pos() + QPointF(-150, 40));
    EXPECT_EQ(edgeItem->mapToScene(edgeItem->path().elementAt(0)),
              item->mapToScene(item->outputSocketRect().center()));
    // No events are processed in between: the curve and the stored position have to be updated
    // within setPos itself.
    EXPECT_EQ(g->findNode(noise)->position(), item->pos());
    // Only the node is deleted by name; its edge has to go with it, and both items with them.
    g->deleteNode(noise);
    EXPECT_EQ(scene->itemForNode(noise), nullptr);
    EXPECT_EQ(scene->itemForEdge(edge), nullptr);
    QApplication::processEvents();
}

TEST_F(GraphCanvas, NodeGeometryFollowsHeaderAndSockets)
{
    const NodeId id = g->createNodeOfType(QStringLiteral("vyr_noise"));
    KShaderNode *node = g->findNode(id);
    // An empty name gives the plain form, in which the title stands alone. The scene is then told,
    // so that the item takes its geometry from the changed node.
    node->assignName(QString());
    scene->nodeChanged(id);
    NodeItem *item = scene->itemForNode(id);
    EXPECT_EQ(item->titleRect(), QRectF(10, 4, 180, 20));
    // Up to two rows (a socket and the "+") fit into the minimum height.
    ASSERT_LE(item->socketCount() + int(item->hasHiddenInputs()), 2);
    // The title ends at 24 and the socket area is at least 68 high, which makes 92. Two rows need
    // 12 + 48 = 60 and so do not stretch it.
    EXPECT_EQ(item->bodyRect(), QRectF(0, 0, 200, 92));
    // The body grown by 21 units on each side: 200 + 42 wide and 92 + 42 high.
    EXPECT_EQ(item->boundingRect(), QRectF(-21, -21, 242, 134));
    // A 16 unit square centred on the body's right edge: 192 + 8 = 200.
    EXPECT_EQ(item->outputSocketRect(), QRectF(192, 14, 16, 16));
    // The surface has a name and one socket per connected input; the root
    // has no output socket.
    g->surfaceNode()->assignName(QStringLiteral("Surface"));
    scene->nodeChanged(g->surfaceNodeId());
    NodeItem *surface = scene->itemForNode(g->surfaceNodeId());
    ASSERT_GE(surface->socketCount(), 1);
    const int rows = surface->socketCount() + int(surface->hasHiddenInputs());
    // The socket area grows once its rows need more than 68 units: three rows take 12 + 72 = 84.
    // The area starts below the caption.
    EXPECT_EQ(surface->bodyRect().height(), std::max(68.0, 12.0 + 24 * rows) + surface->captionRect().bottom());
    const double y0 = surface->captionRect().bottom();
    // The name takes the place that the title has in an unnamed node.
    EXPECT_EQ(surface->nameRect(), QRectF(10, 4, 180, 20));
    for (int i = 0; i < surface->socketCount(); ++i)
        EXPECT_EQ(surface->sockets()[size_t(i)].rect.center().y(), y0 + 12 + 24 * i);
    EXPECT_FALSE(scene->itemForNode(g->rootNodeId())->hasOutputSocket());
    EXPECT_TRUE(scene->itemForNode(g->rootNodeId())->outputSocketRect().isNull());
}

TEST_F(GraphCanvas, EdgeItemIsSelectedThroughItsHitShapeAndDisabled)
{
    // With no input edge value(0) yields a default id, and the null check on the item catches
    // that.
    const EdgeId edge = g->inputEdges(g->rootNodeId()).value(0);
    EdgeItem *item = scene->itemForEdge(edge);
    ASSERT_NE(item, nullptr);
    // Spreads the nodes out, so that none covers the middle of the edge and takes the click.
    scene->autoAdjustLayout();
    clickItem(item);
    EXPECT_EQ(scene->selectedEdgeIds(false), QSet<EdgeId>{edge});
    scene->disableSelection();
    EXPECT_FALSE(g->isEdgeEnabled(edge));
    // The selection colour wins over the disabled colour; that the edge is disabled shows in the
    // pen's pattern of one dash and one gap.
    EXPECT_EQ(item->pen().color(), view->edgeSelectedColor());
    EXPECT_EQ(item->pen().dashPattern().size(), 2);
    // Neither selected nor under the pointer any more.
    scene->clearSelection();
    QTest::mouseMove(view->viewport(), QPoint(1, 1));
    item->updatePen();
    EXPECT_EQ(item->pen().color(), view->edgeDisabledColor());
    // Enabling a selected node enables its output edges.
    clickItem(scene->itemForNode(g->surfaceNodeId()));
    scene->enableSelection();
    EXPECT_TRUE(g->isEdgeEnabled(edge));
}

TEST_F(GraphCanvas, SelectAllAndDeleteLeaveANewDiffuseMaterialUndoneInOneStep)
{
    const NodeId noise = g->createNodeOfType(QStringLiteral("vyr_noise"));
    ASSERT_TRUE(g->connect(noise, g->surfaceNodeId(), QStringLiteral("diffuse"), -1).isValid());
    // Closes the new node and its edge as a separate step, so the deletion below is the only thing
    // undo takes back.
    fireCommitTimer(g);
    // The dump is compared after undo, because equal node counts alone would not show that edges
    // and values came back too.
    const QString before = materialgraphtest::normalisedDump(*g);
    const int nodesBefore = g->nodeIds().size();
    const int steps = stack.count();
    QString title, text, key;
    // Answers in the user's place and notes what the dialog said; an unanswered modal dialog would
    // stop the test.
    KDontShowAgainDialog::setAnswerHook([&](const KDontShowAgainDialog &d, bool &) {
        title = d.windowTitle();
        text = d.text();
        key = d.key();
        return QMessageBox::Ok;
    });
    scene->selectAllAction()->trigger();
    // Nodes and edges only: the half edge, which the scene counts among its items, is not
    // selected.
    EXPECT_EQ(scene->selectedItems().size(), g->nodeIds().size() + g->edgeIds().size());
    scene->deleteAction()->trigger();
    EXPECT_EQ(title, QStringLiteral("Delete Selection"));
    EXPECT_EQ(key, QStringLiteral("KGraphScene.deleteSelectionAll"));
    EXPECT_TRUE(text.startsWith(QStringLiteral("Warning: The Material Graph cannot be empty.")));
    // The root and a newly made surface, which is the least a graph is left with.
    ASSERT_EQ(g->nodeIds().size(), 2);
    EXPECT_EQ(g->surfaceNode()->type()->name(), QStringLiteral("vyr_diffuse"));
    EXPECT_EQ(g->findNode(noise), nullptr);
    EXPECT_EQ(scene->itemForNode(noise), nullptr);
    EXPECT_NE(scene->itemForNode(g->surfaceNodeId()), nullptr);
    // Deleting everything and making the replacement surface count as one step, and it is on the
    // stack without the commit timer being fired.
    EXPECT_EQ(stack.count(), steps + 1);
    ASSERT_TRUE(stack.undo());
    EXPECT_EQ(g->nodeIds().size(), nodesBefore);
    EXPECT_EQ(materialgraphtest::normalisedDump(*g), before);
    // The item found after undo has to refer to the same graph object that the test holds.
    EXPECT_EQ(scene->itemForNode(g->surfaceNodeId())->graph(), g);
}

TEST_F(GraphCanvas, DeletingPartOfTheGraphGoesThroughTheGraph)
{
    const NodeId noise = g->createNodeOfType(QStringLiteral("vyr_noise"));
    const EdgeId edge = g->connect(noise, g->surfaceNodeId(), QStringLiteral("diffuse"), -1);
    clickItem(scene->itemForNode(noise));
    EXPECT_EQ(scene->singleSelectedNode(), noise);
    scene->deleteSelection();
    EXPECT_EQ(g->findNode(noise), nullptr);
    // Only the node was selected; the edge it fed goes with it, while the surface stays.
    EXPECT_EQ(g->edge(edge), nullptr);
    EXPECT_NE(g->surfaceNode(), nullptr);
}

TEST_F(GraphCanvas, CopyPasteAndDuplicateMakeNodesOfTheSameType)
{
    const NodeId noise = g->createNodeOfType(QStringLiteral("vyr_noise"));
    const int count = g->nodeIds().size();
    scene->selectNode(noise);
    scene->updateActions();
    scene->copySelection();
    scene->paste();
    EXPECT_EQ(g->nodeIds().size(), count + 1);
    // Selects the original again, so the duplicate is made from it whatever the paste left
    // selected.
    scene->selectNode(noise);
    scene->duplicateSelection();
    EXPECT_EQ(g->nodeIds().size(), count + 2);
    // After duplicating, the copy is the sole selection, which is how the test learns its id.
    const NodeId copy = scene->singleSelectedNode();
    ASSERT_TRUE(copy.isValid());
    EXPECT_NE(copy, noise);
    EXPECT_EQ(g->nodeTypeName(copy), QStringLiteral("vyr_noise"));
    for (QAction *a : scene->clipboardActions())
        EXPECT_TRUE(a->isVisible()) << a->text().toStdString();
    scene->clearSelection();
    // Entry 1 is Copy; with nothing selected it is hidden, not just disabled.
    EXPECT_FALSE(scene->clipboardActions()[1]->isVisible());
}

TEST_F(GraphCanvas, LayoutFromTheRootPutsItsSourcesToTheLeft)
{
    NodeItem *root = scene->itemForNode(g->rootNodeId());
    // A position away from the origin shows that the layout starts from where the root stands and
    // does not move it.
    root->setPos(500, 300);
    scene->autoAdjustLayout(g->rootNode());
    EXPECT_EQ(root->pos(), QPointF(500, 300));
    NodeItem *surface = scene->itemForNode(g->surfaceNodeId());
    // One body width of 200 and a gap of 100 to the left of the root: 500 - 300 = 200.
    EXPECT_EQ(surface->pos().x(), 200);
    EXPECT_DOUBLE_EQ(surface->sceneBoundingRect().center().y(), root->sceneBoundingRect().center().y());
    // The layout has to write the new position into the node as well, not only move the item.
    EXPECT_EQ(g->surfaceNode()->position(), surface->pos());
    // A lone node stays where it is.
    const NodeId lone = g->createNodeOfType(QStringLiteral("vyr_noise"));
    scene->itemForNode(lone)->setPos(7, 9);
    scene->autoAdjustLayout(g->findNode(lone));
    EXPECT_EQ(scene->itemForNode(lone)->pos(), QPointF(7, 9));
}

TEST_F(GraphCanvas, WheelZoomsByAFixedFactorWithinLimits)
{
    wheel(0);
    EXPECT_DOUBLE_EQ(scale(), 1);
    wheel(120);
    // The factor is the exponential of 0.0005 times the delta: 120 gives exp(0.06), about 1.062.
    EXPECT_NEAR(scale(), std::exp(0.06), 1e-6);
    wheel(-120);
    wheel(-120);
    // The exponents add up: one notch in and two out leave exp(-0.06), so equal notches cancel
    // exactly.
    EXPECT_NEAR(scale(), std::exp(-0.06), 1e-6);
    // Each of these turns asks for a factor of exp(0.6), about 1.82, so the limit is reached early
    // and the rest must not push past it.
    for (int i = 0; i < 200; ++i)
        wheel(1200);
    EXPECT_NEAR(scale(), KGraphView::kMaxScale, 1e-6);
    // Starts from the upper limit, so it crosses the whole zoom range before being held at the
    // lower one.
    for (int i = 0; i < 400; ++i)
        wheel(-1200);
    EXPECT_NEAR(scale(), KGraphView::kMinScale, 1e-9);
    view->zoom100();
    EXPECT_DOUBLE_EQ(scale(), 1);
}

TEST_F(GraphCanvas, EdgeAndNodeMenusEnableDisableAndRemove)
{
    scene->autoAdjustLayout();
    const EdgeId edge = g->inputEdges(g->rootNodeId()).value(0);
    EdgeItem *item = scene->itemForEdge(edge);
    ASSERT_NE(item, nullptr);
    // Taken after the layout and used for both menus below, since disabling an edge does not move
    // it.
    const QPointF middle = item->mapToScene(item->path().pointAtPercent(0.5));
    // The second entry changes with the edge's state: Disable while it is enabled, Enable once it
    // is not.
    EXPECT_TRUE(contextMenuAt(middle, QStringLiteral("Disable")).startsWith(QStringLiteral("Remove|Disable|")));
    EXPECT_FALSE(g->isEdgeEnabled(edge));
    EXPECT_TRUE(contextMenuAt(middle, QStringLiteral("Enable")).startsWith(QStringLiteral("Remove|Enable|")));
    EXPECT_TRUE(g->isEdgeEnabled(edge));
    // The node menu works on the node's outgoing edges, not its incoming.
    NodeItem *surface = scene->itemForNode(g->surfaceNodeId());
    const QPointF body = surface->mapToScene(QPointF(100, surface->bodyRect().bottom() - 6));
    contextMenuAt(body, QStringLiteral("Disable"));
    EXPECT_FALSE(g->isEdgeEnabled(edge));
    for (EdgeId in : g->inputEdges(g->surfaceNodeId()))
        EXPECT_TRUE(g->isEdgeEnabled(in));
    // Root: Delete and both Duplicates are refused.
    NodeItem *root = scene->itemForNode(g->rootNodeId());
    const int nodes = g->nodeIds().size();
    // The helper activates only enabled entries, so a refused Duplicate ends in Escape and the
    // node count stands.
    contextMenuAt(root->mapToScene(QPointF(100, root->bodyRect().bottom() - 6)), QStringLiteral("Duplicate"));
    EXPECT_EQ(g->nodeIds().size(), nodes);
    const NodeId noise = g->createNodeOfType(QStringLiteral("vyr_noise"));
    const EdgeId fed = g->connect(noise, g->surfaceNodeId(), QStringLiteral("diffuse"), -1);
    scene->autoAdjustLayout();
    EdgeItem *fedItem = scene->itemForEdge(fed);
    ASSERT_NE(fedItem, nullptr);
    // Two nodes are selected now: the scene's own menu opens over the edge.
    const QPointF fedMiddle = fedItem->mapToScene(fedItem->path().pointAtPercent(0.5));
    EXPECT_TRUE(contextMenuAt(fedMiddle, QString()).startsWith(QStringLiteral("Duplicate Selection|")));
    // With the selection gone, the same point opens the edge's own menu, which offers Remove.
    scene->clearSelection();
    contextMenuAt(fedMiddle, QStringLiteral("Remove"));
    EXPECT_EQ(g->edge(fed), nullptr);
    EXPECT_NE(g->findNode(noise), nullptr); // no pruning
}

TEST_F(GraphCanvas, ShaderTypeDroppedOnTheCanvasBecomesANodeThere)
{
    QByteArray bytes;
    // Writes the payload by hand as a streamed QString, the form in which the type model hands out
    // its drag data.
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << QStringLiteral("vyr_noise");
    QMimeData data;
    data.setData(QLatin1String(KMimeTypes::SHADER_TYPE), bytes);
    const QPoint at(50, 60);
    // Taken before the drop, as adding an item can change the scene's extent and with it the
    // mapping.
    const QPointF scenePoint = view->mapToScene(at);
    // The drop does not return an id, so the new node is found as the one missing from this list.
    const QList<NodeId> before = g->nodeIds();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &drop);
    EXPECT_TRUE(drop.isAccepted());
    NodeId made;
    for (NodeId id : g->nodeIds())
        if (!before.contains(id))
            made = id;
    ASSERT_TRUE(made.isValid());
    EXPECT_EQ(g->nodeTypeName(made), QStringLiteral("vyr_noise"));
    ASSERT_NE(scene->itemForNode(made), nullptr);
    // A lone node is not laid out: it stays where it was dropped.
    EXPECT_EQ(scene->itemForNode(made)->pos(), scenePoint);
}

TEST_F(GraphCanvas, DetachedItemsLiveUntilTheEventLoopTurns)
{
    // Kept as a bare pointer to show that the item outlives its removal from the scene.
    NodeItem *item = scene->itemForNode(g->surfaceNodeId());
    scene->detachGraph();
    EXPECT_TRUE(scene->items().isEmpty());
    EXPECT_EQ(scene->itemForNode(g->surfaceNodeId()), nullptr);
    // Still a whole object, as a handler running on it would need.
    EXPECT_EQ(item->id(), g->surfaceNodeId());
    EXPECT_EQ(item->scene(), nullptr);
    // Delivers the pending deletions now. The pointer is dead from here on and must not be used
    // again.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // A detached scene can take a graph again and builds new items for it.
    scene->setGraph(g);
    EXPECT_NE(scene->itemForNode(g->surfaceNodeId()), nullptr);
}

TEST_F(GraphCanvas, ActionsCarryTheirShortcutIdsAndThePreviewsTheirIcons)
{
    const QList<QAction *> clipboard = scene->clipboardActions();
    const QList<QAction *> previews = scene->previewActions(true);
    ASSERT_EQ(clipboard.size(), 3);
    ASSERT_EQ(previews.size(), 4);
    // The order of both lists is fixed by this table; other tests pick Copy, the preview modes and
    // Stop by position.
    const std::pair<QAction *, const char *> ids[] = {
        {clipboard[0], "gen.aCut"},
        {clipboard[1], "gen.aCopy"},
        {clipboard[2], "gen.aPaste"},
        {previews[0], "mat#graph.e_PreviewCol"},
        {previews[1], "mat#graph.f_PreviewAlpha"},
        {previews[2], "mat#graph.g_PreviewBump"},
        {previews[3], "mat#graph.h_StopPreview"},
    };
    for (const auto &[action, id] : ids)
        EXPECT_EQ(action->property("shortcutId").toString(), QLatin1String(id)) << action->text().toStdString();
    // Covers the three preview modes; Stop, the fourth action, is left out.
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(previews[i]->icon().isNull()) << previews[i]->text().toStdString();
        EXPECT_FALSE(previews[i]->isIconVisibleInMenu());
    }
}

TEST_F(GraphCanvas, PreviewActionsToggleAndNeedATarget)
{
    QSignalSpy edits(scene.get(), &KGraphScene::editNode);
    QAction *colour = scene->previewActions(true)[0];
    QAction *alpha = scene->previewActions(true)[1];
    scene->clearSelection();
    // With nothing selected and no preview running there is no target, so the trigger must neither
    // set a mode nor ask for an editor.
    colour->trigger();
    EXPECT_EQ(g->previewMode(), IMaterialModel::NoPreview);
    EXPECT_EQ(edits.count(), 0);
    const NodeId noise = g->createNodeOfType(QStringLiteral("vyr_noise"));
    scene->selectNode(noise);
    EXPECT_TRUE(colour->isEnabled());
    // One trigger does three things: it sets the mode, makes the selected node the previewed one
    // and asks once for that node to be edited.
    colour->trigger();
    EXPECT_EQ(g->previewMode(), IMaterialModel::PreviewColor);
    EXPECT_EQ(g->previewNode(), noise);
    ASSERT_EQ(edits.count(), 1);
    EXPECT_EQ(edits[0][0].value<NodeId>(), noise);
    EXPECT_TRUE(colour->isChecked());
    // Nothing selected: the previewed node is the target.
    scene->clearSelection();
    alpha->trigger();
    EXPECT_EQ(g->previewMode(), IMaterialModel::PreviewAlpha);
    EXPECT_EQ(g->previewNode(), noise);
    // The active mode again stops the preview.
    alpha->trigger();
    EXPECT_EQ(g->previewMode(), IMaterialModel::NoPreview);
    // The fourth action is Stop, which has nothing to do once the preview has ended.
    EXPECT_FALSE(scene->previewActions(true)[3]->isEnabled());
}

TEST_F(GraphCanvas, NewNodesGoBelowTheSelectedNodeOrTheRoot)
{
    NodeItem *root = scene->itemForNode(g->rootNodeId());
    // Off the origin, so that a position computed without the root's own place would show.
    root->setPos(40, 50);
    scene->clearSelection();
    const QRectF r = root->sceneBoundingRect();
    // Measured from the bounding rectangle, not the body: 20 units in from its left and 20 below
    // its bottom.
    EXPECT_EQ(scene->newNodePosition(), QPointF(r.left() + 20, r.bottom() + 20));
    NodeItem *surface = scene->itemForNode(g->surfaceNodeId());
    scene->selectNode(g->surfaceNodeId());
    const QRectF s = surface->sceneBoundingRect();
    EXPECT_EQ(scene->newNodePosition(), QPointF(s.left() + 20, s.bottom() + 20));
    scene->detachGraph();
    // Without a graph there is neither a selected node nor a root to go by, and the answer is the
    // origin.
    EXPECT_EQ(scene->newNodePosition(), QPointF());
}

TEST(GraphView, FitShrinksALargeGraphAndNeverMagnifies)
{
    // There is no fixture here, and Qt needs the application object before the first widget is
    // made.
    testsupport::widgetApp();
    KGraphScene scene;
    KGraphView view(&scene);
    view.resize(400, 300);
    // The height decides: 300 / 600 = 0.5, while the width alone would allow a factor of 4.
    scene.setSceneRect(0, 0, 100, 600);
    view.zoomToFit();
    EXPECT_DOUBLE_EQ(view.transform().m11(), 0.5);
    // Now a factor of 3 would fit, but fitting stops at the natural size.
    scene.setSceneRect(0, 0, 100, 100);
    view.zoomToFit();
    EXPECT_DOUBLE_EQ(view.transform().m11(), 1);
}

// The canvas rule of an application style sheet, read from the file.
QString graphViewRule(const char *file)
{
    const QString text =
        QString::fromStdString(testsupport::readFile(std::string(VYR_SOURCE_DIR) + "/res/base/" + file));
    // Qt style sheets write the :: of a namespaced class as two hyphens, so this is the selector
    // for vyrMaterialGraph::KGraphView.
    const int start = text.indexOf(QStringLiteral("vyrMaterialGraph--KGraphView"));
    if (start < 0)
        return QString();
    // Runs from the selector through the first closing brace. The + 1 keeps the brace, without
    // which the rule would not be complete.
    return text.mid(start, text.indexOf(QLatin1Char('}'), start) - start + 1);
}

TEST(GraphView, StyleSheetsSetTheCanvasColours)
{
    testsupport::widgetApp();
    struct Case {
        const char *file;
        QColor background, node, socketConnected, edgeEnabled, edgeSelected, preview;
    };
    const Case cases[] = {
        {"solvane_dark.style", QColor("#212121"), QColor("#2b2b2b"), QColor("#0066ff"), QColor("#0066ff"),
         QColor("#3399cc"), QColor("#3399cc")},
        {"solvane_light.style", QColor(240, 240, 240), QColor(211, 211, 211), QColor(0, 102, 204),
         QColor(0, 102, 204), QColor(0, 153, 255), QColor(255, 150, 150)},
    };
    for (const Case &c : cases) {
        // A new scene and view for each sheet, so no colour carries over from the one before.
        KGraphScene scene;
        KGraphView view(&scene);
        const QString rule = graphViewRule(c.file);
        ASSERT_FALSE(rule.isEmpty()) << c.file;
        view.setStyleSheet(rule);
        // Applies the sheet without showing the view; a hidden widget is otherwise polished only
        // when first shown.
        view.ensurePolished();
        EXPECT_EQ(view.backgroundBrush().color(), c.background) << c.file;
        EXPECT_EQ(view.nodeBackgroundColor(), c.node) << c.file;
        EXPECT_EQ(view.nodeSocketConnectedColor(), c.socketConnected) << c.file;
        EXPECT_EQ(view.edgeEnabledColor(), c.edgeEnabled) << c.file;
        EXPECT_EQ(view.edgeSelectedColor(), c.edgeSelected) << c.file;
        EXPECT_EQ(view.previewNodeColor(), c.preview) << c.file;
        // Not set by either sheet: the view's own.
        EXPECT_EQ(view.editColor(), QColor(239, 133, 51)) << c.file;
        EXPECT_EQ(view.nodeSocketColor(), QColor(Qt::white)) << c.file;
    }
}

TEST_F(GraphCanvas, ShiftPressChoosesRubberBandSelection)
{
    // A point near the corner that has to hit the background, since a press on an item would move
    // or select it.
    const QPoint empty(5, 5);
    QTest::mousePress(view->viewport(), Qt::LeftButton, Qt::ShiftModifier, empty);
    // Read while the button is still down, because the mode is chosen by the press.
    EXPECT_EQ(view->dragMode(), QGraphicsView::RubberBandDrag);
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, Qt::ShiftModifier, empty);
    QTest::mousePress(view->viewport(), Qt::LeftButton, Qt::NoModifier, empty);
    // A plain press has to switch back to panning, even right after a rubber band.
    EXPECT_EQ(view->dragMode(), QGraphicsView::ScrollHandDrag);
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, Qt::NoModifier, empty);
}

} // namespace
