// The legacy texture pages and the upgrade to current nodes: the upgrade
// re-expresses the legacy mapping as a 2D mapping, keeps the name, sync
// flag and edges and makes a MatCap node for the MatCap projections; the
// page's button does it as one undo step and shows the new node.
#include <gtest/gtest.h>

#include <cmath>

#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QToolButton>

#include "kscene/materialgraph/core/graph/kshaderedge.h"
#include "kscene/materialgraph/core/graph/kshadergraph.h"
#include "kscene/materialgraph/core/graph/ksurfacenode.h"
#include "kscene/materialgraph/core/mapping/kmapping2d.h"
#include "kscene/materialgraph/core/nodes/textures/k2dlegacynode.h"
#include "kscene/materialgraph/core/nodes/textures/kmatcapnode.h"
#include "kscene/materialgraph/core/nodes/textures/ktexturemap.h"
#include "kscene/materialgraph/core/nodes/textures/ktexturemaplegacy.h"
#include "kscene/materialgraph/ui/editors/kbasicparameteredits.h"
#include "kscene/materialgraph/ui/editors/kparameteredit.h"
#include "kscene/materialgraph/ui/mapping/kmapping2dlegacyedit.h"
#include "kscene/materialgraph/ui/pages/textures/klegacytextureproperties.h"
#include "kscene/materialgraph/ui/pages/textures/legacytextureupgrade.h"
#include "pagesfixture.h"
#include "rtapi/geometry/vyrmatrixops.h"
#include "vyrcore/kundostack.h"
#include "vyrwidgets/basic/ktoolbutton.h"
#include "vyrwidgets/editors/kdoubleslideredit.h"
#include "vyrwidgets/editors/kscalewidget.h"
#include "vyrwidgets/editors/kfilenamedisplay.h"

using namespace vyrMaterialGraph;

namespace {

// Creates legacy texture nodes in a graph and checks what becomes of their mapping. Some tests run
// LegacyTextureUpgrade directly and read the new node by the id it returns; the others show the
// node's page and drive its widgets with clicks, keys or emitted signals. The tests share g, which
// SetUp fills, and the fixture's manager, whose undo stack shows how many steps an edit took.
// Where steps are counted, the graph is committed first, so that the setup does not count.
class LegacyPages : public materialgraphtest::PagesFixture {
protected:
    // A fatal failure in the base SetUp returns from that function only, so it is asked for here
    // before the graph is used.
    void SetUp() override
    {
        PagesFixture::SetUp();
        if (HasFatalFailure())
            return;
        g = graph(0);
        ASSERT_NE(g, nullptr);
        // No mapping part: placement and texture space are identities.
        g->setMappingPart(-1);
    }
    // A negative scale asks for a mirrored side, as the scale test does with -2. ASSERT macros
    // need a void function, so a failed cast is recorded with EXPECT and returned as null. The
    // graph holds the node; the pointer must not be used once the node has been removed.
    KTextureMapLegacy *legacy(int projection, float su, float sv, float shiftU, float shiftV)
    {
        auto *n = dynamic_cast<KTextureMapLegacy *>(g->node(g->createNodeOfType(QStringLiteral("__texture_map"))));
        EXPECT_NE(n, nullptr);
        if (!n)
            return nullptr;
        n->parameter(QStringLiteral("projection"))->value()->setInt(projection);
        n->legacyMapping().setScale(su, sv);
        n->legacyMapping().setShift(shiftU, shiftV);
        return n;
    }
    // Null if the graph has no surface node, so it has to be checked before an edge is connected
    // to it.
    KSurfaceNode *surface() { return g->surfaceNode() ? g->surfaceNode()->asSurfaceNode() : nullptr; }

