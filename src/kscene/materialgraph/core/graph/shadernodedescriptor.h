// The request to make a node: its type and, for a node made to feed a
// parameter of another node, that node and parameter.
#pragma once

#include <QtCore/QString>

#include "kscene/materialgraph/core/ids/graphid.h"

namespace vyrMaterialGraph {

struct ShaderNodeDescriptor {
    QString typeName;
    // The node and parameter the new node is made to feed; none by default.
    NodeId targetNode;
    QString targetParameter;
    int32_t targetIndex = -1;
    QString textureFile;
    // The new node is a label's texture.
    bool labelTexture = false;
};

} // namespace vyrMaterialGraph
