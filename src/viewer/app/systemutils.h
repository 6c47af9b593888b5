// Registry-style look-ups, external programs, application set-up, facts
// about the running system and data packing of the shared utility set.
#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QMap>
#include <QtCore/QString>
#include <QtCore/QStringList>

class QSettings;

namespace viewer {

// Registry and external programs.
// Starts an editor for the file: the preferred command (a program and its
// arguments, split like a shell would but never run by one), then $VISUAL,
// $EDITOR and xdg-open. True when one started.
bool openInTextEditor(const QString &path, const QString &command);
// The editor candidates openInTextEditor tries, in order, each a program
// followed by its arguments (without the file).
QList<QStringList> textEditorCandidates(const QString &command);
// Appends the command lines below key path "HIVE\a\b" whose key matches
// "shell/.*<verb>.*/command", then follows the key's "Default" value to
// "HKEY_CLASSES_ROOT\<value>", at most kMaxRegistryDepth keys deep and never
// to a key already visited. The hives are settings files in the registry
// folder (none by default).
void collectShellCommands(const QString &key, const QString &verb, QStringList &commands);
constexpr int kMaxRegistryDepth = 16;
void setRegistryFolder(const QString &folder);
QMap<QString, QString> installedPluginVersions();
void setPluginVersion(const QString &name, const QString &version);
void removePluginEntry(const QString &name);

// Application set-up.
void setPluginLibraryPaths(const char *argument0);
void enableHighDpiPixmaps();

// System information.
QString userName();
QString osVersionName();
// The running kernel's version from uname.
bool kernelVersion(int &major, int &minor);
// The "NAME" and "VERSION_ID" of an os-release text.
QString osNameFromRelease(const QByteArray &text, QString *version);
enum Platform { PlatformWindows = 0, PlatformMac = 1, PlatformLinux = 2, PlatformUnknown = 3 };
int currentPlatform();
int platformFromName(const QString &text);
QString platformTag();
int pointerBits();

// Settings and data packing.
void reportSettingsStatus(const QSettings &settings);
QByteArray compressBytes(const QByteArray &bytes, int level = -1);
// The inverse of compressBytes; empty for malformed input or output beyond
// the declared size or kMaxUncompressedSize.
QByteArray uncompressBytes(const QByteArray &bytes);
constexpr int kMaxUncompressedSize = 256 * 1024 * 1024;
QString packText(const QString &text);
QString unpackText(const QString &text);
QString fromLocalMultiByte(const char *text);

} // namespace viewer
