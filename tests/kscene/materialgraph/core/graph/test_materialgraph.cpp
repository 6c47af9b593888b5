// Material graphs over the real facade: edges and their conversion shaders,
// the root's assembly with labels, opacity and bump wrappers, loading back
// from the engine, the connect rules, the coalesced commit and undo.
#include <gtest/gtest.h>

#include <functional>

#include <QtTest/QSignalSpy>

#include "kscene/materialgraph/core/graph/kgraphloader.h"
#include "kscene/materialgraph/core/graph/kmaterialnode.h"
#include "kscene/materialgraph/core/graph/kshaderedge.h"
#include "kscene/materialgraph/core/graph/kshadergraph.h"
#include "kscene/materialgraph/core/graph/ksurfacenode.h"
#include "kscene/materialgraph/core/graph/labelstack.h"
#include "kscene/materialgraph/core/graph/shadernodedescriptor.h"
#include "kscene/materialgraph/core/graphenginefixture.h"
#include "kscene/materialgraph/core/manager/shadereditcompare.h"
#include "kscene/materialgraph/core/qtmessages.h"
#include "kscene/materialgraph/core/types/edgeconversion.h"
#include "kscene/materialgraph/core/types/kshadertype.h"
#include "rtapi/materials/vyrrt_edit_records.h"
#include "rtapi/materials/vyrrt_shader_names.h"
#include "vyrrender/scene/vyrscene.h"

using namespace vyrMaterialGraph;
using materialgraphtest::normalisedDump;

