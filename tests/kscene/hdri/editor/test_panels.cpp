// The side panels of the environment editor, edited through their widgets:
// each edit is one command of the element's controller, a sync after undo
// and redo shows the element again without pushing anything, and a locked
// element disables its panel.
#include <gtest/gtest.h>

#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QButtonGroup>
#include <QtWidgets/QGraphicsScene>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QSlider>

#include "editorfixture.h"
#include "kscene/hdri/editor/canvas/copysourceitem.h"
#include "kscene/hdri/editor/canvas/pinitem.h"
#include "kscene/hdri/editor/controllers/kcolorctrl.h"
#include "kscene/hdri/editor/controllers/kcopyctrl.h"
#include "kscene/hdri/editor/controllers/kgradientctrl.h"
#include "kscene/hdri/editor/controllers/kimagectrl.h"
#include "kscene/hdri/editor/controllers/kpinctrl.h"
#include "kscene/hdri/editor/controllers/kskyctrl.h"
#include "kscene/hdri/editor/panels/backgroundproperties.h"
#include "kscene/hdri/editor/panels/colorbrushwidget.h"
#include "kscene/hdri/editor/panels/copybrushwidget.h"
#include "kscene/hdri/editor/panels/gradientbrushwidget.h"
#include "kscene/hdri/editor/panels/imagebrushwidget.h"
#include "kscene/hdri/editor/panels/kcolormodifierwidget.h"
#include "kscene/hdri/editor/panels/locations.h"
#include "kscene/hdri/editor/panels/pinproperties.h"
#include "kscene/hdri/editor/panels/sunskywidget.h"
#include "vyrwidgets/basic/kwidgets.h"
#include "vyrwidgets/dialogs/kfiledialog.h"
#include "vyrwidgets/editors/kcolorslideredit.h"
#include "vyrwidgets/editors/kcolorwidget.h"
#include "vyrwidgets/editors/kcoordinateedit.h"
#include "vyrwidgets/editors/kdateedit.h"
#include "vyrwidgets/editors/kdoubleslideredit.h"
#include "vyrwidgets/editors/kfilenamedisplay.h"
#include "vyrwidgets/editors/kgradientview.h"
#include "vyrwidgets/editors/knumberedits.h"
#include "vyrwidgets/editors/kscalewidget.h"
#include "vyrwidgets/editors/ktimeslideredit.h"
#include "vyrwidgets/editors/qtthumbwheel.h"

namespace editortest {
namespace {

// Opens each panel on a controller of the fixture's map, drives it by keys, clicks or emitted
// widget signals, and compares the element, the undo stack and the widgets. Panels are shown
// before keys are typed, as Qt gives focus to visible widgets only. Several tests clear the stack
// after their setup so that the counts cover panel edits alone. Changes made straight on an
// element push nothing, and the panel picks them up when it is built or synced. The location table
// is tested on its own, without a document.
void typeInto(QLineEdit *edit, const QString &text)
{
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, text);
    QTest::keyClick(edit, Qt::Key_Return);
}

// At the indicator: a check box or radio button takes clicks on its
// indicator and text only, and a layout may make it wider than those.
void clickButton(QAbstractButton *button)
{
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, button->height() / 2));
}

QStringList itemTexts(const QComboBox *combo)
{
    QStringList out;
    for (int i = 0; i < combo->count(); ++i)
        out << combo->itemText(i);
    return out;
}

// Undo and redo of the last step each leave the stack's count as it was
// and the redo still possible: no panel echoes a command.
void expectQuietUndoRedo(KUndoStack &stack)
{
    const int count = stack.count();
    // A fatal failure leaves just this helper; the test that called it carries on.
    ASSERT_TRUE(stack.undo());
    EXPECT_EQ(stack.count(), count);
    // The count alone cannot reveal an echo: with one step undone, a new push drops that step and
    // adds its own, so the count is still 1. The lost redo gives it away.
    EXPECT_TRUE(stack.canRedo());
    ASSERT_TRUE(stack.redo());
    EXPECT_EQ(stack.count(), count);
}

class Panels : public Document {
protected:
    // Null when the element's controller is of another type, so the type asked for must match the
    // kind of brush or element.
    template <class Ctrl>
    Ctrl *controllerOf(const ConstElementPtr &e)
    {
        return qobject_cast<Ctrl *>(map->controller(e));
    }
    // The pin goes straight into the tree without a step, so the stack is as before when the test
    // starts.
    KPinCtrl *newPin()
    {
        const PinPtr pin = pinIn(env->map()->root(), "p");
        return controllerOf<KPinCtrl>(pin);
    }
    // Goes through the controller's own factory, so it also checks that the controller makes the
    // expected kind of panel. The caller owns the result.
    template <class W>
    std::unique_ptr<W> panelOf(KElementCtrl *ctrl)
    {
        std::unique_ptr<W> w(dynamic_cast<W *>(ctrl->createPropertiesWidget()));
        EXPECT_TRUE(w);
        return w;
    }
};