    KShaderGraph *g = nullptr;
};

// The expected matrix is a product of doubles, so the elements are compared with a tolerance.
// EXPECT lets the loop go on and report each element that differs.
void expectMatrix(const vyrMatrix &a, const vyrMatrix &b)
{
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(a[i], b[i], 1e-9) << "element " << i;
}

TEST_F(LegacyPages, PlanarAndSphereMappingsKeepThePlacement)
{
    // Planar Z with identity placement and UV matrices.
    KTextureMapLegacy *planar = legacy(KMapping2DLegacy::PlanarZ, 1.f, 1.f, 0.f, 0.f);
    ASSERT_NE(planar, nullptr);
    EXPECT_TRUE(planar->legacyMapping().uvMatrix().is_identity());
    // convert() returns the id of the new node, which is then looked up in the graph; the cast
    // checks that it is the current kind of texture node.
    const NodeId id = LegacyTextureUpgrade(planar).convert();
    auto *map = dynamic_cast<KTextureMap *>(g->node(id));
    ASSERT_NE(map, nullptr);
    const KMapping2D &m = map->mapping2d();
    EXPECT_EQ(m.projection(), KMapping2D::Planar);
    EXPECT_FLOAT_EQ(m.width(), 1.f);
    EXPECT_FLOAT_EQ(m.height(), 1.f);
    EXPECT_FLOAT_EQ(m.depth(), 0.f);
    // The translation takes a range of 0 to 1 in x and y to -0.5 to 0.5, and the second factor
    // merely permutes the axes. There is no scale in it, as width and height carry the size. The
    // order of the factors matters, because the permutation moves the axes the shift applies to.
    expectMatrix(m.transform(), vyr_matrix_translate_xyz(-0.5, -0.5, 0) *
                                    vyr_matrix_from_columns({0, 1, 0}, {0, 0, 1}, {1, 0, 0}));

    KTextureMapLegacy *sphere = legacy(KMapping2DLegacy::Spherical, 2.f, 3.f, 0.1f, 0.2f);
    auto *s = dynamic_cast<KTextureMap *>(g->node(LegacyTextureUpgrade(sphere).convert()));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->mapping2d().projection(), KMapping2D::Sphere);
    // The legacy scale of 2 by 3 arrives as width and height, and both shifts gain half a repeat:
    // 0.1 becomes 0.6 and 0.2 becomes 0.7.
    EXPECT_FLOAT_EQ(s->mapping2d().width(), 2.f);
    EXPECT_FLOAT_EQ(s->mapping2d().height(), 3.f);
    EXPECT_FLOAT_EQ(s->mapping2d().shiftU(), 0.6f);
    EXPECT_FLOAT_EQ(s->mapping2d().shiftV(), 0.7f);

    // UV keeps scale, shift and angle; Camera adds half a repeat.
    KTextureMapLegacy *uv = legacy(KMapping2DLegacy::UVCoordinates, 2.f, 4.f, 0.25f, -0.5f);
    auto *u = dynamic_cast<KTextureMap *>(g->node(LegacyTextureUpgrade(uv).convert()));
    ASSERT_NE(u, nullptr);
    EXPECT_EQ(u->mapping2d().projection(), KMapping2D::UV);
    EXPECT_FLOAT_EQ(u->mapping2d().width(), 2.f);
    EXPECT_FLOAT_EQ(u->mapping2d().shiftU(), 0.25f);
    KTextureMapLegacy *camera = legacy(KMapping2DLegacy::Camera, 1.f, 1.f, 0.25f, -0.5f);
    auto *c = dynamic_cast<KTextureMap *>(g->node(LegacyTextureUpgrade(camera).convert()));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->mapping2d().projection(), KMapping2D::Camera);
    // 0.25 + 0.5 gives 0.75 and -0.5 + 0.5 gives 0, whereas the UV mapping above kept its 0.25.
    EXPECT_FLOAT_EQ(c->mapping2d().shiftU(), 0.75f);
    EXPECT_FLOAT_EQ(c->mapping2d().shiftV(), 0.f);
}

TEST_F(LegacyPages, MatCapTextureBecomesAMatCapNodeOfModeTwo)
{
    KTextureMapLegacy *old = legacy(KMapping2DLegacy::MatCapTexture, 1.f, 1.f, 0.f, 0.f);
    ASSERT_NE(old, nullptr);
    // Set before the conversion, to show that values are carried over even when the new node is of
    // another class.
    old->parameter(QStringLiteral("brightness"))->value()->setFloat(0.5f);
    const NodeId id = LegacyTextureUpgrade(old).convert();
    auto *matcap = dynamic_cast<KMatCapNode *>(g->node(id));
    ASSERT_NE(matcap, nullptr);
    EXPECT_EQ(matcap->mode(), 2);
    EXPECT_FLOAT_EQ(matcap->parameter(QStringLiteral("brightness"))->value()->toFloat(), 0.5f);
}

