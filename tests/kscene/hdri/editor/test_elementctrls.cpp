// Element, pin and brush controllers: their undoable setters, what they
// refuse, the context menu and the direction a click on the model points to.
#include <QtTest/QSignalSpy>
#include <QtWidgets/QAction>
#include <QtWidgets/QMenu>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "editorfixture.h"
#include "kscene/hdri/editor/commands/commandids.h"
#include "kscene/hdri/editor/controllers/kbrushctrl.h"
#include "kscene/hdri/editor/controllers/kpinctrl.h"
#include "kscene/manipulators/picking/kimageclickcontext.h"

using namespace editortest;

namespace {

// Drives the element, pin and brush controllers on a live document and checks both the model and
// the undo stack after their setters: how many steps were pushed, under which id and text, and
// what undo and redo leave behind. The tests put pins and groups straight into the model, which
// adds no step, then fetch the matching controller from the map and edit through it. Locks set
// directly on the model likewise prepare a case without touching the stack. A table of properties
// near the end puts pins and brushes through one shared edit, undo and redo cycle.
class ElementCtrls : public Document {
protected:
    GroupPtr root() { return env->map()->root(); }
    // The cast is unchecked: it relies on the map handing out a KPinCtrl for a pin, and brushCtrl
    // relies in the same way on a KBrushCtrl for a brush.
    KPinCtrl *pinCtrl(const PinPtr &pin) { return static_cast<KPinCtrl *>(map->controller(pin)); }
    KBrushCtrl *brushCtrl(const BrushPtr &brush) { return static_cast<KBrushCtrl *>(map->controller(brush)); }
    // The pin is appended to the group itself, not through a controller, so the first step on the
    // stack is the test's own edit.
    PinPtr rectangle(const std::string &name)
    {
        const PinPtr pin = Pin::create(BrushColor::create(1, 1, 1), PinShape::Rectangle);
        pin->setName(name);
        root()->append(pin);
        return pin;
    }
    // Fills a fresh menu on each call, so the texts reflect the element's state at that moment. A
    // disabled action gets " (off)" appended, which lets one list comparison cover order, wording
    // and availability.
    QStringList menuTexts(KElementCtrl *ctrl)
    {
        QMenu menu;
        ctrl->fillContextMenu(&menu);
        QStringList texts;
        for (QAction *a : menu.actions())
            texts << a->text() + (a->isEnabled() ? "" : " (off)");
        return texts;
    }
    // The vectors are stored as given, without normalising, so a test can pass scaled or zero
    // ones.
    static KImageClickData click(double nx, double ny, double nz, double dx, double dy, double dz)
    {
        KImageClickData c;
        c.normal[0] = nx;
        c.normal[1] = ny;
        c.normal[2] = nz;
        c.direction[0] = dx;
        c.direction[1] = dy;
        c.direction[2] = dz;
        return c;
    }
};

// NaN compares false with everything, itself included, so neither a range check nor a comparison
// with the current value is sure to stop it; the setters have to refuse it as a case of its own.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

} // namespace

TEST_F(ElementCtrls, SerialsKeepIncreasingAcrossMaps)
{
    KElementCtrl *first = map->controller(pinIn(root(), "A"));
    KElementCtrl *second = map->controller(pinIn(root(), "B"));
    ASSERT_TRUE(first && second);
    EXPECT_GT(first->serial(), 0);
    EXPECT_GT(second->serial(), first->serial());
    // A second map with its own elements. Its serial must still exceed those of the first map, so
    // the numbering can't restart with each map.
    KMapCtrl other(Map::create(nullptr));
    EXPECT_GT(other.controller(other.background())->serial(), second->serial());
    EXPECT_EQ(map->controllerById(first->serial()), first);
    EXPECT_EQ(map->controller(root()->child(0)), first) << "one controller per element";
}

