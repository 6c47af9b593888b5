// The surface node's bump and opacity inputs on the fixture scene's graph:
// who wraps the bump, where an opacity map goes and what the edge mask of a
// label surface carries.
#include <gtest/gtest.h>

#include <cmath>

#include "kscene/materialgraph/core/graph/kmaterialnode.h"
#include "kscene/materialgraph/core/graph/kshaderedge.h"
#include "kscene/materialgraph/core/graph/ksurfacenode.h"
#include "kscene/materialgraph/core/manager/kmaterialmanager.h"
#include "kscene/materialgraph/core/types/kshadertype.h"
#include "kscene/materialgraph/core/graph/labelstack.h"
#include "kscene/materialgraph/core/graph/shadereditholder.h"
#include "kscene/materialgraph/core/firstgraphfixture.h"
#include "kscene/materialgraph/core/graphenginefixture.h"
#include "rtapi/materials/vyrrt_edit_records.h"
#include "vyrrender/shaders/vyrshader.h"
#include "vyrrender/shaders/vyrshaderdef.h"

using namespace vyrMaterialGraph;

namespace {

// An absent edit or an edit without a shader gives an empty name, so a comparison fails with a
// readable message and nothing null is dereferenced.
QString nameOf(const vyrShader_edit *edit)
{
    return edit && edit->shader ? QString::fromLatin1(vyr_shader_definition(edit->shader)->name) : QString();
}

// Finds an entry by its exact name. The loop stops at the smaller of the stated count and the
// array's real size. The pointer leads into the edit itself and is null when the name is absent.
const vyrShader_edit_parm *entry(const vyrShader_edit *edit, const char *name)
{
    if (!edit)
        return nullptr;
    for (int32_t i = 0; i < edit->count && size_t(i) < edit->parms.size(); ++i)
        if (qstrcmp(edit->parms[size_t(i)].name, name) == 0)
            return &edit->parms[size_t(i)];
    return nullptr;
}

class SurfaceNode : public materialgraphtest::FirstGraphFixture {
protected:
    KSurfaceNode *surface() { return g->surfaceNode() ? g->surfaceNode()->asSurfaceNode() : nullptr; }
    // Creates a surface and adds it to the root's label stack, which is what makes it behave as a
    // label and not as the main surface. Returns null if the node is not a surface.
    KSurfaceNode *label(const char *type)
    {
        const NodeId id = g->createNodeOfType(QString::fromLatin1(type));
        EXPECT_TRUE(g->rootNode()->labelStack().addLabel(id).isValid());
        KShaderNode *n = g->node(id);
        return n ? n->asSurfaceNode() : nullptr;
    }
};

TEST_F(SurfaceNode, ABumpTextureIsWrappedByTheRootOrByTheNodeItself)
{
    KSurfaceNode *s = surface();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->shaderEdit(), s->editHolder()->edit()) << "nothing in Bump: the node's own edit";
    const NodeId noise = g->createNodeOfType(QStringLiteral("vyr_noise"));
    ASSERT_TRUE(g->connect(noise, s->id(), QStringLiteral("bumpmap"), -1).isValid());
    s->setBumpHeight(0.25f);
    // The commit brings the new connection and height into the shader edits, so the edits are read
    // after it.
    ASSERT_TRUE(g->commitGraph(true));
    // Feeding the root's surface: the root asks for the wrapper.
    EXPECT_FALSE(s->wrapsOwnBump());
    EXPECT_EQ(s->shaderEdit(), s->editHolder()->edit());
    // The wrapper belongs to the root here. Its "shader" entry links to the surface's own edit,
    // and it carries the surface's bump height, while the surface itself still hands out the
    // unwrapped edit.
    const vyrShader_edit *material = g->rootNode()->shaderEdit();
    ASSERT_EQ(nameOf(material), QStringLiteral("vyr_bumpmap"));
    ASSERT_NE(entry(material, "shader"), nullptr);
    EXPECT_EQ(entry(material, "shader")->link(), s->editHolder()->edit());
    EXPECT_FLOAT_EQ(editvalue::getFloat(*entry(material, "bump_scale")), 0.25f);

