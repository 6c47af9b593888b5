// A material of the scene copied into another material's graph as new
// nodes: with its labels or only its surface, the engine's clone gone
// afterwards, an unknown material changing nothing, and the imported node
// named after its source when it has no name.
#include <gtest/gtest.h>

#include <vector>

#include "kscene/materialgraph/core/graph/kmaterialnode.h"
#include "kscene/materialgraph/core/graph/kshadergraph.h"
#include "kscene/materialgraph/core/graph/labelstack.h"
#include "kscene/materialgraph/core/types/kshadertype.h"
#include "kscene/materialgraph/ui/drop/kmaterialgraphimport.h"
#include "pagesfixture.h"

using namespace vyrMaterialGraph;

namespace {

// Imports one material into another's graph and compares counts from before and after. The source
// is mostly the cube (material 0), given a label where a test needs one, and the target is the
// ground's graph (1). Edits to the source are committed and settled before the import runs, and
// the engine's materials are counted again only after another settle(), when its temporary clone
// must be gone. What run() returns depends on stripping: the bare surface node with it, a material
// node holding surface and labels without.
class MaterialImport : public materialgraphtest::PagesFixture {
protected:
    // The cube's paint with a plastic label over it, committed.
    void labelTheCube()
    {
        KShaderGraph *cube = graph(0);
        const NodeId label = cube->createNodeOfType(QStringLiteral("vyr_plastic_simple"));
        ASSERT_TRUE(cube->rootNode()->labelStack().addLabel(label).isValid());
        ASSERT_TRUE(cube->commitGraph(true));
        settle();
    }
    int nodesOfType(KShaderGraph *g, const char *type) const
    {
        int n = 0;
        // A node may have no type, so that is checked before its name is read.
        for (NodeId id : g->nodeIds())
            if (g->findNode(id)->type() && g->findNode(id)->type()->name() == QLatin1String(type))
                ++n;
        return n;
    }
    static int roots(KShaderGraph *g)
    {
        int n = 0;
        // Only material nodes answer asMaterialNode; surfaces and other shaders give null and
        // count as 0.
        for (NodeId id : g->nodeIds())
            n += g->findNode(id)->asMaterialNode() ? 1 : 0;
        return n;
    }
    size_t engineMaterials()
    {
        std::vector<uint32_t> ids;
        // EXPECT and not ASSERT, because a fatal assertion can't be used in a function that
        // returns a value.
        EXPECT_TRUE(api->material_ids_get(ids));
        return ids.size();
    }
};

TEST_F(MaterialImport, StrippingLabelsBringsOnlyTheSurface)
{
    // An ASSERT that fails inside the helper only leaves the helper; this wrapper ends the test as
    // well.
    ASSERT_NO_FATAL_FAILURE(labelTheCube());
    KShaderGraph *ground = graph(1);
    const int before = ground->nodeIds().size();
    const int rootsBefore = roots(ground);
    // Counted after the label's commit has settled, so that the import alone can change the
    // number.
    const size_t materials = engineMaterials();

    KMaterialGraphImport import(0, ground);
    import.setStripLabels(true);
    const NodeId imported = import.run();
    ASSERT_TRUE(imported.isValid());
    EXPECT_TRUE(import.labelsStripped());
    KShaderNode *node = ground->findNode(imported);
    EXPECT_EQ(node->type()->name(), QStringLiteral("vyr_diffuse"));
    // The returned id is the paint itself: with the labels stripped no material node comes along,
    // so the number of roots stays the same and the graph grows by exactly one node.
    EXPECT_EQ(node->asMaterialNode(), nullptr);
    EXPECT_EQ(nodesOfType(ground, "vyr_plastic_simple"), 0) << "no label came over";
    EXPECT_EQ(roots(ground), rootsBefore);
    EXPECT_EQ(ground->nodeIds().size(), before + 1);
    EXPECT_TRUE(node->hasNoOutputEdges()) << "the import stands unconnected";
    settle();
    EXPECT_EQ(engineMaterials(), materials) << "the engine's clone is gone";
}

TEST_F(MaterialImport, WithoutStrippingTheCopyKeepsItsLabels)
{
    ASSERT_NO_FATAL_FAILURE(labelTheCube());
    KShaderGraph *ground = graph(1);
    const size_t materials = engineMaterials();
    KMaterialGraphImport import(0, ground);
    const NodeId imported = import.run();
    ASSERT_TRUE(imported.isValid());
    EXPECT_FALSE(import.labelsStripped());
    // Unstripped, the id is that of a material node, and the surface is reached through it.
    KMaterialNode *root = ground->findNode(imported)->asMaterialNode();
    ASSERT_NE(root, nullptr);
    ASSERT_NE(root->surfaceNode(), nullptr);
    EXPECT_EQ(root->surfaceNode()->type()->name(), QStringLiteral("vyr_diffuse"));
    EXPECT_EQ(nodesOfType(ground, "vyr_plastic_simple"), 1);
    settle();
    EXPECT_EQ(engineMaterials(), materials);
}

// One texture feeding the cube's paint and its label: the copy's walk meets
// that shader twice and brings it over once, feeding both again.
TEST_F(MaterialImport, AShaderReferredToTwiceComesOverOnce)
{
    // Built by hand instead of with labelTheCube, since the label's id is needed to connect the
    // texture to it.
    KShaderGraph *cube = graph(0);
    const NodeId label = cube->createNodeOfType(QStringLiteral("vyr_plastic_simple"));
    const NodeId texture = cube->createNodeOfType(QStringLiteral("vyr_occlusion_tex"));
    ASSERT_TRUE(label.isValid() && texture.isValid());
    ASSERT_TRUE(cube->rootNode()->labelStack().addLabel(label).isValid());
    ASSERT_TRUE(cube->connect(texture, cube->surfaceNodeId(), QStringLiteral("diffuse"), -1).isValid());
    ASSERT_TRUE(cube->connect(texture, label, QStringLiteral("diffuse"), -1).isValid());
    ASSERT_TRUE(cube->commitGraph(true));
    settle();

    KShaderGraph *ground = graph(1);
    const size_t materials = engineMaterials();
    KMaterialGraphImport import(0, ground);
    const NodeId imported = import.run();
    ASSERT_TRUE(imported.isValid());
    KMaterialNode *root = ground->findNode(imported)->asMaterialNode();
    ASSERT_NE(root, nullptr);
    ASSERT_NE(root->surfaceNode(), nullptr);
    // A copy made for each reference would give 2 here.
    EXPECT_EQ(nodesOfType(ground, "vyr_occlusion_tex"), 1);
    KShaderNode *fed = root->surfaceNode()->inputNode(QStringLiteral("diffuse"));
    ASSERT_NE(fed, nullptr);
    EXPECT_EQ(fed->type()->name(), QStringLiteral("vyr_occlusion_tex"));
    EXPECT_EQ(nodesOfType(ground, "vyr_plastic_simple"), 1);
    settle();
    EXPECT_EQ(engineMaterials(), materials);
}

TEST_F(MaterialImport, AnUnknownMaterialChangesNothing)
{
    KShaderGraph *ground = graph(1);
    const QList<NodeId> before = ground->nodeIds();
    const size_t materials = engineMaterials();
    // One id that no material of the scene has and one negative id; both must fail in the same
    // way.
    for (int32_t id : {999, -1}) {
        KMaterialGraphImport import(id, ground);
        import.setStripLabels(true);
        EXPECT_FALSE(import.run().isValid()) << id;
        // Stripping was asked for, but nothing was imported, so nothing counts as stripped.
        EXPECT_FALSE(import.labelsStripped());
    }
    // Comparing the ids and not just their number also catches a node swapped for another.
    EXPECT_EQ(ground->nodeIds(), before);
    settle();
    EXPECT_EQ(engineMaterials(), materials);
}

TEST_F(MaterialImport, AnUnnamedImportTakesItsSourceName)
{
    KShaderGraph *ground = graph(1);
    KMaterialGraphImport import(2, ground);
    import.setStripLabels(true);
    const NodeId imported = import.run();
    ASSERT_TRUE(imported.isValid());
    // The source's surface has no name of its own, so the import falls back to the name the
    // manager gives material 2.
    EXPECT_EQ(ground->findNode(imported)->name(), manager->materialName(vyr::MaterialId(2)));
    // A named one keeps its name.
    KShaderGraph *cube = graph(0);
    // The name is set on the surface node and committed before the import, so that the copy
    // carries it. It then takes precedence over the material's name.
    ASSERT_TRUE(cube->surfaceNode()->setName(QStringLiteral("Red coat")));
    ASSERT_TRUE(cube->commitGraph(true));
    settle();
    KMaterialGraphImport named(0, ground);
    named.setStripLabels(true);
    const NodeId second = named.run();
    ASSERT_TRUE(second.isValid());
    EXPECT_EQ(ground->findNode(second)->name(), QStringLiteral("Red coat"));
}

} // namespace
