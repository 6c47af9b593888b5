// The colour gradient, colour fade and IES light pages, edited through their
// widgets: the gradient's type choosing its controls, a stop added on the
// ramp starting an undo step while moving or recolouring it merges, the
// fade's stop placed by its time, the light's profile file, and the toon's
// contour switches.
#include <gtest/gtest.h>

#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QRadioButton>

#include "kscene/materialgraph/core/graph/kshadergraph.h"
#include "kscene/materialgraph/core/nodes/animation/kshaderanimation.h"
#include "kscene/materialgraph/core/nodes/textures/kgradientnode.h"
#include "kscene/materialgraph/ui/editors/kbasicparameteredits.h"
#include "kscene/materialgraph/ui/editors/kfurtherparameteredits.h"
#include "kscene/materialgraph/ui/pages/kanimationproperties.h"
#include "kscene/materialgraph/ui/pages/materials/kieslightproperties.h"
#include "kscene/materialgraph/ui/pages/materials/ktoonproperties.h"
#include "kscene/materialgraph/ui/pages/textures/kgradientproperties.h"
#include "vyrwidgets/panels/kaccordionwidget.h"
#include "vyrwidgets/basic/ktoolbutton.h"
#include "vyrwidgets/basic/kwidgets.h"
#include "vyrwidgets/dialogs/kfiledialog.h"
#include "vyrwidgets/editors/kcolorwidget.h"
#include "vyrwidgets/editors/kdoubleslideredit.h"
#include "vyrwidgets/editors/kfilenamedisplay.h"
#include "vyrwidgets/editors/kgradientview.h"
#include "pagesfixture.h"

using namespace vyrMaterialGraph;

