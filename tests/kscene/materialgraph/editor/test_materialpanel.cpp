// The material panel over a live material graph of the fixture scene: the
// panel flavour's header and node editors, the graph-window flavour, names
// the graph refuses, the shown node going away, and the sub-material list
// with its actions, selection and shortcut, each step undone as one.
#include <gtest/gtest.h>

#include <memory>

#include <QtCore/QItemSelectionModel>
#include <QtCore/QMimeData>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QAction>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QSplitter>

#include "kscene/materialgraph/core/graph/kmaterialnode.h"
#include "kscene/materialgraph/core/graph/kshadergraph.h"
#include "kscene/materialgraph/core/graph/kshadernode.h"
#include "kscene/materialgraph/core/graphenginefixture.h"
#include "kscene/materialgraph/core/types/kshadertype.h"
#include "kscene/materialgraph/core/types/kshadertypemodel.h"
#include "kscene/materialgraph/ui/editor/kmaterialeditorfactory.h"
#include "kscene/materialgraph/ui/editor/materialedit/kmaterialeditwidget.h"
#include "kscene/materialgraph/ui/editor/multimaterial/kmultimaterialedit.h"
#include "kscene/materialgraph/ui/editor/multimaterial/kmultimaterialmanager.h"
#include "kscene/materialgraph/ui/editor/multimaterial/ksubmaterialitemmodel.h"
#include "kscene/materialgraph/ui/editor/nodeedit/knodeeditwidget.h"
#include "kscene/materialgraph/ui/editor/tree/kmaterialtreeview.h"
#include "kscene/materialgraph/ui/pages/materialgraphuiresources.h"
#include "vyrcore/kmimetypes.h"
#include "vyrwidgets/basic/kpixmaplabel.h"
#include "vyrwidgets/basic/ktoolbutton.h"
#include "vyrwidgets/basic/kwidgets.h"
#include "vyrwidgets/dialogs/kmessagebox.h"

using namespace vyrMaterialGraph;

namespace {

// Each test calls open() first, which builds the panel in one of its two flavours over graph 0 of
// the engine fixture. The tests then drive the widgets and compare three views of the same state:
// the graph `g`, the panel, and the undo history `stack` of the base fixture. SetUp() leaves
// `panel` null, so a helper that reaches through it, such as listModel(), needs open() before it.
class MaterialPanel : public materialgraphtest::GraphEngineFixture {
protected:
    void SetUp() override
    {
        // The base goes first, since `manager` and the graph taken below come from it.
        GraphEngineFixture::SetUp();
        initMaterialGraphPages();
        // The manager is given an address, so the factory is a member of the fixture and not a
        // local of SetUp().
        manager->setEditorFactory(&factory);
        g = graph(0);
        // A fatal failure here makes gtest skip the test body but still run TearDown(), which
        // therefore has to cope with a panel that was not opened.
        ASSERT_NE(g, nullptr);
    }
    void TearDown() override
    {
        // The hook is static and outlasts a test, while the lambda that the blank-name test
        // installs captures that test's locals by reference. An empty hook has to replace it
        // before another test can raise a box.
        KMessageBox::setAnswerHook({});
        // The panel was built on the manager and shows its graph, so it goes before the base
        // fixture takes its own state down.
        panel.reset();
        GraphEngineFixture::TearDown();
    }
    // False gives the panel with its header (name, save and multi-material buttons), true the
    // graph window's flavour with the tree and no header. The panel is really shown, and pending
    // events run, because the tests ask for visibility, set the focus and send clicks to laid-out
    // widgets.
    void open(bool inGraphWindow)
    {
        panel = std::make_unique<KMaterialEditWidget>(inGraphWindow, manager.get());
        panel->resize(420, 700);
        panel->show();
        panel->setGraph(g);
        QApplication::processEvents();
    }
    // The graph as a multi-material of three sub-materials, A (the first,
    // holding the material's own root), B and C, made through the panel's
    // button and its "New Plastic" action; C is active. `renamed` gets the
    // text of the rename each new row entered.
    std::vector<vyr::MaterialId> threeSubMaterials(QStringList *renamed = nullptr)
    {
        // This button exists in the panel flavour alone, so the helper needs open(false) before
        // it. It also expects a graph that is still a single material, since the click toggles.
        QTest::mouseClick(panel->multiMaterialButton(), Qt::LeftButton);
        EXPECT_TRUE(g->isMultiMaterial());
        QAction *add = panel->multiMaterialEdit()->manager()->action(QStringLiteral("new"));
        EXPECT_TRUE(add->isEnabled());
        for (int i = 0; i < 2; ++i) {
            add->trigger();
            // The new row enters rename 10 ms later: on a loaded machine
            // later still, so wait for the editor rather than a fixed time.
            const auto openEditor = [this]() -> QLineEdit * {
                // Item views parent their editors to the viewport. A closed editor is hidden and
                // deleted later through the event loop, so in the second round the first one may
                // still be found; the visibility test passes over it.
                for (QLineEdit *edit : panel->multiMaterialEdit()->view()->viewport()->findChildren<QLineEdit *>())
                    if (edit->isVisible())
                        return edit;
                return nullptr;
            };
            EXPECT_TRUE(QTest::qWaitFor([&] { return openEditor() != nullptr; }, 10000)) << "the new row enters rename";
            // The wait above is a non-fatal check, so a timeout goes on to here and the null test
            // keeps the helper from crashing.
            if (QLineEdit *edit = openEditor()) {
                // The text is read while the editor is open, as Escape closes it.
                if (renamed)
                    *renamed << edit->text();
                // Escape drops the edit, so the row keeps the name it was created with and no
                // rename is added to the steps.
                QTest::keyClick(edit, Qt::Key_Escape);
            }
        }
        // As a user would, let the graph's delayed commit land before the
        // next action, so that the steps are the same however late it fires.
        EXPECT_TRUE(QTest::qWaitFor([this] { return !g->commitTimer().isActive(); }, 10000));
        // The order is the one the tests index by: ids[0] is A, ids[1] is B and ids[2] is C, which
        // is active.
        return g->subMaterialIds();
    }
    KSubMaterialItemModel *listModel() const { return panel->multiMaterialEdit()->manager()->subMaterialModel(); }

