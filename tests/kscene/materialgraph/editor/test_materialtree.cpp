// The node tree over a live material graph: rows per path, their labels,
// ids, flags and enabled states as edges change, the context menu and
// double clicks through the view, material drops, and the adapter checked
// by QAbstractItemModelTester while the graph is edited.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include <QtCore/QDataStream>
#include <QtCore/QMimeData>
#include <QtCore/QTimer>
#include <QtTest/QAbstractItemModelTester>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>

#include "kscene/materialgraph/core/graph/kmaterialnode.h"
#include "kscene/materialgraph/core/graph/kshaderedge.h"
#include "kscene/materialgraph/core/graph/kshadergraph.h"
#include "kscene/materialgraph/core/graph/kshadernode.h"
#include "kscene/materialgraph/core/graphenginefixture.h"
#include "kscene/materialgraph/core/qtmessages.h"
#include "kscene/materialgraph/core/types/kshadertype.h"
#include "kscene/materialgraph/core/types/shadertypepayload.h"
#include "kscene/materialgraph/ui/editor/tree/kgraphmodeladapter.h"
#include "kscene/materialgraph/ui/editor/tree/kmaterialtreeview.h"
#include "vyrcore/kmimetypes.h"

using namespace vyrMaterialGraph;

namespace {

// Each test starts from a graph with three edges: noise feeds the surface's diffuse, and pattern
// feeds both colour inputs of noise, so one node is reachable by two paths. The graph is wired
// before the view receives it, and the tests then edit the graph directly or send events to the
// view and read the outcome back through the adapter. Rows are mostly looked up again by node id
// after an edit, because an edit may rebuild the tree and leave older indexes stale.
class MaterialTree : public materialgraphtest::GraphEngineFixture {
protected:
    void SetUp() override
    {
        GraphEngineFixture::SetUp();
        g = graph(0);
        // A fatal failure here ends SetUp and skips the test body, but TearDown still runs;
        // resetting the view that was not yet created is harmless.
        ASSERT_NE(g, nullptr);
        // The cube: root <- surface <- noise <- pattern (twice: both colours).
        noise = g->createNodeOfType(QStringLiteral("vyr_noise"));
        pattern = g->createNodeOfType(QStringLiteral("vyr_noise"));
        toSurface = g->connect(noise, g->surfaceNodeId(), QStringLiteral("diffuse"), -1);
        first = g->connect(pattern, noise, QStringLiteral("color1"), -1);
        second = g->connect(pattern, noise, QStringLiteral("color2"), -1);
        // The edge ids are checked at once, since every test builds on this wiring and a refused
        // connection would otherwise show up as a puzzling row count.
        ASSERT_TRUE(toSurface.isValid() && first.isValid() && second.isValid());
        view = std::make_unique<KMaterialTreeView>();
        view->resize(400, 400);
        view->setGraph(g);
        view->show();
        // The show and layout events are handled here, so that visualRect gives real positions to
        // the tests that click, drop or open a menu.
        QApplication::processEvents();
    }
    void TearDown() override
    {
        // The view works on the fixture's graph, so it is destroyed before the base class tears
        // down.
        view.reset();
        GraphEngineFixture::TearDown();
    }
    // Asked from the view each time and not stored, because setGraph deletes the adapter and a
    // kept pointer would dangle.
    KGraphModelAdapter *model() const { return view->adapter(); }
    // Depth first, the rows that show the node.
    QList<QModelIndex> rowsOf(NodeId id, const QModelIndex &parent = QModelIndex()) const
    {
        // The parent itself is not compared, only the rows below it, so the default invalid index
        // searches the whole tree. A node that feeds two inputs yields two indexes, and one that
        // no row shows yields an empty list.
        QList<QModelIndex> out;
        for (int r = 0; r < model()->rowCount(parent); ++r) {
            const QModelIndex i = model()->index(r, 0, parent);
            if (model()->nodeIdAt(i) == id)
                out << i;
            // The search goes on below a row that matched, and a row is listed before its
            // descendants.
            out << rowsOf(id, i);
        }
        return out;
    }
    QString label(NodeId node, const char *parameter) const
    {
        // Neither lookup is checked, so the node and the parameter must both exist.
        return g->findNode(node)->parameter(QLatin1String(parameter))->label();
    }
    // A right click on the row; the menu that opens picks `entry` (or
    // nothing for an empty text) and tells which entries were enabled.
    QStringList contextMenuOn(const QModelIndex &index, const QString &entry)
    {
        // Filled by the timer's lambda while the event is being sent. It is returned right after
        // sendEvent, so this relies on the menu running its own event loop inside that call.
        QStringList seen;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            // The timer can fire before the popup is up; it then simply tries again at the next
            // tick.
            if (!menu)
                return;
            // Stopped before the key is sent, so that no later tick lists the entries a second
            // time.
            poll.stop();
            for (QAction *a : menu->actions()) {
                // A disabled entry carries a suffix: a greyed Delete is recorded as "Delete(off)".
                seen << a->text() + (a->isEnabled() ? QString() : QStringLiteral("(off)"));
                // Only marks the entry; the loop runs on so that the entries after it are recorded
                // too.
                if (a->text() == entry)
                    menu->setActiveAction(a);
            }
            // Return triggers the action made active above, while Escape closes the menu without
            // choosing one.
            QTest::keyClick(menu, entry.isEmpty() ? Qt::Key_Escape : Qt::Key_Return);
        });
        poll.start(5);
        // visualRect is in viewport coordinates, which is why the event goes to the viewport and
        // carries the mapped global position beside the local one.
        const QPoint at = view->visualRect(index).center();
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, view->viewport()->mapToGlobal(at));
        QApplication::sendEvent(view->viewport(), &event);
        return seen;
    }

    KShaderGraph *g = nullptr;
    NodeId noise, pattern;
    // The edge first leads from pattern into color1 of noise and second into color2; toSurface
    // leads from noise into diffuse.
    EdgeId toSurface, first, second;
    std::unique_ptr<KMaterialTreeView> view;
};