namespace {

// Shared helpers for the graph tests. Some look at the graph and others at the engine's scene; a
// commit connects the two, so a test that reads the engine commits and settles first.
class MaterialGraph : public materialgraphtest::GraphEngineFixture {
protected:
    KShaderNode *node(KShaderGraph *g, NodeId id) { return g->findNode(id); }
    void setColour(KShaderNode *n, const char *parameter, const vyrColor &c)
    {
        const ShaderParameterPtr p = n->parameter(QString::fromLatin1(parameter));
        ASSERT_TRUE(p && p->value());
        p->value()->setColor(c);
        n->notifyChanged();
    }
    vyrColor colour(KShaderNode *n, const char *parameter)
    {
        const ShaderParameterPtr p = n->parameter(QString::fromLatin1(parameter));
        return p && p->value() ? p->value()->toColor(vyrColor()) : vyrColor(-1.f);
    }
    // Reads the material from the engine's scene and not from the graph. It gives the name of the
    // outermost shader, so a wrapped surface reports its wrapper, for example "vyr_composite" for
    // a plastic with a label. A missing material gives an empty string.
    std::string engineSurfaceName(int id)
    {
        const vyrMaterial *m = vyr_material_get(api->scene_get(), uint32_t(id));
        return m ? shaderDefinitionName(m->shader) : std::string();
    }
};

struct KindCase {
    int32_t source, parameter, kind;
};

// Checks the conversion chosen for a source type and a parameter type. Direction matters: 1 into 3
// gives kind 2, while 3 into 1 gives kind 3. Where the table has no entry, as for 6 into 3, the
// result is -1, though 6 into 6 connects directly with 0.
TEST(EdgeConversion, KindsFollowTheTable)
{
    const KindCase cases[] = {
        {1, 2, 0}, {2, 1, 1}, {1, 3, 2}, {2, 3, 2}, {3, 1, 3}, {3, 2, 4},
        {3, 0x10000, 0}, {6, 3, -1}, {6, 6, 0}, {7, 7, 0}, {9, 3, -1},
    };
    for (const KindCase &c : cases)
        EXPECT_EQ(edgeConversionKind(c.source, c.parameter), c.kind) << c.source << " -> " << c.parameter;
    EXPECT_STREQ(edgeShaderName(EdgeRgbaToRgb, false), "edgeshader_rgba_rgb");
    // The animated flag picks another shader for this kind, while the disabled shader on the next
    // line has the same name either way.
    EXPECT_STREQ(edgeShaderName(EdgeColorToFloat, true), "edgeshader_rgba_float_animated");
    EXPECT_STREQ(edgeShaderName(EdgeDisabled, true), "edgeshader_disabled");
    // A direct edge puts no shader between its ends, so there is no name; a null name in turn maps
    // to -1 and not to a kind.
    EXPECT_EQ(edgeShaderName(EdgeDirect, false), nullptr);
    EXPECT_EQ(edgeShaderKind(nullptr), -1);
}

// The setters return the descriptor, so they can be chained, and each records what was set as a
// bit that has() reads back.
TEST(ShaderNodeDescriptorBits, SettersChainAndBitsPastFourThrow)
{
    ShaderNodeDescriptor d;
    d.setTextureFile(QStringLiteral("smoke.vdb")).setLabel().setPosition(QPointF(3, 4));
    // No type was given, so the file decides: a .vdb file makes it a volume. The check with
    // "a.png" further down shows the other side, where a type given to the constructor is not
    // overruled.
    EXPECT_EQ(d.type(), QStringLiteral("vyr_volume"));
    EXPECT_TRUE(d.has(ShaderNodeDescriptor::LabelTexture));
    EXPECT_TRUE(d.has(ShaderNodeDescriptor::HasPosition));
    EXPECT_FALSE(d.has(ShaderNodeDescriptor::Connect));
    // A target with an invalid node id is no target, so the Connect bit must stay clear even
    // though a parameter name was passed.
    d.setTarget(NodeId(), QStringLiteral("diffuse"));
    EXPECT_FALSE(d.has(ShaderNodeDescriptor::Connect));
    EXPECT_EQ(ShaderNodeDescriptor(QStringLiteral("vyr_diffuse")).setTextureFile(QStringLiteral("a.png")).type(),
              QStringLiteral("vyr_diffuse"));
    EXPECT_THROW(d.has(5), std::out_of_range);
}

TEST_F(MaterialGraph, LoadsTheConversionShaderAsAnEdgeThatOwnsIt)
{
    KShaderGraph *g = graph(2);
    ASSERT_NE(g, nullptr);
    // The dump lists three nodes and two edges. The engine's shader between texture and plastic is
    // missing from the nodes on purpose: the loader folds it into edge 1, from 3 to 2/diffuse.
    EXPECT_EQ(normalisedDump(*g), QStringLiteral("Id   Type\n"
                                                 "1   __root\n"
                                                 "2   vyr_plastic\n"
                                                 "3   vyr_occlusion_tex\n"
                                                 "Id   From -> To/Parameter\n"
                                                 "1    3   ->   2/diffuse \n"
                                                 "2    2   ->   1/surface \n"));
    KMaterialNode *root = g->rootNode();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->name(), QStringLiteral("Textured plastic"));
    EXPECT_EQ(root->subMaterialId(), vyr::MaterialId(2));
    KShaderNode *plastic = root->surfaceNode();
    ASSERT_NE(plastic, nullptr);
    EXPECT_NE(plastic->asSurfaceNode(), nullptr);
    KShaderEdge *e = plastic->inputEdge(QStringLiteral("diffuse"));
    ASSERT_NE(e, nullptr);
    // The kind is recovered from the loaded shader's name, and the edge holds that shader's edit
    // itself.
    EXPECT_EQ(e->kind(), EdgeFloatToRgb);
    ASSERT_NE(e->conversionEdit(), nullptr);
    EXPECT_EQ(shaderEditDefinitionName(e->conversionEdit()), "edgeshader_float_rgb");
    // What the plastic receives from this edge is the conversion shader and not the texture's own
    // edit.
    EXPECT_EQ(e->sourceShaderEdit(), e->conversionEdit());
    // Flagged as converted once loaded.
    EXPECT_TRUE(vyr_material_get(api->scene_get(), 2)->flags & VYR_MATERIAL_METER_SCALED);
}

TEST_F(MaterialGraph, LengthsConvertIntoTheSceneUnitOncePerMaterial)
{
    // Has to be set before the graph is first asked for, because the conversion happens while the
    // material loads.
    vyr_scene_options(api->scene_get())->meter_scale = 0.5f;
    // Kept to watch the material's flag: clear before the load and set after it. The flag is what
    // stops a second conversion.
    const vyrMaterial *m = vyr_material_get(api->scene_get(), 2);
    ASSERT_FALSE(m->flags & VYR_MATERIAL_METER_SCALED);
    KShaderGraph *g = graph(2);
    ASSERT_NE(g, nullptr);
    KShaderNode *tex = g->surfaceNode()->inputNode(QStringLiteral("diffuse"));
    ASSERT_NE(tex, nullptr);
    EXPECT_FLOAT_EQ(tex->parameter(QStringLiteral("radius"))->value()->toFloat(), 0.1f);
    EXPECT_TRUE(m->flags & VYR_MATERIAL_METER_SCALED);
    settle();
    // A second manager loads the same engine material again. If the factor of 0.5 were applied
    // once more, the radius would come out as 0.05 or 0.2 and not 0.1.
    std::unique_ptr<KMaterialManager> again = makeManager();
    KShaderGraph *reloaded = again->graphOf(vyr::MaterialId(2));
    KShaderNode *same = reloaded->surfaceNode()->inputNode(QStringLiteral("diffuse"));
    EXPECT_FLOAT_EQ(same->parameter(QStringLiteral("radius"))->value()->toFloat(), 0.1f);
}

