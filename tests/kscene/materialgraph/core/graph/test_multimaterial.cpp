// Multi-materials in the graph over the real facade: loading one from the
// engine, turning a material into one and back, switches made by the graph
// and reported by the engine, ordering with undo, copies entered as
// sub-materials, and the rendered picture following the active one.
#include <gtest/gtest.h>

#include <QtCore/QObject>
#include <QtTest/QSignalSpy>

#include <algorithm>
#include <functional>

#include "kscene/materialgraph/core/graph/kmaterialnode.h"
#include "kscene/materialgraph/core/graph/kshadergraph.h"
#include "kscene/materialgraph/core/graph/kshadernode.h"
#include "kscene/materialgraph/core/graphenginefixture.h"
#include "kscene/materialgraph/core/renderedcentre.h"
#include "rtapi/api/vyrrt_submaterial_event.h"
#include "vyrcore/krtengineeventhandler.h"
#include "vyrrender/core/vyrrender.h"
#include "vyrrender/pt/ptframeexchange.h"
#include "vyrrender/render/vyrimagesampler.h"
#include "vyrrender/scene/vyrscene.h"

using namespace vyrMaterialGraph;
using materialgraphtest::CountingApi;
using materialgraphtest::CountingApiExit;

namespace {

using materialgraphtest::bluish;
using materialgraphtest::greenish;
using materialgraphtest::reddish;

// These ids have to agree with the id lines that multiMaterialScene() writes, since the tests look
// materials up by them. The tests also use them as list entries: {kRed, kBlue} is the list
// int[2](5, 6), so Red sits at position 0 and Blue at position 1.
constexpr int kRed = 5, kBlue = 6, kPaint = 7, kUnmatched = 8;

// The material-graph fixture scene with two multi-materials over a red and
// a blue sub-material: "Paint" (7) shows the red one, and paints the cube;
// "Unmatched" (8) carries a shader none of its sub-materials has.
std::string multiMaterialScene()
{
    // The scene is made by editing the text of the shared fixture, so it depends on two markers
    // there: the "Product" group and the first material_ref 0 line. If either is gone the result
    // is an empty string, which SetUp() turns into a failure instead of starting the engine on a
    // half-edited scene.
    std::string text = testsupport::readFile(testsupport::fixturePath("scenes/matgraph.qsn"));
    // The shader references decide what each test can expect. Paint points at @30, the same as
    // Red, so Red counts as the one shown. Unmatched points at @32, which neither Red (@30) nor
    // Blue (@31) uses, so no sub-material matches it.
    const std::string materials = "shader \"vyr_diffuse\" 30 {\n  diffuse rgb(0.8, 0.05, 0.05)\n}\n"
                                  "shader \"vyr_diffuse\" 31 {\n  diffuse rgb(0.05, 0.05, 0.8)\n}\n"
                                  "shader \"vyr_diffuse\" 32 {\n  diffuse rgb(0.5, 0.5, 0.5)\n}\n"
                                  "material \"Red\" {\n  slot 0 @30\n  id 5\n}\n"
                                  "material \"Blue\" {\n  slot 0 @31\n  id 6\n}\n"
                                  "material \"Paint\" {\n  materials int[2](5, 6)\n  flags 0x800\n  slot 0 @30\n  id 7\n}\n"
                                  "material \"Unmatched\" {\n  materials int[2](5, 6)\n  flags 0x800\n  slot 0 @32\n"
                                  "  id 8\n}\n";
    // Both offsets are taken before the text is touched, so neither search can hit the inserted
    // materials.
    const size_t group = text.find("group \"Product\"");
    const size_t ref = text.find("    material_ref 0\n");
    if (group == std::string::npos || ref == std::string::npos)
        return std::string();
    // The new line has the same length as the old one, one digit for another, so the offset in
    // group stays right even if the reference comes before it. The insertion, which does shift the
    // text, therefore comes last.
    text.replace(ref, std::string("    material_ref 0\n").size(), "    material_ref 7\n");
    text.insert(group, materials);
    return text;
}

// The activations a graph and its manager announce while it lives.
class Activations : public QObject {
public:
    // Passing this as the context object ties both connections to this recorder. When it goes out
    // of scope Qt disconnects them, so a loop can make a fresh recorder for each round without the
    // lambdas writing into a dead one.
    Activations(IMaterialModel *graph, IMaterialManager *manager)
    {
        QObject::connect(graph, &IMaterialModel::materialActivated, this,
                         [this](vyr::MaterialId id) { fromGraph.push_back(id.value); });
        // The manager's signal also names the container, so the pair is (container, sub-material),
        // while the graph's signal carries the sub-material alone.
        QObject::connect(manager, &IMaterialManager::materialActivated, this,
                         [this](vyr::MaterialId id, vyr::MaterialId sub) { fromManager.emplace_back(id.value, sub.value); });
    }
    std::vector<int> fromGraph;
    std::vector<std::pair<int, int>> fromManager;
};

class MultiMaterialGraph : public testing::Test {
protected:
    // The order matters: the application object comes first, then the scene file is written,
    // because the engine is started on its path, and the manager is built last on the running
    // engine.
    void SetUp() override
    {
        testsupport::widgetApp();
        m_exe = testsupport::binaryDir() + "/test_materialgraph_engine";
        const std::string text = multiMaterialScene();
        ASSERT_FALSE(text.empty()) << "the fixture scene changed its shape";
        m_scene = m_dir.file("multi.qsn");
        testsupport::writeFile(m_scene, text);
        api.reset(new CountingApi);
        // A fatal assertion inside a helper returns from that helper only. The wrapper stops
        // SetUp() as well, so no manager is built on an engine that failed to start.
        ASSERT_NO_FATAL_FAILURE(testsupport::startApi(*api, m_exe, m_scene));
        manager = std::make_unique<KMaterialManager>(api.get());
        // The stack is attached before any test asks for a graph, so a count of 0 or 1 in a test
        // covers everything recorded since the fixture began.
        manager->setUndoStack(&stack);
        // Start-up feedback is thrown away here so that a test counts just the switches it caused.
        dropFeedback();
    }
    // The manager works on the raw api pointer, so it has to go before the engine does. This also
    // runs when SetUp() failed part way, where resetting an empty pointer does nothing.
    void TearDown() override
    {
        manager.reset();
        api.reset();
    }
    KShaderGraph *graph(int id) { return manager->graphOf(vyr::MaterialId(id)); }
    void settle() { api->events_flush(true); }
    // Emits the timer's timeout by hand, so the commit that a graph edit leaves waiting runs now
    // and the test need not wait out the interval. Call settle() afterwards before reading the
    // engine's materials.
    static void fireCommitTimer(KShaderGraph *g) { QMetaObject::invokeMethod(&g->commitTimer(), "timeout"); }
    vyrMaterial *engineMaterial(int id) { return vyr_material_get(api->scene_get(), uint32_t(id)); }
    // Returns a copy of the engine's list. A missing material and one without a list both give an
    // empty vector, so a test that expects empty should also check the material itself, as the
    // flag checks do.
    std::vector<uint32_t> engineList(int id)
    {
        const vyrMaterial *m = engineMaterial(id);
        return m && m->related ? *m->related : std::vector<uint32_t>();
    }
    // The sub-material switches posted since the last call, as (material,
    // index); other feedback is dropped.
    std::vector<std::pair<uint32_t, int32_t>> takeSwitches()
    {
        // Pops until the queue is empty. Each popped event belongs to this loop and is deleted in
        // it, whatever its type, and the downcast happens only once the type tag matches. The
        // index is turned into a signed number, so 0xFFFFFFFF would read as -1.
        std::vector<std::pair<uint32_t, int32_t>> out;
        while (vyrRT_feedback_event *e = api->feedback_event_pop()) {
            if (e->type == vyr::SubMaterialSwitchEvent::kType) {
                const auto *s = static_cast<vyr::SubMaterialSwitchEvent *>(e);
                out.emplace_back(s->materialId, int32_t(s->index));
            }
            delete e;
        }
        return out;
    }
    void dropFeedback() { takeSwitches(); }
    // What the engine host's pump does with a feedback event.
    void deliver(vyrRT_feedback_event *event)
    {
        // The wrapper can live on the stack because sendEvent() delivers before it returns and
        // takes no ownership. The graph's state can thus be checked on the very next line, with no
        // event loop running.
        KRTEngineEvent qtEvent(event);
        QCoreApplication::sendEvent(manager.get(), &qtEvent);
    }
    static std::vector<vyr::MaterialId> ids(std::initializer_list<int> list)
    {
        std::vector<vyr::MaterialId> out;
        for (int v : list)
            out.push_back(vyr::MaterialId(v));
        return out;
    }