TEST_F(Panels, TheResolutionComboOffersTheStandardSizesAndTheBrushsOwn)
{
    map->background()->setSize(3000, 1500);
    auto *ctrl = controllerOf<KColorCtrl>(map->background());
    auto panel = panelOf<ColorBrushWidget>(ctrl);
    KComboBox *combo = panel->resolutionCombo();
    ASSERT_TRUE(combo);
    // The brush's 3000 x 1500 is sorted in by size between the four standard ones, which puts it
    // at index 1.
    EXPECT_EQ(itemTexts(combo), QStringList({"2000 x 1000", "3000 x 1500", "4000 x 2000", "8000 x 4000",
                                             "10000 x 5000"}));
    EXPECT_EQ(combo->currentIndex(), 1);
    // Filling and selecting while the panel is built must not count as a choice by the user.
    EXPECT_EQ(stack.count(), 0);
    panel->show();
    combo->setFocus();
    // One key press moves from index 1 to index 2, the 4000 x 2000 item.
    QTest::keyClick(combo, Qt::Key_Down);
    ASSERT_EQ(stack.count(), 1);
    EXPECT_EQ(stack.command(0)->text(), "HDR Image Size");
    EXPECT_EQ(map->background()->size(), std::make_pair(4000, 2000));
    // The item for the old size stays in the list after another is chosen, so the indexes do not
    // shift under the user.
    EXPECT_EQ(combo->count(), 5);
    EXPECT_EQ(combo->currentText(), "4000 x 2000");
    expectQuietUndoRedo(stack);
    // A standard size alone: the four items, the second selected.
    map->background()->setSize(4000, 2000);
    auto fresh = panelOf<ColorBrushWidget>(ctrl);
    // A new panel lists the four standard sizes alone, as 4000 x 2000 is one of them.
    EXPECT_EQ(fresh->resolutionCombo()->count(), 4);
    EXPECT_EQ(fresh->resolutionCombo()->currentIndex(), 1);
}

TEST_F(Panels, WheelsShowTwiceTheAngleRoundedHalfUpAndDragAsOneStep)
{
    struct Case {
        float degrees;
        int wheel;
    };
    // Doubled and rounded half up: 1.25 gives 2.5 and so 3, while -1.25 gives -2.5 and so -2.
    // Rounding away from zero would give -3 there. 10.3 gives 20.6 and so 21.
    for (const Case c : {Case{1.25f, 3}, Case{-1.25f, -2}, Case{10.3f, 21}, Case{0.f, 0}, Case{-0.3f, -1}})
        EXPECT_EQ(BrushWidget::wheelValue(c.degrees), c.wheel) << c.degrees;

    const BrushPtr image = map->setBackgroundImage("sky.hdr");
    // Setting the image background was a step of its own; drop it so that the count below is the
    // wheel's.
    stack.clear();
    image->setTilt(10.3f, 0.f);
    auto panel = panelOf<ImageBrushWidget>(map->controller(image));
    ASSERT_TRUE(panel->rotationWheel());
    EXPECT_EQ(panel->rotationWheel()->value(), 21);
    EXPECT_EQ(panel->rotationEdit()->text().left(4), "10.3");
    // The wheel can only show half degrees. Were its 21 written back, the brush would turn from
    // 10.3 to 10.5 just by opening the panel.
    EXPECT_EQ(stack.count(), 0);
    panel->rotationWheel()->setValue(91);
    panel->rotationWheel()->setValue(92);
    // The two wheel values merge into one step. The last one, 92, stands for 46 degrees.
    ASSERT_EQ(stack.count(), 1);
    EXPECT_EQ(stack.command(0)->text(), "HDRI Transform");
    EXPECT_FLOAT_EQ(image->tiltAzimuth(), 46.f);
    EXPECT_EQ(panel->rotationWheel()->value(), 92);
    ASSERT_TRUE(stack.undo());
    // Undo skips the value 91 in between and returns to the angle before the drag, whose 20.6 is
    // shown as 21.
    EXPECT_EQ(panel->rotationWheel()->value(), 21);
    EXPECT_EQ(stack.count(), 1);
    EXPECT_TRUE(stack.canRedo());
}

TEST_F(Panels, TheColourAdjustmentShowsTheModifierAndReportsOnlyUserEdits)
{
    KColorModifierWidget w(nullptr);
    QSignalSpy spy(&w, &KColorModifierWidget::modifierChanged);
    EXPECT_FLOAT_EQ(w.brightnessEdit()->value(), 1.f);
    EXPECT_DOUBLE_EQ(w.saturationSlider()->value(), 50.0);
    // Saturation -1 to 1 is shown as 0 to 100, so 0 sits at 50. Hue 0 to 1 is shown in degrees:
    // 0.25 gives 90.
    for (const auto &c : {std::make_pair(-1.f, 0.0), std::make_pair(0.f, 50.0), std::make_pair(1.f, 100.0)}) {
        ColorModifier m;
        m.saturation = c.first;
        m.hue = 0.25f;
        w.setModifier(m);
        EXPECT_DOUBLE_EQ(w.saturationSlider()->value(), c.second);
        EXPECT_DOUBLE_EQ(w.hueSlider()->value(), 90.0);
    }
    // Three calls of setModifier() and no signal. A panel syncing from its element would otherwise
    // push a command for what it was just shown.
    EXPECT_EQ(spy.count(), 0);
    w.hueSlider()->slider()->setValue(180);
    EXPECT_EQ(spy.count(), 1);
    // 180 of 360 degrees is a hue of 0.5.
    EXPECT_FLOAT_EQ(w.modifier().hue, 0.5f);
    // Brightness alone: the other values stay as last set.
    KColorModifierWidget one(KColorModifierWidget::Brightness, nullptr);
    ColorModifier m;
    m.hue = 0.1f;
    m.saturation = 0.3f;
    m.setGamma(0.5f);
    one.setModifier(m);
    // There is no hue slider to read from, so the widget has to keep the hue, saturation and gamma
    // it was given and hand them back with the brightness.
    EXPECT_FALSE(one.hueSlider());
    EXPECT_FLOAT_EQ(one.modifier().hue, 0.1f);
    EXPECT_FLOAT_EQ(one.modifier().saturation, 0.3f);
    EXPECT_NEAR(one.modifier().gamma(), 0.5f, 1e-6f);
    one.show();
    typeInto(one.brightnessEdit()->lineEdit(), "-2");
    // Without the NegativeBrightness flag the typed -2 is raised to 0. The second widget below,
    // with the flag, lets it through.
    EXPECT_FLOAT_EQ(one.modifier().gain, 0.f);
    KColorModifierWidget negative(KColorModifierWidget::Brightness | KColorModifierWidget::NegativeBrightness,
                                  nullptr);
    negative.show();
    typeInto(negative.brightnessEdit()->lineEdit(), "-2");
    EXPECT_FLOAT_EQ(negative.modifier().gain, -2.f);
}