// ---------------------------------------------------------------- fixtures

struct RoundTrip {
    const char *name;
    int material;
    // Edits the loaded graph and leaves the commit to the test. The builders use ASSERT, which
    // only leaves the builder, so the caller has to check for fatal failures itself.
    std::function<void(KShaderGraph *)> build;
    // The outermost shader the engine should hold after the commit, which is the wrapper where
    // there is one.
    const char *engineShader;
    // Expected from the graph that is loaded back, not from the edited one; its numbering follows
    // the order of loading.
    const char *dump;
};

void plainDiffuse(KShaderGraph *g)
{
    KShaderNode *diffuse = g->surfaceNode();
    ASSERT_NE(diffuse, nullptr);
    diffuse->parameter(QStringLiteral("diffuse"))->value()->setColor(vyrColor(0.1f, 0.5f, 0.2f));
    // Setting a value does not tell the graph by itself; this call announces the change.
    diffuse->notifyChanged();
}

// Touches only the roughness, so the texture and its conversion shader from the scene have to come
// through the commit untouched.
void texturedPlastic(KShaderGraph *g)
{
    KShaderNode *plastic = g->surfaceNode();
    ASSERT_NE(plastic, nullptr);
    plastic->parameter(QStringLiteral("roughness"))->value()->setFloat(0.6f);
    plastic->notifyChanged();
}

// A plastic whose opacity map must survive one label.
void labelStack(KShaderGraph *g)
{
    // The node is replaced and gets a new id, so the lines below use the returned one.
    const NodeId plastic = g->replaceNodeType(g->surfaceNodeId(), QStringLiteral("vyr_plastic"));
    ASSERT_TRUE(plastic.isValid());
    const NodeId tex = g->createNodeOfType(QStringLiteral("vyr_occlusion_tex"));
    ASSERT_TRUE(g->connect(tex, plastic, QStringLiteral("opacitymap"), -1).isValid());
    const NodeId label = g->createNodeOfType(QStringLiteral("vyr_plastic_simple"));
    ASSERT_TRUE(g->rootNode()->labelStack().addLabel(label).isValid());
}

// The surface's bump on the whole composite.
void bumpAroundComposite(KShaderGraph *g)
{
    KShaderNode *plastic = g->surfaceNode();
    ASSERT_NE(plastic, nullptr);
    const NodeId noise = g->createNodeOfType(QStringLiteral("vyr_noise"));
    ASSERT_TRUE(g->connect(noise, plastic->id(), QStringLiteral("bumpmap"), -1).isValid());
    // Moves the bump from the surface to the outside of the label composite, which is why this
    // case expects "vyr_bumpmap" as the engine's outermost shader.
    plastic->asSurfaceNode()->setApplyBumpToLabels(true);
    plastic->asSurfaceNode()->setBumpHeight(0.5f);
    const NodeId label = g->createNodeOfType(QStringLiteral("vyr_advanced"));
    ASSERT_TRUE(g->rootNode()->labelStack().addLabel(label).isValid());
}

// Turns on the preview of a node below the surface. The engine then gets a preview shader around
// the material, and the reload must still find both the texture and the real material inside it.
void previewWrapper(KShaderGraph *g)
{
    const NodeId tex = g->createNodeOfType(QStringLiteral("vyr_occlusion_tex"));
    ASSERT_TRUE(g->connect(tex, g->surfaceNodeId(), QStringLiteral("diffuse"), -1).isValid());
    g->setPreview(tex, IMaterialModel::PreviewColor);
}

void PrintTo(const RoundTrip &c, std::ostream *os) { *os << c.name; }

