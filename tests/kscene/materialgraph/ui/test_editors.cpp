// The parameter editors, edited through their widgets: the float and int
// bounds the hints give, radio grids, roughness and gloss, the colour
// swatch, choices, strings, the transform, a light's unit, and the states
// an edge feeding the parameter sets.
#include <gtest/gtest.h>

#include <limits>

#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QTextEdit>

#include "kscene/materialgraph/core/graph/kshaderedge.h"
#include "kscene/materialgraph/core/graph/kshadergraph.h"
#include "kscene/materialgraph/ui/drop/ktextureicon.h"
#include "kscene/materialgraph/ui/editors/kbasicparameteredits.h"
#include "kscene/materialgraph/ui/editors/kcolorparameteredit.h"
#include "kscene/materialgraph/ui/editors/kfurtherparameteredits.h"
#include "rtapi/geometry/vyrcameraangles.h"
#include "vyrcore/kundostack.h"
#include "vyrrender/shaders/vyrgloss.h"
#include "vyrwidgets/basic/ktoolbutton.h"
#include "vyrwidgets/basic/kwidgets.h"
#include "vyrwidgets/editors/kcolorwidget.h"
#include "vyrwidgets/editors/kdoubleslideredit.h"
#include "vyrwidgets/editors/knumberedits.h"
#include "vyrwidgets/editors/ksizeedit.h"
#include "vyrwidgets/editors/ksliderbar.h"
#include "vyrwidgets/panels/kfliplabel.h"
#include "kscene/materialgraph/core/qtmessages.h"
#include "pagesfixture.h"

using namespace vyrMaterialGraph;

namespace {

// The negative of max() is the lowest float; numeric_limits<float>::min() would be the smallest
// positive one. The pair is what the sliders report as their limits when no hint sets any.
constexpr float kLowest = -std::numeric_limits<float>::max();
constexpr float kHighest = std::numeric_limits<float>::max();

class Editors : public materialgraphtest::PagesFixture {
protected:
    // Looks the parameter up by name on each call, so a check reads what the node holds at that
    // moment and not something kept from before an edit.
    ShaderParameterPtr p(KShaderNode *node, const char *name) { return node->parameter(QLatin1String(name)); }
    // Drags from the left edge to the given fraction of the width, at mid-height. The last pixel
    // is width - 1, so on a slider 101 pixels wide a fraction of 0.25 ends at x = 25.
    static void dragAcross(KSliderBar *slider, double fraction)
    {
        const int y = slider->height() / 2;
        testsupport::dragMouse(slider, QPoint(0, y), QPoint(int(fraction * (slider->width() - 1)), y), 8);
    }
};

// A range is what the slider spans, a limit is what the value may never pass, and the two are set
// by different hints. Finite limits also become the range and turn auto-scaling off, as with
// "-limits,0,1-". A range alone leaves the limits open, and an infinite upper limit keeps
// auto-scaling on, with the span then taken from the spin hint.
TEST_F(Editors, TheHintsSetAFloatsRangeLimitsAndScaling)
{
    struct Case {
        const char *help;
        float rangeMin, rangeMax, limitMin, limitMax;
        bool autoScale;
    };
    const Case cases[] = {
        {"", 0.f, 5.f, kLowest, kHighest, true},
        {"-unit/degree-", -180.f, 180.f, kLowest, kHighest, true},
        {"-unit/degree--limits,0,180-", 0.f, 180.f, 0.f, 180.f, false},
        {"-limits,0,1-", 0.f, 1.f, 0.f, 1.f, false},
        {"-range,0,2-", 0.f, 2.f, kLowest, kHighest, true},
        {"-limits,0,inf--spin,0.5,4,0.1-", 0.5f, 4.f, 0.f, std::numeric_limits<float>::infinity(), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.help);
        KShaderNode *node = hintNode({{3, "value", c.help}});
        // Inside every range: an auto-scaled range would widen to a value outside.
        p(node, "value")->value()->setFloat(1.f);
        KShaderProperties *page = showPage(node);
        KDoubleSliderEdit *s = editorOf<KFloatParameterEdit>(page, QStringLiteral("value"))->sliderEdit();
        EXPECT_EQ(s->rangeMinimum(), c.rangeMin);
        EXPECT_EQ(s->rangeMaximum(), c.rangeMax);
        EXPECT_EQ(s->lowerLimit(), c.limitMin);
        EXPECT_EQ(s->upperLimit(), c.limitMax);
        EXPECT_EQ(s->autoScaleRange(), c.autoScale);
    }
}

// The range hint bounds the slider at 1 to 5 and the limits hint bounds the number box at 0 to 10.
// Typing 8 tells them apart: it is beyond the slider's end, yet it is stored.
TEST_F(Editors, AnIntegersSliderAndNumberBoxHaveTheirOwnBoundsAndTypedValuesAreStored)
{
    KShaderNode *node = hintNode({{6, "count", "-range,1,5--limits,0,10-"}});
    KShaderProperties *page = showPage(node);
    auto *edit = editorOf<KIntegerParameterEdit>(page, QStringLiteral("count"));
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->slider()->minimum(), 1);
    EXPECT_EQ(edit->slider()->maximum(), 5);
    EXPECT_EQ(edit->numberBox()->minimum(), 0);
    EXPECT_EQ(edit->numberBox()->maximum(), 10);
    QLineEdit *field = edit->numberBox()->findChild<QLineEdit *>();
    ASSERT_NE(field, nullptr);
    // Selecting everything first makes the typed digits replace the old number; otherwise they
    // would be added to it. Return then finishes the entry, and the whole edit counts as one undo
    // step.
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("8"));
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(p(node, "count")->value()->toInt(), 8);
    EXPECT_EQ(stack.count(), 1);
    // Beyond the box's limits the value stays in them.
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("99"));
    QTest::keyClick(field, Qt::Key_Return);
    // Only the upper bound is checked. Whether the box refuses the second 9, clamps the number or
    // goes back to 8 is left open.
    EXPECT_LE(p(node, "count")->value()->toInt(), 10);
}

