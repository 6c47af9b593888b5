// A node preview on the running progressive render of the cube: the
// renderer draws the wrapped material, so the cube keeps its look and
// follows edits of the material while the preview lasts.
#include <gtest/gtest.h>

#include <functional>

#include "kscene/materialgraph/core/graph/kshadergraph.h"
#include "kscene/materialgraph/core/graph/kshadernode.h"
#include "kscene/materialgraph/core/graphenginefixture.h"
#include "rtapi/materials/vyrrt_shader_names.h"
#include "vyrrender/core/vyrrender.h"
#include "vyrrender/pt/ptframeexchange.h"
#include "vyrrender/render/vyrimagesampler.h"
#include "vyrrender/scene/vyrscene.h"

using namespace vyrMaterialGraph;

namespace {

constexpr int kWidth = 32, kHeight = 24;

class PreviewRender : public materialgraphtest::GraphEngineFixture {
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
    std::string engineShaderName()
    {
        const vyrMaterial *m = vyr_material_get(api->scene_get(), 0);
        return m ? shaderDefinitionName(m->shader) : std::string();
    }
};

bool reddish(const vyrColor &c) { return c.r > 2.f * c.g && c.r > 2.f * c.b; }
bool greenish(const vyrColor &c) { return c.g > 2.f * c.r && c.g > 2.f * c.b; }

TEST_F(PreviewRender, TheWrappedMaterialStaysVisibleAndFollowsEdits)
{
    KShaderGraph *g = graph(0);
    ASSERT_NE(g, nullptr);
    KShaderNode *diffuse = g->surfaceNode();
    const NodeId occlusion = g->createNodeOfType(QStringLiteral("vyr_occlusion_tex"));
    ASSERT_TRUE(occlusion.isValid());
    g->setPreview(occlusion, IMaterialModel::PreviewColor);
    fireCommitTimer(g);
    settle();
    ASSERT_EQ(engineShaderName(), "vyr_texture_preview");
    const vyrColor before = centreWhen(reddish);
    EXPECT_TRUE(reddish(before)) << before.r << " " << before.g << " " << before.b;

    diffuse->parameter(QStringLiteral("diffuse"))->value()->setColor(vyrColor(0.1f, 0.8f, 0.1f));
    diffuse->notifyChanged();
    fireCommitTimer(g);
    settle();
    EXPECT_EQ(engineShaderName(), "vyr_texture_preview");
    const vyrColor after = centreWhen(greenish);
    EXPECT_TRUE(greenish(after)) << after.r << " " << after.g << " " << after.b;

    g->stopPreview();
    fireCommitTimer(g);
    settle();
    EXPECT_EQ(engineShaderName(), "vyr_diffuse");
    const vyrColor plain = centreWhen(greenish);
    EXPECT_TRUE(greenish(plain)) << plain.r << " " << plain.g << " " << plain.b;
}

} // namespace
