// The 2D mapping editor on a texture node's generic page, and the tool bar
// that starts the texture tool of the real-time view.
#include <gtest/gtest.h>

#include <QtCore/QPointer>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QLineEdit>

#include "kscene/manipulators/handles/kmanipulator.h"
#include "kscene/manipulators/handles/kmanipulatorfactory.h"
#include "kscene/materialgraph/core/manager/fakeeditorfactory.h"
#include "kscene/materialgraph/core/manager/kmovecontroller.h"
#include "kscene/materialgraph/core/mapped2dnode.h"
#include "kscene/materialgraph/ui/editors/kbasicparameteredits.h"
#include "kscene/materialgraph/ui/editors/kfurtherparameteredits.h"
#include "kscene/materialgraph/ui/mapping/kmapping2dedit.h"
#include "kscene/materialgraph/ui/mapping/kmappingtoolwidget.h"
#include "vyrcore/kundostack.h"
#include "vyrwidgets/basic/kiconcheckbox.h"
#include "vyrwidgets/basic/ktoolbutton.h"
#include "vyrwidgets/basic/kwidgets.h"
#include "vyrwidgets/editors/kdoubleslideredit.h"
#include "vyrwidgets/panels/kaccordionwidget.h"
#include "pagesfixture.h"

using namespace vyrMaterialGraph;
using materialgraphtest::Mapped2DNode;

namespace {

// Works the 2D mapping editor through its own widgets and checks the mapping behind it. A test
// makes a node with textureNode, opens its page with editorOn, then clicks, types or chooses; the
// node's KMapping2D holds the result, and the undo stack's count tells how many steps an edit
// made. The mapping part belongs to the graph, so it is set before the node and its page exist.
// The last test follows the same path on to the manager, whose move controller is the running
// texture tool.
class MappingEditor : public materialgraphtest::PagesFixture {
protected:
    Mapped2DNode *textureNode(int options)
    {
        KShaderGraph *g = graph(0);
        // Without a mapping part the position button is disabled, as the test with part -1 shows,
        // so the tool test depends on this.
        g->setMappingPart(11);
        return Mapped2DNode::make(g, QStringLiteral("__texture"), options);
    }
    KMapping2DEdit *editorOn(Mapped2DNode *node)
    {
        // Null both when no page is shown and when the page holds no mapping editor, so assert on
        // the result before using it.
        KShaderProperties *page = showPage(node);
        return page ? page->findChild<KMapping2DEdit *>() : nullptr;
    }
    static void choose(KComboEdit *combo, int value)
    {
        // Qt emits activated only for a user's choice, not for an index set in code, so it is
        // emitted by hand. The row is looked up by its data, which keeps the tests independent of
        // the order of the entries.
        emit combo->comboBox()->activated(combo->comboBox()->findData(value));
    }
};

TEST_F(MappingEditor, ResetAspectRatioTakesTheImagesAspectAndLocksIt)
{
    Mapped2DNode *node = textureNode(KMapping2D::OfferRepeat);
    ASSERT_NE(node, nullptr);
    KMapping2D &m = node->mapping2d();
    m.setImageSize(QSize(2, 1));
    // Unlocked first, so that a square 0.8 by 0.8 can stand against the 2:1 image. That mismatch
    // gives the reset button something to do.
    m.setLockAspect(false);
    ASSERT_TRUE(m.setSize(0.8f, 0.8f));
    KMapping2DEdit *edit = editorOn(node);
    ASSERT_NE(edit, nullptr);
    EXPECT_FALSE(edit->lockAspectButton()->isChecked());
    ASSERT_TRUE(edit->resetAspectButton()->isEnabled());
    QTest::mouseClick(edit->resetAspectButton(), Qt::LeftButton);
    // The width is kept and the height follows from the image: 0.8 / (2 / 1) = 0.4.
    EXPECT_FLOAT_EQ(m.width(), 0.8f);
    EXPECT_FLOAT_EQ(m.height(), 0.4f);
    EXPECT_TRUE(m.lockAspect());
    EXPECT_TRUE(edit->lockAspectButton()->isChecked());
    EXPECT_FALSE(edit->resetAspectButton()->isEnabled());
    // The new height and the lock make one undo step together, and the direct setup calls above
    // added none.
    EXPECT_EQ(stack.count(), 1);
    // Locked, a new width takes the height along.
    auto *width = edit->widthEdit()->sliderEdit();
    // Selecting all makes the typed text replace the old width, and Return ends the edit. At 2:1 a
    // width of 1.2 gives a height of 0.6.
    width->lineEdit()->selectAll();
    QTest::keyClicks(width->lineEdit(), QStringLiteral("1.2"));
    QTest::keyClick(width->lineEdit(), Qt::Key_Return);
    EXPECT_FLOAT_EQ(m.height(), 0.6f);
    // The height field has to follow as well, not just the mapping's value.
    EXPECT_EQ(edit->heightEdit()->sliderEdit()->lineEdit()->text(), QStringLiteral("0.6"));
}

TEST_F(MappingEditor, ClippingShowsItsTitleAndItsSwitchesEnableTheSizes)
{
    Mapped2DNode *node = textureNode(KMapping2D::OfferClipping);
    KMapping2DEdit *edit = editorOn(node);
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->accordion()->button()->title(), QStringLiteral("Clipping and Mapping"));
    ASSERT_TRUE(edit->repeatOrClipUBox() && edit->repeatOrClipVBox());
    // The same pair of boxes serves repeating and clipping; the option given to the node decides
    // which parameter they edit.
    EXPECT_EQ(edit->repeatOrClipUBox()->parameter()->name(), QStringLiteral("uv_clip_u"));
    EXPECT_TRUE(edit->repeatOrClipUBox()->checkBox()->iconPath().isEmpty());
    EXPECT_FALSE(edit->flipUBox()->checkBox()->iconPath().isEmpty());
    // Nothing is clipped yet, so neither size can be edited. Clipping U then enables the width
    // alone, and the height stays disabled.
    EXPECT_FALSE(edit->widthEdit()->isEnabled());
    EXPECT_FALSE(edit->heightEdit()->isEnabled());
    testsupport::clickCheckBox(edit->repeatOrClipUBox()->checkBox());
    EXPECT_TRUE(node->mapping2d().clipU());
    EXPECT_TRUE(edit->widthEdit()->isEnabled());
    EXPECT_FALSE(edit->heightEdit()->isEnabled());