TEST_F(Editors, RadioButtonsFillTwoColumnsAndOnlyANewChoiceIsWritten)
{
    KShaderNode *node = hintNode({{6, "pick", "-radio,one;1,two;2,three;3,four;4,five;5-"}});
    // Set before the page is shown, so that the editor opens with this choice checked.
    node->parameter(QStringLiteral("pick"))->value()->setInt(2);
    KShaderProperties *page = showPage(node);
    auto *radio = editorOf<KRadioEdit>(page, QStringLiteral("pick"));
    ASSERT_NE(radio, nullptr);
    int row = -1, column = -1, rowSpan = 0, columnSpan = 0;
    // The fifth button shows that the grid fills row by row: index 4 gives row 4 / 2 = 2 and
    // column 4 % 2 = 0. Filled column by column, it would stand in the second column.
    radio->grid()->getItemPosition(radio->grid()->indexOf(radio->button(5)), &row, &column, &rowSpan, &columnSpan);
    EXPECT_EQ(row, 2);
    EXPECT_EQ(column, 0);
    EXPECT_TRUE(radio->button(2)->isChecked());

    QSignalSpy changed(radio, &KParameterEdit::valueChanged);
    // This button is already checked, so clicking it must not report a change. Otherwise a click
    // that changes nothing would count as an edit.
    QTest::mouseClick(radio->button(2), Qt::LeftButton);
    EXPECT_EQ(changed.count(), 0);
    QTest::mouseClick(radio->button(4), Qt::LeftButton);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(p(node, "pick")->value()->toInt(), 4);

    materialgraphtest::QtMessages messages;
    // Writing to the value directly goes past the widget, so the editor learns of the 9 only
    // through pull(). No button stands for 9: the editor reports it and leaves button 4 checked,
    // and from then on the buttons and the value differ.
    p(node, "pick")->value()->setInt(9);
    radio->pull();
    EXPECT_TRUE(messages.contains(QStringLiteral("Unknown choice for parameter pick")));
    EXPECT_TRUE(radio->button(4)->isChecked());
    // Each value can have one button only, so a second choice for 4 is reported even though its
    // label is new.
    radio->addChoice(QStringLiteral("again"), 4);
    EXPECT_TRUE(messages.contains(QStringLiteral("already handled by radio edit")));
}