    testsupport::TempDir m_dir;
    std::string m_exe;
    std::string m_scene;
    // Members are destroyed in reverse order, so the manager, declared last, goes before the undo
    // stack and the engine it points to.
    std::unique_ptr<CountingApi, CountingApiExit> api;
    KUndoStack stack;
    std::unique_ptr<KMaterialManager> manager;
};

TEST_F(MultiMaterialGraph, LoadsOneRootPerSubMaterialWithTheShownOneActive)
{
    KShaderGraph *g = graph(kPaint);
    ASSERT_NE(g, nullptr) << "a multi-material loads";
    EXPECT_TRUE(g->isMultiMaterial());
    EXPECT_EQ(g->subMaterialIds(), ids({kRed, kBlue}));
    // Nothing has been activated yet: the choice comes from comparing shaders. Paint carries
    // shader 30, and so does Red.
    EXPECT_EQ(g->activeSubMaterialId(), vyr::MaterialId(kRed)) << "the sub-material with the container's shader";
    ASSERT_NE(g->rootNode(), nullptr);
    EXPECT_EQ(g->rootNode()->subMaterialId(), vyr::MaterialId(kRed));
    EXPECT_EQ(g->subMaterialName(vyr::MaterialId(kBlue)), QStringLiteral("Blue"));
    // The container is not a member of its own list, so asking for its name as a sub-material
    // gives an empty string.
    EXPECT_TRUE(g->subMaterialName(vyr::MaterialId(kPaint)).isEmpty());
    EXPECT_EQ(manager->subMaterials(vyr::MaterialId(kPaint)), ids({kRed, kBlue}));
    EXPECT_EQ(g->rootNodeOfSubMaterial(vyr::MaterialId(kBlue)), g->subMaterialRoots().at(1)->id());

    // Paths into a multi-material begin with the sub-material's position.
    EXPECT_EQ(g->nodeFromPath(QStringLiteral("/1")), g->rootNodeOfSubMaterial(vyr::MaterialId(kBlue)));
    EXPECT_EQ(g->nodeFromPath(QStringLiteral("/0")), g->rootNodeOfSubMaterial(vyr::MaterialId(kRed)));
    // The list has two entries, so 2 is the first position past its end. The others are a negative
    // position and one that is not a number.
    for (const char *bad : {"/2", "/-1", "/x"})
        EXPECT_FALSE(g->nodeFromPath(QString::fromLatin1(bad)).isValid()) << bad;
}

// Without a sub-material that shows the container's shaders, the active one
// and the current root are one and the same, and the next commit shows it.
TEST_F(MultiMaterialGraph, LoadWithoutShownSubMaterialMakesTheFirstActiveAndCurrent)
{
    KShaderGraph *g = graph(kUnmatched);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->activeSubMaterialId(), vyr::MaterialId(kRed));
    ASSERT_NE(g->rootNode(), nullptr);
    EXPECT_EQ(g->rootNode()->subMaterialId(), g->activeSubMaterialId());
    // Before this commit the engine's container still carries shader 32. The commit replaces it
    // with the active sub-material's shader, here Red's, and must leave the list of sub-materials
    // as it was.
    ASSERT_TRUE(g->commitGraph(false));
    settle();
    EXPECT_EQ(engineMaterial(kUnmatched)->shader, engineMaterial(kRed)->shader);
    EXPECT_EQ(engineList(kUnmatched), (std::vector<uint32_t>{kRed, kBlue}));
}

