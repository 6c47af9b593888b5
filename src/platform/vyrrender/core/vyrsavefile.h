// What QSaveFile does, on the program's one way of replacing a file
// (vyrTemp_file): Qt writers (images, texts) write to its device, and the
// file replaces the old one only at commit.
#pragma once

#include <QtCore/QFile>
#include <QtCore/QString>

#include <memory>

class vyrTemp_file;

class vyrSave_file {
public:
    // Creates the temporary beside `path`; see isOpen.
    explicit vyrSave_file(const QString &path);
    // An uncommitted file is removed.
    ~vyrSave_file();
    vyrSave_file(const vyrSave_file &) = delete;
    vyrSave_file &operator=(const vyrSave_file &) = delete;

    bool isOpen() const { return m_device.isOpen(); }
    // Open for writing while isOpen.
    QIODevice *device() { return &m_device; }
    // All of `bytes` or false.
    bool write(const QByteArray &bytes);
    // Flushes, closes and renames over the final name; false when any of
    // it failed (the final name untouched).
    bool commit();
    void discard();
    QString errorString() const;

private:
    std::unique_ptr<vyrTemp_file> m_temp;
    QFile m_device;
    QString m_error;
};
