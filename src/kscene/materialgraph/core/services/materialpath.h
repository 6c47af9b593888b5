// The syntax of a node path such as "/0/surface/diffuse[2]": parts split at
// "/", an optional sub-material position first, then parameter names with an
// optional array index. Only the text is read here; the walk through a graph
// belongs to the graph.
#pragma once

#include <cstdint>
#include <optional>

#include <QtCore/QString>
#include <QtCore/QStringList>

namespace vyrMaterialGraph {

struct MaterialPathStep {
    QString parameter;
    // -1: any index.
    int32_t index = -1;
};

// The non-empty parts of a path; none for a null path or one that does not
// start with "/".
std::optional<QStringList> splitMaterialPath(const QString &path);

// A sub-material position: an optional sign and decimal digits, nothing
// else, within the range of int32.
std::optional<int32_t> parseSubMaterialIndex(const QString &part);

// "name[digits]" gives the name and the index; any other part is a name
// alone. An index beyond int32 is no index at all: none.
std::optional<MaterialPathStep> parseMaterialPathStep(const QString &part);

} // namespace vyrMaterialGraph