TEST_F(LegacyPages, TheButtonReplacesTheNodeInOneUndoStepAndShowsTheNewOne)
{
    KTextureMapLegacy *old = legacy(KMapping2DLegacy::UVCoordinates, 1.f, 1.f, 0.f, 0.f);
    KSurfaceNode *s = surface();
    ASSERT_TRUE(old && s);
    // The name, the sync flag and the edge are what the new node has to take over. They are
    // committed before the step count is taken, so the click's own step stands alone.
    ASSERT_TRUE(old->setName(QStringLiteral("Label Art")));
    old->setSync(false);
    ASSERT_TRUE(g->connect(old->id(), s->id(), QStringLiteral("diffuse"), -1).isValid());
    ASSERT_TRUE(g->commitGraph(false));
    auto *page = qobject_cast<KTexturePropLegacy *>(showPage(old));
    ASSERT_NE(page, nullptr);
    ASSERT_NE(page->upgradeButton(), nullptr);
    // The spy has to be connected before the click, which emits showNode during the call.
    QSignalSpy shown(page, &KShaderProperties::showNode);
    const int steps = manager->undoStack()->count();
    // The id is saved because the click prunes the node; afterwards old must not be touched, and
    // the checks go through g->node(oldId).
    const NodeId oldId = old->id();
    page->upgradeButton()->click();
    // Stops the test unless there was exactly one signal, since at(0) needs an entry. Its first
    // argument is the new node's id.
    ASSERT_EQ(shown.count(), 1);
    const NodeId made = shown.at(0).at(0).value<NodeId>();
    auto *map = dynamic_cast<KTextureMap *>(g->node(made));
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->name(), QStringLiteral("Label Art"));
    EXPECT_FALSE(map->isSynced());
    // The surface's diffuse slot now leads to the new node, so the edge was moved and not just
    // removed.
    EXPECT_EQ(s->inputNode(QStringLiteral("diffuse")), map);
    EXPECT_EQ(g->node(oldId), nullptr) << "the legacy node is pruned";
    // Making the node, moving the edge and pruning the old node share one step, so a single undo
    // brings the legacy node back under its old id.
    EXPECT_EQ(manager->undoStack()->count(), steps + 1);
    manager->undoStack()->undo();
    EXPECT_NE(g->node(oldId), nullptr);
}

TEST_F(LegacyPages, TheFullPageFollowsTheVariantAndTheInlinePageIsSmall)
{
    KTextureMapLegacy *old = legacy(KMapping2DLegacy::BoxMap, 1.f, 1.f, 0.f, 0.f);
    KSurfaceNode *s = surface();
    ASSERT_TRUE(old && s);
    // The edge into bumpmap followed by pushParameters turns the node into its bump variant.
    // isBump is asserted before the page is shown, because the fields checked below depend on it.
    ASSERT_TRUE(g->connect(old->id(), s->id(), QStringLiteral("bumpmap"), -1).isValid());
    old->pushParameters();
    ASSERT_TRUE(old->isBump());
    auto *page = qobject_cast<KTexturePropLegacy *>(showPage(old));
    ASSERT_NE(page, nullptr);
    page->updatePage();
    // On the full page the fields that do not fit the variant exist but are hidden, so editor()
    // still returns them.
    EXPECT_TRUE(page->editor("bump_height")->isVisible());
    EXPECT_TRUE(page->editor("is_normalmap")->isVisible());
    EXPECT_FALSE(page->editor("brightness")->isVisible());
    EXPECT_FALSE(page->editor("contrast")->isVisible());
    ASSERT_NE(page->mappingEdit(), nullptr);
    // isVisibleTo asks whether the box would show whenever the page does, so it does not depend on
    // the page being on screen.
    EXPECT_TRUE(page->mappingEdit()->twoSidedBox()->isVisibleTo(page));
    EXPECT_FALSE(page->mappingEdit()->projectionCombo()->isEnabled()) << "the image map's projection is locked";

    KPropertiesContext inlineContext;
    inlineContext.setInline(true);
    auto *small = qobject_cast<KTexturePropLegacy *>(showPage(old, inlineContext));
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(small->mappingEdit(), nullptr);
    EXPECT_EQ(small->upgradeButton(), nullptr);
    EXPECT_NE(small->editor("default_color"), nullptr);
    // Here brightness is missing altogether, unlike on the full page, where it is made and hidden.
    EXPECT_EQ(small->editor("brightness"), nullptr);
    small->setEnabled(false);
    EXPECT_FALSE(small->isEnabled());

    // The remove button deletes the node.
    const NodeId id = old->id();
    page->fileDisplay()->button(KFileNameDisplay::Refresh)->click();
    // Emitting the signal takes the place of a click on the remove button. Both pages show the
    // same node, and it is the inline one that removes it here.
    emit small->fileDisplay()->removeClicked();
    EXPECT_EQ(g->node(id), nullptr);
}