TEST_F(MaterialTree, EveryPathToATopNodeIsARowLabelledWithTheInputItFeeds)
{
    ASSERT_EQ(model()->rowCount(), 1);
    const QModelIndex root = model()->index(0, 0);
    EXPECT_EQ(model()->nodeIdAt(root), g->rootNodeId());
    // The root feeds no input, so its row has no edge to name and the role gives an invalid
    // variant.
    EXPECT_FALSE(root.data(KGraphModelAdapter::EdgeIdRole).isValid());
    // The invisible root stands for the empty area of the tree; it takes drops and has no other
    // flag.
    EXPECT_EQ(model()->invisibleRootItem()->flags(), Qt::ItemIsDropEnabled);

    const QList<QModelIndex> surface = rowsOf(g->surfaceNodeId());
    ASSERT_EQ(surface.size(), 1);
    EXPECT_EQ(surface[0].parent(), root);
    const QString surfaceType = g->surfaceNode()->type()->label();
    EXPECT_TRUE(surface[0].data().toString().startsWith(surfaceType + QStringLiteral(" ("))) << surface[0].data().toString().toStdString();

    const QList<QModelIndex> noiseRows = rowsOf(noise);
    ASSERT_EQ(noiseRows.size(), 1);
    const QString noiseType = g->findNode(noise)->type()->label();
    EXPECT_EQ(noiseRows[0].data().toString(), noiseType + QStringLiteral(" (") + label(g->surfaceNodeId(), "diffuse") + QStringLiteral(")"));
    EXPECT_EQ(noiseRows[0].data(KGraphModelAdapter::EdgeIdRole).value<EdgeId>(), toSurface);

    // Feeding two inputs, the pattern shows twice, each row naming its input.
    const QList<QModelIndex> patternRows = rowsOf(pattern);
    ASSERT_EQ(patternRows.size(), 2);
    QStringList texts{patternRows[0].data().toString(), patternRows[1].data().toString()};
    // Both lists are sorted because the order of the two sibling rows is not part of what is
    // tested.
    texts.sort();
    QStringList want{noiseType + QStringLiteral(" (") + label(noise, "color1") + QStringLiteral(")"),
                     noiseType + QStringLiteral(" (") + label(noise, "color2") + QStringLiteral(")")};
    want.sort();
    EXPECT_EQ(texts, want);
    for (const QModelIndex &i : patternRows) {
        EXPECT_EQ(i.parent(), noiseRows[0]);
        const Qt::ItemFlags f = model()->flags(i);
        EXPECT_FALSE(f & Qt::ItemIsEditable);
        EXPECT_TRUE(f & Qt::ItemIsDragEnabled);
        // Nothing in the test expanded the row, so the view must have done it when it got the
        // graph.
        EXPECT_TRUE(view->isExpanded(i.parent()));
    }
    EXPECT_EQ(model()->nodeIdAt(QModelIndex()), NodeId());

    // Renaming a node changes no row: rows show types, not names.
    ASSERT_TRUE(g->findNode(noise)->setName(QStringLiteral("Renamed")));
    EXPECT_EQ(rowsOf(noise)[0].data().toString(), noiseRows[0].data().toString());
}