TEST_F(ElementCtrls, NamesAndShowingAreSteps)
{
    const PinPtr pin = pinIn(root(), "A");
    KElementCtrl *ctrl = map->controller(pin);
    // Setting the name it already has returns false and pushes nothing, which is why the rename
    // below is command 0.
    EXPECT_FALSE(ctrl->setName("A"));
    EXPECT_TRUE(ctrl->setName("Key"));
    EXPECT_EQ(stack.command(0)->id(), CmdElementName);
    EXPECT_FALSE(ctrl->setEnabled(true));
    EXPECT_TRUE(ctrl->setEnabled(false));
    EXPECT_EQ(stack.command(1)->id(), CmdElementEnabled);
    ctrl->setLocked(true);
    EXPECT_EQ(stack.command(2)->id(), CmdElementLocked);
    EXPECT_FALSE(ctrl->setName("Other"));
    // The pin is hidden by now, so showing it would be a real change; only the lock can be the
    // reason for the refusal.
    EXPECT_FALSE(ctrl->setEnabled(true));
    EXPECT_EQ(stack.count(), 3);
    // The steps come off in reverse: first the lock, then the hiding, then the name.
    stack.undo();
    stack.undo();
    stack.undo();
    EXPECT_EQ(pin->name(), "A");
    EXPECT_EQ(ctrl->name(), QStringLiteral("A"));
    EXPECT_TRUE(pin->isEnabled());
    EXPECT_FALSE(pin->isLocked());

    KElementCtrl *background = map->controller(map->background());
    EXPECT_EQ(background->name(), QStringLiteral("Background"));
    EXPECT_FALSE(background->setName("Sky"));
    EXPECT_TRUE(background->icon().isNull());

    // Locked through the map.
    env->setLocked(true);
    // The pin is unlocked and enabled again after the undos, so this refusal comes from the lock
    // on the map alone.
    EXPECT_FALSE(ctrl->setEnabled(false));
    env->setLocked(false);
}

TEST_F(ElementCtrls, TheContextMenuFollowsLocksAndVisibility)
{
    const GroupPtr group = groupIn(root(), "G");
    const PinPtr pin = pinIn(group, "P");
    KElementCtrl *ctrl = map->controller(pin);
    EXPECT_EQ(menuTexts(ctrl), (QStringList{"Lock", "Duplicate", "Delete", "Hide"}));
    group->setLocked(true);
    // The pin's own lock flag is off, yet the menu goes by the group's lock: it offers "Unlock"
    // and disables Delete and Hide, while Duplicate stays available.
    EXPECT_EQ(menuTexts(ctrl), (QStringList{"Unlock", "Duplicate", "Delete (off)", "Hide (off)"}));
    ctrl->setLocked(false);
    EXPECT_EQ(stack.count(), 0) << "its own flag was already off";
    group->setLocked(false);
    group->setEnabled(false);
    // The same rule for visibility: the pin is enabled itself, but counts as hidden because its
    // group is.
    EXPECT_EQ(menuTexts(ctrl), (QStringList{"Lock", "Duplicate", "Delete", "Show"}));
    QMenu menu;
    ctrl->fillContextMenu(&menu);
    // Actions are picked by position in the order checked above: 3 is Hide or Show, 1 is
    // Duplicate.
    menu.actions().at(3)->trigger();
    EXPECT_EQ(stack.count(), 0) << "enabled already; its group hides it";
    menu.actions().at(1)->trigger();
    EXPECT_EQ(names(*group), (std::vector<std::string>{"P", "P #1"}));
    EXPECT_EQ(menuTexts(map->controller(map->background())), (QStringList{"Lock"}));
}

TEST_F(ElementCtrls, ChangesReportedOnceAndReadBackOnUndo)
{
    const PinPtr pin = pinIn(root(), "A");
    KElementCtrl *ctrl = map->controller(pin);
    QSignalSpy changed(ctrl, &KElementCtrl::changed);
    ctrl->setName("B");
    EXPECT_EQ(changed.count(), 1);
    stack.undo();
    // One signal came from the edit and the second from undoing it, so a listener hears about undo
    // without watching the stack.
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(ctrl->name(), QStringLiteral("A"));
}

TEST_F(ElementCtrls, WithoutAStackSettersApplyAtOnce)
{
    // This is the fixture's ctrl, not a pin or element controller as in the tests that declare a
    // local of that name.
    ctrl->setUndoStack(nullptr);
    const PinPtr pin = pinIn(root(), "A");
    pinCtrl(pin)->setRadius(50);
    EXPECT_EQ(pin->radius(), 50);
    brushCtrl(pin->brush())->setBlur(0.25f);
    EXPECT_EQ(pin->brush()->blur(), 0.25f);
    EXPECT_EQ(stack.count(), 0);
}