// Takes the helpers from MaterialGraph and the case from gtest's parameter interface.
class RoundTrips : public MaterialGraph, public testing::WithParamInterface<RoundTrip> {};

// Sends a material through three graphs: the edited one is committed, a second manager loads the
// result and commits it unchanged, and a third loads that. Comparing neighbours catches losses on
// the first trip as well as drift that only shows on the second.
TEST_P(RoundTrips, CommitAndReloadGiveTheSameMaterial)
{
    const RoundTrip &c = GetParam();
    KShaderGraph *g = graph(c.material);
    ASSERT_NE(g, nullptr);
    ASSERT_NO_FATAL_FAILURE(c.build(g));
    ASSERT_TRUE(g->commitGraph(true));
    // Lets the engine take up the commit before its scene is read, both by the name check and by
    // the next manager.
    settle();
    EXPECT_EQ(engineSurfaceName(c.material), c.engineShader);

    // A new manager on the same facade has no graph yet, so it must build one from what the engine
    // holds.
    std::unique_ptr<KMaterialManager> again = makeManager();
    KShaderGraph *reloaded = again->graphOf(vyr::MaterialId(c.material));
    ASSERT_NE(reloaded, nullptr);
    // The ids differ between managers; the normalised dump numbers them from 1, so the texts can
    // be compared.
    EXPECT_EQ(normalisedDump(*reloaded), QString::fromLatin1(c.dump));
    EXPECT_TRUE(manager->equalMaterials(g, reloaded));
    // The invalid id stands for the whole material here, so this compares the complete edit trees
    // and not one node's.
    EXPECT_TRUE(shaderEditsEqual(g->shaderEdit(NodeId()), reloaded->shaderEdit(NodeId())));
    // And once more through the reloaded graph's own commit.
    ASSERT_TRUE(reloaded->commitGraph(false));
    settle();
    std::unique_ptr<KMaterialManager> third = makeManager();
    KShaderGraph *last = third->graphOf(vyr::MaterialId(c.material));
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(normalisedDump(*last), QString::fromLatin1(c.dump));
    EXPECT_TRUE(manager->equalMaterials(reloaded, last));
}

// The dumps also fix the loading order. In "bump around composite" the noise was created before
// the label, yet it comes back as node 5 after the label's node 4. In "preview wrapper" the
// previewed texture is met first and gets number 1, ahead of the root.
const RoundTrip kRoundTrips[] = {
    {"plain diffuse", 0, plainDiffuse, "vyr_diffuse",
     "Id   Type\n1   __root\n2   vyr_diffuse\nId   From -> To/Parameter\n1    2   ->   1/surface \n"},
    {"textured plastic", 2, texturedPlastic, "vyr_plastic",
     "Id   Type\n1   __root\n2   vyr_plastic\n3   vyr_occlusion_tex\nId   From -> To/Parameter\n"
     "1    3   ->   2/diffuse \n2    2   ->   1/surface \n"},
    {"label stack", 0, labelStack, "vyr_composite",
     "Id   Type\n1   __root\n2   vyr_plastic\n3   vyr_occlusion_tex\n4   vyr_plastic_simple\n"
     "Id   From -> To/Parameter\n1    2   ->   1/surface \n2    3   ->   2/opacitymap \n3    4   ->   1/labels[0] \n"},
    {"bump around composite", 2, bumpAroundComposite, "vyr_bumpmap",
     "Id   Type\n1   __root\n2   vyr_plastic\n3   vyr_occlusion_tex\n4   vyr_advanced\n5   vyr_noise\n"
     "Id   From -> To/Parameter\n1    3   ->   2/diffuse \n2    2   ->   1/surface \n3    4   ->   1/labels[0] \n"
     "4    5   ->   2/bumpmap \n"},
    {"preview wrapper", 0, previewWrapper, "vyr_texture_preview",
     "Id   Type\n1   vyr_occlusion_tex\n2   __root\n3   vyr_diffuse\nId   From -> To/Parameter\n"
     "1    1   ->   3/diffuse \n2    3   ->   2/surface \n"},
};

INSTANTIATE_TEST_SUITE_P(Fixtures, RoundTrips, testing::ValuesIn(kRoundTrips), testsupport::CaseName());

