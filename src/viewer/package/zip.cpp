// Zip's archive handling, listing, testing and adding; extraction is in zipextract.cpp.
#include "viewer/package/zip.h"

#include <QtCore/QBuffer>
#include <QtCore/QCoreApplication>
#include <QtCore/QDebug>
#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QEventLoop>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <algorithm>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>
#include <zlib.h>

#include "vyrrender/core/vyrtempfile.h"
#include "vyrcore/ksettings.h"

const char *const Zip::kLimitGroup = "misc";
const char *const Zip::kLimitKey = "zipExtractionLimitMiB";

namespace {

// Milliseconds that pumpEvents() lets pass between two runs of the event loop.
constexpr qint64 kEventInterval = 20;

// The form that new entries are encrypted with, and the first one tried when reading.
QByteArray base64Form(const QString &password) { return password.toUtf8().toBase64(); }

// The fallback for reading archives whose password was used as plain text in the system's 8-bit
// encoding.
QByteArray local8BitForm(const QString &password) { return password.toLocal8Bit(); }

// The archive to be added to, copied into the open temporary beside it.
bool copyInto(const QString &from, int fd)
{
    QFile source(from);
    QFile target;
    // The descriptor belongs to the temporary file, which still needs it for its commit, so QFile
    // must not close it.
    if (!source.open(QIODevice::ReadOnly) || !target.open(fd, QIODevice::WriteOnly, QFileDevice::DontCloseHandle))
        return false;
    QByteArray buffer(1 << 16, Qt::Uninitialized);
    for (;;) {
        const qint64 n = source.read(buffer.data(), buffer.size());
        if (n < 0)
            return false;
        // QFile buffers its writes. They must reach the file before QuaZip opens the same file by
        // name and looks for its directory.
        if (n == 0)
            return target.flush();
        if (target.write(buffer.constData(), n) != n)
            return false;
    }
}

} // namespace

Zip::Zip(const QString &fileName, bool processEvents, bool excludeUserInput, QObject *parent)
    : QObject(parent), m_fileName(fileName), m_zip(std::make_unique<QuaZip>(fileName)), m_processEvents(processEvents),
      m_excludeUserInput(excludeUserInput)
{
    m_zip->setFileNameCodec("UTF-8");
    m_zip->setCommentCodec("UTF-8");
    m_zip->setZip64Enabled(true);
    // Readers take the upper half of an entry's attributes as a Unix mode only under this host
    // code; addItem() relies on that for symbolic links.
    m_zip->setOsCode(kHostUnix);
    const qint64 mib = KSettings(QLatin1String(kLimitGroup)).value(QLatin1String(kLimitKey), 0).toLongLong();
    // The setting is in MiB: 512 becomes 512 << 20 = 536870912 bytes. Zero, a missing value, a
    // negative one or one whose shift would pass kNoLimit means no limit.
    m_extractionLimit = mib > 0 && mib < (kNoLimit >> 20) ? mib << 20 : kNoLimit;
}

Zip::~Zip() { close(); }

bool Zip::closeArchive()
{
    if (!m_zip->isOpen())
        return true;
    // The mode is read before close(), which resets it.
    const bool writing = m_zip->getMode() != QuaZip::mdUnzip;
    m_zip->close();
    m_infos.reset();
    if (!writing) {
        // The reader is a buffer over m_readerBytes, so it goes before the bytes it points to.
        m_reader.reset();
        m_readerBytes.clear();
        return true;
    }
    if (!m_pending)
        return true;
    // The archive was written beside its final name; it replaces the old
    // one only once complete.
    std::unique_ptr<vyrTemp_file> pending = std::move(m_pending);
    // The archive object gets its final name back whether or not the steps below succeed, so a
    // later open does not look for the temporary file.
    m_zip->setZipName(m_fileName);
    if (m_zip->getZipError() != UNZ_OK) {
        qWarning() << "Zip: Could not write zipfile:" << m_zip->getZipError();
        return false;
    }
    if (!pending->commit()) {
        qWarning() << "Zip: Could not replace zipfile:" << m_fileName;
        return false;
    }
    return true;
}

void Zip::setZip64Enabled(bool enabled) { m_zip->setZip64Enabled(enabled); }

bool Zip::isZip64Enabled() const { return m_zip->isZip64Enabled(); }

// Drops the result: a caller learns of a failed replacement only from the logged warning.
void Zip::close() { closeArchive(); }