TEST_F(Panels, ThePinPanelListsTheFalloffsOfItsShapeAndFollowsTheShape)
{
    KPinCtrl *pin = newPin();
    auto panel = std::make_unique<PinProperties>(pin);
    panel->show();
    KComboBox *modes = panel->falloffModeCombo();
    EXPECT_EQ(itemTexts(modes), QStringList({"From Edge", "Linear", "Quadratic", "Exponential", "Circular"}));
    // The button ids follow the shapes: 1 is the circle and 0 the rectangle.
    EXPECT_TRUE(panel->shapeButtons()->button(1)->isChecked());
    EXPECT_TRUE(panel->radiusEdit()->isVisible());
    EXPECT_FALSE(panel->sizeWidget()->isVisible());
    EXPECT_FALSE(panel->cornerEdit()->isVisible());
    EXPECT_FALSE(panel->angleEdit()->isVisible());
    clickButton(panel->halfBox());
    EXPECT_TRUE(pin->pin()->isHalf());
    // The angle edit appears with the half circle; a full circle looks the same at any angle.
    EXPECT_TRUE(panel->angleEdit()->isVisible());
    const int before = stack.count();
    // The current shape's button pushes nothing.
    clickButton(panel->shapeButtons()->button(1));
    EXPECT_EQ(stack.count(), before);
    clickButton(panel->shapeButtons()->button(0));
    EXPECT_EQ(stack.count(), before + 1);
    EXPECT_EQ(pin->pin()->shape(), PinShape::Rectangle);
    // A rectangle gets one more entry, "Rectangular", in second place. An item's index thus means
    // a different falloff for each shape, so the list is rebuilt when the shape changes.
    EXPECT_EQ(itemTexts(modes),
              QStringList({"From Edge", "Rectangular", "Linear", "Quadratic", "Exponential", "Circular"}));
    EXPECT_FALSE(panel->radiusEdit()->isVisible());
    EXPECT_TRUE(panel->sizeWidget()->isVisible());
    EXPECT_TRUE(panel->cornerEdit()->isVisible());
    expectQuietUndoRedo(stack);
    // The helper left the shape step redone, so this undo brings back the circle and its five
    // entries.
    ASSERT_TRUE(stack.undo());
    EXPECT_EQ(modes->count(), 5);
    EXPECT_TRUE(panel->shapeButtons()->button(1)->isChecked());
}

TEST_F(Panels, TheFalloffKindSwitchesTheFalloffRange)
{
    KPinCtrl *pin = newPin();
    pin->pin()->setFalloffType(Falloff::RadialEdge);
    auto fresh = std::make_unique<PinProperties>(pin);
    // The first item selected by the first sync keeps the built limits.
    EXPECT_EQ(fresh->falloffModeCombo()->currentIndex(), 0);
    // The same kind reached through the combo further down gives a limit of 100. Opening a panel
    // on it and switching to it are separate cases.
    EXPECT_EQ(fresh->falloffEdit()->upperLimit(), std::numeric_limits<float>::infinity());
    pin->pin()->setFalloffType(Falloff::RadialLinear);
    auto panel = std::make_unique<PinProperties>(pin);
    EXPECT_EQ(panel->falloffModeCombo()->currentText(), "Linear");
    // Linear falloff has a fixed range that ends at 1, so the slider must not stretch when a
    // larger value is typed.
    EXPECT_EQ(panel->falloffEdit()->upperLimit(), 1.f);
    EXPECT_FALSE(panel->falloffEdit()->autoScaleRange());
    panel->show();
    panel->falloffModeCombo()->setFocus();
    // Up goes from "Linear" at index 1 to "From Edge" at index 0, and this time the range follows.
    QTest::keyClick(panel->falloffModeCombo(), Qt::Key_Up);
    EXPECT_EQ(pin->pin()->falloffType(), Falloff::RadialEdge);
    EXPECT_EQ(panel->falloffEdit()->upperLimit(), 100.f);
    EXPECT_TRUE(panel->falloffEdit()->autoScaleRange());
    // A kind the list does not hold selects nothing and switches the range.
    ASSERT_TRUE(pin->pin()->setFalloffType(Falloff::None));
    auto outline = std::make_unique<PinProperties>(pin);
    // Index -1 leaves the combo without a selection, so the panel does not pretend that the pin
    // has one of the listed kinds.
    EXPECT_EQ(outline->falloffModeCombo()->currentIndex(), -1);
    EXPECT_EQ(outline->falloffEdit()->upperLimit(), 100.f);
}

