// The node editor over a live material graph: the root's editor showing
// its surface, the type combo offering what may take the node's place and
// replacing it when an entry is clicked, names the node refuses, the trash
// and back buttons, and a node without a page.
#include <gtest/gtest.h>

#include <memory>

#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>

#include "combochoice.h"
#include "kscene/materialgraph/core/graph/kmaterialnode.h"
#include "kscene/materialgraph/core/graph/kshadergraph.h"
#include "kscene/materialgraph/core/graph/kshadernode.h"
#include "kscene/materialgraph/core/graphenginefixture.h"
#include "kscene/materialgraph/core/qtmessages.h"
#include "kscene/materialgraph/core/types/edgeconversion.h"
#include "kscene/materialgraph/core/types/kshadertype.h"
#include "kscene/materialgraph/core/types/kshadertypemodel.h"
#include "kscene/materialgraph/core/types/pagefactories.h"
#include "kscene/materialgraph/ui/editor/labels/klabelpage.h"
#include "kscene/materialgraph/ui/editor/nodeedit/knodeeditwidget.h"
#include "kscene/materialgraph/ui/editor/nodeedit/outputtypefilter.h"
#include "kscene/materialgraph/ui/pages/materialgraphuiresources.h"
#include "kscene/materialgraph/ui/pages/textures/ktexturepage.h"
#include "vyrwidgets/basic/ktoolbutton.h"
#include "vyrwidgets/basic/kwidgets.h"

using namespace vyrMaterialGraph;

namespace {

// Each test opens an editor on one node of a live graph and then works from either side: it clicks
// and types in the editor and reads the graph, or changes the graph and reads the editor. The
// editor does not rebuild itself when its node is replaced or removed; it reports that it is out
// of date and leaves the rebuilding to its owner, here the test.
class NodeEditor : public materialgraphtest::GraphEngineFixture {
protected:
    void SetUp() override
    {
        GraphEngineFixture::SetUp();
        initMaterialGraphPages();
        g = graph(0);
        ASSERT_NE(g, nullptr);
    }
    void TearDown() override
    {
        // The editor works on a node of the fixture's graph, so it goes before the base class
        // tears down.
        editor.reset();
        GraphEngineFixture::TearDown();
    }
    void open(NodeId id)
    {
        // Replaces an editor opened earlier. An unknown id makes findNode return null, and the
        // editor then stays empty.
        editor = std::make_unique<KNodeEditWidget>(g->findNode(id), nullptr);
        editor->resize(400, 600);
        editor->show();
        QApplication::processEvents();
    }
    // The engine names the combo offers (headers carry none).
    QStringList offered() const
    {
        QStringList out;
        for (int i = 0; i < editor->typeCombo()->count(); ++i) {
            const QString name = editor->typeCombo()->itemData(i, Qt::UserRole).toString();
            // An entry without an engine name is a header that cannot be chosen, so it is left
            // out.
            if (!name.isEmpty())
                out << name;
        }
        return out;
    }
    const KShaderType *typeOf(const QString &name) const { return manager->shaderTypeModel()->typeByName(name); }