// Looks inside the composite that the label stack builds, first with one label over a surface with
// an opacity map, then with a second label added.
TEST_F(MaterialGraph, LabelStackLayersOpacityLabelAndSurface)
{
    KShaderGraph *g = graph(0);
    ASSERT_NO_FATAL_FAILURE(labelStack(g));
    ASSERT_TRUE(g->commitGraph(true));
    const LabelStack &stack = g->rootNode()->labelStack();
    vyrShader_edit *composite = stack.compositeEdit();
    ASSERT_NE(composite, nullptr);
    EXPECT_EQ(g->shaderEdit(NodeId()), composite);
    const vyrShaders_params view = vyr_shaders_params_find(composite);
    // Three layers, front to back: one for the surface's opacity, the wrapped label, and the
    // surface itself. No node of type "vyr_advanced" exists yet, so the first layer was made by
    // the stack.
    ASSERT_EQ(vyr_edit_list_size(view), 3u);
    EXPECT_EQ(shaderEditDefinitionName(vyr_edit_list_at(view, 0)), "vyr_advanced");
    EXPECT_EQ(shaderEditDefinitionName(vyr_edit_list_at(view, 1)), "vyr_label");
    EXPECT_EQ(vyr_edit_list_at(view, 2), g->surfaceNode()->shaderEdit());
    EXPECT_TRUE(vyr_composite_has_alpha_layer(view));
    // Only the simple plastic needed a wrapper; the opacity layer is not counted as one.
    EXPECT_EQ(stack.wrapperCount(), 1);
    // A new label goes first and pushes the other down.
    const NodeId second = g->createNodeOfType(QStringLiteral("vyr_advanced"));
    // Edges come back in label order, so the new edge is expected first and the older one at index
    // 1.
    const EdgeId made = g->rootNode()->labelStack().addLabel(second);
    ASSERT_TRUE(made.isValid());
    QList<KShaderEdge *> edges = stack.labelEdges();
    ASSERT_EQ(edges.size(), 2);
    EXPECT_EQ(edges.at(0)->id(), made);
    EXPECT_EQ(edges.at(1)->parameterIndex(), 1);
    ASSERT_TRUE(g->commitGraph(true));
    // Read through the composite pointer taken before the second commit: the edit is updated in
    // place and not replaced. It now has the opacity layer, two labels and the surface.
    const vyrShaders_params after = vyr_shaders_params_find(composite);
    ASSERT_EQ(vyr_edit_list_size(after), 4u);
    // "vyr_advanced" serves as a layer by itself; the plastic stays wrapped.
    EXPECT_EQ(vyr_edit_list_at(after, 1), g->findNode(second)->shaderEdit());
    EXPECT_EQ(shaderEditDefinitionName(vyr_edit_list_at(after, 2)), "vyr_label");
}

// Uses two labels of one type, so type names could not show a swap; the layers are compared by the
// edit of the node they belong to.
TEST_F(MaterialGraph, SwappedLabelsSwapTheirLayers)
{
    KShaderGraph *g = graph(0);
    LabelStack &labels = g->rootNode()->labelStack();
    const NodeId a = g->createNodeOfType(QStringLiteral("vyr_advanced"));
    const NodeId b = g->createNodeOfType(QStringLiteral("vyr_advanced"));
    const EdgeId ea = labels.addLabel(a);
    // Added last and therefore in front: b is layer 0 and a is layer 1, with the surface as the
    // third.
    const EdgeId eb = labels.addLabel(b);
    ASSERT_TRUE(g->commitGraph(true));
    const vyrShaders_params view = vyr_shaders_params_find(labels.compositeEdit());
    ASSERT_EQ(vyr_edit_list_size(view), 3u);
    EXPECT_EQ(vyr_edit_list_at(view, 0), g->findNode(b)->shaderEdit());
    EXPECT_EQ(vyr_edit_list_at(view, 1), g->findNode(a)->shaderEdit());
    // The view from before the swap is read again after the commit, so the layers must change
    // places within the same list.
    labels.swapLabels(ea, eb);
    ASSERT_TRUE(g->commitGraph(true));
    EXPECT_EQ(vyr_edit_list_at(view, 0), g->findNode(a)->shaderEdit());
    EXPECT_EQ(vyr_edit_list_at(view, 1), g->findNode(b)->shaderEdit());
    // The swap moves positions, not sources: each edge still starts at its own node.
    EXPECT_EQ(labels.labelEdgeOfNode(a), ea);
    // With true the node behind the label goes too, provided nothing else uses it.
    labels.deleteLabel(ea, true);
    EXPECT_EQ(labels.labelCount(), 1);
    EXPECT_EQ(g->findNode(a), nullptr) << "pruned: it fed nothing else";
}