TEST_F(Editors, RoughnessShowsGlossOnAHundredStepsInGlossMode)
{
    for (bool gloss : {false, true}) {
        SCOPED_TRACE(gloss);
        // The mode is set before the page is made, since the editor's label, range and limits are
        // all expected to follow it.
        manager->setGlossMode(gloss);
        KShaderNode *node = hintNode({{3, "roughness", "-roughness-"}});
        p(node, "roughness")->value()->setFloat(0.2f);
        KShaderProperties *page = showPage(node);
        auto *edit = editorOf<KRoughnessEdit>(page, QStringLiteral("roughness"));
        ASSERT_NE(edit, nullptr);
        KDoubleSliderEdit *s = edit->sliderEdit();
        EXPECT_EQ(s->label()->text().contains(QStringLiteral("Gloss")), gloss);
        // In roughness mode the slider spans 0.3 but may widen up to the limit of 1. In gloss mode
        // range and limit are both 100, so there is nothing to widen and auto-scaling is off.
        EXPECT_EQ(s->rangeMaximum(), gloss ? 100.f : 0.3f);
        EXPECT_EQ(s->upperLimit(), gloss ? 100.f : 1.f);
        EXPECT_EQ(s->autoScaleRange(), !gloss);
        EXPECT_NEAR(s->value(), gloss ? vyr_gloss_from_roughness(0.2f, 1.5f) : 0.2f, 1e-4f);

        dragAcross(s->slider(), 0.5);
        const float shown = s->value();
        // The node holds a roughness in both modes. In gloss mode the number shown is therefore
        // converted back before it is compared, with the same second argument of 1.5 as on the way
        // out.
        EXPECT_NEAR(p(node, "roughness")->value()->toFloat(),
                    gloss ? vyr_roughness_from_gloss(shown, 1.5f) : shown, 1e-6f);
    }
    // The two conversions undo each other on the gloss scale.
    for (float r : {0.f, 0.05f, 0.3f, 1.f})
        EXPECT_NEAR(vyr_roughness_from_gloss(vyr_gloss_from_roughness(r, 1.5f), 1.5f), r, 1e-5f);
}

TEST_F(Editors, ASamplesParameterMarkedInvalidStillGivesAGroupedSlider)
{
    KShaderNode *node = hintNode({{3, "roughness", "-roughness-"}, {6, "samples", ""}});
    // Stands for a samples parameter that exists as an object but is flagged as unusable, which is
    // not the same as passing none.
    ShaderParameterPtr invalid = ShaderParameter::fromEngineParameter(6, "gone", "", 0);
    invalid->addFlags(ShaderParameter::Invalid);
    KRoughnessEdit lone(node, p(node, "roughness"), invalid);
    // The group is made although there is no samples editor to put in it, so code that uses the
    // editor can count on group() but has to check samplesEdit() for null.
    EXPECT_NE(lone.group(), nullptr);
    EXPECT_EQ(lone.samplesEdit(), nullptr);
    KRoughnessEdit withSamples(node, p(node, "roughness"), p(node, "samples"));
    ASSERT_NE(withSamples.samplesEdit(), nullptr);
    EXPECT_EQ(withSamples.samplesEdit()->slider()->maximum(), 100);

    materialgraphtest::QtMessages messages;
    // The roughness parameter handed in a second time as the samples is not accepted. The editor
    // reports it and stops before making its slider, so sliderEdit() is null on such an object.
    KRoughnessEdit refused(node, p(node, "roughness"), p(node, "roughness"));
    EXPECT_TRUE(messages.contains(QStringLiteral("KRoughnessWidget: invalid samples parameter")));
    EXPECT_EQ(refused.sliderEdit(), nullptr);
}

