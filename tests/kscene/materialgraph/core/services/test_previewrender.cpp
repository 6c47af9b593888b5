// A node preview on the running progressive render of the cube: the
// renderer draws the wrapped material, so the cube keeps its look and
// follows edits of the material while the preview lasts.
#include <gtest/gtest.h>

#include <functional>

#include "kscene/materialgraph/core/graph/kshadergraph.h"
#include "kscene/materialgraph/core/graph/kshadernode.h"
#include "kscene/materialgraph/core/graphenginefixture.h"
#include "kscene/materialgraph/core/renderedcentre.h"
#include "rtapi/materials/vyrrt_shader_names.h"
#include "vyrrender/core/vyrrender.h"
#include "vyrrender/pt/ptframeexchange.h"
#include "vyrrender/render/vyrimagesampler.h"
#include "vyrrender/scene/vyrscene.h"

using namespace vyrMaterialGraph;

namespace {

using materialgraphtest::bluish;
using materialgraphtest::greenish;
using materialgraphtest::reddish;

// Runs a node preview on a live render and checks it from two sides: the shader the engine holds
// for material 0 and the colour in the middle of the image. The single test switches the preview
// on, edits the material and switches the preview off. Each stage changes the graph, fires the
// commit timer by hand and settles, and only then reads the engine.
class PreviewRender : public materialgraphtest::RenderedCentre<materialgraphtest::GraphEngineFixture> {
protected:
    std::string engineShaderName()
    {
        // Reads the engine's scene, not the graph, so it shows what a commit has really delivered.
        // A missing material gives an empty name, which fails the comparison.
        const vyrMaterial *m = vyr_material_get(api->scene_get(), 0);
        return m ? shaderDefinitionName(m->shader) : std::string();
    }
};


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
    // The colour was set on the value object, so the node is told of the change separately, before
    // the commit.
    diffuse->notifyChanged();
    fireCommitTimer(g);
    settle();
    EXPECT_EQ(engineShaderName(), "vyr_texture_preview");
    const vyrColor after = centreWhen(greenish);
    EXPECT_TRUE(greenish(after)) << after.r << " " << after.g << " " << after.b;

    g->stopPreview();
    fireCommitTimer(g);
    settle();
    // The material's own shader is back and still green, so the edit went into the material and
    // not just into the preview.
    EXPECT_EQ(engineShaderName(), "vyr_diffuse");
    const vyrColor plain = centreWhen(greenish);
    EXPECT_TRUE(greenish(plain)) << plain.r << " " << plain.g << " " << plain.b;
}

} // namespace
