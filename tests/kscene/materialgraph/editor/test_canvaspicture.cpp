// The picture edits in the graph editor make, read from the real engine's
// render of the cube's middle: a node's output dropped onto the cube's
// surface node in the view (on the body, with the input chosen in the menu
// that follows, or straight onto the colour socket), the surface's type
// replaced through the node editor's type combo, and undo bringing the old
// picture back.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include <QtCore/QMimeData>
#include <QtCore/QTimer>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>

#include "kscene/materialgraph/core/graph/kshadergraph.h"
#include "kscene/materialgraph/core/graph/kmaterialnode.h"
#include "kscene/materialgraph/core/graph/kshadernode.h"
#include "kscene/materialgraph/core/types/kshadertype.h"
#include "kscene/materialgraph/core/graphenginefixture.h"
#include "kscene/materialgraph/core/renderedcentre.h"
#include "kscene/materialgraph/ui/editor/canvas/kgraphscene.h"
#include "kscene/materialgraph/ui/editor/canvas/kgraphview.h"
#include "kscene/materialgraph/ui/editor/canvas/nodeitem.h"
#include "kscene/materialgraph/ui/editor/canvas/nodeoutputpayload.h"
#include "kscene/materialgraph/ui/editor/nodeedit/knodeeditwidget.h"
#include "kscene/materialgraph/ui/pages/materialgraphuiresources.h"
#include "combochoice.h"
#include "vyrwidgets/basic/kwidgets.h"

using namespace vyrMaterialGraph;