TEST_F(MaterialTree, DisablingAnEdgeGreysItsSubtreeAndEnablingRestoresItWhole)
{
    g->setEdgeEnabled(first, false);
    // Each row's own edge counts after a rebuild.
    const QModelIndex noiseRow = rowsOf(noise)[0];
    // The disabled edge leaves pattern, not noise. The row of noise hangs on toSurface, which is
    // still enabled.
    EXPECT_TRUE(model()->flags(noiseRow) & Qt::ItemIsEnabled);

    g->setEdgeEnabled(toSurface, false);
    // A function and not a list, so that the rows are looked up afresh after each change of the
    // edge.
    const auto below = [this] { return rowsOf(pattern) + rowsOf(noise); };
    for (const QModelIndex &i : below())
        EXPECT_FALSE(model()->flags(i) & Qt::ItemIsEnabled) << i.data().toString().toStdString();
    // The surface lies above the disabled edge and keeps its own state.
    EXPECT_TRUE(model()->flags(rowsOf(g->surfaceNodeId())[0]) & Qt::ItemIsEnabled);

    // Enabling gives the whole subtree the edge's state, even the row whose
    // own edge is still disabled, until the next rebuild.
    g->setEdgeEnabled(toSurface, true);
    for (const QModelIndex &i : below())
        EXPECT_TRUE(model()->flags(i) & Qt::ItemIsEnabled) << i.data().toString().toStdString();
    // Creating an unrelated node makes the adapter rebuild, after which each row takes the state
    // of its own edge again.
    const NodeId extra = g->createNodeOfType(QStringLiteral("vyr_noise"));
    ASSERT_TRUE(extra.isValid());
    int disabled = 0;
    for (const QModelIndex &i : rowsOf(pattern))
        disabled += (model()->flags(i) & Qt::ItemIsEnabled) ? 0 : 1;
    // Of the two rows of pattern, the one on first is disabled and the one on second is enabled,
    // which gives 1.
    EXPECT_EQ(disabled, 1);
    // An edge the tree does not show changes nothing.
    g->setEdgeEnabled(EdgeId(987654), false);
}

