#include "viewer/package/zip.h"

#include <QtCore/QBuffer>
#include <QtCore/QCoreApplication>
#include <QtCore/QDebug>
#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QEventLoop>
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
#include <quazip/quazipnewinfo.h>
#include <zlib.h>

#include "viewer/package/zipentryname.h"
#include "vyrrender/core/vyrtempfile.h"
#include "vyrcore/ksettings.h"

const char *const Zip::kLimitGroup = "misc";
const char *const Zip::kLimitKey = "zipExtractionLimitMiB";

namespace {

constexpr quint32 kTypeMask = 0xF000;
constexpr quint32 kTypeLink = 0xA000;
constexpr int kHostUnix = 3;
constexpr qint64 kEventInterval = 20;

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
    if (result != 0)
        return -1;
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

bool isLinkEntry(const QuaZipFileInfo64 &info) { return ((info.externalAttr >> 16) & kTypeMask) == kTypeLink; }

QByteArray base64Form(const QString &password) { return password.toUtf8().toBase64(); }

QByteArray local8BitForm(const QString &password) { return password.toLocal8Bit(); }

bool lstatPath(const QString &path, struct stat &st) { return ::lstat(QFile::encodeName(path).constData(), &st) == 0; }

bool existsNoFollow(const QString &path)
{
    struct stat st {};
    return lstatPath(path, st);
}

// Creates the folders of `components` below root one by one; none that
// exists may be a link or anything but a folder.
bool makeFolders(const QString &root, const QStringList &components, QString *failed)
{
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
        if (::mkdir(QFile::encodeName(current).constData(), 0777) != 0 && errno != EEXIST) {
            *failed = current;
            return false;
        }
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
    return QFileInfo(folder).canonicalFilePath();
}

// Entry permissions only where the archive recorded Unix modes; the owner
// can always read and write what was extracted.
QFileDevice::Permissions permissionsOf(const QuaZipFileInfo64 &info)
{
    const QFileDevice::Permissions fallback = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                              QFileDevice::ReadUser | QFileDevice::WriteUser |
                                              QFileDevice::ReadGroup | QFileDevice::ReadOther;
    if ((info.versionCreated >> 8) != kHostUnix || (info.externalAttr >> 16) == 0)
        return fallback;
    return info.getPermissions() | QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser |
           QFileDevice::WriteUser;
}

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

// The archive to be added to, copied into the open temporary beside it.
bool copyInto(const QString &from, int fd)
{
    QFile source(from);
    QFile target;
    if (!source.open(QIODevice::ReadOnly) || !target.open(fd, QIODevice::WriteOnly, QFileDevice::DontCloseHandle))
        return false;
    QByteArray buffer(1 << 16, Qt::Uninitialized);
    for (;;) {
        const qint64 n = source.read(buffer.data(), buffer.size());
        if (n < 0)
            return false;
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
    m_zip->setOsCode(kHostUnix);
    const qint64 mib = KSettings(QLatin1String(kLimitGroup)).value(QLatin1String(kLimitKey), 0).toLongLong();
    m_extractionLimit = mib > 0 && mib < (kNoLimit >> 20) ? mib << 20 : kNoLimit;
}

Zip::~Zip() { close(); }

bool Zip::closeArchive()
{
    if (!m_zip->isOpen())
        return true;
    const bool writing = m_zip->getMode() != QuaZip::mdUnzip;
    m_zip->close();
    m_infos.reset();
    if (!writing) {
        m_reader.reset();
        m_readerBytes.clear();
        return true;
    }
    if (!m_pending)
        return true;
    // The archive was written beside its final name; it replaces the old
    // one only once complete.
    std::unique_ptr<vyrTemp_file> pending = std::move(m_pending);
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

void Zip::close() { closeArchive(); }

void Zip::setDestinationHook(DestinationHook hook) { destinationHook() = std::move(hook); }

void Zip::setFreeSpaceHook(FreeSpaceHook hook) { freeSpaceHook() = std::move(hook); }

bool Zip::openForReading()
{
    if (m_zip->isOpen()) {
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
    m_zip->setZipName(QFile::decodeName(QByteArray::fromStdString(pending->open_name())));
    if (m_zip->open(exists ? QuaZip::mdAdd : QuaZip::mdCreate)) {
        m_pending = std::move(pending);
        return true;
    }
    m_zip->setZipName(m_fileName);
    qWarning() << "Zip: Could not open zipfile:" << m_zip->getZipError();
    return false;
}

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
    for (const QuaZipFileInfo64 &info : infoList())
        if (info.flags & 1)
            return true;
    return false;
}

bool Zip::hasEntry(const QString &name)
{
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
        if (total > smallest) {
            ok = false;
            break;
        }
    }
    entry.close();
    return ok && total == smallest && entry.getZipError() == UNZ_OK;
}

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
    m_passwordBytes = base64Form(m_password);
    return m_passwordBytes;
}

const char *Zip::passwordPointer() const { return m_passwordBytes ? m_passwordBytes->constData() : nullptr; }

bool Zip::askNewDestination(QString &path)
{
    if (destinationHook())
        return destinationHook()(path);
    qWarning() << "Zip: No one to ask for a new destination:"
               << "Overwrites file.";
    return true;
}

void Zip::report(Progress &progress, qint64 bytes, bool unzip)
{
    progress.done += bytes;
    if (progress.total <= 0)
        return;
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
    if (now - m_lastEvents < kEventInterval && now >= m_lastEvents)
        return;
    m_lastEvents = now;
    QCoreApplication::processEvents(m_excludeUserInput ? QEventLoop::ExcludeUserInputEvents : QEventLoop::AllEvents);
}

void Zip::limitFor(const QString &root)
{
    // A small archive may not fill the disk however well it compresses.
    m_limitReached = Limit::None;
    m_declared = 0;
    m_activeLimit = m_extractionLimit;
    m_limitReason = Limit::Setting;
    const qint64 archive = std::max<qint64>(0, QFileInfo(m_fileName).size());
    const qint64 byRatio = std::max(kExpansionFloor, archive * kMaxExpansion);
    if (byRatio < m_activeLimit) {
        m_activeLimit = byRatio;
        m_limitReason = Limit::Expansion;
    }
    // The disk must not fill up: what else runs needs room as well.
    const qint64 free = freeSpaceOf(root);
    if (free >= 0) {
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
    if (declared <= std::max<qint64>(0, m_activeLimit - m_extracted))
        return true;
    m_limitReached = m_limitReason;
    qWarning().noquote() << "Zip: Refusing the archive: its entries declare" << declared
                         << "bytes, more than the limit of" << m_activeLimit << "bytes (" << limitWords(m_limitReason) << ")";
    return false;
}

Zip::Outcome Zip::extractLink(QuaZipFile &entry, const QString &relative, const QString &output)
{
    const QByteArray data = entry.read(kMaxLinkTarget + 1);
    const bool tooLong = data.size() > kMaxLinkTarget;
    entry.close();
    if (tooLong || entry.getZipError() != UNZ_OK) {
        qWarning() << "Zip: Refusing a link entry with unreadable or oversized data:" << relative;
        return Outcome::Failed;
    }
    const QString target = QString::fromUtf8(data);
    if (!viewer::isSafeZipLinkTarget(relative, target)) {
        qWarning() << "Zip: Refusing a link that leaves the target folder:" << relative << "->" << target;
        return Outcome::Failed;
    }
    if (::symlink(QFile::encodeName(target).constData(), QFile::encodeName(output).constData()) != 0) {
        qWarning() << "Zip: Could not create link:" << output;
        return Outcome::Failed;
    }
    return Outcome::Done;
}

Zip::Outcome Zip::extractCurrent(const QuaZipFileInfo64 &info, const QString &root, const QString &relative,
                                 bool overwrite, bool checkStop, Progress &progress)
{
    const bool link = isLinkEntry(info);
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
    const QString leaf = components.takeLast();
    if (!makeFolders(root, components, &failedAt)) {
        qWarning() << "Zip: Could not create path: " << failedAt;
        return Outcome::Failed;
    }
    QString output = root + QLatin1Char('/') + relative;
    if (existsNoFollow(output)) {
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
    if (link)
        return extractLink(entry, relative, output);

    const int fd = ::open(QFile::encodeName(output).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                          0600);
    QFile out;
    if (fd < 0 || !out.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        if (fd >= 0)
            ::close(fd);
        qWarning() << "Zip: Could not unzip to:" << output;
        return Outcome::Failed;
    }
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
        if (written + n > declared) {
            entry.close();
            qWarning() << "Zip: Entry holds more than its declared size:" << info.name;
            return discard(Outcome::Failed);
        }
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
    if (entry.getZipError() != UNZ_OK) {
        qWarning() << "Zip: Corrupt entry (CRC or read error" << entry.getZipError() << "):" << info.name;
        return discard(Outcome::Failed);
    }
    if (written != declared) {
        qWarning() << "Zip: Failed to extract full file!" << written << "of" << declared
                   << "bytes were written to disk of" << output << out.errorString();
        return discard(Outcome::Abort);
    }
    if (!out.flush() || out.error() != QFileDevice::NoError || ::fchmod(out.handle(), modeOf(permissionsOf(info))) != 0) {
        qWarning() << QStringLiteral("Zip: Failed writing data to file %1:").arg(output) << out.errorString();
        return discard(Outcome::Abort);
    }
    out.close();
    return Outcome::Done;
}

bool Zip::extractFile(const QString &entryName, const QString &folder, bool overwrite, bool flatten)
{
    passwordForReading();
    if (!openForReading())
        return false;
    const QString clean = viewer::cleanZipEntryName(entryName);
    const QList<QuaZipFileInfo64> &infos = infoList();
    bool met = false;
    int index = 0;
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

bool Zip::extractAll(const QString &folder, bool overwrite, const QString &excludePattern)
{
    passwordForReading();
    if (!openForReading())
        return false;
    const QRegExp exclude(excludePattern, Qt::CaseSensitive);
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
    for (const QuaZipFileInfo64 &info : infoList())
        declared = addDeclared(declared, info);
    if (!declaredSizeFits(declared))
        return false;
    const int count = m_zip->getEntriesCount();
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
        pumpEvents();
        const QString relative = viewer::cleanZipEntryName(info.name);
        if (relative.isEmpty()) {
            qWarning() << "Zip: Refusing an entry that would leave the target folder:" << info.name;
            refused << info.name;
            continue;
        }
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
    if (!stopped && m_zip->getZipError() != UNZ_OK) {
        qWarning() << "Zip: The central directory could not be read whole:" << m_zip->getZipError();
        stopped = true;
    }
    // A name that failed once and extracted later is no failure.
    QSet<QString> listed;
    for (const QString &name : refused)
        if (!done.contains(name) && !listed.contains(name)) {
            listed.insert(name);
            failed << name;
        }
    return !stopped && failed.isEmpty();
}

QString Zip::metaData()
{
    if (!openForReading()) {
        qCritical() << "Zip: Could not prepare file for decompression.";
        return {};
    }
    return m_zip->getComment();
}

bool Zip::setMetaData(const QString &text)
{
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
        progress.reported = 0;
        if (!addItem(p, archiveFolder, level, progress))
            all = false;
    }
    return all;
}

bool Zip::addItem(const QString &path, const QString &archiveFolder, int level, Progress &progress)
{
    if (!openForWriting())
        return false;
    if (level != -1 && (level < 1 || level > 9)) {
        qWarning() << "Zip: Invalid compression level" << level << "defaulting to" << -1;
        level = -1;
    }
    QString prefix;
    if (!archiveFolder.isEmpty()) {
        prefix = archiveFolder.endsWith(QLatin1Char('/')) ? archiveFolder : archiveFolder + QLatin1Char('/');
        if (!hasEntry(archiveFolder)) {
            Progress none;
            if (!addItem(prefix, QString(), -1, none))
                return false;
        }
    }

    const QFileInfo fi(path);
    const bool link = fi.isSymLink();
    const bool folderEntry = !link && (fi.isDir() || path.endsWith(QLatin1Char('/')));
    QString name;
    QByteArray linkTarget;
    QFile source;
    if (folderEntry) {
        name = prefix + (fi.fileName().isEmpty() ? path : fi.fileName() + QLatin1Char('/'));
        m_addedEntries.insert(name, true);
    } else {
        name = prefix + fi.fileName();
        if (link) {
            const QString target = fi.symLinkTarget();
            const QString linkDir = fi.absolutePath();
            const QString targetDir = QFileInfo(target).absolutePath();
            QString stored;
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
    if (fi.exists() || link) {
        info.setFileDateTime(path);
        if (!link)
            info.setFilePermissions(path);
    } else if (folderEntry) {
        info.setPermissions(QFileDevice::Permissions(0x7705));
    }
    if (link)
        info.externalAttr = (kTypeLink | 0777u) << 16;

    QuaZipFile entry(m_zip.get());
    const auto password = passwordForWriting();
    if (!entry.open(QIODevice::WriteOnly, info, password ? password->constData() : nullptr, 0, Z_DEFLATED, level,
                    false, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY)) {
        qWarning() << "Zip: Could not zip this file:" << path;
        return false;
    }

    if (link) {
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
    base += QDir(path).dirName() + QLatin1Char('/');
    {
        Progress none;
        if (!addItem(base, QString(), -1, none))
            return false;
    }
    const QFileInfoList items =
        QDir(path).entryInfoList(QDir::Dirs | QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::NoSort);
    for (const QFileInfo &item : items) {
        bool ok;
        if (item.isSymLink() || !item.isDir()) {
            ok = addFile(item.filePath(), base, level);
        } else if (recursive) {
            ok = addDirectory(item.filePath(), true, base, level);
        } else {
            Progress none;
            ok = addItem(base + item.fileName() + QLatin1Char('/'), QString(), -1, none);
        }
        if (!ok)
            return false;
    }
    return true;
}