TEST_F(MultiMaterialGraph, ActivatingSelectsInTheEngineAndPostsOneSwitch)
{
    KShaderGraph *g = graph(kPaint);
    ASSERT_NE(g, nullptr);
    Activations seen(g, manager.get());
    // Loading the graph may have left feedback behind, so the queue is emptied once more before
    // switches are counted.
    dropFeedback();

    // Activating the current one reports success, since the wanted state holds, but it must
    // neither post an event nor signal.
    EXPECT_TRUE(g->activateSubMaterial(vyr::MaterialId(kRed)));
    EXPECT_TRUE(takeSwitches().empty()) << "the active one is not switched to again";
    EXPECT_TRUE(seen.fromGraph.empty());

    ASSERT_TRUE(g->activateSubMaterial(vyr::MaterialId(kBlue)));
    EXPECT_EQ(g->activeSubMaterialId(), vyr::MaterialId(kBlue));
    EXPECT_EQ(g->rootNode()->subMaterialId(), vyr::MaterialId(kBlue));
    // The event carries the position and not the id: Blue is second in {5, 6}, hence (7, 1).
    EXPECT_EQ(takeSwitches(), (std::vector<std::pair<uint32_t, int32_t>>{{kPaint, 1}}));
    EXPECT_EQ(seen.fromGraph, std::vector<int>{kBlue});
    EXPECT_EQ(seen.fromManager, (std::vector<std::pair<int, int>>{{kPaint, kBlue}}));
    settle();
    EXPECT_EQ(engineMaterial(kPaint)->shader, engineMaterial(kBlue)->shader);

    // The container exists as a material, but only ids in its list can be activated.
    EXPECT_FALSE(g->activateSubMaterial(vyr::MaterialId(kPaint))) << "not a sub-material";
    EXPECT_TRUE(g->activateSubMaterialOfNode(g->rootNodeOfSubMaterial(vyr::MaterialId(kRed))));
    EXPECT_EQ(g->activeSubMaterialId(), vyr::MaterialId(kRed));
    EXPECT_FALSE(g->activateSubMaterialOfNode(g->surfaceNodeId())) << "a surface is no sub-material root";

    // Material 0 is not a multi-material here, so even the id of an existing material is refused.
    KShaderGraph *single = graph(0);
    ASSERT_NE(single, nullptr);
    EXPECT_FALSE(single->activateSubMaterial(vyr::MaterialId(kRed)));
}