namespace {

using CanvasPicture = materialgraphtest::RenderedCentre<materialgraphtest::GraphEngineFixture>;

// Clearly away from the colour before, beyond the noise of a few samples.
std::function<bool(const vyrColor &)> awayFrom(const vyrColor &before)
{
    // Captures the colour by value, because the returned function outlives the reference it was
    // made from. The limit is a quarter of the old colour's channel sum: from (0.6, 0.1, 0.1),
    // with sum 0.8, the channel differences together must exceed 0.2.
    return [before](const vyrColor &c) {
        const float d = std::abs(c.r - before.r) + std::abs(c.g - before.g) + std::abs(c.b - before.b);
        return d > 0.25f * (before.r + before.g + before.b);
    };
}

std::string text(const vyrColor &c)
{
    return std::to_string(c.r) + " " + std::to_string(c.g) + " " + std::to_string(c.b);
}

// The graph laid out on a shown canvas.
struct Canvas {
    // The graph is set and laid out before the view is shown, and the pending events are handled
    // last, so that item positions and view geometry are settled before a test maps points between
    // them.
    explicit Canvas(KShaderGraph *g)
    {
        view.resize(900, 600);
        scene.setGraph(g);
        scene.autoAdjustLayout();
        view.show();
        QApplication::processEvents();
    }
    // Declared before the view, which is built on its address; members are destroyed in reverse,
    // so the view goes first.
    KGraphScene scene;
    KGraphView view{&scene};
};

// Sends the three events of a drag straight to the viewport, with no real drag loop. A failed
// assertion ends only this function, so a caller has to wrap it in ASSERT_NO_FATAL_FAILURE to stop
// as well.
void dragAndDrop(QWidget *viewport, const QPoint &at, QMimeData *data)
{
    QDragEnterEvent enter(at, Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &enter);
    QDragMoveEvent move(at, Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &move);
    // In a real drag an unaccepted move means no drop follows, so sending one regardless would
    // prove nothing.
    ASSERT_TRUE(move.isAccepted());
    QDropEvent drop(at, Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &drop);
}

TEST_F(CanvasPicture, DroppingANodeOutputOnTheSurfaceChangesThePictureAndUndoBringsItBack)
{
    // The plain cube's colour is the reference for the whole test. The predicate is applied again
    // to the result, since the call returns a colour and not a verdict.
    const vyrColor before = centreWhen(materialgraphtest::reddish);
    ASSERT_TRUE(materialgraphtest::reddish(before)) << before.r << " " << before.g << " " << before.b;

    KShaderGraph *g = graph(0);
    const NodeId noise = g->createNodeOfType(QStringLiteral("vyr_noise"));
    ASSERT_TRUE(noise.isValid());
    // Commits the new node as an undo step of its own before the steps are counted, so that the
    // drop accounts for exactly one more and undo takes back the connection alone.
    fireCommitTimer(g);
    const int steps = stack.count();
    Canvas canvas(g);
    KGraphScene &scene = canvas.scene;
    KGraphView &view = canvas.view;

    NodeItem *surface = scene.itemForNode(g->surfaceNodeId());
    // The middle of the 200 unit wide body, six units above its lower edge: on the node but away
    // from the sockets along its sides.
    const QPointF body = surface->mapToScene(QPointF(100, surface->bodyRect().bottom() - 6));
    view.centerOn(body);
    // Mapped only after centerOn, because scrolling changes where a scene point falls in the
    // viewport.
    const QPoint at = view.mapFromScene(body);
    QMimeData data;
    data.setData(QLatin1String(kNodeOutputMime), encodeNodeOutput(noise));
    // The input menu opens 25 ms after the drop; pick the diffuse input.
    const QString label = g->surfaceNode()->parameter(QStringLiteral("diffuse"))->label();
    bool picked = false;
    QTimer poll;
    // A repeating timer looks for the menu, because the drop returns before it opens. Timers also
    // fire inside a menu's own event loop, where the test's code would not get a turn.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu)
            return;
        for (QAction *a : menu->actions())
            if (a->text() == label)
                menu->setActiveAction(a);
        // Without a matching entry Escape closes the menu, so the test goes on to a failed
        // assertion and does not hang on an open popup.
        picked = menu->activeAction() != nullptr;
        QTest::keyClick(menu, picked ? Qt::Key_Return : Qt::Key_Escape);
    });
    poll.start(5);
    QDragEnterEvent enter(at, Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view.viewport(), &enter);
    QDragMoveEvent move(at, Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view.viewport(), &move);
    ASSERT_TRUE(move.isAccepted());
    QDropEvent drop(at, Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view.viewport(), &drop);
    // Waits up to 200 times 10 ms, about two seconds, and leaves as soon as the diffuse input is
    // fed by the noise node.
    for (int i = 0; i < 200 && g->sourceNode(g->surfaceNodeId(), QStringLiteral("diffuse")) != noise; ++i)
        QTest::qWait(10);
    poll.stop();
    ASSERT_EQ(g->sourceNode(g->surfaceNodeId(), QStringLiteral("diffuse")), noise) << picked;
    fireCommitTimer(g);
    // The connection made through the menu is a single undo step.
    EXPECT_EQ(stack.count(), steps + 1);
    // Clearly away from the plain cube's colour, beyond the noise of a few samples.
    const auto changed = [before](const vyrColor &c) {
        const float d = std::abs(c.r - before.r) + std::abs(c.g - before.g) + std::abs(c.b - before.b);
        return d > 0.25f * (before.r + before.g + before.b);
    };
    const vyrColor after = centreWhen(changed);
    EXPECT_TRUE(changed(after)) << after.r << " " << after.g << " " << after.b << " from " << before.r << " "
                                << before.g << " " << before.b;

    ASSERT_TRUE(stack.undo());
    const vyrColor back = centreWhen(materialgraphtest::reddish);
    EXPECT_TRUE(materialgraphtest::reddish(back)) << back.r << " " << back.g << " " << back.b;
}

