/*
 * Collects file-system helpers, from copying, comparing and deleting to temporary folders, name
 * and permission handling, and small readers that pull a version, a bitness or a thumbnail out of
 * a file. Failure shows in the return value (false, 0, or an empty or null object), in several
 * cases with a log message. The recursive helpers do not descend into symbolic links, so they stay
 * inside the folder they were given. The line readers share readCappedLine, which bounds the
 * memory that one long line can take. A thumbnail goes from its text line through hex decoding to
 * a size check and only then to the image decoder.
 */
#include "viewer/app/fileutils.h"

#include <QtCore/QBuffer>
#include <QtCore/QDebug>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryFile>
#include <QtCore/QUuid>
#include <QtGui/QImageReader>

#include <sys/stat.h>
#include <unistd.h>

namespace viewer {

namespace {

constexpr qint64 kCompareChunk = 1024 * 1024;

// lstat looks at the link itself, so a link whose target is missing counts too.
bool isLink(const QString &path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISLNK(st.st_mode);
}

QFileInfoList entriesOf(const QString &folder, QDir::Filters filters)
{
    return QDir(folder).entryInfoList(filters | QDir::NoDotAndDotDot, QDir::NoSort);
}

// One line of at most `limit` bytes besides its line feed, read in pieces
// so that nothing near the limit is allocated up front; a longer line is
// read to its end and reported as too long.
QByteArray readCappedLine(QIODevice &device, qint64 limit, bool &tooLong)
{
    constexpr qint64 kPiece = 64 * 1024;
    tooLong = false;
    QByteArray line;
    for (;;) {
        // readLine keeps one byte of its size for a terminator.
        const QByteArray piece = device.readLine(kPiece + 1);
        if (piece.isEmpty())
            break;
        // The extra byte is for the line feed: with a limit of 4096, 4096 bytes plus line feed
        // fit. Once over the limit the text is dropped, but reading goes on so that the next call
        // starts at a new line.
        if (!tooLong && line.size() + piece.size() > limit + 1) {
            tooLong = true;
            line.clear();
        }
        if (!tooLong)
            line += piece;
        if (piece.endsWith('\n'))
            break;
    }
    // Catches a last line without a line feed that is exactly one byte over the limit, which the
    // test in the loop lets through.
    if (line.size() > limit && !line.endsWith('\n'))
        tooLong = true;
    return tooLong ? QByteArray() : line;
}

} // namespace

bool copyFile(const QString &source, const QString &destination, bool overwrite)
{
    // Opened only as a test, so that an unreadable source is reported before the destination is
    // removed.
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        qWarning() << "Source file not readable:" << source;
        return false;
    }
    in.close();
    // exists() follows links and is false for one whose target is missing, hence the second test.
    // The removal is needed because QFile::copy does not overwrite.
    if (overwrite && (QFile::exists(destination) || isLink(destination)) && !QFile::remove(destination)) {
        qWarning() << "Destination file could not be removed:" << destination;
        return false;
    }
    if (QFile::copy(source, destination))
        return true;
    qWarning() << "Could not copy" << source << "to" << destination;
    return false;
}

bool replaceFile(const QString &source, const QString &destination)
{
    // The result can be ignored: if the old file is still there, the copy refuses to overwrite it
    // and copyFile returns false.
    QFile::remove(destination);
    return copyFile(source, destination, false);
}

bool filesEqual(const QString &a, const QString &b)
{
    if (a.isEmpty() || b.isEmpty())
        return false;
    const QFileInfo fa(a), fb(b);
    // One file given under two paths gives false as well, so true stands for two separate files
    // with the same content.
    if (fa == fb || fa.isDir() || fb.isDir())
        return false;
    if (fa.size() != fb.size())
        return false;
    QFile qa(a), qb(b);
    if (!qa.open(QIODevice::ReadOnly) || !qb.open(QIODevice::ReadOnly))
        return false;
    // Compares in pieces so that large files are not loaded whole: 2.5 MiB takes three rounds. Two
    // empty files skip the loop and are equal.
    for (qint64 done = 0; done < fa.size(); done += kCompareChunk) {
        const QByteArray ca = qa.read(kCompareChunk);
        const QByteArray cb = qb.read(kCompareChunk);
        if (ca != cb)
            return false;
        if (ca.isEmpty())
            break;
    }
    return true;
}