TEST_F(Panels, ThePinsPositionEditsWrapAndADragElsewhereUpdatesThemQuietly)
{
    KPinCtrl *pin = newPin();
    auto panel = std::make_unique<PinProperties>(pin);
    panel->show();
    typeInto(panel->azimuthEdit()->lineEdit(), "180");
    // Azimuth runs from -180 up to but not including 180, so 180 becomes -180, and the edit shows
    // the wrapped value too.
    EXPECT_FLOAT_EQ(pin->pin()->azimuth(), -180.f);
    EXPECT_FLOAT_EQ(panel->azimuthEdit()->value(), -180.f);
    const int count = stack.count();
    // Canvas points have y pointing down: y -20 is an elevation of +20.
    pin->moveTo(QPointF(30, -20));
    EXPECT_FLOAT_EQ(panel->azimuthEdit()->value(), 30.f);
    EXPECT_FLOAT_EQ(panel->elevationEdit()->value(), 20.f);
    // The drag's step merges into the typed move: both are "Pin Move".
    EXPECT_EQ(stack.count(), count);
    expectQuietUndoRedo(stack);
}

TEST_F(Panels, LockedElementsDisableTheirPanels)
{
    KPinCtrl *pin = newPin();
    auto panel = std::make_unique<PinProperties>(pin);
    // This panel takes the map controller and not a brush's, since the background brush can be
    // replaced while the panel is open.
    auto background = std::make_unique<BackgroundProperties>(map);
    EXPECT_TRUE(panel->isEnabled());
    EXPECT_TRUE(background->isEnabled());
    pin->setLocked(true);
    EXPECT_FALSE(panel->isEnabled());
    ASSERT_TRUE(panel->brushPanel());
    // The nested brush panel edits the same pin, so the lock has to reach it as well.
    EXPECT_FALSE(panel->brushPanel()->isEnabled());
    pin->setLocked(false);
    EXPECT_TRUE(panel->isEnabled());
    map->controller(map->background())->setLocked(true);
    EXPECT_FALSE(background->isEnabled());
    map->controller(map->background())->setLocked(false);
    EXPECT_TRUE(background->isEnabled());
    // A pin in a locked group.
    const GroupPtr group = groupIn(env->map()->root(), "g");
    auto *inner = controllerOf<KPinCtrl>(pinIn(group, "q"));
    map->controller(group)->setLocked(true);
    // The pin is not locked itself; its group is. The panel is built after the locking, so it must
    // read the inherited lock at the start and not wait for a change.
    EXPECT_FALSE(std::make_unique<PinProperties>(inner)->isEnabled());
}

TEST_F(Panels, TheColourPanelPushesColoursAndShowsTheOldOneAfterUndo)
{
    auto *ctrl = controllerOf<KColorCtrl>(map->background());
    auto panel = panelOf<ColorBrushWidget>(ctrl);
    EXPECT_FALSE(panel->blendModeCombo());
    EXPECT_TRUE(panel->resolutionCombo());
    const vyrColor old = std::static_pointer_cast<BrushColor>(map->background())->color();
    panel->colorWidget()->setColor(KColor(vyrColor(0.2f, 0.4f, 0.6f)));
    // Setting the swatch from code pushes nothing. The colorUpdated signal below stands for the
    // user's edit and is what makes the step.
    EXPECT_EQ(stack.count(), 0);
    emit panel->colorWidget()->colorUpdated(panel->colorWidget()->color());
    ASSERT_EQ(stack.count(), 1);
    EXPECT_EQ(stack.command(0)->text(), "Color");
    expectQuietUndoRedo(stack);
    ASSERT_TRUE(stack.undo());
    EXPECT_EQ(panel->colorWidget()->color().getVyrColor(), old);
    // A pin's colour panel: blend mode last, no resolution.
    auto pinPanel = panelOf<ColorBrushWidget>(newPin()->brushController());
    // Blend mode and resolution are the reverse of the background's: a pin is blended over what
    // lies below, and the size belongs to the whole map.
    EXPECT_TRUE(pinPanel->blendModeCombo());
    EXPECT_FALSE(pinPanel->resolutionCombo());
    EXPECT_FALSE(pinPanel->blurWidget()->isVisible());
}

