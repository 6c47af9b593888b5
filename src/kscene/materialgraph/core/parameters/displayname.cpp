#include "kscene/materialgraph/core/parameters/displayname.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QStringList>

namespace vyrMaterialGraph {

namespace {

// The ASCII blanks (space, tab to carriage return) and the underscore. A
// regular expression split cost an allocated match for every piece.
bool isSeparator(QChar c)
{
    const ushort u = c.unicode();
    return u == '_' || u == ' ' || (u >= '\t' && u <= '\r');
}

} // namespace

QString displayNameFromIdentifier(const QByteArray &identifier)
{
    const QString text = QString::fromUtf8(identifier);
    QString joined;
    joined.reserve(text.size());
    for (int i = 0; i < text.size();) {
        if (isSeparator(text[i])) {
            ++i;
            continue;
        }
        if (!joined.isEmpty())
            joined += QLatin1Char(' ');
        joined += text[i].toUpper();
        for (++i; i < text.size() && !isSeparator(text[i]); ++i)
            joined += text[i];
    }
    return QCoreApplication::translate("ShaderEditor", joined.toUtf8().constData());
}

} // namespace vyrMaterialGraph