TEST_F(ElementCtrls, AClickOnTheModelPointsAlongItsMirror)
{
    const PinPtr pin = pinIn(root(), "A");
    KPinCtrl *ctrl = pinCtrl(pin);
    // The view direction d is reflected about the normal n as d - 2(d·n)n. Here d = (0, 0, -1) and
    // n = (0, 0, 1) give (0, 0, 1), which is azimuth 0 and inclination 0.
    EXPECT_EQ(ctrl->highlightDirection(click(0, 0, 1, 0, 0, -1)), QPointF(0, 0));
    // With d = (1, 0, 0) and n = (-1, 0, 0) the reflection is (-1, 0, 0), so negative x lies at
    // azimuth 90.
    const QPointF side = ctrl->highlightDirection(click(-1, 0, 0, 1, 0, 0));
    EXPECT_NEAR(side.x(), 90, 1e-9);
    EXPECT_NEAR(side.y(), 0, 1e-9);
    // Vectors of any length give the same direction.
    const QPointF scaled = ctrl->highlightDirection(click(-3, 0, 0, 0.5, 0, 0));
    EXPECT_NEAR(scaled.x(), 90, 1e-9);
    // Zero vectors have no length to divide by; the result must still be finite, or NaN could
    // reach the pin's position.
    const QPointF zero = ctrl->highlightDirection(click(0, 0, 0, 0, 0, 0));
    EXPECT_TRUE(std::isfinite(zero.x()) && std::isfinite(zero.y()));

    // The pin follows the click, which is taken even when it stays.
    KImageClickData c = click(-1, 0, 0, 1, 0, 0);
    ctrl->setHighlight(c);
    EXPECT_TRUE(c.accepted);
    EXPECT_NEAR(pin->azimuth(), 90, 1e-4);
    const int steps = stack.count();
    KImageClickData again = click(-1, 0, 0, 1, 0, 0);
    // The pin is already there, so no step is pushed, but the click must still be marked as
    // accepted.
    ctrl->setHighlight(again);
    EXPECT_TRUE(again.accepted);
    EXPECT_EQ(stack.count(), steps);
}

TEST_F(ElementCtrls, PinSettersAndWhatTheyRefuse)
{
    const PinPtr pin = pinIn(root(), "A");
    KPinCtrl *ctrl = pinCtrl(pin);
    ctrl->setSize(50, 60);
    EXPECT_EQ(stack.count(), 0) << "a circle has no size";
    ctrl->setRadius(-1);
    ctrl->setRadius(kNaN);
    ctrl->setPosition(kNaN, 0);
    ctrl->setRotation(std::numeric_limits<float>::infinity());
    EXPECT_EQ(stack.count(), 0);
    // Too large a radius is clamped rather than refused: 200 becomes 180 and the step is pushed.
    ctrl->setRadius(200);
    EXPECT_EQ(stack.undoText(), QStringLiteral("Pin Radius"));
    EXPECT_EQ(pin->radius(), 180);
    EXPECT_FALSE(ctrl->setFalloffMode(Falloff(256)));
    // 32 is the falloff a new rectangle carries; a circle refuses it.
    EXPECT_FALSE(ctrl->setFalloffMode(Falloff(32)));
    EXPECT_TRUE(ctrl->setFalloffMode(Falloff(512)));
    // Rotation wraps instead of clamping: 190 - 360 = -170.
    ctrl->setRotation(190);
    EXPECT_EQ(pin->rotation(), -170);
    EXPECT_EQ(stack.command(stack.count() - 1)->id(), CmdPinAngle);

    const int before = stack.count();
    ctrl->makeCircle();
    EXPECT_EQ(stack.count(), before) << "a circle already";
    ctrl->makeRectangle();
    ctrl->setHalf(true);
    // A shared id alone would allow the two to merge, and a single undo would then take back both
    // the shape and the half setting.
    EXPECT_EQ(stack.count(), before + 2) << "shape and half share an id but not a step";
    EXPECT_EQ(stack.command(before)->id(), CmdPinShapeOrHalf);
    EXPECT_EQ(stack.command(before + 1)->id(), CmdPinShapeOrHalf);

    const PinPtr locked = pinIn(root(), "L");
    locked->setLocked(true);
    pinCtrl(locked)->setRadius(10);
    pinCtrl(locked)->makeRectangle();
    EXPECT_EQ(stack.count(), before + 2);
}

