// The drag payload of a node output: MIME type "solvane/shader-node-output",
// a QDataStream (big-endian) holding one 32-bit signed node id.
#pragma once

#include <QtCore/QByteArray>

#include "kscene/materialgraph/core/ids/graphid.h"

class QMimeData;

namespace vyrMaterialGraph {

extern const char *const kNodeOutputMime;

QByteArray encodeNodeOutput(NodeId id);
// False unless the bytes are exactly one id read without error; a valid id
// says nothing about which graph it names.
bool decodeNodeOutput(const QByteArray &bytes, NodeId &id);
bool hasNodeOutput(const QMimeData *data);

} // namespace vyrMaterialGraph
