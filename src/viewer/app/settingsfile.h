// Where the viewer's settings file lives, its creation on first run, and
// the recent-files seed.
#pragma once

#include <QtCore/QDir>
#include <QtCore/QString>
#include <QtCore/QVariantMap>

class QImage;

namespace viewer {

// The folder given by the environment variable "SOLVANEVIEWER8" or the
// native setting "ResourceFolder" (user scope first), with the application
// name appended unless the stored value holds it. With neither, the user's
// configuration folder of this application.
QString settingsFolder();
// "DEVodero8Settings.xml".
QString settingsFileName();
QString settingsFilePath();

// Binds the settings store to the file and loads it. On the first run (no
// file, or an empty one) it seeds the recent files and writes them to a new
// file (mode 0600, folders as needed); a file that does not load is moved to
// a backup beside it, and the error text names it; one that cannot be moved
// is left alone and the store is not saved. Temporary files that killed
// writers left are removed. Returns an error text for the log, empty on
// success; `notice` gets what the user is told, empty when nothing.
QString initializeSettings(QString *notice = nullptr);
// Writes the settings store to its file; a failure is logged.
bool saveSettings();

// One recent-files entry: the package `baseName`.zvp in the folder and the
// Base64 PNG of its picture `baseName`.png (empty when it does not load).
QVariantMap makeRecentFileEntry(const QDir &folder, const QString &baseName);
// One entry of "misc"/"recent_files": the package path and its PNG thumbnail.
QVariantMap recentFileEntry(const QString &path, const QByteArray &pngBytes);
// A recent-files entry's thumbnail as PNG bytes; empty for a null picture.
QByteArray recentFilePng(const QImage &picture);

} // namespace viewer