TEST_F(MaterialTree, DeletingANodeRemovesEveryRowThatShowsIt)
{
    ASSERT_TRUE(g->deleteNode(pattern));
    EXPECT_TRUE(rowsOf(pattern).isEmpty());
    // Only what led from the deleted node goes; noise still feeds the surface and keeps its single
    // row.
    EXPECT_EQ(rowsOf(noise).size(), 1);
    // An unconnected node sits at the top level.
    const NodeId loose = g->createNodeOfType(QStringLiteral("vyr_noise"));
    bool top = false;
    // All top rows are scanned, so the test does not depend on where the new node is placed among
    // them.
    for (int r = 0; r < model()->rowCount(); ++r)
        top = top || model()->nodeIdAt(model()->index(r, 0)) == loose;
    EXPECT_TRUE(top);
}

TEST_F(MaterialTree, ContextMenuDeletesAndTogglesTheEdgesThatLeaveTheNode)
{
    const QModelIndex root = model()->index(0, 0);
    // The empty text closes the menu with Escape, so this call only reads the entries and leaves
    // the graph as it is.
    const QStringList rootEntries = contextMenuOn(root, QString());
    EXPECT_EQ(rootEntries, (QStringList{QStringLiteral("Delete(off)"), QStringLiteral("Disable"), QStringLiteral("Enable")}));

    contextMenuOn(rowsOf(pattern)[0], QStringLiteral("Disable"));
    // The click was on one row of pattern, yet both edges that leave the node are switched. The
    // edge toSurface leaves noise and is not touched.
    EXPECT_FALSE(g->isEdgeEnabled(first));
    EXPECT_FALSE(g->isEdgeEnabled(second));
    EXPECT_TRUE(g->isEdgeEnabled(toSurface));
    contextMenuOn(rowsOf(pattern)[0], QStringLiteral("Enable"));
    EXPECT_TRUE(g->isEdgeEnabled(first));
    EXPECT_TRUE(g->isEdgeEnabled(second));

    const QStringList entries = contextMenuOn(rowsOf(noise)[0], QStringLiteral("Delete"));
    // value(0) gives an empty string if no menu was seen, so the test fails here instead of
    // reading past the end.
    EXPECT_EQ(entries.value(0), QStringLiteral("Delete"));
    EXPECT_EQ(g->findNode(noise), nullptr);
    EXPECT_TRUE(rowsOf(noise).isEmpty());
}

TEST_F(MaterialTree, DoubleClickAsksForTheNode)
{
    QSignalSpy asked(view.get(), &KMaterialTreeView::nodeDoubleClicked);
    const QModelIndex row = rowsOf(noise)[0];
    // Brings the row into the visible part, so that the centre computed next is a point the
    // viewport can be clicked at.
    view->scrollTo(row);
    const QPoint at = view->visualRect(row).center();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    // Exactly one request, although a single click came before the double click.
    ASSERT_EQ(asked.count(), 1);
    EXPECT_EQ(asked.at(0).at(0).value<NodeId>(), noise);
    // QTreeView by default folds or unfolds a row with children on a double click; this view must
    // leave it open.
    EXPECT_TRUE(view->isExpanded(row)) << "a double click does not fold the row";
}