// Switches the engine reports: each event, the current root and active id
// after it, and whether both activation signals fired once.
TEST_F(MultiMaterialGraph, EngineSwitchEventsMoveTheCurrentRoot)
{
    KShaderGraph *g = graph(kPaint);
    ASSERT_NE(g, nullptr);
    struct Case {
        uint32_t material;
        uint32_t index;
        int active;
        bool signalled;
    };
    // The rows build on each other, since one graph goes through all of them. The first moves it
    // from Red to Blue, the next four must leave it on Blue, and the last brings it back to Red.
    // Reordering them changes which rows should signal.
    const Case cases[] = {
        {kPaint, 1, kBlue, true},
        {kPaint, 1, kBlue, false},       // the echo of the current state
        {kPaint, 2, kBlue, false},       // past the list
        {kPaint, 0xFFFFFFFFu, kBlue, false},
        {kUnmatched, 0, kBlue, false},   // another material, not loaded
        {kPaint, 0, kRed, true},
    };
    for (const Case &c : cases) {
        // A new recorder for each row keeps the signals of earlier rows out of the count.
        Activations seen(g, manager.get());
        deliver(new vyr::SubMaterialSwitchEvent(c.material, c.index));
        SCOPED_TRACE(testing::Message() << c.material << "/" << int32_t(c.index));
        EXPECT_EQ(g->activeSubMaterialId(), vyr::MaterialId(c.active));
        ASSERT_NE(g->rootNode(), nullptr);
        EXPECT_EQ(g->rootNode()->subMaterialId(), vyr::MaterialId(c.active));
        EXPECT_EQ(seen.fromGraph, c.signalled ? std::vector<int>{c.active} : std::vector<int>());
        EXPECT_EQ(seen.fromManager.size(), c.signalled ? 1u : 0u);
        // Reports and requests use the same event type, so a graph that answered a report with a
        // switch of its own would leave an event in this queue.
        EXPECT_TRUE(takeSwitches().empty()) << "a reported switch is not posted back";
    }
}

