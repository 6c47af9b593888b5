// The drag payload of a shader type (MIME type KMimeTypes::SHADER_TYPE): a
// QDataStream of the default version holding one QString, the type's engine
// name.
#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QString>

namespace vyrMaterialGraph {

QByteArray encodeShaderTypePayload(const QString &typeName);
// False, with the name cleared, unless the bytes hold exactly one non-empty
// string read without error; the name is not looked up.
bool decodeShaderTypePayload(const QByteArray &bytes, QString &typeName);

} // namespace vyrMaterialGraph