// Merges into an existing destination: QFile::copy does not overwrite, so files already there keep
// their content. Failures are not reported.
void copyDirectory(const QString &source, const QString &destination)
{
    if (!QFileInfo(source).isDir())
        return;
    QDir dest(destination);
    // mkdir creates one level only, so the destination's parent must exist. The recursion keeps to
    // this by making each folder before its subfolders.
    if (!dest.exists())
        QDir().mkdir(destination);
    for (const QFileInfo &f : entriesOf(source, QDir::Files | QDir::Hidden | QDir::System))
        QFile::copy(f.filePath(), dest.filePath(f.fileName()));
    for (const QFileInfo &d : entriesOf(source, QDir::Dirs)) {
        // A link to a folder is left out; following it could lead outside the source or round in a
        // circle.
        if (d.isSymLink())
            continue;
        copyDirectory(d.filePath(), dest.filePath(d.fileName()));
    }
}

bool removeDirectory(const QString &folder)
{
    if (folder.isEmpty())
        return false;
    const QByteArray native = QFile::encodeName(folder);
    struct stat st {};
    if (::lstat(native.constData(), &st) != 0)
        return false;
    // A link given for the folder goes, not what it points to.
    if (S_ISLNK(st.st_mode))
        return ::unlink(native.constData()) == 0;
    if (!S_ISDIR(st.st_mode))
        return false;
    bool all = true;
    // Hidden and system entries have to be listed too, since rmdir refuses a folder that still
    // holds anything.
    for (const QFileInfo &e : entriesOf(folder, QDir::AllEntries | QDir::Hidden | QDir::System)) {
        const QString path = e.filePath();
        struct stat est {};
        if (::lstat(QFile::encodeName(path).constData(), &est) != 0) {
            // A failure is remembered but does not stop the loop, so as much as possible is
            // deleted. The folder itself is then kept and the result is false.
            all = false;
            continue;
        }
        // Only real folders are entered; a link is unlinked and its target left alone.
        const bool ok = (S_ISDIR(est.st_mode) && !S_ISLNK(est.st_mode)) ? removeDirectory(path)
                                                                          : ::unlink(QFile::encodeName(path)) == 0;
        all = all && ok;
    }
    return all && ::rmdir(native.constData()) == 0;
}

qint64 directorySize(const QString &folder)
{
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return 0;
    qint64 total = 0;
    for (const QFileInfo &e : entriesOf(folder, QDir::AllEntries | QDir::Hidden | QDir::System)) {
        // Links add nothing, which also keeps a link to a parent folder from causing endless
        // recursion.
        if (e.isSymLink())
            continue;
        total += e.isDir() ? directorySize(e.filePath()) : e.size();
    }
    return total;
}

QString relativeDirectory(const QDir &base, const QString &path)
{
    // For base /a, the path /a/b/c.txt gives "b", and a file directly in the base gives ".".
    return QFileInfo(base.relativeFilePath(path)).path();
}

QString fileNameOf(const QString &path, bool withSuffix)
{
    QString p = path;
    // Lets Windows paths be split on any platform: "C:\dir\a.tar.gz" gives "a", or "a.tar.gz" with
    // the suffix, as the name is cut at its first dot.
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QFileInfo fi(p);
    QString name = fi.baseName();
    if (withSuffix && !fi.completeSuffix().isEmpty())
        name += QLatin1Char('.') + fi.completeSuffix();
    return name;
}

QString fileSuffix(const QString &path, bool complete)
{
    const QFileInfo fi(path);
    return complete ? fi.completeSuffix() : fi.suffix();
}

QString withSuffix(const QString &name, const QString &suffix, const QSet<QString> &knownSuffixes)
{
    if (name.contains(suffix, Qt::CaseInsensitive))
        return name;
    QString result = name;
    // Compared in lower case, so knownSuffixes must hold lower-case entries without the dot. With
    // "png" known and "jpg" wanted, "a.png" becomes "a.jpg", while "a.b" becomes "a.b.jpg".
    const QString last = QFileInfo(name).suffix().toLower();
    if (!last.isEmpty() && knownSuffixes.contains(last))
        result.remove(QLatin1Char('.') + last, Qt::CaseSensitive);
    return result + QLatin1Char('.') + suffix;
}