TEST_F(CanvasPicture, AConstantColourDroppedOnTheSurfaceColourSocketTurnsTheCubeBlueAndUndoBringsItBack)
{
    const vyrColor before = centreWhen(materialgraphtest::reddish);
    ASSERT_TRUE(materialgraphtest::reddish(before)) << text(before);

    // A colour adjustment of nothing: a constant blue.
    KShaderGraph *g = graph(0);
    const NodeId blue = g->createNodeOfType(QStringLiteral("vyr_color_adjust"));
    ASSERT_TRUE(blue.isValid());
    const ShaderParameterPtr colour = g->findNode(blue)->parameter(QStringLiteral("color"));
    ASSERT_TRUE(colour && colour->value());
    colour->value()->setColor(vyrColor(0.05f, 0.1f, 0.9f));
    // The colour was written straight into the parameter's value object, so the node is told to
    // announce the change before it is committed.
    g->findNode(blue)->notifyChanged();
    fireCommitTimer(g);
    const int steps = stack.count();
    Canvas canvas(g);
    KGraphScene &scene = canvas.scene;
    KGraphView &view = canvas.view;

    NodeItem *surface = scene.itemForNode(g->surfaceNodeId());
    ASSERT_NE(surface, nullptr);
    const NodeSocket *socket = nullptr;
    // A socket need not have a parameter, so the pointer is tested before the name is read.
    for (const NodeSocket &s : surface->sockets())
        if (s.parameter && s.parameter->name() == QStringLiteral("diffuse"))
            socket = &s;
    ASSERT_NE(socket, nullptr) << "the colour input shows a socket";
    // The socket's rectangle is in the item's coordinates; it goes to the scene here and to the
    // viewport for the drop.
    const QPointF onSocket = surface->mapToScene(socket->rect.center());
    view.centerOn(onSocket);
    QMimeData data;
    data.setData(QLatin1String(kNodeOutputMime), encodeNodeOutput(blue));
    ASSERT_NO_FATAL_FAILURE(dragAndDrop(view.viewport(), view.mapFromScene(onSocket), &data));
    // Checked without waiting: the socket already names the input, so no menu follows and the edge
    // exists when the drop event returns.
    ASSERT_EQ(g->sourceNode(g->surfaceNodeId(), QStringLiteral("diffuse")), blue);
    fireCommitTimer(g);
    EXPECT_EQ(stack.count(), steps + 1);
    const vyrColor after = centreWhen(materialgraphtest::bluish);
    EXPECT_TRUE(materialgraphtest::bluish(after)) << text(after) << " from " << text(before);

    ASSERT_TRUE(stack.undo());
    // Undo has to leave the input unconnected, not merely fed by something else.
    EXPECT_FALSE(g->sourceNode(g->surfaceNodeId(), QStringLiteral("diffuse")).isValid());
    const vyrColor back = centreWhen(materialgraphtest::reddish);
    EXPECT_TRUE(materialgraphtest::reddish(back)) << text(back);
    // Puts the three colours, before, after and back, into the test report, where they can be read
    // even when the test passes.
    RecordProperty("centre", text(before) + " / " + text(after) + " / " + text(back));
}

TEST_F(CanvasPicture, ReplacingTheSurfaceTypeInTheNodeEditorChangesThePictureAndUndoBringsItBack)
{
    initMaterialGraphPages();
    const vyrColor before = centreWhen(materialgraphtest::reddish);
    ASSERT_TRUE(materialgraphtest::reddish(before)) << text(before);
    KShaderGraph *g = graph(0);
    const int steps = stack.count();
    const QString from = g->surfaceNode()->type()->name();

    // Opened on the root node, yet its type combo offers the type of the surface feeding the root,
    // as the next assertion requires.
    KNodeEditWidget editor(g->rootNode(), nullptr);
    editor.resize(400, 600);
    editor.show();
    QApplication::processEvents();
    ASSERT_EQ(editor.typeCombo()->currentData().toString(), from);
    // Goes through the popup because setCurrentIndex does not emit the signals that Qt reserves
    // for a choice made by the user.
    ASSERT_TRUE(editortest::clickComboEntry(editor.typeCombo(), QStringLiteral("vyr_constant")));
    // The type changes at once; the commit further down only closes the undo step.
    ASSERT_EQ(g->surfaceNode()->type()->name(), QStringLiteral("vyr_constant"));
    // The graph has moved on under the open editor, and the editor has to report that it no longer
    // matches.
    EXPECT_FALSE(editor.isUpToDate());
    fireCommitTimer(g);
    EXPECT_EQ(stack.count(), steps + 1);
    const vyrColor after = centreWhen(awayFrom(before));
    EXPECT_TRUE(awayFrom(before)(after)) << text(after) << " from " << text(before);

    ASSERT_TRUE(stack.undo());
    EXPECT_EQ(g->surfaceNode()->type()->name(), from);
    // The negated predicate asks for a colour within a quarter of the original, which ties the
    // result to the first picture and not just to a reddish one.
    const vyrColor back = centreWhen([before](const vyrColor &c) { return !awayFrom(before)(c); });
    EXPECT_FALSE(awayFrom(before)(back)) << text(back) << " against " << text(before);
    RecordProperty("centre", text(before) + " / " + text(after) + " / " + text(back));
}

} // namespace