// The legacy mapping editor on the fixture's cube: the fit row shows for
// the cylinder only and fits it along the axis clicked; switching DPI
// sizing on drops the texture transform's stretch.
TEST_F(LegacyPages, TheLegacyEditorFitsTheCylinderAlongAnAxisAndDpiDropsTheStretch)
{
    // SetUp chose no part; this test needs the cube to fit the cylinder to.
    g->setMappingPart(11);
    KTextureMapLegacy *map = legacy(KMapping2DLegacy::BoxMap, 1.f, 1.f, -0.5f, -0.5f);
    ASSERT_NE(map, nullptr);
    // An image map's projection starts out locked, which disables the combo, so it is unlocked
    // before the page is built.
    map->legacyMapping().setProjectionLocked(false);
    auto *page = qobject_cast<KTexturePropLegacy *>(showPage(map));
    ASSERT_NE(page, nullptr);
    KMapping2DLegacyEdit *edit = page->mappingEdit();
    ASSERT_NE(edit, nullptr);
    ASSERT_NE(edit->fitRow(), nullptr);
    EXPECT_FALSE(edit->fitRow()->isVisible());
    EXPECT_NE(edit->toolWidget(), nullptr);
    QComboBox *combo = edit->projectionCombo();
    // The combo's items carry the projection as their data. findData returns -1 if it is not
    // offered, hence the check before the index is used.
    const int cylinder = combo->findData(int(KMapping2DLegacy::Cylindrical));
    ASSERT_GE(cylinder, 0);
    combo->setCurrentIndex(cylinder);
    // QComboBox emits activated when the user picks an item, not on setCurrentIndex, so the test
    // has to emit it for the editor to react.
    emit combo->activated(cylinder);
    // Lets pending show and layout events run before the row's visibility is asked for.
    QApplication::processEvents();
    ASSERT_EQ(map->legacyMapping().projection(), KMapping2DLegacy::Cylindrical);
    EXPECT_TRUE(edit->fitRow()->isVisible());

    // Created after the projection change, so it counts the fit click as 1 and the DPI click as 2.
    QSignalSpy changed(edit, &KMapping2DLegacyEdit::valueChanged);
    QToolButton *fitX = nullptr;
    for (QToolButton *b : edit->fitRow()->findChildren<QToolButton *>())
        if (b->text() == QLatin1String("Fit X"))
            fitX = b;
    ASSERT_NE(fitX, nullptr);
    QTest::mouseClick(fitX, Qt::LeftButton);
    EXPECT_EQ(changed.count(), 1);
    // After Fit X, the x direction must run along y of the texture space with its length
    // unchanged. Either sign will do, hence fabs.
    EXPECT_NEAR(std::fabs(map->legacyMapping().textureTransform().transform_dir(vyrVector(1, 0, 0)).y), 1.0, 1e-9);

    // The stretch of 2, 3 and 4 is put into the mapping directly and not through the editor, so it
    // adds nothing to the signal count.
    vyrMatrix stretched = map->legacyMapping().textureTransform();
    stretched.scale(2, 3, 4);
    map->legacyMapping().setTextureTransform(stretched);
    ASSERT_NE(edit->useDpiBox(), nullptr);
    QTest::mouseClick(edit->useDpiBox(), Qt::LeftButton);
    EXPECT_TRUE(map->legacyMapping().useDpi());
    EXPECT_EQ(changed.count(), 2);
    const vyrMatrix kept = map->legacyMapping().textureTransform();
    // Each unit axis must come out with length 1 again, so the factors 2, 3 and 4 are gone.
    for (int axis = 0; axis < 3; ++axis) {
        vyrVector a;
        a[axis] = 1;
        EXPECT_NEAR(kept.transform_dir(a).length(), 1.0, 1e-6) << axis;
    }
}

