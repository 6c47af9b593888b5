#include "kscene/materialgraph/core/types/nodefactories.h"

#include <QtCore/QHash>

namespace vyrMaterialGraph {
namespace nodefactories {

namespace {

// Written while the program sets up, read on the GUI thread.
QHash<QString, NodeFactory> &registry()
{
    static QHash<QString, NodeFactory> byName;
    return byName;
}

} // namespace

void registerNode(const QString &typeName, NodeFactory factory)
{
    if (factory)
        registry().insert(typeName, factory);
    else
        registry().remove(typeName);
}

NodeFactory factoryFor(const QString &typeName) { return registry().value(typeName, nullptr); }

} // namespace nodefactories
} // namespace vyrMaterialGraph