TEST_F(ElementCtrls, MovesMergePerPin)
{
    const PinPtr a = pinIn(root(), "A");
    const PinPtr b = pinIn(root(), "B");
    pinCtrl(a)->setPosition(10, 5);
    pinCtrl(a)->setPosition(20, 6);
    EXPECT_EQ(stack.count(), 1);
    pinCtrl(b)->setPosition(1, 1);
    // The move of b lies between, so this one can't join a's earlier run: the stack holds a's
    // merged move, b's move and this one.
    pinCtrl(a)->setPosition(30, 7);
    EXPECT_EQ(stack.count(), 3);
    stack.undo();
    stack.undo();
    stack.undo();
    EXPECT_EQ(a->azimuth(), 0);
    EXPECT_EQ(a->inclination(), 0);

    // Screen position: inclination grows downwards.
    pinCtrl(a)->setPosition(30, 45);
    // position() negates the inclination, 45 becoming -45, and moveTo() takes the same convention.
    // Moving to the point just read is therefore no change and adds no step.
    EXPECT_EQ(pinCtrl(a)->position(), QPointF(30, -45));
    const int steps = stack.count();
    pinCtrl(a)->moveTo(QPointF(30, -45));
    EXPECT_EQ(stack.count(), steps);
}

TEST_F(ElementCtrls, UndoingAShapeChangeGivesTheFalloffBack)
{
    const PinPtr pin = rectangle("R");
    ASSERT_EQ(int(pin->falloffType()), 32);
    pinCtrl(pin)->makeCircle();
    EXPECT_EQ(pin->shape(), PinShape::Circle);
    // Changing the shape also replaces the falloff, 32 by 19, so the command has to remember both
    // for undo to restore the rectangle fully.
    EXPECT_EQ(int(pin->falloffType()), 19);
    stack.undo();
    EXPECT_EQ(pin->shape(), PinShape::Rectangle);
    EXPECT_EQ(int(pin->falloffType()), 32);
    stack.redo();
    EXPECT_EQ(int(pin->falloffType()), 19);
}

TEST_F(ElementCtrls, BrushSettersMergeWhileTheSameBrushIsEdited)
{
    const PinPtr a = pinIn(root(), "A");
    const PinPtr b = pinIn(root(), "B");
    KBrushCtrl *first = brushCtrl(a->brush());
    KBrushCtrl *second = brushCtrl(b->brush());
    EXPECT_FALSE(first->isBackground());
    first->setBlur(0.3f);
    first->setBlur(0.5f);
    EXPECT_EQ(stack.count(), 1);
    EXPECT_EQ(stack.undoText(), QStringLiteral("Blur"));
    // A single undo skips the intermediate 0.3 and returns to the value from before the run.
    stack.undo();
    EXPECT_EQ(a->brush()->blur(), 0);
    // Without this redo the next push would discard the undone step, and the count below would be
    // 2 instead of 3.
    stack.redo();
    second->setBlur(0.1f);
    first->setBlur(0.2f);
    EXPECT_EQ(stack.count(), 3);
    first->setBlur(kNaN);
    EXPECT_EQ(stack.count(), 3);

    // The current blend mode is still a step, merging with one below it.
    const int steps = stack.count();
    first->setBlendMode(a->brush()->blendMode());
    EXPECT_EQ(stack.count(), steps + 1);
    EXPECT_EQ(stack.undoText(), QStringLiteral("Blend Mode"));
    first->setBlendMode(BlendMode::Screen);
    EXPECT_EQ(stack.count(), steps + 1);

    // The two angles are limited differently: azimuth wraps, 370 - 360 = 10, while inclination
    // clamps, 200 to 180.
    first->setTilt(370, 200);
    EXPECT_EQ(a->brush()->tiltAzimuth(), 10);
    EXPECT_EQ(a->brush()->tiltInclination(), 180);
    // Changing the azimuth alone must keep the inclination set before.
    first->setTiltAzimuth(45);
    EXPECT_EQ(a->brush()->tiltAzimuth(), 45);
    EXPECT_EQ(a->brush()->tiltInclination(), 180);
    EXPECT_EQ(stack.undoText(), QStringLiteral("HDRI Transform"));
}