TEST_F(Editors, ScrubbingTheSwatchWritesTheColourAsOneStep)
{
    // The cube's own surface: an undo step restores what the graph last
    // committed.
    KShaderGraph *g = graph(0);
    KShaderNode *node = g->surfaceNode();
    p(node, "diffuse")->value()->setColor(vyrColor(0.8f, 0.15f, 0.1f));
    ASSERT_TRUE(g->commitGraph(false));
    settle();
    KShaderProperties *page = showPage(node);
    auto *edit = editorOf<KColorParameterEdit>(page, QStringLiteral("diffuse"));
    ASSERT_NE(edit, nullptr);
    EXPECT_TRUE(edit->toolTip().startsWith(QStringLiteral("<b>%1</b><br>").arg(p(node, "diffuse")->label())));
    KColorWidget *swatch = edit->colorWidget();
    EXPECT_NEAR(swatch->color().getRGB().r, 0.8f, 1e-4f);
    // Down takes the saturation away.
    testsupport::dragMouse(swatch, QPoint(10, 5), QPoint(10, 5 + KColorWidget::kScrubSpan), 12);
    // A drag of the full scrub span takes the colour from 0.8, 0.15, 0.1 to a grey. The test asks
    // only that the three channels meet within 0.02, not which grey they reach.
    const vyrColor c = p(node, "diffuse")->value()->toColor(vyrColor());
    EXPECT_NEAR(c.r, c.g, 0.02f);
    EXPECT_NEAR(c.g, c.b, 0.02f);
    // The drag sends a row of mouse moves, and they must all end up in a single undo step.
    EXPECT_EQ(stack.count(), 1);
    ASSERT_TRUE(stack.undo());
    // The surface node is fetched again because undo puts back the committed graph, after which
    // the earlier pointer may no longer be the node in use.
    node = g->surfaceNode();
    EXPECT_NEAR(p(node, "diffuse")->value()->toColor(vyrColor()).g, 0.15f, 1e-4f);
    // Nobody calls pull() here, so the open editor has to follow the undo by itself.
    EXPECT_NEAR(swatch->color().getRGB().g, 0.15f, 1e-4f);
}

TEST_F(Editors, AComboWritesOnlyANewChoiceAndShowsNothingForAnUnknownValue)
{
    KShaderNode *node = hintNode({{6, "mode", "-combobox,first;1,second;2-"}});
    // The choices are 1 and 2, so 7 has no entry. The box then shows no entry at all, and opening
    // the page must not overwrite the 7 with a choice the user never made.
    p(node, "mode")->value()->setInt(7);
    KShaderProperties *page = showPage(node);
    auto *combo = editorOf<KComboEdit>(page, QStringLiteral("mode"));
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->comboBox()->currentIndex(), -1);
    EXPECT_EQ(p(node, "mode")->value()->toInt(), 7);
    EXPECT_EQ(combo->comboBox()->maxVisibleItems(), 12);
    QSignalSpy changed(combo, &KParameterEdit::valueChanged);
    // The signal is emitted by hand with index 1, the second entry, whose value is 2. Sending it
    // again asks for the value already stored, so the count of changes stays at one.
    emit combo->comboBox()->activated(1);
    EXPECT_EQ(p(node, "mode")->value()->toInt(), 2);
    emit combo->comboBox()->activated(1);
    EXPECT_EQ(changed.count(), 1);
}

