// The material manager's editor services on the real facade: the node
// clipboard (copy, paste, its helper material kept out of saved scenes and
// material lists and removed with the manager, a clipboard material that
// cannot load), and the graph window and widget factories with and without
// the graph editor's factory.
#include <gtest/gtest.h>

#include <QtCore/QTimer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDialog>
#include <QtWidgets/QWidget>

#include "kscene/materialgraph/core/graph/kshaderedge.h"
#include "kscene/materialgraph/core/graph/kshadergraph.h"
#include "kscene/materialgraph/core/graph/kshadernode.h"
#include "kscene/materialgraph/core/graphenginefixture.h"
#include "kscene/materialgraph/core/manager/fakeeditorfactory.h"
#include "kscene/materialgraph/core/manager/imaterialeditorservices.h"
#include "kscene/materialgraph/core/qtmessages.h"
#include "kscene/materialgraph/core/types/kshadertype.h"
#include "kscene/materialgraph/core/types/kshadertypedialog.h"
#include "rtapi/materials/vyrrt_materials.h"
#include "vyrrender/scene/vyrmaterialfind.h"
#include "vyrrender/scene/vyrscene.h"

using namespace vyrMaterialGraph;

namespace {

const QString kColor1 = QStringLiteral("color1");
const QString kDiffuse = QStringLiteral("diffuse");

// Adds to the engine fixture a chain of known shape and counters over node-id sets. The tests tell
// pasted nodes from older ones by comparing ids taken before and after a paste.
class Clipboard : public materialgraphtest::GraphEngineFixture {
protected:
    // outside -> a.color1, a -> b.color1, b -> the cube's diffuse.
    struct Chain {
        NodeId outside, a, b;
    };
    Chain buildChain(KShaderGraph *g)
    {
        // The braces fill outside, a and b in declaration order, so reordering the members of
        // Chain would change which node plays which part.
        Chain c{g->createNodeOfType(QStringLiteral("vyr_noise")), g->createNodeOfType(QStringLiteral("vyr_noise")),
                g->createNodeOfType(QStringLiteral("vyr_noise"))};
        // These are EXPECT and not ASSERT because a fatal gtest assertion needs a function
        // returning void, and this one returns the chain.
        EXPECT_TRUE(g->connect(c.outside, c.a, kColor1, -1).isValid());
        EXPECT_TRUE(g->connect(c.a, c.b, kColor1, -1).isValid());
        EXPECT_TRUE(g->connect(c.b, g->surfaceNodeId(), kDiffuse, -1).isValid());
        return c;
    }
    static QSet<NodeId> nodeSet(const KShaderGraph *g)
    {
        // The ids are kept in a local so that begin() and end() belong to the same list.
        const QList<NodeId> ids = g->nodeIds();
        return QSet<NodeId>(ids.begin(), ids.end());
    }
    // The noise nodes of `g` not in `before`, and how many edges join them.
    static int edgesAmong(const KShaderGraph *g, const QSet<NodeId> &nodes)
    {
        // An edge counts when its endpoints can be read and both lie in `nodes`. With {a, b} of
        // the chain, outside -> a fails on its start, a -> b counts and b -> surface fails on its
        // end, so the result is 1.
        int n = 0;
        for (EdgeId e : g->edgeIds()) {
            NodeId from, to;
            if (g->edgeEndpoints(e, from, to) && nodes.contains(from) && nodes.contains(to))
                ++n;
        }
        return n;
    }
    int clipboardMaterials()
    {
        int n = 0;
        // Each comparison adds 0 or 1. The null test comes first, so an unnamed material adds 0
        // without its name being converted.
        for (vyrMaterial *m : vyr_in_project_materials(api->scene_get()))
            n += m->name && KMaterialManager::clipboardMaterialName() == QString::fromUtf8(m->name);
        return n;
    }
};

TEST_F(Clipboard, PasteTwiceMakesTwoIndependentCopiesWithTheirInnerEdges)
{
    KShaderGraph *source = graph(0);
    KShaderGraph *target = graph(1);
    const Chain chain = buildChain(source);
    EXPECT_FALSE(manager->hasClipboardNodes());
    // Of the chain's three edges just a -> b has both ends in the selection, which is why the
    // clipboard must hold two nodes and one edge.
    manager->copyNodes(source, {chain.a, chain.b});
    ASSERT_TRUE(manager->hasClipboardNodes());
    KShaderGraph *clip = manager->clipboardGraph();
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->nodeIds().size(), 2);
    EXPECT_EQ(clip->edgeIds().size(), 1);