    Mapped2DNode *plain = textureNode(KMapping2D::OfferRepeat);
    EXPECT_EQ(editorOn(plain)->accordion()->button()->title(), QStringLiteral("Size and Mapping"));
}

TEST_F(MappingEditor, TheProjectionDecidesWhichControlsShow)
{
    // OfferDpi is added for the DPI box clicked further down.
    Mapped2DNode *node = textureNode(KMapping2D::OfferRepeat | KMapping2D::OfferDpi);
    KMapping2D &m = node->mapping2d();
    m.setImageSize(QSize(1000, 500));
    KMapping2DEdit *edit = editorOn(node);
    ASSERT_NE(edit, nullptr);
    QPushButton *unused = nullptr;
    (void)unused;

    // One editor goes through all the projections in turn, so a control hidden by one choice must
    // come back with the next: the transform hidden here shows again under Planar, and the
    // diameter under Cylinder.
    choose(edit->projectionCombo(), KMapping2D::UV);
    EXPECT_EQ(m.projection(), KMapping2D::UV);
    // isHidden tells whether the control itself was hidden. isVisible would also be false whenever
    // a parent is not on screen, and so would prove nothing here.
    EXPECT_TRUE(edit->transformEdit()->isHidden());
    EXPECT_TRUE(edit->textureSpaceRadio()->isHidden());
    EXPECT_TRUE(edit->depthEdit()->isHidden());
    EXPECT_TRUE(edit->diameterEdit()->isHidden());
    EXPECT_FALSE(edit->shiftUEdit()->isHidden());
    EXPECT_FALSE(edit->shiftVEdit()->isHidden());
    EXPECT_FALSE(edit->angleEdit()->isHidden());
    EXPECT_EQ(edit->toolWidget()->positionButton()->text(), QStringLiteral("Position Texture"));

    choose(edit->projectionCombo(), KMapping2D::Cylinder);
    EXPECT_FALSE(edit->diameterEdit()->isHidden());
    EXPECT_TRUE(edit->shiftUEdit()->isHidden());
    EXPECT_FALSE(edit->wrapSlider()->isHidden());
    // The slider has to show the mapping's own wrap angle; the tolerance only allows for float
    // rounding.
    EXPECT_NEAR(edit->wrapSlider()->value(), m.wrapAngle(), 1e-4f);
    EXPECT_EQ(edit->toolWidget()->positionButton()->text(), QStringLiteral("Move Texture"));
    // Sized by DPI, the cylinder has no wrap to set, and the DPI row shows.
    testsupport::clickCheckBox(edit->useDpiBox()->checkBox());
    ASSERT_TRUE(m.useDpi());
    EXPECT_TRUE(edit->wrapSlider()->isHidden());
    EXPECT_FALSE(edit->dpiRow()->isHidden());
    EXPECT_TRUE(edit->sizeWidget()->isHidden());

    choose(edit->projectionCombo(), KMapping2D::Planar);
    EXPECT_FALSE(edit->depthEdit()->isHidden());
    EXPECT_TRUE(edit->angleEdit()->isHidden());
    EXPECT_FALSE(edit->transformEdit()->isHidden());
}