TEST_F(MaterialGraph, NewMaterialReplacesTheContent)
{
    KShaderGraph *g = graph(2);
    // Noted to tell replacement from change: the new material gets a new root node, while the
    // engine's material id remains 2.
    const NodeId oldRoot = g->rootNodeId();
    g->newMaterial(QStringLiteral("vyr_plastic_simple"));
    ASSERT_NE(g->rootNodeId(), oldRoot);
    EXPECT_EQ(g->findNode(oldRoot), nullptr);
    // The new root and its surface; the old texture must be gone as well.
    EXPECT_EQ(g->nodeIds().size(), 2);
    EXPECT_EQ(g->surfaceNode()->type()->name(), QStringLiteral("vyr_plastic_simple"));
    EXPECT_TRUE(g->rootNode()->name().startsWith(QStringLiteral("New ")));
    // Taken before the undo, so that the test can check that this root disappears and the old one
    // returns under its old id.
    const NodeId newRoot = g->rootNodeId();
    ASSERT_TRUE(g->commitGraph(true));
    settle();
    EXPECT_EQ(engineSurfaceName(2), "vyr_plastic_simple");
    ASSERT_TRUE(stack.undo());
    // The undo has to reach the engine too, and its scene is read only after that has settled.
    settle();
    EXPECT_EQ(g->rootNodeId(), oldRoot);
    EXPECT_EQ(g->findNode(newRoot), nullptr);
    EXPECT_EQ(engineSurfaceName(2), "vyr_plastic");
}

// A root without a surface still has to give the engine some shader. The placeholder is kept by
// the graph: the second commit must hand over the same edit and not build another.
TEST_F(MaterialGraph, RootWithoutSurfaceHandsTheEngineOneWireframe)
{
    KShaderGraph *g = graph(0);
    g->deleteNode(g->surfaceNodeId());
    ASSERT_TRUE(g->commitGraph(true));
    vyrShader_edit *first = g->shaderEdit(NodeId());
    EXPECT_EQ(shaderEditDefinitionName(first), "show_wireframe");
    ASSERT_TRUE(g->commitGraph(true));
    EXPECT_EQ(g->shaderEdit(NodeId()), first);
}

// Walks through connections that must be refused, then one that replaces an existing edge. A
// refusal shows as an invalid edge id and leaves the graph usable for the next attempt.
TEST_F(MaterialGraph, ConnectRulesAndTheLoopCheck)
{
    materialgraphtest::QtMessages log;
    KShaderGraph *g = graph(2);
    KMaterialNode *root = g->rootNode();
    KShaderNode *plastic = root->surfaceNode();
    KShaderNode *tex = plastic->inputNode(QStringLiteral("diffuse"));
    ASSERT_NE(tex, nullptr);
    // The shortest loop there is: a node feeding itself.
    EXPECT_FALSE(g->connect(plastic->id(), plastic->id(), QStringLiteral("diffuse"), -1).isValid());
    const NodeId other = g->createNodeOfType(QStringLiteral("vyr_occlusion_tex"));
    EXPECT_FALSE(g->connect(root->id(), other, QStringLiteral("radius"), -1).isValid());
    // Two rules forbid this connection, and the test accepts the message of whichever is checked
    // first.
    EXPECT_TRUE(log.contains(QStringLiteral("Cannot connect output of a material root node")) ||
                log.contains(QStringLiteral("Invalid edge types")));
    // A material feeds only material inputs.
    EXPECT_FALSE(g->connect(plastic->id(), other, QStringLiteral("radius"), -1).isValid());
    // A second source replaces the first.
    QSignalSpy deleted(g, &IMaterialModel::edgeDeleted);
    // An input holds one edge, so the new connection must delete this one. Its id is noted because
    // the edge object is gone afterwards.
    const EdgeId old = plastic->inputEdge(QStringLiteral("diffuse"))->id();
    const EdgeId made = g->connect(other, plastic->id(), QStringLiteral("diffuse"), -1);
    ASSERT_TRUE(made.isValid());
    ASSERT_EQ(deleted.count(), 1);
    EXPECT_EQ(deleted.at(0).at(0).value<EdgeId>(), old);
    EXPECT_EQ(g->edge(old), nullptr);
    // The single material's root stays.
    EXPECT_FALSE(g->deleteNode(root->id()));
    EXPECT_EQ(g->uniqueNodeName(QStringLiteral("Free")), QStringLiteral("Free"));
    // A name is handed out unchanged while it is free; once a node bears it, the suggestion gets a
    // number, here "Tex #1".
    g->findNode(other)->assignName(QStringLiteral("Tex"));
    EXPECT_EQ(g->uniqueNodeName(QStringLiteral("Tex")), QStringLiteral("Tex #1"));
}