TEST_F(ElementCtrls, AnImageSizeMustBeNewAndNotEmpty)
{
    const auto image = BrushImage::create("plate.png");
    const PinPtr pin = Pin::create(image, PinShape::Rectangle);
    root()->append(pin);
    KBrushCtrl *brush = brushCtrl(image);
    // Read instead of written as a number, so the test doesn't depend on the size a new image
    // brush starts with.
    const QSize now = brush->size();
    brush->setSize(QSize(0, 1000));
    brush->setSize(now);
    EXPECT_EQ(stack.count(), 0);
    brush->setSize(QSize(640, 320));
    EXPECT_EQ(stack.count(), 1);
    EXPECT_EQ(stack.undoText(), QStringLiteral("HDR Image Size"));
    EXPECT_EQ(brush->size(), QSize(640, 320));
    stack.undo();
    EXPECT_EQ(brush->size(), now);
}

namespace {

// One property of a pin or of its brush: two different values pushed in a
// row, and the value read back as text to see undo and redo.
struct PinSetting {
    const char *name;
    // Steps that share an id can still differ in text, as the shape and half settings of a pin do.
    KCommandId id;
    const char *text;
    // True if a second edit in a row joins the first step, false if it gets a step of its own.
    bool merges;
    // The pin has to be of a shape that accepts the setting; a circle, for example, ignores
    // setSize().
    PinShape shape;
    // The int is 0 for the first edit and 1 for the second. Edit 0 must differ from a new pin's
    // value and edit 1 from edit 0, or a setter may drop it as no change.
    std::function<void(KPinCtrl &, KBrushCtrl &, int)> set;
    // Text gives floats, pairs, enums and flags one comparable form.
    std::function<std::string(const Pin &)> read;
};

// std::to_string prints six decimals, so values chosen for the table have to differ by more than
// that.
std::string text(float v) { return std::to_string(v); }

// The table is built on the first call and shared afterwards. In most rows i shifts the value, as
// radius 40 then 41; "half" goes on and then off, so its second edit ends at the starting value,
// which works only because its steps don't merge.
const std::vector<PinSetting> &pinSettings()
{
    static const std::vector<PinSetting> table = {
        {"position", CmdPinMove, "Pin Move", true, PinShape::Circle,
         [](KPinCtrl &p, KBrushCtrl &, int i) { p.setPosition(10.f + i, 5.f + i); },
         [](const Pin &p) { return text(p.azimuth()) + "," + text(p.inclination()); }},
        {"radius", CmdPinRadius, "Pin Radius", true, PinShape::Circle,
         [](KPinCtrl &p, KBrushCtrl &, int i) { p.setRadius(40.f + i); }, [](const Pin &p) { return text(p.radius()); }},
        {"falloff", CmdPinFalloff, "Pin Falloff", true, PinShape::Circle,
         [](KPinCtrl &p, KBrushCtrl &, int i) { p.setFalloff(0.3f + 0.1f * i); },
         [](const Pin &p) { return text(p.falloff()); }},
        {"size", CmdPinSize, "Pin Size", true, PinShape::Rectangle,
         [](KPinCtrl &p, KBrushCtrl &, int i) { p.setSize(40.f + i, 20.f + i); },
         [](const Pin &p) { return text(p.width()) + "," + text(p.height()); }},
        {"falloff kind", CmdPinFalloffMode, "Pin Falloff Mode", true, PinShape::Circle,
         [](KPinCtrl &p, KBrushCtrl &, int i) { p.setFalloffMode(i == 0 ? Falloff::RadialLinear : Falloff::RadialGauss); },
         [](const Pin &p) { return std::to_string(int(p.falloffType())); }},
        {"corner radius", CmdPinCornerRadius, "Pin Corner Radius", true, PinShape::Rectangle,
         [](KPinCtrl &p, KBrushCtrl &, int i) { p.setCornerRadius(0.25f + 0.25f * i); },
         [](const Pin &p) { return text(p.cornerRadius()); }},
        {"half", CmdPinShapeOrHalf, "Pin Half", false, PinShape::Circle,
         [](KPinCtrl &p, KBrushCtrl &, int i) { p.setHalf(i == 0); },
         [](const Pin &p) { return std::to_string(p.isHalf()); }},
        {"rotation", CmdPinAngle, "Pin Angle", true, PinShape::Rectangle,
         [](KPinCtrl &p, KBrushCtrl &, int i) { p.setRotation(30.f + i); },
         [](const Pin &p) { return text(p.rotation()); }},
        {"blend mode", CmdBrushBlendMode, "Blend Mode", true, PinShape::Circle,
         [](KPinCtrl &, KBrushCtrl &b, int i) { b.setBlendMode(i == 0 ? BlendMode::Multiply : BlendMode::Screen); },
         [](const Pin &p) { return std::to_string(int(p.brush()->blendMode())); }},
        {"blur", CmdBrushBlur, "Blur", true, PinShape::Circle,
         [](KPinCtrl &, KBrushCtrl &b, int i) { b.setBlur(0.3f + 0.2f * i); },
         [](const Pin &p) { return text(p.brush()->blur()); }},
        {"colour adjustment", CmdBrushColorAdjust, "Color Adjust", true, PinShape::Circle,
         [](KPinCtrl &, KBrushCtrl &b, int i) {
             // Starts from the brush's current modifier and changes just gain and hue, 2 and 0.1
             // and then 3 and 0.2, so the remaining fields keep their values.
             ColorModifier m = b.brush()->colorModifier();
             m.gain = 2.f + i;
             m.hue = 0.1f * (i + 1);
             b.setColorModifier(m);
         },
         [](const Pin &p) { return text(p.brush()->colorModifier().gain) + "," + text(p.brush()->colorModifier().hue); }},
        {"tilt", CmdBrushTransform, "HDRI Transform", true, PinShape::Circle,
         [](KPinCtrl &, KBrushCtrl &b, int i) { b.setTilt(20.f + i, 10.f + i); },
         [](const Pin &p) { return text(p.brush()->tiltAzimuth()) + "," + text(p.brush()->tiltInclination()); }},
    };
    return table;
}

} // namespace

