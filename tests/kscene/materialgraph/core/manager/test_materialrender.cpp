// A material edit through the graph reaches the running progressive render
// of the cube: its pixels take the new colour, and undo brings the old one
// back. Edits and commits while the render thread renders stay sound.
#include <gtest/gtest.h>

#include <cmath>

#include "kscene/materialgraph/core/graph/kshadergraph.h"
#include "kscene/materialgraph/core/graph/kshadernode.h"
#include "kscene/materialgraph/core/graphenginefixture.h"
#include "kscene/materialgraph/core/renderedcentre.h"
#include "vyrrender/core/vyrrender.h"
#include "vyrrender/pt/ptframeexchange.h"
#include "vyrrender/render/vyrimagesampler.h"

using namespace vyrMaterialGraph;

namespace {

using materialgraphtest::bluish;
using materialgraphtest::greenish;
using materialgraphtest::reddish;

// Changes a material's colour through its graph while a progressive render of the same scene runs,
// and judges the result by the rendered centre. An edit goes in a fixed order: set the parameter's
// value, call notifyChanged() on the node, then commit through the timer or directly. The first
// test waits for the colour after the edit and after its undo; the second mixes edits, node
// changes and frame reads.
class MaterialRender : public materialgraphtest::RenderedCentre<materialgraphtest::GraphEngineFixture> {};

TEST_F(MaterialRender, DiffuseColourEditShowsOnTheCubeAndUndoBringsItBack)
{
    const vyrColor before = centreWhen(reddish);
    ASSERT_TRUE(reddish(before)) << before.r << " " << before.g << " " << before.b;
    KShaderGraph *g = graph(0);
    ASSERT_NE(g, nullptr);
    KShaderNode *diffuse = g->surfaceNode();
    ASSERT_NE(diffuse, nullptr);
    diffuse->parameter(QStringLiteral("diffuse"))->value()->setColor(vyrColor(0.1f, 0.8f, 0.1f));
    diffuse->notifyChanged();
    fireCommitTimer(g);
    const vyrColor after = centreWhen(greenish);
    EXPECT_TRUE(greenish(after)) << after.r << " " << after.g << " " << after.b;
    // The edit and its timed commit make exactly one step, so a single undo is enough to get the
    // red back.
    ASSERT_EQ(stack.count(), 1);
    ASSERT_TRUE(stack.undo());
    const vyrColor back = centreWhen(reddish);
    EXPECT_TRUE(reddish(back)) << back.r << " " << back.g << " " << back.b;
}

TEST_F(MaterialRender, EditsAndCommitsWhileRendering)
{
    KShaderGraph *g = graph(0);
    ASSERT_NE(g, nullptr);
    KShaderNode *diffuse = g->surfaceNode();
    vyr::pt::FloatFrame frame;
    for (int i = 0; i < 200; ++i) {
        // Runs through 0 to 0.9 and starts over, so each commit carries another colour than the
        // one before.
        const float t = float(i % 10) / 10.f;
        diffuse->parameter(QStringLiteral("diffuse"))->value()->setColor(vyrColor(t, 1.f - t, 0.5f));
        diffuse->notifyChanged();
        if (i % 3 == 0)
            g->commitGraph(true);
        else
            fireCommitTimer(g);
        // Every twentieth round also links a new texture node and deletes it again, changing the
        // shader tree under the render as well as its values.
        if (i % 20 == 0) {
            const NodeId tex = g->createNodeOfType(QStringLiteral("vyr_occlusion_tex"));
            g->connect(tex, diffuse->id(), QStringLiteral("diffuse"), -1);
            g->commitGraph(true);
            g->deleteNode(tex);
            g->commitGraph(true);
        }
        api->realtime_frame_take2(false, &frame, nullptr);
    }
    EXPECT_GT(stack.count(), 0);
    // Unwinds the whole history, however many steps the commits made.
    while (stack.canUndo())
        ASSERT_TRUE(stack.undo());
    settle();
    EXPECT_TRUE(reddish(centreWhen(reddish)));
}

} // namespace