TEST_F(MappingEditor, WithoutAMappingPartOnlyResetWorks)
{
    KShaderGraph *g = graph(0);
    // Set here instead of through textureNode, which would give the graph a mapping part.
    g->setMappingPart(-1);
    Mapped2DNode *node = Mapped2DNode::make(g, QStringLiteral("__texture"), KMapping2D::OfferRepeat);
    KMapping2D &m = node->mapping2d();
    // Values other than zero, so that the reset has something to clear.
    m.setShift(0.2f, 0.1f);
    m.setAngle(30.f);
    KMapping2DEdit *edit = editorOn(node);
    ASSERT_NE(edit, nullptr);
    EXPECT_FALSE(edit->toolWidget()->positionButton()->isEnabled());
    QTest::mouseClick(edit->toolWidget()->resetButton(), Qt::LeftButton);
    EXPECT_EQ(m.transform(), vyrMatrix());
    EXPECT_FLOAT_EQ(m.shiftU(), 0.f);
    EXPECT_FLOAT_EQ(m.angle(), 0.f);
    // Clearing the shift and the angle together is one undo step.
    EXPECT_EQ(stack.count(), 1);
}

using View = materialgraphtest::ManipulatorView;
using Host = materialgraphtest::NotificationHost;

TEST_F(MappingEditor, ThePositionButtonRunsTheTextureToolUntilEitherEndsIt)
{
    // The factory, view and host are locals that the manager is pointed at, set up before the
    // first click starts the tool.
    materialgraphtest::FakeEditorFactory factory;
    manager->setEditorFactory(&factory);
    View view;
    Host host(&view);
    manager->setNotificationBar(&host);
    Mapped2DNode *node = textureNode(KMapping2D::OfferRepeat);
    KMapping2DEdit *edit = editorOn(node);
    ASSERT_NE(edit, nullptr);
    KToolButton *button = edit->toolWidget()->positionButton();
    ASSERT_TRUE(button->isEnabled());

    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(button->isChecked());
    // A QPointer turns null if the controller is deleted, so it can't dangle once the tool ends.
    QPointer<KMoveController> running = manager->moveController();
    ASSERT_FALSE(running.isNull());
    EXPECT_EQ(running->mapping(), &node->mapping2d());
    // Finished from the view's side: the button follows.
    emit manager->textureMappingManipulator()->done();
    // No events are processed after the emit, so the button and the manager must both be up to
    // date by the time the signal returns.
    EXPECT_FALSE(button->isChecked());
    EXPECT_EQ(manager->moveController(), nullptr);

    // Unchecked by the user: the tool ends.
    QTest::mouseClick(button, Qt::LeftButton);
    // The tool must start again after being ended from the view's side, with the same button and
    // page.
    ASSERT_NE(manager->moveController(), nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(manager->moveController(), nullptr);

    // The page goes while the tool runs: the tool goes with it.
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_NE(manager->moveController(), nullptr);
    // Clearing the pages destroys the button too, so from here on only the manager may be asked.
    pages.clear();
    EXPECT_EQ(manager->moveController(), nullptr);
    // The host is a local and the manager outlives it, so the pointer is taken back before the
    // host goes.
    manager->setNotificationBar(nullptr);
}

} // namespace