// Each pin and brush property is a command of its id and text; a run of
// edits of a merging one is one step whose undo restores the value from
// before the run, the others are a step each.
TEST_F(ElementCtrls, EveryPinAndBrushPropertyIsAStepOfItsKind)
{
    for (const PinSetting &s : pinSettings()) {
        // Adds the row's name to a failure message, since the rows share the same checks.
        SCOPED_TRACE(s.name);
        // A new pin for each row keeps values set by earlier rows out of this one's starting
        // state.
        const PinPtr pin = Pin::create(BrushColor::create(1, 1, 1), s.shape);
        root()->append(pin);
        KPinCtrl &ctrl = *pinCtrl(pin);
        KBrushCtrl &brush = *brushCtrl(pin->brush());
        // Makes command 0 below the first step of this row and the count this row's own.
        stack.clear();
        const std::string before = s.read(*pin);
        s.set(ctrl, brush, 0);
        const std::string first = s.read(*pin);
        EXPECT_NE(first, before) << "the push applied the change";
        s.set(ctrl, brush, 1);
        const std::string second = s.read(*pin);
        // An assertion that ends the test, because the checks that follow depend on this number of
        // steps.
        ASSERT_EQ(stack.count(), s.merges ? 1 : 2);
        EXPECT_EQ(stack.command(0)->id(), s.id);
        EXPECT_EQ(stack.command(0)->text(), QString::fromLatin1(s.text));
        stack.undo();
        // For radius, one undo drops both 40 and 41 and gives the original value; for half, it
        // takes back only the second edit.
        EXPECT_EQ(s.read(*pin), s.merges ? before : first);
        stack.redo();
        EXPECT_EQ(s.read(*pin), second);
        // Undoes whatever is left, one step for a merged run and two for the others, so both kinds
        // must end at the starting value.
        stack.setIndex(0);
        EXPECT_EQ(s.read(*pin), before);
    }
}
