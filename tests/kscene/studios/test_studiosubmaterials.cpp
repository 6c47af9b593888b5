// Sub-material choices of the studios and the configurator go through the
// viewer's material manager: they follow the graph when it turns a material
// into a multi-material, and keep nothing of it when that is undone.
#include <gtest/gtest.h>

#include <QtCore/QPointer>

#include "kscene/configurator/configuratormodel.h"
#include "kscene/configurator/multimaterial.h"
#include "kscene/materialgraph/core/graph/kshadergraph.h"
#include "kscene/materialgraph/core/manager/kmaterialmanager.h"
#include "kscene/studios/submaterials.h"
#include "viewerfixture.h"

using namespace studios;
using namespace studiofixture;

namespace {

// Drives sub-material choices through a whole viewer document and checks that the shader graph,
// the engine, the configurator and the studio manager agree after a switch and after an undo.
// Studios are created on the module first and manager().initialize() follows, before the manager
// is asked to activate one. Changes reach the other parts through events, so each activation, undo
// or outside switch is followed by settle() before its effects are checked. The undo stack is
// cleared just before the step under test wherever a single undo has to take back exactly that
// step.
TEST(StudioSubMaterials, UndoingTheTurnIntoAMultiMaterialLeavesNoChoiceOfItsSubMaterial)
{
    ViewerDocument doc;
    ASSERT_TRUE(doc.load(sceneText()));
    auto *materials = dynamic_cast<vyrMaterialGraph::KMaterialManager *>(doc.scene->materialManager());
    ASSERT_NE(materials, nullptr);
    vyrRT_api *api = doc.scene->renderApi();
    vyrMaterialGraph::KShaderGraph *graph = materials->graphOf(vyr::MaterialId(0));
    ASSERT_NE(graph, nullptr);
    // Leaves the turn into a multi-material as the step that the undo below takes back.
    doc.undo().clear();

    graph->setMultiMaterial(true);
    ASSERT_TRUE(graph->commitGraph(true));
    ASSERT_EQ(graph->subMaterialIds().size(), 1u);
    // The turn gives the material one sub-material, which is also the active one: index 0, and the
    // id that the engine and the configurator report.
    const uint32_t sub = uint32_t(graph->subMaterialIds().front().value);
    EXPECT_TRUE(isMultiMaterial(api, materials, 0));
    EXPECT_EQ(subMaterialIndex(api, materials, 0, sub), 0);
    // The result is a signed 64-bit number, so that -1 for "none" cannot be mistaken for an
    // unsigned 32-bit id.
    EXPECT_EQ(activeSubMaterial(api, materials, 0), int64_t(sub));

    Configurator::MultiMaterials &multis = doc.scene->configurator()->multiMaterials();
    // A QPointer turns null when its object is destroyed, which lets the checks after the undo see
    // whether the entry is gone without touching freed memory.
    QPointer<Configurator::MultiMaterial> multi = multis.graph(vyr::MaterialId(0));
    ASSERT_FALSE(multi.isNull()) << "the configurator sees the graph's multi-material";
    EXPECT_EQ(multi->subMaterialIds(), std::vector<vyr::MaterialId>{vyr::MaterialId(int32_t(sub))});
    EXPECT_EQ(multi->activeSubMaterialId(), vyr::MaterialId(int32_t(sub)));

    StudioPtr studio = doc.module().createStudio();
    studio->setName("Chosen");
    studio->setMultiMaterials({multiMaterialChoice(0, sub)});
    doc.manager().initialize();

    ASSERT_TRUE(doc.undo().canUndo());
    ASSERT_TRUE(doc.undo().undo());
    doc.settle();
    ASSERT_FALSE(graph->isMultiMaterial());
    // At this point an entry that still exists but has no sub-materials is accepted. After the
    // lookup on the next line returns null, the object itself must be gone too.
    EXPECT_TRUE(multi.isNull() || multi->subMaterialIds().empty()) << "the tracked sub-material went";
    EXPECT_EQ(multis.graph(vyr::MaterialId(0)), nullptr);
    EXPECT_TRUE(multi.isNull());
    EXPECT_FALSE(isMultiMaterial(api, materials, 0));
    EXPECT_EQ(subMaterialIndex(api, materials, 0, sub), -1);
    EXPECT_EQ(activeSubMaterial(api, materials, 0), -1);
    EXPECT_TRUE(doc.manager().currentMultiMaterialChoices().empty());

    // The studio still holds the choice made before the undo. Activating it must not leave that
    // stale id among its choices; an empty list satisfies the loop as well.
    doc.manager().activateStudio(studio->id());
    doc.settle();
    for (MultiMaterialChoice c : studio->multiMaterials())
        EXPECT_NE(subMaterial(c), sub) << "the studio keeps a choice of a sub-material that is gone";
}

// The studio's sub-material command goes through the graph, which follows
// and can be undone with the studio's own step.
TEST(StudioSubMaterials, TheStudioSwitchMovesTheGraphsActiveSubMaterial)
{
    ViewerDocument doc;
    ASSERT_TRUE(doc.load(sceneText()));
    auto *materials = dynamic_cast<vyrMaterialGraph::KMaterialManager *>(doc.scene->materialManager());
    ASSERT_NE(materials, nullptr);
    vyrMaterialGraph::KShaderGraph *graph = materials->graphOf(vyr::MaterialId(int32_t(kPaint)));
    ASSERT_NE(graph, nullptr);
    // The switch to blue proves something only if the graph starts on red.
    ASSERT_EQ(graph->activeSubMaterialId(), vyr::MaterialId(int32_t(kRed)));
    StudioPtr blue = doc.module().createStudio();
    blue->setName("Blue");
    blue->setMultiMaterials({multiMaterialChoice(kPaint, kBlue)});
    doc.manager().initialize();
    doc.undo().clear();

    doc.manager().activateStudio(blue->id());
    doc.settle();
    // The same choice is read in three places: the graph, the engine and the configurator. A
    // switch that went to the engine alone would leave the graph behind on red.
    EXPECT_EQ(graph->activeSubMaterialId(), vyr::MaterialId(int32_t(kBlue)));
    EXPECT_EQ(activeSubMaterial(doc.scene->renderApi(), kPaint), int64_t(kBlue)) << "the engine shows it";
    EXPECT_EQ(doc.scene->configurator()->multiMaterials().graph(vyr::MaterialId(int32_t(kPaint)))->activeSubMaterialId(),
              vyr::MaterialId(int32_t(kBlue)));
    // One undo has to take back both the studio activation and the sub-material that it moved.
    ASSERT_TRUE(doc.undo().undo());
    doc.settle();
    EXPECT_EQ(graph->activeSubMaterialId(), vyr::MaterialId(int32_t(kRed)));
    EXPECT_EQ(activeSubMaterial(doc.scene->renderApi(), kPaint), int64_t(kRed));
}

// A sub-material picked outside a studio that holds another choice for the
// same multi-material ends that studio; the studio's own choice does not.
TEST(StudioSubMaterials, AnOutsideSubMaterialSwitchDeactivatesTheStudioThatChoseAnother)
{
    ViewerDocument doc;
    ASSERT_TRUE(doc.load(sceneText()));
    auto *materials = dynamic_cast<vyrMaterialGraph::KMaterialManager *>(doc.scene->materialManager());
    ASSERT_NE(materials, nullptr);
    vyrMaterialGraph::KShaderGraph *graph = materials->graphOf(vyr::MaterialId(int32_t(kPaint)));
    ASSERT_NE(graph, nullptr);
    StudioPtr blue = doc.module().createStudio();
    blue->setName("Blue");
    blue->setMultiMaterials({multiMaterialChoice(kPaint, kBlue)});
    doc.manager().initialize();
    doc.manager().activateStudio(blue->id());
    doc.settle();
    ASSERT_EQ(doc.manager().activeStudioId(), blue->id());

    // Picks the sub-material the studio already chose, so nothing contradicts it and it stays
    // active. Red, picked next, does contradict it, and the active id falls to -1.
    ASSERT_TRUE(graph->setActiveSubMaterial(vyr::MaterialId(int32_t(kBlue))));
    doc.settle();
    EXPECT_EQ(doc.manager().activeStudioId(), blue->id()) << "the studio's own choice";
    ASSERT_TRUE(graph->setActiveSubMaterial(vyr::MaterialId(int32_t(kRed))));
    doc.settle();
    EXPECT_EQ(doc.manager().activeStudioId(), -1);
}

} // namespace
