/*
 * Looks up shell commands and plugin versions in settings files, starts a text editor, reports
 * facts about the running system and packs data. The command look-up reads one ini file per hive
 * from the folder given to setRegistryFolder, so that call has to come first. The user and system
 * names are worked out on first use and then kept under one shared mutex. Text packing builds on
 * the byte functions, which share the qCompress format.
 */
#include "viewer/app/systemutils.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDebug>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QLibraryInfo>
#include <QtCore/QMutex>
#include <QtCore/QMutexLocker>
#include <QtCore/QProcess>
#include <QtCore/QRegExp>
#include <QtCore/QSet>
#include <QtCore/QSettings>

#include <cstdlib>
#include <string>
#include <vector>

#include <pwd.h>
#include <sys/utsname.h>
#include <unistd.h>
#include <zlib.h>

namespace viewer {

namespace {

// Guards the cached strings of userName and osVersionName. It is not recursive, so neither may
// call the other while holding it.
QMutex &cacheMutex()
{
    static QMutex m;
    return m;
}

QString &registryFolder()
{
    static QString folder;
    return folder;
}

// Indexed by the Platform values, so the order has to match that enum.
constexpr const char *kPlatformNames[] = {"Win", "Mac", "Linux", "UnknownOS"};

void collectShellCommands(const QString &key, const QString &verb, QStringList &commands, QSet<QString> &visited)
{
    // The visited set stops cycles of Default values and, by its size, also limits the chain to 16
    // keys.
    if (visited.size() >= kMaxRegistryDepth || visited.contains(key))
        return;
    visited.insert(key);
    QString normal = key;
    // QSettings separates groups with a slash, so "HKEY_CLASSES_ROOT\.txt" becomes hive
    // "HKEY_CLASSES_ROOT" and group ".txt".
    normal.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QString hive = normal.section(QLatin1Char('/'), 0, 0);
    const QString group = normal.section(QLatin1Char('/'), 1);
    if (registryFolder().isEmpty() || hive.isEmpty() || hive.contains(QLatin1String("..")))
        return;
    const QString file = QDir(registryFolder()).filePath(hive + QStringLiteral(".ini"));
    if (!QFileInfo::exists(file))
        return;
    QSettings settings(file, QSettings::IniFormat);
    if (!group.isEmpty())
        settings.beginGroup(group);
    // Keys come relative to the group and from any depth below it. With verb "open" the pattern
    // finds "shell/open/command", in any letter case.
    const QRegExp expression(QStringLiteral("shell/.*") + verb + QStringLiteral(".*/command"), Qt::CaseInsensitive);
    for (const QString &k : settings.allKeys()) {
        if (expression.indexIn(k) < 0)
            continue;
        const QString value = settings.value(k).toString();
        if (!value.isEmpty() && !commands.contains(value))
            commands << value;
    }
    // A Default of "txtfile" leads on to "HKEY_CLASSES_ROOT\txtfile", whose commands are added
    // after the ones found so far.
    const QString fallback = settings.value(QStringLiteral("Default")).toString();
    if (!fallback.isEmpty())
        collectShellCommands(QStringLiteral("HKEY_CLASSES_ROOT\\") + fallback, verb, commands, visited);
}

} // namespace

// With an empty command, no VISUAL and EDITOR set to "vim -R", the result is {"vim", "-R"} and
// {"xdg-open"}. An unset variable reads as empty text, which splits into no parts and adds
// nothing, so each candidate holds at least a program.
QList<QStringList> textEditorCandidates(const QString &command)
{
    QList<QStringList> candidates;
    auto add = [&](const QString &line) {
        const QStringList parts = QProcess::splitCommand(line.trimmed());
        if (!parts.isEmpty())
            candidates << parts;
    };
    if (!command.isEmpty())
        add(command);
    add(QString::fromLocal8Bit(qgetenv("VISUAL")));
    add(QString::fromLocal8Bit(qgetenv("EDITOR")));
    candidates << QStringList{QStringLiteral("xdg-open")};
    return candidates;
}

bool openInTextEditor(const QString &path, const QString &command)
{
    // The candidate is a copy because takeFirst removes the program from it. The path goes in as
    // an argument of its own, so spaces in it need no quoting.
    for (QStringList candidate : textEditorCandidates(command)) {
        const QString program = candidate.takeFirst();
        if (QProcess::startDetached(program, candidate << path))
            return true;
    }
    return false;
}

void collectShellCommands(const QString &key, const QString &verb, QStringList &commands)
{
    QSet<QString> visited;
    collectShellCommands(key, verb, commands, visited);
}

void setRegistryFolder(const QString &folder) { registryFolder() = folder; }

QMap<QString, QString> installedPluginVersions()
{
    QMap<QString, QString> versions;
    // setPluginVersion and removePluginEntry use the same organization and application names; all
    // three have to agree to reach the same store.
    QSettings settings(QSettings::UserScope, QStringLiteral("Tovrin"), QStringLiteral("Solvane 8"));
    const QStringList groups = settings.childGroups();
    for (const QString &g : groups)
        qDebug() << g;
    if (!groups.contains(QStringLiteral("Plugins")))
        return versions;
    settings.beginGroup(QStringLiteral("Plugins"));
    for (const QString &plugin : settings.childGroups()) {
        const QString key = plugin + QStringLiteral("/Version");
        if (settings.contains(key))
            versions.insert(plugin, settings.value(key).toString());
    }
    return versions;
}

void setPluginVersion(const QString &name, const QString &version)
{
    QSettings settings(QSettings::UserScope, QStringLiteral("Tovrin"), QStringLiteral("Solvane 8"));
    settings.setValue(QStringLiteral("Plugins/") + name + QStringLiteral("/Version"), version);
}

void removePluginEntry(const QString &name)
{
    QSettings settings(QSettings::UserScope, QStringLiteral("Tovrin"), QStringLiteral("Solvane 8"));
    // Removing a group key also drops the values and groups below it, not just Version.
    settings.remove(QStringLiteral("Plugins/") + name);
}

void setPluginLibraryPaths(const char *)
{
    // The program's own file, not argv[0], which the caller may set freely.
    const QString program = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    // The link resolves to the real executable, so the folder is right even when the program was
    // started through a symbolic link.
    const QString folder = QFileInfo(program).absolutePath();
    QCoreApplication::setLibraryPaths(
        {folder, QDir(folder).filePath(QStringLiteral("qtplugins")), QLibraryInfo::location(QLibraryInfo::PluginsPath)});
}

void enableHighDpiPixmaps() { QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps, true); }