TEST_F(Editors, StringsAreWrittenWhenFinishedOrAcceptedAndOnlyWhenChanged)
{
    KShaderNode *node = hintNode({{10, "name", ""}, {10, "script", "-text-"}});
    p(node, "name")->value()->setString(QStringLiteral("front"));
    KShaderProperties *page = showPage(node);
    auto *line = editorOf<KStringParameterEdit>(page, QStringLiteral("name"));
    auto *text = editorOf<KStringParameterEdit>(page, QStringLiteral("script"));
    ASSERT_TRUE(line && line->lineEdit() && text && text->textEdit());
    QSignalSpy lineChanged(line, &KParameterEdit::valueChanged);
    // A line edit also signals the end of editing when it merely loses the focus, so an unchanged
    // text must not be written or reported.
    emit line->lineEdit()->editingFinished();
    EXPECT_EQ(lineChanged.count(), 0);
    line->lineEdit()->setText(QStringLiteral("back"));
    emit line->lineEdit()->editingFinished();
    EXPECT_EQ(p(node, "name")->toString(), QStringLiteral("back"));

    QTest::keyClicks(text->textEdit(), QStringLiteral("a = 1"));
    // Typing in the text editor changes only the widget. The parameter stays empty until Accept is
    // clicked, unlike the line edit, which writes as soon as editing ends.
    EXPECT_EQ(p(node, "script")->toString(), QString());
    auto *accept = text->findChild<KToolButton *>();
    ASSERT_NE(accept, nullptr);
    EXPECT_EQ(accept->text(), QStringLiteral("Accept"));
    QTest::mouseClick(accept, Qt::LeftButton);
    EXPECT_EQ(p(node, "script")->toString(), QStringLiteral("a = 1"));
}

TEST_F(Editors, TheTransformEditorWritesTheWholeMatrixAndReadsItBack)
{
    KShaderNode *node = hintNode({{9, "transform_obj_to_uv", ""}});
    // Built directly and not through a page: the editor gets the node alone and finds the matrix
    // parameter on it by itself.
    KTransformEdit edit(node);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(edit.slider(i)->value(), 0.f) << i;
    // The details start out hidden, and a click on the angle slider's label is what opens them.
    EXPECT_TRUE(edit.details()->isHidden());
    QTest::mouseClick(edit.angleSlider()->label(), Qt::LeftButton);
    EXPECT_FALSE(edit.details()->isHidden());

    dragAcross(edit.slider(1)->slider(), 0.25); // tilt
    // One slider was moved, but the parameter must hold the editor's complete matrix. Comparing it
    // with the default matrix as well makes the test fail if the drag changed nothing.
    const vyrMatrix written = p(node, "transform_obj_to_uv")->value()->toMatrix(vyrMatrix(0.0));
    EXPECT_EQ(written, edit.matrix());
    EXPECT_NE(written, vyrMatrix());

    vyrCamera_angles a;
    // The factor turns degrees into radians, so 30 becomes about 0.5236. The matrix is built
    // outside the editor and read back in degrees, and the sliders take the angles in reverse:
    // slider 2 shows alpha, 1 beta and 0 gamma. Slider 4 shows the origin's second component, -1.
    a.alpha = 30 * 0.017453292;
    a.beta = 45 * 0.017453292;
    a.gamma = -60 * 0.017453292;
    a.origin = vyrVector(0.5, -1, 2);
    edit.setMatrix(vyr_camera_angles_to_matrix(a));
    EXPECT_NEAR(edit.slider(2)->value(), 30.f, 1e-3f);
    EXPECT_NEAR(edit.slider(1)->value(), 45.f, 1e-3f);
    EXPECT_NEAR(edit.slider(0)->value(), -60.f, 1e-3f);
    EXPECT_NEAR(edit.slider(4)->value(), -1.f, 1e-5f);
}

TEST_F(Editors, ALightsBoolUnitOffersWattAndLumenAndKeepsTheNumber)
{
    KShaderNode *node = hintNode({{3, "intensity", ""}, {7, "lumen", ""}});
    p(node, "intensity")->value()->setFloat(60.f);
    KLightIntensityEdit edit(node, p(node, "intensity"), p(node, "lumen"));
    // Without a page around it, the editor has to be told to read the node's values.
    edit.pull();
    ASSERT_NE(edit.unitCombo(), nullptr);
    EXPECT_EQ(edit.unitCombo()->count(), 2);
    QTest::keyClick(edit.unitCombo(), Qt::Key_Down);
    EXPECT_EQ(edit.unitCombo()->currentIndex(), 1);
    EXPECT_TRUE(p(node, "lumen")->value()->toBool());
    // Changing the unit is no conversion: the 60 stays 60 and only its meaning changes.
    EXPECT_FLOAT_EQ(p(node, "intensity")->value()->toFloat(), 60.f);

    // With an integer unit in place of the bool, the same editor offers three units instead of
    // two.
    KShaderNode *lux = hintNode({{3, "intensity", ""}, {6, "unit", ""}});
    KLightIntensityEdit three(lux, p(lux, "intensity"), p(lux, "unit"));
    EXPECT_EQ(three.unitCombo()->count(), 3);
    EXPECT_TRUE(three.unitCombo()->toolTip().contains(QStringLiteral("Lux:")));
}