    // A label surface wraps its own bump.
    KSurfaceNode *l = label("vyr_plastic_simple");
    ASSERT_NE(l, nullptr);
    const NodeId grain = g->createNodeOfType(QStringLiteral("vyr_granite"));
    ASSERT_TRUE(g->connect(grain, l->id(), QStringLiteral("bumpmap"), -1).isValid());
    // A height different from the main surface's 0.25 shows that each wrapper takes the value of
    // its own surface.
    l->setBumpHeight(2.f);
    ASSERT_TRUE(g->commitGraph(true));
    EXPECT_TRUE(l->wrapsOwnBump());
    // For a label, shaderEdit() is the wrapper and editHolder()->edit() is the edit inside it.
    // Code that needs the label's own entries has to use the second.
    const vyrShader_edit *effective = l->shaderEdit();
    ASSERT_EQ(nameOf(effective), QStringLiteral("vyr_bumpmap"));
    EXPECT_EQ(entry(effective, "shader")->link(), l->editHolder()->edit());
    EXPECT_FLOAT_EQ(editvalue::getFloat(*entry(effective, "bump_scale")), 2.f);
    EXPECT_EQ(entry(effective, "bumpmap")->link(), l->inputEdge(QStringLiteral("bumpmap"))->sourceShaderEdit());
    EXPECT_EQ(g->nodeForShaderEdit(l->editHolder()->edit()), l) << "the own edit still names the node";
}

TEST_F(SurfaceNode, AnOpacityMapGoesThroughTheLayerOrTheLabelsEdgeMask)
{
    KSurfaceNode *s = surface();
    ASSERT_NE(s, nullptr);
    KSurfaceNode *l = label("vyr_plastic_simple");
    ASSERT_NE(l, nullptr);
    // The state is 0 with no opacity map, 1 when the map goes through the layer and 2 when it goes
    // through a label's edge mask.
    EXPECT_EQ(s->opacityState(), 0);
    const NodeId a = g->createNodeOfType(QStringLiteral("vyr_occlusion_tex"));
    const NodeId b = g->createNodeOfType(QStringLiteral("vyr_occlusion_tex"));
    ASSERT_TRUE(g->connect(a, s->id(), QStringLiteral("opacitymap"), -1).isValid());
    ASSERT_TRUE(g->connect(b, l->id(), QStringLiteral("opacitymap"), -1).isValid());
    l->setOpacityMapMode(4);
    ASSERT_TRUE(g->commitGraph(true));
    EXPECT_EQ(s->opacityState(), 1);
    EXPECT_EQ(l->opacityState(), 2);
    EXPECT_EQ(s->edgeMask().edit, nullptr) << "an ordinary surface needs no mask";

    const vyrEdit_params3 &mask = l->edgeMask();
    ASSERT_NE(mask.edit, nullptr);
    EXPECT_EQ(nameOf(mask.edit), QStringLiteral("vyr_edge_mask"));
    // The mask's three entries are the label's colour, the link to the opacity map and the map
    // mode, in that order.
    ASSERT_TRUE(mask.parms[0] && mask.parms[1] && mask.parms[2]);
    EXPECT_EQ(mask.parms[1]->link(), l->inputEdge(QStringLiteral("opacitymap"))->sourceShaderEdit());
    EXPECT_EQ(editvalue::getInt(*mask.parms[2]), 2) << "mode 4 is written as 2";
    const ShaderParameterPtr colour = l->colorParameter();
    ASSERT_NE(colour, nullptr);
    // The colour entry now links to the mask, so the colour the user set is no longer read from
    // there directly. The mask's first entry has to carry it, which the component checks below
    // confirm.
    EXPECT_EQ(l->engineParameter(colour)->link(), mask.edit);
    const vyrColor held = colour->value()->toColor(vyrColor(0.f));
    const vyrColor written = editvalue::getColor(*mask.parms[0]);
    EXPECT_FLOAT_EQ(written.r, held.r);
    EXPECT_FLOAT_EQ(written.b, held.b);

    // Read back from the engine: the mask is the label's again, what fed
    // it feeds the label's colour and Opacity, and the mode stays.
    l->setOpacityMapMode(3);
    // A texture on the colour is the harder case to read back: in the engine it feeds the mask,
    // yet after loading it must appear as an input of the label's colour.
    const NodeId paint = g->createNodeOfType(QStringLiteral("vyr_noise"));
    ASSERT_TRUE(g->connect(paint, l->id(), colour->name(), -1).isValid());
    ASSERT_TRUE(g->commitGraph(true));
    // Pending work is let through before a second manager reads the same scene.
    settle();
    {
        // A fresh manager builds its graph from the engine's data alone, so nothing is carried
        // over from the nodes above. The block ends its life before the first graph is edited
        // again.
        std::unique_ptr<KMaterialManager> again = makeManager();
        KShaderGraph *reloaded = again->graphOf(vyr::MaterialId(0));
        ASSERT_NE(reloaded, nullptr);
        const QList<KShaderEdge *> labels = reloaded->rootNode()->labelStack().labelEdges();
        ASSERT_EQ(labels.size(), 1);
        KShaderNode *node = reloaded->rootNode()->labelStack().labelNode(labels.first()->id());
        KSurfaceNode *back = node ? node->asSurfaceNode() : nullptr;
        ASSERT_NE(back, nullptr);
        ASSERT_NE(back->edgeMask().edit, nullptr);
        EXPECT_EQ(nameOf(back->edgeMask().edit), QStringLiteral("vyr_edge_mask"));
        EXPECT_EQ(back->opacityMapMode(), 3);
        ASSERT_NE(back->inputNode(QStringLiteral("opacitymap")), nullptr);
        EXPECT_EQ(back->inputNode(QStringLiteral("opacitymap"))->type()->name(), QStringLiteral("vyr_occlusion_tex"));
        ASSERT_NE(back->inputNode(colour->name()), nullptr) << "the mask's colour feed";
        EXPECT_EQ(back->inputNode(colour->name())->type()->name(), QStringLiteral("vyr_noise"));
        // The loaded material's colour no longer holds the mask: the label
        // gives it again at its next push.
        EXPECT_EQ(back->engineParameter(back->colorParameter())->link(), nullptr);
    }
    // The noise is disconnected first, so that the last check concerns the mask and not another
    // texture on the colour.
    g->node(paint)->outputEdgeList().first()->remove(false);

    // Taken off: the colour entry lets the mask go.
    g->node(b)->outputEdgeList().first()->remove(false);
    ASSERT_TRUE(g->commitGraph(true));
    EXPECT_EQ(l->opacityState(), 0);
    EXPECT_NE(l->engineParameter(colour)->link(), mask.edit);
}

