/*
 * Turns a colour edit into an undoable command on the brush and supplies its panel; the lock test
 * and the push come from the base classes.
 */
#include "kscene/hdri/editor/controllers/kcolorctrl.h"

#include "kscene/hdri/editor/commands/commandids.h"
#include "kscene/hdri/editor/commands/statecommand.h"
#include "kscene/hdri/editor/panels/colorbrushwidget.h"

namespace vyr {
namespace hdri {

KColorCtrl::KColorCtrl(std::shared_ptr<BrushColor> brush, KMapCtrl *parent) : KBrushCtrl(std::move(brush), parent) {}

QWidget *KColorCtrl::createPropertiesWidget() { return new ColorBrushWidget(this); }

std::shared_ptr<BrushColor> KColorCtrl::colorBrush() const
{
    // The constructor accepts nothing but a BrushColor, so the unchecked cast holds; a null
    // element gives a null pointer.
    return std::static_pointer_cast<BrushColor>(mutableElement());
}

void KColorCtrl::setColor(const vyrColor &color)
{
    struct ColorState : MergingStateTraits<vyrColor> {
        static KCommandId id() { return CmdBrushColor; }
        static QString text() { return KUndoCommand::tr("Color"); }
        static vyrColor get(const BrushColor &b) { return b.color(); }
        static void set(const vyrColor &v, BrushColor &b) { b.setColor(v); }
    };
    // editable() also rules out a null brush. One NaN or infinite channel drops the whole edit.
    if (editable() && allFinite(color.r, color.g, color.b))
        push(newStateCommand<ColorState>(colorBrush(), color));
}

} // namespace hdri
} // namespace vyr
