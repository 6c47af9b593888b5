// Whole archives through Zip and the package loader: whatever the bytes,
// reading them fails or succeeds cleanly and nothing is written outside
// the folders they were given.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>

#include "viewer/package/bundleloader.h"
#include "viewer/package/zip.h"
#include "vyrcore/ksettings.h"

namespace {

// Every path below root, relative to it; links are listed, not followed.
QStringList listTree(const QString &root)
{
    QStringList paths;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        paths << QDir(root).relativeFilePath(it.next());
    return paths;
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
    // One walk: below the root only the settings, and below the case only
    // the archive and the two folders it was given.
    for (const QString &p : listTree(root.path())) {
        if (p.startsWith(QLatin1String("settings.ini")) || p == QLatin1String("case"))
            continue;
        const QString inCase = p.mid(5);
        if (!p.startsWith(QLatin1String("case/")) ||
            (inCase != QLatin1String("archive.zvp") && inCase != QLatin1String("zip") &&
             inCase != QLatin1String("tmp") && !inCase.startsWith(QLatin1String("zip/out")) &&
             !inCase.startsWith(QLatin1String("tmp/"))))
            __builtin_trap();
    }
    if (!QDir(folder).removeRecursively())
        std::abort();
    return 0;
}
