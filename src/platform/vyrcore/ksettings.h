// Persistent user settings, one handle per group. Every handle reads and
// writes one process-wide in-memory store (KSettingsIO) that is bound to a
// file; the file changes only when the store is saved (the viewer saves
// soon after each change).
#pragma once

#include <QtCore/QMap>
#include <QtCore/QMutex>
#include <QtCore/QString>
#include <QtCore/QVariant>

#include <functional>
#include <memory>

// One settings file and its values in memory, keyed by group and key joined
// by a full stop ("misc.recent_files"). The file is XML; numbers are written
// locale-independent and every value keeps its type.
class KSettingsIO {
public:
    explicit KSettingsIO(const QString &path);

    QString path() const { return m_path; }

    // Replaces the values by the file's. False (values unchanged) when the
    // file is missing, unreadable, too large or malformed; an empty file
    // reads as an empty store.
    bool read();
    // Writes every value to the file through a temporary file that reaches
    // the disk before it is renamed over the old one, so that the file is
    // always the old or the new one, whole. A new file is private to the user
    // (0600); an existing one keeps its permissions. False when the folder is
    // missing or a write fails.
    bool write() const;
    // Moves the file to the first free name of "<file>.backup",
    // "<file>.backup.1", ... so that a file that did not read is kept rather
    // than written over; the backup's path, empty when it could not be moved.
    QString keepAside();
    // Why the last read or write failed; empty after a success.
    QString errorString() const;

    QVariant value(const QString &key, const QVariant &defaultValue = QVariant()) const;
    void setValue(const QString &key, const QVariant &value);
    bool contains(const QString &key) const;
    void remove(const QString &key);
    QStringList keys() const;
    void clear();
    // Called after a value changed (setting a value it already holds is no
    // change), on the thread that changed it and outside the store's lock;
    // it must not block. Once this returns, the previous handler runs no
    // more.
    void setChangeHandler(std::function<void()> handler);

    // The text form of a store (what write() puts into the file) and its
    // reader, which never throws and refuses malformed input.
    QByteArray toXml() const;
    static bool parseXml(const QByteArray &xml, QMap<QString, QVariant> &values, QString *error);

    // The largest file read() accepts.
    static constexpr qint64 kMaxFileSize = 64ll * 1024 * 1024;

private:
    void changed();

    QString m_path;
    mutable QMutex m_mutex;
    QMap<QString, QVariant> m_values;
    mutable QString m_error;
    QMutex m_handlerMutex;
    std::function<void()> m_changeHandler;
};

class KSettings {
public:
    explicit KSettings(const QString &group);

    // The stored value, or defaultValue when the key is absent. When the
    // default has a type and a text is stored, the text is converted back to
    // that type; a text that does not convert gives the default.
    QVariant value(const QString &key, const QVariant &defaultValue = QVariant()) const;
    // Stores in memory; the third text is accepted for the callers' signature
    // and not used.
    void setValue(const QString &key, const QVariant &value, const QString &unused = QString());
    bool contains(const QString &key) const;
    void remove(const QString &key);

    // A store backed by the file (also a missing one; nothing is read yet);
    // null for an empty path.
    static std::shared_ptr<KSettingsIO> fromPath(const QString &path);
    // Makes the store the one behind every handle.
    static void setBackend(std::shared_ptr<KSettingsIO> store);
    static std::shared_ptr<KSettingsIO> backend();
    // Read the bound file into memory, or write memory to it.
    static bool load();
    static bool save();

    // Binds a fresh store of that file and reads it; an empty path binds an
    // empty store on the default file of the user's configuration folder.
    static void setFilePath(const QString &path);
    static QString filePath();

private:
    QString fullKey(const QString &key) const;
    QString m_group;
};
