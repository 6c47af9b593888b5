// Zip's extraction: entries into a folder, within the limits, never out of it.
#include "viewer/package/zip.h"

#include <QtCore/QDebug>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QRegExp>
#include <QtCore/QSet>

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>

#include "viewer/package/zipentryname.h"

namespace {

// The function-local static is built on first use and shared by every Zip object in the process,
// so a hook set from static initialisation elsewhere still finds a constructed object.
Zip::DestinationHook &destinationHook()
{
    static Zip::DestinationHook hook;
    return hook;
}

Zip::FreeSpaceHook &freeSpaceHook()
{
    static Zip::FreeSpaceHook hook;
    return hook;
}

// The sum, saturated: a hostile directory may declare any sizes.
qint64 addDeclared(qint64 sum, const QuaZipFileInfo64 &info)
{
    // The size stays unsigned until it is known to fit: cast first, a value above the qint64 range
    // would turn negative and lower the sum. With the sum 10 below kNoLimit, a size of 10 still
    // adds up and 11 saturates.
    const quint64 size = info.uncompressedSize;
    return size > quint64(Zip::kNoLimit - sum) ? Zip::kNoLimit : sum + qint64(size);
}

qint64 freeSpaceOf(const QString &folder)
{
    if (freeSpaceHook())
        return freeSpaceHook()(folder);
    // statvfs on the folder itself: QStorageInfo reads the whole mount
    // table first, and an extraction asks once per call.
    struct statvfs fs {};
    int result;
    do
        result = ::statvfs(QFile::encodeName(folder).constData(), &fs);
    while (result != 0 && errno == EINTR);
    // A negative answer means "not known", and limitFor then leaves free space out of the limit.
    if (result != 0)
        return -1;
    // f_bavail counts the blocks an unprivileged process may use, in units of f_frsize: 1000
    // blocks of 4096 give 4096000 bytes. Both are widened before the product so that it cannot
    // overflow a 32-bit type.
    return qint64(fs.f_bavail) * qint64(fs.f_frsize);
}

// What set an extraction's limit, for the log.
QString limitWords(Zip::Limit limit)
{
    switch (limit) {
    case Zip::Limit::Expansion:
        return QStringLiteral("%1 times the archive's size").arg(Zip::kMaxExpansion);
    case Zip::Limit::FreeSpace:
        return QStringLiteral("the free space of the target folder less a margin");
    default:
        return QStringLiteral("the extraction limit");
    }
}

// The Unix mode sits in the upper 16 bits of the external attributes. A mode of 0xA1FF masks to
// 0xA000, a link; 0x81A4 masks to 0x8000, a regular file.
bool isLinkEntry(const QuaZipFileInfo64 &info)
{
    return ((info.externalAttr >> 16) & Zip::kTypeMask) == Zip::kTypeLink;
}

bool lstatPath(const QString &path, struct stat &st) { return ::lstat(QFile::encodeName(path).constData(), &st) == 0; }

// True for a dangling link as well, which a check that follows links would report as missing.
bool existsNoFollow(const QString &path)
{
    struct stat st {};
    return lstatPath(path, st);
}

// Creates the folders of `components` below root one by one; none that
// exists may be a link or anything but a folder.
bool makeFolders(const QString &root, const QStringList &components, QString *failed)
{
    // For "a/b" this checks or makes root/a, then root/a/b. The root itself is not checked, so it
    // must come from prepareRoot. Folders made before a failure stay.
    QString current = root;
    for (const QString &c : components) {
        current += QLatin1Char('/') + c;
        struct stat st {};
        if (lstatPath(current, st)) {
            if (S_ISDIR(st.st_mode))
                continue;
            *failed = current;
            return false;
        }
        // EEXIST is let through because something else may have created the name since the lstat;
        // the next check decides whether it is a folder.
        if (::mkdir(QFile::encodeName(current).constData(), 0777) != 0 && errno != EEXIST) {
            *failed = current;
            return false;
        }
        // Looks again without following links, so that a link put in place of the new folder is
        // refused rather than walked through.
        if (!lstatPath(current, st) || !S_ISDIR(st.st_mode)) {
            *failed = current;
            return false;
        }
    }
    return true;
}

// The target folder, created when missing, in its canonical form.
QString prepareRoot(const QString &folder)
{
    if (folder.isEmpty() || !QDir().mkpath(folder)) {
        qWarning() << "Zip: Could not create path: " << folder;
        return {};
    }
    // Links in the user's own target path are resolved here, once; below the result, makeFolders
    // accepts none. The canonical path is empty when the folder does not exist, and callers treat
    // empty as failure.
    return QFileInfo(folder).canonicalFilePath();
}

// Entry permissions only where the archive recorded Unix modes; the owner
// can always read and write what was extracted.
QFileDevice::Permissions permissionsOf(const QuaZipFileInfo64 &info)
{
    const QFileDevice::Permissions fallback = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                              QFileDevice::ReadUser | QFileDevice::WriteUser |
                                              QFileDevice::ReadGroup | QFileDevice::ReadOther;
    // The high byte of versionCreated names the system that made the entry: 0x0314 gives 3, Unix.
    // Other hosts, or a mode of zero, get the fallback, which modeOf turns into 0644.
    if ((info.versionCreated >> 8) != Zip::kHostUnix || (info.externalAttr >> 16) == 0)
        return fallback;
    return info.getPermissions() | QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser |
           QFileDevice::WriteUser;
}

// Qt has separate Owner and User flags, and either one sets the owner's bit here. Only the nine
// rwx bits can come out, so set-uid, set-gid and sticky bits of an archive never reach the disk.
mode_t modeOf(QFileDevice::Permissions p)
{
    mode_t m = 0;
    if (p & (QFileDevice::ReadOwner | QFileDevice::ReadUser))
        m |= S_IRUSR;
    if (p & (QFileDevice::WriteOwner | QFileDevice::WriteUser))
        m |= S_IWUSR;
    if (p & (QFileDevice::ExeOwner | QFileDevice::ExeUser))
        m |= S_IXUSR;
    if (p & QFileDevice::ReadGroup)
        m |= S_IRGRP;
    if (p & QFileDevice::WriteGroup)
        m |= S_IWGRP;
    if (p & QFileDevice::ExeGroup)
        m |= S_IXGRP;
    if (p & QFileDevice::ReadOther)
        m |= S_IROTH;
    if (p & QFileDevice::WriteOther)
        m |= S_IWOTH;
    if (p & QFileDevice::ExeOther)
        m |= S_IXOTH;
    return m;
}

} // namespace

