// Receives the change reports of an environment and its map, synchronously
// and in order. Whoever attaches one detaches it before it goes.
#pragma once

#include "kscene/hdri/hdrifwd.h"

namespace vyr {
namespace hdri {

class Observer {
public:
    virtual ~Observer() = default;
    // An element of the map (the background included) changed.
    virtual void elementChanged(ConstElementPtr element) {}
    // An element was inserted into a group, or a new root group was set.
    virtual void elementAdded(ConstDrawElementPtr element) {}
    // Taken out of group at index; a replaced root comes with a null group
    // and -1.
    virtual void elementRemoved(ConstGroupPtr group, int index, ConstDrawElementPtr element) {}
    virtual void backgroundReplaced(ConstBrushPtr newBackground) {}
    // A setting of the environment itself changed.
    virtual void environmentChanged() {}
};

} // namespace hdri
} // namespace vyr
