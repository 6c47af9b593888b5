/*
 * Turns edits of a pin into undo commands and gives the canvas its view of the pin. Each setter
 * declares a local traits struct that says how one property is read from and written to a Pin,
 * refuses the edit when the pin is missing, locked or already has the value, and otherwise pushes
 * a state command. The pin is therefore changed through the command's set(), not by the setter
 * itself. Canvas drags and clicks in the rendered view both arrive at moveTo(), which goes through
 * setPosition() like a typed value. The editable() test has to come first in a guard, because the
 * tests after it dereference m_pin.
 */
#include "kscene/hdri/editor/controllers/kpinctrl.h"

#include <utility>

#include "kscene/hdri/brush.h"
#include "kscene/hdri/editor/canvas/pinitem.h"
#include "kscene/hdri/editor/commands/commandids.h"
#include "kscene/hdri/editor/commands/statecommand.h"
#include "kscene/hdri/editor/controllers/kmapctrl.h"
#include "kscene/hdri/editor/editorresources.h"
#include "kscene/hdri/editor/panels/pinproperties.h"
#include "kscene/manipulators/picking/kimageclickcontext.h"

namespace vyr {
namespace hdri {

namespace {

using FloatPair = std::pair<float, float>;

} // namespace

// The base is initialised before m_pin, so it receives the pointer before std::move empties the
// parameter.
KPinCtrl::KPinCtrl(PinPtr pin, KMapCtrl *parent) : KElementCtrl(pin, parent), m_pin(std::move(pin)) {}

QGraphicsItem *KPinCtrl::createItem() { return new PinItem(this); }

QIcon KPinCtrl::icon() const
{
    const int brush = m_pin && m_pin->brush() ? m_pin->brush()->kind() : 0;
    // A missing pin counts as a circle, so the icon choice below needs no further null test.
    const bool circle = !m_pin || m_pin->shape() == PinShape::Circle;
    // Image pins share one icon for both shapes; copy pins and the rest have one for each shape.
    if (brush == KindImage)
        return editorIcon(":/ui/hdrieditor/image_pin_icon.png");
    if (brush == KindCopy)
        return editorIcon(circle ? ":/ui/hdrieditor/copy_pin_icon.png" : ":/ui/hdrieditor/copy_pin_rectangular_icon.png");
    return editorIcon(circle ? ":/ui/hdrieditor/circular_pin_icon.png" : ":/ui/hdrieditor/rectangular_pin_icon.png");
}

void KPinCtrl::setHighlight(KImageClickData &click)
{
    const QPointF point = highlightDirection(click);
    // The click is taken even when the pin then stays where it is, for instance because it is
    // locked.
    click.accepted = true;
    moveTo(point);
}

QPointF KPinCtrl::position() const
{
    // Azimuth 45 and inclination 30 give the canvas point (45, -30); without a pin the point is
    // (0, 0).
    return m_pin ? QPointF(double(m_pin->azimuth()), -double(m_pin->inclination())) : QPointF();
}

void KPinCtrl::moveTo(const QPointF &point)
{
    // The inverse of position(): the canvas point (45, -30) becomes azimuth 45, inclination 30.
    setPosition(float(point.x()), float(-point.y()));
    if (m_pin)
        m_pin->markInteractiveChange();
}

QWidget *KPinCtrl::createPropertiesWidget() { return new PinProperties(this); }

KElementCtrl *KPinCtrl::brushController() const
{
    // Asking the map controller, rather than making one here, yields the controller already filed
    // for the brush if there is one.
    return m_pin && mapCtrl() ? mapCtrl()->controller(m_pin->brush()) : nullptr;
}

void KPinCtrl::makeCircle()
{
    // setShape() checks nothing itself, so the lock, the null pin and the unchanged shape have to
    // be ruled out here.
    if (editable() && m_pin->shape() != PinShape::Circle)
        setShape(PinShape::Circle);
}

void KPinCtrl::makeRectangle()
{
    if (editable() && m_pin->shape() != PinShape::Rectangle)
        setShape(PinShape::Rectangle);
}

void KPinCtrl::setPosition(float azimuth, float inclination)
{
    // Azimuth and inclination form one state, so a single undo step restores both.
    struct Move : MergingStateTraits<FloatPair> {
        static KCommandId id() { return CmdPinMove; }
        static QString text() { return KUndoCommand::tr("Pin Move"); }
        static FloatPair get(const Pin &p) { return {p.azimuth(), p.inclination()}; }
        static void set(const FloatPair &v, Pin &p) { p.setPosition(v.first, v.second); }
    };
    // The comparison is exact and both values must match to skip the push; a change of the azimuth
    // alone still makes a command.
    if (!editable() || !allFinite(azimuth, inclination) ||
        (azimuth == m_pin->azimuth() && inclination == m_pin->inclination()))
        return;
    push(newStateCommand<Move>(m_pin, FloatPair(azimuth, inclination)));
}

void KPinCtrl::setRadius(float radius)
{
    struct Radius : MergingStateTraits<float> {
        static KCommandId id() { return CmdPinRadius; }
        static QString text() { return KUndoCommand::tr("Pin Radius"); }
        static float get(const Pin &p) { return p.radius(); }
        static void set(const float &v, Pin &p) { p.setRadius(v); }
    };
    // Zero is a valid radius, a negative one is dropped silently. The finite test is needed
    // besides, as positive infinity would pass the sign test.
    if (!editable() || !allFinite(radius) || radius < 0 || radius == m_pin->radius())
        return;
    push(newStateCommand<Radius>(m_pin, radius));
}

void KPinCtrl::setFalloff(float falloff)
{
    struct Falloff : MergingStateTraits<float> {
        static KCommandId id() { return CmdPinFalloff; }
        static QString text() { return KUndoCommand::tr("Pin Falloff"); }
        static float get(const Pin &p) { return p.falloff(); }
        static void set(const float &v, Pin &p) { p.setFalloff(v); }
    };
    if (!editable() || !allFinite(falloff) || falloff == m_pin->falloff())
        return;
    push(newStateCommand<Falloff>(m_pin, falloff));
}

void KPinCtrl::setSize(float width, float height)
{
    struct Size : MergingStateTraits<FloatPair> {
        static KCommandId id() { return CmdPinSize; }
        static QString text() { return KUndoCommand::tr("Pin Size"); }
        static FloatPair get(const Pin &p) { return {p.width(), p.height()}; }
        static void set(const FloatPair &v, Pin &p) { p.setSize(v.first, v.second); }
    };
    // A circle ignores the call, whatever the values; for other shapes width and height are stored
    // as one state.
    if (!editable() || !allFinite(width, height) || m_pin->shape() == PinShape::Circle ||
        (width == m_pin->width() && height == m_pin->height()))
        return;
    push(newStateCommand<Size>(m_pin, FloatPair(width, height)));
}

bool KPinCtrl::setFalloffMode(Falloff mode)
{
    struct Mode : MergingStateTraits<Falloff> {
        static KCommandId id() { return CmdPinFalloffMode; }
        static QString text() { return KUndoCommand::tr("Pin Falloff Mode"); }
        static Falloff get(const Pin &p) { return p.falloffType(); }
        static void set(const Falloff &v, Pin &p) { p.setFalloffType(v); }
    };
    if (!editable() || mode == m_pin->falloffType())
        return false;
    const bool circle = m_pin->shape() == PinShape::Circle;
    // A circle takes only radial kinds and a rectangle only square ones, so shape and falloff stay
    // in the same family. A refusal pushes nothing, and the caller learns of it from the result.
    if ((circle && !isRadialFalloff(mode)) || (!circle && !isSquareFalloff(mode)))
        return false;
    push(newStateCommand<Mode>(m_pin, mode));
    return true;
}

void KPinCtrl::setCornerRadius(float fraction)
{
    struct Radius : MergingStateTraits<float> {
        static KCommandId id() { return CmdPinCornerRadius; }
        static QString text() { return KUndoCommand::tr("Pin Corner Radius"); }
        static float get(const Pin &p) { return p.cornerRadius(); }
        static void set(const float &v, Pin &p) { p.setCornerRadius(v); }
    };
    if (!editable() || !allFinite(fraction) || fraction == m_pin->cornerRadius())
        return;
    push(newStateCommand<Radius>(m_pin, fraction));
}

// Precondition: the caller has checked editable() and that the shape differs, as m_pin is
// dereferenced here without a test.
void KPinCtrl::setShape(PinShape shape)
{
    // The falloff kind rides along: the new shape moves it into its own
    // family, and undo must give the old shape its old kind back, which the
    // family rule cannot find again (Square Old becomes Radial Edge, whose
    // square form is Square Edge).
    using ShapeAndFalloff = std::pair<PinShape, Falloff>;
    struct Shape : StateTraits<ShapeAndFalloff> {
        static KCommandId id() { return CmdPinShapeOrHalf; }
        static QString text() { return KUndoCommand::tr("Pin Shape"); }
        static ShapeAndFalloff get(const Pin &p) { return {p.shape(), p.falloffType()}; }
        static void set(const ShapeAndFalloff &v, Pin &p)
        {
            // The shape must be set first, since that changes the falloff kind by itself. Undoing
            // Square Old to a circle shows why: setShape() turns Radial Edge into Square Edge,
            // then the stored kind puts Square Old back. In the other order the shape change would
            // overwrite the restored kind.
            p.setShape(v.first);
            if (v.second != p.falloffType())
                p.setFalloffType(v.second);
        }
    };
    // The kind is worked out in advance so that the command's new state is complete: for a circle,
    // Square Old is stored as Radial Edge.
    const Falloff moved = shape == PinShape::Circle ? toRadialFalloff(m_pin->falloffType())
                                                     : toSquareFalloff(m_pin->falloffType());
    push(newStateCommand<Shape>(m_pin, ShapeAndFalloff(shape, moved)));
}

void KPinCtrl::setHalf(bool half)
{
    // Uses the plain traits and the same command id as setShape(), unlike the merging traits of
    // the numeric setters.
    struct Half : StateTraits<bool> {
        static KCommandId id() { return CmdPinShapeOrHalf; }
        static QString text() { return KUndoCommand::tr("Pin Half"); }
        static bool get(const Pin &p) { return p.isHalf(); }
        static void set(const bool &v, Pin &p) { p.setHalf(v); }
    };
    if (!editable() || half == m_pin->isHalf())
        return;
    push(newStateCommand<Half>(m_pin, half));
}

void KPinCtrl::setRotation(float degrees)
{
    struct Rotation : MergingStateTraits<float> {
        static KCommandId id() { return CmdPinAngle; }
        static QString text() { return KUndoCommand::tr("Pin Angle"); }
        static float get(const Pin &p) { return p.rotation(); }
        static void set(const float &v, Pin &p) { p.setRotation(v); }
    };
    // Angles are compared as given, without wrapping, so 370 against a current 10 counts as a
    // change.
    if (!editable() || !allFinite(degrees) || degrees == m_pin->rotation())
        return;
    push(newStateCommand<Rotation>(m_pin, degrees));
}

} // namespace hdri
} // namespace vyr
