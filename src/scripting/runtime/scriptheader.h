// The descriptive comment block at the top of a script file, and the test
// for a web address.
#pragma once

#include <QtCore/QMap>
#include <QtCore/QString>
#include <QtCore/QUrl>

class QIODevice;

// "author", "description" and "version" from the leading "#" lines, each
// "N.A." unless the header gives it. A file that cannot be opened gives the
// three "N.A." values.
QMap<QString, QString> parseScriptHeader(const QString &path);
QMap<QString, QString> parseScriptHeader(QIODevice &device);

// A valid http or https URL with a host.
bool isWebAddress(const QUrl &url);
