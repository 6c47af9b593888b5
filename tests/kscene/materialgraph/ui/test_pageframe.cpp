// The page frame: an edit through a widget becomes one merging undo step,
// a push while the page refreshes makes none, the page follows its own,
// its owner's and its feeding nodes' changes only, inline contexts give no
// generic page, and the owner parameter sets the page mode.
#include <gtest/gtest.h>

#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLineEdit>

#include "kscene/materialgraph/core/graph/kmaterialnode.h"
#include "kscene/materialgraph/core/graph/kshadergraph.h"
#include "kscene/materialgraph/core/types/kshadertype.h"
#include "kscene/materialgraph/ui/editors/kbasicparameteredits.h"
#include "vyrcore/kundostack.h"
#include "vyrwidgets/editors/kdoubleslideredit.h"
#include "vyrwidgets/editors/ksliderbar.h"
#include "pagesfixture.h"

using namespace vyrMaterialGraph;

namespace {

class PageFrame : public materialgraphtest::PagesFixture {
protected:
    // Null when the page has no float editor for the parameter "amount", so callers assert the
    // result before dragging.
    KSliderBar *amountSlider(KShaderProperties *page)
    {
        auto *edit = editorOf<KFloatParameterEdit>(page, QStringLiteral("amount"));
        return edit ? edit->sliderEdit()->slider() : nullptr;
    }
    void dragAcross(KSliderBar *slider, int steps)
    {
        // Drags along the middle, from one pixel inside the left edge to one inside the right, so
        // both ends hit the slider. The value therefore lands close to the maximum and is compared
        // with a tolerance.
        const int y = slider->height() / 2;
        testsupport::dragMouse(slider, QPoint(1, y), QPoint(slider->width() - 2, y), steps);
    }
};

TEST_F(PageFrame, ASliderDragIsOneUndoStepAndAPushThatDoesNotMergeMakesASecond)
{
    // Each entry gives the parameter's engine type, its name and its help text. Type 3 gets a
    // float editor, and the range hint in the help bounds the slider to 0 and 1.
    KShaderNode *node = hintNode({{3, "amount", "-range,0,1-:How much of it."}});
    KShaderProperties *page = showPage(node);
    ASSERT_NE(page, nullptr);
    KSliderBar *slider = amountSlider(page);
    ASSERT_NE(slider, nullptr);
    // The counts below are absolute, so showing the page must have left the stack empty.
    ASSERT_EQ(stack.count(), 0);
    QSignalSpy pushes(page, &KShaderProperties::pushSignal);

    dragAcross(slider, 10);
    // Each of the ten moves pushes, and the press may add one more, hence at least ten. All of
    // them still merge into a single command.
    EXPECT_GE(pushes.count(), 10);
    EXPECT_EQ(stack.count(), 1);
    EXPECT_NEAR(node->parameter(QStringLiteral("amount"))->value()->toFloat(), 1.f, 0.01f);
    EXPECT_TRUE(stack.undoText().endsWith(QStringLiteral(" material change")));

    // Called by name through the meta-object, which returns false if the page has no such
    // invokable method. In the same thread the call is direct, so the count can be checked at
    // once.
    ASSERT_TRUE(QMetaObject::invokeMethod(page, "pushNoMerge"));
    EXPECT_EQ(stack.count(), 2);

    // The node changed from outside: the slider shows the new value.
    node->parameter(QStringLiteral("amount"))->value()->setFloat(0.25f);
    // Writing the value directly is only half of an outside change; this signal is what makes the
    // page pull it.
    emit node->graph()->nodeChanged(node->id());
    auto *edit = editorOf<KFloatParameterEdit>(page, QStringLiteral("amount"));
    EXPECT_EQ(edit->sliderEdit()->lineEdit()->text(), QStringLiteral("0.25"));
    // The value 0.25 is a quarter of the range. The formula gives a quarter of the way for a
    // slider that starts at 0: one from 0 to 1000 would stand at 250.
    EXPECT_EQ(slider->position(), (slider->minimum() + slider->maximum()) / 4);
}

TEST_F(PageFrame, AnEditorReactingToTheRefreshOfAPushMakesNoSecondCommand)
{
    KShaderNode *node = hintNode({{3, "amount", "-range,0,1-"}});
    KShaderProperties *page = showPage(node);
    auto *edit = editorOf<KFloatParameterEdit>(page, QStringLiteral("amount"));
    ASSERT_NE(edit, nullptr);
    int echoes = 0;
    // Plays an editor that answers every refresh with a change of its own. The push of the click
    // refreshes the page, the refresh emits valueChanged again, and the page has to drop that echo
    // instead of pushing a second time.
    QObject::connect(page, &KShaderProperties::pullSignal, edit, [edit, &echoes] {
        ++echoes;
        emit edit->valueChanged();
    });
    QSignalSpy pushes(page, &KShaderProperties::pushSignal);
    testsupport::sendMouse(edit->sliderEdit()->slider(), QEvent::MouseButtonPress, QPoint(10, 5), Qt::LeftButton);
    testsupport::sendMouse(edit->sliderEdit()->slider(), QEvent::MouseButtonRelease, QPoint(10, 5), Qt::NoButton);
    // Shows that the echo really happened; without it a single push would prove nothing.
    EXPECT_GE(echoes, 1);
    EXPECT_EQ(pushes.count(), 1);
    EXPECT_EQ(stack.count(), 1);
    // The flag must be down again once the push is over, or the page would still count as pushing
    // at the next edit.
    EXPECT_FALSE(page->isPushing());
}

TEST_F(PageFrame, APageFollowsItsOwnItsOwnersAndItsFeedingNodesChangesOnly)
{
    KShaderGraph *g = graph(2);
    KShaderNode *surface = g->surfaceNode();
    KShaderNode *occlusion = surface->inputNode(QStringLiteral("diffuse"));
    ASSERT_NE(occlusion, nullptr);
    // Connected to nothing, so its changes concern neither page.
    const NodeId loose = g->createNodeOfType(QStringLiteral("vyr_noise"));
    ASSERT_TRUE(loose.isValid());

    KShaderProperties *alone = showPage(surface);
    // The same surface shown a second time, now as the input "surface" of the root node. The two
    // pages differ only in this owner.
    KShaderProperties *owned =
        showPage(surface, KPropertiesContext::forParameter(g->rootNode(), QStringLiteral("surface")));
    ASSERT_TRUE(alone && owned);
    QSignalSpy alonePulls(alone, &KShaderProperties::pullSignal);
    QSignalSpy ownedPulls(owned, &KShaderProperties::pullSignal);
    struct Case {
        NodeId id;
        int alone, owned;
    };
    // Expected pulls for the page without an owner, then for the owned one. The root's change
    // reaches only the page it owns, the feeding node and the surface reach both, and an invalid
    // id, which names no node in particular, also refreshes both.
    const Case cases[] = {
        {g->rootNodeId(), 0, 1}, {occlusion->id(), 1, 1}, {surface->id(), 1, 1}, {NodeId(), 1, 1},
        {loose, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id.value);
        // The spies add up over the loop, so they are emptied to count one signal at a time.
        alonePulls.clear();
        ownedPulls.clear();
        emit g->nodeChanged(c.id);
        EXPECT_EQ(alonePulls.count(), c.alone);
        EXPECT_EQ(ownedPulls.count(), c.owned);
    }
}

TEST_F(PageFrame, AnInlineContextGivesAGenericNodeNoPage)
{
    KShaderNode *surface = graph(0)->surfaceNode();
    KPropertiesContext context;
    context.setInline(true);
    EXPECT_EQ(surface->createPropertiesPage(context), nullptr);
    // This page is made directly and not through showPage(), so the test owns it and deletes it
    // through the pointer.
    std::unique_ptr<KShaderProperties> page(surface->createPropertiesPage(KPropertiesContext()));
    EXPECT_NE(page, nullptr);
    // A MatCap has no inline page; the image texture has its own.
    KShaderNode *matcap = graph(0)->node(graph(0)->createNodeOfType(QStringLiteral("matcap")));
    ASSERT_NE(matcap, nullptr);
    EXPECT_EQ(matcap->createPropertiesPage(context), nullptr);
    KShaderNode *image = graph(0)->node(graph(0)->createNodeOfType(QStringLiteral("__texture")));
    ASSERT_NE(image, nullptr);
    std::unique_ptr<KShaderProperties> inlinePage(image->createPropertiesPage(context));
    EXPECT_NE(inlinePage, nullptr);
}

TEST_F(PageFrame, TheOwnerParameterSetsThePageMode)
{
    using Mode = KShaderProperties::PageMode;
    KShaderNode *material = graph(2)->surfaceNode();
    KShaderNode *texture = material->inputNode(QStringLiteral("diffuse"));
    // The table relies on one owner being a material and the other not, so that is settled first.
    ASSERT_TRUE(material->type()->isMaterial());
    ASSERT_FALSE(texture->type()->isMaterial());
    // Builds an owner parameter from an engine type and a help text, then adds flags on top. A row
    // can thus ask for bump through the help text or by setting 0x2000 directly.
    auto owner = [](int32_t type, const char *help, int32_t extraFlags) {
        ShaderParameterPtr p = ShaderParameter::fromEngineParameter(type, "input", help, 0);
        p->addFlags(extraFlags);
        return p;
    };
    struct Case {
        const char *what;
        KShaderNode *ownerNode;
        ShaderParameterPtr parameter;
        bool inLabel;
        Mode mode;
    };
    // The rows also fix which rule wins. An invalid parameter gives Standalone even with the
    // opacity flag; 0x2008 is 0x2000 and 0x8 together, and bump beats opacity. Type 2 depends on
    // the owner, material or texture, unless the input sits in a label, which gives RgbaInput even
    // for a material.
    const Case cases[] = {
        {"none", nullptr, ShaderParameterPtr(), false, Mode::Standalone},
        {"invalid", material, owner(3, "", ShaderParameter::Invalid), false, Mode::Standalone},
        {"bump shader", material, owner(3, "-bumpshader-", 0), false, Mode::BumpInput},
        {"flag 0x2000", material, owner(3, "", 0x2000), false, Mode::BumpInput},
        {"bump shader and opacity", material, owner(3, "", 0x2008), false, Mode::BumpInput},
        {"opacity", material, owner(3, "", 0x8), false, Mode::OpacityInput},
        {"invalid opacity", material, owner(3, "", 0x8 | ShaderParameter::Invalid), false, Mode::Standalone},
        {"rgba of a material", material, owner(2, "", 0), false, Mode::MaterialInput},
        {"rgba of a texture", texture, owner(2, "", 0), false, Mode::RgbaInput},
        {"rgba in a label", material, owner(2, "", 0), true, Mode::RgbaInput},
        {"rgb of a texture", texture, owner(1, "", 0), false, Mode::MaterialInput},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A new node for each row, so no page carries over from the row before.
        KShaderNode *node = hintNode({{3, "amount", ""}});
        KPropertiesContext context;
        context.setOwner(c.ownerNode, c.parameter).setInLabel(c.inLabel);
        KShaderProperties *page = showPage(node, context);
        ASSERT_NE(page, nullptr);
        // Compared as integers so that a mismatch prints readable numbers.
        EXPECT_EQ(int(page->pageMode()), int(c.mode));
    }
}

// Nothing in the program emits it yet; the editors of unit-carrying
// floats are the ones that listen.
TEST_F(PageFrame, AUnitSwitchRefreshesTheEditorsOfParametersWithAUnitOnly)
{
    KShaderNode *node = hintNode({{3, "turn", "-unit/degree-"}, {3, "plain", ""}});
    KShaderProperties *page = showPage(node);
    auto *turn = editorOf<KFloatParameterEdit>(page, QStringLiteral("turn"));
    auto *plain = editorOf<KFloatParameterEdit>(page, QStringLiteral("plain"));
    ASSERT_TRUE(turn && plain);
    ASSERT_EQ(node->parameter(QStringLiteral("turn"))->unit(), ShaderParameter::UnitDegree);
    // Both values are set without nodeChanged being emitted, so it is left to the unit signal to
    // bring a new value into an editor.
    node->parameter(QStringLiteral("turn"))->value()->setFloat(45.f);
    node->parameter(QStringLiteral("plain"))->value()->setFloat(0.5f);
    // The plain editor has to keep exactly this text after the signal, which shows that it was not
    // refreshed.
    const QString plainBefore = plain->sliderEdit()->lineEdit()->text();
    QSignalSpy pushes(page, &KShaderProperties::pushSignal);
    emit page->unitEnabledChanged();
    EXPECT_FLOAT_EQ(turn->sliderEdit()->value(), 45.f);
    // Only the beginning is compared, which leaves room for text after the number.
    EXPECT_TRUE(turn->sliderEdit()->lineEdit()->text().startsWith(QStringLiteral("45")));
    EXPECT_EQ(plain->sliderEdit()->lineEdit()->text(), plainBefore);
    // Refreshing an editor is not an edit: it neither pushes nor adds an undo step.
    EXPECT_EQ(pushes.count(), 0);
    EXPECT_EQ(stack.count(), 0);
}

TEST_F(PageFrame, BoundPlainWidgetsPushOnlyWhatChanged)
{
    // Type 10 is used as a string and type 7 as a bool below.
    KShaderNode *node = hintNode({{10, "title", ""}, {7, "shown", ""}});
    KShaderProperties *page = showPage(node);
    auto *line = new QLineEdit(page);
    auto *box = new QCheckBox(QStringLiteral("Shown"), page);
    // No layout sizes the box. At its own size the click in the middle falls on the indicator or
    // the label, the area where a check box takes clicks.
    box->adjustSize();
    // Widgets added to a parent that is already visible stay hidden until they are shown.
    line->show();
    box->show();
    page->bindLineEdit(line, node->parameter(QStringLiteral("title")));
    page->bindCheckBox(box, node->parameter(QStringLiteral("shown")));
    node->parameter(QStringLiteral("title"))->value()->setString(QStringLiteral("Front"));
    page->pull();
    EXPECT_EQ(line->text(), QStringLiteral("Front"));
    // The text still equals the stored value, so finishing the edit pushes nothing.
    emit line->editingFinished();
    EXPECT_EQ(stack.count(), 0);
    line->setText(QStringLiteral("Back"));
    // setText() does not emit editingFinished, so the end of typing is signalled by hand.
    emit line->editingFinished();
    EXPECT_EQ(node->parameter(QStringLiteral("title"))->toString(), QStringLiteral("Back"));
    EXPECT_EQ(stack.count(), 1);
    QTest::mouseClick(box, Qt::LeftButton);
    EXPECT_TRUE(node->parameter(QStringLiteral("shown"))->value()->toBool());
    EXPECT_EQ(stack.count(), 1); // merged: the same node
    QSignalSpy pushes(page, &KShaderProperties::pushSignal);
    // Pulling writes to both widgets' side only; with the node unchanged, no push may come back
    // from them.
    page->pull();
    EXPECT_EQ(pushes.count(), 0);
}

} // namespace