bool Zip::openForReading()
{
    if (m_zip->isOpen()) {
        // Closing first completes the written archive and moves it into place, so that reading
        // sees the entries just added.
        if (m_zip->getMode() == QuaZip::mdCreate || m_zip->getMode() == QuaZip::mdAdd ||
            m_zip->getMode() == QuaZip::mdAppend)
            closeArchive();
        else
            return true;
    }
    // A small archive is read from memory: the directory's fields are read
    // a few bytes at a time, and a field that claims more than the file
    // holds is read at its end again and again, each a call into the system.
    m_reader.reset();
    m_readerBytes.clear();
    QFile file(m_fileName);
    // Read in one call into an array of the file's size: a buffered readAll
    // grows its ring buffer a chunk at a time.
    if (file.size() <= kInMemoryArchive && file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        m_readerBytes.resize(int(file.size()));
        const qint64 n = file.read(m_readerBytes.data(), m_readerBytes.size());
        // A short read trims the array to the bytes received, and a failed one (-1) empties it.
        m_readerBytes.resize(int(std::max<qint64>(n, 0)));
        auto buffer = std::make_unique<QBuffer>(&m_readerBytes);
        if (n >= 0 && file.error() == QFileDevice::NoError && buffer->open(QIODevice::ReadOnly)) {
            m_reader = std::move(buffer);
            m_zip->setIoDevice(m_reader.get());
        }
    }
    if (!m_reader)
        m_zip->setZipName(m_fileName);
    if (m_zip->open(QuaZip::mdUnzip))
        return true;
    qWarning() << "Zip: Could not open zipfile:" << m_zip->getZipError();
    return false;
}

// Additions go to a temporary copy, and the file under the final name stays untouched until
// closeArchive() commits. An archive already open for writing is kept, so successive additions
// share one temporary.
bool Zip::openForWriting()
{
    if (m_zip->isOpen()) {
        if (m_zip->getMode() == QuaZip::mdUnzip)
            closeArchive();
        else
            return true;
    }
    const bool exists = QFile::exists(m_fileName);
    auto pending = std::make_unique<vyrTemp_file>(QFile::encodeName(m_fileName).toStdString());
    if (!pending->is_open() || (exists && !copyInto(m_fileName, pending->fd()))) {
        qWarning() << "Zip: Could not open zipfile:" << m_fileName;
        return false;
    }
    // QuaZip opens by name, so it is pointed at the temporary and not at the real archive.
    m_zip->setZipName(QFile::decodeName(QByteArray::fromStdString(pending->open_name())));
    if (m_zip->open(exists ? QuaZip::mdAdd : QuaZip::mdCreate)) {
        // Stored only after a successful open, because closeArchive() takes a set m_pending as an
        // archive to be put in place.
        m_pending = std::move(pending);
        return true;
    }
    m_zip->setZipName(m_fileName);
    qWarning() << "Zip: Could not open zipfile:" << m_zip->getZipError();
    return false;
}

// Needs the archive open for reading. The reference is valid until closeArchive() drops the cached
// list; entries() hands out a copy instead.
const QList<QuaZipFileInfo64> &Zip::infoList()
{
    // Every walk of the central directory reads it from the file again.
    if (!m_infos)
        m_infos = m_zip->getFileInfoList64();
    return *m_infos;
}

bool Zip::entryAt(const QList<QuaZipFileInfo64> &infos, int index, QuaZipFileInfo64 &info)
{
    // The directory as read once holds the entry: reading its header again
    // would cost a seek, a read and a time-zone look-up for its date.
    if (index < infos.size()) {
        info = infos.at(index);
        return true;
    }
    return m_zip->getCurrentFileInfo(&info);
}

QList<QuaZipFileInfo64> Zip::entries()
{
    // An unreadable archive and one without entries both give an empty list;
    // BundleLoader::findSceneEntry() tells them apart by the file's bytes.
    if (!openForReading())
        return {};
    return infoList();
}

bool Zip::isEncrypted()
{
    if (!openForReading()) {
        qWarning() << "Zip: Could not open zip";
        return false;
    }
    // Bit 0 of an entry's flags marks encryption, and one such entry is enough.
    for (const QuaZipFileInfo64 &info : infoList())
        if (info.flags & 1)
            return true;
    return false;
}

bool Zip::hasEntry(const QString &name)
{
    // An archive open for reading is searched by exact name. In any other state only names
    // recorded by addItem() are known, and "a" then also finds the folder "a/".
    if (m_zip->isOpen() && m_zip->getMode() == QuaZip::mdUnzip) {
        for (const QuaZipFileInfo64 &info : infoList())
            if (info.name == name)
                return true;
        return false;
    }
    return m_addedEntries.contains(name) || m_addedEntries.contains(name + QLatin1Char('/'));
}

