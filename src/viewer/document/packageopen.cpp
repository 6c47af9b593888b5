#include "viewer/document/packageopen.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QLocale>
#include <QtCore/QStringList>
#include <QtCore/QVariant>
#include <QtGui/QImage>

#include <future>

#include "rtapi/api/vyrrt_api.h"
#include "rtapi/api/vyrrt_result.h"
#include "viewer/app/fileutils.h"
#include "viewer/app/settingsfile.h"
#include "viewer/document/viewerscene.h"
#include "viewer/package/bundleloader.h"
#include "viewer/package/packagesettings.h"
#include "vyrcore/ksettings.h"
#include "vyrrender/core/vyrrender.h"
#include "vyrwidgets/basic/kshowntext.h"

namespace viewer {

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("viewer::WelcomeWindow", text);
}

constexpr int kListedEntries = 20;

// Names in a message (entry names, the package's file name) are outside
// text: control, format and separator characters are shown as \uXXXX so
// that no name can forge lines of the message, and a long name is cut; the
// names that were cut are kept whole for the box's tooltip.
constexpr int kShownPathChars = 160;

class ShownNames {
public:
    QString operator()(const QString &name, int maxChars = KShownText::kMaxChars)
    {
        const QString shown = KShownText::elided(name, maxChars);
        const QString whole = KShownText::codes(name);
        if (shown != whole && !m_whole.contains(whole))
            m_whole << whole;
        return shown;
    }
    QString toolTip() const { return m_whole.join(QLatin1Char('\n')); }

private:
    QStringList m_whole;
};

// Why a package that would unpack to more than its limit is refused.
QString tooLargeText(const QString &shown, const BundleLoader::ExtractResult &extracted, ShownNames &shownName)
{
    const QLocale locale;
    const QString needed = locale.formattedDataSize(extracted.declaredBytes);
    const QString limit = locale.formattedDataSize(extracted.limitBytes);
    switch (extracted.limit) {
    case Zip::Limit::FreeSpace:
        return tr("The Solvane Package %1 would unpack to %2, but the temporary folder %3 has room for %4 only "
                  "(%5 are kept free).")
            .arg(shown, needed, shownName(QDir::tempPath(), kShownPathChars), limit,
                 locale.formattedDataSize(Zip::kFreeSpaceMargin));
    case Zip::Limit::Expansion:
        return tr("The Solvane Package %1 would unpack to %2, more than a package of its size may (%3 at most), "
                  "and is refused.")
            .arg(shown, needed, limit);
    default:
        return tr("The Solvane Package %1 would unpack to %2, more than the extraction limit of %3.")
            .arg(shown, needed, limit);
    }
}

// A long list is cut.
QString listedEntries(const QStringList &names, ShownNames &shownName)
{
    QStringList shown;
    for (const QString &name : names.mid(0, kListedEntries))
        shown << shownName(name);
    if (names.size() > kListedEntries)
        shown << tr("and %1 more").arg(names.size() - kListedEntries);
    return shown.join(QLatin1Char('\n'));
}

// The scene's thumbnail as PNG for the recent-files list, empty without
// one; any thread.
QByteArray thumbnailPng(const QString &scenePath)
{
    return recentFilePng(readThumbnailFromScene(scenePath));
}

} // namespace

// ------------------------------------------------------------ recent files

void addRecentFile(const QString &givenPath, const QByteArray &pngBytes)
{
    // The list is read wherever the program starts next: no relative path,
    // and one entry per file however it was named.
    const QFileInfo info(givenPath);
    const QString canonical = info.canonicalFilePath();
    const QString path = canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
    KSettings settings(QStringLiteral("misc"));
    QVariantList list = settings.value(QStringLiteral("recent_files"), QVariantList()).toList();
    for (int i = list.size() - 1; i >= 0; --i)
        if (list.at(i).toMap().value(QStringLiteral("filepath")).toString() == path)
            list.removeAt(i);
    list.prepend(recentFileEntry(path, pngBytes));
    while (list.size() > kMaxRecentFiles)
        list.removeLast();
    settings.setValue(QStringLiteral("recent_files"), list, QString());
}