QString withExeSuffix(const QString &name)
{
    static const QString exe = QStringLiteral(".exe");
    // The test ignores case, so "A.EXE" stays as it is.
    return name.toLower().endsWith(exe) ? name : name + exe;
}

QFileDevice::Permissions filePermissions(const QString &path) { return QFileInfo(path).permissions(); }

// True when at least one read bit is set, whoever it applies to; it does not try to open the file.
bool isFileReadable(const QString &path)
{
    return filePermissions(path) &
           (QFileDevice::ReadOwner | QFileDevice::ReadUser | QFileDevice::ReadGroup | QFileDevice::ReadOther);
}

bool isFileWritable(const QString &path)
{
    return filePermissions(path) &
           (QFileDevice::WriteOwner | QFileDevice::WriteUser | QFileDevice::WriteGroup | QFileDevice::WriteOther);
}

bool isFileCreatable(const QString &path)
{
    if (QFile::exists(path))
        return true;
    // Finds out by creating the file: on success an empty file stays at the path.
    QFile f(path);
    return f.open(QIODevice::WriteOnly);
}

// The hex digits of Qt's permissions stand for owner, user, group and others, each adding 4 for
// read, 2 for write and 1 for execute. 0x7705 thus gives owner and user everything, the group
// nothing, and others read and execute.
QFileDevice::Permissions ownerReadWrite() { return QFileDevice::Permissions(0x6600); }
QFileDevice::Permissions ownerAll() { return QFileDevice::Permissions(0x7700); }
QFileDevice::Permissions ownerAndOthersReadWrite() { return QFileDevice::Permissions(0x6606); }
QFileDevice::Permissions ownerAndOthersAll() { return QFileDevice::Permissions(0x7707); }
QFileDevice::Permissions ownerAllOthersReadExecute() { return QFileDevice::Permissions(0x7705); }
QFileDevice::Permissions ownerReadWriteOthersRead() { return QFileDevice::Permissions(0x6604); }

QDir makeFreshTempDirectory()
{
    const QString path = QDir::temp().filePath(QUuid::createUuid().toString());
    if (QFileInfo::exists(path) || isLink(path))
        removeDirectory(path);
    // Private: packages opened with a password are extracted here.
    if (::mkdir(QFile::encodeName(path).constData(), 0700) != 0)
        qCritical() << "Could not mkpath temp dir:" << QFileInfo(path).absoluteFilePath();
    return QDir(path);
}

void TemporaryDirectoryDeleter::operator()(QDir *dir) const
{
    if (dir)
        removeDirectory(dir->absolutePath());
    delete dir;
}

TemporaryDirectory makeTemporaryDirectory() { return TemporaryDirectory(new QDir(makeFreshTempDirectory())); }

QString temporaryFileName()
{
    QTemporaryFile file;
    // Keeps the file on disk after the object is gone, so the name stays taken; deleting it is
    // left to the caller.
    file.setAutoRemove(false);
    if (!file.open()) {
        qCritical() << "Could not open temporary file!";
        return {};
    }
    return file.fileName();
}

QDir homeDirectory() { return QDir(QStandardPaths::writableLocation(QStandardPaths::HomeLocation)); }

QString writableLocation(QStandardPaths::StandardLocation type)
{
    const QString location = QStandardPaths::writableLocation(type);
    // Only the desktop has a fallback, a Desktop folder under the home directory; other types may
    // come back empty.
    if (location.isEmpty() && type == QStandardPaths::DesktopLocation)
        return homeDirectory().absoluteFilePath(QStringLiteral("Desktop"));
    return location;
}