TEST_F(Editors, OnlyAnEnabledEdgeLocksTheSliderAndAnyEdgeShowsTheIcon)
{
    KShaderGraph *g = graph(0);
    KShaderNode *node = hintNode({{3, "amount", ""}});
    KShaderNode *source = g->findNode(g->createNodeOfType(QStringLiteral("vyr_occlusion_tex")));
    ASSERT_NE(source, nullptr);
    KShaderProperties *page = showPage(node);
    auto *edit = editorOf<KFloatParameterEdit>(page, QStringLiteral("amount"));
    ASSERT_NE(edit, nullptr);
    EXPECT_TRUE(edit->textureIcon()->isHidden());
    KShaderEdge *edge = g->createEdge(source, node, QStringLiteral("amount"), nullptr, -1);
    ASSERT_NE(edge, nullptr);
    // The disabled edge separates the two states: the icon shows because an edge exists, while the
    // slider stays usable because that edge doesn't supply the value.
    edge->setEnabled(false);
    // Changing an edge directly doesn't refresh the editors, so the page is pulled after each
    // change and before the checks.
    page->pull();
    EXPECT_TRUE(edit->sliderEdit()->isSliderEditEnabled());
    EXPECT_FALSE(edit->textureIcon()->isHidden());
    edge->setEnabled(true);
    page->pull();
    EXPECT_FALSE(edit->sliderEdit()->isSliderEditEnabled());
}

TEST_F(Editors, AnimationTimingAndSizePairsWriteTheirNamedParameters)
{
    KShaderNode *node = hintNode({{3, "start_time", ""}, {3, "duration", ""}, {3, "width", ""}, {3, "height", ""}});
    p(node, "start_time")->value()->setFloat(1.5f);
    p(node, "duration")->value()->setFloat(2.f);
    KAnimationParameterEdit timing(node);
    // Set to another kind first, so that the 0 found afterwards must come from pull() and not from
    // the starting state.
    timing.setEase(KEase::Kind(2));
    timing.pull();
    EXPECT_EQ(timing.ease(), KEase::Kind(0)); // no ease_mode
    EXPECT_DOUBLE_EQ(timing.startTime().seconds(), 1.5);
    QSignalSpy timeChanged(&timing, &KAnimationParameterEdit::timeChanged);
    timing.startField()->selectAll();
    QTest::keyClicks(timing.startField(), QStringLiteral("3"));
    QTest::keyClick(timing.startField(), Qt::Key_Return);
    // At least one signal is asked for and not exactly one, as the typing and the Return may each
    // send their own.
    EXPECT_GE(timeChanged.count(), 1);
    EXPECT_FLOAT_EQ(p(node, "start_time")->value()->toFloat(), 3.f);

    KSizeParameterEdit size(node);
    // This editor is made without its parameters and is told which is which: the first takes the
    // width and the second the height.
    size.setParameters(p(node, "width"), p(node, "height"));
    QSignalSpy sizeChanged(&size, &KSizeParameterEdit::valueChanged);
    emit size.sizeEdit()->sizeChanged(0.4, 0.3);
    EXPECT_FLOAT_EQ(p(node, "width")->value()->toFloat(), 0.4f);
    EXPECT_FLOAT_EQ(p(node, "height")->value()->toFloat(), 0.3f);
    // Two parameters are written but one change is reported, so a listener sees the new width and
    // height together.
    EXPECT_EQ(sizeChanged.count(), 1);
}

} // namespace