TEST_F(Panels, ABackgroundGradientShowsLatitudesAndTypedOnesMoveTheStop)
{
    map->useGradientBackground();
    stack.clear();
    auto *ctrl = controllerOf<KGradientCtrl>(map->background());
    auto panel = panelOf<GradientBrushWidget>(ctrl);
    panel->show();
    EXPECT_EQ(panel->locationEdit()->label()->text(), "Latitude");
    EXPECT_FALSE(panel->angleEdit());
    KGradient *model = ctrl->gradient();
    ASSERT_EQ(model->stops().size(), 2u);
    model->setSelected(model->stopAt(0));
    // Latitude is the stop's place times 180 minus 90, so the ends 0 and 1 are shown as -90 and
    // 90.
    EXPECT_FLOAT_EQ(panel->locationEdit()->value(), -90.f);
    model->setSelected(model->stopAt(1));
    EXPECT_FLOAT_EQ(panel->locationEdit()->value(), 90.f);
    // Selecting a stop rewrites the location edit, which must not be taken for a typed value.
    EXPECT_EQ(stack.count(), 0);
    typeInto(panel->locationEdit()->lineEdit(), "0");
    auto brush = std::static_pointer_cast<BrushGradient>(map->background());
    EXPECT_FLOAT_EQ(brush->colorStops()[1].x, 0.5f);
    typeInto(panel->locationEdit()->lineEdit(), "45");
    // (45 + 90) / 180 = 0.75; the 0 typed before gave 90 / 180 = 0.5.
    EXPECT_FLOAT_EQ(brush->colorStops()[1].x, 0.75f);
    // Two stop edits are one step; the refill after undo pushes nothing and
    // shows the selected stop's place again.
    ASSERT_EQ(stack.count(), 1);
    EXPECT_EQ(stack.command(0)->text(), "Gradient Changed");
    ASSERT_TRUE(stack.undo());
    // The merged step goes back to the place before both edits and does not stop at 0.5.
    EXPECT_FLOAT_EQ(brush->colorStops()[1].x, 1.f);
    EXPECT_FLOAT_EQ(panel->locationEdit()->value(), 90.f);
    EXPECT_EQ(stack.count(), 1);
    ASSERT_TRUE(stack.redo());
    EXPECT_FLOAT_EQ(panel->locationEdit()->value(), 45.f);
    // The stop's colour through the view's colour swatch.
    emit panel->gradientView()->stopColorWidget()->colorUpdated(KColor(vyrColor(1, 0, 0)));
    EXPECT_EQ(brush->colorStops()[1].r, 1.f);
    // The new colour lands on stop 1, so that stop is still the selected one after undo and redo
    // have refilled the gradient.
    EXPECT_EQ(brush->colorStops()[1].g, 0.f);
}

TEST_F(Panels, APinGradientsAngleIsAStepOfItsOwn)
{
    KPinCtrl *pin = qobject_cast<KPinCtrl *>(map->controller(map->addGradientPin()));
    ASSERT_TRUE(pin);
    stack.clear();
    auto *ctrl = qobject_cast<KGradientCtrl *>(pin->brushController());
    ASSERT_TRUE(ctrl);
    auto panel = panelOf<GradientBrushWidget>(ctrl);
    panel->show();
    ASSERT_TRUE(panel->angleEdit());
    EXPECT_EQ(panel->locationEdit()->label()->text(), "Stop Location");
    // A pin can let the map show through, so its gradient has alpha stops.
    EXPECT_TRUE(ctrl->gradient()->features() & KGradient::AlphaStops);
    ctrl->gradient()->setSelected(ctrl->gradient()->stopAt(0));
    typeInto(panel->locationEdit()->lineEdit(), "0.2");
    typeInto(panel->angleEdit()->lineEdit(), "30");
    typeInto(panel->locationEdit()->lineEdit(), "0.3");
    // The two location edits would merge if they were neighbours, but the angle step between them
    // keeps them apart: three steps.
    EXPECT_EQ(stack.count(), 3);
    // Typing the angle that is already set is no change and makes no step.
    typeInto(panel->angleEdit()->lineEdit(), "30");
    EXPECT_EQ(stack.count(), 3);
    // With no stop selected the location edit changes nothing.
    ctrl->gradient()->setSelected(KGradientStop());
    // An empty stop clears the selection, so the typed 0.9 has no target.
    typeInto(panel->locationEdit()->lineEdit(), "0.9");
    EXPECT_EQ(stack.count(), 3);
}

TEST_F(Panels, TheImagePanelChangesFilesOnceEachAndCancelsQuietly)
{
    const BrushPtr image = map->setBackgroundImage("first.hdr");
    stack.clear();
    auto *ctrl = controllerOf<KImageCtrl>(image);
    auto panel = panelOf<ImageBrushWidget>(ctrl);
    EXPECT_FALSE(panel->blendModeCombo());
    EXPECT_TRUE(panel->blurWidget());
    // An unknown file has no size; the stored name is shown.
    EXPECT_FALSE(panel->imageSizeRow()->isVisibleTo(panel.get()));
    EXPECT_EQ(panel->fileDisplay()->filename(), "first.hdr");
    QString answer;
    QStringList titles;
    // The hook answers in place of the dialog. It captures answer by reference, so each assignment
    // below changes what the next openImage() gets.
    KFileDialog::setAnswerHook([&](const KFileDialog::Request &r) {
        titles << r.title;
        return answer;
    });
    // The answer is still unset, which acts as a cancelled dialog.
    panel->openImage();
    EXPECT_EQ(stack.count(), 0);
    answer = "first.hdr";
    panel->openImage();
    EXPECT_EQ(stack.count(), 0);
    answer = "second.hdr";
    panel->openImage();
    answer = "third.hdr";
    panel->openImage();
    // The hook is static and refers to locals of this test, so it has to be removed before they go
    // out of scope.
    KFileDialog::setAnswerHook({});
    EXPECT_EQ(titles.value(0), "Open Image");
    // Cancelling and picking the same file made no step. The two real changes made one each and
    // were not merged.
    ASSERT_EQ(stack.count(), 2);
    EXPECT_EQ(stack.command(1)->text(), "Change Image");
    EXPECT_EQ(panel->fileDisplay()->filename(), "third.hdr");
    expectQuietUndoRedo(stack);
    // The remove button of a background image makes it a colour background.
    emit panel->fileDisplay()->removeClicked();
    EXPECT_EQ(map->background()->kind(), int(KindColor));
}

