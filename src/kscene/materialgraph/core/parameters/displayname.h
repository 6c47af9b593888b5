// The label made from a parameter identifier: pieces split at blanks and
// underscores, each begun with a capital, joined by single blanks
// (base_color__amount gives "Base Color Amount").
#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QString>

namespace vyrMaterialGraph {

// The identifier is read as UTF-8; the result is translated in the context
// "ShaderEditor".
QString displayNameFromIdentifier(const QByteArray &identifier);

} // namespace vyrMaterialGraph
