#include "vyrcore/ksettings.h"

#include <QtCore/QDir>
#include <QtCore/QMutex>
#include <QtCore/QMutexLocker>
#include <QtCore/QSettings>
#include <QtCore/QStandardPaths>

namespace {

QMutex &pathMutex()
{
    static QMutex m;
    return m;
}

QString &pathStore()
{
    static QString path;
    return path;
}

QString defaultPath()
{
    QString dir = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    if (dir.isEmpty())
        dir = QDir::homePath() + QStringLiteral("/.config/vyr");
    return dir + QStringLiteral("/settings.ini");
}

// One QSettings per call: QSettings shares the parsed file between
// instances and writes it through a temporary file.
class GroupAccess {
public:
    explicit GroupAccess(const QString &group) : m_settings(KSettings::filePath(), QSettings::IniFormat)
    {
        if (!group.isEmpty())
            m_settings.beginGroup(group);
    }
    QSettings *operator->() { return &m_settings; }

private:
    QSettings m_settings;
};

} // namespace

KSettings::KSettings(const QString &group) : m_group(group) {}

QVariant KSettings::value(const QString &key, const QVariant &defaultValue) const
{
    GroupAccess s(m_group);
    if (!s->contains(key))
        return defaultValue;
    QVariant stored = s->value(key);
    const int wanted = defaultValue.userType();
    if (defaultValue.isValid() && stored.userType() == QMetaType::QString && wanted != QMetaType::QString) {
        QVariant converted = stored;
        // QString to number conversion is C-locale, as is the writing.
        if (converted.convert(wanted))
            return converted;
        return defaultValue;
    }
    return stored;
}

void KSettings::setValue(const QString &key, const QVariant &value, const QString &)
{
    GroupAccess s(m_group);
    s->setValue(key, value);
    s->sync();
}

bool KSettings::contains(const QString &key) const
{
    GroupAccess s(m_group);
    return s->contains(key);
}

void KSettings::remove(const QString &key)
{
    GroupAccess s(m_group);
    s->remove(key);
    s->sync();
}

void KSettings::setFilePath(const QString &path)
{
    QMutexLocker lock(&pathMutex());
    pathStore() = path;
}

QString KSettings::filePath()
{
    QMutexLocker lock(&pathMutex());
    if (pathStore().isEmpty())
        pathStore() = defaultPath();
    return pathStore();
}
