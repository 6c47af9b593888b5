/*
 * Turns edits of a brush's properties into undo commands. Each setter declares a small traits
 * class that names the command and reads and writes one property, tests the input, and hands a new
 * state command to push; the setter itself does not write to the brush. The traits here all merge,
 * so a drag that sends many values can end as one undo step.
 */
#include "kscene/hdri/editor/controllers/kbrushctrl.h"

#include <utility>

#include "kscene/hdri/editor/commands/commandids.h"
#include "kscene/hdri/editor/commands/statecommand.h"

namespace vyr {
namespace hdri {

namespace {

using FloatPair = std::pair<float, float>;

} // namespace

KBrushCtrl::KBrushCtrl(BrushPtr brush, KMapCtrl *parent) : KElementCtrl(std::move(brush), parent) {}

// The cast is unchecked; it holds because the constructor takes a brush as the element. A null
// element gives a null brush.
BrushPtr KBrushCtrl::brush() const { return std::static_pointer_cast<Brush>(mutableElement()); }
ConstBrushPtr KBrushCtrl::constBrush() const { return brush(); }
bool KBrushCtrl::isBackground() const { return brush() && brush()->isBackground(); }

QSize KBrushCtrl::size() const
{
    // Without a brush the result is an invalid QSize, -1 by -1, rather than 0 by 0.
    if (!brush())
        return QSize();
    const auto s = brush()->size();
    return QSize(s.first, s.second);
}

void KBrushCtrl::setBlendMode(BlendMode mode)
{
    struct Mode : MergingStateTraits<BlendMode> {
        static KCommandId id() { return CmdBrushBlendMode; }
        static QString text() { return KUndoCommand::tr("Blend Mode"); }
        static BlendMode get(const Brush &b) { return b.blendMode(); }
        static void set(const BlendMode &v, Brush &b) { b.setBlendMode(v); }
    };
    // The test has to come before the command is built, since the command's constructor
    // dereferences the brush to read the old value.
    if (editable())
        push(newStateCommand<Mode>(brush(), mode));
}

void KBrushCtrl::setBlur(float blur)
{
    struct BlurState : MergingStateTraits<float> {
        static KCommandId id() { return CmdBrushBlur; }
        static QString text() { return KUndoCommand::tr("Blur"); }
        static float get(const Brush &b) { return b.blur(); }
        static void set(const float &v, Brush &b) { b.setBlur(v); }
    };
    // Merging keeps the first old value and the last new one: blur going from 0 to 1, 2 and 3 in
    // merged steps undoes straight to 0.
    if (editable() && allFinite(blur))
        push(newStateCommand<BlurState>(brush(), blur));
}

void KBrushCtrl::setColorModifier(const ColorModifier &modifier)
{
    struct ModifierState : MergingStateTraits<ColorModifier> {
        static KCommandId id() { return CmdBrushColorAdjust; }
        static QString text() { return KUndoCommand::tr("Color Adjust"); }
        static ColorModifier get(const Brush &b) { return b.colorModifier(); }
        static void set(const ColorModifier &v, Brush &b) { b.setColorModifier(v); }
    };
    const ColorModifier &m = modifier;
    // One NaN or infinity among the seven numbers refuses the whole modifier, so no part of it is
    // applied.
    if (editable() && allFinite(m.gain, m.storedGamma, m.hue, m.saturation, m.colorize.r, m.colorize.g, m.colorize.b))
        push(newStateCommand<ModifierState>(brush(), modifier));
}

void KBrushCtrl::setSize(const QSize &size)
{
    struct SizeState : MergingStateTraits<QSize> {
        static KCommandId id() { return CmdBrushImageSize; }
        static QString text() { return KUndoCommand::tr("HDR Image Size"); }
        static QSize get(const Brush &b) { return QSize(b.size().first, b.size().second); }
        static void set(const QSize &v, Brush &b) { b.setSize(v.width(), v.height()); }
    };
    // isEmpty is true when either side is zero or less, so 100 by 0 is refused. An unchanged size
    // pushes nothing, which avoids an undo step without effect.
    if (editable() && !size.isEmpty() && size != this->size())
        push(newStateCommand<SizeState>(brush(), size));
}

// Both angles travel as one value, so undo restores them together. An azimuth edit from (0, 0) to
// (30, 0) can take in a following inclination edit to (30, 10); undo then returns to (0, 0).
void KBrushCtrl::setTilt(float azimuth, float inclination)
{
    struct TiltState : MergingStateTraits<FloatPair> {
        static KCommandId id() { return CmdBrushTransform; }
        static QString text() { return KUndoCommand::tr("HDRI Transform"); }
        static FloatPair get(const Brush &b) { return {b.tiltAzimuth(), b.tiltInclination()}; }
        static void set(const FloatPair &v, Brush &b) { b.setTilt(v.first, v.second); }
    };
    if (editable() && allFinite(azimuth, inclination))
        push(newStateCommand<TiltState>(brush(), FloatPair(azimuth, inclination)));
}

void KBrushCtrl::setTiltAzimuth(float azimuth)
{
    // The other angle is read from the brush and passed on unchanged, so the brush must be tested
    // here, before setTilt makes its own checks.
    if (brush())
        setTilt(azimuth, brush()->tiltInclination());
}

void KBrushCtrl::setTiltInclination(float inclination)
{
    if (brush())
        setTilt(brush()->tiltAzimuth(), inclination);
}

} // namespace hdri
} // namespace vyr