    const QSet<NodeId> before = nodeSet(target);
    manager->pasteNodes(target);
    // What the target holds now minus what it held before the paste is the first copy. The second
    // copy has to subtract both sets, or it would come out with four nodes.
    const QSet<NodeId> first = nodeSet(target) - before;
    manager->pasteNodes(target);
    const QSet<NodeId> second = nodeSet(target) - before - first;
    ASSERT_EQ(first.size(), 2);
    ASSERT_EQ(second.size(), 2);
    EXPECT_EQ(edgesAmong(target, first), 1);
    EXPECT_EQ(edgesAmong(target, second), 1);
    // Nothing joins the copies to each other or to nodes not copied.
    for (NodeId id : first + second) {
        const KShaderNode *n = target->findNode(id);
        // In a copied pair one node has a single output and the other a single input, so the sum
        // is 1 for each. An edge to the other copy or to an older node would raise it to 2.
        EXPECT_LE(n->inputEdgeList().size() + n->outputEdgeList().size(), 1);
    }
    // The clipboard keeps its content and stays out of the source.
    EXPECT_EQ(clip->nodeIds().size(), 2);
    // Copying must leave the original edge in place: b still takes its color1 from a.
    EXPECT_EQ(source->sourceNode(chain.b, kColor1), chain.a);
}

TEST_F(Clipboard, ACopyReplacesTheClipboardContent)
{
    KShaderGraph *source = graph(0);
    const Chain chain = buildChain(source);
    manager->copyNodes(source, {chain.a, chain.b});
    // If the second copy added to the first, the clipboard would hold three nodes. It must hold
    // one, and no edge, since outside was copied without its neighbour.
    manager->copyNodes(source, {chain.outside});
    KShaderGraph *clip = manager->clipboardGraph();
    ASSERT_EQ(clip->nodeIds().size(), 1);
    EXPECT_TRUE(clip->edgeIds().isEmpty());
    // Copying an empty selection empties the clipboard; it does not keep the previous content.
    manager->copyNodes(source, {});
    EXPECT_FALSE(manager->hasClipboardNodes());
    // The clipboard is already empty here, so this shows that a null source graph is accepted and
    // adds nothing, not that it clears anything.
    manager->copyNodes(nullptr, {chain.a});
    EXPECT_FALSE(manager->hasClipboardNodes());
    // One helper material however often it is used.
    EXPECT_EQ(clipboardMaterials(), 1);
}

