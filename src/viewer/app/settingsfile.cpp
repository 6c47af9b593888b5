#include "viewer/app/settingsfile.h"

#include <QtCore/QBuffer>
#include <QtCore/QCoreApplication>
#include <QtCore/QDebug>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QSettings>
#include <QtCore/QStandardPaths>
#include <QtCore/QVariantList>
#include <QtGui/QImage>

#include "viewer/app/viewerconstants.h"
#include "vyrcore/ksettings.h"
#include "vyrrender/core/vyrrender.h"
#include "vyrrender/core/vyrtempfile.h"

namespace viewer {

namespace {

QString tr(const char *text) { return QCoreApplication::translate("viewer::Settings", text); }

QString environmentFolder()
{
    char buffer[4096] = {};
    const QByteArray name = QStringLiteral("SOLVANEVIEWER%1").arg(kMajorVersion).toLatin1();
    if (!vyr_getenv(name.constData(), buffer, sizeof buffer))
        return {};
    return QString::fromUtf8(buffer);
}

QString storedResourceFolder()
{
    const QString key = QStringLiteral("ResourceFolder");
    QSettings user(QSettings::NativeFormat, QSettings::UserScope, QLatin1String(kOrganizationName),
                   applicationName());
    if (user.contains(key))
        return user.value(key).toString();
    QSettings system(QSettings::NativeFormat, QSettings::SystemScope, QLatin1String(kOrganizationName),
                     applicationName());
    if (system.contains(key))
        return system.value(key).toString();
    return QStringLiteral(".");
}

} // namespace

QString settingsFolder()
{
    const QString environment = environmentFolder();
    const QString app = applicationName();
    const QString stored = storedResourceFolder();
    QString folder = stored == QLatin1String(".") ? environment : stored;
    if (folder.isEmpty()) {
        // Never the working folder: the per-user configuration folder, which
        // already names the application.
        const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
        if (config.isEmpty())
            return {};
        return QDir(config).filePath(QLatin1String(kOrganizationName) + QLatin1Char('/') + app);
    }
    if (!stored.contains(app))
        folder = QDir(folder).filePath(app);
    return folder;
}

QString settingsFileName() { return QStringLiteral("DEVodero%1Settings.xml").arg(kMajorVersion); }

QString settingsFilePath()
{
    const QString folder = settingsFolder();
    if (folder.isEmpty())
        return {};
    return QDir(folder).absoluteFilePath(settingsFileName());
}

QString initializeSettings(QString *notice)
{
    QString error;
    QString told;
    const QString folder = settingsFolder();
    const QString path = settingsFilePath();
    const QString shown = QDir::toNativeSeparators(path);
    // An empty file holds nothing to keep: the first run's seed goes into it.
    const QFileInfo info(path);
    const bool existed = !path.isEmpty() && info.exists() && !(info.isFile() && info.size() == 0);
    // Without a folder the store is bound to no file, never to one in the
    // working folder.
    auto store = std::make_shared<KSettingsIO>(path);
    KSettings::setBackend(store);
    if (existed) {
        if (!KSettings::load()) {
            error = QStringLiteral("Failed to load configuration file: ") + path;
            // What did not read is the user's still: kept, never written over.
            const QString backup = store->keepAside();
            if (backup.isEmpty()) {
                error += QStringLiteral(" (it could not be kept aside; the settings are not saved)");
                told = tr("The settings file %1 could not be read, so the default settings are used. It is left "
                          "as it is, and changes to the settings are not saved.")
                           .arg(shown);
                // A store bound to no file: nothing replaces the one that did not read.
                KSettings::setBackend(std::make_shared<KSettingsIO>(QString()));
            } else {
                error += QStringLiteral(" (kept as ") + backup + QLatin1Char(')');
                told = tr("The settings file %1 could not be read, so the default settings are used. The file "
                          "was kept as %2.")
                           .arg(shown, QDir::toNativeSeparators(backup));
            }
        }
    } else {
        const QDir dir(folder);
        // Only the sample packages that are there: an entry of none would
        // lead nowhere.
        QVariantList recent;
        for (const QString &sample : {QStringLiteral("watch-configurator"), QStringLiteral("ring-configurator")})
            if (QFileInfo(dir.absoluteFilePath(sample + QStringLiteral(".zvp"))).isFile())
                recent << makeRecentFileEntry(dir, sample);
        KSettings(QStringLiteral("misc")).setValue(QStringLiteral("recent_files"), recent, QString());
        // The first file holds the seed: never an empty one.
        if (path.isEmpty() || !QDir().mkpath(folder) || !KSettings::save()) {
            error = QStringLiteral("KSettings: Failed to open device for writing!  Failed to load configuration "
                                   "file: ") +
                    path;
            told = tr("The settings file %1 could not be created, so changes to the settings are not saved.")
                       .arg(shown);
        }
    }
    if (notice)
        *notice = told;
    return error;
}

bool saveSettings()
{
    if (KSettings::save())
        return true;
    const auto store = KSettings::backend();
    qWarning().noquote() << "Could not save the settings file" << store->path() << ":" << store->errorString();
    return false;
}

QVariantMap recentFileEntry(const QString &path, const QByteArray &pngBytes)
{
    QVariantMap entry;
    entry.insert(QStringLiteral("filepath"), path);
    entry.insert(QStringLiteral("pixmap"), pngBytes.toBase64());
    return entry;
}

QByteArray recentFilePng(const QImage &picture)
{
    QByteArray png;
    if (picture.isNull())
        return png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    // Qt's PNG writer takes this quality for zlib's fastest level: a
    // package's thumbnail is written in about a third of the default
    // level's time, and the size hardly differs.
    constexpr int kFastestQuality = 80;
    picture.save(&buffer, "PNG", kFastestQuality);
    return png;
}

QVariantMap makeRecentFileEntry(const QDir &folder, const QString &baseName)
{
    const QImage picture(folder.absoluteFilePath(baseName + QStringLiteral(".png")));
    return recentFileEntry(folder.absoluteFilePath(baseName + QStringLiteral(".zvp")), recentFilePng(picture));
}

} // namespace viewer