    KShaderGraph *g = nullptr;
    std::unique_ptr<KNodeEditWidget> editor;
};

TEST_F(NodeEditor, TheRootEditorShowsItsSurfaceWithoutATrashButton)
{
    open(g->rootNodeId());
    EXPECT_EQ(editor->nodeId(), g->rootNodeId());
    // Opened on the root, the editor answers for two nodes: nodeId is the root, whose name it
    // shows, and editedNodeId is the surface, whose type and properties it shows.
    EXPECT_EQ(editor->editedNodeId(), g->surfaceNodeId());
    EXPECT_TRUE(editor->isUpToDate());
    EXPECT_EQ(editor->trashButton(), nullptr);
    EXPECT_EQ(editor->typeCaption()->text(), QStringLiteral("Material Type:"));
    EXPECT_EQ(editor->nameEdit()->text(), g->rootNode()->name());
    // Fatal on purpose, because the lines below read tabs 0 to 2.
    ASSERT_EQ(editor->tabWidget()->count(), 3);
    EXPECT_EQ(editor->tabWidget()->tabText(0), QStringLiteral("Properties"));
    EXPECT_EQ(editor->tabWidget()->tabText(1), QStringLiteral("Textures"));
    EXPECT_EQ(editor->tabWidget()->tabText(2), QStringLiteral("Labels")) << "a root with a surface has labels";
    EXPECT_EQ(editor->tabWidget()->widget(2), static_cast<QWidget *>(editor->labelsPage()));
    EXPECT_NE(editor->propertiesPage(), nullptr);
    EXPECT_NE(qobject_cast<KScrollArea *>(editor->tabWidget()->widget(0)), nullptr);

    // The connected surface is offered the materials that can feed the root.
    const QStringList names = offered();
    ASSERT_FALSE(names.isEmpty());
    EXPECT_EQ(editor->typeCombo()->currentData().toString(), QStringLiteral("vyr_diffuse"));
    const int surfaceOutput = g->surfaceNode()->type()->outputType();
    for (const QString &n : names) {
        const KShaderType *t = typeOf(n);
        ASSERT_NE(t, nullptr) << n.toStdString();
        EXPECT_EQ(t->category().category, int(CategoryMaterials)) << n.toStdString();
        // A candidate takes the place of the present surface, so its output must convert to the
        // output type that surface has now.
        EXPECT_TRUE(isConvertible(t->outputType(), surfaceOutput)) << n.toStdString();
    }
    // With one more visible line than there are entries, the popup shows the whole list without
    // scrolling.
    EXPECT_EQ(editor->typeCombo()->maxVisibleItems(), editor->typeCombo()->count() + 1);
}

TEST_F(NodeEditor, AnUnconnectedTextureIsOfferedItsWholeCategoryAndAConnectedOneWhatFitsItsOutput)
{
    const NodeId noise = g->createNodeOfType(QStringLiteral("vyr_noise"));
    open(noise);
    EXPECT_EQ(editor->typeCaption()->text(), QStringLiteral("Type:"));
    ASSERT_NE(editor->trashButton(), nullptr);
    const QStringList loose = offered();
    for (const QString &n : loose)
        EXPECT_EQ(typeOf(n)->category().category, int(CategoryTextures)) << n.toStdString();
    EXPECT_TRUE(loose.contains(QStringLiteral("vyr_noise")));

    ASSERT_TRUE(g->connect(noise, g->surfaceNodeId(), QStringLiteral("diffuse"), -1).isValid());
    // The editor is still the one opened before the connection, so the combo must have followed
    // the new edge by itself.
    const QStringList connected = offered();
    // The output filter can only take types away from the category, never add one.
    EXPECT_LE(connected.size(), loose.size());
    const int output = typeOf(QStringLiteral("vyr_noise"))->outputType();
    for (const QString &n : connected)
        EXPECT_TRUE(isConvertible(typeOf(n)->outputType(), output)) << n.toStdString();
    EXPECT_EQ(editor->typeCombo()->currentData().toString(), QStringLiteral("vyr_noise"));

    // The second argument restricts the filter to labels, so a plain noise passes the first filter
    // and fails the second. A null type is refused as well.
    OutputTypeFilter any(output, false), labelsOnly(output, true);
    EXPECT_TRUE(any.acceptType(typeOf(QStringLiteral("vyr_noise")), QModelIndex()));
    EXPECT_FALSE(labelsOnly.acceptType(typeOf(QStringLiteral("vyr_noise")), QModelIndex()));
    EXPECT_FALSE(any.acceptType(nullptr, QModelIndex()));
}

TEST_F(NodeEditor, ClickingAnotherTypeReplacesTheNodeAndItsOwnTypeDoesNothing)
{
    const NodeId noise = g->createNodeOfType(QStringLiteral("vyr_noise"));
    ASSERT_TRUE(g->connect(noise, g->surfaceNodeId(), QStringLiteral("diffuse"), -1).isValid());
    open(noise);
    // Watches the graph and not the editor: choosing the node's own type must create no node at
    // all.
    QSignalSpy replaced(g, &IMaterialModel::nodeCreated);
    ASSERT_TRUE(editortest::clickComboEntry(editor->typeCombo(), QStringLiteral("vyr_noise")));
    EXPECT_EQ(replaced.count(), 0);
    EXPECT_TRUE(editor->isUpToDate());

    const QString other = QStringLiteral("vyr_fractal_noise");
    ASSERT_TRUE(offered().contains(other));
    ASSERT_TRUE(editortest::clickComboEntry(editor->typeCombo(), other));
    // The replacement has a new id, so it is found through the input that the old node fed.
    const NodeId now = g->sourceNode(g->surfaceNodeId(), QStringLiteral("diffuse"));
    ASSERT_TRUE(now.isValid());
    EXPECT_NE(now, noise);
    EXPECT_EQ(g->findNode(now)->type()->name(), other);
    EXPECT_FALSE(editor->isUpToDate()) << "the owner throws the editor away";
}

TEST_F(NodeEditor, ANameTheNodeRefusesIsNotKept)
{
    const NodeId a = g->createNodeOfType(QStringLiteral("vyr_noise"));
    const NodeId b = g->createNodeOfType(QStringLiteral("vyr_noise"));
    open(a);
    const QString taken = g->findNode(b)->name();
    const struct {
        QString typed;
        bool kept;
    } cases[] = {
        {QStringLiteral("Stone Noise"), true},
        {QStringLiteral("   "), false},
        {taken, false},
    };
    for (const auto &c : cases) {
        // Read anew in each round: after "Stone Noise" was kept, the blank and the taken name must
        // both fall back to it.
        const QString before = g->findNode(a)->name();
        editor->nameEdit()->selectAll();
        QTest::keyClicks(editor->nameEdit(), c.typed);
        QTest::keyClick(editor->nameEdit(), Qt::Key_Return);
        EXPECT_EQ(g->findNode(a)->name(), c.kept ? c.typed : before) << c.typed.toStdString();
        // The edit shows the node's name again in every case, so refused text does not stay on
        // screen.
        EXPECT_EQ(editor->nameEdit()->text(), g->findNode(a)->name()) << c.typed.toStdString();
    }
    // A rename elsewhere shows in the edit.
    ASSERT_TRUE(g->findNode(a)->setName(QStringLiteral("From Elsewhere")));
    EXPECT_EQ(editor->nameEdit()->text(), QStringLiteral("From Elsewhere"));
    editor->setNameRowVisible(false);
    EXPECT_FALSE(editor->nameRow()->isVisible());
}

TEST_F(NodeEditor, TrashDeletesBackAsksForTheParentAndTextureRequestsGoToTheOwner)
{
    const NodeId noise = g->createNodeOfType(QStringLiteral("vyr_noise"));
    open(noise);
    QSignalSpy parent(editor.get(), &KNodeEditWidget::showParentClicked);
    QSignalSpy show(editor.get(), &KNodeEditWidget::showNode);
    // The spies are set up first so that they also count what the buttons send out from here on.
    editor->setBackButtonVisible(true);
    ASSERT_NE(editor->backButton(), nullptr);
    EXPECT_EQ(editor->tabWidget()->cornerWidget(Qt::TopRightCorner), editor->backButton());
    // Lets the new corner button be laid out before it is clicked.
    QApplication::processEvents();
    QTest::mouseClick(editor->backButton(), Qt::LeftButton);
    ASSERT_EQ(parent.count(), 1);
    EXPECT_EQ(parent.at(0).at(0).value<NodeId>(), noise);
    editor->setBackButtonVisible(false);
    EXPECT_FALSE(editor->backButton()->isVisible());

    // The surface feeds no input of noise, so the editor cannot show it in its own tab and passes
    // the request to its owner.
    editor->showTexture(g->surfaceNodeId());
    ASSERT_EQ(show.count(), 1);
    EXPECT_EQ(show.at(0).at(0).value<NodeId>(), g->surfaceNodeId());

    QTest::mouseClick(editor->trashButton(), Qt::LeftButton);
    EXPECT_EQ(g->findNode(noise), nullptr);
    EXPECT_FALSE(editor->isUpToDate());
    // The editor outlives its node without harm.
    editor->nameEdit()->setText(QStringLiteral("late"));
    // Sent by hand to run the name handler once more when there is no node left to rename.
    emit editor->nameEdit()->editingFinished();
}

// The surface's Textures tab: opening it shows its first input; a type
// chosen in its combo plugs a node in, and asking the editor for that node
// comes back to the tab.
TEST_F(NodeEditor, TheTexturesTabShowsTheFirstInputPlugsATypeAndComesBackForItsNode)
{
    open(g->rootNodeId());
    KTexturePage *textures = editor->texturePage();
    ASSERT_NE(textures, nullptr);
    // The tab picks its first input only when it is opened, so before that it has no node.
    EXPECT_FALSE(textures->currentNode().isValid());
    editor->tabWidget()->setCurrentIndex(1);
    ASSERT_FALSE(textures->currentParameter().isEmpty()) << "the first input is shown";
    const QString input = textures->currentParameter();
    KComboBox *combo = textures->typeCombo();
    const int noise = combo->findData(QStringLiteral("vyr_noise"));
    // findData gives -1 for a type that is not offered, and entry 0 is not a texture type to plug
    // in.
    ASSERT_GT(noise, 0);
    combo->setCurrentIndex(noise);
    // QComboBox sends activated only for a user's choice, not for setCurrentIndex, so it is sent
    // here by hand.
    emit combo->activated(noise);
    QApplication::processEvents();
    KShaderNode *plugged = g->surfaceNode()->inputNode(input);
    ASSERT_NE(plugged, nullptr);
    EXPECT_EQ(plugged->type()->name(), QStringLiteral("vyr_noise"));
    EXPECT_EQ(textures->currentNode(), plugged->id());

    QSignalSpy show(editor.get(), &KNodeEditWidget::showNode);
    // Leaves the Textures tab first, so that index 1 below proves that showTexture switched back
    // to it.
    editor->showPropertiesTab();
    editor->showTexture(plugged->id());
    EXPECT_EQ(editor->tabWidget()->currentIndex(), 1);
    EXPECT_EQ(show.count(), 0);
    editor->showTexture(g->rootNodeId());
    EXPECT_EQ(show.count(), 1) << "a node that feeds no input goes to the owner";
}

TEST_F(NodeEditor, ANodeWithoutAPageGetsNoPropertiesTabAndAWarning)
{
    const NodeId noise = g->createNodeOfType(QStringLiteral("vyr_noise"));
    // Takes the page factories away for the whole process, so that no properties page can be made
    // for the node.
    pagefactories::install(nullptr, nullptr);
    materialgraphtest::QtMessages messages;
    open(noise);
    // Put back straight after the editor is built and before the first check, since a fatal
    // failure would return early and leave later tests without pages.
    initMaterialGraphPages();
    ASSERT_EQ(editor->tabWidget()->count(), 1) << "the Textures tab alone";
    EXPECT_EQ(editor->tabWidget()->tabText(0), QStringLiteral("Textures"));
    EXPECT_TRUE(messages.contains(QStringLiteral("Failed to obtain material properties widget for node NodeId(") +
                                  QString::number(noise.value) + QStringLiteral(")")))
        << messages.all().join(QLatin1Char('\n')).toStdString();
    // The missing page costs only the Properties tab; the type can still be changed.
    EXPECT_GT(editor->typeCombo()->count(), 0);
}

TEST_F(NodeEditor, ARootWithNothingOnItsSurfaceInputHasNoTabsAndAnEmptyCombo)
{
    ASSERT_TRUE(g->deleteNode(g->surfaceNodeId()));
    ASSERT_EQ(g->surfaceNode(), nullptr);
    open(g->rootNodeId());
    EXPECT_EQ(editor->tabWidget()->count(), 0);
    EXPECT_EQ(editor->typeCombo()->count(), 0);
    // With no surface to edit, the caption falls back to the plain form, although the node is the
    // root.
    EXPECT_EQ(editor->typeCaption()->text(), QStringLiteral("Type:"));
    EXPECT_TRUE(editor->isUpToDate());
    // A surface plugged in later makes the editor stale, so its owner rebuilds it.
    g->addDefaultSurface();
    EXPECT_FALSE(editor->isUpToDate());
}

TEST(NodeEditorEmpty, ANullNodeLeavesTheWidgetEmpty)
{
    // This test has no fixture, and Qt needs an application object before the first widget is
    // made.
    testsupport::widgetApp();
    KNodeEditWidget editor(nullptr, nullptr);
    EXPECT_EQ(editor.tabWidget(), nullptr);
    EXPECT_FALSE(editor.isUpToDate());
    // These calls must do nothing on an empty editor: there is no tab widget to switch or to hold
    // the button.
    editor.setBackButtonVisible(true);
    editor.showPropertiesTab();
    EXPECT_EQ(editor.backButton(), nullptr);
}

} // namespace