TEST_F(SurfaceNode, AScatteringMediumHasNoneOfTheSurfaceInputs)
{
    // The node is looked up again through the returned id, since replacing the type may leave an
    // earlier pointer without its node.
    const NodeId id = g->replaceNodeType(g->surfaceNodeId(), QStringLiteral("vyr_scattering_medium"));
    KShaderNode *n = g->node(id);
    ASSERT_NE(n, nullptr);
    ASSERT_NE(n->asSurfaceNode(), nullptr);
    for (const char *name : {"bumpmap", "opacitymap", "bump_height", "apply_bump_to_labels", "opacitymap_mode"})
        EXPECT_FALSE(n->hasParameter(QLatin1String(name))) << name;
    EXPECT_FALSE(n->asSurfaceNode()->supportsBump());
    EXPECT_FALSE(n->asSurfaceNode()->supportsOpacity());
    const NodeId noise = g->createNodeOfType(QStringLiteral("vyr_noise"));
    // The graph refuses the connection because the input does not exist, and an invalid edge id
    // reports that.
    EXPECT_FALSE(g->connect(noise, id, QStringLiteral("bumpmap"), -1).isValid());
    ASSERT_TRUE(g->commitGraph(true));
    // With no bump or opacity to handle, a commit leaves the node's own edit in use, without a
    // wrapper or a mask.
    EXPECT_EQ(n->shaderEdit(), n->editHolder()->edit());
    EXPECT_EQ(n->asSurfaceNode()->edgeMask().edit, nullptr);
}

} // namespace
