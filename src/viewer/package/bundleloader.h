// The package being opened: its archive, the scene entry, the settings
// file, and the temporary folder it is unpacked into. The folder of the
// package on show stays until a newer package has replaced its document.
#pragma once

#include <atomic>
#include <memory>
#include <thread>

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include "viewer/package/zip.h"

class QTemporaryDir;

namespace viewer {

class BundleLoader : public QObject {
    Q_OBJECT
public:
    enum Status {
        Ok = 0,
        PackageMissing = 1,
        NoSceneFile = 2,
        NoTemporaryFolder = 3,
        ExtractionFailed = 4,
        Stopped = 5,
        // Not a zip archive, or one whose directory cannot be read.
        NotAPackage = 6,
        // It would unpack to more than its limit allows.
        TooLarge = 7,
    };
    struct ExtractResult {
        int status = Ok;
        QStringList failedEntries;
        // With TooLarge: what set the limit, the limit, and the bytes the
        // package's entries declare.
        Zip::Limit limit = Zip::Limit::None;
        qint64 limitBytes = 0;
        qint64 declaredBytes = 0;
    };

    explicit BundleLoader(QObject *parent = nullptr);
    ~BundleLoader() override;

    void setFilePath(const QString &path);
    QString filePath() const { return m_path; }
    void setPassword(const QString &password);
    QString password() const { return m_password; }
    bool isEncrypted();
    bool checkPassword(const QString &password);

    int findSceneEntry();
    ExtractResult extract();
    // Ends the extraction under way before its next chunk or entry, and
    // keeps the open from going on (safe from any thread).
    void requestStop();
    bool stopRequested() const { return m_stopRequested; }
    QString sceneName() const { return m_sceneName; }
    bool hasSettings() const { return m_hasSettings; }
    QString scenePath() const;
    QString settingsPath() const;
    // The folder the last extraction went to; empty without one.
    QString extractFolder() const;
    // The folder of the package on show; empty without one.
    QString shownFolder() const;

    // The extracted package now shows: its folder replaces the previous
    // package's, which is removed on a thread of its own (the loader's end
    // waits for it).
    void commit();
    // Forgets the package being opened and removes its extraction; the
    // folder of the package on show stays.
    void clear();

signals:
    // `percent` of the whole extraction, counted in entries.
    void unzipProgress(QString filename, int percent);

private:
    QString m_path;
    QString m_sceneName;
    bool m_hasSettings = false;
    QString m_password;
    std::unique_ptr<Zip> m_zip;
    std::unique_ptr<QTemporaryDir> m_pending;
    std::unique_ptr<QTemporaryDir> m_shown;
    std::thread m_removal;
    QString m_currentEntry;
    int m_entryIndex = 0;
    int m_entryCount = 0;
    std::atomic<bool> m_stopRequested{false};
};

} // namespace viewer