TEST_F(Panels, TheCopyPanelMovesTheSourceAndSkipsItsOwnValues)
{
    KPinCtrl *pin = qobject_cast<KPinCtrl *>(map->controller(map->addCopyPin()));
    ASSERT_TRUE(pin);
    stack.clear();
    auto *ctrl = qobject_cast<KCopyCtrl *>(pin->brushController());
    ASSERT_TRUE(ctrl);
    auto panel = panelOf<CopyBrushWidget>(ctrl);
    panel->show();
    EXPECT_FALSE(panel->resolutionCombo());
    // Types the value the source already has, read from the brush so that the test does not depend
    // on the default.
    typeInto(panel->azimuthEdit()->lineEdit(), QString::number(double(ctrl->copyBrush()->sourceAzimuth())));
    EXPECT_EQ(stack.count(), 0);
    typeInto(panel->azimuthEdit()->lineEdit(), "40");
    typeInto(panel->inclinationEdit()->lineEdit(), "-20");
    // Azimuth and inclination merge into one step because both are "Copy Source"; the undo below
    // therefore takes back both.
    ASSERT_EQ(stack.count(), 1);
    EXPECT_EQ(stack.command(0)->text(), "Copy Source");
    // The position is a canvas point with y pointing down, so the inclination -20 becomes y 20.
    EXPECT_EQ(ctrl->sourcePosition(), QPointF(40, 20));
    expectQuietUndoRedo(stack);
}

TEST_F(Panels, TheCopySourceMarkerWrapsFollowsUndoAndHidesWithItsPin)
{
    KPinCtrl *pin = qobject_cast<KPinCtrl *>(map->controller(map->addCopyPin()));
    ASSERT_TRUE(pin);
    auto *ctrl = qobject_cast<KCopyCtrl *>(pin->brushController());
    ctrl->setSource(170.f, 10.f);
    stack.clear();
    // One scene unit per degree, with azimuth across and the poles at y -90 and 90.
    QGraphicsScene scene(-180, -90, 360, 180);
    auto *pinItem = dynamic_cast<PinItem *>(pin->createItem());
    ASSERT_TRUE(pinItem);
    scene.addItem(pinItem);
    CopySourceItem *marker = nullptr;
    for (QGraphicsItem *item : scene.items())
        if (auto *m = dynamic_cast<CopySourceItem *>(item))
            marker = m;
    ASSERT_TRUE(marker);
    // The marker stands in the scene on its own and not as a child of the pin's item, so the pin's
    // position does not shift it. This is also why it is looked up through the scene.
    EXPECT_EQ(marker->parentItem(), nullptr);
    EXPECT_EQ(marker->pos(), QPointF(170, -10));
    EXPECT_EQ(stack.count(), 0);
    // Drag steps past the right edge and above the top.
    marker->setPos(QPointF(175, -50));
    marker->setPos(QPointF(190, -100));
    // The azimuth wraps, 190 - 360 = -170, while the height is clamped, -100 to -90. The setter
    // has to correct the position itself, since a drag may leave the scene.
    EXPECT_EQ(marker->pos(), QPointF(-170, -90));
    ASSERT_EQ(stack.count(), 1);
    EXPECT_EQ(stack.command(0)->text(), "Copy Source");
    auto panel = panelOf<CopyBrushWidget>(ctrl);
    EXPECT_FLOAT_EQ(panel->azimuthEdit()->value(), -170.f);
    ASSERT_TRUE(stack.undo());
    // Undo of the merged drag returns the marker to its start, and the count below shows that
    // moving it back pushed nothing.
    EXPECT_EQ(marker->pos(), QPointF(170, -10));
    EXPECT_FLOAT_EQ(panel->azimuthEdit()->value(), 170.f);
    EXPECT_EQ(stack.count(), 1);
    pin->setLocked(true);
    // As the canvas does on the pin's change.
    pinItem->syncFromModel();
    EXPECT_FALSE(pinItem->isVisible());
    // With no parent link, Qt does not hide the marker together with the pin's item; the item has
    // to do that itself.
    EXPECT_FALSE(marker->isVisible());
    delete pinItem;
    // Deleting the pin's item must take the marker along, which Qt would do by itself only for a
    // child.
    EXPECT_TRUE(scene.items().isEmpty());
}