TEST_F(MultiMaterialGraph, TurningOnMakesTheRootSubMaterialZeroUnderItsName)
{
    KShaderGraph *g = graph(0);
    ASSERT_NE(g, nullptr);
    // The name is set before the switch, so the test can see it arrive on the new sub-material
    // while the container keeps it too.
    ASSERT_TRUE(g->rootNode()->setName(QStringLiteral("Paint")));
    QSignalSpy added(g, &IMaterialModel::materialAdded);
    Activations activated(g, manager.get());
    dropFeedback();

    g->setMultiMaterial(true);
    ASSERT_TRUE(g->isMultiMaterial());
    ASSERT_EQ(g->subMaterialIds().size(), 1u);
    const vyr::MaterialId sub = g->subMaterialIds().front();
    // The sub-material needs an id of its own, because 0 stays with the container.
    EXPECT_NE(sub, vyr::MaterialId(0));
    EXPECT_EQ(g->subMaterialName(sub), QStringLiteral("Paint"));
    EXPECT_EQ(manager->materialName(sub), QStringLiteral("Paint")) << "the engine sub-material has the name";
    EXPECT_EQ(g->activeSubMaterialId(), sub);
    EXPECT_EQ(g->materialId(), vyr::MaterialId(0)) << "the container stays the material";
    EXPECT_EQ(manager->materialName(vyr::MaterialId(0)), QStringLiteral("Paint"));
    EXPECT_EQ(added.count(), 1);
    EXPECT_EQ(activated.fromGraph, std::vector<int>{sub.value});
    EXPECT_EQ(takeSwitches(), (std::vector<std::pair<uint32_t, int32_t>>{{0, 0}}));

    // The engine's list and flag are written by the commit, so the timer has to fire before they
    // are read.
    fireCommitTimer(g);
    settle();
    EXPECT_EQ(engineList(0), std::vector<uint32_t>{uint32_t(sub.value)});
    EXPECT_TRUE(engineMaterial(0)->flags & VYR_MATERIAL_SUB);
    // The flag marks the container that holds a list, not the materials in it.
    EXPECT_FALSE(engineMaterial(sub.value)->flags & VYR_MATERIAL_SUB);
    // The renaming above is covered by the count as well, so the stack holds one entry and the
    // single undo below takes the whole change back.
    EXPECT_EQ(stack.count(), 1) << "one undo step";

    ASSERT_TRUE(stack.undo());
    EXPECT_FALSE(g->isMultiMaterial());
    EXPECT_TRUE(g->subMaterialIds().empty());
    EXPECT_EQ(g->activeSubMaterialId(), vyr::MaterialId(0));
    // No commit timer is fired here: undo has to bring the engine back by itself.
    settle();
    EXPECT_TRUE(engineList(0).empty());
    EXPECT_FALSE(engineMaterial(0)->flags & VYR_MATERIAL_SUB);
    ASSERT_TRUE(stack.redo());
    // Redo must restore the same id and not make another sub-material, or references to the first
    // one would break.
    EXPECT_EQ(g->subMaterialIds(), std::vector<vyr::MaterialId>{sub});
    EXPECT_EQ(g->activeSubMaterialId(), sub);
}

TEST_F(MultiMaterialGraph, TurningBackKeepsTheCurrentRootAndUndoBringsTheSubMaterialsBack)
{
    KShaderGraph *g = graph(kPaint);
    ASSERT_NE(g, nullptr);
    // Blue is made active first because the container starts out with Red's shader. With Red kept,
    // the shader check below would pass even if nothing had been written.
    ASSERT_TRUE(g->activateSubMaterial(vyr::MaterialId(kBlue)));
    KMaterialNode *blue = g->rootNode();
    g->setMultiMaterial(false);
    EXPECT_FALSE(g->isMultiMaterial());
    // The kept root is the same node object, and it now answers to the container's id 7 in place
    // of its own 6.
    EXPECT_EQ(g->rootNode(), blue);
    EXPECT_EQ(blue->subMaterialId(), vyr::MaterialId(kPaint));
    fireCommitTimer(g);
    settle();
    EXPECT_TRUE(engineList(kPaint).empty());
    EXPECT_FALSE(engineMaterial(kPaint)->flags & VYR_MATERIAL_SUB);
    EXPECT_EQ(engineMaterial(kPaint)->shader, engineMaterial(kBlue)->shader) << "the kept root shows";

    ASSERT_TRUE(stack.undo());
    EXPECT_TRUE(g->isMultiMaterial());
    EXPECT_EQ(g->subMaterialIds(), ids({kRed, kBlue}));
    // Undo brings back the choice made before the change, not the default first entry, which would
    // be Red.
    EXPECT_EQ(g->activeSubMaterialId(), vyr::MaterialId(kBlue));
    settle();
    EXPECT_EQ(engineList(kPaint), (std::vector<uint32_t>{kRed, kBlue}));
}