QString userName()
{
    static QString cached;
    QMutexLocker lock(&cacheMutex());
    if (cached.isEmpty()) {
        std::vector<char> buffer(16384);
        passwd entry {};
        passwd *found = nullptr;
        // The strings in entry point into buffer, so the name is copied out before the buffer
        // goes. USER counts only when the look-up of the effective user fails or finds no entry.
        if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found)
            cached = QString::fromLocal8Bit(found->pw_name).left(256);
        else
            cached = QString::fromLocal8Bit(qgetenv("USER")).left(256);
    }
    return cached;
}

// Splits the text into KEY=value lines and drops one pair of matching quotes, so NAME="Debian
// GNU/Linux" gives Debian GNU/Linux. A repeated key overwrites the earlier value, and version
// stays untouched when no VERSION_ID appears.
QString osNameFromRelease(const QByteArray &text, QString *version)
{
    QString name;
    for (const QByteArray &raw : text.split('\n')) {
        const QByteArray line = raw.trimmed();
        const int eq = line.indexOf('=');
        if (eq <= 0)
            continue;
        const QByteArray key = line.left(eq);
        QByteArray value = line.mid(eq + 1);
        if (value.size() >= 2 && (value.startsWith('"') || value.startsWith('\'')) && value.endsWith(value.at(0)))
            value = value.mid(1, value.size() - 2);
        if (key == "NAME")
            name = QString::fromUtf8(value);
        else if (key == "VERSION_ID" && version)
            *version = QString::fromUtf8(value);
    }
    return name;
}

QString osVersionName()
{
    static QString cached;
    QMutexLocker lock(&cacheMutex());
    if (!cached.isEmpty())
        return cached;
    QString name, version;
    for (const char *path : {"/etc/os-release", "/usr/lib/os-release"}) {
        QFile file(QString::fromLatin1(path));
        if (file.open(QIODevice::ReadOnly)) {
            name = osNameFromRelease(file.read(64 * 1024), &version);
            break;
        }
    }
    if (name.isEmpty())
        name = QStringLiteral("Linux");
    if (version.isEmpty()) {
        int major = 0, minor = 0;
        version = kernelVersion(major, minor) ? QStringLiteral("%1.%2").arg(major).arg(minor)
                                              : QStringLiteral("(unknown version)");
    }
    // The number fills %1 first; name and version then go in together, so a percent sign in the
    // name is not taken for a placeholder. "Debian" and "12" give "Debian 12 64 bit" on a 64-bit
    // build.
    cached = QStringLiteral("%2 %3 %1 bit").arg(pointerBits()).arg(name, version);
    return cached;
}