TEST_F(Panels, PanelsDoNothingOnceTheirControllerIsGone)
{
    KPinCtrl *pin = newPin();
    auto pinPanel = std::make_unique<PinProperties>(pin);
    auto *colour = qobject_cast<KColorCtrl *>(pin->brushController());
    auto colourPanel = panelOf<ColorBrushWidget>(colour);
    // Made by hand and not through the map, so that the test can delete the controller while its
    // panel lives on.
    auto *copy = new KCopyCtrl(BrushCopy::create(), map);
    auto copyPanel = panelOf<CopyBrushWidget>(copy);
    auto skyBrush = BrushSky::create();
    auto *sky = new KSkyCtrl(skyBrush, map);
    auto skyPanel = panelOf<SunSkyWidget>(sky);
    delete copy;
    delete sky;
    // This controller was obtained from the pin, so it goes before the pin does; afterwards the
    // pointer might no longer be valid.
    delete colour;
    delete pin;
    copyPanel->show();
    // Each edit below starts a handler in a panel whose controller is gone. The handlers have to
    // notice that and return.
    typeInto(copyPanel->azimuthEdit()->lineEdit(), "10");
    emit colourPanel->colorWidget()->colorUpdated(KColor(vyrColor(1, 0, 0)));
    skyPanel->timeSlider()->slider()->setValue(100);
    skyPanel->locationBox()->setCurrentIndex(3);
    pinPanel->syncFromModel();
    skyPanel->syncFromModel();
    // Reaching this line without a crash is half of the test; the untouched stack is the other
    // half.
    EXPECT_EQ(stack.count(), 0);
}

TEST_F(Panels, TheBackgroundKindComesBackWithItsEditsAndUndoReplacesThePanel)
{
    auto panel = std::make_unique<BackgroundProperties>(map);
    panel->show();
    EXPECT_TRUE(panel->colorButton()->isChecked());
    EXPECT_TRUE(dynamic_cast<ColorBrushWidget *>(panel->brushPanel()));
    clickButton(panel->gradientButton());
    const BrushPtr gradient = map->background();
    ASSERT_EQ(gradient->kind(), int(KindGradient));
    // Fetched again after the click, because a new background kind replaces the brush panel.
    auto *gradientPanel = dynamic_cast<GradientBrushWidget *>(panel->brushPanel());
    ASSERT_TRUE(gradientPanel);
    KGradient *model = controllerOf<KGradientCtrl>(gradient)->gradient();
    model->setSelected(model->stopAt(1));
    typeInto(gradientPanel->locationEdit()->lineEdit(), "30");
    clickButton(panel->colorButton());
    EXPECT_EQ(map->background()->kind(), int(KindColor));
    clickButton(panel->gradientButton());
    // Pointers are compared, so this must be the same brush and not an equal copy. Its stop is
    // still at (30 + 90) / 180.
    EXPECT_EQ(map->background().get(), gradient.get());
    EXPECT_FLOAT_EQ(std::static_pointer_cast<BrushGradient>(gradient)->colorStops()[1].x, 120.f / 180.f);
    EXPECT_TRUE(panel->gradientButton()->isChecked());
    const int count = stack.count();
    EXPECT_EQ(stack.command(count - 1)->text(), "HDR Background Type");
    ASSERT_TRUE(stack.undo());
    EXPECT_EQ(map->background()->kind(), int(KindColor));
    EXPECT_TRUE(panel->colorButton()->isChecked());
    // Runs pending deleteLater() calls now, since the test has no event loop of its own to do it.
    // The check after it then sees the panel that is left once old ones are gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(dynamic_cast<ColorBrushWidget *>(panel->brushPanel()));
    EXPECT_EQ(stack.count(), count);
    // Sun and sky.
    clickButton(panel->skyButton());
    EXPECT_EQ(map->background()->kind(), int(KindSky));
    EXPECT_TRUE(dynamic_cast<SunSkyWidget *>(panel->brushPanel()));
    // No image background before: the dialog opens, and cancelling it
    // changes nothing.
    const int before = stack.count();
    QStringList titles;
    KFileDialog::setAnswerHook([&](const KFileDialog::Request &r) {
        titles << r.title;
        return QString();
    });
    clickButton(panel->imageButton());
    // The hook is taken away before the checks, as it holds a reference to titles.
    KFileDialog::setAnswerHook({});
    EXPECT_EQ(titles, QStringList({"Select Background Image"}));
    EXPECT_EQ(stack.count(), before);
    EXPECT_EQ(map->background()->kind(), int(KindSky));
}

TEST(Locations, TheTableHoldsItsEightyRowsExactly)
{
    const QVector<Location> &rows = locations();
    ASSERT_EQ(rows.size(), 80);
    EXPECT_EQ(rows[0].name, "Aarhus");
    EXPECT_EQ(rows[10].name, "Berlin");
    // Compared exactly and as floats, since locationName() needs the same values to find the row
    // again.
    EXPECT_EQ(rows[10].latitude, 52.3f);
    // Longitudes count positive to the west: Berlin, east of Greenwich, has a negative one.
    EXPECT_EQ(rows[10].longitude, -13.25f);
    EXPECT_EQ(rows[78].name, "York");
    EXPECT_EQ(rows[78].latitude, 40.47f);
    EXPECT_EQ(rows[78].longitude, 73.58f);
    EXPECT_EQ(rows[79].name, "Custom");
    EXPECT_EQ(rows[79].latitude, 0.f);
    // Stops at row 78, the last city. "Custom" is kept at the end of the table, outside the
    // alphabet.
    for (int i = 1; i < 79; ++i)
        EXPECT_LT(QString::compare(rows[i - 1].name, rows[i].name), 0) << i;
    // Every city is found again from its own coordinates.
    for (const Location &row : rows)
        EXPECT_EQ(locationName(row.latitude, row.longitude), row.name);
    EXPECT_EQ(locationName(52.3f, -13.25f), "Berlin");
    // 0.05 degrees off is no longer Berlin: the lookup does not search for the nearest city.
    EXPECT_EQ(locationName(52.3f, -13.2f), "Custom");
    EXPECT_TRUE(QVariant::fromValue(rows[3]).canConvert<Location>());
    EXPECT_NE(QMetaType::type("Location"), int(QMetaType::UnknownType));
}