bool Zip::testPassword(const QByteArray &password)
{
    if (!openForReading())
        return false;
    // The smallest encrypted entry with data: the whole of it is decrypted
    // and checked against its CRC, which the one check byte of the
    // encryption header alone would pass once in 256 tries.
    QString name;
    // -1 stands for no encrypted entry so far. With encrypted entries of 900 and 120 bytes and a
    // plain one of 40, the 120-byte entry is chosen.
    qint64 smallest = -1;
    bool anyData = false;
    for (const QuaZipFileInfo64 &info : infoList()) {
        if (info.uncompressedSize == 0)
            continue;
        anyData = true;
        if ((info.flags & 1) && (smallest < 0 || qint64(info.uncompressedSize) < smallest)) {
            smallest = qint64(info.uncompressedSize);
            name = info.name;
        }
    }
    if (!anyData) {
        qWarning() << "Zip: No non-empty file was found!";
        return false;
    }
    // With data but no encrypted entry, every password passes, the empty one included.
    if (smallest < 0)
        return true; // nothing is encrypted
    if (!m_zip->setCurrentFile(name, QuaZip::csSensitive)) {
        qWarning() << "Zip: Could not open file to test password";
        return false;
    }
    QuaZipFile entry(m_zip.get());
    if (!entry.open(QIODevice::ReadOnly, password.constData())) {
        qWarning() << "Zip: Could not open file to test password";
        return false;
    }
    QByteArray buffer(kChunkSize, Qt::Uninitialized);
    qint64 total = 0;
    bool ok = true;
    for (;;) {
        const qint64 n = entry.read(buffer.data(), buffer.size());
        if (n < 0) {
            ok = false;
            break;
        }
        if (n == 0)
            break;
        total += n;
        // More data than the directory declares ends the test at once, so a wrong size cannot keep
        // the loop going.
        if (total > smallest) {
            ok = false;
            break;
        }
    }
    // The CRC is compared when a fully read entry is closed, so the error must be asked for after
    // this call.
    entry.close();
    return ok && total == smallest && entry.getZipError() == UNZ_OK;
}

// Tries both stored forms and keeps neither: the password for later reading is still the one given
// to setPassword(). A wrong password can cost two decryptions of the test entry.
bool Zip::checkPassword(const QString &password)
{
    if (testPassword(base64Form(password))) {
        qDebug() << "Zip: Validated b64 pw";
        return true;
    }
    if (testPassword(local8BitForm(password))) {
        qDebug() << "Zip: Validated local 8bit pw";
        return true;
    }
    return false;
}

// An absent value means either no password or a wrong one; only the warning tells the two apart.
std::optional<QByteArray> Zip::passwordForReading()
{
    m_passwordBytes.reset();
    if (m_password.isEmpty())
        return std::nullopt;
    if (testPassword(base64Form(m_password))) {
        qDebug() << "Zip: Validated base64 pw";
        m_passwordBytes = base64Form(m_password);
    } else if (testPassword(local8BitForm(m_password))) {
        qDebug() << "Zip: Validated local 8bit pw";
        m_passwordBytes = local8BitForm(m_password);
    } else {
        qWarning() << "Zip: Incorrect Password";
    }
    return m_passwordBytes;
}

std::optional<QByteArray> Zip::passwordForWriting()
{
    m_passwordBytes.reset();
    if (m_password.isEmpty())
        return std::nullopt;
    // No test is made, and the base64 form is the one passwordForReading() tries first, so
    // archives written here open on the first attempt.
    m_passwordBytes = base64Form(m_password);
    return m_passwordBytes;
}

// The pointer lasts only until m_passwordBytes is next reset, which both password methods above do
// on entry.
const char *Zip::passwordPointer() const { return m_passwordBytes ? m_passwordBytes->constData() : nullptr; }

void Zip::report(Progress &progress, qint64 bytes, bool unzip)
{
    progress.done += bytes;
    if (progress.total <= 0)
        return;
    // With 1000 bytes in total, 250 done and 24 last reported, this gives 25 and a signal goes
    // out. At 255 it is still 25 and nothing is sent, so small chunks do not flood the receivers.
    const int percent = int(double(progress.done) / double(progress.total) * 100.0);
    if (percent < progress.reported + 1)
        return;
    progress.reported = percent;
    if (unzip)
        emit unzipProgress(percent);
    else
        emit zipProgress(percent);
    pumpEvents();
}

