/*
 * Edits the source direction of a copy brush by undo command and converts between that direction
 * and the point of its canvas item, so that dragging the item and typing in the panel end in the
 * same setter.
 */
#include "kscene/hdri/editor/controllers/kcopyctrl.h"

#include <utility>

#include "kscene/hdri/editor/canvas/copysourceitem.h"
#include "kscene/hdri/editor/commands/commandids.h"
#include "kscene/hdri/editor/commands/statecommand.h"
#include "kscene/hdri/editor/panels/copybrushwidget.h"

namespace vyr {
namespace hdri {

KCopyCtrl::KCopyCtrl(std::shared_ptr<BrushCopy> brush, KMapCtrl *parent) : KBrushCtrl(std::move(brush), parent) {}

QGraphicsItem *KCopyCtrl::createItem() { return new CopySourceItem(this); }

QWidget *KCopyCtrl::createPropertiesWidget() { return new CopyBrushWidget(this); }

std::shared_ptr<BrushCopy> KCopyCtrl::copyBrush() const
{
    return std::static_pointer_cast<BrushCopy>(mutableElement());
}

void KCopyCtrl::setSource(float azimuth, float inclination)
{
    using Pair = std::pair<float, float>;
    struct Source : MergingStateTraits<Pair> {
        static KCommandId id() { return CmdCopySource; }
        static QString text() { return KUndoCommand::tr("Copy Source"); }
        static Pair get(const BrushCopy &b) { return {b.sourceAzimuth(), b.sourceInclination()}; }
        static void set(const Pair &v, BrushCopy &b) { b.setSource(v.first, v.second); }
    };
    const auto brush = copyBrush();
    // The null test comes first because the comparison below reads the brush.
    if (!brush || !editable() || !allFinite(azimuth, inclination))
        return;
    // An exact comparison: a drag that ends where it began leaves no undo step.
    if (azimuth == brush->sourceAzimuth() && inclination == brush->sourceInclination())
        return;
    push(newStateCommand<Source>(brush, Pair(azimuth, inclination)));
}

QPointF KCopyCtrl::sourcePosition() const
{
    const auto brush = copyBrush();
    // Canvas y grows downwards, inclination upwards: a source at azimuth 30, inclination 10 lies
    // at (30, -10). moveSourceTo flips the sign back.
    return brush ? QPointF(double(brush->sourceAzimuth()), -double(brush->sourceInclination())) : QPointF();
}

void KCopyCtrl::moveSourceTo(const QPointF &point) { setSource(float(point.x()), float(-point.y())); }

} // namespace hdri
} // namespace vyr