TEST_F(MaterialGraph, DisabledEdgeCarriesTheDisabledShaderAndLoadsBackDisabled)
{
    KShaderGraph *g = graph(2);
    KShaderEdge *e = g->surfaceNode()->inputEdge(QStringLiteral("diffuse"));
    ASSERT_NE(e, nullptr);
    QSignalSpy changed(g, &IMaterialModel::edgeChanged);
    // The edge is already enabled, so this changes nothing and must neither send a signal nor
    // start a commit.
    e->setEnabled(true);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_FALSE(g->commitTimer().isActive());
    e->setEnabled(false);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(g->commitTimer().isActive());
    ASSERT_TRUE(g->commitGraph(true));
    // The kind is checked after the commit: a disabled edge swaps its conversion shader for the
    // disabled one, which is how the state is stored in the engine.
    EXPECT_EQ(e->kind(), EdgeDisabled);
    EXPECT_EQ(shaderEditDefinitionName(e->conversionEdit()), "edgeshader_disabled");
    settle();
    std::unique_ptr<KMaterialManager> again = makeManager();
    KShaderGraph *reloaded = again->graphOf(vyr::MaterialId(2));
    ASSERT_NE(reloaded, nullptr);
    // The loader must turn the disabled shader back into an ordinary edge with its flag cleared,
    // not into a node or a missing connection.
    KShaderEdge *back = reloaded->surfaceNode()->inputEdge(QStringLiteral("diffuse"));
    ASSERT_NE(back, nullptr);
    EXPECT_FALSE(back->isEnabled());
    EXPECT_TRUE(normalisedDump(*reloaded).contains(QStringLiteral("2/diffuse (disabled)")));
    e->setEnabled(true);
    ASSERT_TRUE(g->commitGraph(true));
    // Enabling the edge brings back the conversion that its two ends call for; being disabled did
    // not lose it.
    EXPECT_EQ(e->kind(), EdgeFloatToRgb);
}

// ------------------------------------------------------------ commit, undo

TEST_F(MaterialGraph, TwoScheduledCommitsMakeOneEdit)
{
    KShaderGraph *g = graph(0);
    // The facade's count of edits set so far. The test works with differences, as loading may
    // already have set some.
    const int before = api->sets.load();
    g->scheduleCommit();
    EXPECT_TRUE(g->commitTimer().isActive());
    EXPECT_EQ(g->commitTimer().interval(), 20);
    // A second request while the timer runs joins the first, so the count may rise by one only.
    g->scheduleCommit();
    EXPECT_EQ(api->sets.load(), before);
    fireCommitTimer(g);
    EXPECT_EQ(api->sets.load(), before + 1);
    EXPECT_FALSE(g->commitTimer().isActive());
    // A commit that went through starts the timer for the change notice, separate from the
    // commit's own.
    EXPECT_TRUE(g->materialChangedTimer().isActive());
}