void Zip::pumpEvents()
{
    if (!m_processEvents)
        return;
    // Many small entries would otherwise spend more on the event loop than
    // on their data.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // The second test covers a clock that was set back: the events then run at once and do not
    // wait for the old time to come round again.
    if (now - m_lastEvents < kEventInterval && now >= m_lastEvents)
        return;
    m_lastEvents = now;
    // Handlers run inside this call, in the middle of an archive operation, and may call back into
    // this object.
    QCoreApplication::processEvents(m_excludeUserInput ? QEventLoop::ExcludeUserInputEvents : QEventLoop::AllEvents);
}

QString Zip::metaData()
{
    if (!openForReading()) {
        qCritical() << "Zip: Could not prepare file for decompression.";
        return {};
    }
    // An archive without a comment also gives an empty string, as the failure above does.
    return m_zip->getComment();
}

bool Zip::setMetaData(const QString &text)
{
    // The limit counts UTF-8 bytes, not characters: an "é" takes two.
    if (text.toUtf8().size() > kMaxCommentBytes) {
        qCritical() << "Zip: Can't store more than 65513 bytes as meta data!";
        return false;
    }
    if (!openForWriting()) {
        qCritical() << "Zip: Could not prepare file for compression.";
        return false;
    }
    m_zip->setComment(text);
    return true;
}

bool Zip::addFile(const QString &path, const QString &archiveFolder, int level)
{
    Progress progress;
    progress.total = QFileInfo(path).size();
    return addItem(path, archiveFolder, level, progress);
}

bool Zip::addFiles(const QStringList &paths, const QString &archiveFolder, int level)
{
    Progress progress;
    for (const QString &p : paths)
        progress.total += QFileInfo(p).size();
    bool all = true;
    for (const QString &p : paths) {
        // Only the last reported percentage starts over; the bytes done carry on. For files of 100
        // and 300 bytes the first ends at 25 percent and the second runs from there to 100.
        progress.reported = 0;
        // A failed path does not stop the rest; it only makes the final result false.
        if (!addItem(p, archiveFolder, level, progress))
            all = false;
    }
    return all;
}