// The scale is typed into the editor's width and height: the sizes stay
// unsigned, a mirrored side stays mirrored, and the edits undo in one step.
TEST_F(LegacyPages, TheLegacyScaleIsTypedUnsignedKeepsTheFlipsAndUndoes)
{
    // -2 is held as size 2 with the U flip set, and 3 as size 3 without a flip.
    KTextureMapLegacy *map = legacy(KMapping2DLegacy::PlanarZ, -2.f, 3.f, 0.f, 0.f);
    ASSERT_NE(map, nullptr);
    ASSERT_TRUE(g->commitGraph(false));
    auto *page = qobject_cast<KTexturePropLegacy *>(showPage(map));
    ASSERT_NE(page, nullptr);
    ASSERT_NE(page->mappingEdit(), nullptr);
    KScaleWidget *scale = page->mappingEdit()->scaleWidget();
    ASSERT_NE(scale, nullptr);
    EXPECT_TRUE(scale->isVisible());
    EXPECT_FLOAT_EQ(scale->width(), 2.f);
    EXPECT_FLOAT_EQ(scale->height(), 3.f);
    // The scale widget edits these two parameters, so the page must not offer them a second time.
    for (const char *gone : {"scale_u", "scale_v"})
        EXPECT_EQ(editorOf<KParameterEdit>(page, QLatin1String(gone)), nullptr) << gone;

    QSignalSpy changed(page->mappingEdit(), &KMapping2DLegacyEdit::valueChanged);
    const int steps = manager->undoStack()->count();
    // Typing 4 as the width turns -2 into -4: the size changes and the flip stays. Typing -5 as
    // the height gives size 5, as the sign is dropped and does not set the V flip. Each row lists
    // both sizes, so it also shows that the other side was left alone.
    const struct {
        bool width;
        const char *typed;
        float u, v;
    } edits[] = {{true, "4", 4.f, 3.f}, {false, "-5", 4.f, 5.f}};
    for (const auto &e : edits) {
        QLineEdit *line = (e.width ? scale->widthEdit() : scale->heightEdit())->lineEdit();
        line->setFocus();
        // Selecting the old text makes the keys replace it, and Return commits the entry.
        line->selectAll();
        QTest::keyClicks(line, QLatin1String(e.typed));
        QTest::keyClick(line, Qt::Key_Return);
        EXPECT_FLOAT_EQ(map->legacyMapping().scaleU(), e.u) << e.typed;
        EXPECT_FLOAT_EQ(map->legacyMapping().scaleV(), e.v) << e.typed;
        EXPECT_TRUE(map->legacyMapping().flipU()) << e.typed;
        EXPECT_FALSE(map->legacyMapping().flipV()) << e.typed;
    }
    EXPECT_EQ(changed.count(), 2);
    EXPECT_FLOAT_EQ(map->legacyMapping().signedScaleU(), -4.f);
    // Two entries, two valueChanged signals, but one undo step. The single undo below therefore
    // takes both sizes back, from 4 and 5 to 2 and 3.
    ASSERT_EQ(manager->undoStack()->count(), steps + 1) << "the page's edits of one node merge";
    manager->undoStack()->undo();
    EXPECT_FLOAT_EQ(map->legacyMapping().scaleU(), 2.f);
    EXPECT_FLOAT_EQ(map->legacyMapping().scaleV(), 3.f);
    EXPECT_TRUE(map->legacyMapping().flipU());
}

TEST_F(LegacyPages, The2DLegacyPageListsAllButTheMappingParameters)
{
    auto *weave = dynamic_cast<K2DLegacyNode *>(g->node(g->createNodeOfType(QStringLiteral("vyr_weave"))));
    ASSERT_NE(weave, nullptr);
    auto *page = qobject_cast<K2DLegacyProperties *>(showPage(weave));
    ASSERT_NE(page, nullptr);
    ASSERT_NE(page->mappingEdit(), nullptr);
    QComboBox *combo = page->mappingEdit()->projectionCombo();
    ASSERT_NE(combo, nullptr);
    // The projection can be chosen here from the start, while an image map has it locked.
    EXPECT_TRUE(combo->isEnabled());
    QSignalSpy changed(page->mappingEdit(), &KMapping2DLegacyEdit::valueChanged);
    const int spherical = combo->findData(int(KMapping2DLegacy::Spherical));
    ASSERT_GE(spherical, 0);
    combo->setCurrentIndex(spherical);
    emit combo->activated(spherical);
    EXPECT_EQ(weave->legacyMapping().projection(), KMapping2DLegacy::Spherical);
    // The number of signals per change is not fixed here, just that at least one came.
    EXPECT_GE(changed.count(), 1);
    for (const char *hidden : {"shift_u", "projection", "texture_depth", "flip_vertical"})
        EXPECT_EQ(editorOf<KParameterEdit>(page, QLatin1String(hidden)) != nullptr &&
                      editorOf<KParameterEdit>(page, QLatin1String(hidden))->parentWidget() == page,
                  false)
            << hidden;
}

} // namespace