bool kernelVersion(int &major, int &minor)
{
    utsname info {};
    if (::uname(&info) != 0)
        return false;
    const QStringList parts = QString::fromLatin1(info.release).split(QLatin1Char('.'));
    if (parts.size() < 2)
        return false;
    bool a = false, b = false;
    const int ma = parts[0].toInt(&a);
    // Cuts the minor part at its first non-digit: release "6.4-rc1" gives 6 and 4. The outputs are
    // written only after both numbers parse.
    const int mi = QString(parts[1]).remove(QRegExp(QStringLiteral("[^0-9].*"))).toInt(&b);
    if (!a || !b)
        return false;
    major = ma;
    minor = mi;
    return true;
}

int currentPlatform() { return PlatformLinux; }

int platformFromName(const QString &text)
{
    const QString lower = text.toLower();
    if (lower.startsWith(QLatin1String("mac")))
        return PlatformMac;
    if (lower.startsWith(QLatin1String("windows")))
        return PlatformWindows;
    if (lower.startsWith(QLatin1String("linux")))
        return PlatformLinux;
    return PlatformUnknown;
}

QString platformTag() { return QStringLiteral("%1%2").arg(QLatin1String(kPlatformNames[currentPlatform()])).arg(64); }

int pointerBits()
{
    switch (sizeof(void *)) {
    case 4: return 32;
    case 8: return 64;
    default: return 0;
    }
}

void reportSettingsStatus(const QSettings &settings)
{
    if (settings.status() == QSettings::NoError)
        return;
    qCritical() << "Failed to write config file:" << settings.fileName();
    switch (settings.status()) {
    case QSettings::AccessError: qCritical() << "File access error!"; break;
    case QSettings::FormatError: qCritical() << "Format error!"; break;
    default: qCritical() << "Unknown error!"; break;
    }
}

QByteArray compressBytes(const QByteArray &bytes, int level) { return qCompress(bytes, level); }

QByteArray uncompressBytes(const QByteArray &bytes)
{
    // The form of qCompress: a 4-byte big-endian size hint, then a zlib
    // stream. The hint is not trusted for allocation.
    if (bytes.size() < 5)
        return {};
    z_stream stream {};
    if (inflateInit(&stream) != Z_OK)
        return {};
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(bytes.constData() + 4));
    stream.avail_in = uInt(bytes.size() - 4);
    QByteArray out;
    char chunk[65536];
    int status = Z_OK;
    // Each pass yields up to 64 KiB. Z_STREAM_END ends the loop after the last bytes are appended;
    // any other end makes the result empty.
    while (status == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef *>(chunk);
        stream.avail_out = sizeof chunk;
        status = inflate(&stream, Z_NO_FLUSH);
        if (status != Z_OK && status != Z_STREAM_END)
            break;
        const int produced = int(sizeof chunk - stream.avail_out);
        // Checked before appending, in 64 bits, so the sum cannot overflow and out stays within
        // the limit.
        if (out.size() + qint64(produced) > kMaxUncompressedSize) {
            status = Z_MEM_ERROR;
            break;
        }
        out.append(chunk, produced);
        if (status == Z_OK && produced == 0 && stream.avail_in == 0) {
            status = Z_BUF_ERROR; // truncated stream
            break;
        }
    }
    inflateEnd(&stream);
    return status == Z_STREAM_END ? out : QByteArray();
}

QString packText(const QString &text)
{
    // UTF-8, then Base64, then compression, then hex, which leaves plain ASCII; unpackText undoes
    // these steps in reverse order.
    return QString::fromLatin1(compressBytes(text.toUtf8().toBase64()).toHex());
}

QString unpackText(const QString &text)
{
    const QByteArray base64 = uncompressBytes(QByteArray::fromHex(text.toLatin1()));
    return QString::fromUtf8(QByteArray::fromBase64(base64));
}

QString fromLocalMultiByte(const char *text)
{
    if (!text)
        return {};
    // The null target only measures; the length excludes the terminator, and an invalid sequence
    // gives -1. Both calls depend on the C locale's character encoding.
    const size_t length = std::mbstowcs(nullptr, text, 0);
    if (length == size_t(-1))
        return {};
    std::wstring wide(length, L'\0');
    std::mbstowcs(wide.data(), text, length);
    return QString::fromStdWString(wide);
}

} // namespace viewer
