// What the editors need of any graph node.
#pragma once

#include <QtCore/QString>
#include <QtGui/QPixmap>

#include "kscene/materialgraph/core/ids/graphid.h"

namespace vyrMaterialGraph {

class KShaderGraph;

class IShaderNode {
public:
    virtual ~IShaderNode() = default;
    virtual KShaderGraph *graph() const = 0;
    virtual NodeId id() const = 0;
    virtual QString name() const = 0;
    // False when the name is refused (blank, or taken in the graph).
    virtual bool setName(const QString &name) = 0;
    virtual QPixmap icon() const = 0;
};

} // namespace vyrMaterialGraph