// ------------------------------------------------------------ the open

PackageOpenResult loadPackage(BundleLoader &loader, Scene &scene)
{
    PackageOpenResult result;
    const QString path = loader.filePath();
    ShownNames shownName;
    const QString shown = shownName(path, kShownPathChars);
    const bool held = scene.holdRendering();
    auto fail = [&](const char *title, const QString &text, bool warning = false) {
        if (held)
            scene.releaseRendering();
        loader.clear();
        result.title = tr(title);
        result.text = text;
        result.toolTip = shownName.toolTip();
        result.warning = warning;
        return result;
    };
    const char *const invalid = "Invalid Package File";
    const QString noScene = tr("The Solvane Package %1 holds no scene (.qsn) file and cannot be opened.").arg(shown);

    switch (loader.findSceneEntry()) {
    case BundleLoader::PackageMissing:
        return fail("Missing Package File", tr("The Solvane Package %1 is missing and cannot be opened.").arg(shown));
    case BundleLoader::NoSceneFile:
        return fail(invalid, noScene);
    case BundleLoader::NotAPackage:
        return fail(invalid, tr("The file %1 is not a Solvane Package: it is not a zip archive, or one that "
                                "cannot be read.").arg(shown));
    default:
        break;
    }
    const BundleLoader::ExtractResult extracted = loader.extract();
    switch (extracted.status) {
    case BundleLoader::Ok:
        break;
    case BundleLoader::NoTemporaryFolder:
        return fail("Solvane Viewer",
                    tr("No temporary folder could be created to open the Solvane Package %1.").arg(shown));
    case BundleLoader::ExtractionFailed:
        return fail(invalid, tr("These entries of the Solvane Package %1 could not be extracted:\n%2")
                                 .arg(shown, listedEntries(extracted.failedEntries, shownName)));
    case BundleLoader::Stopped:
        return fail("Solvane Viewer", tr("The opening of the Solvane Package %1 was stopped.").arg(shown));
    case BundleLoader::TooLarge:
        return fail("Solvane Viewer", tooLargeText(shown, extracted, shownName));
    default:
        return fail(invalid, noScene);
    }

    const QString scenePath = loader.scenePath();
    const vyrRT_RESULT signature = vyrRT_api::check_qsn_signature(scenePath.toUtf8().constData());
    if (signature == VYR_RT_NEWER_FORMAT)
        return fail("Solvane Viewer",
                    tr("Unsupported version. You need a newer version of Solvane Viewer to open ") + shown, true);
    if (signature == VYR_RT_CANNOT_OPEN || signature == VYR_RT_FILE_TOO_SHORT || signature == VYR_RT_NO_SIGNATURE)
        return fail(invalid, tr("The scene of the Solvane Package %1 is not valid.").arg(shown));

    if (loader.stopRequested())
        return fail("Solvane Viewer", tr("The opening of the Solvane Package %1 was stopped.").arg(shown));
    // Made while the scene loads, whose waits leave processors free (here
    // instead where no thread can start); done before the scene file goes.
    std::future<QByteArray> png = std::async(std::launch::async | std::launch::deferred, thumbnailPng, scenePath);
    if (!scene.loadSceneHeld(scenePath)) {
        png.wait();
        return fail("Solvane Viewer", tr("The Solvane Package %1 could not be loaded: %2")
                                          .arg(shown, Scene::loadFailureText(scene.loadResult(), KShownText::codes(scene.loadDetail()))));
    }

    // Nothing carries over from the previous package.
    PackageSettings *settings = scene.packageSettings();
    *settings = PackageSettings();
    const QString settingsPath = loader.settingsPath();
    if (!settingsPath.isEmpty()) {
        if (!readPackageSettings(*settings, settingsPath))
            vyr_warning("Failed loading bundle settings!\n");
        QFile::remove(settingsPath);
    }

    addRecentFile(path, png.get());
    QFile::remove(scenePath);
    // The new document shows: the previous package's files can go.
    loader.commit();
    scene.releaseFirstFrame();
    result.ok = true;
    return result;
}

} // namespace viewer