TEST_F(MultiMaterialGraph, ReorderIsOneUndoStepAndAWrongSetChangesNothing)
{
    KShaderGraph *g = graph(kPaint);
    ASSERT_NE(g, nullptr);
    QSignalSpy ordered(g, &IMaterialModel::materialOrderingChanged);
    // An order is accepted only if it is a permutation of the present list. These are one entry
    // short, one too many, a duplicate, a foreign id and nothing at all; the duplicate and the
    // foreign id have the right length, so comparing sizes would not catch them.
    const std::vector<vyr::MaterialId> wrong[] = {
        ids({kRed}), ids({kRed, kBlue, kPaint}), ids({kRed, kRed}), ids({kRed, kPaint}), ids({}),
    };
    for (const std::vector<vyr::MaterialId> &order : wrong) {
        EXPECT_FALSE(g->setSubMaterialOrder(order));
        EXPECT_EQ(stack.count(), 0) << "no undo step";
    }
    EXPECT_EQ(ordered.count(), 0);
    EXPECT_EQ(g->subMaterialIds(), ids({kRed, kBlue}));

    ASSERT_TRUE(g->setSubMaterialOrder(ids({kBlue, kRed})));
    EXPECT_EQ(ordered.count(), 1);
    EXPECT_EQ(stack.count(), 1);
    EXPECT_EQ(g->subMaterialIds(), ids({kBlue, kRed}));
    // The engine is read with no commit and no flush in between, so the new order must be there
    // when the call returns. The same holds for the undo below.
    EXPECT_EQ(engineList(kPaint), (std::vector<uint32_t>{kBlue, kRed}));
    ASSERT_TRUE(stack.undo());
    EXPECT_EQ(g->subMaterialIds(), ids({kRed, kBlue}));
    EXPECT_EQ(engineList(kPaint), (std::vector<uint32_t>{kRed, kBlue}));
}

TEST_F(MultiMaterialGraph, RemovingTheActiveRootActivatesTheFirstRemainingOrNone)
{
    KShaderGraph *g = graph(kPaint);
    ASSERT_NE(g, nullptr);
    // The node pointers are fetched while both roots are listed. Removal takes a root off the list
    // but leaves the node usable, which the second removal and the re-adding of red below rely on.
    KMaterialNode *red = g->subMaterialRoot(vyr::MaterialId(kRed));
    KMaterialNode *blue = g->subMaterialRoot(vyr::MaterialId(kBlue));
    ASSERT_TRUE(red && blue);
    QSignalSpy deleted(g, &IMaterialModel::materialDeleted);
    EXPECT_TRUE(g->removeSubMaterialRoot(red));
    EXPECT_EQ(g->activeSubMaterialId(), vyr::MaterialId(kBlue));
    EXPECT_FALSE(g->removeSubMaterialRoot(red)) << "no longer listed";
    EXPECT_TRUE(g->removeSubMaterialRoot(blue));
    // With no root left, the active id falls back to the default-constructed one.
    EXPECT_EQ(g->activeSubMaterialId(), vyr::MaterialId());
    // Two, not three: the refused second removal of red must not signal.
    EXPECT_EQ(deleted.count(), 2);
    EXPECT_TRUE(g->addSubMaterialRoot(red));
    // Adding a listed root succeeds without a second entry, which the single id in the next check
    // confirms.
    EXPECT_TRUE(g->addSubMaterialRoot(red)) << "already listed";
    EXPECT_EQ(g->subMaterialIds(), ids({kRed}));
}