// Returns 64 or 32, or 0 when the format is not recognised or the data ends early. The name's
// suffix, compared with case, selects the headers to look for. The device must be open and
// seekable.
int libraryBitness(QIODevice &device, const QString &name)
{
    const bool so = name.endsWith(QLatin1String(".so"));
    const bool dylib = name.endsWith(QLatin1String(".dylib"));
    const bool dll = name.endsWith(QLatin1String(".dll"));
    auto readAt = [&](qint64 offset, int count) -> QByteArray {
        if (offset < 0 || !device.seek(offset))
            return {};
        return device.read(count);
    };
    if (so || dylib) {
        const QByteArray head = readAt(0, 4);
        // The Mach-O magic as stored in little-endian files: CF FA ED FE for 64 bits, CE FA ED FE
        // for 32. It is tried for .so as well, as macOS modules may use that suffix.
        if (head.size() == 4 && uchar(head[1]) == 0xFA && uchar(head[2]) == 0xED && uchar(head[3]) == 0xFE)
            return uchar(head[0]) == 0xCF ? 64 : 32;
    } else if (dll) {
        // The four bytes at 0x3C hold the little-endian offset of the PE header. With 80 00 00 00
        // the signature is read at 128 and the machine type at 132, where the bytes 64 86 make
        // 0x8664, which is x64.
        const QByteArray offsetBytes = readAt(0x3C, 4);
        if (offsetBytes.size() == 4) {
            const quint32 offset = quint32(uchar(offsetBytes[0])) | quint32(uchar(offsetBytes[1])) << 8 |
                                   quint32(uchar(offsetBytes[2])) << 16 | quint32(uchar(offsetBytes[3])) << 24;
            const QByteArray signature = readAt(qint64(offset), 4);
            if (signature.size() == 4) {
                if (signature != QByteArray("PE\0\0", 4))
                    return 0;
                const QByteArray machine = readAt(qint64(offset) + 4, 2);
                if (machine.size() == 2) {
                    const quint16 m = quint16(uchar(machine[0]) | uchar(machine[1]) << 8);
                    return (m == 0x8664 || m == 0x200) ? 64 : 32;
                }
            }
        }
    }
    if (so) {
        // Byte 4 of an ELF file is its class, 1 for 32 bits and 2 for 64.
        const QByteArray elfClass = readAt(4, 1);
        if (elfClass.size() != 1)
            return 0;
        return elfClass[0] == 1 ? 32 : elfClass[0] == 2 ? 64 : 0;
    }
    return 0;
}

int libraryBitness(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    return libraryBitness(file, path);
}

bool readShaderFileVersion(const QString &path, unsigned &major, unsigned &minor)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    static const QString prefix = QStringLiteral("//--vyr:shader:");
    // Looks at the first ten lines only. An overlong line comes back empty and is passed over like
    // others without the prefix.
    for (int i = 0; i < 10 && !file.atEnd(); ++i) {
        bool tooLong = false;
        const QString line = QString::fromUtf8(readCappedLine(file, 4096, tooLong)).trimmed();
        if (!line.startsWith(prefix) || line.size() < 20)
            continue;
        // The prefix takes 15 characters and two more are cut from the end:
        // "//--vyr:shader:1:12--" has 21, so mid(15, 4) yields "1:12". The minimum of 20 leaves
        // room for "1:2".
        const QStringList parts = line.mid(15, line.size() - 17).split(QLatin1Char(':'));
        if (parts.size() != 2)
            continue;
        bool okMajor = false, okMinor = false;
        const unsigned a = parts[0].toUInt(&okMajor, 10);
        const unsigned b = parts[1].toUInt(&okMinor, 10);
        // A matching line with unreadable numbers ends the search; major and minor are written
        // only on success.
        if (!okMajor || !okMinor)
            return false;
        major = a;
        minor = b;
        return true;
    }
    return false;
}

QByteArray readThumbnailLine(QIODevice &device)
{
    QByteArray kept;
    for (int i = 0; i < 10; ++i) {
        bool tooLong = false;
        const QByteArray line = device.atEnd() ? QByteArray() : readCappedLine(device, kMaxThumbnailLine, tooLong);
        if (tooLong)
            continue;
        const QString text = QString::fromUtf8(line);
        // The last match within ten lines wins. The text from the tenth character on is kept,
        // including a line feed, which fromHex later skips.
        if (text.startsWith(QLatin1String("icon bX")) && text.size() > 9)
            kept = text.mid(9).toLatin1();
    }
    return kept;
}

QImage decodeThumbnail(const QByteArray &hexText)
{
    if (hexText.isEmpty())
        return {};
    QByteArray bytes = QByteArray::fromHex(hexText);
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    // Checked before anything is allocated for the pixels.
    const QSize size = reader.size();
    // A format that cannot tell its size before decoding reports an invalid one and is refused
    // here as well.
    if (!size.isValid() || size.width() > kMaxThumbnailSide || size.height() > kMaxThumbnailSide)
        return {};
    return reader.read();
}

QImage readThumbnailFromScene(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return decodeThumbnail(readThumbnailLine(file));
}

} // namespace viewer