bool Zip::addItem(const QString &path, const QString &archiveFolder, int level, Progress &progress)
{
    if (!openForWriting())
        return false;
    // -1 is zlib's default level. 0 lies outside the range too, so it gives the default and not
    // uncompressed storage.
    if (level != -1 && (level < 1 || level > 9)) {
        qWarning() << "Zip: Invalid compression level" << level << "defaulting to" << -1;
        level = -1;
    }
    QString prefix;
    if (!archiveFolder.isEmpty()) {
        prefix = archiveFolder.endsWith(QLatin1Char('/')) ? archiveFolder : archiveFolder + QLatin1Char('/');
        // Adds the folder's own entry once. The nested call passes no folder, so it goes no
        // deeper, and the closing slash in prefix marks it as a folder even when none exists on
        // disk.
        if (!hasEntry(archiveFolder)) {
            Progress none;
            if (!addItem(prefix, QString(), -1, none))
                return false;
        }
    }

    const QFileInfo fi(path);
    const bool link = fi.isSymLink();
    // The link test comes first because isDir() follows links, and a link to a folder would
    // otherwise be stored as a folder.
    const bool folderEntry = !link && (fi.isDir() || path.endsWith(QLatin1Char('/')));
    QString name;
    QByteArray linkTarget;
    QFile source;
    if (folderEntry) {
        // A path with a closing slash has no file name and is stored as given, such as "a/b/". An
        // existing folder "/tmp/x" is stored as "x/".
        name = prefix + (fi.fileName().isEmpty() ? path : fi.fileName() + QLatin1Char('/'));
        m_addedEntries.insert(name, true);
    } else {
        name = prefix + fi.fileName();
        if (link) {
            const QString target = fi.symLinkTarget();
            const QString linkDir = fi.absolutePath();
            const QString targetDir = QFileInfo(target).absolutePath();
            QString stored;
            // Links stay portable where possible. A target in the same folder is stored by name;
            // under the same top-level folder it is relative, so /home/u/a/l to /home/u/b/f stores
            // "../b/f"; a target under /opt keeps its full path.
            if (targetDir == linkDir)
                stored = QFileInfo(target).fileName();
            else if (linkDir.section(QLatin1Char('/'), 1, 1) == targetDir.section(QLatin1Char('/'), 1, 1))
                stored = QDir(linkDir).relativeFilePath(target);
            else
                stored = target;
            linkTarget = stored.toUtf8();
        } else {
            source.setFileName(path);
            if (!source.open(QIODevice::ReadOnly)) {
                qWarning() << "Zip: Could not open file for reading:" << path;
                return false;
            }
        }
    }

    QuaZipNewInfo info(name);
    // exists() follows links and is false for a dangling one, hence the second test. Permissions
    // are skipped for links because they would be read from the target.
    if (fi.exists() || link) {
        info.setFileDateTime(path);
        if (!link)
            info.setFilePermissions(path);
    } else if (folderEntry) {
        info.setPermissions(QFileDevice::Permissions(0x7705));
    }
    // The Unix mode sits in the upper 16 bits of the attributes, and its type bits make an
    // unpacker create a link instead of a file.
    if (link)
        info.externalAttr = (kTypeLink | 0777u) << 16;

    QuaZipFile entry(m_zip.get());
    const auto password = passwordForWriting();
    // Negative window bits ask zlib for raw deflate data without its own header, which is what a
    // zip entry holds.
    if (!entry.open(QIODevice::WriteOnly, info, password ? password->constData() : nullptr, 0, Z_DEFLATED, level,
                    false, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY)) {
        qWarning() << "Zip: Could not zip this file:" << path;
        return false;
    }

    if (link) {
        // A link has no data of its own; the entry's content is the target path.
        if (entry.write(linkTarget) != linkTarget.size()) {
            qWarning() << QStringLiteral("Zip: Failed writing file data to archive %1:").arg(path)
                       << entry.errorString();
            return false;
        }
    } else if (!folderEntry) {
        QByteArray buffer(kChunkSize, Qt::Uninitialized);
        qint64 copied = 0;
        progress.reported = 0;
        for (;;) {
            const qint64 n = source.read(buffer.data(), buffer.size());
            // The end of the file and a read error both leave the loop; the size comparison after
            // it tells them apart.
            if (n <= 0)
                break;
            if (m_stopRequested) {
                qWarning() << "Zip: Stopping archiving due to request.";
                return false;
            }
            if (entry.write(buffer.constData(), n) != n) {
                qWarning() << QStringLiteral("Zip: Failed writing file data to archive %1:").arg(path)
                           << entry.errorString();
                return false;
            }
            copied += n;
            report(progress, n, false);
        }
        // Also catches a source file that changed its length while it was being read.
        if (copied != source.size()) {
            qWarning() << "Zip: Failed to add full file!" << copied << "of" << source.size()
                       << "bytes were written to disk of" << path << entry.errorString();
            return false;
        }
    }
    if (entry.getZipError() != UNZ_OK) {
        qWarning() << "Zip: An error occurred while zipping:" << entry.getZipError();
        return false;
    }
    // Closing writes out the remaining compressed data and completes the entry, so errors can
    // still appear here and are checked a second time.
    entry.close();
    if (entry.getZipError() != UNZ_OK) {
        qWarning() << "Zip: An error occurred while zipping:" << entry.getZipError();
        return false;
    }
    m_addedEntries.insert(name, true);
    return true;
}

bool Zip::addDirectory(const QString &path, bool recursive, const QString &archiveFolder, int level)
{
    const QFileInfo fi(path);
    if (!fi.isDir()) {
        qWarning() << "Zip: Directory does not exist:" << path;
        return false;
    }
    QString base = archiveFolder;
    if (!base.isEmpty() && !base.endsWith(QLatin1Char('/')))
        base += QLatin1Char('/');
    // For "/tmp/pics" and the archive folder "a" this gives "a/pics/", the prefix for everything
    // below.
    base += QDir(path).dirName() + QLatin1Char('/');
    {
        // Its total stays 0, so report() would send nothing for a folder entry.
        Progress none;
        if (!addItem(base, QString(), -1, none))
            return false;
    }
    // Without NoDotAndDotDot the folder would list itself and its parent, and the recursion would
    // not end.
    const QFileInfoList items =
        QDir(path).entryInfoList(QDir::Dirs | QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::NoSort);
    for (const QFileInfo &item : items) {
        bool ok;
        // A link to a folder is added as a link and not entered, so links that form a circle
        // cannot trap the recursion.
        if (item.isSymLink() || !item.isDir()) {
            // Each file gets its own progress record, so the percentage starts over with every
            // file.
            ok = addFile(item.filePath(), base, level);
        } else if (recursive) {
            ok = addDirectory(item.filePath(), true, base, level);
        } else {
            Progress none;
            // Without recursion a subfolder still gets an entry, but its contents are left out.
            ok = addItem(base + item.fileName() + QLatin1Char('/'), QString(), -1, none);
        }
        // Unlike addFiles(), this stops at the first failure; items added before it stay in the
        // archive.
        if (!ok)
            return false;
    }
    return true;
}
