// Whole archives through Zip and the package loader: whatever the bytes,
// reading them fails or succeeds cleanly and nothing is written outside
// the folders they were given.
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>

#include "scratchfolder.h"
#include "viewer/package/bundleloader.h"
#include "viewer/package/zip.h"
#include "vyrcore/ksettings.h"

namespace {

// The readers warn about every malformed archive; the warnings are not what
// is tested, and writing each costs more than reading the archive.
void quiet(QtMsgType type, const QMessageLogContext &, const QString &msg)
{
    if (type == QtCriticalMsg || type == QtFatalMsg) {
        fprintf(stderr, "%s\n", qPrintable(msg));
        if (type == QtFatalMsg)
            std::abort();
    }
}

// Relative to the case folder: the archive, the two folders the readers
// were given (kept from input to input) and what lies below them.
bool allowedInCase(const std::string &rel)
{
    if (rel == "archive.zvp" || rel == "zip" || rel == "zip/out" || rel == "tmp")
        return true;
    return rel.compare(0, 8, "zip/out/") == 0 || rel.compare(0, 4, "tmp/") == 0;
}

bool keptFolder(const std::string &rel) { return rel == "zip" || rel == "zip/out" || rel == "tmp"; }

struct Walk {
    bool stray = false;
    bool failed = false;
    // Kept folders found as folders; one that a reader removed or replaced
    // is made again.
    int keptFolders = 0;
};

// Calls f(name, type) for each entry of the folder open as `dir` but . and
// ..; false when it could not be read. getdents into a buffer on the stack:
// opendir allocates 32 KB a folder, and under the address sanitizer that
// was much of each input's time.
template <typename F>
bool forEachEntry(int dir, F f)
{
    struct Entry {
        ino64_t ino;
        off64_t off;
        unsigned short reclen;
        unsigned char type;
        char name[1];
    };
    alignas(8) char buffer[4096];
    long n;
    while ((n = syscall(SYS_getdents64, dir, buffer, sizeof buffer)) > 0)
        for (long at = 0; at < n;) {
            const Entry *e = reinterpret_cast<const Entry *>(buffer + at);
            at += e->reclen;
            if (std::strcmp(e->name, ".") != 0 && std::strcmp(e->name, "..") != 0)
                f(e->name, e->type);
        }
    return n == 0;
}

// Checks and clears the folder open as `dir` (`rel` below the case),
// deepest first. Links are removed, not followed.
void clearFolder(int dir, const std::string &rel, Walk &walk)
{
    const bool read = forEachEntry(dir, [&](const char *name, unsigned char type) {
        const std::string path = rel.empty() ? std::string(name) : rel + '/' + name;
        if (!allowedInCase(path))
            walk.stray = true;
        if (type == DT_UNKNOWN) {
            struct stat st;
            if (fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
                walk.failed = true;
                return;
            }
            type = S_ISDIR(st.st_mode) ? DT_DIR : DT_REG;
        }
        if (type == DT_DIR) {
            const int sub = openat(dir, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (sub < 0) {
                walk.failed = true;
                return;
            }
            clearFolder(sub, path, walk);
            close(sub);
            if (keptFolder(path))
                ++walk.keptFolders;
            else if (unlinkat(dir, name, AT_REMOVEDIR) != 0)
                walk.failed = true;
        } else if (unlinkat(dir, name, 0) != 0) {
            walk.failed = true;
        }
    });
    if (!read)
        walk.failed = true;
}

struct Setup {
    Setup()
    {
        static int argc = 1;
        static char name[] = "fuzz_zip_archive";
        static char *argv[] = {name, nullptr};
        app = new QCoreApplication(argc, argv);
        qInstallMessageHandler(&quiet);
        // Every input is written and extracted: in memory where there is
        // a memory file system.
        const QString shm = QStringLiteral("/dev/shm");
        root = QFileInfo(shm).isWritable() ? new QTemporaryDir(shm + QStringLiteral("/fuzz_zip_archive-XXXXXX"))
                                           : new QTemporaryDir();
        if (!root->isValid())
            std::abort();
        KSettings::setFilePath(root->filePath(QStringLiteral("settings.ini")));
        // No dialog may open on a name clash.
        Zip::setDestinationHook([](QString &) { return false; });
        rootPath = QFile::encodeName(root->path()).toStdString();
        casePath = rootPath + "/case";
        folder = QString::fromLocal8Bit(casePath.c_str());
        archive = folder + QStringLiteral("/archive.zvp");
        archivePath = casePath + "/archive.zvp";
        // The loader unpacks into a folder of its own below the temporary path.
        qputenv("TMPDIR", QByteArray::fromStdString(casePath + "/tmp"));
        makeFolders();
    }
    void makeFolders() const
    {
        for (const std::string &path : {casePath, casePath + "/zip", casePath + "/zip/out", casePath + "/tmp"})
            if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
                std::abort();
    }
    ~Setup() { delete root; }
    QCoreApplication *app;
    QTemporaryDir *root;
    std::string rootPath;
    std::string casePath;
    std::string archivePath;
    QString folder;
    QString archive;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static Setup setup;
    writeScratchFile(setup.archivePath, data, size);
    {
        Zip zip(setup.archive);
        zip.setExtractionLimit(16 << 20);
        zip.entries();
        if (zip.isEncrypted())
            zip.checkPassword(QStringLiteral("secret"));
        zip.setPassword(QStringLiteral("secret"));
        zip.metaData();
        zip.extractAll(setup.folder + QStringLiteral("/zip/out"), true);
    }
    {
        viewer::BundleLoader loader;
        loader.setFilePath(setup.archive);
        if (loader.isEncrypted())
            loader.checkPassword(QStringLiteral("secret"));
        loader.setPassword(QStringLiteral("secret"));
        loader.extract();
        loader.clear();
    }
    // One walk over the root: below the case only the archive and the two
    // folders it was given, beside it nothing but the settings.
    const int root = open(setup.rootPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (root < 0)
        std::abort();
    bool strayBesideCase = false;
    if (!forEachEntry(root, [&](const char *name, unsigned char) {
            if (std::strcmp(name, "case") != 0 && std::strncmp(name, "settings.ini", 12) != 0)
                strayBesideCase = true;
        }))
        std::abort();
    const int caseDir = openat(root, "case", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    close(root);
    if (caseDir < 0)
        __builtin_trap();
    Walk walk;
    clearFolder(caseDir, std::string(), walk);
    close(caseDir);
    if (walk.failed)
        std::abort();
    if (walk.stray || strayBesideCase)
        __builtin_trap();
    if (walk.keptFolders != 3)
        setup.makeFolders();
    return 0;
}