TEST_F(Clipboard, TheHelperMaterialStaysOutOfTheSavedSceneAndGoesWithTheManager)
{
    KShaderGraph *source = graph(0);
    KShaderGraph *target = graph(1);
    const Chain chain = buildChain(source);
    manager->copyNodes(source, {chain.a, chain.b});
    manager->pasteNodes(target);
    // The id is taken while the manager lives, because the engine is asked for this material again
    // after the manager is gone.
    const vyr::MaterialId clip = manager->clipboardMaterialId();
    ASSERT_TRUE(clip.isValid());
    fireCommitTimer(source);
    fireCommitTimer(target);
    // Its graph never commits.
    fireCommitTimer(manager->clipboardGraph());
    settle();

    testsupport::TempDir dir;
    const std::string saved = dir.file("pasted.qsn");
    api->scene_save(saved.c_str(), 0, nullptr);
    // The save has to be finished before the file is read back, and a result other than 0 ends the
    // test here.
    ASSERT_EQ(api->scene_save_wait(60000), 0);
    const std::string text = testsupport::readFile(saved);
    EXPECT_EQ(text.find("__clipboard__"), std::string::npos);
    // A file without the helper's name could also be an empty one. Finding the cube's material and
    // the noise type shows that the scene was really written.
    EXPECT_NE(text.find("Cube paint"), std::string::npos);
    EXPECT_NE(text.find("vyr_noise"), std::string::npos);

    std::vector<uint32_t> ids;
    ASSERT_TRUE(api->material_ids_get(ids));
    // The facade lists ids as uint32_t, hence the cast. The check for id 1 below shows that the
    // list was filled, so a count of 0 means something.
    EXPECT_EQ(std::count(ids.begin(), ids.end(), uint32_t(clip.value)), 0);
    EXPECT_EQ(std::count(ids.begin(), ids.end(), 1u), 1);

    // A QPointer turns null when its object is destroyed, so the graph's end can be checked
    // without touching freed memory.
    QPointer<KShaderGraph> clipGraph = manager->clipboardGraph();
    manager.reset();
    EXPECT_TRUE(clipGraph.isNull());
    // The graph must be gone as soon as the manager is, while the material in the engine is looked
    // up after settle(), which leaves room for a removal that is still queued.
    settle();
    EXPECT_EQ(vyr_material_get(api->scene_get(), uint32_t(clip.value)), nullptr);
    EXPECT_EQ(clipboardMaterials(), 0);
}

// Refuses the edits of the clipboard's material: its graph cannot load.
class RefusingApi : public materialgraphtest::CountingApi {
public:
    // The material is recognised by its name, as its id is not known beforehand. Other materials
    // go straight to vyrRT_api, past the direct base CountingApi, so their graphs load as usual.
    vyrShader_edit *material_edit_get(uint32_t id, vyrShader *shader) override
    {
        const vyrMaterial *m = vyr_material_get(scene_get(), id);
        if (m && m->name && std::string(m->name) == "__clipboard__")
            return nullptr;
        return vyrRT_api::material_edit_get(id, shader);
    }
};

TEST_F(Clipboard, AClipboardMaterialThatCannotLoadIsNotUsed)
{
    // The order matters: the manager works on the facade, so it goes first, then the facade is
    // replaced and started, and a new manager is made on the new one.
    manager.reset();
    api.reset(new RefusingApi);
    // A fatal failure inside startApi() returns from that function alone; the macro makes the test
    // stop as well.
    ASSERT_NO_FATAL_FAILURE(testsupport::startApi(*api, m_exe, m_scene));
    manager = makeManager();
    KShaderGraph *source = graph(0);
    const Chain chain = buildChain(source);
    materialgraphtest::QtMessages log;
    manager->copyNodes(source, {chain.a});
    EXPECT_TRUE(log.contains(QStringLiteral("Failed to load the graph of the clipboard material")));
    EXPECT_FALSE(manager->hasClipboardNodes());
    EXPECT_EQ(manager->clipboardGraph(), nullptr);
    // Pasting without a clipboard graph must do nothing, and the helper material whose graph
    // failed to load must not stay in the scene.
    manager->pasteNodes(source);
    settle();
    EXPECT_EQ(clipboardMaterials(), 0);
    // A later copy tries again, and fails the same way.
    manager->copyNodes(source, {chain.a});
    EXPECT_FALSE(manager->hasClipboardNodes());
}

// ------------------------------------------------------------ editors

using Factory = materialgraphtest::FakeEditorFactory;

// A valid graph is passed where one is wanted, so the null results come from the absent factory.
// Closing a window that was not made must simply return.
TEST_F(Clipboard, WithoutTheGraphEditorsFactoryNothingIsMade)
{
    EXPECT_EQ(manager->showGraphWindow(graph(0)), nullptr);
    EXPECT_FALSE(manager->isGraphWindowVisible());
    EXPECT_FALSE(manager->isShownInGraphWindow(vyr::MaterialId(0)));
    EXPECT_EQ(manager->createMaterialEditWidget(), nullptr);
    EXPECT_EQ(manager->createMaterialTreeView(graph(0), nullptr), nullptr);
    EXPECT_EQ(manager->createMultiMaterialManager(nullptr), nullptr);
    manager->closeGraphWindow();
}

