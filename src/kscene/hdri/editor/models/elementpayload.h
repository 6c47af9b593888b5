// The drag payload of element rows, "solvane/project-hdri-elements": a Qt
// data stream (big-endian) of a 32-bit signed count and that many 64-bit
// signed controller serials. Serials mean something only inside the
// running process.
#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QList>

namespace vyr {
namespace hdri {

constexpr const char *kElementMimeType = "solvane/project-hdri-elements";

QByteArray writeElementIds(const QList<qint64> &ids);
// False, with `ids` empty, unless the bytes are exactly a count that is not
// negative and that many ids. Nothing is reserved by the count: it is
// outside input.
bool readElementIds(const QByteArray &bytes, QList<qint64> &ids);

} // namespace hdri
} // namespace vyr
