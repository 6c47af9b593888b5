// The data of a texture node dragged off a parameter of a material graph:
// the source material's id as decimal text, the parameter it feeds, the id
// of the node owning that parameter and the dragged node's id.
#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include "kscene/materialgraph/core/ids/graphid.h"

namespace vyrMaterialGraph {

struct InternalTexturePayload {
    // -1 when the text is not an unsigned decimal number.
    qint64 materialId = -1;
    QString parameter;
    NodeId ownerNode;
    NodeId textureNode;

    QByteArray encode() const;
    // False, leaving the fields at their start values, for data cut short
    // or malformed.
    static bool decode(const QByteArray &data, InternalTexturePayload &out);
};

} // namespace vyrMaterialGraph
