// The undo commands of a map's element tree and background. Each factory
// returns a new command that the caller owns until it pushes it, or null
// when a lock (of the element, a group above it or the map) refuses the
// edit. A command made with a parent command becomes its child: the
// parent's redo runs it after the parent's own step, its undo before.
#pragma once

#include "kscene/hdri/hdrifwd.h"

class KUndoCommand;

namespace vyr {
namespace hdri {

// "Add Pin" or "Add Group" (110): appends the element to the group.
KUndoCommand *cmdAddElement(const GroupPtr &group, const DrawElementPtr &element);
// "Delete Pin" or "Delete Group" (111). Null also without a parent group.
KUndoCommand *cmdRemoveElement(const DrawElementPtr &element, KUndoCommand *parent);
// "Move Pin" or "Move Group" (112): into newParent at index (clamped). Null
// also when newParent is the element or lies below it: the group would
// leave the tree with everything in it.
KUndoCommand *cmdMoveElement(const DrawElementPtr &element, const GroupPtr &newParent, int index,
                             KUndoCommand *parent);
// "Import Environment" (99): background and root group replaced together.
KUndoCommand *cmdImport(const MapPtr &map, const BrushPtr &background, const GroupPtr &root);
// "HDR Background Type" (127); never merges.
KUndoCommand *cmdChangeBackground(const MapPtr &map, const BrushPtr &brush);

// The element as a group or pin; null for brushes and null.
DrawElementPtr asDrawElement(const ElementPtr &element);
// Whether the group is the element or lies below it.
bool isWithin(const Group &group, const DrawElement &element);

} // namespace hdri
} // namespace vyr
