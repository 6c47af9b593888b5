// The node metadata kept in an engine shader's attribute text: "--MATMETA--"
// and the Base64 form of a Qt data stream (version 17) holding int32 1 and a
// string-keyed map whose values are strings or points. An older form,
// key=value items separated by ";;;", is read but never written.
#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QVariantMap>

namespace vyrMaterialGraph {

// Empty for an empty map. Point values (QPointF) are written as points and
// every other value as its text, so the block holds only what the reader
// takes.
QByteArray encodeMaterialMeta(const QVariantMap &map);

// The map of an attribute text; empty for null text. A block that is not
// exactly what the writer makes (another value type, a length past the
// bytes left, a short or long block) gives an empty map; an unknown version
// is also warned about.
QVariantMap decodeMaterialMeta(const char *text);
QVariantMap decodeMaterialMeta(const QByteArray &text);

} // namespace vyrMaterialGraph