TEST_F(Clipboard, OneGraphWindowMadeAgainOnlyAfterItWasDeleted)
{
    Factory factory;
    manager->setEditorFactory(&factory);
    QWidget main;
    manager->setMainWindow(&main);
    IGraphEditor *editor = manager->showGraphWindow(graph(0));
    ASSERT_NE(editor, nullptr);
    // A second request returns the same editor and switches it to the new graph, so the factory's
    // window count stays at 1.
    EXPECT_EQ(manager->showGraphWindow(graph(2)), editor);
    EXPECT_EQ(factory.windows, 1);
    EXPECT_EQ(manager->graphWindow()->parentWidget(), &main);
    EXPECT_EQ(editor->materialModel(), graph(2));
    // The editor already has graph 2 as its model, but the window is not visible yet. Being shown
    // takes both the right graph and a visible window.
    EXPECT_FALSE(manager->isShownInGraphWindow(vyr::MaterialId(2)));
    main.show();
    manager->graphWindow()->show();
    EXPECT_TRUE(manager->isGraphWindowVisible());
    EXPECT_TRUE(manager->isShownInGraphWindow(vyr::MaterialId(2)));
    EXPECT_FALSE(manager->isShownInGraphWindow(vyr::MaterialId(0)));
    manager->closeGraphWindow();
    EXPECT_FALSE(manager->isGraphWindowVisible());
    // The window is deleted behind the manager's back. The manager has to notice this and ask the
    // factory for a second window instead of using the old pointer.
    delete manager->graphWindow();
    EXPECT_NE(manager->showGraphWindow(graph(0)), nullptr);
    EXPECT_EQ(factory.windows, 2);

    // The tree view wants a graph.
    std::unique_ptr<QWidget> tree(manager->createMaterialTreeView(graph(1), nullptr));
    EXPECT_NE(tree, nullptr);
    EXPECT_EQ(factory.treeGraph, graph(1));
    EXPECT_EQ(manager->createMaterialTreeView(nullptr, nullptr), nullptr);
    std::unique_ptr<QWidget> edit(manager->createMaterialEditWidget());
    EXPECT_NE(edit, nullptr);
    // The manager takes its window with it, detached from the graph first.
    QPointer<QWidget> window = manager->graphWindow();
    // The manager is reset inside the test because it still refers to the factory and the main
    // window, which are locals and end with this function.
    manager.reset();
    EXPECT_TRUE(window.isNull());
}

TEST_F(Clipboard, TheTypeDialogAnswersTheChosenMaterialTypeOrNothing)
{
    const auto answer = [this](bool accept) {
        // The answer is scheduled before the dialog opens, since selectShaderType() returns after
        // the dialog has closed. The zero timer fires in the dialog's own event loop.
        QTimer::singleShot(0, [accept] {
            for (QWidget *w : QApplication::topLevelWidgets()) {
                auto *d = qobject_cast<KShaderTypeDialog *>(w);
                if (!d || !d->isVisible())
                    continue;
                auto *combo = d->findChild<QComboBox *>();
                // Steps through the entries until one yields a type. If entries 0 and 1 gave an
                // empty type and entry 2 a real one, the loop would set 0, 1 and 2, then stop at i
                // = 3. A dialog without a combo box is left as it is.
                for (int i = 0; combo && i < combo->count() && d->chosenType().isEmpty(); ++i)
                    combo->setCurrentIndex(i);
                accept ? d->accept() : d->reject();
            }
        });
        return manager->selectShaderType(nullptr);
    };
    // The timer picks a type before it rejects the dialog too, so an empty answer shows that
    // cancelling wins over a selection already made.
    EXPECT_TRUE(answer(false).isEmpty());
    const QString chosen = answer(true);
    ASSERT_FALSE(chosen.isEmpty());
    EXPECT_NE(manager->shaderType(chosen), nullptr);
    EXPECT_TRUE(manager->shaderType(chosen)->isMaterial());
}

} // namespace