// An empty function removes the hook, since askNewDestination tests it before calling.
void Zip::setDestinationHook(DestinationHook hook) { destinationHook() = std::move(hook); }

void Zip::setFreeSpaceHook(FreeSpaceHook hook) { freeSpaceHook() = std::move(hook); }

// The hook may change `path` in place. True with the path unchanged means overwrite, because
// extractCurrent then removes whatever is there.
bool Zip::askNewDestination(QString &path)
{
    if (destinationHook())
        return destinationHook()(path);
    qWarning() << "Zip: No one to ask for a new destination:"
               << "Overwrites file.";
    return true;
}

// Takes the lowest of the user's limit, the expansion limit and the free space, and keeps the
// reason with it; on a tie the earlier one stays. Must run after prepareRoot, as statvfs needs an
// existing folder, and before declaredSizeFits. m_extracted is not reset, so the limits hold over
// all calls on this object.
void Zip::limitFor(const QString &root)
{
    // A small archive may not fill the disk however well it compresses.
    m_limitReached = Limit::None;
    m_declared = 0;
    m_activeLimit = m_extractionLimit;
    m_limitReason = Limit::Setting;
    const qint64 archive = std::max<qint64>(0, QFileInfo(m_fileName).size());
    // An archive of 1 MiB may expand to 100 MiB; one of 100 KiB would get under 10 MiB, so the
    // floor of 32 MiB applies.
    const qint64 byRatio = std::max(kExpansionFloor, archive * kMaxExpansion);
    if (byRatio < m_activeLimit) {
        m_activeLimit = byRatio;
        m_limitReason = Limit::Expansion;
    }
    // The disk must not fill up: what else runs needs room as well.
    const qint64 free = freeSpaceOf(root);
    if (free >= 0) {
        // The limit is compared with m_extracted, which includes bytes already on the disk and so
        // already missing from `free`; they are added back. With 100 MiB extracted and 1024 MiB
        // free, the limit is 100 + 768 = 868 MiB, which leaves 768 to write.
        const qint64 room = m_extracted + std::max<qint64>(0, free - kFreeSpaceMargin);
        if (room < m_activeLimit) {
            m_activeLimit = room;
            m_limitReason = Limit::FreeSpace;
        }
    }
}

