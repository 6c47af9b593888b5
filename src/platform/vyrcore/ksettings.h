// Persistent user settings, one handle per group. Values live in one ini
// file per process (written atomically by QSettings); tests point it at a
// file of their own with setFilePath. Numbers are stored locale-independent.
#pragma once

#include <QtCore/QString>
#include <QtCore/QVariant>

class KSettings {
public:
    explicit KSettings(const QString &group);

    // The stored value, or defaultValue when the key is absent. When the
    // default has a type, a stored text is converted back to that type (the
    // ini file keeps plain numbers and bools as text).
    QVariant value(const QString &key, const QVariant &defaultValue = QVariant()) const;
    // The third text is accepted for the callers' signature and not used.
    void setValue(const QString &key, const QVariant &value, const QString &unused = QString());
    bool contains(const QString &key) const;
    void remove(const QString &key);

    // The file behind every handle; the default sits in the user's
    // configuration folder.
    static void setFilePath(const QString &path);
    static QString filePath();

private:
    QString m_group;
};
