// File, folder and temporary-place utilities of the shared set, and the
// readers of library, shader and scene file headers.
#pragma once

#include <QtCore/QDir>
#include <QtCore/QFileDevice>
#include <QtCore/QSet>
#include <QtCore/QStandardPaths>
#include <QtCore/QString>
#include <QtGui/QImage>
#include <QtGui/QPixmap>

#include <memory>

class QIODevice;

namespace viewer {

// Files and folders.
bool copyFile(const QString &source, const QString &destination, bool overwrite);
bool replaceFile(const QString &source, const QString &destination);
bool filesEqual(const QString &a, const QString &b);
// Links inside the source are not followed into other folders.
void copyDirectory(const QString &source, const QString &destination);
// Never follows a link: a link inside is removed as a link.
bool removeDirectory(const QString &folder);
qint64 directorySize(const QString &folder);
QString relativeDirectory(const QDir &base, const QString &path);
QString fileNameOf(const QString &path, bool withSuffix);
QString fileSuffix(const QString &path, bool complete);
QString withSuffix(const QString &name, const QString &suffix, const QSet<QString> &knownSuffixes);
QString withExeSuffix(const QString &name);
QFileDevice::Permissions filePermissions(const QString &path);
bool isFileReadable(const QString &path);
bool isFileWritable(const QString &path);
bool isFileCreatable(const QString &path);

QFileDevice::Permissions ownerReadWrite();
QFileDevice::Permissions ownerAll();
QFileDevice::Permissions ownerAndOthersReadWrite();
QFileDevice::Permissions ownerAndOthersAll();
QFileDevice::Permissions ownerAllOthersReadExecute();
QFileDevice::Permissions ownerReadWriteOthersRead();

// Temporary places and standard folders.
QDir makeFreshTempDirectory();
struct TemporaryDirectoryDeleter {
    void operator()(QDir *dir) const;
};
using TemporaryDirectory = std::unique_ptr<QDir, TemporaryDirectoryDeleter>;
// Removed with its contents when the handle ends.
TemporaryDirectory makeTemporaryDirectory();
// A new empty file, created exclusively and left for the caller, who removes
// it; empty when none could be made.
QString temporaryFileName();
QDir homeDirectory();
QString writableLocation(QStandardPaths::StandardLocation type);

// Binary files.
// 32 or 64 for ELF (".so"), Mach-O (".so", ".dylib") and PE (".dll")
// libraries; 0 when the kind cannot be told.
int libraryBitness(const QString &path);
int libraryBitness(QIODevice &device, const QString &name);
bool readShaderFileVersion(const QString &path, unsigned &major, unsigned &minor);

// Longest line of a scene file looked at for the thumbnail; a longer line
// is passed over.
constexpr qint64 kMaxThumbnailLine = 8 * 1024 * 1024;
// Largest thumbnail picture decoded, per side.
constexpr int kMaxThumbnailSide = 2048;

// The hexadecimal text of the last thumbnail line ("icon bX...") among the
// first ten lines; empty when there is none.
QByteArray readThumbnailLine(QIODevice &device);
QImage decodeThumbnail(const QByteArray &hexText);
// The scene file's thumbnail, null without one; any thread.
QImage readThumbnailFromScene(const QString &path);

} // namespace viewer