TEST_F(Panels, TheSunSkyPanelShowsThePlaceAndChoosingOneIsOneStep)
{
    auto *ctrl = controllerOf<KSkyCtrl>(map->useSkyBackground());
    ASSERT_TRUE(ctrl);
    stack.clear();
    ctrl->brush()->setLocation(52.3f, -13.25f);
    auto panel = panelOf<SunSkyWidget>(ctrl);
    panel->show();
    EXPECT_EQ(panel->locationBox()->currentText(), "Berlin");
    EXPECT_EQ(panel->locationBox()->count(), 80);
    ctrl->brush()->setLocation(52.3f, -13.2f);
    panel->syncFromModel();
    EXPECT_EQ(panel->locationBox()->currentText(), "Custom");
    // Showing "Custom" must not apply that row's own coordinates, or a sync would move the brush
    // to (0, 0).
    EXPECT_EQ(ctrl->brush()->latitude(), 52.3f);
    EXPECT_EQ(ctrl->brush()->longitude(), -13.2f);
    EXPECT_EQ(stack.count(), 0);
    // Choosing "Custom" moves to (0, 0); undo brings the place back.
    ctrl->brush()->setLocation(52.3f, -13.25f);
    panel->syncFromModel();
    EXPECT_EQ(panel->locationBox()->currentText(), "Berlin");
    panel->locationBox()->setFocus();
    // End selects the last of the 80 rows, which is "Custom". As a user's choice it does apply the
    // row's coordinates.
    QTest::keyClick(panel->locationBox(), Qt::Key_End);
    EXPECT_EQ(ctrl->brush()->latitude(), 0.f);
    // Starting from 1 makes sure that the zeros below were written by coordinates() and are not
    // left over.
    float lat = 1, lon = 1;
    panel->coordinateEdit()->coordinates(lat, lon);
    EXPECT_EQ(lat, 0.f);
    EXPECT_EQ(lon, 0.f);
    // Latitude and longitude change together in one step, so one undo restores the place.
    ASSERT_EQ(stack.count(), 1);
    ASSERT_TRUE(stack.undo());
    EXPECT_EQ(ctrl->brush()->latitude(), 52.3f);
    EXPECT_EQ(stack.count(), 1);
    EXPECT_EQ(panel->locationBox()->currentText(), "Berlin");
    float back = 0;
    panel->coordinateEdit()->coordinates(back, lon);
    // The coordinate edit has to follow the undo too, not just the combo.
    EXPECT_EQ(back, 52.3f);
}

TEST_F(Panels, TheSunSkyPanelSetsTheTimeOrTheCustomSunAndFollowsUndo)
{
    auto *ctrl = controllerOf<KSkyCtrl>(map->useSkyBackground());
    stack.clear();
    auto panel = panelOf<SunSkyWidget>(ctrl);
    panel->show();
    EXPECT_TRUE(panel->timeSlider()->isVisible());
    EXPECT_FALSE(panel->azimuthSlider()->isVisible());
    EXPECT_TRUE(panel->dateEdit()->isVisible());
    panel->timeSlider()->slider()->setValue(12 * 60);
    panel->timeSlider()->slider()->setValue(18 * 60);
    // The slider counts minutes: 18 * 60 = 1080 is shown as 18 hours.
    EXPECT_FLOAT_EQ(ctrl->brush()->time(), 18.f);
    const int count = stack.count();
    // How many steps the two slider moves make is left open here; the checks below need at least
    // one to undo.
    EXPECT_GE(count, 1);
    ASSERT_TRUE(stack.undo());
    EXPECT_NE(ctrl->brush()->time(), 18.f);
    // The time after undo is compared with the brush and not with a number, so the test does not
    // depend on the default time.
    EXPECT_FLOAT_EQ(panel->timeSlider()->hours(), ctrl->brush()->time());
    EXPECT_EQ(stack.count(), count);
    ASSERT_TRUE(stack.redo());
    // A custom sun position replaces the time, so the time slider gives way to azimuth and
    // inclination.
    clickButton(panel->customBox());
    EXPECT_TRUE(ctrl->brush()->hasCustomSunPosition());
    EXPECT_FALSE(panel->timeSlider()->isVisible());
    EXPECT_TRUE(panel->azimuthSlider()->isVisible());
    EXPECT_TRUE(panel->inclinationSlider()->isVisible());
    // Undoing the box swaps the sliders and redoing swaps them back; neither may push a step of
    // its own.
    expectQuietUndoRedo(stack);
    typeInto(panel->turbiditySlider()->lineEdit(), "4");
    EXPECT_FLOAT_EQ(ctrl->brush()->turbidity(), 4.f);
    expectQuietUndoRedo(stack);
}

} // namespace
} // namespace editortest
