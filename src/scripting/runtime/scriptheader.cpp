/*
 * Turns the leading "#" lines of a script into a map of three descriptive values, and tests
 * whether a URL points to the web. The path overload opens the file and passes it to the device
 * overload, which starts from the defaults and overwrites what the header supplies.
 */
#include "scripting/runtime/scriptheader.h"

#include <QtCore/QFile>
#include <QtCore/QRegularExpression>
#include <QtCore/QTextStream>

namespace {

QMap<QString, QString> emptyHeader()
{
    const QString none = QStringLiteral("N.A.");
    return {{QStringLiteral("author"), none}, {QStringLiteral("description"), none}, {QStringLiteral("version"), none}};
}

} // namespace

QMap<QString, QString> parseScriptHeader(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return emptyHeader();
    return parseScriptHeader(file);
}

QMap<QString, QString> parseScriptHeader(QIODevice &device)
{
    QMap<QString, QString> header = emptyHeader();
    // Interpreter and encoding lines are not part of the description.
    static const QRegularExpression interpreter(QStringLiteral("^#\\s*!"));
    static const QRegularExpression encoding(QStringLiteral("^#\\s*-\\*-"));
    QTextStream in(&device);
    // Qt 5 would otherwise decode by the locale.
    in.setCodec("UTF-8");
    QString description;
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        // A blank line ends the header just as code does.
        if (line.isEmpty() || !line.startsWith(QLatin1Char('#')))
            break;
        if (interpreter.match(line).hasMatch() || encoding.match(line).hasMatch())
            continue;
        const QString content = line.mid(1).trimmed();
        // The word and one separator are cut: "# VERSION 1.2" leaves "1.2" after mid(8). A bare
        // "VERSION" is too short and joins the description.
        if (content.startsWith(QLatin1String("AUTHOR")) && content.size() > 7)
            header[QStringLiteral("author")] = content.mid(7);
        else if (content.startsWith(QLatin1String("VERSION")) && content.size() > 8)
            header[QStringLiteral("version")] = content.mid(8);
        else
            description += content + QLatin1Char('\n');
    }
    if (!description.isEmpty()) {
        // Drops the newline added after the last line.
        description.chop(1);
        header[QStringLiteral("description")] = description;
    }
    return header;
}

bool isWebAddress(const QUrl &url)
{
    const QString scheme = url.scheme();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
           !url.host(QUrl::FullyDecoded).isEmpty();
}
