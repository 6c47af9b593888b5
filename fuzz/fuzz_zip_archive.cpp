// Whole archives through Zip and the package loader: whatever the bytes,
// reading them fails or succeeds cleanly and nothing is written outside
// the folders they were given.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include <ftw.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>

#include "viewer/package/bundleloader.h"
#include "viewer/package/zip.h"
#include "vyrcore/ksettings.h"

namespace {

// Checked and removed in one walk, deepest first; links are removed, not
// followed. Set by the walk: a path below the case that no reader was given.
std::string g_case;
bool g_strayPath = false;

bool allowedInCase(const char *rel)
{
    static const char *const kExact[] = {"", "archive.zvp", "zip", "tmp"};
    for (const char *name : kExact)
        if (std::strcmp(rel, name) == 0)
            return true;
    return std::strncmp(rel, "zip/out", 7) == 0 || std::strncmp(rel, "tmp/", 4) == 0;
}

int checkAndRemove(const char *path, const struct stat *, int, struct FTW *)
{
    const size_t n = g_case.size();
    if (std::strncmp(path, g_case.c_str(), n) != 0 || (path[n] != '/' && path[n] != '\0') ||
        !allowedInCase(path[n] == '/' ? path + n + 1 : path + n))
        g_strayPath = true;
    return std::remove(path) == 0 ? 0 : -1;
}

struct Setup {
    Setup()
    {
        static int argc = 1;
        static char name[] = "fuzz_zip_archive";
        static char *argv[] = {name, nullptr};
        app = new QCoreApplication(argc, argv);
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
    }
    QCoreApplication *app;
    QTemporaryDir *root;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static Setup setup;
    const QDir root(setup.root->path());
    const QString folder = root.filePath(QStringLiteral("case"));
    if (!QDir().mkpath(folder + QStringLiteral("/zip/out")) || !QDir().mkpath(folder + QStringLiteral("/tmp")))
        std::abort();
    // The loader unpacks into a folder of its own below the temporary path.
    qputenv("TMPDIR", (folder + QStringLiteral("/tmp")).toLocal8Bit());
    const QString archive = folder + QStringLiteral("/archive.zvp");
    {
        QFile f(archive);
        if (!f.open(QIODevice::WriteOnly) ||
            f.write(reinterpret_cast<const char *>(data), qint64(size)) != qint64(size))
            std::abort();
    }
    {
        Zip zip(archive);
        zip.setExtractionLimit(16 << 20);
        zip.entries();
        if (zip.isEncrypted())
            zip.checkPassword(QStringLiteral("secret"));
        zip.setPassword(QStringLiteral("secret"));
        zip.metaData();
        zip.extractAll(folder + QStringLiteral("/zip/out"), true);
    }
    {
        viewer::BundleLoader loader;
        loader.setFilePath(archive);
        if (loader.isEncrypted())
            loader.checkPassword(QStringLiteral("secret"));
        loader.setPassword(QStringLiteral("secret"));
        loader.extract();
        loader.clear();
    }
    // One walk over the case: only the archive and the two folders it was
    // given; then nothing else below the root but the settings.
    g_case = QFile::encodeName(folder).toStdString();
    g_strayPath = false;
    if (nftw(g_case.c_str(), checkAndRemove, 16, FTW_DEPTH | FTW_PHYS) != 0)
        std::abort();
    if (g_strayPath)
        __builtin_trap();
    for (const QString &name : root.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        if (!name.startsWith(QLatin1String("settings.ini")))
            __builtin_trap();
    return 0;
}