TEST_F(MaterialTree, MaterialsDroppedOnTheTreeBecomeSubMaterials)
{
    QByteArray materialBytes;
    {
        QDataStream out(&materialBytes, QIODevice::WriteOnly);
        // The payload is one QString in QDataStream form; the block ends the stream before the
        // bytes are put into the mime data.
        out << QStringLiteral("1");
    }
    QMimeData material;
    material.setData(QLatin1String(KMimeTypes::MATERIAL), materialBytes);
    QMimeData shaderType;
    shaderType.setData(QLatin1String(KMimeTypes::SHADER_TYPE), encodeShaderTypePayload(QStringLiteral("vyr_noise")));
    QMimeData texture;
    texture.setData(QLatin1String(KMimeTypes::TEXTURE), QByteArray("x"));

    // Row and column -1 with an invalid parent is how Qt reports a drop on no particular item.
    EXPECT_FALSE(model()->canDropMimeData(&shaderType, Qt::CopyAction, -1, -1, QModelIndex()));
    EXPECT_FALSE(model()->canDropMimeData(&texture, Qt::CopyAction, -1, -1, QModelIndex()));
    EXPECT_FALSE(model()->dropMimeData(&shaderType, Qt::CopyAction, -1, -1, QModelIndex()));
    EXPECT_FALSE(g->isMultiMaterial());

    // Through the view, onto a row: the row does not matter.
    const QPoint at = view->visualRect(rowsOf(noise)[0]).center();
    // Enter, move and drop are sent in the order of a real drag, since the view decides on the
    // earlier events whether it accepts the drag.
    QDragEnterEvent enter(at, Qt::CopyAction, &material, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &enter);
    QDragMoveEvent move(at, Qt::CopyAction, &material, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &move);
    EXPECT_TRUE(move.isAccepted());
    QDropEvent drop(at, Qt::CopyAction, &material, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &drop);
    EXPECT_TRUE(g->isMultiMaterial());
    // The graph was a single material until the drop, which both turns it into a multi-material
    // and leaves it with two sub-materials.
    EXPECT_EQ(g->subMaterialIds().size(), 2u);
}

TEST_F(MaterialTree, TheAdapterKeepsTheModelContractWhileTheGraphIsEdited)
{
    // Declared before the tester so that it is already catching messages when the tester makes its
    // first checks, and is destroyed after it.
    materialgraphtest::QtMessages messages;
    // In Warning mode the tester reports a breach as a Qt warning containing "FAIL" and carries
    // on; the count at the end looks for that word.
    QAbstractItemModelTester tester(model(), QAbstractItemModelTester::FailureReportingMode::Warning);
    const NodeId extra = g->createNodeOfType(QStringLiteral("vyr_noise"));
    // The input color2 is already fed by pattern, so this edits an occupied input, not an empty
    // one.
    ASSERT_TRUE(g->connect(extra, noise, QStringLiteral("color2"), -1).isValid());
    const NodeId replaced = g->replaceNodeType(noise, QStringLiteral("vyr_color_adjust"));
    ASSERT_TRUE(replaced.isValid());
    // The edge is looked up by the input it feeds, because noise was replaced and the id kept in
    // toSurface need not name this edge any more.
    g->setEdgeEnabled(g->parameterEdge(g->surfaceNodeId(), QStringLiteral("diffuse")), false);
    g->setEdgeEnabled(g->parameterEdge(g->surfaceNodeId(), QStringLiteral("diffuse")), true);
    ASSERT_TRUE(g->deleteNode(pattern));
    ASSERT_TRUE(g->deleteNode(replaced));
    // Commits the waiting edits, so that the undo below has a finished step to take back.
    fireCommitTimer(g);
    stack.undo();
    EXPECT_EQ(messages.count(QtWarningMsg, QStringLiteral("FAIL")), 0) << messages.all().join(QLatin1Char('\n')).toStdString();
    // Whether the node is back after the undo is left open; rows and graph must agree, either both
    // having it or both not.
    EXPECT_EQ(rowsOf(replaced).isEmpty(), g->findNode(replaced) == nullptr);
}

TEST_F(MaterialTree, ANullGraphDetachesAndANewGraphGetsAFreshAdapter)
{
    // A QPointer turns null when its object is destroyed, which lets the test see the adapter go.
    QPointer<KGraphModelAdapter> old = model();
    view->setModel(nullptr);
    // Setting a model directly has no effect; the model changes through setGraph alone.
    EXPECT_EQ(view->model(), old.data());
    view->setGraph(nullptr);
    EXPECT_EQ(view->model(), nullptr);
    // No events are processed in between, so the old adapter is deleted within setGraph itself.
    EXPECT_TRUE(old.isNull());
    view->setGraph(g);
    ASSERT_NE(model(), nullptr);
    EXPECT_EQ(view->model(), model());
    EXPECT_EQ(view->selectionMode(), QAbstractItemView::SingleSelection);
}

} // namespace
