// A material edit through the graph reaches the running progressive render
// of the cube: its pixels take the new colour, and undo brings the old one
// back. Edits and commits while the render thread renders stay sound.
#include <gtest/gtest.h>

#include <cmath>

#include "kscene/materialgraph/core/graph/kshadergraph.h"
#include "kscene/materialgraph/core/graph/kshadernode.h"
#include "kscene/materialgraph/core/graphenginefixture.h"
#include "vyrrender/core/vyrrender.h"
#include "vyrrender/pt/ptframeexchange.h"
#include "vyrrender/render/vyrimagesampler.h"

using namespace vyrMaterialGraph;

namespace {

constexpr int kWidth = 32, kHeight = 24;

class MaterialRender : public materialgraphtest::GraphEngineFixture {
protected:
    void SetUp() override
    {
        GraphEngineFixture::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_EQ(api->render_begin(), 1);
        api->realtime_sampler()->set_resolution(kWidth, kHeight);
    }
    void TearDown() override
    {
        if (api)
            api->render_stop();
        GraphEngineFixture::TearDown();
    }
    // Mean colour of the middle of the picture, where the cube is, once
    // `want` holds for it or the time is up.
    vyrColor centreWhen(const std::function<bool(const vyrColor &)> &want)
    {
        vyr::pt::FloatFrame frame;
        vyrColor mean(0.f);
        const double limit = vyr_get_time() + 60.0;
        while (vyr_get_time() < limit) {
            if (!api->realtime_frame_take2(true, &frame, nullptr) || frame.info.samples < 4) {
                vyr_sleep(1);
                continue;
            }
            double sum[3] = {0, 0, 0};
            int n = 0;
            for (int y = kHeight / 2 - 2; y < kHeight / 2 + 2; ++y)
                for (int x = kWidth / 2 - 2; x < kWidth / 2 + 2; ++x) {
                    const float *p = &frame.rgba[(size_t(y) * frame.width + x) * 4];
                    for (int c = 0; c < 3; ++c)
                        sum[c] += p[c];
                    ++n;
                }
            mean = vyrColor(float(sum[0] / n), float(sum[1] / n), float(sum[2] / n));
            if (want(mean))
                return mean;
        }
        return mean;
    }
};

bool reddish(const vyrColor &c) { return c.r > 2.f * c.g && c.r > 2.f * c.b; }
bool greenish(const vyrColor &c) { return c.g > 2.f * c.r && c.g > 2.f * c.b; }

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
        const float t = float(i % 10) / 10.f;
        diffuse->parameter(QStringLiteral("diffuse"))->value()->setColor(vyrColor(t, 1.f - t, 0.5f));
        diffuse->notifyChanged();
        if (i % 3 == 0)
            g->commitGraph(true);
        else
            fireCommitTimer(g);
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
    while (stack.canUndo())
        ASSERT_TRUE(stack.undo());
    settle();
    EXPECT_TRUE(reddish(centreWhen(reddish)));
}

} // namespace
