// One zip archive: lists, tests, extracts and adds entries, with progress,
// an optional password, zip64 and the archive comment as metadata.
//
// Extraction never leaves the target folder: entry names that are absolute,
// carry a drive or a backslash or a ".." component are refused, no folder on
// the way may be a link, nothing is written through a link, and links are
// made only to places inside the folder. Every entry is checked against its
// CRC and its declared size, and one Zip object extracts at most
// kMaxExpansion times the archive's own size (kExpansionFloor at the least)
// and never more than the target folder has free, less kFreeSpaceMargin,
// nor more than a limit of the user's own. An archive whose entries declare
// more than that is refused before anything is written. Writing goes to a
// temporary file that replaces the archive when it is closed.
#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QMap>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <atomic>
#include <functional>
#include <limits>
#include <memory>
#include <optional>

#include <quazip/quazipfileinfo.h>

class QuaZip;
class vyrTemp_file;
class QuaZipFile;

class Zip : public QObject {
    Q_OBJECT
public:
    static constexpr int kChunkSize = 65536;
    static constexpr int kMaxLinkTarget = 4096;
    static constexpr int kMaxCommentBytes = 65513;
    // The Unix mode bits of an entry's external attributes (a link's type)
    // and Unix as the system an archive is written on.
    static constexpr quint32 kTypeMask = 0xF000;
    static constexpr quint32 kTypeLink = 0xA000;
    static constexpr int kHostUnix = 3;
    // Settings group and key of an extraction limit of the user's own, in
    // MiB; without one (the default) only the archive's size and the free
    // space hold an extraction.
    static const char *const kLimitGroup;
    static const char *const kLimitKey;
    static constexpr qint64 kNoLimit = std::numeric_limits<qint64>::max();
    static constexpr qint64 kMaxExpansion = 100;
    static constexpr qint64 kExpansionFloor = qint64(32) << 20;
    // Room an extraction leaves free for everything else on the disk.
    static constexpr qint64 kFreeSpaceMargin = qint64(256) << 20;
    // What held an extraction to its limit.
    enum class Limit { None, Setting, Expansion, FreeSpace };
    // Archives up to this size are read from memory.
    static constexpr qint64 kInMemoryArchive = qint64(16) << 20;

    explicit Zip(const QString &fileName, bool processEvents = false, bool excludeUserInput = true,
                 QObject *parent = nullptr);
    ~Zip() override;

    void setPassword(const QString &password) { m_password = password; }
    void setZip64Enabled(bool enabled);
    bool isZip64Enabled() const;
    // Stops single-entry extraction, extractEach and adding before their
    // next chunk or entry.
    void requestStop() { m_stopRequested = true; }
    bool stopRequested() const { return m_stopRequested; }
    // An archive that was written is complete on disk only after this (or
    // the destructor, or the next reading call).
    void close();

    // Bytes this object may still write when extracting, in all calls
    // together; the default comes from the settings.
    void setExtractionLimit(qint64 bytes) { m_extractionLimit = bytes; }
    qint64 extractionLimit() const { return m_extractionLimit; }
    // What refused or stopped the last extraction at its limit (None when
    // nothing did), that limit, and the bytes the archive's entries declare.
    Limit limitReached() const { return m_limitReached; }
    qint64 activeLimit() const { return m_activeLimit; }
    qint64 declaredSize() const { return m_declared; }

    // Reading.
    QList<QuaZipFileInfo64> entries();
    // True when any entry of the central directory is encrypted.
    bool isEncrypted();
    // True when the password, in its Base64 or its local 8-bit form, decrypts
    // an encrypted entry whole with a matching CRC.
    bool checkPassword(const QString &password);
    // False when the entry is missing or could not be extracted whole.
    bool extractFile(const QString &entryName, const QString &folder, bool overwrite, bool flatten = false);
    // False when any entry could not be extracted; the others are.
    bool extractAll(const QString &folder, bool overwrite, const QString &excludePattern = QString());
    // Every entry in one walk of the central directory, as extractFile would
    // take each name in turn (the first occurrence of a name that extracts
    // wins). Names that could not be extracted go to `failed`; false when
    // any could not or the walk stopped (a stop, a limit).
    bool extractEach(const QString &folder, QStringList &failed);
    QString metaData();

