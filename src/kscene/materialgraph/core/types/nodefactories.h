// Node classes of types whose catalogue entry names none: libraries that
// build such a node class register it here by type name, and the type's
// createNode uses it. A catalogue entry's own factory comes first.
#pragma once

#include <QtCore/QString>

#include "kscene/materialgraph/core/types/shadertypedescriptor.h"

namespace vyrMaterialGraph {
namespace nodefactories {

// A null factory removes the registration.
void registerNode(const QString &typeName, NodeFactory factory);
NodeFactory factoryFor(const QString &typeName);

} // namespace nodefactories
} // namespace vyrMaterialGraph
