#include "kscene/materialgraph/core/parameters/displayname.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QRegularExpression>
#include <QtCore/QStringList>

namespace vyrMaterialGraph {

QString displayNameFromIdentifier(const QByteArray &identifier)
{
    static const QRegularExpression separators(QStringLiteral("(\\s+|_)"));
    QStringList pieces = QString::fromUtf8(identifier).split(separators, Qt::SkipEmptyParts);
    for (QString &piece : pieces)
        piece[0] = piece[0].toUpper();
    const QByteArray joined = pieces.join(QLatin1Char(' ')).toUtf8();
    return QCoreApplication::translate("ShaderEditor", joined.constData());
}

} // namespace vyrMaterialGraph