    // Writing.
    bool addFile(const QString &path, const QString &archiveFolder = QString(), int level = -1);
    bool addFiles(const QStringList &paths, const QString &archiveFolder = QString(), int level = -1);
    bool addDirectory(const QString &path, bool recursive = true, const QString &archiveFolder = QString(),
                      int level = -1);
    // False when the text is longer than kMaxCommentBytes in UTF-8 or the
    // archive cannot be opened; the comment is written when it is closed.
    bool setMetaData(const QString &text);

    // Answers "file exists, choose a new destination" (the program asks with
    // a dialog, tests answer themselves); false declines. Without a hook the
    // file is overwritten.
    using DestinationHook = std::function<bool(QString &path)>;
    static void setDestinationHook(DestinationHook hook);
    // Answers the free bytes of a folder's file system, negative when not
    // known (tests answer themselves); without a hook the system is asked.
    using FreeSpaceHook = std::function<qint64(const QString &folder)>;
    static void setFreeSpaceHook(FreeSpaceHook hook);

signals:
    void zipProgress(int percent);
    void unzipProgress(int percent);
    // extractEach begins entry `index` of `count`.
    void entryStarted(int index, int count, const QString &name);

private:
    enum class Outcome { Done, Failed, Abort };
    struct Progress {
        qint64 done = 0;
        qint64 total = 0;
        int reported = 0;
    };

    bool openForReading();
    // Closes; an archive open for writing then replaces the file.
    bool closeArchive();
    bool openForWriting();
    bool hasEntry(const QString &name);
    // The central directory of the archive open for reading, read once.
    const QList<QuaZipFileInfo64> &infoList();
    // Entry `index` of the walk now at it, from `infos` (the directory read
    // before the walk began) when that holds it.
    bool entryAt(const QList<QuaZipFileInfo64> &infos, int index, QuaZipFileInfo64 &info);
    bool askNewDestination(QString &path);
    std::optional<QByteArray> passwordForReading();
    std::optional<QByteArray> passwordForWriting();
    bool testPassword(const QByteArray &password);
    const char *passwordPointer() const;

    Outcome extractCurrent(const QuaZipFileInfo64 &info, const QString &root, const QString &relative,
                           bool overwrite, bool checkStop, Progress &progress);
    Outcome extractLink(QuaZipFile &entry, const QString &relative, const QString &output);
    bool addItem(const QString &path, const QString &archiveFolder, int level, Progress &progress);
    void report(Progress &progress, qint64 bytes, bool unzip);
    // Lets the event loop run, at most every kEventInterval milliseconds.
    void pumpEvents();
    // Sets the limit of the extraction about to begin into `root`.
    void limitFor(const QString &root);
    // False, and the archive refused, when the entries to extract declare
    // `declared` bytes, more than the limit leaves.
    bool declaredSizeFits(qint64 declared);

    QString m_fileName;
    // The bytes of a small archive open for reading, and the device over
    // them; both outlive the archive object.
    QByteArray m_readerBytes;
    std::unique_ptr<class QIODevice> m_reader;
    std::unique_ptr<QuaZip> m_zip;
    // The temporary file an archive is written to, until it is closed.
    std::unique_ptr<vyrTemp_file> m_pending;
    bool m_processEvents;
    bool m_excludeUserInput;
    std::atomic<bool> m_stopRequested{false};
    QMap<QString, bool> m_addedEntries;
    std::optional<QList<QuaZipFileInfo64>> m_infos;
    QString m_password;
    std::optional<QByteArray> m_passwordBytes;
    qint64 m_extractionLimit;
    // The lowest of the limits for the extraction under way.
    qint64 m_activeLimit = 0;
    Limit m_limitReason = Limit::None;
    Limit m_limitReached = Limit::None;
    qint64 m_declared = 0;
    qint64 m_extracted = 0;
    qint64 m_lastEvents = 0;
    QByteArray m_buffer;
};