bool Zip::declaredSizeFits(qint64 declared)
{
    // The declared sizes hold: no entry may write more than its own.
    m_declared = declared;
    // With a limit of 32 MiB and 30 already extracted, 2 more pass and 3 are refused. If the limit
    // is now below what was extracted, the clamp to zero lets through only entries that declare no
    // bytes.
    if (declared <= std::max<qint64>(0, m_activeLimit - m_extracted))
        return true;
    m_limitReached = m_limitReason;
    qWarning().noquote() << "Zip: Refusing the archive: its entries declare" << declared
                         << "bytes, more than the limit of" << m_activeLimit << "bytes (" << limitWords(m_limitReason) << ")";
    return false;
}

Zip::Outcome Zip::extractLink(QuaZipFile &entry, const QString &relative, const QString &output)
{
    // One byte more than allowed is asked for, so that a target of exactly kMaxLinkTarget bytes
    // can be told from a longer one.
    const QByteArray data = entry.read(kMaxLinkTarget + 1);
    const bool tooLong = data.size() > kMaxLinkTarget;
    // The entry is closed before its error is read, because the CRC is compared on closing.
    entry.close();
    if (tooLong || entry.getZipError() != UNZ_OK) {
        qWarning() << "Zip: Refusing a link entry with unreadable or oversized data:" << relative;
        return Outcome::Failed;
    }
    const QString target = QString::fromUtf8(data);
    // The target is judged from where the link will lie, not from its name in the archive. "a/b"
    // pointing to "../c" resolves to "c" and passes; flattened to "b", the same target climbs out
    // and is refused.
    if (!viewer::isSafeZipLinkTarget(relative, target)) {
        qWarning() << "Zip: Refusing a link that leaves the target folder:" << relative << "->" << target;
        return Outcome::Failed;
    }
    // symlink does not replace an existing name, so extractCurrent must have cleared the output
    // path first.
    if (::symlink(QFile::encodeName(target).constData(), QFile::encodeName(output).constData()) != 0) {
        qWarning() << "Zip: Could not create link:" << output;
        return Outcome::Failed;
    }
    return Outcome::Done;
}

