// The picture an edit on the graph canvas makes: a noise node's output
// dropped onto the cube's surface node in the view, the input chosen in the
// menu that follows, the real engine's render of the cube's middle, and undo
// bringing the old colour back.
#include <gtest/gtest.h>

#include <cmath>

#include <QtCore/QMimeData>
#include <QtCore/QTimer>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>

#include "kscene/materialgraph/core/graph/kshadergraph.h"
#include "kscene/materialgraph/core/graph/kshadernode.h"
#include "kscene/materialgraph/core/graphenginefixture.h"
#include "kscene/materialgraph/core/renderedcentre.h"
#include "kscene/materialgraph/ui/editor/canvas/kgraphscene.h"
#include "kscene/materialgraph/ui/editor/canvas/kgraphview.h"
#include "kscene/materialgraph/ui/editor/canvas/nodeitem.h"
#include "kscene/materialgraph/ui/editor/canvas/nodeoutputpayload.h"

using namespace vyrMaterialGraph;

namespace {

using CanvasPicture = materialgraphtest::RenderedCentre<materialgraphtest::GraphEngineFixture>;

TEST_F(CanvasPicture, DroppingANodeOutputOnTheSurfaceChangesThePictureAndUndoBringsItBack)
{
    const vyrColor before = centreWhen(materialgraphtest::reddish);
    ASSERT_TRUE(materialgraphtest::reddish(before)) << before.r << " " << before.g << " " << before.b;

    KShaderGraph *g = graph(0);
    const NodeId noise = g->createNodeOfType(QStringLiteral("vyr_noise"));
    ASSERT_TRUE(noise.isValid());
    fireCommitTimer(g);
    const int steps = stack.count();
    KGraphScene scene;
    KGraphView view(&scene);
    view.resize(900, 600);
    scene.setGraph(g);
    scene.autoAdjustLayout();
    view.show();
    QApplication::processEvents();

    NodeItem *surface = scene.itemForNode(g->surfaceNodeId());
    const QPointF body = surface->mapToScene(QPointF(100, surface->bodyRect().bottom() - 6));
    view.centerOn(body);
    const QPoint at = view.mapFromScene(body);
    QMimeData data;
    data.setData(QLatin1String(kNodeOutputMime), encodeNodeOutput(noise));
    // The input menu opens 25 ms after the drop; pick the diffuse input.
    const QString label = g->surfaceNode()->parameter(QStringLiteral("diffuse"))->label();
    bool picked = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu)
            return;
        for (QAction *a : menu->actions())
            if (a->text() == label)
                menu->setActiveAction(a);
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
    for (int i = 0; i < 200 && g->sourceNode(g->surfaceNodeId(), QStringLiteral("diffuse")) != noise; ++i)
        QTest::qWait(10);
    poll.stop();
    ASSERT_EQ(g->sourceNode(g->surfaceNodeId(), QStringLiteral("diffuse")), noise) << picked;
    fireCommitTimer(g);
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

} // namespace