namespace {

// Edits gradient, fade, light and toon nodes through their pages and compares the node's state and
// the undo count with what each edit should give. make or a direct node creation adds the node and
// fires the commit timer, then showPage builds the page, and choose and typeInto act on its
// widgets as a user would. The undo count is taken after that setup and compared as an offset.
// Firing the timer between edits closes a step; leaving it pending lets the next edits merge.
class RampPages : public materialgraphtest::DialogPagesFixture {
protected:
    // The cast gives null both for an unknown type and for a node of another class. The failure is
    // recorded and null returned, so each caller asserts on the result before using it.
    template <typename T> T *make(const char *type)
    {
        auto *node = dynamic_cast<T *>(g->node(g->createNodeOfType(QLatin1String(type))));
        EXPECT_NE(node, nullptr) << type;
        // The new node's own step is in before the test counts.
        fireCommitTimer(g);
        return node;
    }
    static QStringList items(KComboBox *combo)
    {
        QStringList out;
        for (int i = 0; i < combo->count(); ++i)
            out << combo->itemText(i);
        return out;
    }
    // Finds the entry by its stored type, not by its row, as the list can leave types out. Qt
    // sends activated only for a user's choice, so setCurrentIndex alone would not reach a page
    // listening for it. A failed ASSERT here ends this helper, not the calling test.
    static void choose(KComboBox *combo, int type)
    {
        const int index = combo->findData(type);
        ASSERT_GE(index, 0) << type;
        combo->setCurrentIndex(index);
        emit combo->activated(index);
    }
    // The selected text is replaced by the typed number, and Return ends the edit so that the
    // value is taken over.
    static void typeInto(KDoubleSliderEdit *edit, double value)
    {
        edit->lineEdit()->selectAll();
        QTest::keyClicks(edit->lineEdit(), QString::number(value));
        QTest::keyClick(edit->lineEdit(), Qt::Key_Return);
    }
};

TEST_F(RampPages, TheGradientTypeChoosesItsControlsAsAStepOfItsOwn)
{
    auto *gradient = make<KGradientNode>("vyr_color_gradient");
    ASSERT_NE(gradient, nullptr);
    auto *page = qobject_cast<KGradientProperties *>(showPage(gradient));
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(items(page->typeCombo()),
              (QStringList{"Planar", "Spherical", "Cylindrical", "Diamond", "Angular", "View Direction", "Curve", "Map"}))
        << "Camera only for a camera gradient";
    EXPECT_TRUE(page->angleEdit()->isVisible());

    // Taken once the page is open, so the offsets below count only the two type changes.
    const int steps = stack.count();
    choose(page->typeCombo(), KGradientNode::ViewDirection);
    fireCommitTimer(g);
    EXPECT_EQ(gradient->gradientType(), int(KGradientNode::ViewDirection));
    EXPECT_EQ(stack.count(), steps + 1) << "the type is an undo step";
    // The location is an angle for this type: the range ends at 90 and the text carries a degree
    // sign.
    EXPECT_FLOAT_EQ(page->locationEdit()->rangeMaximum(), 90.f);
    EXPECT_TRUE(page->locationEdit()->displayText(45.f).endsWith(QStringLiteral("\u00b0")));
    EXPECT_FALSE(page->scaleEdit()->isVisible());
    EXPECT_FALSE(page->shiftEdit()->isVisible());
    EXPECT_FALSE(page->angleEdit()->isVisible());
    // The page may have no transform editor at all; if it has one, it must be hidden too.
    if (page->transformEdit()) {
        EXPECT_FALSE(page->transformEdit()->isVisible());
    }
    choose(page->typeCombo(), KGradientNode::Diamond);
    fireCommitTimer(g);
    EXPECT_EQ(stack.count(), steps + 2) << "no merging with the type before";
    EXPECT_TRUE(page->angleEdit()->isVisible());
    // Undo takes back only the change to Diamond. Had the two choices merged, the type would fall
    // back to the one before View Direction.
    ASSERT_TRUE(stack.undo());
    EXPECT_EQ(gradient->gradientType(), int(KGradientNode::ViewDirection));
}

TEST_F(RampPages, AddingAStopStartsAStepAndMovingOrRecolouringItMerges)
{
    auto *gradient = make<KGradientNode>("vyr_color_gradient");
    ASSERT_NE(gradient, nullptr);
    auto *page = qobject_cast<KGradientProperties *>(showPage(gradient));
    ASSERT_NE(page, nullptr);
    QWidget *ramp = page->gradientView()->ramp();
    ASSERT_NE(ramp, nullptr);
    // An empty stop clears the selection, and the page has to follow without being reopened or
    // pulled.
    gradient->gradient().setSelected(KGradientStop());
    EXPECT_FALSE(page->locationEdit()->isEnabled()) << "no stop selected";

    const size_t stops = gradient->gradient().stops().size();
    const int steps = stack.count();
    // The height adds half the bar to the handles' own height, so the press lands on the bar
    // rather than on a handle.
    const QPoint middle(ramp->width() / 2, KGradientRamp::kHandle + KGradientRamp::kBar / 2 + 2);
    QTest::mousePress(ramp, Qt::LeftButton, Qt::NoModifier, middle);
    QTest::mouseRelease(ramp, Qt::LeftButton, Qt::NoModifier, middle);
    ASSERT_EQ(gradient->gradient().stops().size(), stops + 1);
    EXPECT_EQ(stack.count(), steps + 1);
    // This is a handle on the stop, not a snapshot: the location and colour read from it later
    // follow the edits made through the page.
    const KGradientStop added = gradient->gradient().selected();
    ASSERT_TRUE(added);
    EXPECT_TRUE(page->locationEdit()->isEnabled());

    // Closes the step of the addition, so that the move and the recolouring below cannot merge
    // into it.
    fireCommitTimer(g);

    // The location typed for the selected stop, then its colour twice: one
    // step after the addition's.
    typeInto(page->locationEdit(), 0.25);
    EXPECT_NEAR(added.location(), 0.25, 1e-6);
    EXPECT_EQ(stack.count(), steps + 2);
    KColorWidget *swatch = page->gradientView()->stopColorWidget();
    ASSERT_NE(swatch, nullptr);
    const vyrColor before = added.color().getRGB();
    // Drags upward, the reverse of the scrub that takes the saturation away. The timer is not
    // fired between the typed location and these drags, which keeps all three in one step.
    testsupport::dragMouse(swatch, QPoint(10, 5 + KColorWidget::kScrubSpan), QPoint(10, 5), 10);
    testsupport::dragMouse(swatch, QPoint(10, 5), QPoint(30, 5), 5);
    EXPECT_NE(added.color().getRGB().r - before.r + added.color().getRGB().b - before.b, 0.f) << "recoloured";
    EXPECT_EQ(stack.count(), steps + 2) << "moving and recolouring merge";
    fireCommitTimer(g);

    // The first stop now lies at 0.25, so a press at three quarters of the width meets empty ramp
    // and adds a stop instead of grabbing one.
    QTest::mousePress(ramp, Qt::LeftButton, Qt::NoModifier, QPoint(ramp->width() * 3 / 4, middle.y()));
    QTest::mouseRelease(ramp, Qt::LeftButton, Qt::NoModifier, QPoint(ramp->width() * 3 / 4, middle.y()));
    EXPECT_EQ(stack.count(), steps + 3) << "another stop, another step";
}

TEST_F(RampPages, TheColourFadePlacesTheSelectedStopByItsTime)
{
    auto *fade = make<KColorAnimation>("animation_color");
    ASSERT_NE(fade, nullptr);
    // Start and duration are set before the page is built, which takes its time range from them: 2
    // to 2 + 4 = 6.
    fade->animation().setStartTime(2.f);
    fade->animation().setDuration(4.f);
    auto *page = qobject_cast<KColorAnimationProperties *>(showPage(fade));
    ASSERT_NE(page, nullptr);
    ASSERT_NE(page->timeEdit(), nullptr);
    EXPECT_FLOAT_EQ(page->timeEdit()->rangeMinimum(), 2.f);
    EXPECT_FLOAT_EQ(page->timeEdit()->rangeMaximum(), 6.f);
    const KGradientStop stop = fade->gradient().stopAt(0);
    ASSERT_TRUE(stop);
    fade->gradient().setSelected(stop);
    EXPECT_TRUE(page->timeEdit()->isEnabled());
    // The location is the time's share of the duration: (3 - 2) / 4 = 0.25. Time 9 would give 1.75
    // and is held at 1.
    typeInto(page->timeEdit(), 3.0);
    EXPECT_NEAR(stop.location(), 0.25, 1e-6);
    typeInto(page->timeEdit(), 9.0);
    EXPECT_NEAR(stop.location(), 1.0, 1e-6) << "after the end";

    // A fade of no duration has no place for a time: the stop stays.
    fade->animation().setDuration(0.f);
    // The duration was changed behind the page's back, so the page has to read it again. With a
    // duration of 0 the share cannot be worked out, and the location stays at the 1 it had.
    page->pull();
    typeInto(page->timeEdit(), 2.5);
    EXPECT_NEAR(stop.location(), 1.0, 1e-6);
    EXPECT_EQ(KColorAnimationProperties::create(g->surfaceNode()), nullptr);
}

TEST_F(RampPages, TheIesLightTakesAChosenOrDroppedProfile)
{
    KShaderNode *light = g->node(g->createNodeOfType(QStringLiteral("vyr_ies_light")));
    ASSERT_NE(light, nullptr);
    fireCommitTimer(g);
    auto *page = qobject_cast<KIESLightProperties *>(showPage(light));
    ASSERT_NE(page, nullptr);
    const ShaderParameterPtr file = light->parameter(QStringLiteral("file"));
    ASSERT_NE(file, nullptr);

    // The fixture answers the next file dialog with this path; an empty answer stands for a
    // cancelled dialog.
    answer = dir.filePath(QStringLiteral("lamp.ies"));
    {
        // The inner block closes the file, so its content is on disk before the page is given the
        // name.
        QFile f(answer);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("IESNA:LM-63-2002\n");
    }
    const int steps = stack.count();
    QTest::mouseClick(page->fileDisplay()->button(KFileNameDisplay::Open), Qt::LeftButton);
    ASSERT_EQ(dialogs.size(), 1);
    EXPECT_EQ(dialogs[0].title, QStringLiteral("Select IES Profile"));
    EXPECT_EQ(dialogs[0].filter, QStringLiteral("IES Profile (*.ies)"));
    EXPECT_EQ(file->value()->toString(), QFileInfo(answer).absoluteFilePath());
    EXPECT_EQ(page->fileDisplay()->filename(), file->value()->toString());
    EXPECT_EQ(stack.count(), steps + 1) << "a new profile is an undo step";

    // A dropped name is kept as given; a cancelled dialog changes nothing.
    emit page->fileDisplay()->filenameDropped(QStringLiteral("profiles/street.ies"));
    // The relative name stays relative, while the path chosen in the dialog was stored as
    // absolute.
    EXPECT_EQ(file->value()->toString(), QStringLiteral("profiles/street.ies"));
    EXPECT_EQ(stack.count(), steps + 2);
    answer.clear();
    QTest::mouseClick(page->fileDisplay()->button(KFileNameDisplay::Open), Qt::LeftButton);
    EXPECT_EQ(file->value()->toString(), QStringLiteral("profiles/street.ies"));
    EXPECT_EQ(stack.count(), steps + 2);

    ASSERT_NE(page->axisEdit(), nullptr);
    // The button's index is the value stored for the axis.
    QTest::mouseClick(page->axisEdit()->button(5), Qt::LeftButton);
    EXPECT_EQ(light->parameter(QStringLiteral("light axis"))->value()->toInt(), 5);
}

TEST_F(RampPages, TheToonsContourSwitchesGateTheirWidths)
{
    KShaderNode *toon = g->node(g->replaceNodeType(g->surfaceNode()->id(), QStringLiteral("vyr_toon")));
    ASSERT_NE(toon, nullptr);
    fireCommitTimer(g);
    const ShaderParameterPtr outline = toon->parameter(QStringLiteral("outline contour"));
    ASSERT_NE(outline, nullptr);
    // Switched off before the page is built, so the box starts from a known state and the click
    // below is sure to switch it on.
    outline->value()->setBool(false);
    auto *page = qobject_cast<KToonProperties *>(showPage(toon));
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(page->outlineBox() && page->outlineWidthEdit());
    // The switch borrows its caption from the width it gates, not from its own parameter.
    EXPECT_EQ(page->outlineBox()->text(), toon->parameter(QStringLiteral("outline width multiplier"))->label());
    EXPECT_FALSE(page->outlineBox()->isChecked());
    EXPECT_FALSE(page->outlineWidthEdit()->sliderEdit()->isSliderEditEnabled()) << "shown, not editable";

    const int steps = stack.count();
    testsupport::clickCheckBox(page->outlineBox());
    EXPECT_TRUE(outline->value()->toBool());
    EXPECT_EQ(stack.count(), steps + 1);
    EXPECT_TRUE(page->outlineWidthEdit()->sliderEdit()->isSliderEditEnabled());
    auto *advanced = page->findChild<KAccordionWidget *>();
    ASSERT_NE(advanced, nullptr);
    // The open state is kept under this key, so renaming it would lose the state already stored.
    EXPECT_EQ(advanced->settingsKey(), QStringLiteral("ui.matgraph.toon.advanced"));
}

} // namespace