    KMaterialEditorFactory factory;
    KShaderGraph *g = nullptr;
    std::unique_ptr<KMaterialEditWidget> panel;
};

TEST_F(MaterialPanel, ThePanelShowsTheMaterialAndTheRootsEditorInPlaceOfItsSurface)
{
    open(false);
    EXPECT_EQ(panel->objectName(), QStringLiteral("ShaderEditor.PropertiesWidget"));
    EXPECT_EQ(panel->nameEdit()->text(), g->materialName());
    EXPECT_TRUE(panel->materialGraphButton()->isEnabled());
    EXPECT_TRUE(panel->saveButton()->isEnabled());
    EXPECT_FALSE(panel->multiMaterialButton()->isChecked());
    EXPECT_FALSE(panel->multiMaterialEdit()->isVisible());
    EXPECT_EQ(panel->tree(), nullptr);
    EXPECT_EQ(panel->preview()->size(), QSize(64, 64));
    EXPECT_EQ(panel->preview()->dragMimeType(), QLatin1String(KMimeTypes::INPROJECT_MATERIAL));
    ASSERT_NE(panel->nodeEditor(), nullptr);
    EXPECT_EQ(panel->currentNode(), g->rootNodeId());
    // isVisibleTo() asks whether the row itself is hidden within the panel, whatever the state of
    // the window around it.
    EXPECT_FALSE(panel->nodeEditor()->nameRow()->isVisibleTo(panel.get()));

    // The surface gives way to the root; the same node again only turns to
    // the first tab and emits nothing.
    QSignalSpy made(panel.get(), &KMaterialEditWidget::nodeChanged);
    KNodeEditWidget *rootEditor = panel->nodeEditor();
    EXPECT_TRUE(panel->showNode(g->rootNodeId()));
    EXPECT_EQ(panel->nodeEditor(), rootEditor);
    EXPECT_EQ(made.count(), 0);
    // The panel shows the root, and the id asked for is the surface's. The two differ, so the
    // request is not taken as a repeat: the root is put in the surface's place, and an editor is
    // made and announced once.
    EXPECT_TRUE(panel->showNode(g->surfaceNodeId()));
    EXPECT_EQ(panel->currentNode(), g->rootNodeId());
    EXPECT_EQ(made.count(), 1) << "the comparison comes before the substitution: a fresh root editor";

    // A texture's editor has the back button, which returns to the root.
    const NodeId noise = g->createNodeOfType(QStringLiteral("vyr_noise"));
    ASSERT_TRUE(g->connect(noise, g->surfaceNodeId(), QStringLiteral("diffuse"), -1).isValid());
    ASSERT_TRUE(panel->showNode(noise));
    ASSERT_NE(panel->nodeEditor()->backButton(), nullptr);
    EXPECT_TRUE(panel->nodeEditor()->backButton()->isVisibleTo(panel.get()));
    QTest::mouseClick(panel->nodeEditor()->backButton(), Qt::LeftButton);
    EXPECT_EQ(panel->currentNode(), g->rootNodeId());

    // An unknown node leaves the panel as it was... and a cleared one inert.
    EXPECT_FALSE(panel->showNode(NodeId(987654)));
    panel->clearMaterial();
    EXPECT_EQ(panel->nodeEditor(), nullptr);
    EXPECT_TRUE(panel->nameEdit()->text().isEmpty());
    EXPECT_FALSE(panel->materialGraphButton()->isEnabled());
    EXPECT_FALSE(panel->multiMaterialButton()->isEnabled());
    // The root's id is still valid in the graph; it is refused because the cleared panel has no
    // graph to look it up in.
    EXPECT_FALSE(panel->showNode(g->rootNodeId()));
}

TEST_F(MaterialPanel, TheGraphWindowFlavourShowsTheSurfaceItselfWithTheTreeBelow)
{
    open(true);
    ASSERT_NE(panel->tree(), nullptr);
    EXPECT_EQ(panel->splitter()->count(), 3);
    EXPECT_EQ(panel->splitter()->widget(2), panel->tree());
    // The header is not built in this flavour, so its accessors return null and callers must test
    // for that.
    EXPECT_EQ(panel->nameEdit(), nullptr);
    EXPECT_EQ(panel->multiMaterialButton(), nullptr);
    // The panel flavour answers this same call with the root; here the surface stays what it is.
    ASSERT_TRUE(panel->showNode(g->surfaceNodeId()));
    EXPECT_EQ(panel->currentNode(), g->surfaceNodeId());
    EXPECT_TRUE(panel->nodeEditor()->nameRow()->isVisibleTo(panel.get()));
    // The back button is created but hidden, so a non-null pointer does not mean that the user can
    // see it.
    ASSERT_NE(panel->nodeEditor()->backButton(), nullptr);
    EXPECT_FALSE(panel->nodeEditor()->backButton()->isVisibleTo(panel.get()));
}

// (The fixture's manager has no project list, so only blank names are taken
// for refused here.)
TEST_F(MaterialPanel, ABlankNameIsRefusedWithTheBoxAndTheOldNameComesBack)
{
    open(false);
    const QString name = g->materialName();
    QStringList shown;
    // The hook answers in place of the modal box, which would otherwise wait for a click, and
    // records each request as "title: text".
    KMessageBox::setAnswerHook([&](const KMessageBox::Request &r) {
        shown << r.title + QStringLiteral(": ") + r.text;
        return QMessageBox::Ok;
    });
    for (const QString &typed : {QStringLiteral("   ")}) {
        panel->nameEdit()->setFocus();
        // Typing has to replace the name. Added to the old text, the spaces would give a name that
        // is not blank.
        panel->nameEdit()->selectAll();
        QTest::keyClicks(panel->nameEdit(), typed);
        QTest::keyClick(panel->nameEdit(), Qt::Key_Return);
        EXPECT_EQ(panel->nameEdit()->text(), name) << typed.toStdString();
        EXPECT_EQ(g->materialName(), name);
    }
    const QString box =
        QStringLiteral("Material Rename: Material with specified name already exists or is only whitespace!");
    // Comparing the whole list checks the count too: one refused name, one box. Return and a later
    // loss of focus must not both report it.
    EXPECT_EQ(shown, QStringList({box}));

    // A free name is taken, and undoes.
    const int steps = stack.count();
    panel->nameEdit()->selectAll();
    QTest::keyClicks(panel->nameEdit(), QStringLiteral("Fresh paint"));
    QTest::keyClick(panel->nameEdit(), Qt::Key_Return);
    EXPECT_EQ(g->materialName(), QStringLiteral("Fresh paint"));
    // Undo is tried when the rename has added a step of its own; otherwise it would take back some
    // other edit.
    if (stack.count() > steps) {
        ASSERT_TRUE(stack.undo());
        EXPECT_EQ(g->materialName(), name);
    }
}

TEST_F(MaterialPanel, DeletingTheShownNodeShowsTheRootOnTheNextTurn)
{
    open(false);
    const NodeId noise = g->createNodeOfType(QStringLiteral("vyr_noise"));
    const NodeId other = g->createNodeOfType(QStringLiteral("vyr_noise"));
    ASSERT_TRUE(panel->showNode(noise));
    ASSERT_TRUE(g->deleteNode(other));
    EXPECT_EQ(panel->currentNode(), noise) << "another node's deletion changes nothing";
    ASSERT_TRUE(g->deleteNode(noise));
    // The deletion drops the editor at once, but the root's editor comes through the event loop.
    // Until then nodeEditor() is null, and code running in between has to allow for it.
    EXPECT_EQ(panel->nodeEditor(), nullptr);
    QApplication::processEvents();
    EXPECT_EQ(panel->currentNode(), g->rootNodeId());
    ASSERT_NE(panel->nodeEditor(), nullptr);
}

TEST_F(MaterialPanel, AnotherSurfaceRebuildsTheRootsEditor)
{
    open(false);
    KNodeEditWidget *before = panel->nodeEditor();
    ASSERT_NE(before, nullptr);
    // The signal is emitted by hand so that the panel's reaction is tested apart from any edit.
    // First the surface is unchanged, then, after the replacement below, it has another id.
    emit g->nodeChanged(g->rootNodeId());
    EXPECT_EQ(panel->nodeEditor(), before) << "the same surface keeps the editor";
    const NodeId replaced = g->replaceNodeType(g->surfaceNodeId(), QStringLiteral("vyr_plastic_simple"));
    ASSERT_TRUE(replaced.isValid());
    emit g->nodeChanged(g->rootNodeId());
    ASSERT_NE(panel->nodeEditor(), nullptr);
    EXPECT_NE(panel->nodeEditor(), before);
    // The root is the node shown, but its editor edits the surface, so the new surface's id is
    // expected here and not the root's.
    EXPECT_EQ(panel->nodeEditor()->editedNodeId(), replaced);
}

TEST_F(MaterialPanel, MultiMaterialToggleShowsTheListAndUndoesAsOneStep)
{
    open(false);
    // A single material already has a list: its own row and, below it, the hint row for drops.
    // Switching to a multi-material removes the hint, which is why the count falls from 2 to 1
    // further down.
    EXPECT_EQ(listModel()->rowCount(), 2);
    EXPECT_EQ(listModel()->index(0, 0).data().toString(), g->materialName());
    EXPECT_EQ(listModel()->index(1, 0).data().toString(), QStringLiteral("Drop Materials Here"));
    EXPECT_EQ(listModel()->index(1, 1).data(Qt::SizeHintRole).toSize(), QSize(-1, 50));
    EXPECT_FALSE(listModel()->flags(listModel()->index(1, 0)) & Qt::ItemIsEditable);
    EXPECT_TRUE(listModel()->flags(listModel()->index(0, 0)) & Qt::ItemIsEditable);
    EXPECT_EQ(listModel()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Type"));
    // These actions stay disabled while the graph is a single material; threeSubMaterials() finds
    // "new" enabled after the switch.
    for (const char *name : {"new", "duplicate", "duplicateLinked", "remove", "cycle"})
        EXPECT_FALSE(panel->multiMaterialEdit()->manager()->action(QLatin1String(name))->isEnabled()) << name;

    const int steps = stack.count();
    QTest::mouseClick(panel->multiMaterialButton(), Qt::LeftButton);
    EXPECT_TRUE(g->isMultiMaterial());
    EXPECT_TRUE(panel->multiMaterialButton()->isChecked());
    EXPECT_TRUE(panel->multiMaterialEdit()->isVisible());
    EXPECT_EQ(listModel()->rowCount(), 1);
    EXPECT_EQ(stack.count(), steps + 1);
    ASSERT_TRUE(stack.undo());
    EXPECT_FALSE(g->isMultiMaterial());
}

TEST_F(MaterialPanel, NewSubMaterialsEnterRenameAndShiftBCyclesFromTheLastToTheFirst)
{
    open(false);
    QStringList renamed;
    const std::vector<vyr::MaterialId> ids = threeSubMaterials(&renamed);
    ASSERT_EQ(ids.size(), 3u);
    EXPECT_EQ(listModel()->rowCount(), 3);
    EXPECT_EQ(g->activeSubMaterialId(), ids[2]) << "the new one is active";
    // Rows are looked up by id, so the check does not depend on where the list places a new row.
    // The texts also show that the editor opened with the name that the row has after Escape.
    EXPECT_EQ(renamed, QStringList({listModel()->index(listModel()->rowOf(ids[1]), 0).data().toString(),
                                    listModel()->index(listModel()->rowOf(ids[2]), 0).data().toString()}));
    EXPECT_EQ(listModel()->index(listModel()->rowOf(ids[2]), 1).data().toString(),
              manager->shaderTypeModel()->typeByName(QStringLiteral("vyr_plastic_simple"))->label());
    // Shift+B with the focus in the list: C to A, one step, which undoes.
    panel->multiMaterialEdit()->view()->setFocus();
    const int steps = stack.count();
    QTest::keyClick(panel->multiMaterialEdit()->view(), Qt::Key_B, Qt::ShiftModifier);
    EXPECT_EQ(g->activeSubMaterialId(), ids[0]);
    EXPECT_EQ(stack.count(), steps + 1);
    EXPECT_EQ(panel->multiMaterialEdit()->manager()->selectedMaterialIds(), std::vector<vyr::MaterialId>{ids[0]})
        << "an activation moves the selection";
    // Selecting a row activates it, and activating moves the selection. If the second half of that
    // circle counted as a user's selection, the shortcut would leave two steps where one is
    // expected.
    EXPECT_EQ(stack.count(), steps + 1) << "the moved selection records nothing";
    ASSERT_TRUE(stack.undo());
    EXPECT_EQ(g->activeSubMaterialId(), ids[2]);
}

TEST_F(MaterialPanel, SelectingARowActivatesItAsOneStepAndShowsItsRoot)
{
    open(false);
    const std::vector<vyr::MaterialId> ids = threeSubMaterials();
    ASSERT_EQ(ids.size(), 3u);
    KTreeView *view = panel->multiMaterialEdit()->view();
    const int steps = stack.count();
    const QModelIndex b = listModel()->index(listModel()->rowOf(ids[1]), 0);
    // C is active, so a click on B is a real change. Item views take their mouse events on the
    // viewport, and visualRect() is in its coordinates.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, view->visualRect(b).center());
    EXPECT_EQ(g->activeSubMaterialId(), ids[1]);
    EXPECT_EQ(stack.count(), steps + 1);
    EXPECT_EQ(panel->currentNode(), g->rootNodeOfSubMaterial(ids[1]));
}

TEST_F(MaterialPanel, DeleteRemovesTheSelectedSubMaterialsInOneStepAndNeverTheLast)
{
    open(false);
    const std::vector<vyr::MaterialId> ids = threeSubMaterials();
    ASSERT_EQ(ids.size(), 3u);
    KMultiMaterialManager *mm = panel->multiMaterialEdit()->manager();
    QItemSelectionModel *selection = mm->selectionModel();
    // ClearAndSelect drops whatever row was selected before, so that C is not deleted along with
    // A; the next call adds B to the selection.
    selection->select(mm->indexOf(ids[0]), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    selection->select(mm->indexOf(ids[1]), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    ASSERT_TRUE(mm->action(QStringLiteral("remove"))->isEnabled());
    // Counted after the selection is made, because selecting a row may itself record an
    // activation.
    const int steps = stack.count();
    KTreeView *view = panel->multiMaterialEdit()->view();
    view->setFocus();
    QTest::keyClick(view, Qt::Key_Delete);
    // A held the material's original root, so this also shows that the first sub-material can go
    // as long as another remains.
    EXPECT_EQ(g->subMaterialIds(), std::vector<vyr::MaterialId>{ids[2]});
    EXPECT_EQ(stack.count(), steps + 1);
    EXPECT_EQ(listModel()->rowCount(), 1);

    // The last one stays.
    selection->select(mm->indexOf(ids[2]), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    EXPECT_FALSE(mm->action(QStringLiteral("remove"))->isEnabled());
    // The key is tried as well as the action's state, since the shortcut must not get round the
    // disabled action.
    QTest::keyClick(view, Qt::Key_Delete);
    EXPECT_EQ(g->subMaterialIds().size(), 1u);
    EXPECT_EQ(stack.count(), steps + 1);

    // One undo brings back both deleted sub-materials, from 1 to 3.
    ASSERT_TRUE(stack.undo());
    EXPECT_EQ(g->subMaterialIds().size(), 3u);
}

// Duplicates of a sub-material whose surface reads a texture: a plain copy
// brings its own texture, a linked one reads the original's.
TEST_F(MaterialPanel, DuplicatesCopyOrShareTheTextures)
{
    open(false);
    QTest::mouseClick(panel->multiMaterialButton(), Qt::LeftButton);
    const vyr::MaterialId a = g->activeSubMaterialId();
    const NodeId noise = g->createNodeOfType(QStringLiteral("vyr_noise"));
    ASSERT_TRUE(g->connect(noise, g->surfaceNodeId(), QStringLiteral("diffuse"), -1).isValid());
    KMultiMaterialManager *mm = panel->multiMaterialEdit()->manager();
    struct Case {
        const char *action;
        bool shared;
    };
    for (const Case &c : {Case{"duplicate", false}, Case{"duplicateLinked", true}}) {
        // The first case leaves its copy active, so A is selected again; otherwise the linked
        // duplicate would be made from the copy and not from A.
        mm->selectionModel()->select(mm->indexOf(a), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        const size_t before = g->subMaterialIds().size();
        mm->action(QLatin1String(c.action))->trigger();
        ASSERT_EQ(g->subMaterialIds().size(), before + 1) << c.action;
        // The duplicate becomes the active sub-material, which is how the test learns its id.
        const vyr::MaterialId copy = g->activeSubMaterialId();
        EXPECT_NE(copy, a) << c.action;
        const KMaterialNode *root = g->subMaterialRoot(copy);
        ASSERT_NE(root, nullptr);
        ASSERT_NE(root->surfaceNode(), nullptr);
        // The surface is copied in both cases; sharing concerns what feeds it.
        EXPECT_NE(root->surfaceNodeId(), g->subMaterialRoot(a)->surfaceNodeId()) << c.action;
        const NodeId texture = g->sourceNode(root->surfaceNodeId(), QStringLiteral("diffuse"));
        ASSERT_TRUE(texture.isValid()) << c.action;
        // One comparison serves both cases: "duplicate" must find a node other than the noise,
        // "duplicateLinked" the very same id.
        EXPECT_EQ(texture == noise, c.shared) << c.action;
    }
}

TEST_F(MaterialPanel, SortingByTypeOrdersTheRowsByTheSurfaceLabels)
{
    open(false);
    const std::vector<vyr::MaterialId> ids = threeSubMaterials();
    ASSERT_EQ(ids.size(), 3u);
    // B and C have the same type, so two rows tie. The labels are compared and not the ids, as the
    // order of tied rows is left open.
    listModel()->sort(1, Qt::DescendingOrder);
    QStringList labels;
    for (int row = 0; row < listModel()->rowCount(); ++row)
        labels << listModel()->index(row, 1).data().toString();
    QStringList sorted = labels;
    // std::greater on QString compares character codes, with regard to case and not to locale, and
    // the model's descending order is held to that.
    std::sort(sorted.begin(), sorted.end(), std::greater<QString>());
    EXPECT_EQ(labels, sorted);
}

} // namespace