TEST_F(MultiMaterialGraph, AMaterialCopyBecomesASubMaterial)
{
    KShaderGraph *g = graph(kPaint);
    ASSERT_NE(g, nullptr);
    const NodeId made = g->addMaterialAsSubMaterial(vyr::MaterialId(2), 0);
    ASSERT_TRUE(made.isValid());
    ASSERT_EQ(g->subMaterialIds().size(), 3u);
    // New sub-materials go to the end of the list, so the copy is the last of the three.
    const vyr::MaterialId copy = g->subMaterialIds().back();
    EXPECT_NE(copy, vyr::MaterialId(2)) << "a clone, not the material itself";
    EXPECT_EQ(g->rootNodeOfSubMaterial(copy), made);
    EXPECT_EQ(g->subMaterialName(copy), manager->materialName(copy));
    ASSERT_TRUE(g->commitGraph(true));
    settle();
    EXPECT_EQ(engineList(kPaint).size(), 3u);
    // A multi-material is entered sub-material by sub-material.
    const NodeId first = g->addMaterialAsSubMaterial(vyr::MaterialId(kUnmatched), 0);
    EXPECT_TRUE(first.isValid());
    // Unmatched has two sub-materials of its own, so the three entries become five. The container
    // itself is not added.
    EXPECT_EQ(g->subMaterialIds().size(), 5u);
    EXPECT_FALSE(g->addMaterialAsSubMaterial(vyr::MaterialId(99), 0).isValid());
}

TEST_F(MultiMaterialGraph, RenamingTheContainerRenamesTheEngineMaterial)
{
    KShaderGraph *g = graph(kPaint);
    ASSERT_NE(g, nullptr);
    QSignalSpy renamed(manager.get(), &IMaterialManager::materialRenamed);
    // A name of blanks is refused, while the present name is accepted as a change that is already
    // done. Neither may emit materialRenamed, so the count is still 0 below.
    EXPECT_FALSE(g->setMaterialName(QStringLiteral("  ")));
    EXPECT_TRUE(g->setMaterialName(QStringLiteral("Paint")));
    EXPECT_EQ(renamed.count(), 0);
    EXPECT_TRUE(g->setMaterialName(QStringLiteral("Lacquer")));
    EXPECT_EQ(manager->materialName(vyr::MaterialId(kPaint)), QStringLiteral("Lacquer"));
    EXPECT_EQ(g->subMaterialName(vyr::MaterialId(kRed)), QStringLiteral("Red")) << "sub-materials keep theirs";
    EXPECT_EQ(renamed.count(), 1);
}

// ------------------------------------------------------------ rendered

class MultiMaterialRender : public materialgraphtest::RenderedCentre<MultiMaterialGraph> {};

TEST_F(MultiMaterialRender, SwitchingTheActiveSubMaterialRecoloursTheCube)
{
    // Checking for red first shows that the cube really is painted by Paint and that Red is
    // showing, so the later turn to blue can be put down to the switch.
    const vyrColor before = centreWhen(reddish);
    ASSERT_TRUE(reddish(before)) << before.r << " " << before.g << " " << before.b;
    KShaderGraph *g = graph(kPaint);
    ASSERT_NE(g, nullptr);
    ASSERT_TRUE(g->activateSubMaterial(vyr::MaterialId(kBlue)));
    const vyrColor after = centreWhen(bluish);
    EXPECT_TRUE(bluish(after)) << after.r << " " << after.g << " " << after.b;
    // An engine switch back (a studio's) shows as well, and the graph follows.
    ASSERT_TRUE(api->material_select(kPaint, 0));
    // Selecting in the engine changes what is drawn, but the graph learns of it only through the
    // event. The test delivers that event by hand, right after the selection, in the role of the
    // host's pump.
    deliver(new vyr::SubMaterialSwitchEvent(kPaint, 0));
    EXPECT_EQ(g->activeSubMaterialId(), vyr::MaterialId(kRed));
    const vyrColor back = centreWhen(reddish);
    EXPECT_TRUE(reddish(back)) << back.r << " " << back.g << " " << back.b;
}

} // namespace