// Writes the entry m_zip now stands on; `relative` must come from cleanZipEntryName. Failed
// concerns this entry alone and lets a caller go on, while Abort ends the caller's walk. Once the
// output file is open, each failure goes through `discard`, so no partial file is left behind.
Zip::Outcome Zip::extractCurrent(const QuaZipFileInfo64 &info, const QString &root, const QString &relative,
                                 bool overwrite, bool checkStop, Progress &progress)
{
    const bool link = isLinkEntry(info);
    // A link whose name ends with "/" is not taken for a folder; isSafeZipLinkTarget refuses such
    // a name.
    const bool folderEntry = relative.endsWith(QLatin1Char('/')) && !link;
    QStringList components = relative.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString failedAt;
    if (folderEntry) {
        if (!makeFolders(root, components, &failedAt)) {
            qWarning() << "Zip: Could not create path: " << failedAt;
            return Outcome::Failed;
        }
        return Outcome::Done;
    }
    // Takes the file name off so that only its parents become folders: "a/b/c.txt" makes "a" and
    // "a/b". The list cannot be empty, as a cleaned name has at least one component.
    const QString leaf = components.takeLast();
    if (!makeFolders(root, components, &failedAt)) {
        qWarning() << "Zip: Could not create path: " << failedAt;
        return Outcome::Failed;
    }
    QString output = root + QLatin1Char('/') + relative;
    if (existsNoFollow(output)) {
        // The hook may have moved `output` to a free path, which is why existence is tested again
        // before the unlink.
        if (!overwrite && !askNewDestination(output))
            return Outcome::Failed;
        // unlink removes a link itself, never what it points to.
        if (existsNoFollow(output) && ::unlink(QFile::encodeName(output).constData()) != 0) {
            qWarning() << "Zip: Could not remove existing output file:" << output;
            return Outcome::Failed;
        }
    }

    QuaZipFile entry(m_zip.get());
    // minizip decrypts whatever it is given a password for, plain entries too.
    if (!entry.open(QIODevice::ReadOnly, (info.flags & 1) ? passwordPointer() : nullptr)) {
        qWarning() << "Zip: Could not read from zip:" << info.name;
        return Outcome::Failed;
    }
    // Links branch off before the output file is created, since symlink needs the name to be free.
    if (link)
        return extractLink(entry, relative, output);

    // O_EXCL makes the open fail if anything, even a link, has appeared at the path since the
    // check above. Mode 0600 keeps the contents private until fchmod sets the final permissions.
    const int fd = ::open(QFile::encodeName(output).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                          0600);
    QFile out;
    // Once out.open succeeds, `out` owns the descriptor and closes it; if it fails, the descriptor
    // is still ours to close.
    if (fd < 0 || !out.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        if (fd >= 0)
            ::close(fd);
        qWarning() << "Zip: Could not unzip to:" << output;
        return Outcome::Failed;
    }
    // Bytes of a discarded file stay counted in m_extracted, so entries that fail late still use
    // up the limit.
    auto discard = [&](Outcome outcome) {
        out.close();
        QFile::remove(output);
        return outcome;
    };

    const qint64 declared = qint64(info.uncompressedSize);
    // One buffer for every entry: allocating it each time makes the heap
    // grow and shrink once per entry.
    if (m_buffer.size() != kChunkSize)
        m_buffer = QByteArray(kChunkSize, Qt::Uninitialized);
    QByteArray &buffer = m_buffer;
    qint64 written = 0;
    for (;;) {
        const qint64 n = entry.read(buffer.data(), buffer.size());
        if (n < 0) {
            entry.close();
            qWarning() << "Zip: Corrupt entry, could not decompress:" << info.name;
            return discard(Outcome::Failed);
        }
        if (n == 0)
            break;
        if (checkStop && m_stopRequested) {
            qWarning() << "Zip: Stopping extracting due to request.";
            entry.close();
            return discard(Outcome::Abort);
        }
        // Tested before the write, so the total that declaredSizeFits accepted stays an upper
        // bound. With 100000 bytes declared and 65536 written, a chunk of 34464 passes and one of
        // 34465 is refused.
        if (written + n > declared) {
            entry.close();
            qWarning() << "Zip: Entry holds more than its declared size:" << info.name;
            return discard(Outcome::Failed);
        }
        // m_extracted runs over all entries and calls, unlike `written`. Reaching the limit
        // aborts, as later entries share it.
        if (m_extracted + n > m_activeLimit) {
            m_limitReached = m_limitReason;
            entry.close();
            qWarning().noquote() << "Zip: Extraction stopped at the limit of" << m_activeLimit << "bytes ("
                                 << limitWords(m_limitReason) << "):" << info.name;
            return discard(Outcome::Abort);
        }
        const qint64 stored = out.write(buffer.constData(), n);
        if (stored != n) {
            qWarning() << QStringLiteral("Zip: Failed writing data to file %1:").arg(output)
                       << out.errorString();
            entry.close();
            return discard(Outcome::Abort);
        }
        written += n;
        m_extracted += n;
        report(progress, n, true);
    }
    entry.close();
    // Read after the close, which is when the CRC of the fully read entry is compared; before it a
    // mismatch would go unseen.
    if (entry.getZipError() != UNZ_OK) {
        qWarning() << "Zip: Corrupt entry (CRC or read error" << entry.getZipError() << "):" << info.name;
        return discard(Outcome::Failed);
    }
    if (written != declared) {
        qWarning() << "Zip: Failed to extract full file!" << written << "of" << declared
                   << "bytes were written to disk of" << output << out.errorString();
        return discard(Outcome::Abort);
    }
    // QFile buffers its writes, so a full disk may show only at the flush. fchmod works on the
    // open descriptor, so it changes the file written here whatever the path now names, and the
    // umask does not apply.
    if (!out.flush() || out.error() != QFileDevice::NoError || ::fchmod(out.handle(), modeOf(permissionsOf(info))) != 0) {
        qWarning() << QStringLiteral("Zip: Failed writing data to file %1:").arg(output) << out.errorString();
        return discard(Outcome::Abort);
    }
    out.close();
    return Outcome::Done;
}