TEST_F(MaterialGraph, ValueEditsMergeAndAnEdgeInBetweenSplits)
{
    KShaderGraph *g = graph(2);
    KShaderNode *plastic = g->surfaceNode();
    // Every call ends in a commit of its own, so any merging seen below happens on the undo stack
    // and not in the commit timer.
    auto roughness = [&](float v) {
        plastic->parameter(QStringLiteral("roughness"))->value()->setFloat(v);
        plastic->notifyChanged();
        fireCommitTimer(g);
    };
    roughness(0.5f);
    roughness(0.6f);
    // Two commits of the same value make one step, holding the state before 0.5 and the state
    // after 0.6.
    EXPECT_EQ(stack.count(), 1);
    const NodeId noise = g->createNodeOfType(QStringLiteral("vyr_noise"));
    ASSERT_TRUE(g->connect(noise, plastic->id(), QStringLiteral("bumpmap"), -1).isValid());
    fireCommitTimer(g);
    roughness(0.7f);
    // The merged roughness step, the new edge, and 0.7. The last cannot join the first because the
    // edge lies between them.
    EXPECT_EQ(stack.count(), 3);
    // Undo, redo, undo alternate between the two states.
    ASSERT_TRUE(stack.undo());
    EXPECT_FLOAT_EQ(plastic->parameter(QStringLiteral("roughness"))->value()->toFloat(), 0.6f);
    ASSERT_TRUE(stack.redo());
    EXPECT_FLOAT_EQ(plastic->parameter(QStringLiteral("roughness"))->value()->toFloat(), 0.7f);
    ASSERT_TRUE(stack.undo());
    EXPECT_FLOAT_EQ(plastic->parameter(QStringLiteral("roughness"))->value()->toFloat(), 0.6f);
    // Undoing the edge's step takes the new node and its edge out again.
    ASSERT_TRUE(stack.undo());
    EXPECT_EQ(g->findNode(noise), nullptr);
    EXPECT_FALSE(plastic->isParameterConnected(QStringLiteral("bumpmap")));
    ASSERT_TRUE(stack.undo());
    // Back to the scene's 0.3 and not to 0.5: the merged step skips the value in between.
    EXPECT_FLOAT_EQ(plastic->parameter(QStringLiteral("roughness"))->value()->toFloat(), 0.3f);
    // Two redos for two steps: first the roughness of 0.6, then the noise with its edge.
    ASSERT_TRUE(stack.redo());
    ASSERT_TRUE(stack.redo());
    EXPECT_NE(g->findNode(noise), nullptr);
    EXPECT_TRUE(plastic->isParameterConnected(QStringLiteral("bumpmap")));
}

TEST_F(MaterialGraph, UndoOfADeletedEdgeBringsItBackWithItsFlag)
{
    KShaderGraph *g = graph(2);
    KShaderEdge *e = g->surfaceNode()->inputEdge(QStringLiteral("diffuse"));
    // The edge is looked up by id from here on, since e no longer points to a live edge once it is
    // deleted.
    const EdgeId id = e->id();
    e->setEnabled(false);
    // Makes the disabling a step of its own. The undo below then reverses only the deletion and
    // has to restore the edge as it last was, disabled.
    fireCommitTimer(g);
    g->deleteEdge(id);
    fireCommitTimer(g);
    EXPECT_EQ(g->edge(id), nullptr);
    ASSERT_TRUE(stack.undo());
    ASSERT_NE(g->edge(id), nullptr);
    EXPECT_FALSE(g->edge(id)->isEnabled());
    ASSERT_TRUE(stack.redo());
    EXPECT_EQ(g->edge(id), nullptr);
}

TEST_F(MaterialGraph, ARefusedEditIsReported)
{
    materialgraphtest::QtMessages log;
    KShaderGraph *g = graph(0);
    // Makes the facade turn down the edit, which the commit has to pass on as a failure with
    // exactly one warning.
    api->refuse = true;
    plainDiffuse(g);
    EXPECT_FALSE(g->commitGraph(true));
    EXPECT_EQ(log.count(QtWarningMsg, QStringLiteral("Failed to set shader parameters")), 1);
    // Nothing reached the engine, so no change may be announced.
    EXPECT_FALSE(g->materialChangedTimer().isActive());
    api->refuse = false;
    // The refusal leaves the graph able to commit: the same graph goes through once the facade
    // accepts edits again.
    EXPECT_TRUE(g->commitGraph(true));
}

TEST_F(MaterialGraph, CommitInsideACommitIsRefused)
{
    KShaderGraph *g = graph(0);
    // Three states: -1 for not tried, 0 for refused, 1 for accepted. The final check wants 0, so
    // it also fails when the slot never ran.
    int inner = -1;
    // Connected directly, so the commit is tried from inside notifyChanged(), while the flag set
    // below is still up. Only the first signal tries it.
    QObject::connect(g, &IMaterialModel::nodeChanged, g, [&] {
        if (inner == -1)
            inner = g->commitGraph(true) ? 1 : 0;
    });
    // Puts the graph into the state it has during a commit without running one, which makes the
    // nested attempt repeatable.
    g->setCommitting(true);
    g->surfaceNode()->notifyChanged();
    g->setCommitting(false);
    EXPECT_EQ(inner, 0);
}

} // namespace
