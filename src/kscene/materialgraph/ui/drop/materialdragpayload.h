// The engine material ids a material drag carries: the single kinds one
// QString, the multi-material kinds QStrings up to the end of the data,
// each an id as unsigned decimal text.
#pragma once

#include <cstdint>

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QVector>

namespace vyrMaterialGraph {
namespace materialdragpayload {

// False for a text that is no unsigned decimal number up to INT32_MAX.
bool parseMaterialId(const QString &text, int32_t &id);
// The first entry's id; false when the data holds no whole first entry or
// it is no id.
bool readMaterialId(const QByteArray &bytes, int32_t &id);
// Every id in order: an entry that is no id is skipped, one cut short ends
// the list.
QVector<int32_t> readMaterialIds(const QByteArray &bytes);

} // namespace materialdragpayload
} // namespace vyrMaterialGraph