// Matches the raw entry name but builds the path from the cleaned one. The target folder is made
// only after a match, so asking for a missing entry leaves nothing on disk.
bool Zip::extractFile(const QString &entryName, const QString &folder, bool overwrite, bool flatten)
{
    passwordForReading();
    if (!openForReading())
        return false;
    const QString clean = viewer::cleanZipEntryName(entryName);
    const QList<QuaZipFileInfo64> &infos = infoList();
    bool met = false;
    int index = 0;
    // `index` advances with the archive's own position, also on `continue`, because entryAt pairs
    // it with the directory list.
    for (bool more = m_zip->goToFirstFile(); more; more = m_zip->goToNextFile(), ++index) {
        QuaZipFileInfo64 info;
        if (!entryAt(infos, index, info) || info.name != entryName)
            continue;
        met = true;
        if (clean.isEmpty()) {
            qWarning() << "Zip: Refusing an entry that would leave the target folder:" << entryName;
            return false;
        }
        const QString root = prepareRoot(folder);
        if (root.isEmpty())
            return false;
        limitFor(root);
        if (!declaredSizeFits(addDeclared(0, info)))
            return false;
        QString relative = clean;
        // "a/b/c.txt" becomes "c.txt". For "a/b/" the section yields "b", and the slash is put
        // back so that extractCurrent still sees a folder.
        if (flatten)
            relative = clean.section(QLatin1Char('/'), -1, -1, QString::SectionSkipEmpty) +
                       (clean.endsWith(QLatin1Char('/')) ? QStringLiteral("/") : QString());
        Progress progress;
        progress.total = qint64(info.uncompressedSize);
        const Outcome outcome = extractCurrent(info, root, relative, overwrite, true, progress);
        if (outcome == Outcome::Done)
            return true;
        if (outcome == Outcome::Abort)
            return false;
        // A skipped occurrence gives the next one of the same name a chance.
    }
    if (!met)
        qWarning() << "Zip: Did not find file in archive:" << entryName;
    return false;
}

// One Progress spans the whole archive. Repeated names are each extracted, so with `overwrite` the
// last one that succeeds remains.
bool Zip::extractAll(const QString &folder, bool overwrite, const QString &excludePattern)
{
    passwordForReading();
    if (!openForReading())
        return false;
    const QRegExp exclude(excludePattern, Qt::CaseSensitive);
    // The pattern may match anywhere in the name: "tmp" excludes "a/tmp1.txt". An empty pattern
    // would match every name, hence the test before it.
    auto excluded = [&](const QString &name) { return !excludePattern.isEmpty() && exclude.indexIn(name) >= 0; };
    const QString root = prepareRoot(folder);
    if (root.isEmpty())
        return false;
    limitFor(root);
    const QList<QuaZipFileInfo64> &infos = infoList();
    Progress progress;
    qint64 declared = 0;
    for (const QuaZipFileInfo64 &info : infos) {
        if (excluded(info.name))
            continue;
        declared = addDeclared(declared, info);
        if (!info.name.endsWith(QLatin1Char('/')))
            progress.total += qint64(info.uncompressedSize);
    }
    if (!declaredSizeFits(declared))
        return false;

    bool allDone = true;
    int index = 0;
    for (bool more = m_zip->goToFirstFile(); more; more = m_zip->goToNextFile(), ++index) {
        QuaZipFileInfo64 info;
        if (!entryAt(infos, index, info)) {
            allDone = false;
            continue;
        }
        if (excluded(info.name)) {
            qDebug() << "Zip: Exclude" << info.name;
            continue;
        }
        const QString relative = viewer::cleanZipEntryName(info.name);
        if (relative.isEmpty()) {
            qWarning() << "Zip: Refusing an entry that would leave the target folder:" << info.name;
            allDone = false;
            continue;
        }
        // checkStop is false, so requestStop does not interrupt this walk.
        const Outcome outcome = extractCurrent(info, root, relative, overwrite, false, progress);
        if (outcome == Outcome::Abort)
            return false;
        if (outcome == Outcome::Failed)
            allDone = false;
    }
    return allDone;
}

bool Zip::extractEach(const QString &folder, QStringList &failed)
{
    passwordForReading();
    if (!openForReading())
        return false;
    const QString root = prepareRoot(folder);
    if (root.isEmpty())
        return false;
    limitFor(root);
    qint64 declared = 0;
    // Repeated names count each time, although only the first that extracts is kept: three copies
    // of 10 MiB need room for 30.
    for (const QuaZipFileInfo64 &info : infoList())
        declared = addDeclared(declared, info);
    if (!declaredSizeFits(declared))
        return false;
    const int count = m_zip->getEntriesCount();
    // `done` holds names that extracted and `refused` those that failed at least once; they are
    // compared only after the walk, since a later occurrence may still succeed.
    QSet<QString> done;
    QStringList refused;
    bool stopped = false;
    int index = 0;
    const QList<QuaZipFileInfo64> &infos = infoList();
    // Entry by entry in the order of the central directory: each header is
    // read once, so the walk costs in proportion to the archive.
    bool more = m_zip->goToFirstFile();
    for (; more; more = m_zip->goToNextFile(), ++index) {
        if (m_stopRequested) {
            qWarning() << "Zip: Stopping extracting due to request.";
            stopped = true;
            break;
        }
        QuaZipFileInfo64 info;
        if (!entryAt(infos, index, info)) {
            stopped = true;
            break;
        }
        if (done.contains(info.name))
            continue;
        emit entryStarted(index, count, info.name);
        // Lets a receiver of entryStarted react before the entry is read; a stop requested here is
        // seen at the entry's first chunk.
        pumpEvents();
        const QString relative = viewer::cleanZipEntryName(info.name);
        if (relative.isEmpty()) {
            qWarning() << "Zip: Refusing an entry that would leave the target folder:" << info.name;
            refused << info.name;
            continue;
        }
        // A new Progress for each entry, so the reported percentage starts again with each one.
        Progress progress;
        progress.total = qint64(info.uncompressedSize);
        const Outcome outcome = extractCurrent(info, root, relative, true, true, progress);
        if (outcome == Outcome::Done) {
            done.insert(info.name);
            continue;
        }
        refused << info.name;
        if (outcome == Outcome::Abort) {
            stopped = true;
            break;
        }
    }
    // goToNextFile returns false both at the end of the directory and on an error; only the error
    // code tells them apart.
    if (!stopped && m_zip->getZipError() != UNZ_OK) {
        qWarning() << "Zip: The central directory could not be read whole:" << m_zip->getZipError();
        stopped = true;
    }
    // A name that failed once and extracted later is no failure.
    QSet<QString> listed;
    // Keeps the order of first failure and lists each name once. `failed` is appended to, not
    // cleared, so it must come in empty for the result below to be right.
    for (const QString &name : refused)
        if (!done.contains(name) && !listed.contains(name)) {
            listed.insert(name);
            failed << name;
        }
    return !stopped && failed.isEmpty();
}
